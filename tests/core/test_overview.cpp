// The overview of many controllers: the status rule, the order "worst first" and what the
// summary of one load counts.
#include "core/overview.h"
#include "support/testmain.h"

#include "core/numfmt.h"

#include <QtTest>
#include <algorithm>

using namespace zelk;

namespace {

// The retrieval time is 1 May 2024, 14:00 UTC. The summary rows count their 24 h and 7-day windows
// back from this instant, so 30.04 14:00:00 lies exactly 24 h back.
const QDateTime kRetrieval(QDate(2024, 5, 1), QTime(14, 0), Qt::UTC);

// "dd.MM.yyyy HH:mm:ss|text" per event, newest first as the controller sends them.
LogRecord logOf(const QStringList& events) {
    LogRecord log;
    for (const QString& e : events) {
        // The text before the first bar is the stamp and the rest is the event text. Events keep
        // the given order, newest first.
        const int bar = int(e.indexOf(QLatin1Char('|')));
        log.events.push_back(makeEvent(e.left(bar), e.mid(bar + 1)));
    }
    return log;
}

// Each of the four statuses is tried against the displayed text. Any text that matches none of
// them becomes Ok.
FleetStatus statusFromText(const QString& text) {
    for (FleetStatus s : {FleetStatus::Ok, FleetStatus::Hint, FleetStatus::Error, FleetStatus::NotChecked})
        if (fleetStatusText(s) == text) return s;
    return FleetStatus::Ok;
}

// An absent minimum or maximum reads "-". A present one reads with one decimal and a comma.
QString opt(const std::optional<double>& v) {
    return v ? formatOneDecimal(*v) : QStringLiteral("-");
}

} // namespace

class TestOverview : public QObject {
    Q_OBJECT
private slots:
    void statusRule_data();
    void statusRule();
    void order_data();
    void order();
    void summary_data();
    void summary();
    void findingCells_data();
    void findingCells();
    void staleData_data();
    void staleData();
    void pauseSpansCarryTheYear_data();
    void pauseSpansCarryTheYear();
};

// The rows give the rule. An error text means "Fehler" even with findings or without a retrieval
// time. With no error and no retrieval time the status is "nicht geprüft". Any finding, or
// errors7d above 0, means "Hinweis". errors7d of -1 (no log) counts as no errors.
void TestOverview::statusRule_data() {
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("stagnation");
    QTest::addColumn<QString>("limit");
    QTest::addColumn<int>("errors7d");
    QTest::addColumn<QString>("status");
    QTest::newRow("never checked") << QString() << false << QString() << QString() << -1 << "nicht geprüft";
    QTest::newRow("all quiet") << QString() << true << QString() << QString() << 0 << "OK";
    QTest::newRow("no log loaded") << QString() << true << QString() << QString() << -1 << "OK";
    QTest::newRow("stagnation") << QString() << true << "Pause 81 h" << QString() << 0 << "Hinweis";
    QTest::newRow("limit") << QString() << true << QString() << "3 Werte über 25,0 °C" << 0 << "Hinweis";
    QTest::newRow("errors in 7 days") << QString() << true << QString() << QString() << 1 << "Hinweis";
    QTest::newRow("all findings") << QString() << true << "keine Spülung"
                                  << "1 Wert über 25,0 °C" << 4 << "Hinweis";
    QTest::newRow("not reachable") << "Keine Verbindung" << true << QString() << QString() << -1 << "Fehler";
    // A failed load outweighs what an earlier load found.
    QTest::newRow("failed over findings") << "Zeitüberschreitung" << true << "Pause 81 h"
                                          << "x" << 3 << "Fehler";
    QTest::newRow("failed, time unknown")
        << "Abgebrochen" << false << QString() << QString() << -1 << "Fehler";
}

