// What the window shows and where it comes from: a controller's load, a new period, files, a
// period of the archive; the scan; the report of what is on screen.
#include "ui/window.h"

#include "check/checkjob.h"
#include "core/console.h"
#include "core/hygiene.h"
#include "core/numfmt.h"
#include "discovery/scan.h"
#include "files/address.h"
#include "net/client.h"
#include "ui/archivecontroller.h"
#include "ui/controllersettings.h"
#include "ui/devicepanel.h"
#include "ui/eventtablemodel.h"
#include "ui/fileactions.h"
#include "ui/loadcontroller.h"
#include "ui/logpage.h"
#include "ui/plantoverview.h"
#include "ui/rinsepage.h"
#include "ui/temperaturepage.h"
#include "ui/timeofday.h"
#include "ui/topbar.h"
#include "ui/translation.h"
#include "ui/widgets.h"

#include <QPainter>
#include <QPixmap>
#include <QTabBar>
#include <QTabWidget>
#include <tuple>

namespace zelk {

namespace {

// The status line while a load waits; empty for the steps after the load.
QString checkStepText(CheckStep step) {
    switch (step) {
    case CheckStep::Connect:
        return QStringLiteral("Verbinde...");
    case CheckStep::Rinse:
        return QStringLiteral("Lade Spülstatistik...");
    case CheckStep::Temperature:
        return QStringLiteral("Lade Temperaturstatistik...");
    case CheckStep::Log:
        return QStringLiteral("Lade Log...");
    default:
        return QString();
    }
}
} // namespace

const HygieneSettings& MainWindow::hygiene() const {
    return m_settings->hygiene();
}

Tab MainWindow::currentTab() const {
    return fromIndex<Tab>(m_tabs->currentIndex());
}

ChartChoices MainWindow::choices() const {
    ChartChoices c;
    c.metric = m_rinsePage->rinseMetric();
    c.logMode = m_logPage->logMode();
    c.filter = m_logPage->filter();
    c.hygiene = m_settings->hygiene();
    c.retrieval = m_retrieval;
    return c;
}

ReportInput MainWindow::reportInput() const {
    ReportInput in;
    in.session = &m_session;
    in.settings = m_settings->hygiene();
    in.retrieval = m_retrieval;
    in.charts = choices();
    in.location = m_settings->plantLocation();
    in.operatorText = m_settings->notes().operatorText;
    in.measuringPoint = m_settings->notes().measuringPoint;
    in.maxLog = m_loadedMaxLog;
    in.skippedRows = m_skippedRows;
    // Known from the search; a controller typed in by address has no row, and its report says so.
    if (m_retrieval.isValid() && !m_archiveView)
        std::tie(in.web, in.firmware) = m_devices->versionsOf(m_session.host);
    if (m_archiveView) {
        in.archivePeriod = m_archiveView->text();
        in.archiveGaps = m_archiveView->gapTexts();
    }
    return in;
}

// Set by the program: the boxes change, nothing loads or saves.
void MainWindow::readSettings() {
    if (!m_settings->read()) return;
    m_temperaturePage->setLimit(m_settings->hygiene().limit);
    m_logPage->setStagnationHours(m_settings->hygiene().stagnationHours);
}

void MainWindow::showChecks() {
    m_temperaturePage->chart()->update();
    m_logPage->chart()->update();
    m_logPage->showStagnation();
    markFindings();
}

void MainWindow::markFindings() {
    QStringList why;
    if (!m_logPage->stagnationFinding().isEmpty()) why << m_logPage->stagnationFinding();
    const TempLimit& limit = choices().hygiene.limit;
    if (m_session.data.temp && limit.active()) {
        const LimitCheck check = checkTempLimit(*m_session.data.temp, limit);
        if (check.finding()) why << QStringLiteral("Grenzwert: ") + limitSummary(limit, check);
    }
    const int tab = m_tabs->indexOf(m_logPage);
    QTabBar* bar = m_tabs->tabBar();
    QPixmap mark(10, 10);
    mark.fill(Qt::transparent);
    if (!why.isEmpty()) {
        QPainter p(&mark);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xb0, 0x00, 0x00));
        p.drawEllipse(QRectF(0.5, 0.5, 9, 9));
    }
    m_tabs->setTabIcon(tab, why.isEmpty() ? QIcon() : QIcon(mark));
    bar->setTabTextColor(tab, why.isEmpty() ? QColor() : QColor(0xb0, 0x00, 0x00));
    // A screen reader reads the tooltip as the tab's description.
    m_tabs->setTabToolTip(tab, why.join(QLatin1Char('\n')));
    bar->setAccessibleTabName(tab, why.isEmpty() ? QStringLiteral("Logstatistik")
                                                 : QStringLiteral("Logstatistik, mit Befund"));
}

