#pragma once
// The last check of each controller of the plant list, kept beside the list so that the overview
// shows it again after a restart.
#include "core/overview.h"
#include "files/result.h"

#include <QByteArray>
#include <QString>

namespace zelk {

// "anlagenergebnisse.json" in the folder of the plant list `plantList`.
QString plantResultsFile(const QString& plantList);

// The JSON text of the results: one object per checked controller (never checked ones are left
// out), its times with their offset.
QByteArray plantResultsJson(const FleetSummaries& results);

// The results as read; the status of each is worked out again from its figures. A missing file is
// no result and no text. A damaged or foreign file gives nothing and a German text; entries that
// cannot be read are left out and counted in the text, the others are kept.
FileResult<FleetSummaries> readPlantResults(const QString& file);

// Replaces the file through the checked writer. Never throws.
FileResult<> savePlantResults(const FleetSummaries& results, const QString& file);

} // namespace zelk
