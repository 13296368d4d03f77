#include "check/archivewriter.h"

#include "core/errors.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

namespace zelk {

ArchiveDestination ArchiveDestination::parse(const QString& text) {
    ArchiveDestination d;
    try {
        d.target = parseArchiveTarget(text);
    } catch (const std::exception& e) {
        d.problem = errorText(e);
    }
    return d;
}

namespace {

bool sameTarget(const ArchiveTarget& a, const ArchiveTarget& b) {
    return a.engine == b.engine && a.file == b.file && a.host == b.host && a.port == b.port &&
           a.user == b.user && a.database == b.database && a.connectOptions() == b.connectOptions();
}

} // namespace

struct ArchiveWriter::Impl {
    QThread thread;
    QObject context; // lives on the thread: what runs there runs through it
    int waitMs = kArchiveWaitMs;
    int stepMs = kArchiveStepMs;
    // Writer's thread only: the open archive and the stop it was opened with.
    std::unique_ptr<Archive> archive;
    std::optional<ArchiveTarget> openTarget;
    std::shared_ptr<ArchiveStop> stop = std::make_shared<ArchiveStop>();
    // Merges handed in and not yet ended.
    QMutex mutex;
    QWaitCondition idle;
    int pending = 0;

    // On the writer's thread. A failed merge closes the archive: the next one opens it afresh,
    // so a connection that broke is not kept.
    ArchiveOutcome run(const ArchiveDestination& to, const Session& session, const QDateTime& retrieval) {
        ArchiveOutcome out;
        if (!to.target) {
            out.error = to.problem;
            return out;
        }
        try {
            if (!archive || !openTarget || !sameTarget(*openTarget, *to.target)) {
                close();
                archive = std::make_unique<Archive>(*to.target, ArchiveLimits{waitMs, stepMs, stop});
                openTarget = to.target;
            }
            out.result = archive->merge(session, retrieval);
        } catch (const std::exception& e) {
            out.error = errorText(e);
        } catch (...) {
            out.error = QStringLiteral("Archiv: Unbekannter Fehler.");
        }
        if (out.failed()) close();
        return out;
    }

    void close() {
        archive.reset();
        openTarget.reset();
    }

    // From another thread: runs f on the writer's thread and waits for it.
    void onThread(const std::function<void()>& f) {
        QMetaObject::invokeMethod(&context, f, Qt::BlockingQueuedConnection);
    }

    void ended() {
        QMutexLocker lock(&mutex);
        --pending;
        idle.wakeAll();
    }
};

ArchiveWriter::ArchiveWriter(int waitMs, int stepMs) : m(std::make_unique<Impl>()) {
    m->waitMs = waitMs;
    m->stepMs = stepMs;
    m->context.moveToThread(&m->thread);
    m->thread.start();
}

ArchiveWriter::~ArchiveWriter() {
    waitForDone();
    // The connection belongs to the thread that opened it.
    m->onThread([impl = m.get()] { impl->close(); });
    m->thread.quit();
    m->thread.wait();
}

void ArchiveWriter::merge(const ArchiveDestination& to, Session session, const QDateTime& retrieval,
                          Done done) {
    {
        QMutexLocker lock(&m->mutex);
        ++m->pending;
    }
    QMetaObject::invokeMethod(
        &m->context,
        [impl = m.get(), to, session = std::move(session), retrieval, done = std::move(done)] {
            const ArchiveOutcome out = impl->run(to, session, retrieval);
            if (done) done(out);
            impl->ended();
        },
        Qt::QueuedConnection);
}

ArchiveOutcome ArchiveWriter::mergeAndWait(const ArchiveDestination& to, const Session& session,
                                           const QDateTime& retrieval) {
    ArchiveOutcome out;
    {
        QMutexLocker lock(&m->mutex);
        ++m->pending;
    }
    // The caller waits, so its session is merged in place, without a copy.
    m->onThread([impl = m.get(), &to, &session, &retrieval, &out] {
        out = impl->run(to, session, retrieval);
        impl->ended();
    });
    return out;
}

bool ArchiveWriter::waitForDone(int ms) {
    QDeadlineTimer deadline = ms < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(ms);
    QMutexLocker lock(&m->mutex);
    while (m->pending > 0)
        if (!m->idle.wait(&m->mutex, deadline)) return m->pending == 0;
    return true;
}

void ArchiveWriter::finish(int ms) {
    if (waitForDone(ms)) return;
    m->stop->request();
    waitForDone();
    // The archive keeps the stop it was opened with: a later merge opens it anew.
    m->onThread([impl = m.get()] {
        impl->close();
        impl->stop = std::make_shared<ArchiveStop>();
    });
}

} // namespace zelk