void TestOverview::statusRule() {
    QFETCH(QString, error);
    QFETCH(bool, checked);
    QFETCH(QString, stagnation);
    QFETCH(QString, limit);
    QFETCH(int, errors7d);
    QFETCH(QString, status);
    ControllerSummary s;
    s.error = error;
    // Without this line the retrieval time keeps its default, invalid value, which stands for
    // "never checked".
    if (checked) s.retrieved = kRetrieval;
    s.stagnationFinding = stagnation;
    s.limitFinding = limit;
    s.errors7d = errors7d;
    // The status is derived from the fields by fleetStatus. The status field of the summary is not
    // read here.
    QCOMPARE(fleetStatusText(fleetStatus(s)), status);
}

void TestOverview::order_data() {
    // "status/name/address" per controller, in the order given and in the order expected.
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("worst first") << QStringList{"OK/a/1", "nicht geprüft/b/2", "Hinweis/c/3", "Fehler/d/4"}
                                 << QStringList{"Fehler/d/4", "Hinweis/c/3", "nicht geprüft/b/2", "OK/a/1"};
    QTest::newRow("by name within a status, any case")
        << QStringList{"OK/schule/1", "OK/Bad/2", "OK/apotheke/3", "Fehler/Zentrale/4", "Fehler/alt/5"}
        << QStringList{"Fehler/alt/5", "Fehler/Zentrale/4", "OK/apotheke/3", "OK/Bad/2", "OK/schule/1"};
    // A controller that never answered has no name: its address stands for it.
    QTest::newRow("address without a name")
        << QStringList{"Fehler/Zelle/10.0.0.9", "Fehler//10.0.0.2", "Fehler/Anbau/10.0.0.5"}
        << QStringList{"Fehler//10.0.0.2", "Fehler/Anbau/10.0.0.5", "Fehler/Zelle/10.0.0.9"};
    // As German readers sort: "Ärztehaus" with A, "Halle 9" before "Halle 10".
    QTest::newRow("German order") << QStringList{"OK/Zentrale/1", "OK/Halle 10/2", "OK/Ärztehaus/3",
                                                 "OK/Halle 9/4"}
                                  << QStringList{"OK/Ärztehaus/3", "OK/Halle 9/4", "OK/Halle 10/2",
                                                 "OK/Zentrale/1"};
    QTest::newRow("same name, by address") << QStringList{"Hinweis/Sim/127.0.0.3", "Hinweis/Sim/127.0.0.2"}
                                           << QStringList{"Hinweis/Sim/127.0.0.2", "Hinweis/Sim/127.0.0.3"};
}

// Each given string splits into status, name and address. Addresses contain dots but no slash, and
// an empty name leaves an empty middle field.
void TestOverview::order() {
    QFETCH(QStringList, given);
    QFETCH(QStringList, expected);
    FleetSummaries list;
    for (const QString& g : given) {
        const QStringList f = g.split(QLatin1Char('/'));
        ControllerSummary s;
        s.status = statusFromText(f[0]);
        s.entry = PlantEntry{f[1], f[2], QString()};
        list << s;
    }
    // The expected lists demand this order. The worst status comes first: Fehler, then Hinweis,
    // then nicht geprüft, then OK. Within a status, names sort as German readers sort them: case
    // is ignored, "Ä" sorts with "A", and numbers compare by value. An empty name sorts by its
    // address, and equal names fall back to the address.
    std::sort(list.begin(), list.end(), fleetLess);
    QStringList got;
    for (const ControllerSummary& s : list)
        got << QStringLiteral("%1/%2/%3").arg(fleetStatusText(s.status), s.entry.name, s.entry.address);
    QCOMPARE(got, expected);
    // Irreflexive, as std::sort needs.
    for (const ControllerSummary& s : list)
        QVERIFY(!fleetLess(s, s));
}

