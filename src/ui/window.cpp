#include "ui/window.h"

#include "archive/archive.h"
#include "charts/logo.h"
#include "charts/palette.h"
#include "core/console.h"
#include "core/errors.h"
#include "core/numfmt.h"
#include "discovery/scan.h"
#include "files/address.h"
#include "files/archivesettings.h"
#include "files/import.h"
#include "files/plantlist.h"
#include "files/settings.h"
#include "net/client.h"
#include "net/loadsequence.h"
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

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <tuple>

namespace zelk {

namespace {
const QString kAppTitle = QStringLiteral("Zelk-Statistik");
const QString kDay = QStringLiteral("dd.MM.yyyy");

// The controller's log carries its wall-clock time without a zone, and so does this.
QDateTime wallClockNow() {
    const QDateTime now = QDateTime::currentDateTime();
    return QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()), Qt::UTC);
}
} // namespace

MainWindow::MainWindow(const Params& p, ControllerClient& client, std::unique_ptr<WindowDialogs> dialogs,
                       QWidget* parent)
    : QWidget(parent), m_params(p), m_client(client), m_dialogs(std::move(dialogs)) {
    if (!m_dialogs) m_dialogs = std::make_unique<QtWindowDialogs>(this);
    setObjectName(QStringLiteral("frm"));
    setWindowTitle(kAppTitle);
    setFont(pal().font);
    resize(1100, 800);
    setMinimumSize(840, 520);
    setAcceptDrops(true);

    // The icon beside the program, else the built-in one, else the platform's.
    const QString icoBeside =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Zelk-Statistik.ico"));
    QIcon icon;
    if (QFileInfo::exists(icoBeside)) icon = QIcon(icoBeside);
    if (icon.isNull() && QFile::exists(QStringLiteral(":/zelk/zelk-statistik.ico")))
        icon = QIcon(QStringLiteral(":/zelk/zelk-statistik.ico"));
    if (!icon.isNull()) setWindowIcon(icon);

    m_loads = new LoadController(*m_dialogs, m_client, this);
    m_files = std::make_unique<FileActions>(
        *m_dialogs, m_session,
        [this] {
            return FileActions::View{currentTab(), choices()};
        },
        [this](const QString& text) { setStatus(text); });

    m_topBar = new TopBar;
    buildStatus();
    buildTabs();
    m_devices = new DevicePanel;
    m_plants = new PlantOverview(*m_dialogs, plantListFile(), this);
    m_plants->setFoundDevices([this] { return m_devices->foundDevices(false); });

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(m_topBar);
    // The device list grows with the window, the charts more so.
    v->addWidget(m_devices, 1);
    v->addWidget(m_tabs, 3);
    v->addWidget(m_statusBar);

    m_archivePool = std::make_unique<QThreadPool>();
    m_archiveStop = std::make_shared<ArchiveStop>();
    m_archiveCloseWaitMs = kArchiveCloseWaitMs;
    m_archivePool->setMaxThreadCount(1);
    QString problem;
    m_archiveSettings = readArchiveSettings(archiveSettingsFile(), &problem);
    if (!problem.isEmpty()) setAlert(problem);
    applyArchiveToPlants();

    wire();
    applyParams();
    if (!m_plants->problem().isEmpty()) setStatus(m_plants->problem());
}

// A merge is one transaction: it ends, or is rolled back, before the window goes.
MainWindow::~MainWindow() {
    endArchive();
}

void MainWindow::buildStatus() {
    m_statusBar = new QStatusBar;
    m_statusBar->setObjectName(QStringLiteral("status"));
    // The status strip keeps the platform's font, not the window's.
    m_statusBar->setFont(QApplication::font());
    m_statusLabel = new QLabel(QStringLiteral("Bereit."));
    m_statusLabel->setObjectName(QStringLiteral("sl"));
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_statusLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A long text (an archive's gap, an error) is cut, never widens the window; its tooltip has it all.
    m_statusLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_hoverLabel = new QLabel;
    m_hoverLabel->setObjectName(QStringLiteral("sh"));
    m_hoverLabel->setTextFormat(Qt::PlainText);
    m_statusBar->addWidget(m_statusLabel, 1);
    m_statusBar->addPermanentWidget(m_hoverLabel);
}

void MainWindow::buildTabs() {
    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("tabs"));
    const auto ch = [this] { return choices(); };
    m_rinsePage = new RinsePage(m_session, ch);
    m_tabs->addTab(m_rinsePage, QStringLiteral("Spülstatistik"));
    m_temperaturePage = new TemperaturePage(m_session, ch);
    m_tabs->addTab(m_temperaturePage, QStringLiteral("Temperaturstatistik"));
    m_logPage = new LogPage(m_session, ch);
    m_tabs->addTab(m_logPage, QStringLiteral("Logstatistik"));
    m_tabs->setCurrentIndex(0);
}

