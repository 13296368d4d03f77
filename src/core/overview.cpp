/*
 * Builds one ControllerSummary per controller, either from a loaded session or from a failed load,
 * and supplies the texts, status rule and sort order the overview shows. summarize first decides
 * whether the data is current, then runs the stagnation check. It counts rinses and errors only
 * for current data, takes day-range temperature extremes, then builds the finding texts.
 * fleetStatus runs last, because it reads the error, the failed parts, the retrieval time, the
 * findings, the error count and the stale reason. The controller's own present is judged from the
 * newest rinse-statistics label and the newest log entry, each allowed one hour of difference from
 * the retrieval time.
 */
#include "core/overview.h"

#include "core/console.h"
#include "core/eval.h"
#include "core/numfmt.h"

#include <QRegularExpression>

namespace zelk {

QString fleetStatusText(FleetStatus status) {
    switch (status) {
    case FleetStatus::Ok:
        return QStringLiteral("OK");
    case FleetStatus::Hint:
        return QStringLiteral("Hinweis");
    case FleetStatus::Error:
        return QStringLiteral("Fehler");
    // NotChecked, and any value outside the enum, reaches the return after the switch.
    case FleetStatus::NotChecked:
        break;
    }
    return QStringLiteral("nicht geprüft");
}

int fleetStatusRank(FleetStatus status) {
    switch (status) {
    case FleetStatus::Error:
        return 0;
    case FleetStatus::Hint:
        return 1;
    case FleetStatus::NotChecked:
        return 2;
    case FleetStatus::Ok:
        break;
    }
    return 3;
}

FleetStatus fleetStatus(const ControllerSummary& s) {
    // The order of these tests sets precedence: a failure outranks everything, an unchecked entry
    // outranks hints, and stale data alone is enough for Hinweis.
    if (!s.error.isEmpty() || !s.failedParts.isEmpty()) return FleetStatus::Error;
    if (!s.retrieved.isValid()) return FleetStatus::NotChecked;
    if (!s.stagnationFinding.isEmpty() || !s.limitFinding.isEmpty() || s.errors7d > 0 ||
        !s.staleReason.isEmpty())
        return FleetStatus::Hint;
    return FleetStatus::Ok;
}

QString stagnationColumnText(const ControllerSummary& s) {
    // Failed or unchecked controllers get an empty cell rather than "keine".
    if (!s.answered()) return {};
    return s.stagnationFinding.isEmpty() ? QStringLiteral("keine") : s.stagnationFinding;
}

QString limitColumnText(const ControllerSummary& s) {
    if (!s.answered()) return {};
    if (!s.limitFinding.isEmpty()) return s.limitFinding;
    return !s.settings.limit.active() ? QStringLiteral("kein Grenzwert") : QStringLiteral("eingehalten");
}

QString overviewStamp(const QDateTime& t) {
    return t.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

QString rinseCountNote() {
    return QStringLiteral("Spülungen 24 h: Spülungen, die in den 24 Stunden bis zum Abruf begonnen haben; "
                          "Beginn und „Dauer“-Zeile einer Spülung zählen als eine.");
}

bool fleetLess(const ControllerSummary& a, const ControllerSummary& b) {
    const int ra = fleetStatusRank(a.status), rb = fleetStatusRank(b.status);
    if (ra != rb) return ra < rb;
    const int byName = compareNames(a.displayName(), b.displayName());
    if (byName != 0) return byName < 0;
    // The address, compared in any case, breaks ties between equal names.
    return QString::compare(a.entry.address, b.entry.address, Qt::CaseInsensitive) < 0;
}

namespace {

// "Pause 81 h", "keine Spülung": the worst of what the check found.
QString stagnationShort(const StagnationCheck& c) {
    if (!c.finding()) return QString();
    // A missing rinse outranks pauses; otherwise the longest pause over the limit is shown.
    if (c.noRinseTooLong) return QStringLiteral("keine Spülung");
    qint64 longest = 0;
    for (const Pause& p : c.over)
        longest = qMax(longest, p.secs());
    return QStringLiteral("Pause %1").arg(formatDuration(longest));
}

// "14 Werte über 25,0 °C", "3 Werte unter 55,0 °C", "2 Werte außerhalb 10,0 – 20,0 °C".
QString limitShort(const TempLimit& limit, const LimitCheck& c) {
    if (!c.finding()) return QString();
    const auto lo = limit.lower(), hi = limit.upper();
    // Both bounds give "außerhalb", only an upper bound gives "über", and otherwise "unter" the
    // lower bound.
    const QString where =
        lo && hi ? QStringLiteral("außerhalb %1 – %2 °C").arg(formatOneDecimal(*lo), formatOneDecimal(*hi))
        : hi     ? QStringLiteral("über %1 °C").arg(formatOneDecimal(*hi))
                 : QStringLiteral("unter %1 °C").arg(formatOneDecimal(lo.value_or(0)));
    // With beyond equal to 1 this reads "1 Wert über 25,0 °C".
    return QStringLiteral("%1 %2 %3")
        .arg(c.beyond)
        .arg(c.beyond == 1 ? QStringLiteral("Wert") : QStringLiteral("Werte"), where);
}

// Seconds in an hour: the span of an hourly label and the tolerance of every clock comparison.
const qint64 kHour = 3600;

// The hour or day the newest label of the rinse statistics names, in the year that puts it nearest
// to near; nothing when the statistics hold no such label.
std::optional<std::pair<QDateTime, QDateTime>> statisticsPresent(const DataSet& data, const QDateTime& near) {
    if (!data.spuel || data.spuel->labels.isEmpty()) return std::nullopt;
    // Labels carry no year: "dd.MM." or "dd.MM. HH:00", capturing day, month and, for hourly
    // labels, the hour.
    static const QRegularExpression re(QStringLiteral("^(\\d{2})\\.(\\d{2})\\.(?:\\s+(\\d{2}):00)?$"));
    const auto m = re.match(data.spuel->labels.last().trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const bool hourly = m.capturedLength(3) > 0;
    std::optional<std::pair<QDateTime, QDateTime>> best;
    // Without a year, the label is tried in the year before, the year of and the year after near,
    // and the start closest to near wins, so a late-December label read in early January lands in
    // the previous year.
    for (int year = near.date().year() - 1; year <= near.date().year() + 1; ++year) {
        const QDate day(year, m.captured(2).toInt(), m.captured(1).toInt());
        const QTime time(hourly ? m.captured(3).toInt() : 0, 0);
        // A day that does not exist in that year is skipped for that year.
        if (!day.isValid() || !time.isValid()) continue;
        const QDateTime from(day, time, Qt::UTC);
        // An hourly label spans one hour and a daily label a whole day.
        const QDateTime to = hourly ? from.addSecs(kHour) : from.addDays(1);
        if (!best || qAbs(from.secsTo(near)) < qAbs(best->first.secsTo(near)))
            best = std::make_pair(from, to);
    }
    return best;
}

QDateTime newestEntry(const DataSet& data) {
    QDateTime newest;
    if (data.log)
        for (const EventRecord& e : data.log->events)
            if (e.hasTime() && (!newest.isValid() || e.Zeit > newest)) newest = e.Zeit;
    return newest;
}

struct Staleness {
    QString reason;
    bool clockOff = false;
};

Staleness staleness(const DataSet& data, const QDateTime& retrieval) {
    Staleness st;
    if (!retrieval.isValid()) return st;
    const QDateTime newest = newestEntry(data);
    const auto present = statisticsPresent(data, retrieval);
    // The clock is off when the retrieval lies more than an hour outside the label's span, or when
    // the log's newest entry lies more than an hour after the retrieval. For example, a 13:00
    // hourly label ends at 14:00, so a retrieval at 15:30 is more than an hour past it.
    st.clockOff = (present && (retrieval < present->first.addSecs(-kHour) ||
                               retrieval > present->second.addSecs(kHour))) ||
                  (newest.isValid() && newest > retrieval.addSecs(kHour));
    if (st.clockOff)
        st.reason = newest.isValid()
                        ? QStringLiteral("Uhr der Steuerung weicht ab (%1)").arg(overviewStamp(newest))
                        : QStringLiteral("Uhr der Steuerung weicht ab");
    else if (newest.isValid() && newest < retrieval.addSecs(-kHour))
        st.reason = QStringLiteral("Log endet am %1").arg(newest.toString(QStringLiteral("dd.MM.yyyy")));
    return st;
}

} // namespace

QString staleDataReason(const DataSet& data, const QDateTime& retrieval) {
    return staleness(data, retrieval).reason;
}

namespace {

// Rinses as the stagnation check counts them (a start and its "Dauer" line are one), and the
// errors of the week, both up to the retrieval.
void countLog(const LogRecord& log, const StagnationCheck& stag, const QDateTime& retrieval,
              ControllerSummary& s) {
    // lastRinse is filled before the stale test, so it appears even for stale data.
    for (const QDateTime& t : stag.rinseStarts)
        if (!s.lastRinse.isValid() || t > s.lastRinse) s.lastRinse = t;
    // rinses24h and errors7d then keep their default of -1.
    if (!s.staleReason.isEmpty()) return; // nothing of the last hours to count
    const QDateTime dayAgo = retrieval.addSecs(-24 * kHour);
    s.rinses24h = 0;
    for (const QDateTime& t : stag.rinseStarts)
        if (t >= dayAgo && t <= retrieval) ++s.rinses24h;
    const QDateTime weekAgo = retrieval.addDays(-7);
    s.errors7d = 0;
    for (const EventRecord& e : log.events)
        if (e.hasTime() && e.Kat.compare(QStringLiteral("Fehler"), Qt::CaseInsensitive) == 0 &&
            e.Zeit >= weekAgo && e.Zeit <= retrieval)
            ++s.errors7d;
}

} // namespace

ControllerSummary summarize(const PlantEntry& entry, const Session& session, const HygieneSettings& settings,
                            const QDateTime& retrieval) {
    ControllerSummary s;
    s.entry = entry;
    // A name from the session replaces the entry's, while the session's host is used only when the
    // entry has no address.
    if (!session.name.isEmpty()) s.entry.name = session.name;
    if (s.entry.address.isEmpty()) s.entry.address = session.host;
    s.retrieved = retrieval;
    s.settings = settings;
    const DataSet& d = session.data;
    // Computed first, because its reason gates the counts and temperature extremes and clockOff
    // picks the end of the stagnation check.
    const Staleness st = staleness(d, retrieval);
    s.staleReason = st.reason;

    // On a clock of its own the pauses end at the controller's present, its newest entry, rather
    // than years away at this computer's.
    const StagnationCheck stag =
        d.log ? checkStagnation(*d.log, settings.rinsePattern, settings.stagnationHours,
                                st.clockOff ? QDateTime() : retrieval)
              : StagnationCheck();
    if (d.log) countLog(*d.log, stag, retrieval, s);
    // Extremes come only from the day range and only for current data; when getTempStats gives
    // nothing, both stay absent.
    if (d.temp && d.temp->range == QLatin1String("d") && s.staleReason.isEmpty()) {
        if (const auto ts = getTempStats(*d.temp)) {
            s.tempMin24h = ts->min;
            s.tempMax24h = ts->max;
        }
    }

    s.stagnationFinding = stagnationShort(stag);
    s.stagnationLine = stagnationSummary(stag, settings.stagnationHours);
    // Without temperature data or an active limit, limitFinding and limitLine stay empty.
    if (d.temp && settings.limit.active()) {
        const LimitCheck lc = checkTempLimit(*d.temp, settings.limit);
        s.limitFinding = limitShort(settings.limit, lc);
        s.limitLine =
            limitChoiceText(settings.limit.kind) + QStringLiteral(" – ") + limitSummary(settings.limit, lc);
    }
    // Last, because it reads every field set above.
    s.status = fleetStatus(s);
    return s;
}

ControllerSummary summarize(const Session& session, const HygieneSettings& settings,
                            const QDateTime& retrieval) {
    // A session alone has no location, so that field is left empty.
    return summarize(PlantEntry{session.name, session.host, QString()}, session, settings, retrieval);
}

ControllerSummary failedSummary(const PlantEntry& entry, const QString& message, const QDateTime& attempted) {
    ControllerSummary s;
    s.entry = entry;
    s.error = message;
    // The attempt time keeps the entry from counting as unchecked, and the non-empty error makes
    // the status Fehler and answered() false.
    s.retrieved = attempted;
    s.status = fleetStatus(s);
    return s;
}

} // namespace zelk
