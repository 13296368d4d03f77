#pragma once
#include "charts/tabs.h"
#include "check/controllercheck.h"
#include "core/hygiene.h"
#include "core/session.h"
#include "files/archivesettings.h"
#include "report/report.h"
#include "startup/params.h"
#include "ui/dialogs.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QStatusBar;
class QTabWidget;

namespace zelk {

class ArchiveController;
class ControllerClient;
class DevicePanel;
class EventTableModel;
class FileActions;
class LoadController;
class LogPage;
class PlantOverview;
class ControllerSettings;
class StatusStrip;
class RinsePage;
class TemperaturePage;
class TopBar;

// Builds the main window, runs it until the user closes it; returns the exit code.
// Needs a QApplication, the chart palette and (optionally) the logo.
int runWindow(const Params& p, ControllerClient& client);

// The window `frm`: top bar, device panel, one page per tab, status strip. Construct, then
// start() shows it; the start action (load with -Adresse, else a scan) runs from a zero-timer
// after the first show unless autoStart is off.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    MainWindow(const Params& p, ControllerClient& client, std::unique_ptr<WindowDialogs> dialogs = {},
               QWidget* parent = nullptr);
    ~MainWindow() override;

    void setScanPort(quint16 port) { m_scanPort = port; }
    quint16 scanPort() const { return m_scanPort; }
    void setAutoStart(bool on) { m_autoStart = on; }
    // What closing during a wait does to the application; QCoreApplication::exit(0) unless
    // a test replaces it (exit leaves every later event loop of the process returning at once).
    void setQuitHook(std::function<void()> f) { m_quit = std::move(f); }
    // How long the close lets a running merge go on before stopping it (tests: longer or shorter).
    void setArchiveCloseWait(int ms);
    // The window was closed while a load or scan waited.
    bool closedWaiting() const { return m_closedWaiting; }
    // Centres the window on its screen and shows it.
    void start();

    Tab currentTab() const;
    ChartChoices choices() const;
    const HygieneSettings& hygiene() const;
    const QDateTime& retrieval() const { return m_retrieval; }
    // The report of what the window shows: data, checks, chart choices, versions where known.
    ReportInput reportInput() const;

    // The window's operations (also driven by tests and the benchmark).
    void refreshAll();
    void startDevScan();
    void loadFiles(const QStringList& paths);

    // The archive: after every controller load (unless switched off) the session goes into it
    // off the window's thread; "Aus Archiv laden..." shows a period of it like a load.
    const ArchiveSettings& archiveSettings() const;
    void editArchiveSettings();
    void loadFromArchive();
    // Waits for the merges started so far, then shows their results.
    void waitForArchive();
    // Close: a running merge gets kArchiveCloseWaitMs to end, then is asked to stop.
    void endArchive();
    // What the window shows came from the archive: its period and the archive's gaps in it.
    using ArchiveView = ArchivePeriod;
    const std::optional<ArchiveView>& archiveView() const { return m_archiveView; }

    LoadController* loadController() const { return m_loads; }
    // The window "Anlagenübersicht", hidden until "Anlagen..." is pressed.
    PlantOverview* plantOverview() const { return m_plants; }
    LogPage* logPage() const { return m_logPage; }
    EventTableModel* eventModel() const;
    // What the window shows: loaded from a controller or from files.
    const Session& session() const { return m_session; }
    Session& session() { return m_session; }

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void buildTabs();
    void wire();
    void wireLoads();
    void wireDevices();
    void wirePages();
    void wireFiles();
    void wireArchive();
    void applyParams();

    void setStatus(const QString& text);
    // A status the user must notice: in red, the whole text as its tooltip.
    void setAlert(const QString& text);
    void holdFocus(bool busy);
    void showChoicesOfData();
    void requestQuit();
    void applyArchiveToPlants();

    // The checks of the controller on screen: read after a load, saved on every change.
    void readSettings();
    void showChecks();
    // A finding of the stagnation or the limit check marks the "Logstatistik" tab (red dot, the
    // reasons as its tooltip and accessible description), whichever page is shown and however
    // small the window.
    void markFindings();

    // A controller's load: started from the boxes, shown once it succeeded.
    void startLoad();
    void applyLoad(CheckResult& r, int maxLog);
    void showLoadProgress();
    void reload(Tab tab);
    void scanSequence();

    // Back to data of a load or of files: no period, no gaps of the archive.
    void leaveArchiveView();

    Params m_params;
    Session m_session;
    std::unique_ptr<WindowDialogs> m_dialogs;
    quint16 m_scanPort = 80;
    bool m_autoStart = true;
    std::function<void()> m_quit;
    bool m_shown = false;
    bool m_closedWaiting = false;
    QPointer<QWidget> m_focusBeforeLoad;
    // Wall-clock time of the last successful controller load; invalid for data from files.
    QDateTime m_retrieval;
    // For the report: the log limit of the last load (-1 for files and the archive), the rows the
    // last import skipped (-1 when the data did not come from files).
    int m_loadedMaxLog = -1;
    qsizetype m_skippedRows = -1;
    std::optional<ArchiveView> m_archiveView;

    LoadController* m_loads = nullptr;
    // Owned, not a child: it outlives the plant overview's run, which merges through it.
    std::unique_ptr<ArchiveController> m_archive;
    std::unique_ptr<ControllerSettings> m_settings;
    std::unique_ptr<FileActions> m_files;
    TopBar* m_topBar = nullptr;
    DevicePanel* m_devices = nullptr;
    QTabWidget* m_tabs = nullptr;
    RinsePage* m_rinsePage = nullptr;
    TemperaturePage* m_temperaturePage = nullptr;
    LogPage* m_logPage = nullptr;
    PlantOverview* m_plants = nullptr;
    StatusStrip* m_statusBar = nullptr;
};

} // namespace zelk
