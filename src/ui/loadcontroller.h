#pragma once
#include "check/checkjob.h"
#include "discovery/scan.h"

#include <QObject>
#include <functional>

namespace zelk {

class WindowDialogs;

// Every action of the window runs through run() or startLoad(): one place that holds the window
// while a load or scan waits, reports a failure, and ends the waits when the window closes.
class LoadController : public QObject {
    Q_OBJECT
public:
    // How an action holds the window and how its failure shows.
    enum class Kind {
        Load,   // waits for a controller: busy; failure in the status line and a warning box
        Scan,   // searches the network: scanning; failure as for Load
        Import, // reads files: failure in a warning box, the status line stays
        Save,   // writes files or the clipboard: failure in a plain box, the status line stays
    };

    // A controller's request gives up after timeoutMs.
    LoadController(WindowDialogs& dialogs, int timeoutMs, QObject* parent = nullptr);

    bool busy() const { return m_busy; }
    bool scanning() const { return m_scanning; }
    bool quitting() const { return m_quitting; }
    // The running or last scan was stopped by the user.
    bool scanCancelled() const { return m_scan.cancel; }
    // What a scan started from the window watches: the stop button and the closing window.
    ScanControl& scanControl() { return m_scan; }

    // A load or scan does not start while another one waits or after the window closed.
    void run(Kind kind, const std::function<void()>& work);
    // A controller's load on the job's thread; the window stays busy until it ends. apply takes
    // a successful result on the window's thread; a failure is reported as run() reports it.
    // False when it did not start.
    bool startLoad(CheckJob::Work work, std::function<void(CheckResult&)> apply);
    void cancelScan();
    // "Stopp" and Esc: a running load gives up its request at once, else a scan is cancelled.
    void stop();
    // The running load was stopped by the user.
    bool loadCancelled() const { return m_loadCancelled; }
    // The window closes: every wait ends at once and its action unwinds without a report.
    // True when a load or scan was waiting.
    bool quit();

signals:
    void busyChanged(bool busy);
    void scanningChanged(bool scanning);
    void statusText(const QString& text);
    // A load or scan unwound after the window closed; the quit asked for inside its wait may
    // not have reached the outer loop.
    void quitRequested();
    // The running load's progress, on the window's thread.
    void stepStarted(zelk::CheckStep step);
    void connected(const QString& host);
    void logProgress(int received, int coming);

private:
    bool beginWait(Kind kind);
    void endWait(Kind kind);
    void loadFinished();
    void failed(Kind kind, const QString& message);
    void report(Kind kind, const QString& message);

    WindowDialogs& m_dialogs;
    CheckJob* m_job;
    std::function<void(CheckResult&)> m_apply;
    ScanControl m_scan;
    bool m_busy = false;
    bool m_scanning = false;
    bool m_quitting = false;
    bool m_loadCancelled = false;
};

} // namespace zelk
