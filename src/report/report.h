#pragma once
// The hygiene report: one layout for the PDF file and the printer, A4 portrait.
#include "charts/tabs.h"
#include "core/hygiene.h"
#include "core/session.h"
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

class QPagedPaintDevice;

namespace zelk {

struct ReportInput {
    const Session* session = nullptr;
    HygieneSettings settings;
    QDateTime retrieval;   // wall-clock time of the load; invalid for data from files
    QString web, firmware; // versions of the controller where known
    QDateTime created;     // time printed as the report's date; invalid: now
    ChartChoices charts;   // rinse metric, log grouping and filter of the charts, as in the window
    // Data read back from the archive: its period ("01.03.2025 bis 31.03.2025") and the gaps the
    // archive knows in it, one German text each. An empty period: data from a load or from files.
    QString archivePeriod;
    QStringList archiveGaps;
};

// Lays the report out on the device's pages (A4 portrait is set where the device allows) and
// paints it. Gives the number of pages. The device must not be painted on yet.
int paintReport(QPagedPaintDevice& device, const ReportInput& in);

// The report as PDF/A-1b, in memory.
QByteArray reportPdf(const ReportInput& in);

// Writes reportPdf to path through the checked writer; throws ZelkError (German) on failure.
void writeReport(const QString& path, const ReportInput& in);

} // namespace zelk