void MainWindow::wire() {
    using Kind = LoadController::Kind;
    connect(m_loads, &LoadController::statusText, this, &MainWindow::setStatus);
    connect(m_loads, &LoadController::quitRequested, this, &MainWindow::requestQuit);
    connect(m_loads, &LoadController::busyChanged, this, [this](bool busy) {
        holdFocus(busy);
        m_devices->setLoading(busy);
        if (!busy) showChoicesOfData();
    });
    connect(m_loads, &LoadController::scanningChanged, this, [this](bool scanning) {
        m_devices->setScanning(scanning);
        m_topBar->loadButton()->setEnabled(!scanning);
    });

    connect(m_topBar->loadButton(), &QPushButton::clicked, this,
            [this] { m_loads->run(Kind::Load, [this] { loadSequence(); }); });
    connect(m_devices->scanButton(), &QPushButton::clicked, this, [this] { startDevScan(); });
    connect(m_devices->stopButton(), &QPushButton::clicked, this, [this] {
        m_loads->stop();
        // Pressed once is enough; the scan or load now ends.
        m_devices->stopButton()->setEnabled(false);
    });
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, [this] {
        if (m_devices->stopButton()->isEnabled()) m_devices->stopButton()->click();
    });
    connect(m_devices, &DevicePanel::deviceSelected, m_topBar, &TopBar::setHost);
    connect(m_devices, &DevicePanel::deviceActivated, this, [this](const QString& ip) {
        m_topBar->setHost(ip);
        m_topBar->pressLoad();
    });
    connect(m_devices->plantsButton(), &QPushButton::clicked, this, [this] {
        m_plants->show();
        m_plants->raise();
        m_plants->activateWindow();
    });
    connect(m_devices, &DevicePanel::plantsOffered, this, [this](const PlantList& entries) {
        const int added = m_plants->addEntries(entries);
        setStatus(added > 0 ? QStringLiteral("%1 Steuerung(en) zur Anlagenliste hinzugefügt.").arg(added)
                            : QStringLiteral("Schon in der Anlagenliste."));
    });
    connect(m_plants, &PlantOverview::statusText, this, &MainWindow::setStatus);
    connect(m_plants, &PlantOverview::openController, this, [this](const QString& address) {
        if (!m_topBar->loadButton()->isEnabled()) return;
        m_topBar->setHost(address);
        raise();
        activateWindow();
        m_topBar->pressLoad();
    });
    connect(m_rinsePage, &RinsePage::periodPicked, this, [this] { reload(Tab::Rinse); });
    connect(m_temperaturePage, &TemperaturePage::rangePicked, this, [this] { reload(Tab::Temperature); });
    m_temperaturePage->setCustomLimitAsker(
        [this](const TempLimit& current) { return m_dialogs->askCustomLimit(current); });
    connect(m_temperaturePage, &TemperaturePage::limitPicked, this, [this](const TempLimit& limit) {
        m_hygiene.limit = limit;
        saveSettings();
        showChecks();
    });
    connect(m_logPage, &LogPage::stagnationPicked, this, [this](int hours) {
        m_hygiene.stagnationHours = hours;
        saveSettings();
        showChecks();
    });
    // A hover text belongs to the chart it came from.
    connect(m_tabs, &QTabWidget::currentChanged, m_hoverLabel, &QLabel::clear);
    for (ChartPanel* pn : {m_rinsePage->chart(), m_temperaturePage->chart(), m_logPage->chart()}) {
        connect(pn, &ChartPanel::hover, m_hoverLabel, &QLabel::setText);
        auto* copy = new QShortcut(QKeySequence::Copy, pn, nullptr, nullptr, Qt::WidgetShortcut);
        connect(copy, &QShortcut::activated, m_topBar->copyButton(), &QPushButton::click);
    }

    const auto save = [this](QPushButton* b, void (FileActions::*action)()) {
        connect(b, &QPushButton::clicked, this,
                [this, action] { m_loads->run(Kind::Save, [this, action] { (m_files.get()->*action)(); }); });
    };
    save(m_topBar->pngButton(), &FileActions::savePng);
    save(m_topBar->copyButton(), &FileActions::copyChart);
    save(m_topBar->csvButton(), &FileActions::saveCsv);
    save(m_topBar->saveAllButton(), &FileActions::saveAll);
    connect(m_topBar->reportButton(), &QPushButton::clicked, this, [this] {
        m_loads->run(Kind::Save, [this] {
            if (askReportNotes()) m_files->saveReport(reportInput());
        });
    });
    connect(m_topBar->printButton(), &QPushButton::clicked, this, [this] {
        m_loads->run(Kind::Save, [this] {
            if (askReportNotes()) m_files->printReport(reportInput());
        });
    });
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this), &QShortcut::activated,
            m_topBar->printButton(), &QPushButton::click);
    connect(m_topBar->archiveLoadAction(), &QAction::triggered, this, [this] { loadFromArchive(); });
    connect(m_topBar->archiveSettingsAction(), &QAction::triggered, this, [this] { editArchiveSettings(); });
    connect(m_topBar->openButton(), &QPushButton::clicked, this, [this] {
        const QStringList paths = m_files->askFilesToOpen();
        if (!paths.isEmpty()) loadFiles(paths);
    });

    connect(new QShortcut(QKeySequence::Open, this), &QShortcut::activated, m_topBar->openButton(),
            &QPushButton::click);
    connect(new QShortcut(QKeySequence::Save, this), &QShortcut::activated, m_topBar->saveAllButton(),
            &QPushButton::click);
    connect(new QShortcut(QKeySequence(Qt::Key_F5), this), &QShortcut::activated, this, [this] {
        if (m_session.host.isEmpty() || !m_topBar->loadButton()->isEnabled()) return;
        m_topBar->setHost(m_session.host);
        m_topBar->pressLoad();
    });
}

