#pragma once
// The chart of each tab from the loaded data set, for a panel or for an image.
#include "charts/hits.h"
#include "charts/kinds.h"
#include "core/hygiene.h"
#include "core/kinds.h"
#include "core/session.h"
#include <QBrush>
#include <QImage>
#include <QString>
#include <QStringList>
#include <vector>

class QPainter;

namespace zelk {

struct ChartChoices {
    RinseMetric metric = RinseMetric::Count;
    LogMode logMode = LogMode::Category;
    QString filter; // raw text of tbFilter (trimmed inside)
    // The checks: the limit on the temperature chart, the long pauses on the log per day.
    HygieneSettings hygiene;
    QDateTime retrieval; // time of the controller load; invalid: the newest log entry
};

// What a tab draws: the chart kind with its inputs, or an empty-state message.
struct TabPlan {
    enum Kind { Empty, VBars, HBars, Line } kind = Empty;
    QString message; // Empty only
    QString title, sub, unit;
    QStringList labels;
    std::vector<double> vals;
    QBrush brush;
    ValueAxis axis;
    LineLimit limit; // Line only
    IndexRuns marks; // VBars only: the days of a pause over the stagnation limit
};

// Builds the plan from the session's data and name and the choices.
TabPlan planTab(Tab tab, const Session& session, const ChartChoices& c);

// Draws the tab into w x h and returns its hover regions (none for an empty state).
QList<HitRegion> paintTab(Tab tab, const Session& session, QPainter& p, int w, int h, const ChartChoices& c);
// The tab drawn at 1280 x 720, opaque, with the logo in the upper right corner.
QImage tabImage(Tab tab, const Session& session, const ChartChoices& c);
// Writes tabImage as PNG to path through a temporary file; throws ZelkError (German) on failure.
void renderPng(Tab tab, const Session& session, const QString& path, const ChartChoices& c);

inline constexpr int kImageW = 1280;
inline constexpr int kImageH = 720;

} // namespace zelk
