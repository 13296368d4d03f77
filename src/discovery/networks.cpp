/*
 * Finds the computer's own IPv4 networks and expands a network text into the host addresses a scan
 * will probe. getLocalNetworks collects interface addresses and passes them to buildNetworkList.
 * That function drops loopback, link-local and unusable prefixes, falls back to the host name's
 * addresses as /24 networks, and finally to a fixed default. getHostList checks an
 * "address/prefix" text with parseIpv4 and parsePrefix, narrows wide prefixes to /20, and lists
 * every host of the block except its base, its broadcast and the address itself.
 */
#include "discovery/networks.h"

#include "core/errors.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>

namespace zelk {

namespace {

// Matched on the text: the 127.x.x.x loopback range and the 169.254.x.x link-local range.
bool isLoopOrLinkLocal(const QString& ip) {
    return ip.startsWith(QLatin1String("127.")) || ip.startsWith(QLatin1String("169.254."));
}

// Whole decimal number with optional white space around and one leading sign.
bool parsePrefix(const QString& text, int* out) {
    const QString t = text.trimmed();
    int i = 0;
    bool neg = false;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
        neg = t[i] == QLatin1Char('-');
        ++i;
    }
    if (i >= t.size()) return false;
    // Clamping keeps a long digit string from overflowing. For example, "99999999999" parses to
    // 1000 and then fails the 8 to 30 check, and "-5" parses to -5 and fails the same check.
    qint64 v = 0;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        v = v * 10 + (c.unicode() - '0');
        if (v > 1000) v = 1000; // anything this large is out of range anyway
    }
    *out = int(neg ? -v : v);
    return true;
}

} // namespace

bool parseIpv4(const QString& text, quint64* value) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4) return false;
    quint64 n = 0;
    for (const QString& p : parts) {
        // At most three digits keeps v below 1000 before the 255 check, so the int cannot
        // overflow.
        if (p.isEmpty() || p.size() > 3) return false;
        // Leading zeros are rejected, so "010" fails rather than being read as 10 or as octal.
        if (p.size() > 1 && p[0] == QLatin1Char('0')) return false;
        int v = 0;
        for (QChar c : p) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
            v = v * 10 + (c.unicode() - '0');
        }
        if (v > 255) return false;
        n = n * 256 + quint64(v);
    }
    if (value) *value = n;
    return true;
}

QString convertToIpString(quint64 value) {
    // 16777216 is 256^3 and 65536 is 256^2, so each division picks one octet, reversing
    // parseIpv4's fold.
    return QStringLiteral("%1.%2.%3.%4")
        .arg((value / 16777216) % 256)
        .arg((value / 65536) % 256)
        .arg((value / 256) % 256)
        .arg(value % 256);
}

QStringList getHostList(const QString& spec) {
    const QStringList parts = spec.trimmed().split(QLatin1Char('/'));
    if (parts.size() != 2) ZELK_FAIL(QStringLiteral("Ungültiges Netz. Beispiel: 192.168.178.23/24"));
    quint64 n = 0;
    if (!parseIpv4(parts[0], &n)) ZELK_FAIL(QStringLiteral("Ungültige IP-Adresse."));
    int prefix = 0;
    if (!parsePrefix(parts[1], &prefix) || prefix < 8 || prefix > 30)
        ZELK_FAIL(QStringLiteral("Ungültige Präfixlänge (8 bis 30)."));
    // Larger networks are never scanned whole: only the /20 block around the address.
    if (prefix < 20) prefix = 20;
    const quint64 size = quint64(1) << (32 - prefix);
    const quint64 base = n - (n % size);
    QStringList hosts;
    hosts.reserve(int(size));
    // Because the prefix is at most 30, size is at least 4, so the range base+1 to base+size-2
    // always holds at least two addresses.
    for (quint64 x = base + 1; x <= base + size - 2; ++x) {
        if (x != n) hosts.append(convertToIpString(x));
    }
    return hosts;
}

QStringList buildNetworkList(const QList<InterfaceAddress>& entries,
                             const std::function<QStringList()>& hostNameAddresses) {
    QStringList out;
    for (const InterfaceAddress& e : entries) {
        if (isLoopOrLinkLocal(e.ip)) continue;
        if (e.prefix < 8 || e.prefix > 30) continue;
        out.append(QStringLiteral("%1/%2").arg(e.ip).arg(e.prefix));
    }
    // The lookup runs only when no interface gave a usable entry. Its addresses come without a
    // prefix, so /24 is assumed.
    if (out.isEmpty() && hostNameAddresses) {
        for (const QString& ip : hostNameAddresses()) {
            if (isLoopOrLinkLocal(ip)) continue;
            out.append(ip + QStringLiteral("/24"));
        }
    }
    if (out.isEmpty()) out.append(QStringLiteral("192.168.178.1/24"));
    // removeDuplicates keeps each first occurrence, so the order and the first (default) entry
    // survive when two interfaces report the same text.
    out.removeDuplicates();
    return out;
}

QStringList getLocalNetworks() {
    QList<InterfaceAddress> entries;
    try {
        const QList<QNetworkInterface> ifaces = QNetworkInterface::allInterfaces();
        for (const QNetworkInterface& iface : ifaces) {
            for (const QNetworkAddressEntry& e : iface.addressEntries()) {
                if (e.ip().protocol() != QAbstractSocket::IPv4Protocol) continue;
                entries.append({e.ip().toString(), e.prefixLength()});
            }
        }
    } catch (...) {
        // The list of interfaces is a convenience; what was collected stays.
    }
    // The lambda is handed over rather than called here, so the blocking name lookup happens only
    // when the interface entries produce nothing.
    auto byHostName = []() -> QStringList {
        QStringList ips;
        try {
            const QHostInfo info = QHostInfo::fromName(QHostInfo::localHostName());
            for (const QHostAddress& a : info.addresses()) {
                if (a.protocol() == QAbstractSocket::IPv4Protocol) ips.append(a.toString());
            }
        } catch (...) {
        }
        return ips;
    };
    return buildNetworkList(entries, byHostName);
}

} // namespace zelk
