#include "core/hostaddress.h"

#include "core/console.h"

#include <QList>

namespace zelk {
namespace {

const QString kEmpty = QStringLiteral("Bitte IP-Adresse oder Name der Zelk-Control eingeben.");

QString codePoint(char32_t u) {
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
    return cat == QChar::Other_Control || cat == QChar::Other_Format || cat == QChar::Other_Surrogate ||
           cat == QChar::Other_NotAssigned || cat == QChar::Other_PrivateUse ||
           cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph || QChar::isSpace(u);
}

bool hostNameChar(char32_t u) {
    return QChar::isLetterOrNumber(u) || u == U'-' || u == U'.' || u == U'_';
}

bool ipv6Text(const QString& s) {
    if (s.isEmpty() || s.size() > 45 || !s.contains(QLatin1Char(':'))) return false;
    for (const QChar c : s)
        if (!(isAsciiHexDigit(c.unicode()) || c == QLatin1Char(':') || c == QLatin1Char('.'))) return false;
    return true;
}

} // namespace

HostAddress parseHostAddress(const QString& typed) {
    HostAddress r;
    QString a = typed.trimmed();
    for (const QLatin1String scheme : {QLatin1String("http://"), QLatin1String("https://")}) {
        if (a.startsWith(scheme, Qt::CaseInsensitive)) {
            a = a.mid(scheme.size());
            break;
        }
    }
    // Checked before the path is cut: a character that hides itself must not hide in the path.
    const QList<uint> units = a.toUcs4();
    for (qsizetype i = 0; i < units.size(); ++i) {
        const char32_t u = units.at(i);
        if (isInvisible(u)) {
            r.error = refused(
                typed,
                QChar::isSpace(u) && u != U'\u00a0' && u < 0x80
                    ? QStringLiteral("sie enthält ein Leerzeichen")
                    : QStringLiteral("sie enthält das unsichtbare oder Steuerzeichen %1").arg(codePoint(u)));
            return r;
        }
    }
    const qsizetype slash = a.indexOf(QLatin1Char('/'));
    if (slash >= 0) a.truncate(slash);
    if (a.isEmpty()) {
        r.error = kEmpty;
        return r;
    }
    if (a.contains(QLatin1Char('@'))) {
        r.error = refused(typed, QStringLiteral("Benutzerangaben („@“) sind nicht erlaubt"));
        return r;
    }
    if (a.contains(QLatin1Char('?'))) {
        r.error = refused(typed, QStringLiteral("eine Abfrage („?“) ist nicht erlaubt"));
        return r;
    }
    if (a.contains(QLatin1Char('#'))) {
        r.error = refused(typed, QStringLiteral("ein Anker („#“) ist nicht erlaubt"));
        return r;
    }

    QString host = a;
    QString port;
    if (a.startsWith(QLatin1Char('['))) {
        const qsizetype close = a.indexOf(QLatin1Char(']'));
        if (close < 0 || !ipv6Text(a.mid(1, close - 1))) {
            r.error = refused(typed, QStringLiteral("die IPv6-Adresse in eckigen Klammern ist ungültig"));
            return r;
        }
        host = a.left(close + 1);
        const QString rest = a.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':'))) {
                r.error = refused(typed, QStringLiteral("nach „]“ darf nur „:Port“ folgen"));
                return r;
            }
            port = rest.mid(1);
            if (port.isEmpty()) port = QStringLiteral("-");
        }
    } else {
        const qsizetype colon = a.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            host = a.left(colon);
            port = a.mid(colon + 1);
            if (port.isEmpty() || port.contains(QLatin1Char(':'))) {
                r.error = refused(typed, a.count(QLatin1Char(':')) > 1
                                             ? QStringLiteral("eine IPv6-Adresse gehört in eckige Klammern")
                                             : QStringLiteral("der Port fehlt nach „:“"));
                return r;
            }
        }
        const QList<uint> hostUnits = host.toUcs4();
        bool nameOk = !host.isEmpty() && !host.startsWith(QLatin1Char('.')) &&
                      !host.startsWith(QLatin1Char('-')) && host.size() <= 253;
        for (const uint u : hostUnits)
            nameOk = nameOk && hostNameChar(u);
        if (!nameOk) {
            r.error = refused(
                typed, QStringLiteral("„%1“ ist kein Rechnername und keine IP-Adresse").arg(visible(host)));
            return r;
        }
    }
    if (!port.isEmpty()) {
        bool digits = port.size() <= 5;
        for (const QChar c : port)
            digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const int number = digits ? port.toInt() : 0;
        if (number < 1 || number > 65535) {
            r.error = refused(typed, QStringLiteral("der Port muss eine Zahl von 1 bis 65535 sein"));
            return r;
        }
        host += QLatin1Char(':') + QString::number(number);
    }
    r.host = host;
    return r;
}

} // namespace zelk
