#pragma once
// Many controllers at once: the entries of the plant list ("Anlagenliste"), the summary of one
// controller's load, its status and the order of the overview.
#include "core/hygiene.h"
#include "core/session.h"
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace zelk {

// One controller of the plant list: its name as last seen, how to reach it and where it is.
struct PlantEntry {
    QString name;     // may be empty until the controller answered once
    QString address;  // host or host:port, as the user typed it
    QString location; // free text ("Standort")
    bool operator==(const PlantEntry& o) const {
        return name == o.name && address == o.address && location == o.location;
    }
};

using PlantList = QList<PlantEntry>;

enum class FleetStatus { Ok, Hint, Error, NotChecked };

// "OK", "Hinweis", "Fehler", "nicht geprüft".
QString fleetStatusText(FleetStatus status);
// Place in the order "worst first": Fehler 0, Hinweis 1, nicht geprüft 2, OK 3.
int fleetStatusRank(FleetStatus status);

// What stays in memory of one controller's load; the full session is dropped after it.
struct ControllerSummary {
    PlantEntry entry; // name filled from the controller once it answered
    FleetStatus status = FleetStatus::NotChecked;
    // The German message when the load failed (not reachable, bad reply, ...); empty otherwise.
    QString error;
    // Parts that failed while the rest was read, in brief ("Temperatur: HTTP 500"), then each one's
    // message on a line of its own: status Fehler, the figures of what was read stay.
    QString failedParts;
    // Wall-clock time of the load (or of the failed attempt); invalid: not checked.
    QDateTime retrieved;
    // When the newest rinse began, as the stagnation check counts rinses; invalid when the log
    // holds none.
    QDateTime lastRinse;
    // Rinses as the stagnation check counts them (a start and its "Dauer" line are one) that began
    // in the 24 h up to the retrieval (both ends included); -1 when no log was loaded.
    int rinses24h = -1;
    // Lowest and highest reading (isTemperatureReading) of the day range's hourly readings;
    // absent when the loaded range is not the day range or holds no valid reading.
    std::optional<double> tempMin24h, tempMax24h;
    // Events of the category "Fehler" (as the report counts them) with a time in the 7 days up
    // to the retrieval; -1 when no log was loaded.
    int errors7d = -1;
    // Short texts of the findings for the overview's columns; empty = no finding.
    QString stagnationFinding, limitFinding;
    // The lines the hygiene report prints for them, for the collective report; limitLine is
    // empty without a limit.
    QString stagnationLine, limitLine;
    // Set when the data cannot stand for the hours up to the retrieval: the controller's clock is
    // more than an hour away from this computer's ("Uhr der Steuerung weicht ab (01.05.2024 13:52)")
    // or its log ends more than an hour before ("Log endet am 10.12.2026"). The figures of 24 h and
    // 7 days are then left out, and the status is at least Hinweis.
    QString staleReason;
    HygieneSettings settings; // the checks the summary was made with
    QString note;             // e.g. the archive's result or error for this load
    bool noteIsError = false; // the note tells of a failure beside the load (the archive's)

    // Checked, and the load succeeded: only then are there figures and findings (or none).
    bool answered() const { return retrieved.isValid() && error.isEmpty(); }
    // The name, or the address while the controller never answered.
    QString displayName() const { return entry.name.isEmpty() ? entry.address : entry.name; }
};

using FleetSummaries = QList<ControllerSummary>;

// The status rule: Fehler when the load or a part of it failed; nicht geprüft when never checked; Hinweis on
// a stagnation or limit finding, errors in 7 days or data that is not current; otherwise OK.
FleetStatus fleetStatus(const ControllerSummary& s);

// The overview's "Stagnation" and "Grenzwert" cells, the same in the window, the text mode and the
// collective report: the finding, else "keine" / "eingehalten" ("kein Grenzwert" without a limit);
// empty for a controller that never answered.
QString stagnationColumnText(const ControllerSummary& s);
QString limitColumnText(const ControllerSummary& s);

// "16.12.2026 05:30": every time of the overview and the collective report, with its year.
QString overviewStamp(const QDateTime& t);

// Why data read at retrieval (this computer's wall-clock time) cannot stand for the last hours;
// empty when it can. The controller's own present is the newest hour or day of its rinse
// statistics ("dd.MM. HH:00", "dd.MM.") and its newest log entry: either more than an hour away
// from the retrieval gives "Uhr der Steuerung weicht ab (<newest entry>)"; a clock that agrees
// (or cannot be told) with a log whose newest entry is more than an hour old gives "Log endet am
// <day>".
QString staleDataReason(const DataSet& data, const QDateTime& retrieval);

// What "Spülungen 24 h" counts, for the column's tooltip and the collective report's note.
QString rinseCountNote();

// The default order "worst first": Fehler, Hinweis, nicht geprüft, OK, then by name (German order)
// and address. A strict weak order for std::sort and the window's sort model.
bool fleetLess(const ControllerSummary& a, const ControllerSummary& b);

// The summary of a loaded session, checked with the controller's settings; retrieval is the
// wall-clock time of the load. The entry's name is taken from the session when it has one.
ControllerSummary summarize(const PlantEntry& entry, const Session& session, const HygieneSettings& settings,
                            const QDateTime& retrieval);
// Without a plant entry: name and address from the session.
ControllerSummary summarize(const Session& session, const HygieneSettings& settings,
                            const QDateTime& retrieval);
// The summary of a load that failed with message at time attempted.
ControllerSummary failedSummary(const PlantEntry& entry, const QString& message, const QDateTime& attempted);

} // namespace zelk