// A kept limit must not read like a missing one: auditors read this column.
void TestOverview::findingCells_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("withLimit");
    QTest::addColumn<QString>("stagnationFinding");
    QTest::addColumn<QString>("limitFinding");
    QTest::addColumn<QString>("stagnationCell");
    QTest::addColumn<QString>("limitCell");
    QTest::newRow("never checked") << "nicht geprüft"
                                   << "" << true << ""
                                   << ""
                                   << ""
                                   << "";
    QTest::newRow("not reachable") << "Fehler"
                                   << "Keine Antwort" << true << ""
                                   << ""
                                   << ""
                                   << "";
    QTest::newRow("limit kept") << "OK"
                                << "" << true << ""
                                << ""
                                << "keine"
                                << "eingehalten";
    QTest::newRow("no limit set") << "OK"
                                  << "" << false << ""
                                  << ""
                                  << "keine"
                                  << "kein Grenzwert";
    QTest::newRow("findings") << "Hinweis"
                              << "" << true << "Pause 81 h"
                              << "3 Werte über 25,0 °C"
                              << "Pause 81 h"
                              << "3 Werte über 25,0 °C";
}

void TestOverview::findingCells() {
    QFETCH(QString, status);
    QFETCH(QString, error);
    QFETCH(bool, withLimit);
    QFETCH(QString, stagnationFinding);
    QFETCH(QString, limitFinding);
    ControllerSummary s;
    s.status = statusFromText(status);
    s.error = error;
    // Every row except the never-checked one gets a retrieval time. So "not reachable" relies on
    // its error text alone to blank the cells.
    if (status != QStringLiteral("nicht geprüft")) s.retrieved = kRetrieval;
    // Setting the limit kind to Cold is what makes a limit count as configured in these rows.
    if (withLimit) s.settings.limit.kind = LimitKind::Cold;
    s.stagnationFinding = stagnationFinding;
    s.limitFinding = limitFinding;
    QTEST(stagnationColumnText(s), "stagnationCell");
    QTEST(limitColumnText(s), "limitCell");
}

