/*
 * The plant overview window: a strip with the check buttons and a filter above a sortable table of
 * the plant list, with the editing buttons and a status line below it. The constructor builds the
 * widgets, reads the list, the kept results and the saved view state, and then connects the
 * signals. Each check starts a new FleetRun. Its signals mark rows as being checked, update the
 * progress and pass each summary to the model, and its end saves the results and deletes the run.
 * Column widths are fitted after a zero-delay timer: widths the user drags are kept by column
 * title, and free-text columns shrink when the table is too narrow. Size, widths and sort order
 * are saved when the window is hidden by a close rather than a minimise.
 */
#include "ui/plantoverview.h"

#include "core/hostaddress.h"

#include "core/errors.h"
#include "core/filewrite.h"
#include "files/import.h"
#include "files/plantresults.h"
#include "fleet/fleetrun.h"
#include "ui/dialogs.h"
#include "ui/plantmodel.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

namespace zelk {

namespace {
// Creates a strip button with its object name. The text is read as UTF-8 so the German labels keep
// their umlauts. Auto-default is off, so a focused button does not become the default button.
QPushButton* stripButton(const char* name, const char* text, QWidget* parent) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}
// A column's title whole, with room for the sort mark beside it.
int titleRoom(const QFontMetrics& header, const QString& title) {
    // Example: a title 60 px wide gets 88 px. The same value serves as a column's preferred width
    // and as the least width a yielding column is cut to.
    return header.horizontalAdvance(title) + 28;
}

} // namespace

// The order matters. The model and proxy come before buildTable, which sets the proxy on the view.
// buildEditRow moves buttons that buildCheckStrip created. wire() needs the table's selection
// model.
PlantOverview::PlantOverview(WindowDialogs& dialogs, const QString& file, QWidget* parent)
    : QWidget(parent, Qt::Window), m_dialogs(dialogs), m_file(file), m_resultsFile(plantResultsFile(file)),
      m_viewFile(plantViewStateFile(file)) {
    setObjectName(QStringLiteral("frmAnlagen"));
    setWindowTitle(QStringLiteral("Anlagenübersicht"));
    resize(1100, 460);
    setMinimumSize(700, 300);

    m_model = new PlantTableModel(this);
    m_sort = new PlantSortModel(this);
    m_sort->setSourceModel(m_model);
    // Rows move when a check changes their status: the order stays worst first.
    m_sort->setDynamicSortFilter(true);

    QWidget* strip = buildCheckStrip();
    QWidget* edit = buildEditRow();
    buildTable();

    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("lbAnlagen"));
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_statusLabel->setWordWrap(true);
    m_statusLabel->setContentsMargins(8, 2, 8, 4);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(strip);
    v->addWidget(m_table, 1);
    v->addWidget(edit);
    v->addWidget(m_statusLabel);

    // A list that could not be read fully still gives its entries. The problem is kept and shown
    // in the status line.
    const FileResult<PlantList> read = readPlantList(m_file);
    m_problem = read.problem();
    m_model->setEntries(read.value());
    // The last check of each controller, from an earlier start: shown greyed with its date.
    const FileResult<FleetSummaries> kept = readPlantResults(m_resultsFile);
    m_model->setEarlierResults(kept.value());
    // The two problems are joined with a line break only when both exist, so the status line never
    // starts with an empty line.
    if (!kept.ok()) m_problem += (m_problem.isEmpty() ? QString() : QStringLiteral("\n")) + kept.problem();
    m_statusLabel->setText(m_problem);
    showChosenSettings();

    wire();
    updateButtons();
    // Comes last because it may re-sort the table and starts a column fit, which needs the filled
    // model.
    restoreView(readPlantViewState(m_viewFile));
}

