/*
 * Carries out one controller check. run goes through load (all at once, or part by part with
 * keepGoing), then versions, the archive merge and the summary. It records each step in r.step, so
 * a failure names where it stopped. A cancel is noticed at the start of each load step, where
 * ensureGoingOn aborts the client's requests and throws. CheckResult::fail turns the exception
 * being handled into the result's error text and prefixes the failing part. Around this sit
 * helpers for the wall-clock time, log progress, archive period texts and opening an archive only
 * to read it.
 */
#include "check/controllercheck.h"

#include "core/errors.h"
#include "files/settings.h"

#include <QFileInfo>
#include <algorithm>

namespace zelk {

QDateTime wallClockNow() {
    const QDateTime now = QDateTime::currentDateTime();
    // Milliseconds are dropped and the local date and time are labelled UTC without conversion, so
    // the value compares directly with the controller's zone-less log times.
    return QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()), Qt::UTC);
}

QDateTime archiveRetrieval(const QDate& to) {
    // With to yesterday this is yesterday 23:59:59; with to today or later it is now.
    return std::min(wallClockNow(), QDateTime(to, QTime(23, 59, 59), Qt::UTC));
}

int logEntriesComing(int received, int count, int maxLog) {
    const int limit = logRequestLimit(maxLog);
    // Say the limit comes to 500: count 0 (not told) gives 500, count 120 gives 120, and received
    // 130 against count 120 gives 130.
    return std::max(received, count > 0 ? std::min(count, limit) : limit);
}

QString ArchivePeriod::text() const {
    const QString day = QStringLiteral("dd.MM.yyyy");
    return QStringLiteral("%1 bis %2").arg(from.toString(day), to.toString(day));
}

QStringList ArchivePeriod::gapTexts() const {
    QStringList out;
    for (const ArchiveGap& g : gaps)
        out << gapText(g);
    return out;
}

Archive openArchiveToRead(const ArchiveTarget& target, const QString& missingText) {
    // Only a SQLite file can be checked here; other engines are opened as they are.
    if (target.engine == ArchiveTarget::Engine::Sqlite && !QFileInfo::exists(target.file))
        throw ZelkError(missingText.arg(target.display()), "openArchiveToRead");
    // Opening would write the schema into it, and reading creates nothing.
    if (target.engine == ArchiveTarget::Engine::Sqlite && QFileInfo(target.file).size() == 0)
        throw ZelkError(QStringLiteral("Archiv „%1“: Die Datei ist leer, sie enthält noch kein Archiv.")
                            .arg(target.display()),
                        "openArchiveToRead");
    return Archive(target);
}

namespace {

CheckStep checkStepOf(LoadStep s) {
    switch (s) {
    case LoadStep::Connect:
        return CheckStep::Connect;
    case LoadStep::Rinse:
        return CheckStep::Rinse;
    case LoadStep::Temperature:
        return CheckStep::Temperature;
    case LoadStep::Log:
        // Log leaves the switch, so the return below also covers every other value.
        break;
    }
    return CheckStep::Log;
}

// "Spülstatistik", "Temperatur", "Log": the part a failure names; empty for the other steps.
QString partName(CheckStep s) {
    switch (s) {
    case CheckStep::Rinse:
        return QStringLiteral("Spülstatistik");
    case CheckStep::Temperature:
        return QStringLiteral("Temperatur");
    case CheckStep::Log:
        return QStringLiteral("Log");
    default:
        return QString();
    }
}

void ensureGoingOn(const CheckCancel* cancel, ControllerClient& client) {
    // No cancel object means the check can never be cancelled.
    if (!cancel || !cancel->requested()) return;
    // Outstanding requests are aborted before throwing, so none keeps running after the check
    // ends.
    client.abortAll();
    throw ZelkError(QStringLiteral("Laden abgebrochen."), "ControllerCheck::run");
}

} // namespace

void CheckResult::fail(bool givenUp) {
    // Must run inside a catch; the exception being handled becomes the failure.
    failure = std::current_exception();
    QString where;
    try {
        std::rethrow_exception(failure);
    } catch (const ZelkError& e) {
        error = errorText(e);
        where = e.where();
    } catch (const std::exception& e) {
        error = errorText(e);
    } catch (...) {
        error = QStringLiteral("Unbekannter Fehler.");
    }
    retrieval = QDateTime();
    cancelled = givenUp;
    // The part is prefixed only for a real failure, not a cancel. The failure is rebuilt with the
    // prefixed message and the original where, which stays empty for exceptions that are not
    // ZelkError.
    if (const QString part = partName(step); !part.isEmpty() && !cancelled) {
        // The part that failed, for the window's message and the text mode's line.
        error = part + QStringLiteral(": ") + error;
        failure = std::make_exception_ptr(ZelkError(error, where));
    }
}

