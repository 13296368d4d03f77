// What the archive takes from a load: calendar placement, the event multiset, last fetch, gaps.
#include "archive/merge.h"
#include "support.h"
#include "support/testmain.h"

#include <QtTest>

using namespace zelk;
using zelk::test::at;
using zelk::test::logFrom;

// QtTest runs each private slot as a test, and a slot named X_data fills the table for slot X; the
// body then runs once per row and reads the columns with QFETCH, by the names they were added
// under.
class TestMerge : public QObject {
    Q_OBJECT
private slots:
    // The archive's stamp, written and read back by hand: exactly what the general formatter gives.
    void stamps_data() {
        // All rows use Qt::UTC, so no local-time shift can change the expected stamp or the value
        // read back.
        QTest::addColumn<QDateTime>("t");
        QTest::newRow("morning") << QDateTime(QDate(2025, 3, 1), QTime(9, 5, 7), Qt::UTC);
        QTest::newRow("leap day, last second") << QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59), Qt::UTC);
        QTest::newRow("new year") << QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
        // At 999 ms the stamp still reads 12:30:45, so the milliseconds are truncated, not rounded
        // up to 12:30:46.
        QTest::newRow("milliseconds dropped")
            << QDateTime(QDate(2025, 7, 14), QTime(12, 30, 45, 999), Qt::UTC);
    }
    void stamps() {
        QFETCH(QDateTime, t);
        const QString stamp = archiveStamp(t);
        // The stamp has second precision in the yyyy-MM-dd HH:mm:ss form, so comparing it as text
        // also checks the field order and the zero padding.
        QCOMPARE(stamp, t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        // Reading the stamp back must give the same instant without its milliseconds: for
        // 12:30:45.999, addMSecs(-999) gives 12:30:45.000, which is what fromArchiveStamp has to
        // return.
        QCOMPARE(fromArchiveStamp(stamp), t.addMSecs(-t.time().msec()));
    }

    void dayLabels_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QDate>("retrieval");
        // placeDayLabel returns an optional, and value_or(QDate()) in the body maps an empty
        // result to an invalid date, so one comparison covers both placed and refused labels.
        QTest::addColumn<QDate>("expected"); // invalid: not placed
        const QDate jan2(2025, 1, 2);
        QTest::newRow("same day") << "02.01." << jan2 << QDate(2025, 1, 2);
        // With a retrieval on 2 January, 31.12. would fall after it in 2025, so it is placed in
        // 2024 instead: a day label never lands after the retrieval date.
        QTest::newRow("year turns: December lies last year") << "31.12." << jan2 << QDate(2024, 12, 31);
        // 03.01. is one day after the retrieval on 2 January 2025, so it goes back a full year to
        // 2024-01-03 rather than forward to tomorrow.
        QTest::newRow("after retrieval: a year back") << "03.01." << jan2 << QDate(2024, 1, 3);
        QTest::newRow("29 February in a leap year") << "29.02." << QDate(2024, 3, 1) << QDate(2024, 2, 29);
        // 2025 has no 29 February, so the label is placed in 2024, the year before, which does
        // have that day.
        QTest::newRow("29 February back to the leap year")
            << "29.02." << QDate(2025, 3, 1) << QDate(2024, 2, 29);
        // 31 April does not exist, so the label is refused instead of being rolled over into May.
        QTest::newRow("no such day") << "31.04." << jan2 << QDate();
        // A label must be exactly two-digit day, dot, two-digit month, dot; a single digit, an
        // added year or an added hour each makes it unplaceable.
        QTest::newRow("one digit") << "2.1." << jan2 << QDate();
        QTest::newRow("with year") << "02.01.2025" << jan2 << QDate();
        QTest::newRow("with hour") << "02.01. 10:00" << jan2 << QDate();
    }
    void dayLabels() {
        QFETCH(QString, label);
        QFETCH(QDate, retrieval);
        QFETCH(QDate, expected);
        const auto d = placeDayLabel(label, retrieval);
        QCOMPARE(d.value_or(QDate()), expected);
    }

    void timeLabels_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("retrieval");
        // An empty expected string stands for an empty optional, because the body turns an
        // unplaced result into QString().
        QTest::addColumn<QString>("expected"); // empty: not placed
        // A label later in the day than the retrieval time belongs to the day before, here across
        // the turn of the year: 23:00 against 00:30 on 1 January becomes 31.12.2024 23:00.
        QTest::newRow("before midnight, fetched after") << "23:00"
                                                        << "01.01.2025 00:30"
                                                        << "31.12.2024 23:00";
        QTest::newRow("after midnight") << "00:00"
                                        << "01.01.2025 00:30"
                                        << "01.01.2025 00:00";
        // A label equal to the retrieval time stays on the retrieval day, so the bound is
        // inclusive.
        QTest::newRow("exactly the retrieval") << "00:30"
                                               << "01.01.2025 00:30"
                                               << "01.01.2025 00:30";
        // 00:31 is one minute after the 00:30 retrieval, so it moves back a whole day to
        // 31.12.2024 00:31; a placed time never lies after the retrieval.
        QTest::newRow("a minute later: the day before") << "00:31"
                                                        << "01.01.2025 00:30"
                                                        << "31.12.2024 00:31";
        QTest::newRow("afternoon") << "13:00"
                                   << "15.06.2025 14:05"
                                   << "15.06.2025 13:00";
        // 24:00 is not a valid hour and is refused rather than read as midnight of the next day.
        QTest::newRow("no such hour") << "24:00"
                                      << "15.06.2025 14:05"
                                      << "";
        QTest::newRow("one digit") << "7:00"
                                   << "15.06.2025 14:05"
                                   << "";
        // Only a bare HH:mm label is accepted; a label with a day in front of the hour is refused.
        QTest::newRow("day and hour") << "15.06. 13:00"
                                      << "15.06.2025 14:05"
                                      << "";
    }
    void timeLabels() {
        QFETCH(QString, label);
        QFETCH(QString, retrieval);
        QFETCH(QString, expected);
        // The retrieval is given as a QDateTime built by at(), and the result is compared as text
        // in the same dd.MM.yyyy HH:mm form.
        const auto t = placeTimeLabel(label, at(retrieval));
        QCOMPARE(t ? t->toString(QStringLiteral("dd.MM.yyyy HH:mm")) : QString(), expected);
    }

    // archived: events already in the archive; expected: what the load adds, oldest first.
    void newEvents_data() {
        QTest::addColumn<QStringList>("load");
        QTest::addColumn<QStringList>("archived");
        QTest::addColumn<QStringList>("expected");
        // Each entry is time and text joined by '|', the form the body rebuilds from ZeitText and
        // Text. The load lists newest first (B at :02, then A at :01), so the expected result for
        // an empty archive is that list reversed.
        const QStringList ab = {"01.03.2025 10:00:02|B", "01.03.2025 10:00:01|A"};
        QTest::newRow("empty archive takes all") << ab << QStringList() << QStringList{ab[1], ab[0]};
        // Every event of the load already has its key counted in the archive, so nothing is new.
        QTest::newRow("same load again adds nothing") << ab << ab << QStringList();
        // The load holds the newer C at :03 plus the two archived events, so only C is reported.
        QTest::newRow("overlap adds the newer") << QStringList{"01.03.2025 10:00:03|C", ab[0], ab[1]} << ab
                                                << QStringList{"01.03.2025 10:00:03|C"};
        const QString twice = "01.03.2025 10:00:05|Spülung Ventil 1";
        // Two events with the same time and text have equal keys, so the archive counts them;
        // against an empty archive both copies are new.
        QTest::newRow("same text twice in one second: both")
            << QStringList{twice, twice} << QStringList() << QStringList{twice, twice};
        // One archived copy cancels one of the two loaded copies and leaves exactly one, so the
        // comparison works like a multiset difference, not a set lookup.
        QTest::newRow("one of the two already archived")
            << QStringList{twice, twice} << QStringList{twice} << QStringList{twice};
        QTest::newRow("both archived")
            << QStringList{twice, twice} << QStringList{twice, twice} << QStringList();
        // The archived key holds the text as well as the second, so X at the same second is still
        // new while the archived twice is matched.
        QTest::newRow("other text in the same second")
            << QStringList{"01.03.2025 10:00:05|X", twice} << QStringList{twice}
            << QStringList{"01.03.2025 10:00:05|X"};
        // kaputt is not a readable time; events like this are still kept and matched by what their
        // key holds, with their multiplicity counted like timed ones.
        const QString timeless = "kaputt|Neustart";
        QTest::newRow("without time: kept, both of two")
            << QStringList{timeless, timeless} << QStringList() << QStringList{timeless, timeless};
        QTest::newRow("without time: the same load again adds nothing")
            << QStringList{timeless, timeless} << QStringList{timeless, timeless} << QStringList();
        // An event without a readable time and a timed event with the same text never share a key,
        // in either direction.
        QTest::newRow("without time never matches a timed event")
            << QStringList{timeless} << QStringList{"01.03.2025 10:00:05|Neustart"} << QStringList{timeless};
        QTest::newRow("timed never matches one without time")
            << QStringList{"01.03.2025 10:00:05|Neustart"} << QStringList{timeless}
            << QStringList{"01.03.2025 10:00:05|Neustart"};
    }
    void newEvents() {
        QFETCH(QStringList, load);
        QFETCH(QStringList, archived);
        QFETCH(QStringList, expected);
        const LogRecord log = logFrom(load);
        // stored maps each archived key to how often it occurs; ++ on a missing key starts it at
        // zero, so each duplicate adds one.
        QHash<EventKey, int> stored;
        for (const EventRecord& e : logFrom(archived).events)
            ++stored[eventKey(e)];
        QStringList got;
        // newEvents returns pointers into log.events, so log has to stay alive while they are
        // read; here it is a local that outlives the loop.
        for (const EventRecord* e : zelk::newEvents(log.events, stored))
            got << e->ZeitText + QLatin1Char('|') + e->Text;
        QCOMPARE(got, expected);
    }

    void gaps_data() {
        QTest::addColumn<QStringList>("load");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("newestArchived"); // empty: nothing archived
        QTest::addColumn<int>("previousTotal");      // -1: unknown
        QTest::addColumn<QString>("gapAfter");       // empty: no gap
        QTest::addColumn<QString>("gapBefore");
        // The load is newest first, so its oldest entry is A at 02.04.2025 08:00, the upper bound
        // of any gap found.
        const QStringList load = {"02.04.2025 09:00:00|B", "02.04.2025 08:00:00|A"};
        // The newest archived entry is weeks older than the oldest loaded one and the count stayed
        // at 500, so entries between the two were lost: the gap runs from 12.03.2025 10:00 to
        // 02.04.2025 08:00.
        QTest::newRow("wrapped log") << load << 500 << "12.03.2025 10:00" << 500 << "12.03.2025 10:00"
                                     << "02.04.2025 08:00";
        // An unknown previous count does not hide the gap; the times alone show that nothing
        // overlaps.
        QTest::newRow("count unknown before") << load << 500 << "12.03.2025 10:00" << -1 << "12.03.2025 10:00"
                                              << "02.04.2025 08:00";
        // The newest archived entry equals the oldest loaded one, so the load overlaps the archive
        // and nothing is missing.
        QTest::newRow("overlap") << load << 500 << "02.04.2025 08:00" << 500 << ""
                                 << "";
        // With an empty archive there is nothing to compare against, so no gap is reported.
        QTest::newRow("nothing archived yet") << load << 500 << "" << -1 << ""
                                              << "";
        // The controller now reports 2 entries where it had 500, so its log was cleared; older
        // entries were removed, not lost between fetches, and no gap is reported.
        QTest::newRow("log cleared: fewer entries than before")
            << load << 2 << "12.03.2025 10:00" << 500 << ""
            << "";
        // Without a count the overlap alone decides: entries dropped unseen are a gap.
        QTest::newRow("controller does not tell its count")
            << load << 0 << "12.03.2025 10:00" << 500 << "12.03.2025 10:00"
            << "02.04.2025 08:00";
        // With no count and no previous count, the overlap alone decides, and here it shows that
        // nothing is missing.
        QTest::newRow("no count, overlap") << load << 0 << "02.04.2025 08:00" << -1 << ""
                                           << "";
        // A load with only unreadable times has no oldest dated entry to set an upper bound, so no
        // gap is reported.
        QTest::newRow("only events without time")
            << QStringList{"?|A"} << 500 << "12.03.2025 10:00" << 500 << ""
            << "";
    }
    void gaps() {
        QFETCH(QStringList, load);
        QFETCH(int, total);
        QFETCH(QString, newestArchived);
        QFETCH(int, previousTotal);
        QFETCH(QString, gapAfter);
        QFETCH(QString, gapBefore);
        // logFrom takes the controller's reported entry count as its second argument; 0 is the
        // case where the controller tells none.
        const LogRecord log = logFrom(load, total);
        // An empty string and -1 in the table become std::nullopt, the way findGap is told that a
        // value is unknown.
        const auto gap =
            findGap(log, newestArchived.isEmpty() ? std::nullopt : std::optional(at(newestArchived)),
                    previousTotal < 0 ? std::nullopt : std::optional(previousTotal));
        // Presence is checked on its own first, so the gap is only dereferenced when one was
        // expected and found.
        QCOMPARE(bool(gap), !gapAfter.isEmpty());
        if (gap) QCOMPARE(*gap, (ArchiveGap{at(gapAfter), at(gapBefore)}));
    }

    void gapTexts() {
        const ArchiveGap g{at("12.03.2025 10:00"), at("02.04.2025 08:00")};
        // The gap text shows both bounds as dd.MM.yyyy HH:mm and holds the real umlaut and the en
        // dash.
        QCOMPARE(gapText(g),
                 QStringLiteral("Lücke im Archiv: Einträge zwischen 12.03.2025 10:00 und 02.04.2025 "
                                "08:00 fehlen – Log übergelaufen oder zu selten abgerufen"));
        MergeResult r;
        r.events = 120;
        r.rinseDays = 30;
        r.temperatures = 24;
        // Without gaps or conflicts the status line names only the number of new events; rinse
        // days and temperature values are left out of it.
        QCOMPARE(statusText(r), QStringLiteral("Archiv: 120 neue Einträge"));
        // The console lines hold only ASCII: umlauts become ue or ae and the dash becomes a
        // hyphen. The summary names all three counts, and the gap count reads keine when it is
        // zero.
        QCOMPARE(consoleLines(r), QStringList{"Archiv: 120 neue Eintraege, 30 Tage Spuelungen, 24 "
                                              "Temperaturwerte, Luecken: keine"});
        // After adding one gap and one unarchived part, the gap count in the summary reads 1, and
        // the gap line and the unarchived line follow the summary in that order.
        r.gaps.push_back(g);
        r.notArchived << QStringLiteral("Temperaturen (nur der Bereich Tag wird archiviert)");
        QCOMPARE(consoleLines(r),
                 (QStringList{
                     "Archiv: 120 neue Eintraege, 30 Tage Spuelungen, 24 Temperaturwerte, Luecken: 1",
                     "Luecke im Archiv: Eintraege zwischen 12.03.2025 10:00 und 02.04.2025 08:00 fehlen - "
                     "Log uebergelaufen oder zu selten abgerufen",
                     "Nicht archiviert: Temperaturen (nur der Bereich Tag wird archiviert)"}));
    }

    // stored: day -> count; written: the days a fetch writes.
    void lastFetchWins_data() {
        // storedFetch is the stamp of the fetch that wrote the stored count; empty means the day
        // has no stored entry.
        QTest::addColumn<QString>("storedFetch");
        QTest::addColumn<double>("storedCount");
        QTest::addColumn<QString>("fetch");
        QTest::addColumn<double>("count");
        QTest::addColumn<bool>("written");
        // A later fetch with the same count changes nothing, so the day is not written again.
        QTest::newRow("same count again")
            << "2025-03-01 10:00:00" << 4.0 << "2025-03-01 12:00:00" << 4.0 << false;
        // A later fetch with a different count replaces the stored one.
        QTest::newRow("later fetch, more rinses")
            << "2025-03-01 10:00:00" << 4.0 << "2025-03-01 12:00:00" << 6.0 << true;
        // The stored count came from a later fetch, so an earlier fetch loses even though its
        // count differs.
        QTest::newRow("earlier fetch does not win")
            << "2025-03-01 12:00:00" << 6.0 << "2025-03-01 10:00:00" << 4.0 << false;
        // With nothing stored the day is written, even when its count is 0.
        QTest::newRow("nothing stored") << "" << 0.0 << "2025-03-01 10:00:00" << 0.0 << true;
        // 02:50 summer time, then 02:20 winter time half an hour later: the real time decides.
        QTest::newRow("later in real time, earlier on the wall clock")
            << "2025-10-26T00:50:00Z" << 4.0 << "2025-10-26T01:20:00Z" << 6.0 << true;
    }
    void lastFetchWins() {
        QFETCH(QString, storedFetch);
        QFETCH(double, storedCount);
        QFETCH(QString, fetch);
        QFETCH(double, count);
        QFETCH(bool, written);
        QHash<QString, Stored> stored;
        // Stored entries are keyed by the day as yyyy-MM-dd; their 60 matches the placed day's 60,
        // so only the count and the fetch stamp decide.
        if (!storedFetch.isEmpty()) stored.insert("2025-03-01", Stored{storedFetch, storedCount, 60, true});
        const std::vector<RinseDay> placed = {{QDate(2025, 3, 1), count, 60}};
        // The check is only whether the day is written: one entry or none.
        QCOMPARE(rinseToWrite(placed, stored, fetch).size(), size_t(written ? 1 : 0));
    }

    void absentReadingsStayAbsent() {
        QHash<QString, Stored> stored;
        // The stored reading for 10:00 has 0 and false where a real reading would carry its value;
        // against it a missing reading and a real 0.0 are told apart, so absence is never confused
        // with zero.
        stored.insert("2025-03-01 10:00:00", Stored{"2025-03-01 11:00:00", 0, 0, false});
        // An absent reading archived as absent is not rewritten; a reading that turns up is.
        const std::vector<TempReading> none = {{at("01.03.2025 10:00"), std::nullopt}};
        QCOMPARE(tempsToWrite(none, stored, "2025-03-01 12:00:00").size(), size_t(0));
        const std::vector<TempReading> zero = {{at("01.03.2025 10:00"), 0.0}};
        QCOMPARE(tempsToWrite(zero, stored, "2025-03-01 12:00:00").size(), size_t(1));
    }

    // A day or hour that is over is written once; what comes later for it is kept aside.
    void finishedDaysKept_data() {
        QTest::addColumn<bool>("closed"); // stored after the day was over
        QTest::addColumn<double>("storedCount");
        QTest::addColumn<double>("count");
        QTest::addColumn<QString>("over");     // the earlier clock of both
        QTest::addColumn<QString>("expected"); // "write", "close", "conflict" or "-"
        // running is the evening of 1 July, while that day is still going; next is the morning
        // after it ended. Either one is passed as the clock before which days count as over.
        const QString running = "01.07.2025 20:00", next = "02.07.2025 06:00";
        // While the day runs, the stored entry is not closed, and a later fetch with another count
        // is simply written.
        QTest::newRow("running day: the later fetch wins") << false << 4.0 << 6.0 << running << "write";
        // Read while still running, the day is now over and the count is higher, so it is written
        // once more and marked as closed.
        QTest::newRow("read while running, now over with more") << false << 4.0 << 9.0 << next << "write";
        // The day is over and the count has not changed, so only the closed mark is added, with no
        // new value.
        QTest::newRow("over, same count: marked as over") << false << 9.0 << 9.0 << next << "close";
        // A closed day keeps its stored value; a different later count is reported as a conflict
        // instead of being written.
        QTest::newRow("over and written: another value kept aside")
            << true << 9.0 << 10.0 << next << "conflict";
        // On a day that is over, a lower count is never written, even before it was closed: 0
        // against a stored 9 becomes a conflict.
        QTest::newRow("over: never fewer rinses") << false << 9.0 << 0.0 << next << "conflict";
        // A closed day fetched again with the same count needs nothing: no write, no close, no
        // conflict.
        QTest::newRow("over and written, same again") << true << 9.0 << 9.0 << next << "-";
    }
    void finishedDaysKept() {
        QFETCH(bool, closed);
        QFETCH(double, storedCount);
        QFETCH(double, count);
        QFETCH(QString, over);
        QFETCH(QString, expected);
        QHash<QString, Stored> stored;
        // The fifth field of Stored is the closed flag from the table; the stored fetch stamp is
        // earlier than the new one, so only finishing and the counts decide.
        stored.insert("2025-07-01", Stored{"2025-07-01T10:00:00Z", storedCount, 60, true, closed});
        const std::vector<RinseDay> placed = {{QDate(2025, 7, 1), count, 60}};
        // The fourth argument is the clock before which a day counts as over, here running or next
        // from the row.
        const auto todo = rinseToWrite(placed, stored, "2025-07-02T10:00:00Z", at(over));
        // The lists are checked in the order write, close, conflict, so a row that fills several
        // is named by the first one that is not empty.
        const QString got = !todo.write.empty()       ? QStringLiteral("write")
                            : !todo.close.empty()     ? QStringLiteral("close")
                            : !todo.conflicts.empty() ? QStringLiteral("conflict")
                                                      : QStringLiteral("-");
        QCOMPARE(got, expected);
        // A written day is marked closed exactly when the row's clock is next, that is, when 1
        // July is already over.
        if (!todo.write.empty()) QCOMPARE(bool(todo.closed.front()), over == next());
        if (!todo.conflicts.empty())
            QCOMPARE(todo.conflicts.front(), (ArchiveConflict{at("01.07.2025 00:00"), true, count, 60}));
    }
    // The data function's local next is out of scope in the test body, so the same clock string is
    // returned here for the comparison.
    static QString next() { return QStringLiteral("02.07.2025 06:00"); }

    void finishedHoursKept() {
        QHash<QString, Stored> stored;
        // The 08:00 reading of 18.5 is stored and closed, and the clock passed below is 12:00, so
        // that hour is over.
        stored.insert("2025-07-01 08:00:00", Stored{"2025-07-01T09:30:00Z", 18.5, 0, true, true});
        // A reading the controller no longer has never replaces the stored one, another one is kept aside.
        const std::vector<TempReading> absent = {{at("01.07.2025 08:00"), std::nullopt}};
        // The controller no longer has the 08:00 reading: nothing is written and nothing is
        // reported.
        const auto none = tempsToWrite(absent, stored, "2025-07-01T12:00:00Z", at("01.07.2025 12:00"));
        QVERIFY(none.write.empty() && none.conflicts.empty());
        const std::vector<TempReading> other = {{at("01.07.2025 08:00"), 19.0}};
        // Another value for the closed hour is not written; it becomes one conflict, described
        // with date and hour.
        const auto kept = tempsToWrite(other, stored, "2025-07-01T12:00:00Z", at("01.07.2025 12:00"));
        QVERIFY(kept.write.empty());
        QCOMPARE(conflictTexts(kept.conflicts),
                 QStringList{"Archiv: 1 Abweichung in einer abgeschlossenen Stunde, 01.07.2025 08:00 – alter "
                             "Wert behalten"});
    }

    void mergeTexts() {
        MergeResult r;
        r.events = 3;
        // A single day conflict on 1 July; its count and seconds do not appear in the text.
        r.conflicts = {{at("01.07.2025 00:00"), true, 0, 0}};
        // 175 s is about 2.9 min, which is shown as etwa 3 min.
        r.clockOffsetSecs = 175;
        QCOMPARE(conflictTexts(r.conflicts),
                 QStringList{
                     "Archiv: 1 Abweichung an einem abgeschlossenen Tag, 01.07.2025 – alter Wert behalten"});
        // The status line joins the new-event count, each conflict text and the clock text with ";
        // ".
        QCOMPARE(statusText(r),
                 QStringLiteral("Archiv: 3 neue Einträge; 1 Abweichung an einem abgeschlossenen "
                                "Tag, 01.07.2025 – alter Wert behalten; Uhr der Steuerung weicht "
                                "um etwa 3 min ab"));
        // mid(1) skips the summary line; the conflict and clock lines follow it in ASCII form,
        // with the dash turned into a hyphen.
        QCOMPARE(consoleLines(r).mid(1),
                 (QStringList{
                     "Archiv: 1 Abweichung an einem abgeschlossenen Tag, 01.07.2025 - alter Wert behalten",
                     "Uhr der Steuerung weicht um etwa 3 min ab"}));
        // A difference of -60 s gives no clock text at all.
        QCOMPARE(clockText(-60), QString());
        // A controller two hours behind is reported as 2 h, without a sign.
        QCOMPARE(clockText(-2 * 3600), QStringLiteral("Uhr der Steuerung weicht um etwa 2 h ab"));
    }

    // Statistics as the controller sends them: the last label is its own today and this hour.
    void placedByTheControllersClock_data() {
        // pc is the PC's retrieval time with seconds; it is parsed as UTC in the body.
        QTest::addColumn<QString>("pc");
        QTest::addColumn<QString>("newestEvent"); // empty: none
        QTest::addColumn<QString>("lastDay");     // the controller's today
        QTest::addColumn<QString>("lastHour");    // the controller's current hour
        QTest::addColumn<QString>("firstDay");    // where the oldest of 30 days lands; empty: refused
        QTest::addColumn<QString>("firstHour");   // where the oldest of 24 hours lands; empty: refused
        QTest::addColumn<QString>("lastHourAt");
        // The controller is 3 s behind: its today is 2 July and its current hour 05:00. The oldest
        // of 30 days lands 29 days back on 03.06.2025, the oldest of 24 hours 23 hours back on
        // 01.07.2025 06:00.
        QTest::newRow("controller 3 s behind at the 06:00 timer") << "02.07.2025 06:00:01"
                                                                  << "02.07.2025 05:59:50"
                                                                  << "02.07.2025 00:00"
                                                                  << "02.07.2025 05:00"
                                                                  << "03.06.2025"
                                                                  << "01.07.2025 06:00"
                                                                  << "02.07.2025 05:00";
        // The hour labels end at 08:00 while the PC reads 06:00 UTC, and the newest event at
        // 07:59:30 agrees with the controller, so the hours follow its clock: 08:00 minus 23 hours
        // is 01.07.2025 09:00.
        QTest::newRow("PC on UTC, controller on summer time") << "02.07.2025 06:00:00"
                                                              << "02.07.2025 07:59:30"
                                                              << "02.07.2025 00:00"
                                                              << "02.07.2025 08:00"
                                                              << "03.06.2025"
                                                              << "01.07.2025 09:00"
                                                              << "02.07.2025 08:00";
        // At 23:58:30 on 30 June the controller already shows 1 July 00:00, so its today is 1
        // July; the 30 days start on 02.06.2025 and the hours on 30.06.2025 01:00.
        QTest::newRow("controller 3 min ahead before midnight") << "30.06.2025 23:58:30"
                                                                << ""
                                                                << "01.07.2025 00:00"
                                                                << "01.07.2025 00:00"
                                                                << "02.06.2025"
                                                                << "30.06.2025 01:00"
                                                                << "01.07.2025 00:00";
        // The same 90 s lead crosses the turn of the year: the last day is 01.01.2026, and the
        // first ones stay in 2025.
        QTest::newRow("controller already in the new year") << "31.12.2025 23:58:30"
                                                            << ""
                                                            << "01.01.2026 00:00"
                                                            << "01.01.2026 00:00"
                                                            << "03.12.2025"
                                                            << "31.12.2025 01:00"
                                                            << "01.01.2026 00:00";
        // Two seconds ahead at 08:59:59, the controller's current hour is 09:00, and the last hour
        // is placed there.
        QTest::newRow("two seconds ahead at 08:59") << "01.07.2025 08:59:59"
                                                    << ""
                                                    << "01.07.2025 00:00"
                                                    << "01.07.2025 09:00"
                                                    << "02.06.2025"
                                                    << "30.06.2025 10:00"
                                                    << "01.07.2025 09:00";
        // With a newest event in May and a PC clock in December, neither labels nor events can be
        // tied to dates, so days and hours are both refused.
        QTest::newRow("months off: neither day nor hour can be told") << "16.12.2025 12:00:00"
                                                                      << "01.05.2025 13:50:00"
                                                                      << "01.05.2025 00:00"
                                                                      << "01.05.2025 14:00"
                                                                      << ""
                                                                      << ""
                                                                      << "";
        // The hour labels end at 00:00 while the PC reads noon, so the hours are refused, while
        // the day labels still fit 1 July.
        QTest::newRow("half a day off: the hour cannot be told") << "01.07.2025 12:00:00"
                                                                 << ""
                                                                 << "01.07.2025 00:00"
                                                                 << "01.07.2025 00:00"
                                                                 << "02.06.2025"
                                                                 << ""
                                                                 << "";
    }
    void placedByTheControllersClock() {
        QFETCH(QString, pc);
        QFETCH(QString, newestEvent);
        QFETCH(QString, lastDay);
        QFETCH(QString, lastHour);
        QFETCH(QString, firstDay);
        QFETCH(QString, firstHour);
        QFETCH(QString, lastHourAt);
        DataSet d;
        // The rinse record is in mode d with empty label, count and seconds lists that the loop
        // fills.
        RinseRecord r{"d", {}, {}, {}, 0, 0};
        // Labels go oldest first, 30 days ending on lastDay; counts run 29 down to 0 and seconds
        // are ten times the count.
        for (int i = 29; i >= 0; --i) {
            r.labels << at(lastDay).date().addDays(-i).toString("dd.MM.");
            r.counts.push_back(i);
            r.secs.push_back(i * 10);
        }
        d.spuel = r;
        TempRecord t{"d", {}, {}, 0, 0, {}, {}, {}, {}, {}};
        // 24 HH:mm labels end at lastHour, oldest first.
        for (int i = 23; i >= 0; --i) {
            t.labels << at(lastHour).addSecs(-3600 * i).toString("HH:mm");
            t.values.push_back(15 + i / 10.0);
        }
        d.temp = t;
        // Only some rows have a newest event; it lets placeLoad compare the controller's clock
        // with the PC's.
        if (!newestEvent.isEmpty()) d.log = logFrom({newestEvent + "|Spülung (Intervall)"});
        // The PC time has no zone in the string, so it is set to UTC after parsing, like every
        // other time in these tests.
        QDateTime retrieval = QDateTime::fromString(pc, "dd.MM.yyyy HH:mm:ss");
        retrieval.setTimeSpec(Qt::UTC);
        const PlacedLoad p = placeLoad(d, retrieval);
        // The first placed day is compared as dd.MM.yyyy; an empty string means no rinse days were
        // placed.
        QCOMPARE(p.rinse.empty() ? QString() : p.rinse.front().day.toString("dd.MM.yyyy"), firstDay);
        // When the days are refused, the first unarchived message names the 30 days, and no clock
        // text is given.
        if (firstDay.isEmpty()) {
            QCOMPARE(p.notArchived.first(),
                     "30 Tage der Spülstatistik ohne eindeutiges Datum (Uhr der Steuerung)");
            // Its hour alone tells no difference in minutes while its day is unknown.
            QCOMPARE(clockText(p.clock.offsetSecs()), QString());
        }
        // The last placed day is the controller's today, taken from its own labels.
        if (!p.rinse.empty()) QCOMPARE(p.rinse.back().day, at(lastDay).date());
        // The first and last placed hours are compared as text; empty means the hours were
        // refused.
        QCOMPARE(p.temps.empty() ? QString() : p.temps.front().at.toString("dd.MM.yyyy HH:mm"), firstHour);
        QCOMPARE(p.temps.empty() ? QString() : p.temps.back().at.toString("dd.MM.yyyy HH:mm"), lastHourAt);
        if (!p.temps.empty()) QCOMPARE(int(p.temps.size()), 24);
        // Nothing of the controller's running day or hour counts as over.
        if (!firstDay.isEmpty())
            QVERIFY(p.clock.finishedBefore() <
                    QDateTime(at(lastDay).date().addDays(1), QTime(0, 0), Qt::UTC));
        // Likewise the controller's current hour is never over: finishedBefore stays before its
        // end.
        if (!p.temps.empty()) QVERIFY(p.clock.finishedBefore() < p.temps.back().at.addSecs(3600));
    }

    void placeLoadKeepsOnlyCalendarData_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("range");
        QTest::addColumn<int>("rinseDays");
        QTest::addColumn<int>("temps");
        QTest::addColumn<QStringList>("notArchived");
        // Mode d for rinses and range d for temperatures are the only kinds placed on the
        // calendar: two days and three readings.
        QTest::newRow("day and day") << "d"
                                     << "d" << 2 << 3 << QStringList();
        // Month mode and week range place nothing, and each is named in notArchived, rinses first.
        QTest::newRow("month and week") << "m"
                                        << "w" << 0 << 0
                                        << QStringList{"Spülstatistik (nur der Zeitraum Tag wird archiviert)",
                                                       "Temperaturen (nur der Bereich Tag wird archiviert)"};
    }
    void placeLoadKeepsOnlyCalendarData() {
        QFETCH(QString, mode);
        QFETCH(QString, range);
        QFETCH(int, rinseDays);
        QFETCH(int, temps);
        QFETCH(QStringList, notArchived);
        DataSet d;
        // With a retrieval at 01.01.2025 00:30 the labels 31.12. and 01.01. become 2024-12-31 and
        // 2025-01-01.
        d.spuel = RinseRecord{mode, {"31.12.", "01.01."}, {3, 4}, {30, 40}, 0, 0};
        d.temp = TempRecord{
            range, {"23:00", "00:00", "00:15"}, {21.5, kAbsentTemp, -100}, 0, 0, {}, {}, {}, {}, {}};
        const PlacedLoad p = placeLoad(d, at("01.01.2025 00:30"));
        QCOMPARE(int(p.rinse.size()), rinseDays);
        QCOMPARE(int(p.temps.size()), temps);
        QCOMPARE(p.notArchived, notArchived);
        // Rows that place nothing stop here, before front() and indexing.
        if (temps == 0) return;
        QCOMPARE(p.rinse.front(), (RinseDay{QDate(2024, 12, 31), 3, 30}));
        // 23:00 lies after 00:30 on the clock, so it is placed on the previous day, 31.12.2024.
        QCOMPARE(p.temps[0], (TempReading{at("31.12.2024 23:00"), 21.5}));
        // kAbsentTemp and -100 both come out as std::nullopt, so neither is archived as a number.
        QCOMPARE(p.temps[1], (TempReading{at("01.01.2025 00:00"), std::nullopt}));
        QCOMPARE(p.temps[2], (TempReading{at("01.01.2025 00:15"), std::nullopt}));
    }
};

// TestMerge declares Q_OBJECT inside this source file, so the moc output for it is included right
// after.
ZELK_TEST_GUILESS_MAIN(TestMerge)
#include "test_merge.moc"
