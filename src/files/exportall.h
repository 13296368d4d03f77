#pragma once
// Saving everything loaded at once: the CSV file of each loaded record and the session file.
#include "core/kinds.h"
#include "core/session.h"
#include <QString>
#include <functional>

namespace zelk {

// File name without extension under which a tab is exported: "spuelstatistik_<mode>",
// "temperaturstatistik_<range>", "logfile".
QString exportBaseName(Tab tab, const Session& session);

// Writes <base>.csv for every loaded slot (rinse, temperatures, log in this order; the log
// filtered by logFilter), then sitzung.json, into the existing folder. alongside(tab, folder/base)
// runs after each CSV file, for files of the same name beside it (the window's charts).
// Throws ZelkError at the first file that fails.
void exportAll(const QString& folder, const Session& session, const QString& logFilter,
               const std::function<void(Tab tab, const QString& basePath)>& alongside = {});

// Creates the new folder "Zelk_<safe name>_<stamp>" inside parent and returns its path; fails
// when it exists already or cannot be made.
QString createExportFolder(const QString& parent, const Session& session);
// The same, with "_2", "_3", ... after it when that folder exists already (the same controller
// twice in one run, or two of the same name within a second).
QString createUniqueExportFolder(const QString& parent, const Session& session);

} // namespace zelk
