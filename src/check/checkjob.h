#pragma once
// One check on a thread of its own, for a caller whose thread must never wait for a controller
// (the window): progress and the result come back as signals on the owner's thread.
#include "check/controllercheck.h"

#include <QMutex>
#include <QObject>
#include <QThread>
#include <functional>

namespace zelk {

class CheckJob : public QObject {
    Q_OBJECT
public:
    // Runs on the job's thread with a client of its own; whatever it throws is the result's failure.
    using Work = std::function<CheckResult(ControllerClient&, const CheckObserver&, const CheckCancel&)>;

    explicit CheckJob(int timeoutMs = ControllerClient::kDefaultTimeoutMs, QObject* parent = nullptr);
    // Aborts a check still running and waits for the thread.
    ~CheckJob() override;
    CheckJob(const CheckJob&) = delete;
    CheckJob& operator=(const CheckJob&) = delete;

    // False (and nothing happens) while a check runs.
    bool start(Work work);
    // The check of a controller, made to give up when the job is aborted.
    static Work check(ControllerCheck check);
    // The request under way fails at once and no further step starts; finished() follows.
    void abort();
    bool isRunning() const { return m_running; }
    // The last check's result, from finished() until the next start().
    CheckResult& result() { return m_result; }

signals:
    // In the check's order; finished() comes last.
    void stepStarted(zelk::CheckStep step);
    // The controller answered; its address as the check normalised it.
    void connected(const QString& host);
    void logProgress(int received, int coming);
    void finished();

private:
    void runOnThread(const Work& work);
    // Calls f on the owner's thread, behind what was handed over before.
    template <class F> void toOwner(F&& f) {
        QMetaObject::invokeMethod(this, std::forward<F>(f), Qt::QueuedConnection);
    }

    int m_timeoutMs;
    QThread m_thread;
    QObject m_context; // moved to the thread: what runs there runs through it
    QMutex m_mutex;
    ControllerClient* m_client = nullptr; // of the check under way, guarded by m_mutex
    CheckCancel m_cancel;
    CheckResult m_result;
    bool m_running = false;
};

} // namespace zelk