void ControllerCheck::load(ControllerClient& client, CheckResult& r, const CheckObserver& observer) const {
    LoadObserver steps;
    // Each step first checks the cancel, so a cancel ends the check before the next step starts.
    // r.step is set before the observer hears of it.
    steps.stepStarts = [&](LoadStep s) {
        ensureGoingOn(cancel, client);
        r.step = checkStepOf(s);
        if (observer.stepStarts) observer.stepStarts(r.step);
    };
    steps.connected = [&](const QString&) {
        if (observer.connected) observer.connected(r.session);
    };
    if (observer.logProgress)
        steps.logProgress = [&](int received, int count) {
            // The raw count is turned into what will really come before the caller sees it.
            observer.logProgress(received, logEntriesComing(received, count, choices.maxLog));
        };
    if (keepGoing)
        loadParts(client, r, steps);
    else
        loadAll(client, r.session, address, choices, steps);
    // Reached only when the load did not throw, so a failed load leaves retrieval invalid.
    r.retrieval = wallClockNow();
    r.session.retrieved = r.retrieval; // kept in a saved session
}

void ControllerCheck::loadParts(ControllerClient& client, CheckResult& r, const LoadObserver& steps) const {
    // Connect is outside the per-part catch: a controller that does not answer still ends the
    // whole check.
    steps.stepStarts(LoadStep::Connect);
    const QString name = connectHost(client, r.session, address);
    if (steps.connected) steps.connected(name);
    const std::pair<LoadStep, std::function<void()>> parts[] = {
        {LoadStep::Rinse, [&] { loadSpuel(client, r.session, choices.rinsePeriod); }},
        {LoadStep::Temperature, [&] { loadTemp(client, r.session, choices.tempRange); }},
        {LoadStep::Log, [&] { loadLog(client, r.session, choices.maxLog, steps.logProgress); }}};
    for (const auto& [step, read] : parts) {
        steps.stepStarts(step);
        try {
            read();
        } catch (const ZelkError& e) {
            // A cancel or a stopping client is rethrown, so the check ends as cancelled instead of
            // naming a part.
            if (client.isQuitting() || (cancel && cancel->requested())) throw;
            const auto* request = dynamic_cast<const RequestError*>(&e);
            const QString part = partName(r.step) + QStringLiteral(": ");
            // partName uses r.step, set by stepStarts for this part. For example, a temperature
            // failure adds "Temperatur: " plus the first line of its message, on a new line after
            // earlier failures.
            r.error += (r.error.isEmpty() ? QString() : QStringLiteral("\n")) + part +
                       e.message().section(QLatin1Char('\n'), 0, 0);
            r.failedParts << part +
                                 (request ? request->brief() : e.message().section(QLatin1Char('\n'), 0, 0));
        }
    }
}

void ControllerCheck::askVersions(ControllerClient& client, CheckResult& r) const {
    try {
        // Any failure here is swallowed and leaves web and firmware as they were.
        const ControllerVersions v =
            parseVersions(getJson(client, r.session.host, QStringLiteral("/version")).toObject());
        r.web = v.web.value_or(QString());
        r.firmware = v.firmware.value_or(QString());
    } catch (const std::exception&) {
        // A controller that does not tell them still gets its report.
    }
}

void ControllerCheck::toArchive(CheckResult& r) const {
    if (archived) {
        // Queued with the callback: r.archive stays unset, so the summary gets no archive note.
        writer->merge(*archive, r.session, r.retrieval, archived);
        return;
    }
    r.archive = writer->mergeAndWait(*archive, r.session, r.retrieval);
}

void ControllerCheck::summarise(CheckResult& r) const {
    // The settings are looked up only now, once the load has filled in the controller's name and
    // host.
    r.settings = settings ? settings(r.session.name, r.session.host)
                          : readHygieneSettings(r.session.name, r.session.host);
    if (!entry) return;
    r.summary = summarize(*entry, r.session, r.settings, r.retrieval);
    if (!r.failedParts.isEmpty()) {
        // The joined part names come first, then a newline and the collected messages; the status
        // is recomputed to reflect the failed parts.
        r.summary.failedParts = r.failedParts.join(QStringLiteral("; ")) + QLatin1Char('\n') + r.error;
        r.summary.status = fleetStatus(r.summary);
    }
    if (r.archive) {
        r.summary.note = r.archive->failed() ? r.archive->error : statusText(r.archive->result);
        r.summary.noteIsError = r.archive->failed();
    }
}

CheckResult ControllerCheck::run(ControllerClient& client, const CheckObserver& observer) const {
    CheckResult r;
    r.attempted = wallClockNow();
    const auto step = [&](CheckStep s) {
        r.step = s;
        if (observer.stepStarts) observer.stepStarts(s);
    };
    try {
        load(client, r, observer);
        if (versions) {
            step(CheckStep::Versions);
            askVersions(client, r);
        }
        // A load with any failed part is not merged into the archive.
        if (archive && writer && r.failedParts.isEmpty()) {
            step(CheckStep::Archive);
            toArchive(r);
        }
        step(CheckStep::Checks);
        summarise(r);
    } catch (...) {
        // Settings, summary and archive outcome from before the throw are kept; fail replaces the
        // error and invalidates retrieval.
        r.fail(client.isQuitting() || (cancel && cancel->requested()));
        if (entry && !r.cancelled) {
            // A controller that answered before a later step failed keeps its name.
            PlantEntry named = *entry;
            // Without an answer the entry's own name stays.
            if (!r.session.name.isEmpty()) named.name = r.session.name;
            r.summary = failedSummary(named, r.error, r.attempted);
        }
    }
    return r;
}

} // namespace zelk
