/*
 * Keeps each controller's hygiene settings and report notes in one JSON file, whose root holds an
 * array under "steuerungen" with one object per controller. Entries are matched by name and host.
 * readControllers turns a missing or unreadable file into an empty list, so every reader falls
 * back to defaults instead of failing. Every save goes through updateEntry, which rereads the
 * whole file, lets a callback change only its own keys of this controller's entry, and replaces
 * the file. As a result, settings and notes stored in one entry survive each other's saves.
 */
#include "files/settings.h"

#include "core/filewrite.h"
#include "core/textdecode.h"
#include "files/configfile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <functional>

namespace zelk {
namespace {

const QString kControllers = QStringLiteral("steuerungen");

// Names must match exactly, but hosts ignore case: "PLC.local" and "plc.local" name the same
// controller.
bool sameController(const QJsonObject& o, const QString& name, const QString& host) {
    return o.value(QStringLiteral("name")).toString() == name &&
           o.value(QStringLiteral("host")).toString().compare(host, Qt::CaseInsensitive) == 0;
}

// A file that is not JSON gives a null document; its empty object has no "steuerungen", so the
// result is an empty array, as it is when reading throws.
QJsonArray readControllers(const QString& file) {
    if (!QFileInfo::exists(file)) return {};
    try {
        const QJsonDocument doc = QJsonDocument::fromJson(readWholeFile(file));
        return doc.object().value(kControllers).toArray();
    } catch (...) {
        return {};
    }
}

std::optional<double> bound(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    // A missing key, a string, NaN or an infinity all count as no bound.
    if (!v.isDouble() || !std::isfinite(v.toDouble())) return std::nullopt;
    return v.toDouble();
}

} // namespace

HygieneSettings hygieneSettingsFromJson(const QJsonObject& o) {
    HygieneSettings s;
    const auto kind = limitKindFromKey(o.value(QStringLiteral("grenzwert")).toString());
    // An unknown "grenzwert" key gives no kind and keeps the default. A Custom whose bounds
    // customLimit refuses also keeps the whole default limit.
    if (kind == LimitKind::Custom) {
        if (const auto l = customLimit(bound(o, "min"), bound(o, "max"))) s.limit = *l;
    } else if (kind) {
        s.limit.kind = *kind;
    }
    const QJsonValue hours = o.value(QStringLiteral("stagnation"));
    // Only whole hours from 1 to 87600 are taken; 0, 2.5 or "12" keep the default.
    if (hours.isDouble() && hours.toDouble() >= 1 && hours.toDouble() <= 24 * 3650 &&
        hours.toDouble() == std::floor(hours.toDouble()))
        s.stagnationHours = hours.toInt();
    const QString pattern = o.value(QStringLiteral("spuelmuster")).toString();
    // A pattern of only blanks keeps the default.
    if (!pattern.trimmed().isEmpty()) s.rinsePattern = pattern;
    return s;
}

void putHygieneSettings(QJsonObject& o, const HygieneSettings& s) {
    o.insert(QStringLiteral("grenzwert"), limitKey(s.limit.kind));
    // Both bounds go first, so switching away from Custom leaves no stale "min" or "max" behind.
    o.remove(QStringLiteral("min"));
    o.remove(QStringLiteral("max"));
    if (s.limit.kind == LimitKind::Custom) {
        if (s.limit.customMin) o.insert(QStringLiteral("min"), *s.limit.customMin);
        if (s.limit.customMax) o.insert(QStringLiteral("max"), *s.limit.customMax);
    }
    o.insert(QStringLiteral("stagnation"), s.stagnationHours);
    o.insert(QStringLiteral("spuelmuster"), s.rinsePattern);
}

namespace {

// Replaces this controller's entry by what change makes of it (a new entry when there is none),
// keeping every other controller's, through the checked writer.
FileResult<> updateEntry(const QString& name, const QString& host, const QString& file,
                         const std::function<void(QJsonObject&)>& change) {
    return saveResult([&] {
        QJsonArray kept;
        QJsonObject entry;
        // Every matching entry is taken out of kept, so duplicates collapse into one. The base is
        // the last match seen.
        for (const auto& v : readControllers(file)) {
            if (v.isObject() && sameController(v.toObject(), name, host))
                entry = v.toObject();
            else
                kept.append(v);
        }
        entry.insert(QStringLiteral("name"), name);
        entry.insert(QStringLiteral("host"), host);
        change(entry);
        // The changed entry is appended, so each save moves this controller behind all the others.
        kept.append(entry);
        QJsonObject root;
        root.insert(kControllers, kept);
        const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);
        // Creates the settings folder on the first save.
        QDir().mkpath(QFileInfo(file).absolutePath());
        return replaceFile(file, {bytes});
    });
}

QJsonObject entryOf(const QString& name, const QString& host, const QString& file) {
    for (const auto& v : readControllers(file))
        if (v.isObject() && sameController(v.toObject(), name, host)) return v.toObject();
    return {};
}

} // namespace

QString settingsFile() {
    return configFile(QStringLiteral("einstellungen.json"));
}

QString hygieneSettingsKey(const QString& name, const QString& host) {
    // "Keller" at "PLC.local" gives "Keller\nplc.local". The host is lower-cased to match
    // sameController's case-insensitive compare.
    return name + QLatin1Char('\n') + host.toLower();
}

QHash<QString, HygieneSettings> readAllHygieneSettings(const QString& file) {
    QHash<QString, HygieneSettings> all;
    for (const auto& v : readControllers(file)) {
        const QJsonObject o = v.toObject();
        const QString key = hygieneSettingsKey(o.value(QStringLiteral("name")).toString(),
                                               o.value(QStringLiteral("host")).toString());
        // The first entry of a controller counts, as for readHygieneSettings.
        if (v.isObject() && !all.contains(key)) all.insert(key, hygieneSettingsFromJson(o));
    }
    return all;
}

HygieneSettings readHygieneSettings(const QString& name, const QString& host, const QString& file) {
    // With no matching entry, entryOf gives an empty object, which yields every default.
    return hygieneSettingsFromJson(entryOf(name, host, file));
}

FileResult<> saveHygieneSettings(const QString& name, const QString& host, const HygieneSettings& settings,
                                 const QString& file) {
    return updateEntry(name, host, file, [&](QJsonObject& o) { putHygieneSettings(o, settings); });
}

ReportNotes readReportNotes(const QString& name, const QString& host, const QString& file) {
    const QJsonObject o = entryOf(name, host, file);
    ReportNotes n;
    n.operatorText = o.value(QStringLiteral("betreiber")).toString();
    n.measuringPoint = o.value(QStringLiteral("messstelle")).toString();
    return n;
}

FileResult<> saveReportNotes(const QString& name, const QString& host, const ReportNotes& notes,
                             const QString& file) {
    return updateEntry(name, host, file, [&](QJsonObject& o) {
        o.insert(QStringLiteral("betreiber"), notes.operatorText);
        o.insert(QStringLiteral("messstelle"), notes.measuringPoint);
    });
}

} // namespace zelk
