#pragma once
// The hygiene report: one layout for the PDF file and the printer, A4 portrait.
#include "charts/tabs.h"
#include "core/hygiene.h"
#include "core/session.h"
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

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
    // Where and what, for the header: "Standort" from the plant list, and the operator's free
    // texts kept with the controller's settings (operator or building, measuring point).
    QString location, operatorText, measuringPoint;
    int maxLog = -1;            // the log limit of the load; -1: not a load (files, archive)
    qsizetype skippedRows = -1; // rows an import skipped; -1: no import
};

// SHA-256 (hex) of the data a report is made from: name, address and the three records in a fixed
// form. The same data, also from the session file it was saved to, gives the same sum.
QString dataDigest(const Session& session);
// "20261216-071233-3F9A2C1B": the creation time to the second and the start of the data's sum.
QString reportNumber(const QDateTime& created, const QString& digest);
// Dates for a statistic's labels ("HH:mm", "dd.MM.", "dd.MM. HH:mm", "dd.MM.yyyy[ HH:mm]",
// "MM.yyyy", "yyyy"), oldest first, the newest no later than anchor: labels without a year or
// date take them from anchor, counting back. An invalid time where a label does not read, or
// where it needs anchor and anchor is invalid.
std::vector<QDateTime> labelTimes(const QStringList& labels, const QDateTime& anchor);

// A name for a new report beside path when path exists already: "<name>_<yyyyMMdd_HHmmss>.pdf",
// then with "_2", "_3", ...; path itself when it is free.
QString freeReportPath(const QString& path, const QDateTime& created);

// Lays the report out on the device's pages (A4 portrait is set where the device allows) and
// paints it. Gives the number of pages. The device must not be painted on yet.
int paintReport(QPagedPaintDevice& device, const ReportInput& in);

// The report as PDF/A-1b, in memory.
QByteArray reportPdf(const ReportInput& in);

// Writes reportPdf to path through the checked writer; throws ZelkError (German) on failure.
void writeReport(const QString& path, const ReportInput& in);

} // namespace zelk
