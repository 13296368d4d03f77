/*
 * Reads and writes the plant list: a JSON file whose "anlagen" array holds objects with name, host
 * and location, plus a semicolon CSV for exchange. readPlantList takes the JSON only whole: it
 * runs each host through plantAddress and merges entries whose addresses match ignoring case, and
 * savePlantList writes the same shape back. plantListCsv writes its header from kHeader, and
 * plantCsvColumns looks for those same names on import, so the two stay in step through that one
 * list. plantListFromCsv maps each body row through plantCsvEntry and plantAddress and counts the
 * rows left without an address.
 */
#include "files/plantlist.h"

#include "core/console.h"
#include "core/errors.h"
#include "core/filewrite.h"
#include "core/hostaddress.h"
#include "core/textdecode.h"
#include "files/configfile.h"
#include "files/csv.h"
#include "files/import.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <utility>

namespace zelk {
namespace {

const QString kEntries = QStringLiteral("anlagen");
const QString kName = QStringLiteral("name");
const QString kHost = QStringLiteral("host");
const QString kLocation = QStringLiteral("standort");
// The order matters: plantCsvColumns pairs position 0 with the name, 1 with the address and 2 with
// the location.
const QStringList kHeader = {QStringLiteral("Systemname"), QStringLiteral("IP-Adresse"),
                             QStringLiteral("Standort")};

QString brokenText(const QString& file) {
    return QStringLiteral("Die Anlagenliste „%1“ ist beschädigt und wurde nicht gelesen; "
                          "sie bleibt unverändert, bis Sie die Liste ändern.")
        .arg(QDir::toNativeSeparators(file));
}

// A text field written by the export carries one "'" more in front of a formula-like text.
QString unguarded(const QString& field) {
    // A leading "'" is dropped only when startsLikeFormula also holds for the field, so other
    // leading quotes stay as they were written.
    return field.startsWith(QLatin1Char('\'')) && startsLikeFormula(field) ? field.mid(1) : field;
}

void appendField(QString& out, const QString& text) {
    out += csvTextField(text);
}

} // namespace

QString plantListFile() {
    return configFile(QStringLiteral("anlagenliste.json"));
}

QString plantAddress(const QString& typed) {
    return parseHostAddress(typed).host;
}

FileResult<PlantList> readPlantList(const QString& file) {
    // Only a missing path counts as an empty list without a text; a dangling symlink goes on to
    // readWholeFile, so its failure is reported instead.
    if (!QFileInfo::exists(file) && !QFileInfo(file).isSymLink()) return FileResult<PlantList>(PlantList());
    QByteArray bytes;
    try {
        bytes = readWholeFile(file);
    } catch (const std::exception& e) {
        return FileResult<PlantList>(
            PlantList(), QStringLiteral("Die Anlagenliste wurde nicht gelesen: %1").arg(errorText(e)));
    }
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    // When the document is not an object, doc.object() is empty and `listed` is not an array, so
    // the check below refuses it as broken.
    const QJsonValue listed = doc.object().value(kEntries);
    if (err.error != QJsonParseError::NoError || !doc.isObject() || !listed.isArray())
        return FileResult<PlantList>(PlantList(), brokenText(file));
    qsizetype bad = 0;
    qsizetype repeated = 0;
    QString firstRepeated;
    PlantList entries;
    QHash<QString, qsizetype> rowOf; // address, lower case -> index in entries
    const QJsonArray list = listed.toArray();
    for (const auto& v : list) {
        // A non-object value gives an empty object here, so its host is empty; the isObject test
        // below counts it as bad either way.
        const QJsonObject o = v.toObject();
        const QString host = plantAddress(o.value(kHost).toString());
        if (!v.isObject() || host.isEmpty()) {
            ++bad;
            continue;
        }
        const PlantEntry e{o.value(kName).toString(), host, o.value(kLocation).toString()};
        // Two rows of one controller would share one result: the first row stays and takes
        // what only the later one knew.
        const auto seen = rowOf.constFind(host.toLower());
        // Example: "PLC-1" and then "plc-1" share the key "plc-1". The second is merged into the
        // first, which keeps its spelling and index.
        if (seen != rowOf.constEnd()) {
            PlantEntry& kept = entries[*seen];
            if (kept.name.isEmpty()) kept.name = e.name;
            if (kept.location.isEmpty()) kept.location = e.location;
            // The post-increment is 0 only for the first repeat, so only that first host is named
            // in the message.
            if (repeated++ == 0) firstRepeated = host;
            continue;
        }
        rowOf.insert(host.toLower(), entries.size());
        entries.append(e);
    }
    // Either all of it or nothing: a half list saved back would drop the rest for good.
    if (bad > 0) return FileResult<PlantList>(PlantList(), brokenText(file));
    if (repeated > 0) {
        // One repeat gives the singular message; two or more give the count with the first
        // repeated host as an example.
        return FileResult<PlantList>(
            std::move(entries),
            repeated == 1
                ? QStringLiteral("Die Adresse „%1“ stand zweimal in der Anlagenliste; sie steht "
                                 "jetzt einmal darin.")
                      .arg(bidiIsolated(shortened(firstRepeated)))
                : QStringLiteral("%1 Einträge der Anlagenliste wiederholten eine Adresse (z. B. „%2“); "
                                 "jede Adresse steht jetzt einmal darin.")
                      .arg(repeated)
                      .arg(bidiIsolated(shortened(firstRepeated))));
    }
    return FileResult<PlantList>(std::move(entries));
}

FileResult<> savePlantList(const PlantList& list, const QString& file) {
    return saveResult([&] {
        QJsonArray entries;
        for (const PlantEntry& e : list) {
            QJsonObject o;
            o.insert(kName, e.name);
            o.insert(kHost, e.address);
            o.insert(kLocation, e.location);
            entries.append(o);
        }
        QJsonObject root;
        root.insert(kEntries, entries);
        const QString folder = QFileInfo(file).absolutePath();
        // A non-empty text from makeFolder ends the lambda before replaceFile runs, so no write is
        // tried without the folder.
        if (QString why = makeFolder(folder, true); !why.isEmpty()) return why;
        return replaceFile(file, {QJsonDocument(root).toJson(QJsonDocument::Indented)});
    });
}

QByteArray plantListCsv(const PlantList& list) {
    // The header is joined raw, unlike the fields, so it is not passed through csvTextField.
    QString out = kHeader.join(QLatin1Char(';')) + QStringLiteral("\r\n");
    for (const PlantEntry& e : list) {
        appendField(out, e.name);
        out += QLatin1Char(';');
        appendField(out, e.address);
        out += QLatin1Char(';');
        appendField(out, e.location);
        out += QStringLiteral("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

PlantCsvColumns plantCsvColumns(const QStringList& header) {
    PlantCsvColumns found;
    int* const columnOf[3] = {&found.name, &found.address, &found.location};
    // Names are trimmed and compared ignoring case, and the leftmost match wins. Example: "
    // ip-adresse ;Systemname" gives address 0, name 1 and location -1.
    for (int i = 0; i < header.size(); ++i)
        for (int k = 0; k < 3; ++k)
            if (*columnOf[k] < 0 && header.at(i).trimmed().compare(kHeader.at(k), Qt::CaseInsensitive) == 0)
                *columnOf[k] = i;
    return found;
}

PlantEntry plantCsvEntry(const QStringList& row, const PlantCsvColumns& columns) {
    const auto field = [&row](int column) {
        // A column of -1, or one past the end of a short row, reads as an empty field.
        return column >= 0 && column < row.size() ? unguarded(row.at(column).trimmed()) : QString();
    };
    return {field(columns.name), field(columns.address), field(columns.location)};
}

PlantList plantListFromCsv(const QString& fileName, const QByteArray& bytes, qsizetype* skipped) {
    const QString notAList = QStringLiteral("Die Datei „%1“ ist keine Anlagenliste: die erste Zeile muss "
                                            "„Systemname;IP-Adresse;Standort“ lauten.")
                                 .arg(fileName);
    QList<QStringList> rows;
    try {
        rows = csvRowsFromBytes(bytes);
    } catch (const ZelkError&) {
        // Any read failure, such as an empty file, is reported with the plant-list message instead
        // of its own reason.
        ZELK_FAIL(notAList);
    }
    const PlantCsvColumns columns = plantCsvColumns(rows.first());
    if (!columns.isPlantList()) ZELK_FAIL(notAList);
    PlantList list;
    qsizetype bad = 0;
    // Row 0 is the header.
    for (qsizetype r = 1; r < rows.size(); ++r) {
        PlantEntry entry = plantCsvEntry(rows.at(r), columns);
        // An address that plantAddress rejects becomes empty and the row is skipped. Unlike
        // readPlantList, repeated addresses are kept here.
        entry.address = plantAddress(entry.address);
        if (entry.address.isEmpty()) {
            ++bad;
            continue;
        }
        list.append(entry);
    }
    // `skipped` is written only when a pointer is given.
    if (skipped) *skipped = bad;
    return list;
}

PlantList importPlantList(const QString& path, qsizetype* skipped) {
    // Messages name the file without its folder.
    return plantListFromCsv(QFileInfo(path).fileName(), readWholeFile(path), skipped);
}

} // namespace zelk
