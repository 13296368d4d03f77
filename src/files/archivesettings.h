#pragma once
// The window's archive: on or off, and where it lives; remembered between runs.
#include "files/result.h"

#include <QString>

namespace zelk {

struct ArchiveSettings {
    enum class Where { DefaultFile, OtherFile, Postgres };
    bool enabled = true;
    Where where = Where::DefaultFile;
    QString file;       // the other SQLite file
    QString connection; // "postgresql://user@host:5432/zelk", never with a password
    // The target as -Archiv takes it: empty for the default file.
    QString targetText() const;
    bool operator==(const ArchiveSettings& o) const {
        return enabled == o.enabled && where == o.where && file == o.file && connection == o.connection;
    }
};

// "Zelk-Statistik/archiv.json" in the user's settings folder, beside einstellungen.json.
QString archiveSettingsFile();

// The remembered settings; a missing file gives the defaults. A broken or unreadable file also
// gives the defaults, with a German note for the status line as its problem; never throws.
FileResult<ArchiveSettings> readArchiveSettings(const QString& file = archiveSettingsFile());

// Through the checked writer. Never throws.
FileResult<> saveArchiveSettings(const ArchiveSettings& settings,
                                 const QString& file = archiveSettingsFile());

} // namespace zelk
