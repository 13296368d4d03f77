#pragma once
#include "charts/tabs.h"
#include "startup/params.h"
#include "ui/dialogs.h"

#include <QWidget>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QTabWidget;
class QTreeView;
class QTreeWidget;

namespace zelk {

class ChartPanel;
class EventTableModel;

// Builds the main window, runs it until the user closes it; returns the exit code.
// Needs a QApplication, the chart palette and (optionally) the logo.
int runWindow(const Params& p);

// Qt's own texts (file dialogs, dialog buttons, edit menus) in German like the rest of the
// window; false when the translation is not installed, and those texts stay English.
bool installQtGerman();

// The window `frm`. Construct, then start() shows it; the start action (load with -Adresse,
// else a scan) runs from a zero-timer after the first show unless autoStart is off.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxListRows = 5000;

    explicit MainWindow(const Params& p, std::unique_ptr<WindowDialogs> dialogs = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    void setScanPort(quint16 port) { m_scanPort = port; }
    quint16 scanPort() const { return m_scanPort; }
    void setAutoStart(bool on) { m_autoStart = on; }
    // What closing during a wait does to the application; QCoreApplication::exit(0) unless
    // a test replaces it (exit leaves every later event loop of the process returning at once).
    void setQuitHook(std::function<void()> f) { m_quit = std::move(f); }
    // The window was closed while a load or scan waited.
    bool closedWaiting() const { return m_closedWaiting; }
    // Centres the window on its screen and shows it.
    void start();

    // Width of the name label for a top bar of the given client width.
    static int nameLabelWidth(int topWidth);
    // Tab key of the selected page.
    QString currentTab() const;
    ChartChoices choices() const;

    // The window's operations (also driven by tests and the benchmark).
    void fillLogList();
    void refreshAll();
    void runBusy(const std::function<void()>& work);
    void startDevScan();
    // Presses the load button when it and its containers are enabled and visible.
    void pressLoad();
    void loadFiles(const QStringList& paths);

    EventTableModel* eventModel() const { return m_model; }
    // Where the remembered address lives.
    static QString cfgFile();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void buildTop();
    void buildStatus();
    void buildTabs();
    void buildDev();
    void wire();
    void applyParams();

    void setStatus(const QString& text);
    void setNameText(const QString& text);
    void layoutTopBar();
    void showFailure(const QString& message);
    void requestQuit();

    void loadSequence();
    void reloadSpuel(int index);
    void reloadTemp(int index);
    void updateDevItem(const QString& name, const QString& ip, const QString& web, const QString& sw);

    void savePng();
    void copyChart();
    void saveCsv();
    void saveAll();
    void openFiles();

    Params m_params;
    std::unique_ptr<WindowDialogs> m_dialogs;
    quint16 m_scanPort = 80;
    bool m_autoStart = true;
    std::function<void()> m_quit;
    bool m_shown = false;
    bool m_closedWaiting = false;
    QString m_nameFull;

    QWidget* m_top = nullptr;
    QLabel* m_lbH = nullptr;
    QLineEdit* m_tbHost = nullptr;
    QPushButton* m_btLoad = nullptr;
    QLabel* m_lbName = nullptr;
    QPushButton* m_btPng = nullptr;
    QPushButton* m_btCsv = nullptr;
    QPushButton* m_btAll = nullptr;
    QPushButton* m_btOpen = nullptr;
    QPushButton* m_btCopy = nullptr;
    QLabel* m_pic = nullptr;

    QWidget* m_dev = nullptr;
    QComboBox* m_cbNet = nullptr;
    QPushButton* m_btScan = nullptr;
    QPushButton* m_btStop = nullptr;
    QProgressBar* m_pbar = nullptr;
    QTreeWidget* m_lvDev = nullptr;

    QTabWidget* m_tabs = nullptr;
    QComboBox* m_cbSMode = nullptr;
    QComboBox* m_cbMetric = nullptr;
    QComboBox* m_cbTRange = nullptr;
    QComboBox* m_cbLogMode = nullptr;
    QLineEdit* m_tbFilter = nullptr;
    QSpinBox* m_nuLog = nullptr;
    ChartPanel* m_pnS = nullptr;
    ChartPanel* m_pnT = nullptr;
    ChartPanel* m_pnL = nullptr;
    QTreeView* m_lv = nullptr;
    EventTableModel* m_model = nullptr;

    QStatusBar* m_status = nullptr;
    QLabel* m_sl = nullptr;
    QLabel* m_sh = nullptr;
};

} // namespace zelk