// Creates every button, including the editing ones that buildEditRow later moves below the table.
QWidget* PlantOverview::buildCheckStrip() {
    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("anlTop"));
    m_checkButton = stripButton("btCheckAll", "Alle prüfen", strip);
    m_checkButton->setToolTip(
        QStringLiteral("Alle Steuerungen der Liste im Hintergrund laden und prüfen (höchstens 4 zugleich)"));
    m_problemsButton = stripButton("btCheckProblems", "Nur Fehler/Hinweise erneut prüfen", strip);
    m_problemsButton->setToolTip(
        QStringLiteral("Nur die Steuerungen erneut prüfen, deren Ergebnis „Fehler“ oder „Hinweis“ ist"));
    m_stopButton = stripButton("btCheckStop", "Stopp", strip);
    m_stopButton->setEnabled(false);
    m_progressLabel = new QLabel(strip);
    m_progressLabel->setObjectName(QStringLiteral("lbCheck"));
    m_progressLabel->setTextFormat(Qt::PlainText);
    // An ignored horizontal size policy keeps a long progress text from widening the window.
    m_progressLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_fromScanButton = stripButton("btPlantFromScan", "Gefundene übernehmen", strip);
    m_fromScanButton->setToolTip(
        QStringLiteral("Alle Steuerungen, die die Netzwerksuche gefunden hat, in die Liste übernehmen"));
    m_addButton = stripButton("btPlantAdd", "Hinzufügen...", strip);
    m_editButton = stripButton("btPlantEdit", "Bearbeiten...", strip);
    m_removeButton = stripButton("btPlantRemove", "Entfernen", strip);
    m_importButton = stripButton("btPlantImport", "Importieren...", strip);
    m_importButton->setToolTip(
        QStringLiteral("Steuerungen aus einer CSV-Datei (Systemname;IP-Adresse;Standort) "
                       "zur Liste hinzufügen"));
    m_exportButton = stripButton("btPlantExport", "Exportieren...", strip);
    m_exportButton->setToolTip(QStringLiteral("Die Anlagenliste als CSV-Datei speichern"));
    m_limitButton = stripButton("btPlantLimit", "Grenzwert...", strip);
    m_limitButton->setToolTip(QStringLiteral("Den Grenzwert für alle gewählten Steuerungen festlegen"));
    m_stagnationButton = stripButton("btPlantStag", "Stagnation...", strip);
    m_stagnationButton->setToolTip(
        QStringLiteral("Die Stagnationsgrenze für alle gewählten Steuerungen festlegen"));
    m_reportButton = stripButton("btSammelbericht", "Sammelbericht (PDF)...", strip);
    m_reportButton->setToolTip(
        QStringLiteral("Die Übersicht und je Steuerung eine Seite als PDF, wie der Textmodus sie erstellt"));
    m_resultCsvButton = stripButton("btErgebnisCsv", "Ergebnis als CSV...", strip);
    m_resultCsvButton->setToolTip(QStringLiteral("Alle Spalten der Tabelle als CSV-Datei speichern"));
    m_filterEdit = new QLineEdit(strip);
    m_filterEdit->setObjectName(QStringLiteral("tbAnlagenFilter"));
    m_filterEdit->setPlaceholderText(QStringLiteral("Filter: Name, Standort, Status"));
    m_filterEdit->setAccessibleName(QStringLiteral("Filter"));
    m_filterEdit->setClearButtonEnabled(true);
    m_filterEdit->setMaximumWidth(220);
    m_countLabel = new QLabel(strip);
    m_countLabel->setObjectName(QStringLiteral("lbAnlagenZahl"));
    // Buttons above, the check's progress and the count on a line of their own: at 840 px the
    // buttons take the whole width.
    auto* v = new QVBoxLayout(strip);
    v->setContentsMargins(8, 6, 8, 2);
    v->setSpacing(4);
    auto* h = new QHBoxLayout;
    h->addWidget(m_checkButton);
    h->addWidget(m_problemsButton);
    h->addWidget(m_stopButton);
    h->addStretch(1);
    h->addWidget(m_filterEdit, 1);
    h->addWidget(m_reportButton);
    h->addWidget(m_resultCsvButton);
    auto* line = new QHBoxLayout;
    line->addWidget(m_progressLabel, 1);
    line->addWidget(m_countLabel);
    v->addLayout(h);
    v->addLayout(line);
    return strip;
}

QWidget* PlantOverview::buildEditRow() {
    // Editing the list below the table: the strip above keeps the whole width for the progress.
    auto* edit = new QWidget(this);
    edit->setObjectName(QStringLiteral("anlEdit"));
    auto* e = new QHBoxLayout(edit);
    e->setContentsMargins(8, 6, 8, 2);
    // setParent moves each button out of the top strip. addWidget alone would also reparent them,
    // but the explicit call makes the move plain.
    for (QPushButton* b : {m_fromScanButton, m_addButton, m_editButton, m_removeButton, m_limitButton,
                           m_stagnationButton, m_importButton, m_exportButton}) {
        b->setParent(edit);
        e->addWidget(b);
    }
    e->addStretch(1);
    return edit;
}

