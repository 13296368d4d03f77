#include "core/overview.h"

#include "core/eval.h"
#include "core/numfmt.h"

namespace zelk {

QString fleetStatusText(FleetStatus status) {
    switch (status) {
    case FleetStatus::Ok:
        return QStringLiteral("OK");
    case FleetStatus::Hint:
        return QStringLiteral("Hinweis");
    case FleetStatus::Error:
        return QStringLiteral("Fehler");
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
    if (!s.error.isEmpty()) return FleetStatus::Error;
    if (!s.retrieved.isValid()) return FleetStatus::NotChecked;
    if (!s.stagnationFinding.isEmpty() || !s.limitFinding.isEmpty() || s.errors7d > 0)
        return FleetStatus::Hint;
    return FleetStatus::Ok;
}

QString stagnationColumnText(const ControllerSummary& s) {
    if (!s.answered()) return {};
    return s.stagnationFinding.isEmpty() ? QStringLiteral("keine") : s.stagnationFinding;
}

QString limitColumnText(const ControllerSummary& s) {
    if (!s.answered()) return {};
    if (!s.limitFinding.isEmpty()) return s.limitFinding;
    return !s.settings.limit.active() ? QStringLiteral("kein Grenzwert") : QStringLiteral("eingehalten");
}

QString rinseCountNote() {
    return QStringLiteral("Spülungen 24 h: Spülungen, die in den 24 Stunden bis zum Abruf begonnen haben; "
                          "Beginn und „Dauer“-Zeile einer Spülung zählen als eine.");
}

bool fleetLess(const ControllerSummary& a, const ControllerSummary& b) {
    const int ra = fleetStatusRank(a.status), rb = fleetStatusRank(b.status);
    if (ra != rb) return ra < rb;
    const int byName = QString::compare(a.displayName(), b.displayName(), Qt::CaseInsensitive);
    if (byName != 0) return byName < 0;
    return QString::compare(a.entry.address, b.entry.address, Qt::CaseInsensitive) < 0;
}

namespace {

// "Pause 81 h", "keine Spülung": the worst of what the check found.
QString stagnationShort(const StagnationCheck& c) {
    if (!c.finding()) return QString();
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
    const QString where =
        lo && hi ? QStringLiteral("außerhalb %1 – %2 °C").arg(formatOneDecimal(*lo), formatOneDecimal(*hi))
        : hi     ? QStringLiteral("über %1 °C").arg(formatOneDecimal(*hi))
                 : QStringLiteral("unter %1 °C").arg(formatOneDecimal(lo.value_or(0)));
    return QStringLiteral("%1 %2 %3")
        .arg(c.beyond)
        .arg(c.beyond == 1 ? QStringLiteral("Wert") : QStringLiteral("Werte"), where);
}

} // namespace

ControllerSummary summarize(const PlantEntry& entry, const Session& session, const HygieneSettings& settings,
                            const QDateTime& retrieval) {
    ControllerSummary s;
    s.entry = entry;
    if (!session.name.isEmpty()) s.entry.name = session.name;
    if (s.entry.address.isEmpty()) s.entry.address = session.host;
    s.retrieved = retrieval;
    s.settings = settings;
    const DataSet& d = session.data;

    const StagnationCheck stag =
        d.log ? checkStagnation(*d.log, settings.rinsePattern, settings.stagnationHours, retrieval)
              : StagnationCheck();
    if (d.log) {
        // Rinses as the stagnation check counts them: a start and its "Dauer" line are one.
        const QDateTime dayAgo = retrieval.addSecs(-24 * 3600);
        s.rinses24h = 0;
        for (const QDateTime& t : stag.rinseStarts) {
            if (!s.lastRinse.isValid() || t > s.lastRinse) s.lastRinse = t;
            if (t >= dayAgo && t <= retrieval) ++s.rinses24h;
        }
        const QDateTime weekAgo = retrieval.addDays(-7);
        s.errors7d = 0;
        for (const EventRecord& e : d.log->events)
            if (e.hasTime() && e.Kat.compare(QStringLiteral("Fehler"), Qt::CaseInsensitive) == 0 &&
                e.Zeit >= weekAgo && e.Zeit <= retrieval)
                ++s.errors7d;
    }
    if (d.temp && d.temp->range == QLatin1String("d")) {
        if (const auto ts = getTempStats(*d.temp)) {
            s.tempMin24h = ts->min;
            s.tempMax24h = ts->max;
        }
    }

    s.stagnationFinding = stagnationShort(stag);
    s.stagnationLine = stagnationSummary(stag, settings.stagnationHours);
    if (d.temp && settings.limit.active()) {
        const LimitCheck lc = checkTempLimit(*d.temp, settings.limit);
        s.limitFinding = limitShort(settings.limit, lc);
        s.limitLine =
            limitChoiceText(settings.limit.kind) + QStringLiteral(" – ") + limitSummary(settings.limit, lc);
    }
    s.status = fleetStatus(s);
    return s;
}

ControllerSummary summarize(const Session& session, const HygieneSettings& settings,
                            const QDateTime& retrieval) {
    return summarize(PlantEntry{session.name, session.host, QString()}, session, settings, retrieval);
}

ControllerSummary failedSummary(const PlantEntry& entry, const QString& message, const QDateTime& attempted) {
    ControllerSummary s;
    s.entry = entry;
    s.error = message;
    s.retrieved = attempted;
    s.status = fleetStatus(s);
    return s;
}

} // namespace zelk
