#pragma once
// What a load adds to the archive: the decisions, free of any database.
#include "core/dataset.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>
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
};
PlacedLoad placeLoad(const DataSet& data, const QDateTime& retrieval);

// An event's identity in the archive: its time (archiveStamp, or the raw time text with a
// leading "?" when it has none) and its text.
using EventKey = QPair<QString, QString>;
EventKey eventKey(const EventRecord& e);
// The events of the load to insert, oldest first: per key, as many as the load holds beyond
// those already archived. Equal events in one second stay apart; a repeated load adds nothing.
std::vector<const EventRecord*> newEvents(const std::vector<EventRecord>& loadNewestFirst,
                                          const QHash<EventKey, int>& archived);

// Days and readings to write: new ones and changed ones from a fetch at least as late as the
// stored one (today's count keeps growing; the last fetch of a day wins).
struct Stored {
    QString fetched; // archiveStamp of the fetch that wrote it
    double a = 0, b = 0;
    bool hasA = true;
};
std::vector<RinseDay> rinseToWrite(const std::vector<RinseDay>& placed, const QHash<QString, Stored>& stored,
                                   const QString& fetched);
std::vector<TempReading> tempsToWrite(const std::vector<TempReading>& placed,
                                      const QHash<QString, Stored>& stored, const QString& fetched);

struct ArchiveGap {
    QDateTime after;  // newest archived event before the gap
    QDateTime before; // oldest event of the load after it
    bool operator==(const ArchiveGap& o) const { return after == o.after && before == o.before; }
};
// A gap: the archive knows older events of this controller, the load's oldest timed event is
// newer than all of them, and the log's count says entries were dropped rather than the log
// being cleared: it is known (above 0) and not below the count of the previous merge.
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
};
// "Archiv: 120 neue Einträge" for the status line.
QString statusText(const MergeResult& r);
// Text mode, ASCII: "Archiv: 120 neue Eintraege, 30 Tage Spuelungen, 24 Temperaturwerte, Luecken: keine",
// then one line per gap and one for what was not archived.
QStringList consoleLines(const MergeResult& r);

} // namespace zelk
