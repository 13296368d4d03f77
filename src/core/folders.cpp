#include "core/folders.h"

#include <QDir>
#include <QStandardPaths>

namespace zelk {

QString settingsFolder() {
#ifdef _WIN32
    // Qt's configuration folder on Windows is the local one; settings belong in the roaming one.
    // Tests that redirect Qt's folders keep their own.
    const QString roaming = qEnvironmentVariable("APPDATA");
    if (!QStandardPaths::isTestModeEnabled() && !roaming.isEmpty() && QDir::isAbsolutePath(roaming))
        return QDir::fromNativeSeparators(roaming) + QStringLiteral("/Zelk-Statistik");
#endif
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Zelk-Statistik");
}

QString localDataFolder() {
    // Not AppDataLocation: that follows the application name, which tests and tools set to their
    // own; these files belong to Zelk-Statistik whoever writes them.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Zelk-Statistik");
}

} // namespace zelk
