#include "fleet/addresslist.h"

#include "core/console.h"
#include "core/errors.h"
#include "core/hostaddress.h"
#include "core/textdecode.h"

#include <QStringList>

namespace zelk {

PlantList parseAddressList(const QString& text, const QString& file) {
    PlantList out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    // The line end of the last line starts no line of its own.
    const qsizetype count = lines.size() - (lines.last().isEmpty() ? 1 : 0);
    if (count > kMaxAddressListLines)
        ZELK_FAIL(QStringLiteral("Die Adressliste „%1“ hat %2 Zeilen; erlaubt sind höchstens %3.")
                      .arg(file)
                      .arg(count)
                      .arg(kMaxAddressListLines));
    for (int i = 0; i < lines.size(); ++i) {
        const QString& raw = lines.at(i);
        if (raw.size() > kMaxAddressListLineBytes || raw.toUtf8().size() > kMaxAddressListLineBytes)
            ZELK_FAIL(QStringLiteral("Adressliste „%1“, Zeile %2: die Zeile ist länger als %3 Bytes („%4“).")
                          .arg(file)
                          .arg(i + 1)
                          .arg(kMaxAddressListLineBytes)
                          .arg(shortened(raw)));
        const QString line = raw.trimmed(); // also drops the "\r" of Windows line ends
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const qsizetype semi = line.indexOf(QLatin1Char(';'));
        const QString typed = (semi < 0 ? line : line.left(semi)).trimmed();
        if (typed.isEmpty())
            ZELK_FAIL(
                QStringLiteral("Adressliste „%1“, Zeile %2: keine Adresse vor „;“.").arg(file).arg(i + 1));
        const HostAddress address = parseHostAddress(typed);
        if (!address.ok())
            ZELK_FAIL(
                QStringLiteral("Adressliste „%1“, Zeile %2: %3").arg(file).arg(i + 1).arg(address.error));
        PlantEntry e;
        e.address = address.host;
        if (semi >= 0) e.location = line.mid(semi + 1).trimmed();
        out << e;
    }
    if (out.isEmpty())
        ZELK_FAIL(
            QStringLiteral("Die Adressliste „%1“ enthält keine Adresse (eine Adresse je Zeile).").arg(file));
    return out;
}

PlantList readAddressList(const QString& path) {
    QByteArray bytes;
    try {
        // Each line may take four bytes per character in UTF-32; anything larger cannot be a list.
        bytes = readWholeFile(path, qint64(kMaxAddressListLines) * (kMaxAddressListLineBytes + 2) * 4 + 4);
    } catch (const ZelkError& e) {
        if (e.message().contains(path)) throw;
        throw withLine(e, QStringLiteral("Adressliste: „%1“").arg(path));
    }
    return parseAddressList(decodeFileText(bytes, true), path);
}

} // namespace zelk