// Each expected string holds, in order: the last rinse stamp, rinses in 24 h, errors in 7 days,
// and the min and max of the last day. After the bars come the stagnation finding, the limit
// finding and the status.
void TestOverview::summary_data() {
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("range");
    QTest::addColumn<QList<double>>("temps");
    QTest::addColumn<QString>("limit"); // as -Grenzwert takes it, empty: none
    // "lastRinse rinses24h errors7d min max|stagnation|limit|status"
    QTest::addColumn<QString>("expected");

    // Counted from 14:00, the 13:00 rinse and the manual rinse at exactly 14:00:00 on 30.04 fall
    // within 24 h. The rinse at 13:59:59 is one second too old, and the pump line is no rinse.
    // That makes 2.
    const QStringList quiet{"01.05.2024 13:00:00|Spülung (Intervall)", "01.05.2024 02:00:00|Pumpe: Ein",
                            "30.04.2024 14:00:00|Spülung (manuell)",
                            "30.04.2024 13:59:59|Spülung (Intervall)",
                            "29.04.2024 20:00:00|Spülung (Intervall)"};
    QTest::newRow("quiet day") << quiet << "d" << QList<double>{20.5, 21, 19.5} << QString()
                               << "01.05.2024 13:00 2 0 19,5 21,0|||OK";
    // Every rinse writes a start and a "Dauer" line: together they are one rinse. A "Dauer" line
    // without its start still tells of a rinse; one older than 24 h is not counted.
    QTest::newRow("rinse and its duration line")
        << (QStringList{"01.05.2024 13:00:07|Spülung: Dauer 7 s", "01.05.2024 13:00:00|Spülung (Intervall)",
                        "01.05.2024 09:00:45|Spülung: Dauer 45 s", "01.05.2024 09:00:00|Spülung (manuell)",
                        "30.04.2024 20:00:09|Spülung: Dauer 9 s", "29.04.2024 20:00:09|Spülung: Dauer 9 s",
                        "29.04.2024 20:00:00|Spülung (Intervall)"})
        << "d" << QList<double>{20} << QString() << "01.05.2024 13:00 3 0 20,0 20,0|||OK";
    // Errors count from exactly 7 days back; an older one and one of another category do not. The
    // log begins 127 h before its first rinse: a pause of at least that long.
    QTest::newRow("errors of the week")
        << (QStringList{"01.05.2024 13:30:00|Pumpe: Ein", "01.05.2024 12:00:00|Spülung (Intervall)",
                        "30.04.2024 10:00:00|Fehler: Ventil klemmt",
                        "24.04.2024 14:00:00|Fehler (Drucksensor)",
                        "24.04.2024 13:59:59|Fehler: Ventil klemmt",
                        "24.04.2024 13:00:00|Temperatur: Fehler am Sensor", "27.04.2024 08:00:00|Pumpe: Ein",
                        "29.04.2024 20:00:00|Spülung (Intervall)"})
        << "d" << QList<double>{20} << QString() << "01.05.2024 12:00 1 2 20,0 20,0|Pause 127 h||Hinweis";
    // Missing readings (-127) are no minimum; the limit counts the valid ones beyond it.
    QTest::newRow("limit and absent readings")
        << quiet << "d" << QList<double>{-127, 24, 26.5, -100, 27} << "kalt"
        << "01.05.2024 13:00 2 0 24,0 27,0||2 Werte über 25,0 °C|Hinweis";
    // When no reading is valid, both min and max are absent. No limit finding arises, and the
    // status stays OK.
    QTest::newRow("no valid reading") << quiet << "d" << QList<double>{-127, -127} << "kalt"
                                      << "01.05.2024 13:00 2 0 - -|||OK";
    // Another range has no hourly readings of the last day.
    QTest::newRow("week range") << quiet << "w" << QList<double>{20, 22} << QString()
                                << "01.05.2024 13:00 2 0 - -|||OK";
    // The log begins with the rinse of 27.04 08:00, so the pause to 01.05 13:00 is exact, with no
    // "mindestens". It is 4 days and 5 h, 101 h, above the 72 h of the stagnation line.
    QTest::newRow("long pause") << (QStringList{"01.05.2024 13:00:00|Spülung (Intervall)",
                                                "27.04.2024 08:00:00|Spülung (Intervall)",
                                                "29.04.2024 08:00:00|Pumpe: Ein"})
                                << "d" << QList<double>{} << QString()
                                << "01.05.2024 13:00 1 0 - -|Pause 101 h||Hinweis";
    // A log with no rinse leaves the last rinse invalid, shown as "-", and gives the finding
    // "keine Spülung".
    QTest::newRow("no rinse for long")
        << (QStringList{"01.05.2024 13:00:00|Pumpe: Ein", "30.04.2024 08:00:00|Pumpe: Aus",
                        "29.04.2024 08:00:00|Pumpe: Ein", "28.04.2024 08:00:00|Pumpe: Aus"})
        << "d" << QList<double>{} << QString() << "- 0 0 - -|keine Spülung||Hinweis";
}

void TestOverview::summary() {
    QFETCH(QStringList, events);
    QFETCH(QString, range);
    QFETCH(QList<double>, temps);
    QFETCH(QString, limit);
    QFETCH(QString, expected);
    Session session;
    session.name = QStringLiteral("Schule Nord");
    session.host = QStringLiteral("10.1.2.3");
    session.data.log = logOf(events);
    TempRecord t;
    t.range = range;
    for (int i = 0; i < temps.size(); ++i) {
        // Readings get the labels "00:00", "01:00" and so on, as the hourly statistics of one day.
        t.labels << QStringLiteral("%1:00").arg(i, 2, 10, QLatin1Char('0'));
        t.values.push_back(temps[i]);
    }
    session.data.temp = t;
    HygieneSettings set;
    // Only parseable limit texts are given, so dereferencing the optional result is fine here. An
    // empty text leaves the default settings without a limit.
    if (!limit.isEmpty()) set.limit = *parseLimitText(limit);
    const ControllerSummary s =
        summarize(PlantEntry{QString(), session.host, QStringLiteral("Keller")}, session, set, kRetrieval);
    const QString got = QStringLiteral("%1 %2 %3 %4 %5|%6|%7|%8")
                            .arg(s.lastRinse.isValid() ? overviewStamp(s.lastRinse) : QStringLiteral("-"))
                            .arg(s.rinses24h)
                            .arg(s.errors7d)
                            .arg(opt(s.tempMin24h), opt(s.tempMax24h), s.stagnationFinding, s.limitFinding,
                                 fleetStatusText(s.status));
    QCOMPARE(got, expected);
    QCOMPARE(s.entry.name, session.name);
    QCOMPARE(s.entry.location, QStringLiteral("Keller"));
    QVERIFY(s.stagnationLine.startsWith(QStringLiteral("Stagnation (72 h): ")));
    // A limit line is written only when a limit is set.
    QCOMPARE(s.limitLine.isEmpty(), limit.isEmpty());
}

