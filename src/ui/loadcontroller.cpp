/*
 * Guards the window's actions with busy, scanning, quitting and cancel flags. beginWait and
 * endWait bracket loads and scans, switching the wait cursor or the scanning state and emitting
 * their signals, while Import and Save run without a wait. run executes synchronous work and
 * routes any exception through failed and report; startLoad hands the work to a CheckJob, and
 * loadFinished applies or reports its result. stop and quit set flags and abort the job or cancel
 * the scan.
 */
#include "ui/loadcontroller.h"

#include "core/errors.h"
#include "ui/dialogs.h"

#include <QApplication>

namespace zelk {

LoadController::LoadController(WindowDialogs& dialogs, int timeoutMs, QObject* parent)
    : QObject(parent), m_dialogs(dialogs), m_job(new CheckJob(timeoutMs, this)) {
    connect(m_job, &CheckJob::stepStarted, this, &LoadController::stepStarted);
    connect(m_job, &CheckJob::connected, this, &LoadController::connected);
    connect(m_job, &CheckJob::logProgress, this, &LoadController::logProgress);
    connect(m_job, &CheckJob::finished, this, &LoadController::loadFinished);
}

bool LoadController::beginWait(Kind kind) {
    // Only one wait runs at a time across both kinds: a scan is refused while a load is busy, and
    // the other way round.
    if (m_busy || m_scanning || m_quitting) return false;
    if (kind == Kind::Load) {
        m_busy = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        emit busyChanged(true);
    } else {
        m_scanning = true;
        m_scan.cancel = false;
        emit scanningChanged(true);
    }
    return true;
}

void LoadController::endWait(Kind kind) {
    if (kind == Kind::Load) {
        // Cleared here so the next load's failures are reported again.
        m_loadCancelled = false;
        m_busy = false;
        QApplication::restoreOverrideCursor();
        emit busyChanged(false);
    } else {
        m_scanning = false;
        emit scanningChanged(false);
    }
    if (m_quitting) emit quitRequested();
}

void LoadController::run(Kind kind, const std::function<void()>& work) {
    const bool waits = kind == Kind::Load || kind == Kind::Scan;
    if (waits && !beginWait(kind)) return;
    try {
        work();
    } catch (const std::exception& e) {
        failed(kind, errorText(e));
    } catch (...) {
        failed(kind, QStringLiteral("Unbekannter Fehler."));
    }
    if (waits) endWait(kind);
}

bool LoadController::startLoad(CheckJob::Work work, std::function<void(CheckResult&)> apply) {
    if (!beginWait(Kind::Load)) return false;
    m_apply = std::move(apply);
    return m_job->start(std::move(work));
}

void LoadController::loadFinished() {
    CheckResult& r = m_job->result();
    // The callback is taken out and cleared whatever the outcome, so it never runs for a later
    // load.
    const auto apply = std::move(m_apply);
    m_apply = nullptr;
    if (!r.ok()) {
        failed(Kind::Load, r.error);
    } else if (!m_quitting) {
        try {
            apply(r);
        } catch (const std::exception& e) {
            failed(Kind::Load, errorText(e));
        }
    }
    endWait(Kind::Load);
}
void LoadController::failed(Kind kind, const QString& message) {
    if (m_quitting) return;
    // A failure after the user pressed Stopp shows only "Laden abgebrochen." instead of the error
    // text.
    if (kind == Kind::Load && m_loadCancelled)
        emit statusText(QStringLiteral("Laden abgebrochen."));
    else
        report(kind, message);
}

void LoadController::report(Kind kind, const QString& message) {
    switch (kind) {
    case Kind::Load:
    case Kind::Scan:
        // The status line has room for one line; the box shows the hints below it.
        emit statusText(QStringLiteral("Fehler: ") + message.section(QLatin1Char('\n'), 0, 0));
        m_dialogs.warn(message);
        break;
    case Kind::Import:
        m_dialogs.warn(message);
        break;
    case Kind::Save:
        m_dialogs.plain(message);
        break;
    }
}

void LoadController::cancelScan() {
    if (!m_scanning || m_scan.cancel) return;
    m_scan.cancel = true;
    // Probes already sent still finish or time out.
    emit statusText(QStringLiteral("Suche wird beendet..."));
}

void LoadController::stop() {
    if (m_busy) {
        // A second Stopp, or a Stopp after closing, changes nothing more.
        if (m_quitting || m_loadCancelled) return;
        m_loadCancelled = true;
        m_job->abort();
    } else if (m_scanning) {
        cancelScan();
    }
}

bool LoadController::quit() {
    m_quitting = true;
    m_scan.quitting = true;
    m_job->abort();
    return m_busy || m_scanning;
}

} // namespace zelk
