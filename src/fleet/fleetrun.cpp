#include "fleet/fleetrun.h"

#include "core/errors.h"

#include <QEventLoop>
#include <QMutex>
#include <QThread>

namespace zelk {

QString fleetProgressText(int done, int total) {
    return QStringLiteral("Prüfe %1 von %2...").arg(qMin(done + 1, total)).arg(total);
}

// A thread that loads one controller after the other; its client lives on it.
struct FleetRun::Worker {
    QThread thread;
    QObject context; // moved to the thread: what runs there runs through it
    QMutex mutex;
    ControllerClient* client = nullptr; // the load under way, guarded by mutex
    CheckCancel stopping;
    int index = -1;  // entry being loaded (owner's thread only)
    QString address; // its normalised address (owner's thread only)

    Worker() {
        context.moveToThread(&thread);
        thread.start();
    }
    ~Worker() {
        abort();
        thread.quit();
        thread.wait();
    }
    // From the owner's thread: the wait under way fails at once, and so does every later one.
    void abort() {
        stopping.request();
        QMutexLocker lock(&mutex);
        if (client)
            QMetaObject::invokeMethod(
                client, [c = client] { c->abortAll(); }, Qt::QueuedConnection);
    }
};

FleetRun::FleetRun(FleetOptions options, QObject* parent) : QObject(parent), m_options(std::move(options)) {
    if (m_options.archive && !m_options.writer) {
        m_ownWriter = std::make_unique<ArchiveWriter>();
        m_options.writer = m_ownWriter.get();
    }
}

FleetRun::~FleetRun() {
    for (auto& w : m_workers)
        w->abort();
    m_workers.clear(); // each waits for its thread
}

bool FleetRun::start(const PlantList& entries) {
    if (m_running) return false;
    m_entries = entries;
    m_summaries.clear();
    for (const PlantEntry& e : entries) {
        ControllerSummary s;
        s.entry = e;
        m_summaries << s;
    }
    m_pending.clear();
    for (int i = 0; i < entries.size(); ++i)
        m_pending.push_back(i);
    m_done = 0;
    m_stopped = false;
    m_running = true;
    const int want = qBound(1, m_options.parallel, qMax(1, int(entries.size())));
    while (int(m_workers.size()) < want)
        m_workers.push_back(std::make_unique<Worker>());
    for (auto& w : m_workers)
        w->stopping.reset();
    emit progress(0, total());
    // From the event loop, so the caller has connected and returned before the first result.
    QMetaObject::invokeMethod(this, &FleetRun::schedule, Qt::QueuedConnection);
    return true;
}

void FleetRun::stop() {
    if (!m_running || m_stopped) return;
    m_stopped = true;
    m_pending.clear();
    for (auto& w : m_workers)
        w->abort();
    bool busy = false;
    for (auto& w : m_workers)
        busy = busy || w->index >= 0;
    if (!busy) finish();
}

void FleetRun::schedule() {
    if (!m_running) return;
    if (m_pending.empty() && m_done == total()) { // nothing to check at all
        finish();
        return;
    }
    for (auto& wp : m_workers) {
        Worker* w = wp.get();
        if (w->index >= 0 || w->stopping.requested()) continue;
        // The next entry whose controller is not being asked already: the same address listed
        // twice is loaded twice, one after the other.
        auto it = m_pending.begin();
        for (; it != m_pending.end(); ++it) {
            const QString address = normalizeAddress(m_entries.at(*it).address).toLower();
            bool inFlight = false;
            for (auto& other : m_workers)
                inFlight = inFlight || (other->index >= 0 && other->address == address);
            if (!inFlight) break;
        }
        if (it == m_pending.end()) break;
        const int index = *it;
        m_pending.erase(it);
        w->index = index;
        w->address = normalizeAddress(m_entries.at(index).address).toLower();
        emit controllerStarted(index);
        const PlantEntry entry = m_entries.at(index);
        QMetaObject::invokeMethod(
            &w->context, [this, w, index, entry] { check(w, index, entry); }, Qt::QueuedConnection);
    }
}

// On the worker's thread: the controller's check, then what the caller does with its session.
void FleetRun::check(Worker* w, int index, const PlantEntry& entry) {
    ControllerSummary summary;
    QStringList lines;
    bool aborted = false;
    {
        ControllerClient client(m_options.timeoutMs);
        client.setProcessUserInput(false);
        {
            QMutexLocker lock(&w->mutex);
            w->client = &client;
        }
        ControllerCheck check;
        check.address = entry.address;
        check.choices = m_options.choices;
        check.versions = m_options.versions;
        check.archive = m_options.archive;
        check.writer = m_options.writer;
        check.settings = m_options.settings;
        check.entry = entry;
        check.cancel = &w->stopping;
        // The overview keeps what was read; the text mode writes a controller's files only from a
        // whole load.
        check.keepGoing = !m_options.withSession;
        CheckResult r = check.run(client);
        summary = r.summary;
        aborted = r.cancelled;
        if (r.ok() && m_options.withSession) {
            FleetLoad load{index, r.session, r.retrieval, summary, r.web, r.firmware, {}, {}};
            if (r.archive)
                load.archiveLines =
                    r.archive->failed() ? QStringList{r.archive->error} : consoleLines(r.archive->result);
            try {
                m_options.withSession(load);
            } catch (const std::exception& e) {
                summary.error = errorText(e);
                summary.status = fleetStatus(summary);
            }
            lines = load.lines;
        }
        QMutexLocker lock(&w->mutex);
        w->client = nullptr;
    }
    // The session is gone; only the summary travels back.
    QMetaObject::invokeMethod(
        this, [this, w, index, summary, lines, aborted] { onLoaded(w, index, summary, lines, aborted); },
        Qt::QueuedConnection);
}

void FleetRun::onLoaded(Worker* w, int index, const ControllerSummary& summary, const QStringList& lines,
                        bool aborted) {
    w->index = -1;
    w->address.clear();
    if (!aborted) {
        m_summaries[index] = summary;
        ++m_done;
        emit controllerDone(index, summary, lines);
        emit progress(m_done, total());
    }
    if (!m_stopped) schedule();
    bool busy = false;
    for (auto& other : m_workers)
        busy = busy || other->index >= 0;
    if (!busy && (m_stopped || m_pending.empty())) finish();
}

void FleetRun::finish() {
    if (!m_running) return;
    m_running = false;
    emit finished();
}

FleetSummaries
runFleet(const PlantList& entries, const FleetOptions& options,
         const std::function<void(int, const ControllerSummary&, const QStringList&)>& onDone) {
    FleetRun run(options);
    QEventLoop loop;
    QObject::connect(&run, &FleetRun::finished, &loop, &QEventLoop::quit);
    if (onDone) QObject::connect(&run, &FleetRun::controllerDone, &loop, onDone);
    if (!run.start(entries)) return {};
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return run.summaries();
}

} // namespace zelk