EventTableModel* MainWindow::eventModel() const {
    return m_logPage->model();
}

void MainWindow::refreshAll() {
    if (m_archiveView) {
        m_topBar->setNameText(
            QStringLiteral("%1  (Archiv, %2)").arg(bidiIsolated(m_session.name), m_archiveView->text()));
    } else if (!m_session.name.isEmpty()) {
        const QString name = bidiIsolated(m_session.name);
        m_topBar->setNameText(m_session.host.isEmpty()
                                  ? name
                                  : name + QStringLiteral("  (") + m_session.host + QLatin1Char(')'));
    }
    m_rinsePage->chart()->update();
    m_temperaturePage->chart()->update();
    m_logPage->chart()->update();
    m_logPage->fillList();
    m_logPage->showStagnation();
    markFindings();
    const DataSet& d = m_session.data;
    m_topBar->setReportEnabled(d.spuel || d.temp || d.log);
}

// A load replaces what the window shows only as a whole: a failed one leaves the controller,
// its name and its data as they were, so the header and the next period change still mean the
// controller on screen.
void MainWindow::startLoad() {
    ControllerCheck check;
    check.address = m_topBar->host();
    check.choices = {m_rinsePage->period(), m_temperaturePage->range(), m_logPage->maxEntries()};
    // The window reads the checks itself once the load is shown.
    check.settings = [](const QString&, const QString&) { return HygieneSettings(); };
    const int maxLog = check.choices.maxLog;
    m_loads->startLoad(CheckJob::check(check), [this, maxLog](CheckResult& r) { applyLoad(r, maxLog); });
}

void MainWindow::applyLoad(CheckResult& r, int maxLog) {
    m_session = std::move(r.session);
    m_retrieval = r.retrieval;
    m_loadedMaxLog = maxLog;
    m_skippedRows = -1;
    leaveArchiveView();
    readSettings();
    refreshAll();
    const qsizetype n = m_session.data.log ? qsizetype(m_session.data.log->events.size()) : 0;
    setStatus(QStringLiteral("%1: Daten geladen (%2 Log-Einträge) - %3")
                  .arg(m_session.name)
                  .arg(n)
                  .arg(timeOfDay(QTime::currentTime(), userLocale())));
    // Queued behind the window's own work, as a reload's merge is: a nameless controller is
    // not merged.
    m_archive->archive(m_session, m_retrieval);
}

void MainWindow::showLoadProgress() {
    connect(m_loads, &LoadController::stepStarted, this, [this](CheckStep step) {
        if (const QString text = checkStepText(step); !text.isEmpty()) setStatus(text);
    });
    connect(m_loads, &LoadController::connected, this, [](const QString& host) { rememberAddress(host); });
    connect(m_loads, &LoadController::logProgress, this, [this](int received, int coming) {
        setStatus(QStringLiteral("Lade Log... %1 von %2").arg(received).arg(coming));
    });
}

// A new period (rinse) or range (temperatures) picked by the user: only that statistic loads again,
// into a copy of what is shown, which replaces it when the load succeeded.
void MainWindow::reload(Tab tab) {
    if (m_session.host.isEmpty()) return;
    // Data from the archive: its period comes from "Aus Archiv laden...", never from the controller.
    if (m_archiveView) {
        showChoicesOfData();
        setStatus(QStringLiteral("Archivdaten: Einen anderen Zeitraum über „Aus Archiv laden...“ wählen."));
        return;
    }
    const bool rinse = tab == Tab::Rinse;
    const RinsePeriod period = m_rinsePage->period();
    const TempRange range = m_temperaturePage->range();
    auto work = [session = m_session, rinse, period, range](ControllerClient& client, const CheckObserver&,
                                                            const CheckCancel&) {
        CheckResult r;
        r.session = session;
        if (rinse)
            loadSpuel(client, r.session, period);
        else
            loadTemp(client, r.session, range);
        return r;
    };
    const bool started = m_loads->startLoad(work, [this, rinse](CheckResult& r) {
        m_session = std::move(r.session);
        refreshAll();
        setStatus(rinse ? QStringLiteral("Spülstatistik aktualisiert.")
                        : QStringLiteral("Temperaturstatistik aktualisiert."));
        m_archive->archive(m_session, wallClockNow());
    });
    if (started)
        setStatus(rinse ? QStringLiteral("Lade Spülstatistik...")
                        : QStringLiteral("Lade Temperaturstatistik..."));
}

