/*
 * Reads and writes the archive settings as a JSON object of four keys: on or off, target kind,
 * other file and PostgreSQL connection. readArchiveSettings refuses whole any content it cannot
 * place and returns the defaults with a German note. saveArchiveSettings writes all four keys
 * every time.
 */
#include "files/archivesettings.h"

#include "core/errors.h"
#include "core/filewrite.h"
#include "core/textdecode.h"
#include "files/configfile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace zelk {
namespace {

const QString kEnabled = QStringLiteral("archivieren");
const QString kWhere = QStringLiteral("ziel");
const QString kFile = QStringLiteral("datei");
const QString kConnection = QStringLiteral("verbindung");

// The text stored under "ziel". DefaultFile falls through to "standard", the value
// readArchiveSettings also assumes when the key is missing.
QString whereKey(ArchiveSettings::Where w) {
    switch (w) {
    case ArchiveSettings::Where::OtherFile:
        return QStringLiteral("datei");
    case ArchiveSettings::Where::Postgres:
        return QStringLiteral("postgresql");
    case ArchiveSettings::Where::DefaultFile:
        break;
    }
    return QStringLiteral("standard");
}

} // namespace

// DefaultFile gives a null string, so the default file is chosen by leaving the target empty.
QString ArchiveSettings::targetText() const {
    switch (where) {
    case Where::OtherFile:
        return file;
    case Where::Postgres:
        return connection;
    case Where::DefaultFile:
        break;
    }
    return QString();
}

QString archiveSettingsFile() {
    return configFile(QStringLiteral("archiv.json"));
}

FileResult<ArchiveSettings> readArchiveSettings(const QString& file) {
    ArchiveSettings s;
    if (!QFileInfo::exists(file)) return FileResult<ArchiveSettings>(s);
    // Every failure returns fresh defaults, not the partly filled s, so no half-read value ever
    // leaks out.
    const auto broken = [&](const QString& why) {
        return FileResult<ArchiveSettings>(
            ArchiveSettings(), QStringLiteral("Archiv-Einstellungen nicht lesbar (%1), Vorgaben gelten: %2")
                                   .arg(why, QDir::toNativeSeparators(file)));
    };
    QJsonObject o;
    try {
        QJsonParseError err;
        const QJsonDocument doc = QJsonDocument::fromJson(readWholeFile(file), &err);
        if (err.error != QJsonParseError::NoError || !doc.isObject())
            return broken(QStringLiteral("kein gültiges JSON"));
        o = doc.object();
    } catch (const std::exception& e) {
        // Only the first line of the error text goes into the note for the status line.
        return broken(errorText(e).section(QLatin1Char('\n'), 0, 0));
    }
    const QJsonValue enabled = o.value(kEnabled);
    // A missing or non-string "ziel" reads as "standard".
    const QString where = o.value(kWhere).toString(QStringLiteral("standard"));
    s.file = o.value(kFile).toString();
    s.connection = o.value(kConnection).toString();
    // "archivieren" must be absent or a boolean; absent means on.
    if (!enabled.isUndefined() && !enabled.isBool()) return broken(QStringLiteral("„archivieren“"));
    s.enabled = enabled.toBool(true);
    // "datei" or "postgresql" only count with a non-blank target. For example, "ziel":"datei" with
    // a blank "datei" falls to the last test and is refused. The file and connection texts are
    // kept even under DefaultFile.
    if (where == QLatin1String("datei") && !s.file.trimmed().isEmpty())
        s.where = ArchiveSettings::Where::OtherFile;
    else if (where == QLatin1String("postgresql") && !s.connection.trimmed().isEmpty())
        s.where = ArchiveSettings::Where::Postgres;
    else if (where != QLatin1String("standard"))
        return broken(QStringLiteral("„ziel“"));
    return FileResult<ArchiveSettings>(s);
}

FileResult<> saveArchiveSettings(const ArchiveSettings& settings, const QString& file) {
    return saveResult([&] {
        QJsonObject o;
        o.insert(kEnabled, settings.enabled);
        o.insert(kWhere, whereKey(settings.where));
        o.insert(kFile, settings.file);
        o.insert(kConnection, settings.connection);
        const QByteArray bytes = QJsonDocument(o).toJson(QJsonDocument::Indented);
        QDir().mkpath(QFileInfo(file).absolutePath());
        // It names a server and a user: for the owner's eyes only.
        return replaceFile(file, {bytes}, FileAccess::OwnerOnly);
    });
}

} // namespace zelk
