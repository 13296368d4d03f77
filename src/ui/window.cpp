#include "ui/window.h"

#include "charts/logo.h"
#include "charts/palette.h"
#include "core/console.h"
#include "core/errors.h"
#include "core/numfmt.h"
#include "discovery/scan.h"
#include "files/address.h"
#include "files/plantlist.h"
#include "files/settings.h"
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
#include "ui/statusstrip.h"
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
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <tuple>

namespace zelk {

namespace {
const QString kAppTitle = QStringLiteral("Zelk-Statistik");
} // namespace

MainWindow::MainWindow(const Params& p, ControllerClient& client, std::unique_ptr<WindowDialogs> dialogs,
                       QWidget* parent)
    : QWidget(parent), m_params(p), m_dialogs(std::move(dialogs)) {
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

    m_loads = new LoadController(*m_dialogs, client.timeoutMs(), this);
    m_archive = std::make_unique<ArchiveController>(*m_dialogs, *m_loads);
    m_settings = std::make_unique<ControllerSettings>(*m_dialogs, m_session,
                                                      [this](const QString& text) { setStatus(text); });
    m_files = std::make_unique<FileActions>(
        *m_dialogs, m_session,
        [this] {
            return FileActions::View{currentTab(), choices()};
        },
        [this](const QString& text) { setStatus(text); });

    m_topBar = new TopBar;
    m_statusBar = new StatusStrip;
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

    if (!m_archive->problem().isEmpty()) setAlert(m_archive->problem());
    applyArchiveToPlants();

    wire();
    applyParams();
    if (!m_plants->problem().isEmpty()) setStatus(m_plants->problem());
}

// "Alle prüfen" merges through the window's archive writer: its run ends first.
MainWindow::~MainWindow() {
    delete m_plants;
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
    wireLoads();
    wireDevices();
    wirePages();
    wireFiles();
    wireArchive();
}

// Loading, stopping, scanning: the window holds still while it waits.
void MainWindow::wireLoads() {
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

    showLoadProgress();
    connect(m_topBar->loadButton(), &QPushButton::clicked, this, [this] { startLoad(); });
    connect(m_devices->scanButton(), &QPushButton::clicked, this, [this] { startDevScan(); });
    connect(m_devices->stopButton(), &QPushButton::clicked, this, [this] {
        m_loads->stop();
        // Pressed once is enough; the scan or load now ends.
        m_devices->stopButton()->setEnabled(false);
    });
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, [this] {
        if (m_devices->stopButton()->isEnabled()) m_devices->stopButton()->click();
    });
    connect(new QShortcut(QKeySequence(Qt::Key_F5), this), &QShortcut::activated, this, [this] {
        if (m_session.host.isEmpty() || !m_topBar->loadButton()->isEnabled()) return;
        m_topBar->setHost(m_session.host);
        m_topBar->pressLoad();
    });
}

// The device list and the plant overview hand addresses to the top bar.
void MainWindow::wireDevices() {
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
}

// The pages: a new period loads again, a new check is remembered, hover texts and copying.
void MainWindow::wirePages() {
    connect(m_rinsePage, &RinsePage::periodPicked, this, [this] { reload(Tab::Rinse); });
    connect(m_temperaturePage, &TemperaturePage::rangePicked, this, [this] { reload(Tab::Temperature); });
    m_temperaturePage->setCustomLimitAsker(
        [this](const TempLimit& current) { return m_dialogs->askCustomLimit(current); });
    connect(m_temperaturePage, &TemperaturePage::limitPicked, this, [this](const TempLimit& limit) {
        m_settings->setLimit(limit);
        showChecks();
    });
    connect(m_logPage, &LogPage::stagnationPicked, this, [this](int hours) {
        m_settings->setStagnationHours(hours);
        showChecks();
    });
    // A hover text belongs to the chart it came from.
    connect(m_tabs, &QTabWidget::currentChanged, m_statusBar->hoverLabel(), &QLabel::clear);
    for (ChartPanel* pn : {m_rinsePage->chart(), m_temperaturePage->chart(), m_logPage->chart()}) {
        connect(pn, &ChartPanel::hover, m_statusBar->hoverLabel(), &QLabel::setText);
        auto* copy = new QShortcut(QKeySequence::Copy, pn, nullptr, nullptr, Qt::WidgetShortcut);
        connect(copy, &QShortcut::activated, m_topBar->copyButton(), &QPushButton::click);
    }
}

// Saving, the report, opening files.
void MainWindow::wireFiles() {
    using Kind = LoadController::Kind;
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
            if (m_settings->askReportNotes()) m_files->saveReport(reportInput());
        });
    });
    connect(m_topBar->printButton(), &QPushButton::clicked, this, [this] {
        m_loads->run(Kind::Save, [this] {
            if (m_settings->askReportNotes()) m_files->printReport(reportInput());
        });
    });
    // The key has no button to grey out: with nothing loaded it says why nothing happens.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this), &QShortcut::activated, this, [this] {
        if (m_topBar->printButton()->isEnabled())
            m_topBar->printButton()->click();
        else if (m_topBar->loadButton()->isEnabled())
            setStatus(QStringLiteral("Keine Daten für einen Bericht."));
    });
    connect(m_topBar->openButton(), &QPushButton::clicked, this, [this] {
        const QStringList paths = m_files->askFilesToOpen();
        if (!paths.isEmpty()) loadFiles(paths);
    });

    connect(new QShortcut(QKeySequence::Open, this), &QShortcut::activated, m_topBar->openButton(),
            &QPushButton::click);
    connect(new QShortcut(QKeySequence::Save, this), &QShortcut::activated, m_topBar->saveAllButton(),
            &QPushButton::click);
}

void MainWindow::wireArchive() {
    connect(m_topBar->archiveLoadAction(), &QAction::triggered, this, [this] { loadFromArchive(); });
    connect(m_topBar->archiveSettingsAction(), &QAction::triggered, this, [this] { editArchiveSettings(); });
    connect(m_archive.get(), &ArchiveController::statusText, this, &MainWindow::setStatus);
    connect(m_archive.get(), &ArchiveController::alertText, this, &MainWindow::setAlert);
    connect(m_archive.get(), &ArchiveController::statusToolTip, m_statusBar, &StatusStrip::setStatusToolTip);
    connect(m_archive.get(), &ArchiveController::destinationChanged, this, &MainWindow::applyArchiveToPlants);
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
    // "Alle prüfen" runs beside the window: ending it is asked first.
    if (!m_plants->mayEnd()) {
        e->ignore();
        return;
    }
    // A running load is aborted and a scan waiting in its own loop ends: neither keeps the
    // application alive, and neither shows its failure.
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
    m_statusBar->setStatus(text);
}

void MainWindow::setAlert(const QString& text) {
    m_statusBar->setAlert(text);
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

int runWindow(const Params& p, ControllerClient& client) {
    installQtGerman();
    createPalette();
    loadLogo();
    MainWindow w(p, client);
    w.start();
    QApplication::exec();
    if (w.closedWaiting()) {
        // A host name lookup of the given-up load may still run in Qt's lookup pool, which the
        // application object waits for as it ends, for the lookup's whole time-out: end now.
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return 0;
}

} // namespace zelk