void MainWindow::startDevScan() {
    m_loads->run(LoadController::Kind::Scan, [this] { scanSequence(); });
}

void MainWindow::scanSequence() {
    m_devices->clearDevices();
    setStatus(QStringLiteral("Suche Zelk-Control im Netzwerk..."));
    const QList<DevicePtr> found = scanNetwork(
        m_devices->network(), m_loads->scanControl(),
        [this](const DevicePtr& d) {
            m_devices->addOrUpdateDevice(d->Name, d->Ip, d->Web, d->Sw);
            // After "Stopp" the status says that the scan is ending until it has.
            if (!m_loads->scanCancelled())
                setStatus(QStringLiteral("%1 Steuerung(en) gefunden...").arg(m_devices->deviceCount()));
        },
        [this](int done, int total) { m_devices->setProgress(done, total); }, m_scanPort);
    setStatus(m_loads->scanCancelled()
                  ? QStringLiteral("Suche abgebrochen.")
                  : QStringLiteral("Suche beendet - %1 Steuerung(en) gefunden.").arg(found.size()));
    m_devices->selectAfterScan(m_session.host);
    if (found.isEmpty() && !m_loads->scanCancelled()) m_devices->showNothingFound();
}

void MainWindow::loadFiles(const QStringList& paths) {
    m_loads->run(LoadController::Kind::Import, [this, &paths] {
        m_skippedRows = 0;
        m_loadedMaxLog = -1;
        const FileActions::Opened opened = m_files->openFiles(paths, m_session, m_skippedRows);
        m_tabs->setCurrentIndex(toIndex(opened.tab));
        // A session file tells when its data was read; CSV files do not, and the checks count up to
        // the newest entry.
        m_retrieval = m_session.retrieved;
        leaveArchiveView();
        readSettings();
        refreshAll();
        setStatus(opened.status);
    });
    // Also after a failing file: those before it are loaded.
    showChoicesOfData();
}

void MainWindow::leaveArchiveView() {
    m_archiveView.reset();
    m_logPage->showArchiveGaps({});
}

// "Alle prüfen" archives each load exactly when a load of the main window would.
void MainWindow::applyArchiveToPlants() {
    m_plants->setArchive(m_archive->destination(), &m_archive->writer());
}

void MainWindow::setArchiveCloseWait(int ms) {
    m_archive->setCloseWait(ms);
}

const ArchiveSettings& MainWindow::archiveSettings() const {
    return m_archive->settings();
}

void MainWindow::editArchiveSettings() {
    m_archive->editSettings();
}

void MainWindow::waitForArchive() {
    m_archive->waitForArchive();
}

void MainWindow::endArchive() {
    m_archive->endArchive();
}

void MainWindow::loadFromArchive() {
    m_archive->loadPeriod([this](Archive::Loaded& loaded, const ArchivePick& pick) {
        m_session = std::move(loaded.session);
        m_archiveView = ArchivePeriod{pick.from, pick.to, loaded.gaps};
        m_loadedMaxLog = -1;
        m_skippedRows = -1;
        m_retrieval = archiveRetrieval(pick.to);
        m_session.retrieved = m_retrieval;
        const QStringList gaps = m_archiveView->gapTexts();
        m_logPage->showArchiveGaps(gaps);
        readSettings();
        refreshAll();
        const qsizetype n = m_session.data.log ? qsizetype(m_session.data.log->events.size()) : 0;
        const QString text = QStringLiteral("%1: aus dem Archiv geladen, %2 (%3 Log-Einträge)")
                                 .arg(m_session.name, m_archiveView->text())
                                 .arg(n);
        if (gaps.isEmpty())
            setStatus(text);
        else
            setAlert(text + QStringLiteral(" – ") + gaps.join(QStringLiteral(" – ")));
    });
}

} // namespace zelk
