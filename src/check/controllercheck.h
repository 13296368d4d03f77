#pragma once
// Checking one controller, the same for the window, "Alle prüfen" and every text-mode flow:
// connect, rinse statistics, temperatures, log, versions, archive, checks, summary.
#include "check/archivewriter.h"
#include "core/hygiene.h"
#include "core/overview.h"
#include "core/session.h"
#include "net/client.h"
#include "net/loadsequence.h"

#include <QDateTime>
#include <QStringList>
#include <atomic>
#include <exception>
#include <functional>
#include <optional>

namespace zelk {

// Wall-clock time to the second, without a zone, like the controller's own log times.
QDateTime wallClockNow();

// The checks of a period read back from the archive look back from its end, or from now while it
// lasts.
QDateTime archiveRetrieval(const QDate& to);

// "Lade Log... 120 von 500": what will really come, the controller's count but no more than the
// pages the limit asks for, and never less than what came already.
int logEntriesComing(int received, int count, int maxLog);

// A period read back from the archive, as the window, the report and the text mode show it.
struct ArchivePeriod {
    QDate from, to;
    std::vector<ArchiveGap> gaps;
    // "01.03.2026 bis 31.03.2026"
    QString text() const;
    // One "Lücke im Archiv: …" a gap.
    QStringList gapTexts() const;
};

// Reading creates no archive: a file that is not there is reported with missingText ("%1" is the
// archive as the user sees it) instead of being made empty.
Archive openArchiveToRead(const ArchiveTarget& target, const QString& missingText);

enum class CheckStep { Connect, Rinse, Temperature, Log, Versions, Archive, Checks };

// Asked from another thread than the check's: the check ends at its next step, its request under
// way fails at once.
class CheckCancel {
public:
    void request() { m_requested.store(true); }
    void reset() { m_requested.store(false); }
    bool requested() const { return m_requested.load(); }

private:
    std::atomic<bool> m_requested{false};
};

// Hooks of the caller, each may be left empty; they run on the check's thread.
struct CheckObserver {
    std::function<void(CheckStep)> stepStarts;
    // The controller answered; session.name and session.host are set.
    std::function<void(const Session&)> connected;
    // received of coming (logEntriesComing).
    std::function<void(int received, int coming)> logProgress;
};

// What a check came to. One failure policy: a failing load step ends the check (failure, error);
// the versions only fill a report's header, their failure leaves them empty; the archive never
// fails the load, its failure is its outcome's error.
struct CheckResult {
    Session session; // also what a failed check loaded before its failing step
    QDateTime attempted;
    QDateTime retrieval; // the load's wall-clock time; invalid when it failed
    QString web, firmware;
    std::optional<ArchiveOutcome> archive; // when merged and waited for
    HygieneSettings settings;
    // With an entry (the overview's row): the summary, of the load or of its failure.
    ControllerSummary summary;
    std::exception_ptr failure;
    QString error;
    bool cancelled = false;              // given up by a cancel or a client told to stop
    CheckStep step = CheckStep::Connect; // the step reached: the failing one when the check failed
    // With keepGoing: each part that failed ("Temperatur: HTTP 500"); their messages in error.
    QStringList failedParts;
    bool ok() const { return !failure; }
    // Inside a catch: the exception being handled is the failure; givenUp: by a cancel or a
    // client told to stop.
    void fail(bool givenUp);
    // The load's failure as it was thrown, for callers that report it as their own.
    void rethrow() const {
        if (failure) std::rethrow_exception(failure);
    }
};

// What to check and how.
struct ControllerCheck {
    QString address;
    LoadChoices choices;
    bool versions = false; // ask "/version" as well (a report's header)
    // Merged into the archive when set; with archived set, queued and not waited for (the window).
    std::optional<ArchiveDestination> archive;
    ArchiveWriter* writer = nullptr;
    ArchiveWriter::Done archived;
    // The checks once the controller's name is known; unset: those remembered for it.
    std::function<HygieneSettings(const QString& name, const QString& host)> settings;
    // Set: the result carries the summary of this entry.
    std::optional<PlantEntry> entry;
    const CheckCancel* cancel = nullptr;
    // A part (rinse statistics, temperatures, log) that fails once the controller answered is named
    // and the other parts are still read, for the overview; unset, the load is all or nothing.
    bool keepGoing = false;

    CheckResult run(ControllerClient& client, const CheckObserver& observer = {}) const;

private:
    void load(ControllerClient& client, CheckResult& r, const CheckObserver& observer) const;
    void loadParts(ControllerClient& client, CheckResult& r, const LoadObserver& steps) const;
    void askVersions(ControllerClient& client, CheckResult& r) const;
    void toArchive(CheckResult& r) const;
    void summarise(CheckResult& r) const;
};

} // namespace zelk
