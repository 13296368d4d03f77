/*
 * Keeps the last check of each controller as JSON in a file beside the plant list, and reads it
 * back. For writing, plantResultsJson drops summaries that were never checked or have no retrieval
 * time and turns the rest into objects with resultObject; savePlantResults writes that text
 * through saveResult after creating the folder. For reading, readPlantResults parses the root
 * object's array and converts each entry with resultFrom, whose EntryReader gathers every type
 * error into one flag. Unreadable entries are skipped and counted. The kTexts table lets writer
 * and reader share one list of text fields.
 */
#include "files/plantresults.h"

#include "core/errors.h"
#include "core/filewrite.h"
#include "core/textdecode.h"
#include "files/plantlist.h"
#include "files/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <optional>

namespace zelk {
namespace {

// Key of the one array under the root object, used by both the writer and the reader.
const QString kResults = QStringLiteral("ergebnisse");

// The text fields of a result and where they live in the summary.
struct TextField {
    const char* key;
    // A pointer to member, so one table drives both the insert in resultObject and the assignment
    // in resultFrom.
    QString ControllerSummary::*field;
};
// A text field added here is both written and read; no other change is needed.
const TextField kTexts[] = {
    {"fehler", &ControllerSummary::error},
    {"teilfehler", &ControllerSummary::failedParts},
    {"stagnationBefund", &ControllerSummary::stagnationFinding},
    {"grenzwertBefund", &ControllerSummary::limitFinding},
    {"stagnationZeile", &ControllerSummary::stagnationLine},
    {"grenzwertZeile", &ControllerSummary::limitLine},
    {"nichtAktuell", &ControllerSummary::staleReason},
    {"notiz", &ControllerSummary::note},
};

QString timeText(const QDateTime& t) {
    // The same format that EntryReader::time parses back.
    return t.toString(Qt::ISODateWithMs);
}

QJsonObject resultObject(const ControllerSummary& s) {
    QJsonObject o;
    o.insert(QStringLiteral("name"), s.entry.name);
    o.insert(QStringLiteral("host"), s.entry.address);
    o.insert(QStringLiteral("standort"), s.entry.location);
    o.insert(QStringLiteral("abgerufen"), timeText(s.retrieved));
    // An invalid last rinse is left out, and EntryReader::time with needed=false turns the missing
    // key back into an invalid time.
    if (s.lastRinse.isValid()) o.insert(QStringLiteral("letzteSpuelung"), timeText(s.lastRinse));
    o.insert(QStringLiteral("spuelungen24h"), s.rinses24h);
    o.insert(QStringLiteral("fehler7Tage"), s.errors7d);
    // A missing temperature stays absent, and number() reads the missing key back as nullopt.
    if (s.tempMin24h) o.insert(QStringLiteral("tempMin24h"), *s.tempMin24h);
    if (s.tempMax24h) o.insert(QStringLiteral("tempMax24h"), *s.tempMax24h);
    // Empty texts are not written, and text() reads a missing key as an empty string, so the round
    // trip gives the same value.
    for (const TextField& f : kTexts)
        if (!(s.*f.field).isEmpty()) o.insert(QLatin1String(f.key), s.*f.field);
    // Written only when true; flag() reads a missing key as false.
    if (s.noteIsError) o.insert(QStringLiteral("notizIstFehler"), true);
    QJsonObject settings;
    putHygieneSettings(settings, s.settings);
    o.insert(QStringLiteral("einstellungen"), settings);
    return o;
}

// Reads one entry; nothing when any field is missing where needed or of the wrong kind.
class EntryReader {
public:
    // Holds a reference, so the object must outlive the reader; in resultFrom it is a local that
    // does.
    explicit EntryReader(const QJsonObject& o) : m_o(o) {}
    bool ok() const { return m_ok; }

