#pragma once
// What a load adds to the archive: the decisions, free of any database.
#include "core/dataset.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <optional>
#include <vector>

namespace zelk {

// Wall-clock text of a stored time, "yyyy-MM-dd HH:mm:ss": sorts as it reads, on both engines.
QString archiveStamp(const QDateTime& t);
QDateTime fromArchiveStamp(const QString& s);
QString archiveDay(const QDate& d);

// A "dd.MM." label on the latest such day at or before the retrieval day; none for another shape.
std::optional<QDate> placeDayLabel(const QString& label, const QDate& retrievalDay);
// An "HH:mm" label on the latest such time at or before the retrieval; none for another shape.
std::optional<QDateTime> placeTimeLabel(const QString& label, const QDateTime& retrieval);

// The controller's clock at the retrieval, as far as the load tells it. Its newest timed log entry
// bounds it from below; the last day and hour of its statistics are its own "today" and "this
// hour". Where nothing tells, the PC's clock stands in.
struct ControllerClock {
    QDateTime pc;          // the PC's wall clock at the retrieval
    QDateTime estimate;    // the controller's wall clock at the same moment
    bool dateKnown = true; // false: its "today" lies too far from any clock to be placed
    qint64 offsetSecs() const { return pc.secsTo(estimate); }
    // Days and hours that ended before this are over on both clocks.
    QDateTime finishedBefore() const { return std::min(pc, estimate); }
};
ControllerClock estimateClock(const DataSet& data, const QDateTime& pc);
// "Uhr der Steuerung weicht um etwa 3 min ab" past a minute of difference, else empty.
QString clockText(qint64 offsetSecs);

// The last label of a series names the slot the controller's clock is in: the candidate whose
// slot lies nearest to its clock. None where another candidate lies almost as near (the slot
// cannot be told apart within the clock's difference) or for another shape.
std::optional<QDate> nearestDayLabel(const QString& label, const QDateTime& controller);
std::optional<QDateTime> nearestTimeLabel(const QString& label, const QDateTime& controller);

struct RinseDay {
    QDate day;
    double count = 0;
    double secs = 0;
    bool operator==(const RinseDay& o) const { return day == o.day && count == o.count && secs == o.secs; }
};
struct TempReading {
    QDateTime at;
    std::optional<double> value; // none: the controller had no reading
    bool operator==(const TempReading& o) const { return at == o.at && value == o.value; }
};

// The archivable part of a load, with a German note for each part that is left out.
struct PlacedLoad {
    std::vector<RinseDay> rinse;
    std::vector<TempReading> temps;
    QStringList notArchived;
    ControllerClock clock;
};
PlacedLoad placeLoad(const DataSet& data, const QDateTime& retrieval);

// An event's identity in the archive: its time (archiveStamp) and its text. One without a time is
// known by its place instead: the archiveStamp of the timed event just older than it in the log
// (`after`, empty where there is none), its raw time text and its text.
using EventKey = QPair<QString, QString>;
EventKey eventKey(const EventRecord& e, const QString& after = QString());
// For each event without a time, the archiveStamp of the timed event just older than it in the
// log; empty where none is older.
std::vector<QString> olderTimedNeighbours(const std::vector<EventRecord>& loadNewestFirst);
// The events of the load to insert, oldest first: per key, as many as the load holds beyond
// those already archived. Equal events in one second stay apart; a repeated load adds nothing.
// Events without a time below the load's oldest timed one have no place to be known by: where
// the archive reaches below that (archivedBelow), earlier loads saw them and they are left.
std::vector<const EventRecord*> newEvents(const std::vector<EventRecord>& loadNewestFirst,
                                          const QHash<EventKey, int>& archived, bool archivedBelow = false);

// The real time (UTC) of a fetch as stored: "yyyy-MM-ddTHH:mm:ssZ". Older archives hold the
// PC's wall-clock text; fetchedAt reads both.
QString fetchedStamp(const QDateTime& utc);
QDateTime fetchedAt(const QString& stored);
// The real time of a retrieval given as the PC's wall clock, taken a moment ago.
QDateTime retrievalUtc(const QDateTime& wallClock);

// A value that came for a finished day or hour that holds another: kept aside, not written.
struct ArchiveConflict {
    QDateTime at; // the day (00:00) or the hour
    bool day = true;
    double value = 0, secs = 0;
    bool operator==(const ArchiveConflict& o) const {
        return at == o.at && day == o.day && value == o.value && secs == o.secs;
    }
};

// Days and readings to write. A day or hour still running takes the latest fetch's value
// (today's count keeps growing). One that is over (ended before finishedBefore) is written once:
// its first value after its end stays, a different later one is a conflict. An absent reading
// never replaces a stored one, and a finished day never drops to fewer rinses.
struct Stored {
    QString fetched; // fetchedStamp of the fetch that wrote it
    double a = 0, b = 0;
    bool hasA = true;
    bool closed = false; // written after its day or hour was over
};
template <class T> struct ToWrite {
    std::vector<T> write;
    std::vector<bool> closed;               // per write: the day or hour is over
    std::vector<T> close;                   // same value, now marked as over
    std::vector<ArchiveConflict> conflicts; // kept aside
    size_t size() const { return write.size(); }
};
ToWrite<RinseDay> rinseToWrite(const std::vector<RinseDay>& placed, const QHash<QString, Stored>& stored,
                               const QString& fetched, const QDateTime& finishedBefore = {});
ToWrite<TempReading> tempsToWrite(const std::vector<TempReading>& placed,
                                  const QHash<QString, Stored>& stored, const QString& fetched,
                                  const QDateTime& finishedBefore = {});
// "Archiv: 1 Abweichung an einem abgeschlossenen Tag, 01.07.2025 – alter Wert behalten"
QStringList conflictTexts(const std::vector<ArchiveConflict>& conflicts);

struct ArchiveGap {
    QDateTime after;  // newest archived event before the gap
    QDateTime before; // oldest event of the load after it
    bool operator==(const ArchiveGap& o) const { return after == o.after && before == o.before; }
};
// A gap: the archive knows older events of this controller, the load's oldest timed event is
// newer than all of them, and the log was not cleared: its count is not below the count of the
// previous merge. A controller that sends no count (0) has its gap on the overlap alone.
std::optional<ArchiveGap> findGap(const LogRecord& log, const std::optional<QDateTime>& newestArchived,
                                  const std::optional<int>& previousTotal);
// "Lücke im Archiv: Einträge zwischen 12.03.2025 10:00 und 02.04.2025 08:00 fehlen – …"
QString gapText(const ArchiveGap& g);

struct MergeResult {
    int events = 0;
    int rinseDays = 0;
    int temperatures = 0;
    std::vector<ArchiveGap> gaps;
    QStringList notArchived;
    std::vector<ArchiveConflict> conflicts;
    qint64 clockOffsetSecs = 0; // the controller's clock against the PC's
    QString archivedAs;         // the archive's name of a second controller of the same name
};
// "Archiv: 120 neue Einträge" for the status line.
QString statusText(const MergeResult& r);
// Text mode, ASCII: "Archiv: 120 neue Eintraege, 30 Tage Spuelungen, 24 Temperaturwerte, Luecken: keine",
// then one line per gap and one for what was not archived.
QStringList consoleLines(const MergeResult& r);

} // namespace zelk
