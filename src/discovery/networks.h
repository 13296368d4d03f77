#pragma once
// The computer's own IPv4 networks and the host lists of a network text ("192.168.178.23/24").
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

namespace zelk {

// Network texts of the own interfaces; never empty, no repeats, first entry = default network.
// Never fails.
QStringList getLocalNetworks();

// The list rule without the platform queries: interface entries (address text, prefix length)
// in reported order, and the host-name lookup (called only when the entries give nothing).
struct InterfaceAddress {
    QString ip;
    int prefix = 0;
};
QStringList buildNetworkList(const QList<InterfaceAddress>& entries,
                             const std::function<QStringList()>& hostNameAddresses);

// Dotted-decimal text of an address value (0 .. 2^32-1).
QString convertToIpString(quint64 value);

// Addresses of the network, ascending, without base, broadcast and the given address.
// Prefixes below 20 are narrowed to the /20 block around the address.
// Throws ZelkError with "Ungültiges Netz. Beispiel: 192.168.178.23/24", "Ungültige IP-Adresse."
// or "Ungültige Präfixlänge (8 bis 30)." (checked in that order).
QStringList getHostList(const QString& spec);

// Strict four-part dotted-decimal IPv4 (0..255 each, no leading zeros, no white space).
bool parseIpv4(const QString& text, quint64* value);

} // namespace zelk