void PlantOverview::buildTable() {
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("tvAnlagen"));
    m_table->setAccessibleName(QStringLiteral("Anlagenliste"));
    m_table->setModel(m_sort);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows at once for "Grenzwert..." and "Stagnation..."; editing takes the first.
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Entries are never edited in the cells; the editing buttons and dialogs are the only way.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSortingEnabled(true);
    m_table->verticalHeader()->hide();
    m_table->setWordWrap(false);
    // One stop for the table: Tab leaves it, the arrow keys move inside.
    m_table->setTabKeyNavigation(false);
    m_table->horizontalHeader()->setHighlightSections(false);
    // Sorting starts worst first by status. restoreView may replace this with the saved column.
    m_table->sortByColumn(PlantTableModel::Status, Qt::AscendingOrder);
    m_table->horizontalHeader()->setStretchLastSection(true);
    // Row height is the font height plus 8 px, so rows keep the same spacing at any font size.
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 8);
}

void PlantOverview::wire() {
    connect(m_checkButton, &QPushButton::clicked, this, &PlantOverview::checkAll);
    connect(m_stopButton, &QPushButton::clicked, this, &PlantOverview::stopCheck);
    connect(m_problemsButton, &QPushButton::clicked, this, &PlantOverview::checkProblems);
    // With no finder set, the list of found controllers is taken as empty and only a message is
    // shown.
    connect(m_fromScanButton, &QPushButton::clicked, this, [this] {
        const PlantList found = m_found ? m_found() : PlantList();
        if (found.isEmpty()) {
            say(QStringLiteral("Die Netzwerksuche hat keine Steuerung gefunden, die sich übernehmen ließe."));
            return;
        }
        const int added = addEntries(found);
        // Whatever addEntries did not add counts as already listed. Example: 5 found and 3 added
        // reports "3 übernommen, 2 schon in der Liste".
        say(QStringLiteral("%1 Steuerung(en) übernommen, %2 schon in der Liste.")
                .arg(added)
                .arg(found.size() - added));
    });
    connect(m_addButton, &QPushButton::clicked, this, &PlantOverview::addByHand);
    connect(m_editButton, &QPushButton::clicked, this, &PlantOverview::editSelected);
    connect(m_removeButton, &QPushButton::clicked, this, &PlantOverview::removeSelected);
    connect(m_importButton, &QPushButton::clicked, this, &PlantOverview::importCsv);
    connect(m_exportButton, &QPushButton::clicked, this, &PlantOverview::exportCsv);
    connect(m_limitButton, &QPushButton::clicked, this, &PlantOverview::limitForSelected);
    connect(m_stagnationButton, &QPushButton::clicked, this, &PlantOverview::stagnationForSelected);
    connect(m_reportButton, &QPushButton::clicked, this, &PlantOverview::saveReport);
    connect(m_resultCsvButton, &QPushButton::clicked, this, &PlantOverview::saveResultCsv);
    // WidgetShortcut: Delete removes rows only while the table has focus, not while the filter
    // field is being edited.
    connect(new QShortcut(QKeySequence::Delete, m_table, nullptr, nullptr, Qt::WidgetShortcut),
            &QShortcut::activated, this, &PlantOverview::removeSelected);
    const auto open = [this](const QModelIndex& i) {
        // The view shows proxy rows, so the index is mapped back to the model row. An invalid
        // index, such as Enter with no current row, opens nothing.
        const QModelIndex src = m_sort->mapToSource(i);
        if (src.isValid()) emit openController(m_model->summary(src.row()).entry.address);
    };
    connect(m_table, &QTableView::doubleClicked, this, open);
    // Enter opens the row under the cursor, as a double click does.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)})
        connect(new QShortcut(key, m_table, nullptr, nullptr, Qt::WidgetShortcut), &QShortcut::activated,
                this, [this, open] { open(m_table->currentIndex()); });
    connect(m_filterEdit, &QLineEdit::textChanged, m_sort, &PlantSortModel::setFilterText);
    // The buttons follow both the selection and changes to the number of rows. Changes in the
    // proxy refit the columns.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &PlantOverview::updateButtons);
    connect(m_model, &QAbstractItemModel::modelReset, this, &PlantOverview::updateButtons);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &PlantOverview::updateButtons);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &PlantOverview::updateButtons);
    connect(m_sort, &QAbstractItemModel::modelReset, this, &PlantOverview::fitColumnsLater);
    connect(m_sort, &QAbstractItemModel::layoutChanged, this, &PlantOverview::fitColumnsLater);
    connect(m_sort, &QAbstractItemModel::rowsInserted, this, &PlantOverview::fitColumnsLater);
    connect(m_sort, &QAbstractItemModel::rowsRemoved, this, &PlantOverview::fitColumnsLater);
    // A width the user drags is his; the last column only fills what is left.
    connect(m_table->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int col, int, int width) {
        // m_sizing is set while fitColumns sets widths itself, so only widths the user drags are
        // recorded. They are keyed by title, as wantedWidths and restoreView look them up.
        if (m_sizing || col == PlantTableModel::ColumnCount - 1) return;
        m_handWidths.insert(columnTitle(col), width);
    });
}

