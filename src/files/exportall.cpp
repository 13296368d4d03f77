#include "files/exportall.h"

#include "core/errors.h"
#include "files/csv.h"
#include "files/session.h"

#include <QDir>
#include <QFileInfo>

namespace zelk {

QString exportBaseName(const QString& kind, const Session& session) {
    const DataSet& d = session.data;
    if (kind == QLatin1String("spuel")) return QStringLiteral("spuelstatistik_") + (d.spuel ? d.spuel->mode : QString());
    if (kind == QLatin1String("temp"))
        return QStringLiteral("temperaturstatistik_") + (d.temp ? d.temp->range : QString());
    return QStringLiteral("logfile");
}

void exportAll(const QString& folder, const Session& session, const QString& logFilter,
               const std::function<void(const QString& kind, const QString& basePath)>& alongside) {
    const QDir dir(folder);
    const DataSet& d = session.data;
    const bool loaded[] = {d.spuel.has_value(), d.temp.has_value(), d.log.has_value()};
    const QString kinds[] = {QStringLiteral("spuel"), QStringLiteral("temp"), QStringLiteral("log")};
    for (int i = 0; i < 3; ++i) {
        if (!loaded[i]) continue;
        const QString base = dir.filePath(exportBaseName(kinds[i], session));
        writeUtf8(base + QStringLiteral(".csv"), getCsv(kinds[i], session, logFilter));
        if (alongside) alongside(kinds[i], base);
    }
    writeUtf8(dir.filePath(QStringLiteral("sitzung.json")), getSessionJson(session));
}

QString createExportFolder(const QString& parent, const Session& session) {
    QString target =
        QDir(parent).filePath(QStringLiteral("Zelk_") + safeName(session.name) + QLatin1Char('_') + stamp());
    if (QFileInfo::exists(target)) ZELK_FAIL(QStringLiteral("Der Ordner existiert bereits: ") + target);
    if (!QDir().mkdir(target)) ZELK_FAIL(QStringLiteral("Der Ordner kann nicht angelegt werden: ") + target);
    return target;
}

} // namespace zelk
