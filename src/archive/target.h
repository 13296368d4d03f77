#pragma once
// Where the archive lives: an SQLite file (the default) or a PostgreSQL database.
#include <QString>

namespace zelk {

struct ArchiveTarget {
    enum class Engine { Sqlite, Postgres };
    Engine engine = Engine::Sqlite;
    QString file; // SQLite
    QString host; // PostgreSQL: a name, an address or a socket folder
    int port = 5432;
    QString user;
    QString database;
    // How the user sees it in messages: the file or the connection text without password.
    QString display() const;
};

// $XDG_DATA_HOME (else ~/.local/share) + Zelk-Statistik/archiv.sqlite.
QString defaultArchiveFile();

// Empty: the default file; "postgresql://user@host:5432/zelk" (also "postgres://", a socket
// folder as "?host=/pfad"): PostgreSQL; anything else: an SQLite file. Throws ZelkError for a
// connection text that cannot be used, and for one carrying a password.
ArchiveTarget parseArchiveTarget(const QString& text);

} // namespace zelk