void MainWindow::applyParams() {
    m_topBar->setHost(!m_params.Adresse.isEmpty() ? m_params.Adresse : readRememberedAddress());
    if (!m_params.Netz.isEmpty()) m_devices->setNetwork(m_params.Netz);
}

void MainWindow::start() {
    if (const QScreen* s = screen()) {
        const QRect avail = s->availableGeometry();
        move(avail.center() - QPoint(width() / 2, height() / 2));
    }
    show();
}

void MainWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (m_shown) return;
    m_shown = true;
    if (!m_autoStart) return;
    QTimer::singleShot(0, this, [this] {
        if (!m_params.Adresse.isEmpty())
            m_topBar->pressLoad();
        else
            startDevScan();
    });
}

void MainWindow::closeEvent(QCloseEvent* e) {
    // A load or scan waiting in its own loop must not keep the application alive:
    // every wait ends, the action unwinds without showing its failure.
    if (m_loads->quit()) m_closedWaiting = true;
    m_plants->stopCheck();
    m_plants->close();
    // Also when idle: the automatic quit after the last window is a posted event that a
    // newly entered wait loop would discard.
    requestQuit();
    endArchive();
    e->accept();
}

void MainWindow::requestQuit() {
    if (m_quit)
        m_quit();
    else
        QCoreApplication::exit(0);
}

// Disabling the top bar and the tabs would hand the focus on to the network box, where the
// next address typed would land. The focus leaves the window's controls for the load and
// returns where the load was started from: a tab page's control, otherwise the host box.
void MainWindow::holdFocus(bool busy) {
    if (busy) {
        m_focusBeforeLoad = focusWidget();
        if (m_focusBeforeLoad) m_focusBeforeLoad->clearFocus();
    }
    m_topBar->setEnabled(!busy);
    m_tabs->setEnabled(!busy);
    if (busy) return;
    QWidget* back = m_focusBeforeLoad;
    if (!back || !m_tabs->isAncestorOf(back) || !back->isVisible() || !back->isEnabled())
        back = m_topBar->hostEdit();
    back->setFocus(Qt::OtherFocusReason);
}