    // A missing key gives an empty text and leaves ok unchanged; a present non-string clears ok.
    QString text(const char* key) {
        const QJsonValue v = m_o.value(QLatin1String(key));
        if (v.isUndefined()) return {};
        // m_ok only ever goes from true to false, so the caller checks ok() once, after all reads.
        m_ok = m_ok && v.isString();
        return v.toString();
    }
    QDateTime time(const char* key, bool needed) {
        const QJsonValue v = m_o.value(QLatin1String(key));
        // For a needed key, undefined falls through: its empty string parses to an invalid time,
        // which clears ok.
        if (v.isUndefined() && !needed) return {};
        QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
        m_ok = m_ok && v.isString() && t.isValid();
        return t;
    }
    // A count of 0 or more, or -1 for none; missing: none.
    int count(const char* key) {
        const QJsonValue v = m_o.value(QLatin1String(key));
        if (v.isUndefined()) return -1;
        // The fallback of -2 is below the allowed range, so a non-number also fails the range
        // check. For example, 3.5 fails the floor test, -1 passes, and the 1e9 cap keeps the int
        // conversion in range.
        const double d = v.toDouble(-2);
        m_ok = m_ok && v.isDouble() && d >= -1 && d <= 1e9 && d == std::floor(d);
        return int(d);
    }
    std::optional<double> number(const char* key) {
        const QJsonValue v = m_o.value(QLatin1String(key));
        if (v.isUndefined()) return std::nullopt;
        m_ok = m_ok && v.isDouble() && std::isfinite(v.toDouble());
        return v.toDouble();
    }
    bool flag(const char* key) {
        const QJsonValue v = m_o.value(QLatin1String(key));
        if (v.isUndefined()) return false;
        m_ok = m_ok && v.isBool();
        return v.toBool();
    }

private:
    const QJsonObject& m_o;
    bool m_ok = true;
};

std::optional<ControllerSummary> resultFrom(const QJsonValue& v) {
    // Arrays, strings and other non-objects in the list are bad entries.
    if (!v.isObject()) return std::nullopt;
    const QJsonObject o = v.toObject();
    EntryReader r(o);
    ControllerSummary s;
    // The host goes through plantAddress, and an empty result rejects the whole entry further
    // down.
    s.entry = {r.text("name"), plantAddress(r.text("host")), r.text("standort")};
    s.retrieved = r.time("abgerufen", true);
    s.lastRinse = r.time("letzteSpuelung", false);
    s.rinses24h = r.count("spuelungen24h");
    s.errors7d = r.count("fehler7Tage");
    s.tempMin24h = r.number("tempMin24h");
    s.tempMax24h = r.number("tempMax24h");
    for (const TextField& f : kTexts)
        s.*f.field = r.text(f.key);
    s.noteIsError = r.flag("notizIstFehler");
    const QJsonValue settings = o.value(QStringLiteral("einstellungen"));
    // A missing settings key gives an empty object to hygieneSettingsFromJson; a present value
    // that is not an object rejects the entry.
    if (!settings.isUndefined() && !settings.isObject()) return std::nullopt;
    s.settings = hygieneSettingsFromJson(settings.toObject());
    // Checked after every read, since EntryReader only records failures.
    if (!r.ok() || s.entry.address.isEmpty()) return std::nullopt;
    // Worked out again: a file edited by hand cannot call a failed check "OK".
    s.status = fleetStatus(s);
    return s;
}

QString brokenText(const QString& file) {
    return QStringLiteral("Die Ergebnisse der letzten Prüfung („%1“) sind beschädigt und wurden nicht "
                          "gelesen; die Anlagenliste ist davon nicht betroffen.")
        .arg(QDir::toNativeSeparators(file));
}

} // namespace

QString plantResultsFile(const QString& plantList) {
    // A fixed name in the plant list's folder: "C:/x/anlagen.json" gives
    // "C:/x/anlagenergebnisse.json".
    return QFileInfo(plantList).dir().filePath(QStringLiteral("anlagenergebnisse.json"));
}

QByteArray plantResultsJson(const FleetSummaries& results) {
    QJsonArray list;
    for (const ControllerSummary& s : results)
        if (s.status != FleetStatus::NotChecked && s.retrieved.isValid()) list.append(resultObject(s));
    QJsonObject root;
    root.insert(kResults, list);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

FileResult<FleetSummaries> readPlantResults(const QString& file) {
    // A missing file is an empty result with no text. A dangling symlink is not treated as
    // missing, so its read fails and is reported.
    if (!QFileInfo::exists(file) && !QFileInfo(file).isSymLink())
        return FileResult<FleetSummaries>(FleetSummaries());
    QByteArray bytes;
    try {
        // readWholeFile reports failure by throwing; the text then goes into the result.
        bytes = readWholeFile(file);
    } catch (const std::exception& e) {
        return FileResult<FleetSummaries>(
            FleetSummaries(),
            QStringLiteral("Die Ergebnisse der letzten Prüfung wurden nicht gelesen: %1").arg(errorText(e)));
    }
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    // doc.object() on a null or array document gives an empty object, so listed is undefined and
    // the check below catches it.
    const QJsonValue listed = doc.object().value(kResults);
    if (err.error != QJsonParseError::NoError || !doc.isObject() || !listed.isArray())
        return FileResult<FleetSummaries>(FleetSummaries(), brokenText(file));
    FleetSummaries results;
    // Counts the entries that resultFrom rejected; they go into the message while the good ones
    // are kept.
    qsizetype bad = 0;
    const QJsonArray entries = listed.toArray();
    for (const auto& v : entries) {
        if (auto s = resultFrom(v))
            results.append(std::move(*s));
        else
            ++bad;
    }
    if (bad == 0) return FileResult<FleetSummaries>(std::move(results));
    return FileResult<FleetSummaries>(
        std::move(results),
        QStringLiteral("%1 Ergebnis(se) der letzten Prüfung waren beschädigt und wurden nicht gelesen (%2).")
            .arg(bad)
            .arg(QDir::toNativeSeparators(file)));
}

FileResult<> savePlantResults(const FleetSummaries& results, const QString& file) {
    return saveResult([&] {
        const QString folder = QFileInfo(file).absolutePath();
        // A non-empty reason from makeFolder ends the save before any write.
        if (QString why = makeFolder(folder, true); !why.isEmpty()) return why;
        // Exceptions thrown here become the result's reason through saveResult.
        return replaceFile(file, {plantResultsJson(results)});
    });
}

} // namespace zelk
