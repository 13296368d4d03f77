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

namespace {

// Longest name of a file inside the folder: "temperaturstatistik_a.csv", its image beside it,
// with room to spare.
constexpr int kLongestInside = 32;

// "Zelk_<safe name>_<stamp>" in parent. A name that no file system would take is cut (at 230
// bytes, so every name that worked before stays as it was); on Windows without long paths it is
// cut further, so that the longest file inside still has a path Windows opens. suffix: room
// kept for a number after the name.
QString exportFolderBase(const QString& parent, const Session& session, int suffix) {
    QString name = safeName(session.name);
    const auto cut = [&name](int size) {
        name.truncate(size);
        if (!name.isEmpty() && name.back().isHighSurrogate()) name.chop(1);
    };
    while (name.toUtf8().size() > 230)
        cut(int(name.size()) - 1);
    const QString tail = QLatin1Char('_') + stamp();
    if (const int limit = windowsPathLimit()) {
        const QString native = QDir::toNativeSeparators(QFileInfo(parent).absoluteFilePath());
        const int room = limit - int(native.size()) - int(QStringLiteral("\\Zelk_").size()) -
                         int(tail.size()) - suffix - 1 - kLongestInside;
        if (room < 1)
            ZELK_FAIL(QStringLiteral(
                          "Der Ordner „%1“ liegt zu tief: Windows kann darin keine Dateien mit diesen "
                          "Namen anlegen (Pfade höchstens %2 Zeichen). Bitte einen kürzeren Ordner wählen.")
                          .arg(native)
                          .arg(limit));
        if (name.size() > room) cut(room);
    }
    return QDir(parent).filePath(QStringLiteral("Zelk_") + name + tail);
}

} // namespace

QString createExportFolder(const QString& parent, const Session& session) {
    QString target = exportFolderBase(parent, session, 0);
    if (QFileInfo::exists(target)) ZELK_FAIL(QStringLiteral("Der Ordner existiert bereits: ") + target);
    if (const QString reason = makeFolder(target, false); !reason.isEmpty())
        ZELK_FAIL(QStringLiteral("Der Ordner „%1“ kann nicht angelegt werden: %2").arg(target, reason));
    return target;
}

QString createUniqueExportFolder(const QString& parent, const Session& session) {
    // Room for "_99" after the name.
    const QString base = exportFolderBase(parent, session, 3);
    QString target = base;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = base + QLatin1Char('_') + QString::number(n);
    if (const QString reason = makeFolder(target, false); !reason.isEmpty())
        ZELK_FAIL(QStringLiteral("Der Ordner „%1“ kann nicht angelegt werden: %2").arg(target, reason));
    return target;
}

} // namespace zelk
