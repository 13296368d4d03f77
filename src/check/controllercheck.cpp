#include "check/controllercheck.h"

#include "core/errors.h"
#include "files/settings.h"

#include <QFileInfo>
#include <algorithm>

namespace zelk {

QDateTime wallClockNow() {
    const QDateTime now = QDateTime::currentDateTime();
    return QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()), Qt::UTC);
}

QDateTime archiveRetrieval(const QDate& to) {
    return std::min(wallClockNow(), QDateTime(to, QTime(23, 59, 59), Qt::UTC));
}

int logEntriesComing(int received, int count, int maxLog) {
    const int limit = logRequestLimit(maxLog);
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
    if (target.engine == ArchiveTarget::Engine::Sqlite && !QFileInfo::exists(target.file))
        throw ZelkError(missingText.arg(target.display()), "openArchiveToRead");
    return Archive(target);
}

void CheckResult::fail(bool givenUp) {
    failure = std::current_exception();
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        error = errorText(e);
    } catch (...) {
        error = QStringLiteral("Unbekannter Fehler.");
    }
    retrieval = QDateTime();
    cancelled = givenUp;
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
        break;
    }
    return CheckStep::Log;
}

void ensureGoingOn(const CheckCancel* cancel, ControllerClient& client) {
    if (!cancel || !cancel->requested()) return;
    client.abortAll();
    throw ZelkError(QStringLiteral("Laden abgebrochen."), "ControllerCheck::run");
}

} // namespace

void ControllerCheck::load(ControllerClient& client, CheckResult& r, const CheckObserver& observer) const {
    LoadObserver steps;
    steps.stepStarts = [&](LoadStep s) {
        ensureGoingOn(cancel, client);
        if (observer.stepStarts) observer.stepStarts(checkStepOf(s));
    };
    steps.connected = [&](const QString&) {
        if (observer.connected) observer.connected(r.session);
    };
    if (observer.logProgress)
        steps.logProgress = [&](int received, int count) {
            observer.logProgress(received, logEntriesComing(received, count, choices.maxLog));
        };
    loadAll(client, r.session, address, choices, steps);
    r.retrieval = wallClockNow();
    r.session.retrieved = r.retrieval; // kept in a saved session
}

void ControllerCheck::askVersions(ControllerClient& client, CheckResult& r) const {
    try {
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
        writer->merge(*archive, r.session, r.retrieval, archived);
        return;
    }
    r.archive = writer->mergeAndWait(*archive, r.session, r.retrieval);
}

void ControllerCheck::summarise(CheckResult& r) const {
    r.settings = settings ? settings(r.session.name, r.session.host)
                          : readHygieneSettings(r.session.name, r.session.host);
    if (!entry) return;
    r.summary = summarize(*entry, r.session, r.settings, r.retrieval);
    if (r.archive) {
        r.summary.note = r.archive->failed() ? r.archive->error : statusText(r.archive->result);
        r.summary.noteIsError = r.archive->failed();
    }
}

CheckResult ControllerCheck::run(ControllerClient& client, const CheckObserver& observer) const {
    CheckResult r;
    r.attempted = wallClockNow();
    const auto step = [&](CheckStep s) {
        if (observer.stepStarts) observer.stepStarts(s);
    };
    try {
        load(client, r, observer);
        if (versions) {
            step(CheckStep::Versions);
            askVersions(client, r);
        }
        if (archive && writer) {
            step(CheckStep::Archive);
            toArchive(r);
        }
        step(CheckStep::Checks);
        summarise(r);
    } catch (...) {
        r.fail(client.isQuitting() || (cancel && cancel->requested()));
        if (entry && !r.cancelled) {
            // A controller that answered before a later step failed keeps its name.
            PlantEntry named = *entry;
            if (!r.session.name.isEmpty()) named.name = r.session.name;
            r.summary = failedSummary(named, r.error, r.attempted);
        }
    }
    return r;
}

} // namespace zelk