// Data of another time must not stand under "24 h": the controller's present is the newest hour or
// day of its rinse statistics and its newest log entry.
void TestOverview::staleData_data() {
    // The expected string holds rinses in 24 h, min/max, the stagnation finding and the status.
    // When the reason is non-empty, the rows expect -1 and "-" in place of the 24 h figures.
    QTest::addColumn<QStringList>("rinseLabels");
    QTest::addColumn<QString>("newest"); // the newest log entry, a rinse
    QTest::addColumn<QDateTime>("retrieval");
    QTest::addColumn<QString>("reason");
    // "rinses24h min/max|stagnation|status"
    QTest::addColumn<QString>("expected");
    const QDateTime may2024(QDate(2024, 5, 1), QTime(14, 0), Qt::UTC);
    const QDateTime dec2026(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC);
    const QStringList hours2024{"01.05. 12:00", "01.05. 13:00"};
    // The newest statistics hour and the newest log entry lie just before the retrieval, so the
    // data is current.
    QTest::newRow("current") << hours2024 << "01.05.2024 13:52:00" << may2024 << ""
                             << "1 20,0/20,0||OK";
    // The retrieval is 14:59, and a log entry at 14:00 lies within that hour, so the data still
    // counts as current.
    QTest::newRow("within the hour") << hours2024 << "01.05.2024 14:00:00" << may2024.addSecs(3540) << ""
                                     << "1 20,0/20,0||OK";
    // Its pauses end at its own present, not years later at this computer's.
    QTest::newRow("controller on a 2024 clock")
        << hours2024 << "01.05.2024 13:52:00" << dec2026 << "Uhr der Steuerung weicht ab (01.05.2024 13:52)"
        << "-1 -/-||Hinweis";
    // The statistics hours 15:00 and 16:00 and the log entry at 16:10 lie after the retrieval at
    // 14:00.
    QTest::newRow("clock ahead") << QStringList{"01.05. 15:00", "01.05. 16:00"} << "01.05.2024 16:10:00"
                                 << may2024 << "Uhr der Steuerung weicht ab (01.05.2024 16:10)"
                                 << "-1 -/-||Hinweis";
    // Month labels carry no day or hour. Only the future log entry can reveal the clock, and the
    // reason still names it.
    QTest::newRow("log from the future, no dated statistics")
        << QStringList{"04.2024", "05.2024"} << "01.05.2024 16:10:00" << may2024
        << "Uhr der Steuerung weicht ab (01.05.2024 16:10)"
        << "-1 -/-||Hinweis";
    // The clock agrees (today in its statistics), but nothing was logged for six days.
    QTest::newRow("log ended 6 days ago")
        << QStringList{"15.12.", "16.12."} << "10.12.2026 13:52:00" << dec2026 << "Log endet am 10.12.2026"
        << "-1 -/-|Pause 140 h 8 min|Hinweis";
    QTest::newRow("log ended, no dated statistics")
        << QStringList{"11.2026", "12.2026"} << "10.12.2026 13:52:00" << dec2026 << "Log endet am 10.12.2026"
        << "-1 -/-|Pause 140 h 8 min|Hinweis";
}