// The period and range boxes name the data on screen, also after a failed reload or an import;
// set by the program, so nothing loads.
void MainWindow::showChoicesOfData() {
    if (const auto& spuel = m_session.data.spuel)
        if (const auto period = periodFromLetter(spuel->mode)) m_rinsePage->setPeriod(*period);
    if (const auto& temp = m_session.data.temp)
        if (const auto range = rangeFromLetter(temp->range)) m_temperaturePage->setRange(*range);
}

void MainWindow::setStatus(const QString& text) {
    m_statusLabel->setStyleSheet(QString());
    m_statusLabel->setToolTip(QString());
    m_statusLabel->setText(text);
}

void MainWindow::setAlert(const QString& text) {
    m_statusLabel->setText(text.section(QLatin1Char('\n'), 0, 0));
    m_statusLabel->setStyleSheet(QStringLiteral("color: #b00000"));
    // Escaped inside a paragraph: names and paths show as they are.
    m_statusLabel->setToolTip(
        QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(text.toHtmlEscaped()));
}

Tab MainWindow::currentTab() const {
    return fromIndex<Tab>(m_tabs->currentIndex());
}

ChartChoices MainWindow::choices() const {
    ChartChoices c;
    c.metric = m_rinsePage->rinseMetric();
    c.logMode = m_logPage->logMode();
    c.filter = m_logPage->filter();
    c.hygiene = m_hygiene;
    c.retrieval = m_retrieval;
    return c;
}

ReportInput MainWindow::reportInput() const {
    ReportInput in;
    in.session = &m_session;
    in.settings = m_hygiene;
    in.retrieval = m_retrieval;
    in.charts = choices();
    in.location = plantLocation();
    in.operatorText = m_notes.operatorText;
    in.measuringPoint = m_notes.measuringPoint;
    in.maxLog = m_loadedMaxLog;
    in.skippedRows = m_skippedRows;
    // Known from the search; a controller typed in by address has no row, and its report says so.
    if (m_retrieval.isValid() && !m_archiveView)
        std::tie(in.web, in.firmware) = m_devices->versionsOf(m_session.host);
    if (m_archiveView) {
        in.archivePeriod = QStringLiteral("%1 bis %2")
                               .arg(m_archiveView->from.toString(kDay), m_archiveView->to.toString(kDay));
        for (const ArchiveGap& g : m_archiveView->gaps)
            in.archiveGaps << gapText(g);
    }
    return in;
}

QString MainWindow::plantLocation() const {
    if (m_session.host.isEmpty()) return QString();
    for (const PlantEntry& e : readPlantList().entries)
        if (e.address.compare(m_session.host, Qt::CaseInsensitive) == 0) return e.location;
    return QString();
}

bool MainWindow::askReportNotes() {
    const DataSet& d = m_session.data;
    if (!d.spuel && !d.temp && !d.log) return true; // the report's action says there is nothing
    const std::optional<ReportNotes> notes = m_dialogs->askReportNotes(m_notes, plantLocation());
    if (!notes) return false;
    if (*notes == m_notes) return true;
    m_notes = *notes;
    // Data from files belongs to no controller: the texts hold for this window only.
    if (m_session.host.isEmpty()) return true;
    const QString reason = saveReportNotes(m_session.name, m_session.host, m_notes);
    if (!reason.isEmpty()) setStatus(QStringLiteral("Angaben für den Bericht nicht gespeichert: ") + reason);
    return true;
}

// Set by the program: the boxes change, nothing loads or saves.
void MainWindow::readSettings() {
    // Files without a controller's address keep the checks on screen; nothing is remembered for them.
    if (m_session.host.isEmpty()) {
        m_notes = ReportNotes();
        return;
    }
    m_notes = readReportNotes(m_session.name, m_session.host);
    m_hygiene = readHygieneSettings(m_session.name, m_session.host);
    m_temperaturePage->setLimit(m_hygiene.limit);
    m_logPage->setStagnationHours(m_hygiene.stagnationHours);
}