// A run still going ends with the window; FleetRun waits for its workers.
PlantOverview::~PlantOverview() = default;

bool PlantOverview::checking() const {
    // m_run is null between runs, because checkEnded releases it.
    return m_run && m_run->isRunning();
}

void PlantOverview::checkAll() {
    startCheck(m_model->entries());
}

void PlantOverview::checkProblems() {
    startCheck(problemEntries());
}

// Collects the rows whose status is Error or Hint, in model order. The same list decides whether
// the problems button is enabled.
PlantList PlantOverview::problemEntries() const {
    PlantList entries;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const ControllerSummary& s = m_model->summary(row);
        if (s.status == FleetStatus::Error || s.status == FleetStatus::Hint) entries << s.entry;
    }
    return entries;
}

void PlantOverview::startCheck(const PlantList& entries) {
    // Ignored while a run is going or when there is nothing to check, so at most one FleetRun
    // exists.
    if (checking() || entries.isEmpty()) return;
    FleetOptions options;
    options.archive = m_archive;
    options.writer = m_writer;
    m_run = std::make_unique<FleetRun>(options);
    m_namesChanged = false;
    m_statusLabel->clear(); // what it said belongs to before this run
    // Kept because controllerStarted reports an index into the list given to start(), which is
    // this copy.
    m_runEntries = entries;
    // Called before the run starts, so every result already shown turns into an earlier one before
    // the first controller reports.
    m_model->beginCheck();
    connect(m_run.get(), &FleetRun::controllerStarted, this,
            [this](int index) { m_model->setChecking(m_runEntries.at(index).address); });
    connect(m_run.get(), &FleetRun::progress, this,
            [this](int done, int total) { m_progressLabel->setText(fleetProgressText(done, total)); });
    connect(m_run.get(), &FleetRun::controllerDone, this,
            [this](int, const ControllerSummary& summary, const QStringList&) {
                const int row = m_model->rowOf(summary.entry.address);
                if (row < 0) return; // removed from the list meanwhile
                // The name before and after the update is compared, so the list file is rewritten
                // at the end only when a controller gave a new name.
                const QString before = m_model->summary(row).entry.name;
                m_model->setSummary(summary);
                m_namesChanged |= m_model->summary(row).entry.name != before;
            });
    connect(m_run.get(), &FleetRun::finished, this, &PlantOverview::checkEnded);
    m_stopButton->setEnabled(true);
    m_progressLabel->setText(fleetProgressText(0, int(entries.size())));
    m_run->start(m_runEntries);
    updateButtons();
}

void PlantOverview::stopCheck() {
    if (!checking()) return;
    // The button is disabled at once, but the run ends later; checkEnded runs on its finished
    // signal.
    m_stopButton->setEnabled(false);
    m_progressLabel->setText(QStringLiteral("Prüfung wird beendet..."));
    m_run->stop();
}

bool PlantOverview::mayEnd() {
    // With no run going the window may close. Otherwise the user confirms, seeing the current
    // progress text.
    if (!checking()) return true;
    return m_dialogs.confirm(
        QStringLiteral("„Alle prüfen“ läuft noch (%1). Beenden und die Prüfung abbrechen? "
                       "Steuerungen, die noch nicht fertig sind, bleiben ungeprüft.")
            .arg(m_progressLabel->text()),
        QStringLiteral("Beenden"));
}

