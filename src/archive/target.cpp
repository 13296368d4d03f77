#include "archive/target.h"

#include "core/errors.h"
#include "core/folders.h"

#include <QDir>
#include <QUrl>
#include <QUrlQuery>

namespace zelk {

QString ArchiveTarget::display() const {
    if (engine == Engine::Sqlite) return file;
    QString s = QStringLiteral("postgresql://");
    if (!user.isEmpty()) s += user + QLatin1Char('@');
    // A socket folder goes where libpq's own connection texts put it.
    if (host.startsWith(QLatin1Char('/')))
        return s + QStringLiteral("localhost:%1/%2?host=%3").arg(QString::number(port), database, host);
    return s + host + QLatin1Char(':') + QString::number(port) + QLatin1Char('/') + database;
}

QString defaultArchiveFile() {
    return localDataFolder() + QStringLiteral("/archiv.sqlite");
}

ArchiveTarget parseArchiveTarget(const QString& text) {
    ArchiveTarget t;
    const QString given = text.trimmed();
    if (given.isEmpty()) {
        t.file = defaultArchiveFile();
        return t;
    }
    const bool pg = given.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
                    given.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
    if (!pg) {
        t.file = QDir::cleanPath(QDir::current().absoluteFilePath(given));
        return t;
    }
    // Messages never repeat the text: a password typed into it would land in fehler.log.
    const QUrl url(given, QUrl::StrictMode);
    const QString example = QStringLiteral("Beispiel: postgresql://benutzer@server:5432/zelk");
    if (!url.isValid())
        ZELK_FAIL(QStringLiteral("Die Archiv-Angabe ist keine gültige Verbindungsangabe.\n%1").arg(example));
    if (!url.password().isEmpty())
        ZELK_FAIL(QStringLiteral("Das Passwort gehört nicht in die Archiv-Angabe. Es kommt aus PGPASSWORD "
                                 "oder ~/.pgpass.\n%1")
                      .arg(example));
    t.engine = ArchiveTarget::Engine::Postgres;
    t.user = url.userName();
    t.host = url.host();
    t.port = url.port(5432);
    t.database = url.path().mid(1);
    const QUrlQuery query(url);
    if (query.hasQueryItem(QStringLiteral("host")))
        t.host = query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded);
    if (t.host.isEmpty() || t.database.isEmpty() || t.database.contains(QLatin1Char('/')))
        ZELK_FAIL(
            QStringLiteral("In der Archiv-Angabe fehlt der Server oder die Datenbank.\n%1").arg(example));
    return t;
}

} // namespace zelk