// A setting that was not remembered must not disturb the work: the status says so.
void MainWindow::saveSettings() {
    if (m_session.host.isEmpty()) return;
    const QString reason = saveHygieneSettings(m_session.name, m_session.host, m_hygiene);
    if (!reason.isEmpty()) setStatus(QStringLiteral("Einstellungen nicht gespeichert: ") + reason);
}

void MainWindow::showChecks() {
    m_temperaturePage->chart()->update();
    m_logPage->chart()->update();
    m_logPage->showStagnation();
}

EventTableModel* MainWindow::eventModel() const {
    return m_logPage->model();
}

void MainWindow::refreshAll() {
    if (m_archiveView) {
        m_topBar->setNameText(QStringLiteral("%1  (Archiv, %2 bis %3)")
                                  .arg(bidiIsolated(m_session.name), m_archiveView->from.toString(kDay),
                                       m_archiveView->to.toString(kDay)));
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
}

// A load replaces what the window shows only as a whole: a failed one leaves the controller,
// its name and its data as they were, so the header and the next period change still mean the
// controller on screen.
void MainWindow::loadSequence() {
    Session next;
    LoadObserver observer;
    observer.stepStarts = [this](LoadStep step) {
        switch (step) {
        case LoadStep::Connect:
            setStatus(QStringLiteral("Verbinde..."));
            break;
        case LoadStep::Rinse:
            setStatus(QStringLiteral("Lade Spülstatistik..."));
            break;
        case LoadStep::Temperature:
            setStatus(QStringLiteral("Lade Temperaturstatistik..."));
            break;
        case LoadStep::Log:
            setStatus(QStringLiteral("Lade Log..."));
            break;
        }
    };
    observer.connected = [&next](const QString&) { rememberAddress(next.host); };
    const LoadChoices choices{m_rinsePage->period(), m_temperaturePage->range(), m_logPage->maxEntries()};
    // What will really come: the controller's count, but no more than the pages the limit asks for.
    const int limit = logRequestLimit(choices.maxLog);
    observer.logProgress = [this, limit](int received, int count) {
        const int coming = std::max(received, count > 0 ? std::min(count, limit) : limit);
        setStatus(QStringLiteral("Lade Log... %1 von %2").arg(received).arg(coming));
        QCoreApplication::processEvents();
    };
    const QString name = loadAll(m_client, next, m_topBar->host(), choices, observer);
    m_session = std::move(next);
    m_retrieval = wallClockNow();
    m_loadedMaxLog = choices.maxLog;
    m_skippedRows = -1;
    m_session.retrieved = m_retrieval; // kept in a saved session
    leaveArchiveView();
    readSettings();
    refreshAll();
    const qsizetype n = m_session.data.log ? qsizetype(m_session.data.log->events.size()) : 0;
    setStatus(QStringLiteral("%1: Daten geladen (%2 Log-Einträge) - %3")
                  .arg(name)
                  .arg(n)
                  .arg(timeOfDay(QTime::currentTime(), userLocale())));
    archiveInBackground(m_retrieval);
}

// A new period (rinse) or range (temperatures) picked by the user: only that statistic loads again.
void MainWindow::reload(Tab tab) {
    if (m_session.host.isEmpty()) return;
    // Data from the archive: its period comes from "Aus Archiv laden...", never from the controller.
    if (m_archiveView) {
        showChoicesOfData();
        setStatus(QStringLiteral("Archivdaten: Einen anderen Zeitraum über „Aus Archiv laden...“ wählen."));
        return;
    }
    m_loads->run(LoadController::Kind::Load, [this, tab] {
        if (tab == Tab::Rinse) {
            setStatus(QStringLiteral("Lade Spülstatistik..."));
            loadSpuel(m_client, m_session, m_rinsePage->period());
        } else {
            setStatus(QStringLiteral("Lade Temperaturstatistik..."));
            loadTemp(m_client, m_session, m_temperaturePage->range());
        }
        refreshAll();
        setStatus(tab == Tab::Rinse ? QStringLiteral("Spülstatistik aktualisiert.")
                                    : QStringLiteral("Temperaturstatistik aktualisiert."));
        archiveInBackground(wallClockNow());
    });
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
        QStringList names, loaded;
        std::optional<ImportKind> firstKind;
        m_skippedRows = 0;
        m_loadedMaxLog = -1;
        for (const QString& path : paths) {
            qsizetype skipped = 0;
            const ImportKind kind = importGivenFile(path, m_session, &skipped);
            m_skippedRows += skipped;
            names << QFileInfo(path).fileName();
            loaded << names.last();
            if (skipped > 0) loaded.last() += QStringLiteral(" (%1)").arg(skippedRowsText(skipped));
            if (!firstKind) firstKind = kind;
        }
        if (paths.size() > 1) {
            m_session.name = QStringLiteral("Dateien: ") + names.join(QStringLiteral(", "));
            m_session.host.clear();
        }
        // A session file shows the rinse tab.
        const Tab tab = firstKind == ImportKind::Temperature ? Tab::Temperature
                        : firstKind == ImportKind::Log       ? Tab::Log
                                                             : Tab::Rinse;
        m_tabs->setCurrentIndex(toIndex(tab));
        // A session file tells when its data was read; CSV files do not, and the checks count up to
        // the newest entry.
        m_retrieval = m_session.retrieved;
        leaveArchiveView();
        readSettings();
        refreshAll();
        setStatus(QStringLiteral("Geladen (Offline-Ansicht): ") + loaded.join(QStringLiteral(", ")));
    });
    // Also after a failing file: those before it are loaded.
    showChoicesOfData();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* e) {
    if (!m_topBar->openButton()->isEnabled() || !e->mimeData()->hasUrls()) return;
    for (const QUrl& u : e->mimeData()->urls())
        if (!u.isLocalFile()) return;
    e->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* e) {
    QStringList paths;
    for (const QUrl& u : e->mimeData()->urls())
        paths << u.toLocalFile();
    if (paths.isEmpty() || !m_topBar->openButton()->isEnabled()) return;
    e->acceptProposedAction();
    loadFiles(paths);
}

