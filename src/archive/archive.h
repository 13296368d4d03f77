#pragma once
// The archive database: opened and checked, its schema brought up to date, and one merge per load.
#include "archive/merge.h"
#include "archive/readback.h"
#include "archive/target.h"
#include "core/eval.h"
#include "core/session.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QSqlError>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSqlDriver;

namespace zelk {

// How long a merge waits for another program's write to finish.
constexpr int kArchiveWaitMs = 10000;
// How long the window's close lets a running merge go on before asking it to stop.
constexpr int kArchiveCloseWaitMs = 3000;
// How long one database step may take before it is broken off: a crafted or damaged archive
// must not hang the program.
constexpr int kArchiveStepMs = 30000;
// How long a PostgreSQL server may leave a step without any answer before the connection is cut
// (the request time-out's class): a little longer than the lock wait, so another program's lock
// ends with its own message first.
constexpr int kArchiveAnswerMs = kArchiveWaitMs + 2000;

// Asks an archive working on another thread to give up at its next step; what it started is
// rolled back. Shared between the one who asks (the window's close) and the archive.
class ArchiveStop {
public:
    void request() { m_requested.storeRelease(1); }
    bool requested() const { return m_requested.loadAcquire() != 0; }

private:
    QAtomicInt m_requested;
};

struct ArchiveLimits {
    int waitMs = kArchiveWaitMs; // for another program's lock
    int stepMs = kArchiveStepMs; // for each database step
    std::shared_ptr<const ArchiveStop> stop;
    int answerMs = kArchiveAnswerMs; // for a PostgreSQL server's answer to each step
};

class Archive {
public:
    // Opens the target, creates or migrates the schema. A file that is not an archive of this
    // program, or is damaged, is refused untouched; failures throw ZelkError in German.
    // A second writer waits waitMs for the first one's lock, then fails clearly.
    // Before anything is read or written, the file's schema must be exactly the tables and
    // indexes of a version this program knows; anything else is refused untouched.
    explicit Archive(const ArchiveTarget& target, int waitMs = kArchiveWaitMs);
    Archive(const ArchiveTarget& target, const ArchiveLimits& limits);
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // Adds what the session's load brings that the archive does not hold yet, in one
    // transaction: all of it or, on any failure, nothing.
    MergeResult merge(const Session& session, const QDateTime& retrieval);

    // One controller's history from one day to another (both included), as a controller load
    // fills the data set: rinses summed per day, month or year, temperatures per hour or as
    // daily means, and every timed event of the period (so the log charts count them all).
    // Unknown name or from after to: ZelkError in German.
    // The events of a period as one line each; only in the text mode's summary, their tally:
    // how many, and how many of each category.
    enum class Events { Every, Tally };
    struct Reading {
        Events events = Events::Every;
        // The hourly readings behind daily means, which only the limit checks look at.
        bool hoursBehindDays = true;
    };
    // Each category as the archive spells it, with its number of events, in the order a log
    // kept newest first names them first.
    struct EventTally {
        qint64 count = 0;
        CategoryCounts categories;
    };
    struct Loaded {
        Session session; // with Events::Tally without a log
        ArchiveGrain grain;
        std::vector<ArchiveGap> gaps; // those that touch the period
        EventTally tally;             // with Events::Tally
    };
    Loaded load(const QString& name, const QDate& from, const QDate& to, const Reading& reading) const;
    Loaded load(const QString& name, const QDate& from, const QDate& to) const {
        return load(name, from, to, Reading());
    }

    // The controllers the archive knows, by name, with the first and last day it holds data of
    // (invalid dates for one without any).
    struct Known {
        QString name;
        QDate first, last;
    };
    std::vector<Known> controllers() const;

    int schemaVersion() const;
    // Called at each step of a merge; a test throws from it to break a merge midway.
    void setStepHook(std::function<void(const char* step)> hook) { m_hook = std::move(hook); }
    // The limit of each following database step, e.g. a test's short one.
    void setStepLimit(int ms);

    struct Guard;

private:
    void checkSqliteFile();
    void migrate();
    void checkSchema(int version) const;
    [[noreturn]] void fail(const QString& what, const QString& detail) const;
    // The German reason of a failed read or write where its cause is known (a full disk, a
    // damaged file as SQLite's own check finds it), else `what`.
    QString failureReason(const QString& what, const QSqlError& e) const;
    [[noreturn]] void failOn(const QString& what, const QSqlError& e) const;
    bool looksDamaged(const QSqlError& e) const;
    void open(const QString& driver, int answerMs);
    void watchServer(QSqlDriver* driver, int answerMs);
    QString serverText() const;

    ArchiveTarget m_target;
    int m_waitMs;
    QString m_connection;
    std::function<void(const char*)> m_hook;
    // SQLite's count of schema changes when the schema was last found to be the program's own.
    std::optional<qint64> m_checkedSchemaVersion;
    std::unique_ptr<Guard> m_guard;
};

// The schema version this program writes.
int currentArchiveVersion();

// Why this build cannot reach a PostgreSQL archive (its driver is missing), or an empty text.
QString postgresUnavailableText();

} // namespace zelk
