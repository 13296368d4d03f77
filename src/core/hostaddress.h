#pragma once
// The one reading of a controller's address, for every place one is typed or read: the host
// box, -Adresse, the address list, the plant list and its CSV import.
#include <QString>

namespace zelk {

// What an address text names. `host` is "name", "IPv4" or "[IPv6]", with ":port" when given;
// `error` is a German reason when the text names no controller (then `host` is empty).
struct HostAddress {
    QString host;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// White space at both ends is removed, then a leading "http://" or "https://" (any case) and
// everything from the first "/" on. What is left must be a host name, an IPv4 address or an
// IPv6 address in brackets, with an optional port 1…65535: user info ("@"), a query ("?"), a
// fragment ("#"), blanks and invisible or control characters are refused, so the address shown
// is always the one asked.
HostAddress parseHostAddress(const QString& typed);

} // namespace zelk