void MainWindow::leaveArchiveView() {
    m_archiveView.reset();
    m_logPage->showArchiveGaps({});
}

// A copy of the session goes to the archive's own thread and connection; the window goes on.
// Data from files or from the archive itself is never merged: only loads call this.
void MainWindow::archiveInBackground(const QDateTime& retrieval) {
    if (!m_archiveSettings.enabled || m_session.name.trimmed().isEmpty()) return;
    m_archivePool->start([this, session = m_session, target = m_archiveSettings.targetText(), retrieval,
                          stop = m_archiveStop] {
        ArchiveOutcome out;
        try {
            Archive archive(parseArchiveTarget(target), ArchiveLimits{kArchiveWaitMs, kArchiveStepMs, stop});
            out.result = archive.merge(session, retrieval);
        } catch (const std::exception& e) {
            out.error = errorText(e);
        } catch (...) {
            out.error = QStringLiteral("Archiv: Unbekannter Fehler.");
        }
        // Posted to the window's thread; dropped if the window is gone by then.
        QMetaObject::invokeMethod(
            this, [this, out] { showArchived(out); }, Qt::QueuedConnection);
    });
}

// An archive that fails never fails the load: its message goes to the status line.
void MainWindow::showArchived(const ArchiveOutcome& outcome) {
    if (!outcome.error.isEmpty()) {
        setAlert(outcome.error);
        return;
    }
    QString text = statusText(outcome.result);
    for (const ArchiveGap& g : outcome.result.gaps)
        text += QStringLiteral(" – ") + gapText(g);
    if (outcome.result.gaps.empty()) {
        setStatus(text);
        if (!outcome.result.notArchived.isEmpty())
            m_statusLabel->setToolTip(QStringLiteral("Nicht archiviert: ") +
                                      outcome.result.notArchived.join(QStringLiteral("; ")).toHtmlEscaped());
    } else {
        setAlert(text);
    }
}

// A merge is one transaction: left a few seconds it mostly ends; one that hangs on a lock or a
// slow server is broken off, and the archive stays as it was.
void MainWindow::endArchive() {
    if (m_archivePool->waitForDone(m_archiveCloseWaitMs)) return;
    m_archiveStop->request();
    m_archivePool->waitForDone();
    m_archiveStop = std::make_shared<ArchiveStop>();
}

