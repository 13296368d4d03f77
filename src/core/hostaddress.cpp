#include "core/hostaddress.h"

#include "core/console.h"

#include <QList>

namespace zelk {
namespace {

const QString kEmpty = QStringLiteral("Bitte IP-Adresse oder Name der Zelk-Control eingeben.");

QString codePoint(char32_t u) {
    // Pads to at least four hex digits, so U+00A0 reads "U+00A0" and 0x200B reads "U+200B".
    return QStringLiteral("U+") + QString::number(uint(u), 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

bool isAsciiHexDigit(char16_t u) {
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

bool isInvisible(char32_t u);

// The text as quoted in a message: short, and every character that hides itself or moves the
// text around it named instead of acting.
QString visible(const QString& text) {
    QString out;
    const QList<uint> units = shortened(text.trimmed()).toUcs4();
    for (const uint unit : units) {
        const char32_t u = unit;
        // A plain blank is left as it is so the quote stays readable; a zero-width space, for
        // example, becomes "<U+200B>".
        if (isInvisible(u) && u != U' ')
            out += QLatin1Char('<') + codePoint(u) + QLatin1Char('>');
        else
            out += QString::fromUcs4(&u, 1);
    }
    return out;
}

QString refused(const QString& typed, const QString& why) {
    return QStringLiteral("„%1“ ist keine gültige Adresse: %2. Erlaubt sind ein Name oder eine "
                          "IP-Adresse, wahlweise mit Port (z. B. 192.168.178.50 oder "
                          "192.168.178.50:8080).")
        .arg(visible(typed), why);
}

bool isInvisible(char32_t u) {
    const QChar::Category cat = QChar::category(u);
    // QChar::isSpace also catches tab and the no-break space, which the category checks alone
    // would not.
    return cat == QChar::Other_Control || cat == QChar::Other_Format || cat == QChar::Other_Surrogate ||
           cat == QChar::Other_NotAssigned || cat == QChar::Other_PrivateUse ||
           cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph || QChar::isSpace(u);
}

bool hostNameChar(char32_t u) {
    return QChar::isLetterOrNumber(u) || u == U'-' || u == U'.' || u == U'_';
}

bool ipv6Text(const QString& s) {
    // Checks only the characters and the length (45 is the longest IPv6 text, with an embedded
    // IPv4 tail), not how the groups are arranged.
    if (s.isEmpty() || s.size() > 45 || !s.contains(QLatin1Char(':'))) return false;
    for (const QChar c : s)
        if (!(isAsciiHexDigit(c.unicode()) || c == QLatin1Char(':') || c == QLatin1Char('.'))) return false;
    return true;
}

QString withoutScheme(const QString& a) {
    for (const QLatin1String scheme : {QLatin1String("http://"), QLatin1String("https://")})
        if (a.startsWith(scheme, Qt::CaseInsensitive)) return a.mid(scheme.size());
    return a;
}

// Why the text cannot be an address because of a blank or an invisible character; empty when it
// holds none.
QString invisibleCharacter(const QString& a) {
    const QList<uint> units = a.toUcs4();
    for (const uint unit : units) {
        const char32_t u = unit;
        if (isInvisible(u))
            return QChar::isSpace(u) && u != U'\u00a0' && u < 0x80
                       ? QStringLiteral("sie enthält ein Leerzeichen")
                       : QStringLiteral("sie enthält das unsichtbare oder Steuerzeichen %1")
                             .arg(codePoint(u));
    }
    return {};
}

// Why the text holds more than host and port (user info, a query, a fragment); empty when not.
QString extraParts(const QString& a) {
    if (a.contains(QLatin1Char('@'))) return QStringLiteral("Benutzerangaben („@“) sind nicht erlaubt");
    if (a.contains(QLatin1Char('?'))) return QStringLiteral("eine Abfrage („?“) ist nicht erlaubt");
    if (a.contains(QLatin1Char('#'))) return QStringLiteral("ein Anker („#“) ist nicht erlaubt");
    return {};
}

// Host and port as typed ("-" for a port left empty after "]:"), or why they cannot be.
struct HostAndPort {
    QString host, port, why;
};

HostAndPort splitBracketed(const QString& a) {
    const qsizetype close = a.indexOf(QLatin1Char(']'));
    // a.mid(1, close - 1) is the text between "[" and "]". For "[fe80::1]:8080" that gives host
    // "[fe80::1]" and port "8080".
    if (close < 0 || !ipv6Text(a.mid(1, close - 1)))
        return {{}, {}, QStringLiteral("die IPv6-Adresse in eckigen Klammern ist ungültig")};
    HostAndPort r{a.left(close + 1), {}, {}};
    const QString rest = a.mid(close + 1);
    if (rest.isEmpty()) return r;
    if (!rest.startsWith(QLatin1Char(':')))
        return {{}, {}, QStringLiteral("nach „]“ darf nur „:Port“ folgen")};
    r.port = rest.mid(1);
    // An empty port would otherwise read as no port at all; "-" makes portNumber return 0, so
    // "[::1]:" is refused.
    if (r.port.isEmpty()) r.port = QStringLiteral("-");
    return r;
}

HostAndPort splitNamed(const QString& a) {
    HostAndPort r{a, {}, {}};
    const qsizetype colon = a.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        r.host = a.left(colon);
        r.port = a.mid(colon + 1);
        // "fe80::1" leaves "::1" as the port, and with more than one colon the message asks for
        // brackets; "host:" gives the missing-port message.
        if (r.port.isEmpty() || r.port.contains(QLatin1Char(':')))
            return {{},
                    {},
                    a.count(QLatin1Char(':')) > 1
                        ? QStringLiteral("eine IPv6-Adresse gehört in eckige Klammern")
                        : QStringLiteral("der Port fehlt nach „:“")};
    }
    const QString& host = r.host;
    const QList<uint> hostUnits = host.toUcs4();
    // 253 characters is the longest host name DNS allows; digits and dots pass as name characters,
    // so an IPv4 address takes this path too.
    bool nameOk = !host.isEmpty() && !host.startsWith(QLatin1Char('.')) &&
                  !host.startsWith(QLatin1Char('-')) && host.size() <= 253;
    for (const uint u : hostUnits)
        nameOk = nameOk && hostNameChar(u);
    if (!nameOk)
        return {{}, {}, QStringLiteral("„%1“ ist kein Rechnername und keine IP-Adresse").arg(visible(host))};
    return r;
}

// 1…65535, or 0 when the port is not such a number.
int portNumber(const QString& port) {
    // At most five digits keeps toInt from overflowing; "08080" still counts, as 8080.
    bool digits = port.size() <= 5;
    for (const QChar c : port)
        digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    const int number = digits ? port.toInt() : 0;
    return number >= 1 && number <= 65535 ? number : 0;
}

} // namespace

HostAddress parseHostAddress(const QString& typed) {
    HostAddress r;
    QString a = withoutScheme(typed.trimmed());
    // Checked before the path is cut: a character that hides itself must not hide in the path.
    if (const QString why = invisibleCharacter(a); !why.isEmpty()) {
        r.error = refused(typed, why);
        return r;
    }
    const qsizetype slash = a.indexOf(QLatin1Char('/'));
    if (slash >= 0) a.truncate(slash);
    if (a.isEmpty()) {
        r.error = kEmpty;
        return r;
    }
    if (const QString why = extraParts(a); !why.isEmpty()) {
        r.error = refused(typed, why);
        return r;
    }
    HostAndPort parts = a.startsWith(QLatin1Char('[')) ? splitBracketed(a) : splitNamed(a);
    if (!parts.why.isEmpty()) {
        r.error = refused(typed, parts.why);
        return r;
    }
    if (!parts.port.isEmpty()) {
        const int number = portNumber(parts.port);
        if (number == 0) {
            r.error = refused(typed, QStringLiteral("der Port muss eine Zahl von 1 bis 65535 sein"));
            return r;
        }
        // The port is rewritten from its number, so "host:0080" becomes "host:80".
        parts.host += QLatin1Char(':') + QString::number(number);
    }
    r.host = parts.host;
    return r;
}

} // namespace zelk
