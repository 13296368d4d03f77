#include "ui/loadcontroller.h"

#include "core/errors.h"
#include "net/client.h"
#include "ui/dialogs.h"

#include <QApplication>

namespace zelk {

LoadController::LoadController(WindowDialogs& dialogs, ControllerClient& client, QObject* parent)
    : QObject(parent), m_dialogs(dialogs), m_client(client) {}

void LoadController::run(Kind kind, const std::function<void()>& work) {
    const bool waits = kind == Kind::Load || kind == Kind::Scan;
    if (waits) {
        if (m_busy || m_scanning || m_quitting) return;
        if (kind == Kind::Load) {
            m_busy = true;
            QApplication::setOverrideCursor(Qt::WaitCursor);
            emit busyChanged(true);
        } else {
            m_scanning = true;
            m_scan.cancel = false;
            emit scanningChanged(true);
        }
    }
    try {
        work();
    } catch (const std::exception& e) {
        failed(kind, errorText(e));
    } catch (...) {
        failed(kind, QStringLiteral("Unbekannter Fehler."));
    }
    if (!waits) return;
    if (kind == Kind::Load) {
        // A stop only gave up the load's requests; the next load asks again.
        if (m_loadCancelled && !m_quitting) m_client.resetQuitting();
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

void LoadController::failed(Kind kind, const QString& message) {
    if (m_quitting) return;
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
        if (m_quitting || m_loadCancelled) return;
        m_loadCancelled = true;
        m_client.abortAll();
    } else if (m_scanning) {
        cancelScan();
    }
}

bool LoadController::quit() {
    m_quitting = true;
    m_scan.quitting = true;
    m_client.abortAll();
    return m_busy || m_scanning;
}

} // namespace zelk
