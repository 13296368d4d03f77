#include "archive/target.h"

#include "core/errors.h"
#include "core/folders.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>

namespace zelk {

namespace {

// The values sslmode may take, both in the URL and from PGSSLMODE; a URL value outside this list
// is refused, and an environment value outside it is ignored.
const QStringList kSslModes = {QStringLiteral("disable"),   QStringLiteral("allow"),
                               QStringLiteral("prefer"),    QStringLiteral("require"),
                               QStringLiteral("verify-ca"), QStringLiteral("verify-full")};

// A value in libpq's quoted form: the driver joins the options into one connection string.
QString quoted(QString value) {
    // Backslashes are doubled before quotes are escaped; in the other order, the backslash put
    // before each quote would be doubled as well. Example: it's becomes 'it\'s'.
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + value + QLatin1Char('\'');
}

// Marked noreturn, so the checks below need no else branch after a refusal. Every message gets the
// same example connection text on a second line.
[[noreturn]] void refuse(const QString& why) {
    ZELK_FAIL(
        QStringLiteral("%1\nBeispiel: postgresql://benutzer@server:5432/zelk?sslmode=verify-full").arg(why));
}

} // namespace

// The keys checkParameter accepts. password is not among them; it is refused with its own message
// before this list is consulted.
QStringList archiveConnectionKeys() {
    return {QStringLiteral("host"),
            QStringLiteral("port"),
            QStringLiteral("dbname"),
            QStringLiteral("user"),
            QStringLiteral("sslmode"),
            QStringLiteral("sslrootcert"),
            QStringLiteral("connect_timeout"),
            QStringLiteral("application_name")};
}

QString ArchiveTarget::display() const {
    if (engine == Engine::Sqlite) return file;
    QString s = QStringLiteral("postgresql://");
    if (!user.isEmpty()) s += user + QLatin1Char('@');
    QStringList query;
    // A socket folder goes where libpq's own connection texts put it.
    if (host.startsWith(QLatin1Char('/'))) {
        s += QStringLiteral("localhost:%1/%2").arg(QString::number(port), database);
        query << QStringLiteral("host=") + host;
    } else {
        s += host + QLatin1Char(':') + QString::number(port) + QLatin1Char('/') + database;
    }
    // sslmode is always listed, because parsePostgresTarget always sets one.
    query << QStringLiteral("sslmode=") + sslmode;
    if (!sslrootcert.isEmpty()) query << QStringLiteral("sslrootcert=") + sslrootcert;
    return s + QLatin1Char('?') + query.join(QLatin1Char('&'));
}

QString ArchiveTarget::settingsText() const {
    if (engine == Engine::Sqlite) return QStringLiteral("Datei %1").arg(QDir::toNativeSeparators(file));
    QString text = QStringLiteral("Server %1, Port %2, Datenbank %3, Benutzer %4, sslmode=%5")
                       .arg(host, QString::number(port), database,
                            user.isEmpty() ? QStringLiteral("(der angemeldete)") : user, sslmode);
    // Only prefer and allow get this note: disable gets its own note below, and require and the
    // verify modes count as encrypted.
    if (!requiresEncryption() && sslmode != QLatin1String("disable"))
        text += QStringLiteral(" (unverschlüsselt, wenn der Server es nicht anbietet)");
    if (sslmode == QLatin1String("disable")) text += QStringLiteral(" (unverschlüsselt)");
    if (!sslrootcert.isEmpty()) text += QStringLiteral(", sslrootcert=") + sslrootcert;
    text += QStringLiteral(", connect_timeout=%1 s, application_name=%2")
                .arg(QString::number(connectTimeout), applicationName);
    return text;
}

// The options are joined with ';', which is why checkParameter refuses ';' in any value. Only the
// free texts go through quoted; sslmode and the timeout are limited to a fixed list or a range.
// Example: sslmode=prefer;connect_timeout=10;application_name='…'.
QString ArchiveTarget::connectOptions() const {
    QStringList options = {QStringLiteral("sslmode=") + sslmode,
                           QStringLiteral("connect_timeout=") + QString::number(connectTimeout),
                           QStringLiteral("application_name=") + quoted(applicationName)};
    if (!sslrootcert.isEmpty()) options << QStringLiteral("sslrootcert=") + quoted(sslrootcert);
    return options.join(QLatin1Char(';'));
}

bool ArchiveTarget::requiresEncryption() const {
    return sslmode == QLatin1String("require") || sslmode.startsWith(QLatin1String("verify-"));
}

QString defaultArchiveFile() {
    return localDataFolder() + QStringLiteral("/archiv.sqlite");
}

namespace {

// Messages never repeat the text or a value: a password typed into it would land in fehler.log.
const QString kNoPassword = QStringLiteral("Das Passwort gehört nicht in die Archiv-Angabe. Es kommt aus "
                                           "PGPASSWORD oder ~/.pgpass.");

// Refuses a connection text that is no URL, holds a password or a fragment.
void checkConnectionUrl(const QUrl& url, const QString& given) {
    if (!url.isValid()) refuse(QStringLiteral("Die Archiv-Angabe ist keine gültige Verbindungsangabe."));
    // Also "benutzer:@server": an empty password is still one the user meant to give.
    const QString authority = given.mid(given.indexOf(QLatin1String("://")) + 3)
                                  .section(QRegularExpression(QStringLiteral("[/?#]")), 0, 0);
    // The last '@' separates the user part from the host. Example: benutzer:@server leaves
    // benutzer: on the left, whose colon is refused even though url.password() is empty.
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (!url.password().isEmpty() || (at >= 0 && authority.left(at).contains(QLatin1Char(':'))))
        refuse(kNoPassword);
    if (url.hasFragment())
        refuse(QStringLiteral("Die Archiv-Angabe hat einen Teil nach „#“, den es nicht gibt."));
}

// Refuses a parameter that is not allowed, given twice or without a usable value.
void checkParameter(const QString& rawKey, const QString& key, const QString& value,
                    const QStringList& seen) {
    // Checked before the allowed list, so a password gets the hint on where it belongs instead of
    // the general list.
    if (key == QLatin1String("password")) refuse(kNoPassword);
    // Only the first 40 characters of the key, as it was spelled, are echoed.
    if (!archiveConnectionKeys().contains(key))
        refuse(QStringLiteral("Der Parameter „%1“ ist in der Archiv-Angabe nicht erlaubt. Erlaubt sind: %2.")
                   .arg(rawKey.left(40), archiveConnectionKeys().join(QStringLiteral(", "))));
    // Keys are compared in lower case, so HOST and host count as the same parameter given twice.
    if (seen.contains(key))
        refuse(QStringLiteral("Der Parameter „%1“ steht mehrfach in der Archiv-Angabe.").arg(key));
    // The driver turns ";" into a separator; control characters have no place in any value.
    const bool bad = std::any_of(value.begin(), value.end(), [](QChar c) {
        return c == QLatin1Char(';') || c.category() == QChar::Other_Control ||
               c.category() == QChar::Other_Format;
    });
    if (bad || value.isEmpty())
        refuse(QStringLiteral("Der Parameter „%1“ hat keinen brauchbaren Wert.").arg(key));
}

// One allowed parameter into the target.
void applyParameter(ArchiveTarget& t, const QString& key, const QString& value) {
    // Only keys from archiveConnectionKeys reach this function, so the final else handles
    // application_name.
    bool number = false;
    if (key == QLatin1String("host")) {
        t.host = value;
    } else if (key == QLatin1String("port")) {
        // toInt fails on anything that is not a whole number or does not fit an int, which leaves
        // number false; such a value reaches the same refusal as one out of range.
        t.port = value.toInt(&number);
        if (!number || t.port < 1 || t.port > 65535)
            refuse(QStringLiteral("Der Parameter „port“ muss eine Zahl von 1 bis 65535 sein."));
    } else if (key == QLatin1String("dbname")) {
        t.database = value;
    } else if (key == QLatin1String("user")) {
        t.user = value;
    } else if (key == QLatin1String("sslmode")) {
        if (!kSslModes.contains(value))
            refuse(QStringLiteral("Der Parameter „sslmode“ kennt nur: %1.")
                       .arg(kSslModes.join(QStringLiteral(", "))));
        t.sslmode = value;
    } else if (key == QLatin1String("sslrootcert")) {
        t.sslrootcert = value;
    } else if (key == QLatin1String("connect_timeout")) {
        t.connectTimeout = value.toInt(&number);
        if (!number || t.connectTimeout < 1 || t.connectTimeout > 3600)
            refuse(QStringLiteral("Der Parameter „connect_timeout“ muss eine Zahl von 1 bis 3600 (Sekunden) "
                                  "sein."));
    } else {
        t.applicationName = value;
    }
}

// Query parameters override what the URL itself set: ?host=/pfad replaces url.host() and ?port=
// replaces the port, so a socket folder can stand where a URL allows no slashes.
ArchiveTarget parsePostgresTarget(const QString& given) {
    const QUrl url(given, QUrl::StrictMode);
    checkConnectionUrl(url, given);
    ArchiveTarget t;
    t.engine = ArchiveTarget::Engine::Postgres;
    t.user = url.userName();
    t.host = url.host();
    t.port = url.port(5432);
    // The leading '/' is dropped; a path with further segments keeps its '/', and the final check
    // refuses it.
    t.database = url.path().mid(1);
    t.connectTimeout = 10;
    t.applicationName = QStringLiteral("Zelk-Statistik");
    // A PGSSLMODE value outside kSslModes is dropped without a message and falls back to prefer.
    const QString envMode = qEnvironmentVariable("PGSSLMODE");
    t.sslmode = kSslModes.contains(envMode) ? envMode : QStringLiteral("prefer");

    QStringList seen;
    const QUrlQuery query(url);
    for (const auto& [rawKey, value] : query.queryItems(QUrl::FullyDecoded)) {
        const QString key = rawKey.toLower();
        // Each key is checked against the keys already seen before it is added, so the second
        // occurrence of a key is the one refused.
        checkParameter(rawKey, key, value, seen);
        seen << key;
        applyParameter(t, key, value);
    }
    // libpq would read a database name with "=" as a whole connection string of its own.
    if (t.host.isEmpty() || t.database.isEmpty() || t.database.contains(QLatin1Char('/')) ||
        t.database.contains(QLatin1Char('=')))
        refuse(QStringLiteral("In der Archiv-Angabe fehlt der Server oder die Datenbank."));
    return t;
}

} // namespace

ArchiveTarget parseArchiveTarget(const QString& text) {
    // Surrounding whitespace is dropped first, so a leading space does not turn a connection text
    // into a file name.
    const QString given = text.trimmed();
    if (given.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
        given.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive))
        return parsePostgresTarget(given);
    ArchiveTarget t;
    // A relative path resolves against the current directory at the time of parsing; cleanPath
    // removes . and .. segments.
    t.file =
        given.isEmpty() ? defaultArchiveFile() : QDir::cleanPath(QDir::current().absoluteFilePath(given));
    return t;
}

} // namespace zelk
