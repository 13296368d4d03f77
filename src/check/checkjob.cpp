/*
 * Runs one check at a time on a thread of its own and reports back on the owner's thread. start
 * queues the work to the context object living on that thread. runOnThread builds a fresh client
 * and publishes it under m_mutex so abort can reach it. It forwards the observer's hooks through
 * toOwner, then hands the result over the same way. m_result and m_running are written from the
 * owner's thread, except when start runs outside it, so isRunning and result() agree with the
 * signals already delivered.
 */
#include "check/checkjob.h"

namespace zelk {

CheckJob::CheckJob(int timeoutMs, QObject* parent) : QObject(parent), m_timeoutMs(timeoutMs) {
    m_context.moveToThread(&m_thread);
    m_thread.start();
}

CheckJob::~CheckJob() {
    abort();
    m_thread.quit();
    m_thread.wait();
}

bool CheckJob::start(Work work) {
    // m_running is cleared only by the queued hand-over at the end of runOnThread, so a start
    // before finished() has been delivered is refused.
    if (m_running) return false;
    m_running = true;
    // Cleared before the work is queued, so an abort of the previous check does not end the new
    // one at its first step.
    m_cancel.reset();
    m_result = CheckResult();
    QMetaObject::invokeMethod(
        &m_context, [this, work = std::move(work)] { runOnThread(work); }, Qt::QueuedConnection);
    return true;
}

CheckJob::Work CheckJob::check(ControllerCheck check) {
    return
        [check](ControllerClient& client, const CheckObserver& observer, const CheckCancel& cancel) mutable {
            // The lambda's own copy of the check points at the job's CheckCancel, which outlives
            // every run.
            check.cancel = &cancel;
            return check.run(client, observer);
        };
}

void CheckJob::abort() {
    // Requested first: a check that has not yet published its client still sees the request once
    // it does.
    m_cancel.request();
    QMutexLocker lock(&m_mutex);
    if (m_client)
        QMetaObject::invokeMethod(
            m_client, [c = m_client] { c->abortAll(); }, Qt::QueuedConnection);
}

// On the job's thread. A fresh client each time: an aborted check leaves nothing behind for the
// next one.
void CheckJob::runOnThread(const Work& work) {
    CheckResult r;
    {
        ControllerClient client(m_timeoutMs);
        client.setProcessUserInput(false);
        {
            QMutexLocker lock(&m_mutex);
            m_client = &client;
        }
        // Aborted before the client was there to be told.
        if (m_cancel.requested()) client.abortAll();
        CheckObserver observer;
        observer.stepStarts = [this](CheckStep step) { toOwner([this, step] { emit stepStarted(step); }); };
        observer.connected = [this](const Session& s) {
            toOwner([this, host = s.host] { emit connected(host); });
        };
        observer.logProgress = [this](int received, int coming) {
            toOwner([this, received, coming] { emit logProgress(received, coming); });
        };
        try {
            r = work(client, observer, m_cancel);
        } catch (...) {
            // fail reads the exception being handled, so it has to be called inside this catch.
            r.fail(client.isQuitting() || m_cancel.requested());
        }
        QMutexLocker lock(&m_mutex);
        // Cleared while the client still exists, so abort never queues a call on a destroyed
        // client.
        m_client = nullptr;
    }
    toOwner([this, r = std::move(r)]() mutable {
        m_result = std::move(r);
        m_running = false;
        emit finished();
    });
}

} // namespace zelk
