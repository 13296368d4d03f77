#pragma once
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>

namespace zelk::test {

// Where the settings and the local data (archive, kept failure report) of this process lie.
struct UserFolders {
    QString config;
    QString data;
};

// Keeps the settings and the local data of this test process away from the user's own: in
// `config` and `data` through the XDG variables on Linux. Windows' known folders follow no
// variable; there Qt's test folders stand in, emptied of what an earlier run left.
inline UserFolders useOwnUserFolders(const QString& config, const QString& data) {
#ifdef _WIN32
    Q_UNUSED(config);
    Q_UNUSED(data);
    QStandardPaths::setTestModeEnabled(true);
    const UserFolders f{QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)};
    QDir(f.config + QStringLiteral("/Zelk-Statistik")).removeRecursively();
    QDir(f.data + QStringLiteral("/Zelk-Statistik")).removeRecursively();
    return f;
#else
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    return {config, data};
#endif
}

} // namespace zelk::test
