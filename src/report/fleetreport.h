#pragma once
// The collective report of many controllers: the overview table first, then one page per
// controller with its key figures and findings. Same layout and PDF/A path as the hygiene report.
#include "core/overview.h"
#include <QByteArray>
#include <QDateTime>
#include <QString>

class QPagedPaintDevice;

namespace zelk {

// The overview's columns, in order.
QStringList fleetColumns();
// Lays the report out on the device's pages and paints it; gives the number of pages. The
// summaries are shown worst first. created invalid: now.
int paintFleetReport(QPagedPaintDevice& device, const FleetSummaries& list, const QDateTime& created = {});
// As PDF/A-1b, in memory.
QByteArray fleetReportPdf(const FleetSummaries& list, const QDateTime& created = {});
// Writes fleetReportPdf to path through the checked writer; throws ZelkError (German) on failure.
void writeFleetReport(const QString& path, const FleetSummaries& list, const QDateTime& created = {});

} // namespace zelk
