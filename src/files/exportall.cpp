#include "files/exportall.h"

#include "core/errors.h"
#include "core/filewrite.h"
#include "files/csv.h"
#include "files/session.h"

#include <QDir>
#include <QFileInfo>

namespace zelk {

QString exportBaseName(Tab tab, const Session& session) {
    const DataSet& d = session.data;
    if (tab == Tab::Rinse) return QStringLiteral("spuelstatistik_") + (d.spuel ? d.spuel->mode : QString());
    if (tab == Tab::Temperature)
        return QStringLiteral("temperaturstatistik_") + (d.temp ? d.temp->range : QString());
    return QStringLiteral("logfile");
}

void exportAll(const QString& folder, const Session& session, const QString& logFilter,
               const std::function<void(Tab tab, const QString& basePath)>& alongside) {
    const QDir dir(folder);
    const DataSet& d = session.data;
    const bool loaded[] = {d.spuel.has_value(), d.temp.has_value(), d.log.has_value()};
    for (int i = 0; i < 3; ++i) {
        if (!loaded[i]) continue;
        const Tab tab = kTabs[i];
        const QString base = dir.filePath(exportBaseName(tab, session));
        writeUtf8(base + QStringLiteral(".csv"), getCsv(tab, session, logFilter));
        if (alongside) alongside(tab, base);
    }
    writeUtf8(dir.filePath(QStringLiteral("sitzung.json")), getSessionJson(session));
}

QString createExportFolder(const QString& parent, const Session& session) {
    QString target =
        QDir(parent).filePath(QStringLiteral("Zelk_") + safeName(session.name) + QLatin1Char('_') + stamp());
    if (QFileInfo::exists(target)) ZELK_FAIL(QStringLiteral("Der Ordner existiert bereits: ") + target);
    if (const QString reason = makeFolder(target, false); !reason.isEmpty())
        ZELK_FAIL(QStringLiteral("Der Ordner „%1“ kann nicht angelegt werden: %2").arg(target, reason));
    return target;
}

QString createUniqueExportFolder(const QString& parent, const Session& session) {
    const QString base =
        QDir(parent).filePath(QStringLiteral("Zelk_") + safeName(session.name) + QLatin1Char('_') + stamp());
    QString target = base;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = base + QLatin1Char('_') + QString::number(n);
    if (const QString reason = makeFolder(target, false); !reason.isEmpty())
        ZELK_FAIL(QStringLiteral("Der Ordner „%1“ kann nicht angelegt werden: %2").arg(target, reason));
    return target;
}

} // namespace zelk