void PlantOverview::checkEnded() {
    m_stopButton->setEnabled(false);
    updateButtons();
    int failed = 0, hints = 0;
    // Errors and hints are counted over the run's summaries. A stopped run reports only how many
    // of the total were done.
    for (const ControllerSummary& s : m_run->summaries()) {
        failed += s.status == FleetStatus::Error;
        hints += s.status == FleetStatus::Hint;
    }
    const QString text =
        m_run->wasStopped()
            ? QStringLiteral("Prüfung gestoppt: %1 von %2 geprüft.").arg(m_run->done()).arg(m_run->total())
            : QStringLiteral("Prüfung beendet: %1 geprüft, %2 mit Fehler, %3 mit Hinweis.")
                  .arg(m_run->done())
                  .arg(failed)
                  .arg(hints);
    QStringList notReached;
    // Rows still NotChecked after the run go to endCheck, which keeps their earlier result or
    // marks them not checked.
    for (const ControllerSummary& s : m_run->summaries())
        if (s.status == FleetStatus::NotChecked) notReached << s.entry.address;
    m_model->endCheck(notReached);
    m_progressLabel->setText(text);
    emit statusText(text);
    fitColumnsLater();
    // The names the controllers gave and the results are kept for the next start.
    if (m_namesChanged) save();
    // The results are saved after endCheck, so the kept file matches the rows as they now stand.
    saveResults();
    showChosenSettings();
    // Deleted later: this runs inside the run's own signal.
    m_run.release()->deleteLater();
}

void PlantOverview::say(const QString& text) {
    m_statusLabel->setText(text);
    emit statusText(text);
}

void PlantOverview::save() {
    // A successful save clears the stored read problem. A failure is reported in a warning dialog,
    // not in the status line.
    const FileResult<> saved = savePlantList(m_model->entries(), m_file);
    if (saved.ok()) {
        m_problem.clear();
        return;
    }
    m_dialogs.warn(QStringLiteral("Die Anlagenliste wurde nicht gespeichert: ") + saved.problem());
}

void PlantOverview::saveResults() {
    const FileResult<> saved = savePlantResults(m_model->results(), m_resultsFile);
    // A failure here goes only to the status line and the status signal; the results still stand
    // in the table.
    if (!saved.ok())
        say(QStringLiteral("Die Ergebnisse der Prüfung wurden nicht für den nächsten Start gespeichert: ") +
            saved.problem());
}

int PlantOverview::selectedRow() const {
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    // The first selected row in selection order, mapped to the model row, or -1 with nothing
    // selected.
    return rows.isEmpty() ? -1 : m_sort->mapToSource(rows.first()).row();
}

void PlantOverview::updateButtons() {
    // Editing, removing, limit and stagnation need one selected row or more. The list actions need
    // a non-empty list.
    const bool one = selectedRow() >= 0;
    m_editButton->setEnabled(one);
    m_removeButton->setEnabled(one);
    m_limitButton->setEnabled(one);
    m_stagnationButton->setEnabled(one);
    m_checkButton->setEnabled(m_model->rowCount() > 0 && !checking());
    m_problemsButton->setEnabled(!checking() && !problemEntries().isEmpty());
    m_exportButton->setEnabled(m_model->rowCount() > 0);
    // The results once a run has ended: a report in the middle of one would mix old and new.
    const bool results = !m_model->results().isEmpty() && !checking();
    m_reportButton->setEnabled(results);
    m_resultCsvButton->setEnabled(results);
    m_countLabel->setText(QStringLiteral("%1 Steuerung(en)").arg(m_model->rowCount()));
}

QString PlantOverview::columnTitle(int col) const {
    // Titles identify columns in the saved widths and sort column, so a renamed title drops its
    // saved width.
    return m_model->headerData(col, Qt::Horizontal, Qt::DisplayRole).toString();
}

void PlantOverview::restoreView(const PlantViewState& state) {
    if (state.size.isValid()) {
        // A window left on a larger screen still fits this one.
        const QSize screen = this->screen() ? this->screen()->availableVirtualSize() : state.size;
        resize(state.size.boundedTo(screen).expandedTo(minimumSize()));
    }
    m_handWidths = state.widths;
    // The saved sort column is found by its title. An unknown title keeps the default sort by
    // status.
    for (int col = 0; col < PlantTableModel::ColumnCount; ++col)
        if (columnTitle(col) == state.sortColumn)
            m_table->sortByColumn(col, state.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    fitColumnsLater();
}

void PlantOverview::saveView() {
    PlantViewState state;
    // A maximised or full-screen window saves its normal size, so the next start does not open at
    // screen size.
    state.size = isMaximized() || isFullScreen() ? normalGeometry().size() : size();
    state.widths = m_handWidths;
    const QHeaderView* header = m_table->horizontalHeader();
    state.sortColumn = columnTitle(header->sortIndicatorSection());
    state.descending = header->sortIndicatorOrder() == Qt::DescendingOrder;
    const FileResult<> saved = savePlantViewState(state, m_viewFile);
    if (!saved.ok())
        emit statusText(QStringLiteral("Größe und Spalten der Anlagenübersicht wurden nicht gespeichert: ") +
                        saved.problem());
}

void PlantOverview::hideEvent(QHideEvent* e) {
    // Closed (not minimised): kept for the next start.
    if (!e->spontaneous()) saveView();
    QWidget::hideEvent(e);
}

void PlantOverview::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The base handler runs first, so the new size is in place when the queued fit measures the
    // viewport.
    fitColumnsLater();
}

