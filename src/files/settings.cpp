#include "files/settings.h"

#include "core/errors.h"
#include "core/filewrite.h"
#include "core/folders.h"
#include "core/textdecode.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace zelk {
namespace {

const QString kControllers = QStringLiteral("steuerungen");

bool sameController(const QJsonObject& o, const QString& name, const QString& host) {
    return o.value(QStringLiteral("name")).toString() == name &&
           o.value(QStringLiteral("host")).toString().compare(host, Qt::CaseInsensitive) == 0;
}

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
    if (!v.isDouble() || !std::isfinite(v.toDouble())) return std::nullopt;
    return v.toDouble();
}

HygieneSettings fromJson(const QJsonObject& o) {
    HygieneSettings s;
    const auto kind = limitKindFromKey(o.value(QStringLiteral("grenzwert")).toString());
    if (kind == LimitKind::Custom) {
        if (const auto l = customLimit(bound(o, "min"), bound(o, "max"))) s.limit = *l;
    } else if (kind) {
        s.limit.kind = *kind;
    }
    const QJsonValue hours = o.value(QStringLiteral("stagnation"));
    if (hours.isDouble() && hours.toDouble() >= 1 && hours.toDouble() <= 24 * 3650 &&
        hours.toDouble() == std::floor(hours.toDouble()))
        s.stagnationHours = hours.toInt();
    const QString pattern = o.value(QStringLiteral("spuelmuster")).toString();
    if (!pattern.trimmed().isEmpty()) s.rinsePattern = pattern;
    return s;
}

QJsonObject toJson(const QString& name, const QString& host, const HygieneSettings& s) {
    QJsonObject o;
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("host"), host);
    o.insert(QStringLiteral("grenzwert"), limitKey(s.limit.kind));
    if (s.limit.kind == LimitKind::Custom) {
        if (s.limit.customMin) o.insert(QStringLiteral("min"), *s.limit.customMin);
        if (s.limit.customMax) o.insert(QStringLiteral("max"), *s.limit.customMax);
    }
    o.insert(QStringLiteral("stagnation"), s.stagnationHours);
    o.insert(QStringLiteral("spuelmuster"), s.rinsePattern);
    return o;
}

} // namespace

QString settingsFile() {
    return settingsFolder() + QStringLiteral("/einstellungen.json");
}

HygieneSettings readHygieneSettings(const QString& name, const QString& host, const QString& file) {
    for (const auto& v : readControllers(file))
        if (v.isObject() && sameController(v.toObject(), name, host)) return fromJson(v.toObject());
    return {};
}

QString saveHygieneSettings(const QString& name, const QString& host, const HygieneSettings& settings,
                            const QString& file) {
    try {
        QJsonArray kept;
        for (const auto& v : readControllers(file))
            if (v.isObject() && !sameController(v.toObject(), name, host)) kept.append(v);
        kept.append(toJson(name, host, settings));
        QJsonObject root;
        root.insert(kControllers, kept);
        const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);
        QDir().mkpath(QFileInfo(file).absolutePath());
        return replaceFile(file, {bytes});
    } catch (const std::exception& e) {
        return errorText(e);
    }
}

} // namespace zelk
