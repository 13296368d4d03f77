#include "fleet/addresslist.h"

#include "core/errors.h"
#include "core/textdecode.h"

#include <QRegularExpression>
#include <QStringList>

namespace zelk {

PlantList parseAddressList(const QString& text, const QString& file) {
    PlantList out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed(); // also drops the "\r" of Windows line ends
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const qsizetype semi = line.indexOf(QLatin1Char(';'));
        PlantEntry e;
        e.address = (semi < 0 ? line : line.left(semi)).trimmed();
        if (semi >= 0) e.location = line.mid(semi + 1).trimmed();
        if (e.address.isEmpty())
            ZELK_FAIL(
                QStringLiteral("Adressliste „%1“, Zeile %2: keine Adresse vor „;“.").arg(file).arg(i + 1));
        if (e.address.contains(QRegularExpression(QStringLiteral("\\s"))))
            ZELK_FAIL(
                QStringLiteral("Adressliste „%1“, Zeile %2: „%3“ ist keine Adresse (eine Adresse je Zeile, "
                               "der Standort nach „;“).")
                    .arg(file)
                    .arg(i + 1)
                    .arg(e.address));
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
        bytes = readWholeFile(path);
    } catch (const ZelkError& e) {
        if (e.message().contains(path)) throw;
        throw withLine(e, QStringLiteral("Adressliste: „%1“").arg(path));
    }
    return parseAddressList(decodeFileText(bytes, true), path);
}

} // namespace zelk