void PlantOverview::fitColumnsLater() {
    // Once the layout has given the table its width, and once for a burst of changes.
    if (m_fitPending) return;
    // Many model signals in one event loop pass lead to a single fit. The flag is cleared before
    // fitting, so a later change can queue another.
    m_fitPending = true;
    QTimer::singleShot(0, this, [this] {
        m_fitPending = false;
        fitColumns();
    });
}

std::vector<int> PlantOverview::wantedWidths() const {
    // The first rows stand for the rest: a list of thousands is not measured row by row.
    const int rows = std::min(m_sort->rowCount(), 100);
    const QFontMetrics fm(m_table->font()), hfm(m_table->horizontalHeader()->font());
    std::vector<int> want(PlantTableModel::ColumnCount, 0);
    for (int col = 0; col < PlantTableModel::ColumnCount; ++col) {
        const QString title = columnTitle(col);
        // A width the user dragged is used as it stands, unmeasured and unshrunk.
        if (const auto hand = m_handWidths.constFind(title); hand != m_handWidths.constEnd()) {
            want[size_t(col)] = *hand;
            continue;
        }
        // Room for the status mark beside the status.
        int w = titleRoom(hfm, title);
        // Example: a status text of 120 px asks for 160 px, and any other column's text of 120 px
        // asks for 136 px, unless its title room is larger.
        const int pad = col == PlantTableModel::Status ? 40 : 16;
        for (int r = 0; r < rows; ++r)
            w = std::max(w, fm.horizontalAdvance(m_sort->index(r, col).data().toString()) + pad);
        want[size_t(col)] = w;
    }
    return want;
}

void PlantOverview::fitColumns() {
    std::vector<int> width = wantedWidths();
    // Too wide for the window: the free texts give way, the longest most, none below its title;
    // times, counts and states stay whole.
    const int available = m_table->viewport()->width();
    const QFontMetrics hfm(m_table->horizontalHeader()->font());
    std::vector<int> floor(width.size(), 0);
    std::vector<bool> yields(width.size(), false);
    // Only these free-text columns yield, and only if the user has not sized them by hand. None is
    // cut below its title room, or below its wanted width where that is smaller.
    for (int col :
         {int(PlantTableModel::Name), int(PlantTableModel::Location), int(PlantTableModel::Stagnation),
          int(PlantTableModel::Limit), int(PlantTableModel::Chosen)}) {
        const QString title = columnTitle(col);
        if (m_handWidths.contains(title)) continue;
        yields[size_t(col)] = true;
        floor[size_t(col)] = std::min(width[size_t(col)], titleRoom(hfm, title));
    }
    // The total width when every yielding column is clamped to cap but kept at its floor. Other
    // columns always count whole.
    const auto totalAt = [&](int cap) {
        int sum = 0;
        for (size_t i = 0; i < width.size(); ++i)
            sum += yields[i] ? std::max(floor[i], std::min(width[i], cap)) : width[i];
        return sum;
    };
    // Where even that would not fit, the table scrolls anyway: then nothing is cut.
    if (totalAt(INT_MAX) > available && totalAt(0) <= available) {
        // At the widest wanted width nothing is clamped. The test above has proven that cap 0
        // fits, so lo always stays a fitting cap.
        int lo = 0, hi = *std::max_element(width.begin(), width.end());
        while (lo < hi) { // the widest cap that fits
            // mid rounds up so lo = mid always moves forward and the loop ends.
            const int mid = (lo + hi + 1) / 2;
            if (totalAt(mid) <= available)
                lo = mid;
            else
                hi = mid - 1;
        }
        for (size_t i = 0; i < width.size(); ++i)
            if (yields[i]) width[i] = std::max(floor[i], std::min(width[i], lo));
    }
    m_sizing = true;
    // The last column is left to the header, which stretches it over what remains. m_sizing keeps
    // these widths out of the hand widths.
    for (int col = 0; col + 1 < PlantTableModel::ColumnCount; ++col)
        m_table->setColumnWidth(col, width[size_t(col)]);
    m_sizing = false;
}

} // namespace zelk
