#pragma once
// The process's one writer into the archive: a thread of its own holding one open archive,
// opened and migrated once, merges taken in the order they are handed in.
#include "archive/archive.h"
#include "archive/target.h"
#include "core/session.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace zelk {

// What a merge came to: its result, or the message of its failure (the load stands either way).
struct ArchiveOutcome {
    MergeResult result;
    QString error;
    bool failed() const { return !error.isEmpty(); }
};

// The archive a flow was asked to fill, parsed once: the target, or why the text names none
// (said where each merge would have been, as a merge's own failure).
struct ArchiveDestination {
    std::optional<ArchiveTarget> target;
    QString problem;
    static ArchiveDestination parse(const QString& text);
};

class ArchiveWriter {
public:
    explicit ArchiveWriter(int waitMs = kArchiveWaitMs, int stepMs = kArchiveStepMs);
    // Waits for the merges handed in; the archive closes on its own thread.
    ~ArchiveWriter();
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    using Done = std::function<void(const ArchiveOutcome&)>;
    // Queues a merge of the session (copied); done runs on the writer's thread.
    void merge(const ArchiveDestination& to, Session session, const QDateTime& retrieval, Done done);
    // Merges and waits for it (from any thread but the writer's own).
    ArchiveOutcome mergeAndWait(const ArchiveDestination& to, const Session& session,
                                const QDateTime& retrieval);
    // Waits for every merge handed in so far; false when ms (-1: no limit) ran out first.
    bool waitForDone(int ms = -1);
    // Closing: the merges get ms to end, then the running one is broken off and rolled back.
    void finish(int ms);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace zelk
