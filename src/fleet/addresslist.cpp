#include "fleet/addresslist.h"

#include "core/console.h"
#include "core/errors.h"
#include "core/hostaddress.h"
#include "core/textdecode.h"
#include "files/import.h"
#include "files/plantlist.h"

#include <QStringList>
#include <optional>
#include <utility>

namespace zelk {

namespace {

// A list line as the window's exported plant list, or one of the plain list: address, then
// the location after ";".
struct ListLine {
    QString address;
    PlantEntry entry;
};

// The plain form: "address" or "address;location".
ListLine plainLine(const QString& line) {
    const qsizetype semi = line.indexOf(QLatin1Char(';'));
    ListLine out;
    out.address = (semi < 0 ? line : line.left(semi)).trimmed();
    if (semi >= 0) out.entry.location = line.mid(semi + 1).trimmed();
    return out;
}

// The header of the window's CSV export ("Systemname;IP-Adresse;Standort", columns in any
// order), or nothing when the line is an address of the plain form.
std::optional<std::pair<PlantCsvColumns, QChar>> csvHeader(const QString& line) {
    const QChar delimiter = !line.contains(QLatin1Char(';')) && line.contains(QLatin1Char(','))
                                ? QLatin1Char(',')
                                : QLatin1Char(';');
    const PlantCsvColumns columns = plantCsvColumns(splitCsvLine(line, delimiter));
    if (!columns.isPlantList()) return std::nullopt;
    return std::make_pair(columns, delimiter);
}

void checkLineCount(const QStringList& lines, const QString& file) {
    // The line end of the last line starts no line of its own.
    const qsizetype count = lines.size() - (lines.last().isEmpty() ? 1 : 0);
    if (count > kMaxAddressListLines)
        ZELK_FAIL(QStringLiteral("Die Adressliste „%1“ hat %2 Zeilen; erlaubt sind höchstens %3.")
                      .arg(file)
                      .arg(count)
                      .arg(kMaxAddressListLines));
}

void checkLineLength(const QString& raw, const QString& file, int lineNo) {
    if (raw.size() > kMaxAddressListLineBytes || raw.toUtf8().size() > kMaxAddressListLineBytes)
        ZELK_FAIL(QStringLiteral("Adressliste „%1“, Zeile %2: die Zeile ist länger als %3 Bytes („%4“).")
                      .arg(file)
                      .arg(lineNo)
                      .arg(kMaxAddressListLineBytes)
                      .arg(shortened(raw)));
}

} // namespace

PlantList parseAddressList(const QString& text, const QString& file) {
    PlantList out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    checkLineCount(lines, file);
    std::optional<std::pair<PlantCsvColumns, QChar>> csv;
    bool first = true;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& raw = lines.at(i);
        checkLineLength(raw, file, i + 1);
        QString line = raw.trimmed(); // also drops the "\r" of Windows line ends
        if (first && line.startsWith(QChar(0xFEFF))) line = line.mid(1).trimmed();
        // In the exported form a name may start with "#"; only the plain form has comments.
        if (line.isEmpty() || (!csv && line.startsWith(QLatin1Char('#')))) continue;
        if (first) {
            first = false;
            csv = csvHeader(line);
            if (csv) continue;
        }
        ListLine read;
        if (csv) {
            read.entry = plantCsvEntry(splitCsvLine(line, csv->second), csv->first);
            if (read.entry == PlantEntry()) continue; // a row a spreadsheet left empty
            read.address = read.entry.address;
        } else {
            read = plainLine(line);
        }
        if (read.address.isEmpty())
            ZELK_FAIL(csv ? QStringLiteral("Adressliste „%1“, Zeile %2: keine Adresse in der Spalte "
                                           "„IP-Adresse“.")
                                .arg(file)
                                .arg(i + 1)
                          : QStringLiteral("Adressliste „%1“, Zeile %2: keine Adresse vor „;“.")
                                .arg(file)
                                .arg(i + 1));
        const HostAddress address = parseHostAddress(read.address);
        if (!address.ok())
            ZELK_FAIL(
                QStringLiteral("Adressliste „%1“, Zeile %2: %3").arg(file).arg(i + 1).arg(address.error));
        read.entry.address = address.host;
        out << read.entry;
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
