// The overview's files: the plant list in and out as CSV, the results shown as the collective
// report and as CSV.
#include "ui/plantoverview.h"

#include "core/errors.h"
#include "core/filewrite.h"
#include "files/csv.h"
#include "files/import.h"
#include "report/fleetreport.h"
#include "ui/dialogs.h"
#include "ui/plantmodel.h"

#include <QDir>

namespace zelk {

void PlantOverview::importCsv() {
    // Only the first chosen path is read.
    const QStringList paths = m_dialogs.askOpenPaths(QStringLiteral("Anlagenliste importieren"),
                                                     QStringLiteral("CSV-Dateien|*.csv"));
    if (paths.isEmpty()) return;
    try {
        qsizetype skipped = 0;
        const PlantList read = importPlantList(paths.first(), &skipped);
        const PlantTableModel::Merged merged = m_model->importEntries(read);
        // The list is saved only if the import added or changed at least one row. A failed read
        // leaves the list as it was and shows a warning.
        if (merged.added + merged.updated > 0) save();
        say(plantImportText(read.size(), merged.added, merged.updated, skipped));
    } catch (const std::exception& e) {
        m_dialogs.warn(errorText(e));
    }
}

void PlantOverview::exportCsv() {
    const QString path =
        m_dialogs.askSavePath(QStringLiteral("Anlagenliste exportieren"), QStringLiteral("CSV-Dateien|*.csv"),
                              QStringLiteral("anlagenliste.csv"));
    if (path.isEmpty()) return;
    // replaceFile returns an empty string on success, otherwise the reason the write failed.
    const QString why = replaceFile(path, {plantListCsv(m_model->entries())});
    if (!why.isEmpty()) {
        m_dialogs.warn(
            writeFailureText(why, QStringLiteral("Die Anlagenliste wurde nicht gespeichert: ") + why));
        return;
    }
    say(QStringLiteral("Anlagenliste gespeichert: ") + QDir::toNativeSeparators(path));
}

// read counts every valid row in the file, so rows that neither add nor update show as already
// present. Example: read 5, added 2, updated 1, skipped 0 gives "… 2 Steuerung(en) hinzugefügt, 1
// aktualisiert, 2 schon vorhanden."
QString plantImportText(qsizetype read, int added, int updated, qsizetype skipped) {
    QString text = QStringLiteral("Anlagenliste importiert: %1 Steuerung(en) hinzugefügt").arg(added);
    if (updated > 0) text += QStringLiteral(", %1 aktualisiert").arg(updated);
    if (read > added + updated) text += QStringLiteral(", %1 schon vorhanden").arg(read - added - updated);
    if (skipped > 0) text += QStringLiteral(", ") + skippedRowsText(skipped);
    return text + QLatin1Char('.');
}

void PlantOverview::saveReport() {
    const QString path = m_dialogs.askSavePath(QStringLiteral("Sammelbericht speichern unter"),
                                               QStringLiteral("PDF-Dokument (*.pdf)|*.pdf"),
                                               QStringLiteral("Sammelbericht_%1.pdf").arg(stamp()));
    if (path.isEmpty()) return;
    try {
        // Every row as it is shown, an earlier result with its date.
        writeFleetReport(path, shownResults());
    } catch (const std::exception& e) {
        m_dialogs.plain(errorText(e));
        return;
    }
    say(QStringLiteral("Sammelbericht gespeichert: ") + QDir::toNativeSeparators(path));
}

void PlantOverview::saveResultCsv() {
    const QString path = m_dialogs.askSavePath(QStringLiteral("Ergebnis speichern unter"),
                                               QStringLiteral("CSV (Excel, Semikolon) (*.csv)|*.csv"),
                                               QStringLiteral("Anlagenuebersicht_%1.csv").arg(stamp()));
    if (path.isEmpty()) return;
    try {
        // The rows come from *m_sort, not straight from the model.
        writeUtf8(path, plantTableCsv(*m_sort));
    } catch (const std::exception& e) {
        m_dialogs.plain(errorText(e));
        return;
    }
    say(QStringLiteral("Ergebnis gespeichert: ") + QDir::toNativeSeparators(path));
}

// All rows are taken in model order, unchecked ones included, unlike PlantTableModel::results,
// which keeps only checked rows.
FleetSummaries PlantOverview::shownResults() const {
    FleetSummaries out;
    out.reserve(m_model->rowCount());
    for (int row = 0; row < m_model->rowCount(); ++row)
        out.append(m_model->summary(row));
    return out;
}

} // namespace zelk