void MainWindow::waitForArchive() {
    m_archivePool->waitForDone();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

// "Alle prüfen" archives each load exactly when a load of the main window would.
void MainWindow::applyArchiveToPlants() {
    m_plants->setArchiveTarget(
        m_archiveSettings.enabled ? std::optional<QString>(m_archiveSettings.targetText()) : std::nullopt);
}

void MainWindow::editArchiveSettings() {
    const auto picked = m_dialogs->askArchiveSettings(m_archiveSettings);
    if (!picked) return;
    m_archiveSettings = *picked;
    applyArchiveToPlants();
    const QString reason = saveArchiveSettings(m_archiveSettings);
    if (!reason.isEmpty()) {
        setAlert(QStringLiteral("Archiv-Einstellungen nicht gespeichert: ") + reason);
        return;
    }
    if (!m_archiveSettings.enabled) {
        setStatus(QStringLiteral("Archiv ausgeschaltet: Geladene Daten werden nicht archiviert."));
        return;
    }
    try {
        setStatus(
            QStringLiteral("Archiv: %1").arg(parseArchiveTarget(m_archiveSettings.targetText()).display()));
    } catch (const std::exception& e) {
        setAlert(errorText(e));
    }
}

// Two steps, so the wait cursor does not stand over the dialog: the controllers the archive knows,
// then the period picked. A failure shows its message and leaves the data on screen whole.
void MainWindow::loadFromArchive() {
    std::vector<ArchiveChoice> known;
    m_loads->run(LoadController::Kind::Load, [this, &known] {
        setStatus(QStringLiteral("Lese Archiv..."));
        const ArchiveTarget target = parseArchiveTarget(m_archiveSettings.targetText());
        // Reading creates no archive.
        if (target.engine == ArchiveTarget::Engine::Sqlite && !QFileInfo::exists(target.file))
            throw ZelkError(
                QStringLiteral("Archiv „%1“: Die Datei gibt es noch nicht. Sie entsteht beim ersten "
                               "Laden einer Steuerung, solange das Archiv eingeschaltet ist.")
                    .arg(target.display()),
                "loadFromArchive");
        for (const Archive::Known& k : Archive(target).controllers())
            known.push_back({k.name, k.first, k.last});
        if (known.empty())
            throw ZelkError(
                QStringLiteral("Archiv „%1“: Es enthält noch keine Steuerung.").arg(target.display()),
                "loadFromArchive");
        setStatus(QStringLiteral("Bereit."));
    });
    if (known.empty()) return;
    const auto pick = m_dialogs->askArchivePeriod(known);
    if (!pick) return;
    m_loads->run(LoadController::Kind::Load, [this, &pick] {
        setStatus(QStringLiteral("Lade aus dem Archiv..."));
        Archive::Loaded loaded = Archive(parseArchiveTarget(m_archiveSettings.targetText()))
                                     .load(pick->name, pick->from, pick->to);
        m_session = std::move(loaded.session);
        m_archiveView = ArchiveView{pick->from, pick->to, loaded.gaps};
        m_loadedMaxLog = -1;
        m_skippedRows = -1;
        // The checks look back from the end of the period, or from now while it lasts.
        m_retrieval = std::min(wallClockNow(), QDateTime(pick->to, QTime(23, 59, 59), Qt::UTC));
        m_session.retrieved = m_retrieval;
        QStringList gaps;
        for (const ArchiveGap& g : m_archiveView->gaps)
            gaps << gapText(g);
        m_logPage->showArchiveGaps(gaps);
        readSettings();
        refreshAll();
        const qsizetype n = m_session.data.log ? qsizetype(m_session.data.log->events.size()) : 0;
        const QString text = QStringLiteral("%1: aus dem Archiv geladen, %2 bis %3 (%4 Log-Einträge)")
                                 .arg(m_session.name, pick->from.toString(kDay), pick->to.toString(kDay))
                                 .arg(n);
        if (gaps.isEmpty())
            setStatus(text);
        else
            setAlert(text + QStringLiteral(" – ") + gaps.join(QStringLiteral(" – ")));
    });
}

int runWindow(const Params& p, ControllerClient& client) {
    installQtGerman();
    createPalette();
    loadLogo();
    MainWindow w(p, client);
    w.start();
    QApplication::exec();
    if (w.closedWaiting()) {
        // A host name lookup of the given-up request may still run, and the orderly teardown
        // would wait for its whole time-out: end the process now.
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return 0;
}

} // namespace zelk
