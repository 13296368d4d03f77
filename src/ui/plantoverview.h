#pragma once
// The window "Anlagenübersicht": the plant list with the last check of every controller.
#include "check/archivewriter.h"
#include "core/overview.h"
#include "files/plantlist.h"
#include "ui/plantviewstate.h"

#include <QHash>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace zelk {

class FleetRun;
class PlantSortModel;
class PlantTableModel;
class WindowDialogs;

// The status line after "Importieren...": read entries of the file, added and updated of them (the
// rest were listed already as they are), rows of the file skipped.
QString plantImportText(qsizetype read, int added, int updated, qsizetype skipped);

class PlantOverview : public QWidget {
    Q_OBJECT
public:
    // Reads the list from `file` and the results of the last check beside it; a broken file
    // leaves the list (or the results) empty and says so in problem().
    PlantOverview(WindowDialogs& dialogs, const QString& file = plantListFile(), QWidget* parent = nullptr);
    ~PlantOverview() override;

    // Why the list or its results could not be read at the start; empty when they could.
    const QString& problem() const { return m_problem; }
    PlantTableModel* model() const { return m_model; }
    PlantSortModel* sortModel() const { return m_sort; }
    QTableView* table() const { return m_table; }

    // Adds the controllers whose address is not listed yet and saves; gives the number added.
    int addEntries(const PlantList& entries);

    // Where "Gefundene übernehmen" takes the devices of the last scan from.
    void setFoundDevices(std::function<PlantList()> found) { m_found = std::move(found); }

    // Where "Alle prüfen" archives each load, through the window's writer; nothing: not
    // archived. The window's archive switch sets it.
    void setArchive(std::optional<ArchiveDestination> to, ArchiveWriter* writer) {
        m_archive = std::move(to);
        m_writer = writer;
    }

    // "Alle prüfen": every listed controller in the background; rows update as each ends.
    // "Nur Fehler/Hinweise erneut prüfen": only those whose result is Fehler or Hinweis.
    void checkAll();
    void checkProblems();
    // "Stopp": requests under way end, the rest stay as they were.
    void stopCheck();
    // Before the program ends during a check: asks whether to stop it; true when it may end.
    bool mayEnd();
    bool checking() const;

    // Opens the dialog for a new entry, the selected one's, asks before removing it.
    void addByHand();
    void editSelected();
    void removeSelected();
    void importCsv();
    void exportCsv();
    // "Grenzwert...", "Stagnation...": the per-controller settings of every selected row, as the
    // main window remembers them; rows whose controller never gave its name are left out.
    void limitForSelected();
    void stagnationForSelected();
    // "Sammelbericht (PDF)...", "Ergebnis als CSV...": the rows as shown.
    void saveReport();
    void saveResultCsv();

    // Sizes the columns to their titles and the first rows (a column the user set keeps its
    // width); when that makes the table wider than the window, the long free texts give way if
    // that lets it fit (else nothing is cut and the table scrolls). The last column takes the rest.
    void fitColumns();

signals:
    // A double click on a row: the address to load in the main window.
    void openController(const QString& address);
    // A line for the main window's status strip.
    void statusText(const QString& text);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    // The strip above the table: "Alle prüfen", "Stopp", the progress; it also makes the editing
    // buttons, which buildEditRow() moves below the table.
    QWidget* buildCheckStrip();
    QWidget* buildEditRow();
    void buildTable();
    void wire();
    // The dialog's entry with its address as it is kept; nothing (and a status line saying
    // why) when cancelled or when the address names no controller.
    std::optional<PlantEntry> askEntry(const QString& title, const PlantEntry& current);
    void save();
    // The results shown, for the next start; a failure is said in the status line.
    void saveResults();
    void say(const QString& text);
    int selectedRow() const;
    QList<int> selectedRows() const;
    // Changes the remembered settings of the selected rows; what names the change in the status.
    void changeSelected(const std::function<void(HygieneSettings&)>& change, const QString& what);
    // The column of the chosen settings from einstellungen.json.
    void showChosenSettings();
    void updateButtons();
    void checkEnded();
    void startCheck(const PlantList& entries);
    PlantList problemEntries() const;
    // The size, the sort order and the widths the user gave: from the last start, for the next.
    void restoreView(const PlantViewState& state);
    void saveView();
    void fitColumnsLater();
    QString columnTitle(int col) const;
    std::vector<int> wantedWidths() const;
    FleetSummaries shownResults() const;

    WindowDialogs& m_dialogs;
    QString m_file;
    QString m_resultsFile; // beside m_file
    QString m_viewFile;    // beside m_file
    // Widths the user gave by hand, by column title; the other columns follow their contents.
    QHash<QString, int> m_handWidths;
    bool m_sizing = false; // the program sets widths: no hand at work
    bool m_fitPending = false;
    PlantList m_runEntries; // what the run under way checks, in its order
    QString m_problem;
    std::function<PlantList()> m_found;
    std::optional<ArchiveDestination> m_archive;
    ArchiveWriter* m_writer = nullptr;
    std::unique_ptr<FleetRun> m_run;
    bool m_namesChanged = false;
    PlantTableModel* m_model = nullptr;
    PlantSortModel* m_sort = nullptr;
    QTableView* m_table = nullptr;
    QPushButton* m_checkButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    QPushButton* m_problemsButton = nullptr;
    QLabel* m_progressLabel = nullptr;
    QPushButton* m_fromScanButton = nullptr;
    QPushButton* m_addButton = nullptr;
    QPushButton* m_editButton = nullptr;
    QPushButton* m_removeButton = nullptr;
    QPushButton* m_importButton = nullptr;
    QPushButton* m_exportButton = nullptr;
    QLineEdit* m_filterEdit = nullptr;
    QPushButton* m_limitButton = nullptr;
    QPushButton* m_stagnationButton = nullptr;
    QPushButton* m_reportButton = nullptr;
    QPushButton* m_resultCsvButton = nullptr;
    QLabel* m_statusLabel = nullptr;
    QLabel* m_countLabel = nullptr;
};

} // namespace zelk