void TestOverview::staleData() {
    QFETCH(QStringList, rinseLabels);
    QFETCH(QString, newest);
    QFETCH(QDateTime, retrieval);
    QFETCH(QString, reason);
    Session session;
    session.name = QStringLiteral("Ärztehaus");
    RinseRecord rinse;
    rinse.labels = rinseLabels;
    session.data.spuel = rinse;
    session.data.log = logOf({newest + QStringLiteral("|Spülung (Intervall)")});
    TempRecord t;
    t.range = QStringLiteral("d");
    t.labels << QStringLiteral("13:00");
    t.values.push_back(20);
    session.data.temp = t;
    // This overload takes no plant entry. Its stale reason must equal what staleDataReason gives
    // on the same data and time.
    const ControllerSummary s = summarize(session, HygieneSettings(), retrieval);
    QCOMPARE(s.staleReason, reason);
    QCOMPARE(staleDataReason(session.data, retrieval), reason);
    QTEST(QStringLiteral("%1 %2/%3|%4|%5")
              .arg(s.rinses24h)
              .arg(opt(s.tempMin24h), opt(s.tempMax24h), s.stagnationFinding, fleetStatusText(s.status)),
          "expected");
    // When the data is current, the single rinse event holds no error, so errors7d is 0. Stale
    // data gives -1.
    QCOMPARE(s.errors7d, reason.isEmpty() ? 0 : -1);
}

// The pause's ends in the stagnation line (the overview's tooltip, the collective report, the main
// window) with their years, also across a year end.
void TestOverview::pauseSpansCarryTheYear_data() {
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("hours");
    QTest::addColumn<QString>("retrieval");
    QTest::addColumn<QString>("span");
    const QString rinse = QStringLiteral("|Spülung (Intervall)");
    // From 31.12 08:00 to 01.01 09:00 is 25 h, above the 24 h set here. Both ends show minutes and
    // their years.
    QTest::newRow("rinse to rinse") << QStringList{"01.01.2027 09:00:00" + rinse,
                                                   "31.12.2026 08:00:00" + rinse}
                                    << 24 << "01.01.2027 10:00:00"
                                    << "längste Pause 25 h, 31.12.2026 08:00 – 01.01.2027 09:00";
    // Minutes would read as the limit itself: seconds, still with the year.
    QTest::newRow("a second over the limit")
        << QStringList{"01.01.2027 12:00:01" + rinse, "31.12.2026 12:00:00" + rinse} << 24
        << "01.01.2027 12:30:00"
        << "längste Pause 24 h 0 min 1 s, 31.12.2026 12:00:00 – 01.01.2027 12:00:01";
    // With one rinse, the pause runs from it to the retrieval: 31.12 20:00 to 01.01 21:00 is 25 h.
    QTest::newRow("last rinse to the retrieval")
        << QStringList{"31.12.2026 20:00:00" + rinse} << 24 << "01.01.2027 21:00:00"
        << "längste Pause 25 h, 31.12.2026 20:00 – 01.01.2027 21:00";
    // The log's oldest entry, the pump line of 31.12 06:00, comes before any rinse. The pause from
    // it is therefore written as "mindestens 25 h".
    QTest::newRow("log begins before the first rinse")
        << QStringList{"01.01.2027 07:00:00" + rinse, "31.12.2026 06:00:00|Pumpe: Ein"} << 24
        << "01.01.2027 07:30:00"
        << "längste Pause mindestens 25 h, 31.12.2026 06:00 – 01.01.2027 07:00";
}

void TestOverview::pauseSpansCarryTheYear() {
    QFETCH(QStringList, events);
    QFETCH(int, hours);
    QFETCH(QString, retrieval);
    QFETCH(QString, span);
    Session session;
    session.name = QStringLiteral("Schule Nord");
    session.data.log = logOf(events);
    HygieneSettings set;
    set.stagnationHours = hours;
    // The retrieval time is read from its text by makeEvent, with an empty event text, so it is
    // parsed the same way as the log stamps.
    const ControllerSummary s = summarize(session, set, makeEvent(retrieval, QString()).Zeit);
    // Only the start of the line is fixed. On failure the whole actual line is printed.
    QVERIFY2(s.stagnationLine.startsWith(
                 QStringLiteral("Stagnation (%1 h): %2 – über dem Grenzwert").arg(hours).arg(span)),
             qPrintable(s.stagnationLine));
}

ZELK_TEST_APPLESS_MAIN(TestOverview)
#include "test_overview.moc"
