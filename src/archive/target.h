#pragma once
// Where the archive lives: an SQLite file (the default) or a PostgreSQL database.
#include <QString>
#include <QStringList>

namespace zelk {

struct ArchiveTarget {
    enum class Engine { Sqlite, Postgres };
    Engine engine = Engine::Sqlite;
    QString file; // SQLite
    // PostgreSQL, as libpq's keywords of the same names. Never a password: libpq reads it from
    // PGPASSWORD or ~/.pgpass.
    QString host; // a name, an address or a socket folder
    int port = 5432;
    QString user;
    QString database;        // dbname
    QString sslmode;         // as given, else PGSSLMODE, else libpq's "prefer"
    QString sslrootcert;     // empty: libpq's default
    int connectTimeout = 10; // connect_timeout, seconds
    QString applicationName; // application_name
    // How the user sees it in messages: the file, or the connection text with the settings in
    // effect (never a password).
    QString display() const;
    // The settings in effect as a line for the settings dialog.
    QString settingsText() const;
    // The keywords beyond host, port, user and dbname, as Qt's PostgreSQL driver passes them on.
    QString connectOptions() const;
    // sslmode require, verify-ca or verify-full: without TLS nothing is sent.
    bool requiresEncryption() const;
};

// The parameters a connection text may carry.
QStringList archiveConnectionKeys();

// $XDG_DATA_HOME (else ~/.local/share) + Zelk-Statistik/archiv.sqlite.
QString defaultArchiveFile();

// Empty: the default file; "postgresql://user@host:5432/zelk" (also "postgres://", parameters
// after "?" as libpq names them, e.g. "?sslmode=verify-full&host=/pfad"): PostgreSQL; anything
// else: an SQLite file. Throws ZelkError for a connection text that cannot be used: one carrying
// a password, an unknown parameter or a value libpq would not take; the message names the
// parameter, never the text.
ArchiveTarget parseArchiveTarget(const QString& text);

} // namespace zelk
