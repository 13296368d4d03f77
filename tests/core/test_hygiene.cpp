// Hygiene checks: readings beyond a temperature limit and pauses between rinses.
#include "core/hygiene.h"
#include "support/testmain.h"

#include "core/numfmt.h"

#include <QtTest>
#include <cmath>
#include <limits>

using namespace zelk;

namespace {

// Stands for an absent bound in the limit rows and, among the values, for a reading that is not a
// number.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Built-in kinds carry no bounds here, so only Custom goes through customLimit, with NaN turned
// into an absent bound. The result is dereferenced, so a Custom row must give bounds that
// customLimit accepts.
TempLimit limitOf(int kind, double min, double max) {
    if (LimitKind(kind) != LimitKind::Custom) return TempLimit{LimitKind(kind), {}, {}};
    return *customLimit(std::isnan(min) ? std::nullopt : std::optional<double>(min),
                        std::isnan(max) ? std::nullopt : std::optional<double>(max));
}

// "start-end count extreme duration" per run, "?" for an unknown duration.
QString describe(const LimitCheck& c) {
    QStringList out;
    // The extreme is printed with one decimal and a decimal comma, as in 27,5. The duration is
    // printed as formatDuration gives it, e.g. 2 h or 20 min.
    for (const Excursion& r : c.runs)
        out << QStringLiteral("%1-%2 %3 %4 %5")
                   .arg(r.startLabel, r.endLabel)
                   .arg(r.count)
                   .arg(formatOneDecimal(r.extreme),
                        r.durationSecs ? formatDuration(*r.durationSecs) : QStringLiteral("?"));
    return out.join(QStringLiteral("; "));
}

// Day and time are enough for the tables of one month.
QString shortTime(const QDateTime& t) {
    return t.toString(QStringLiteral("dd.MM. HH:mm"));
}

// Writes one pause as "dd.MM. HH:mm-dd.MM. HH:mm", the form the stagnation rows expect for the
// longest pause.
QString span(const Pause& p) {
    return shortTime(p.from) + QLatin1Char('-') + shortTime(p.to);
}

// Same form for each stretch in a list, joined by ", ". It works for any element type that has
// from and to, and is used for over-limit pauses and for silences alike.
template <class Stretch> QString spans(const std::vector<Stretch>& ps) {
    QStringList out;
    for (const Stretch& p : ps)
        out << shortTime(p.from) + QLatin1Char('-') + shortTime(p.to);
    return out.join(QStringLiteral(", "));
}

// Daylight-saving changes are what the tests need of a zone.
const QTimeZone& berlin() {
    // The zone is built once, on first use, and returned by reference.
    static const QTimeZone z("Europe/Berlin");
    return z;
}

// "dd.MM.yyyy HH:mm:ss|text" per event.
LogRecord logOf(const QStringList& events) {
    LogRecord log;
    for (const QString& e : events) {
        // Everything before the first bar is the time and everything after it is the text, so a
        // text may itself contain bars.
        const int bar = int(e.indexOf(QLatin1Char('|')));
        log.events.push_back(makeEvent(e.left(bar), e.mid(bar + 1)));
    }
    return log;
}

// Labels n consecutive full hours starting at from and wrapping past midnight. hours(22, 4) gives
// 22:00, 23:00, 00:00 and 01:00.
QStringList hours(int from, int n) {
    QStringList l;
    for (int h = from; h < from + n; ++h)
        l << QStringLiteral("%1:00").arg(h % 24, 2, 10, QLatin1Char('0'));
    return l;
}

} // namespace

// Lets std::vector<double> serve as a QtTest column type and be read back with QFETCH.
Q_DECLARE_METATYPE(std::vector<double>)

class TestHygiene : public QObject {
    Q_OBJECT
private slots:
    void limitRuns_data();
    void limitRuns();
    void customLimitChecks();
    void limitText_data();
    void limitText();
    void stagnation_data();
    void stagnation();
    void verdicts_data();
    void verdicts();
    void rinseAndItsDuration();
    void noLog();
    void meansAndHourlyReadings();
    void readingsNeverRoundOntoTheLimit_data();
    void readingsNeverRoundOntoTheLimit();
    void summaries();
};

// Each row runs checkTempLimit on one series. It expects the count of valid readings, the count
// beyond the limit, each run of consecutive readings beyond it, and the index of the longest run
// in that list, or -1 when there is none.
void TestHygiene::limitRuns_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<QString>("range");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<std::vector<double>>("values");
    QTest::addColumn<int>("valid");
    QTest::addColumn<int>("beyond");
    QTest::addColumn<QString>("runs");
    QTest::addColumn<int>("longest");

    const int cold = int(LimitKind::Cold), warm = int(LimitKind::Warm), own = int(LimitKind::Custom);
    // -127 is no reading. It is left out of valid and splits 26 and 27.5 from the later 26. At
    // one-hour spacing each reading in a run adds 1 h, so two readings give 2 h and one gives 1 h.
    QTest::newRow("absent reading ends a run")
        << cold << kNaN << kNaN << "d" << hours(0, 6) << std::vector<double>{20, 26, 27.5, -127, 26, 20} << 5
        << 3 << "01:00-02:00 2 27,5 2 h; 04:00-04:00 1 26,0 1 h" << 0;
    QTest::newRow("not a number ends a run too")
        << cold << kNaN << kNaN << "d" << hours(0, 4) << std::vector<double>{26, kNaN, 26, 26} << 3 << 3
        << "00:00-00:00 1 26,0 1 h; 02:00-03:00 2 26,0 2 h" << 1;
    // Both -100 and -100.5 are absent, so only 56 is valid, and it lies above the warm minimum.
    QTest::newRow("-100 is absent, not cold") << warm << kNaN << kNaN << "d" << hours(0, 3)
                                              << std::vector<double>{-100, 56, -100.5} << 1 << 0 << "" << -1;
    // A run still open at the last reading is closed there. 55 sits on the limit and is within it.
    // The extreme of a run under a minimum is its lowest value, 50.
    QTest::newRow("run at the end") << warm << kNaN << kNaN << "d" << hours(22, 4)
                                    << std::vector<double>{60, 55, 54.9, 50} << 4 << 2
                                    << "00:00-01:00 2 50,0 2 h" << 0;
    QTest::newRow("the limit itself is within")
        << cold << kNaN << kNaN << "d" << hours(0, 2) << std::vector<double>{25, 25.0} << 2 << 0 << "" << -1;
    // With an empty range and labels that are neither times nor dates, the spacing is unknown. The
    // run keeps its count, but its duration prints as "?".
    QTest::newRow("spacing unknown: count only")
        << cold << kNaN << kNaN << "" << QStringList{"a", "b", "c"} << std::vector<double>{30, 31, 20} << 3
        << 2 << "a-b 2 31,0 ?" << 0;
    // Daily and weekly values are means: no count beyond the limit, no phase of 24 h or 168 h.
    QTest::newRow("daily means across the year end")
        << cold << kNaN << kNaN << "m" << QStringList{"30.12.", "31.12.", "01.01.", "02.01."}
        << std::vector<double>{20, 26, 27, 20} << 4 << 0 << "" << -1;
    // With no range the labels decide: a first label ending in a dot marks day dates, and so
    // means.
    QTest::newRow("daily dates, range not told")
        << cold << kNaN << kNaN << "" << QStringList{"30.12.", "31.12.", "01.01.", "02.01."}
        << std::vector<double>{20, 26, 27, 20} << 4 << 0 << "" << -1;
    // Date and hour in each label make these hourly readings even across the year end, so the run
    // from 22:00 to 00:00 lasts 3 h.
    QTest::newRow("hourly labels with dates, range not told")
        << cold << kNaN << kNaN << "" << QStringList{"31.12. 22:00", "31.12. 23:00", "01.01. 00:00"}
        << std::vector<double>{30, 30, 30} << 3 << 3 << "31.12. 22:00-01.01. 00:00 3 30,0 3 h" << 0;
    QTest::newRow("weekly means") << cold << kNaN << kNaN << "y"
                                  << QStringList{"01.04.2024", "08.04.2024", "15.04.2024"}
                                  << std::vector<double>{26, 20, 20} << 3 << 0 << "" << -1;
    // Each reading counts ten minutes. The jump from 10:20 to 11:00 does not stretch the last run,
    // which stays at one reading and 10 min.
    QTest::newRow("ten-minute times, a gap in the labels")
        << cold << kNaN << kNaN << "" << QStringList{"10:00", "10:10", "10:20", "11:00"}
        << std::vector<double>{26, 26, 20, 26} << 4 << 3
        << "10:00-10:10 2 26,0 20 min; 11:00-11:00 1 26,0 10 min" << 0;
    // 8 below and 23 above come one after the other and form one run. Its extreme is 23,0 because
    // 23 lies 3 past its bound while 8 lies only 2 past.
    QTest::newRow("custom range, both sides in one run")
        << own << 10.0 << 20.0 << "d" << hours(0, 4) << std::vector<double>{15, 8, 23, 15} << 4 << 2
        << "01:00-02:00 2 23,0 2 h" << 0;
    // With only a minimum, 30 is within, so 9.9 and 5 form two separate runs.
    QTest::newRow("custom minimum only")
        << own << 10.0 << kNaN << "d" << hours(0, 3) << std::vector<double>{9.9, 30, 5} << 3 << 2
        << "00:00-00:00 1 9,9 1 h; 02:00-02:00 1 5,0 1 h" << 0;
    QTest::newRow("no limit finds nothing") << int(LimitKind::None) << kNaN << kNaN << "d" << hours(0, 2)
                                            << std::vector<double>{99, -5} << 2 << 0 << "" << -1;
    // The second run has three readings against the first run's one, so the longest index is 1.
    QTest::newRow("longest run is the later one")
        << cold << kNaN << kNaN << "d" << hours(0, 5) << std::vector<double>{26, 20, 26, 26, 26} << 5 << 4
        << "00:00-00:00 1 26,0 1 h; 02:00-04:00 3 26,0 3 h" << 1;
}

void TestHygiene::limitRuns() {
    QFETCH(int, kind);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(QString, range);
    QFETCH(QStringList, labels);
    QFETCH(std::vector<double>, values);
    TempRecord t;
    t.range = range;
    t.labels = labels;
    t.values = values;
    const LimitCheck c = checkTempLimit(t, limitOf(kind, min, max));
    QTEST(describe(c), "runs");
    QTEST(c.valid, "valid");
    QTEST(c.beyond, "beyond");
    QTEST(c.longest, "longest");
    // A finding is present exactly when some reading lies beyond the limit.
    QCOMPARE(c.finding(), c.beyond > 0);
    // Restates the rule the rows rely on: the range is m or y, or there is no range and the first
    // label ends in a dot.
    QCOMPARE(c.meansOnly, range == QLatin1String("m") || range == QLatin1String("y") ||
                              (range.isEmpty() && labels.first().endsWith(QLatin1Char('.'))));
}

// customLimit refuses a limit with no bound, with the minimum above the maximum, or with a NaN
// bound. Bounds keep one decimal, so 19.96 becomes 20.0.
void TestHygiene::customLimitChecks() {
    QVERIFY(!customLimit(std::nullopt, std::nullopt));
    QVERIFY(!customLimit(30.0, 20.0));
    QVERIFY(!customLimit(kNaN, 20.0));
    const auto l = customLimit(19.96, std::nullopt);
    QVERIFY(l);
    QCOMPARE(*l->lower(), 20.0); // one decimal
    QVERIFY(!l->upper());
    // The result is the signed distance past the bound, negative under a minimum: 17.5 against a
    // minimum of 20 gives -2.5. An absent reading such as -127 gives 0.
    QCOMPARE(beyondLimit(*l, 17.5), -2.5);
    QCOMPARE(beyondLimit(*l, -127), 0.0);
    QCOMPARE(limitChoiceText(LimitKind::Cold), QStringLiteral("Kaltwasser: höchstens 25 °C"));
    QCOMPARE(limitChoiceText(LimitKind::Storage), QStringLiteral("Speicher: mindestens 60 °C"));
}

// parseLimitText accepts a kind name in any case, or "min:max" with either side empty and point or
// comma as the decimal mark. Bounds are shown with one decimal, so -2,25 appears as -2,3.
void TestHygiene::limitText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("lower"); // "-" for none, "x" when the text is refused
    QTest::addColumn<QString>("upper");
    QTest::newRow("kalt") << "kalt"
                          << "-"
                          << "25,0";
    QTest::newRow("any case") << "Warm"
                              << "55,0"
                              << "-";
    QTest::newRow("speicher") << "speicher"
                              << "60,0"
                              << "-";
    QTest::newRow("range") << "10:20.5"
                           << "10,0"
                           << "20,5";
    QTest::newRow("comma") << "-2,25:"
                           << "-2,3"
                           << "-";
    QTest::newRow("max only") << ":25"
                              << "-"
                              << "25,0";
    QTest::newRow("both empty") << ":"
                                << "x"
                                << "x";
    QTest::newRow("min above max") << "30:20"
                                   << "x"
                                   << "x";
    QTest::newRow("word") << "heiss"
                          << "x"
                          << "x";
    QTest::newRow("kein is no limit to set") << "kein"
                                             << "x"
                                             << "x";
    QTest::newRow("three parts") << "1:2:3"
                                 << "x"
                                 << "x";
    // Only plain decimals are read, so "1e3" is refused.
    QTest::newRow("not a number") << "1e3:"
                                  << "x"
                                  << "x";
}

// The lambda shows an absent bound as "-". A refused text gives "x" in both columns.
void TestHygiene::limitText() {
    QFETCH(QString, text);
    const auto l = parseLimitText(text);
    auto show = [](std::optional<double> v) { return v ? formatOneDecimal(*v) : QStringLiteral("-"); };
    QTEST(l ? show(l->lower()) : QStringLiteral("x"), "lower");
    QTEST(l ? show(l->upper()) : QStringLiteral("x"), "upper");
}

// Each row gives checkStagnation a log, a rinse pattern, a limit in hours and a retrieval time. It
// expects the pauses over the limit, the longest pause, the stretches without log entries, whether
// a log with no rinse is long enough to count, and whether there is a finding.
void TestHygiene::stagnation_data() {
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("retrieval");
    QTest::addColumn<QString>("over");
    QTest::addColumn<QString>("longest");
    QTest::addColumn<QString>("gaps");
    QTest::addColumn<bool>("noRinseTooLong");
    QTest::addColumn<bool>("finding");

    const QString rinse = QStringLiteral("Spülung (Intervall)");
    auto at = [](const QString& t, const QString& text) { return t + QLatin1Char('|') + text; };
    // The two rinses are exactly 72 h apart. That pause is not over the limit but is still
    // reported as the longest. The Neustart entry in between does not split it.
    QTest::newRow("rinses exactly 72 h apart are not over")
        << QStringList{at("04.03.2024 10:00:00", rinse), at("02.03.2024 12:00:00", "Neustart"),
                       at("01.03.2024 10:00:00", rinse)}
        << "Spülung" << 72 << "04.03.2024 10:00:00"
        << ""
        << "01.03. 10:00-04.03. 10:00"
        << "" << false << false;
    // 72 h and one second is over the limit. The span shows 10:00 at both ends because spans print
    // only minutes.
    QTest::newRow("one second more is over")
        << QStringList{at("04.03.2024 10:00:01", rinse), at("02.03.2024 12:00:00", "Neustart"),
                       at("01.03.2024 10:00:00", rinse)}
        << "Spülung" << 72 << "04.03.2024 10:00:01"
        << "01.03. 10:00-04.03. 10:00"
        << "01.03. 10:00-04.03. 10:00"
        << "" << false << true;
    // The pause after the last rinse runs to the retrieval time, 01.03. 10:00 to 05.03. 12:00 = 98
    // h. The Neustart entries do not end it.
    QTest::newRow("last rinse to the retrieval")
        << QStringList{at("04.03.2024 08:00:00", "Neustart"), at("02.03.2024 08:00:00", "Neustart"),
                       at("01.03.2024 10:00:00", rinse), at("28.02.2024 10:00:00", rinse)}
        << "Spülung" << 72 << "05.03.2024 12:00:00"
        << "01.03. 10:00-05.03. 12:00"
        << "01.03. 10:00-05.03. 12:00"
        << "" << false << true;
    // The retrieval time lies before the newest entry, so the last pause ends at that entry
    // instead: 24 h, which is not over 24.
    QTest::newRow("retrieval before the newest entry counts from the entry")
        << QStringList{at("02.03.2024 10:00:00", "Neustart"), at("01.03.2024 10:00:00", rinse)} << "Spülung"
        << 24 << "01.03.2024 11:00:00"
        << ""
        << "01.03. 10:00-02.03. 10:00"
        << "" << false << false;
    // The log is not ordered, but pauses still follow time: 23 h from 01.03. 10:00 to 02.03.
    // 09:00, then 25 h to 03.03. 10:00. Only the second is over 24 h.
    QTest::newRow("unordered log, a shorter limit")
        << QStringList{at("01.03.2024 10:00:00", rinse), at("03.03.2024 10:00:00", rinse),
                       at("02.03.2024 09:00:00", rinse), at("02.03.2024 20:00:00", "Neustart")}
        << "Spülung" << 24 << "03.03.2024 11:00:00"
        << "02.03. 09:00-03.03. 10:00"
        << "02.03. 09:00-03.03. 10:00"
        << "" << false << true;
    // Without any rinse the whole log up to the retrieval is one pause: 01.03. 10:00 to 03.03.
    // 12:00 = 50 h, over 24 h.
    QTest::newRow("no rinse at all: the whole log is a pause")
        << QStringList{at("03.03.2024 06:00:00", "Neustart"), at("02.03.2024 08:00:00", "Pumpe: Aus"),
                       at("01.03.2024 10:00:00", "Pumpe: Ein")}
        << "Spülung" << 24 << "03.03.2024 12:00:00"
        << "01.03. 10:00-03.03. 12:00"
        << "01.03. 10:00-03.03. 12:00"
        << "" << true << true;
    // Here the log up to the retrieval covers only 24 h, shorter than the 72 h limit, so the lack
    // of a rinse is no finding.
    QTest::newRow("no rinse, log too short to tell")
        << QStringList{at("01.03.2024 10:00:00", "Neustart")} << "Spülung" << 72 << "02.03.2024 10:00:00"
        << ""
        << "01.03. 10:00-02.03. 10:00"
        << "" << false << false;
    QTest::newRow("empty log") << QStringList{} << "Spülung" << 72 << "02.03.2024 10:00:00"
                               << ""
                               << ""
                               << "" << false << false;
    // The five days with no entries, 01.03. 12:00 to 06.03. 12:00, are listed as a silence inside
    // the pause. The pause itself still runs from rinse to rinse.
    QTest::newRow("a silent stretch is a note on its pause, not a cut")
        << QStringList{at("06.03.2024 13:00:00", rinse), at("06.03.2024 12:00:00", "Neustart"),
                       at("01.03.2024 12:00:00", "Pumpe: Aus"), at("01.03.2024 10:00:00", rinse)}
        << "Spülung" << 72 << "06.03.2024 14:00:00"
        << "01.03. 10:00-06.03. 13:00"
        << "01.03. 10:00-06.03. 13:00"
        << "01.03. 12:00-06.03. 12:00" << false << true;
    // No entry follows the only rinse, so its 48 h pause up to the retrieval is also a silence.
    QTest::newRow("quiet log up to the retrieval still counts")
        << QStringList{at("01.03.2024 10:00:00", rinse)} << "Spülung" << 24 << "03.03.2024 10:00:00"
        << "01.03. 10:00-03.03. 10:00"
        << "01.03. 10:00-03.03. 10:00"
        << "01.03. 10:00-03.03. 10:00" << false << true;
    // The pattern Spülung is compared with the category. "Automatische Spülung", "Spülung
    // gestartet (Taster)" and the error line all fail, so the log has no rinse. In 2024, 28.02. to
    // 04.03. is 120 h, over 48 h.
    QTest::newRow("default pattern: the category Spülung, nothing else")
        << QStringList{at("04.03.2024 10:00:00", "Automatische Spülung (Intervall 24 h)"),
                       at("03.03.2024 10:00:00", "Neustart"), at("02.03.2024 10:00:00", "Neustart"),
                       at("01.03.2024 10:00:00", "Spülung gestartet (Taster)"),
                       at("28.02.2024 10:00:00", "Fehler: Spülung abgebrochen")}
        << "Spülung" << 48 << "04.03.2024 10:00:00"
        << "28.02. 10:00-04.03. 10:00"
        << "28.02. 10:00-04.03. 10:00"
        << "" << true << true;
    // With wildcards the same log yields rinses on 01.03. and 04.03. They are 72 h apart, which is
    // over 48 h.
    QTest::newRow("a user pattern may find more")
        << QStringList{at("04.03.2024 10:00:00", "Automatische Spülung (Intervall 24 h)"),
                       at("03.03.2024 10:00:00", "Neustart"), at("02.03.2024 10:00:00", "Neustart"),
                       at("01.03.2024 10:00:00", "Spülung gestartet (Taster)")}
        << "*spülung*" << 48 << "04.03.2024 10:00:00"
        << "01.03. 10:00-04.03. 10:00"
        << "01.03. 10:00-04.03. 10:00"
        << "" << false << true;
    // spül* matches "SPÜLVENTIL: auf" regardless of case, but not the error line, where Spülung is
    // not at the start. The last pause, up to the retrieval, is exactly 24 h and so not over.
    QTest::newRow("category, not text; other spellings by pattern")
        << QStringList{at("05.03.2024 10:00:00", "Fehler: Spülung fehlgeschlagen"),
                       at("04.03.2024 10:00:00", "SPÜLVENTIL: auf"), at("03.03.2024 10:00:00", "Neustart"),
                       at("02.03.2024 10:00:00", "Neustart"), at("01.03.2024 10:00:00", rinse)}
        << "spül*" << 24 << "05.03.2024 10:00:00"
        << "01.03. 10:00-04.03. 10:00"
        << "01.03. 10:00-04.03. 10:00"
        << "" << false << true;
}

void TestHygiene::stagnation() {
    QFETCH(QStringList, events);
    QFETCH(QString, pattern);
    QFETCH(int, limit);
    QFETCH(QString, retrieval);
    const StagnationCheck c =
        checkStagnation(logOf(events), pattern, limit, parseTimestamp(retrieval), berlin());
    QTEST(spans(c.over), "over");
    QTEST(c.longest ? span(*c.longest) : QString(), "longest");
    QTEST(spans(c.silences), "gaps");
    QTEST(c.noRinseTooLong, "noRinseTooLong");
    QTEST(c.finding(), "finding");
    // logEmpty holds exactly when no events were given.
    QCOMPARE(c.logEmpty, events.isEmpty());
}

// One row per verdict that went wrong: the window's and the report's line, the text mode's line, and
// whether it is a finding (the report's red row, exit code 3 under -Streng).
void TestHygiene::verdicts_data() {
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("retrieval");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("console");
    QTest::addColumn<bool>("finding");

    const QString rinse = QStringLiteral("Spülung (Intervall)");
    auto at = [](const QString& t, const QString& text) { return t + QLatin1Char('|') + text; };
    const QString silent = QStringLiteral(" (davon %1 ohne Log-Einträge – Steuerung womöglich aus)");
    const QString silentAscii = QStringLiteral(" (davon %1 ohne Log-Eintraege - Steuerung womoeglich aus)");

    // Seconds appear in the length and at both ends only when the pause has some, as here. The
    // console line spells umlauts as ae, oe and ue and uses a plain hyphen. The silent note
    // repeats the whole pause because nothing was logged between the rinses.
    QTest::newRow("72 h and a second, nothing logged between")
        << QStringList{at("04.03.2025 00:00:01", rinse), at("01.03.2025 00:00:00", rinse)} << 72
        << "04.03.2025 00:00:01"
        << "Stagnation (72 h): längste Pause 72 h 0 min 1 s, 01.03.2025 00:00:00 – 04.03.2025 00:00:01 – "
           "über dem "
           "Grenzwert" +
               silent.arg("72 h 0 min 1 s")
        << "Stagnation (72 h): laengste Pause 72 h 0 min 1 s - ueber dem Grenzwert" +
               silentAscii.arg("72 h 0 min 1 s")
        << true;
    // 30.12.2024 10:00 to 02.01.2025 11:00 is three days and one hour, 73 h.
    QTest::newRow("silent pause over the year end")
        << QStringList{at("02.01.2025 11:00:00", rinse), at("30.12.2024 10:00:00", rinse)} << 72
        << "02.01.2025 11:00:00"
        << "Stagnation (72 h): längste Pause 73 h, 30.12.2024 10:00 – 02.01.2025 11:00 – über dem Grenzwert" +
               silent.arg("73 h")
        << "Stagnation (72 h): laengste Pause 73 h - ueber dem Grenzwert" + silentAscii.arg("73 h") << true;
    // The pauses are 30 min, 61 min and 29 min. Only the 61 min from 00:30 to 01:31 is over 1 h.
    QTest::newRow("one hour, rinses only")
        << QStringList{at("01.03.2025 02:00:00", rinse), at("01.03.2025 01:31:00", rinse),
                       at("01.03.2025 00:30:00", rinse), at("01.03.2025 00:00:00", rinse)}
        << 1 << "01.03.2025 02:00:00"
        << "Stagnation (1 h): längste Pause 1 h 1 min, 01.03.2025 00:30 – 01.03.2025 01:31 – über dem "
           "Grenzwert" +
               silent.arg("1 h 1 min")
        << "Stagnation (1 h): laengste Pause 1 h 1 min - ueber dem Grenzwert" + silentAscii.arg("1 h 1 min")
        << true;
    // The last rinse at 01.03. 20:00 to the retrieval on 06.03. 00:00 is 100 h with no entries.
    // The Pumpe entry at 15:00 keeps the earlier pause from being silent.
    QTest::newRow("live controller, last 100 h silent")
        << QStringList{at("01.03.2025 20:00:00", rinse), at("01.03.2025 15:00:00", "Pumpe: Ein"),
                       at("01.03.2025 10:00:00", rinse), at("01.03.2025 00:00:00", rinse)}
        << 72 << "06.03.2025 00:00:00"
        << "Stagnation (72 h): längste Pause 100 h, 01.03.2025 20:00 – 06.03.2025 00:00 – über dem "
           "Grenzwert" +
               silent.arg("100 h")
        << "Stagnation (72 h): laengste Pause 100 h - ueber dem Grenzwert" + silentAscii.arg("100 h") << true;
    // Only the two entries that are plain rinses count, 01.03. and 06.03., 120 h apart. The failed
    // and blocked ones in between are entries, so there is no silent note.
    QTest::newRow("failures are no rinses")
        << QStringList{at("06.03.2025 00:00:00", "Spülung (manuell)"),
                       at("04.03.2025 12:00:00", "Vorspülung abgebrochen"),
                       at("04.03.2025 00:00:00", "Spülung fehlgeschlagen"),
                       at("03.03.2025 00:00:00", "Keine Spülung: gesperrt"),
                       at("02.03.2025 00:00:00", "Spülungsfehler: Ventil klemmt"),
                       at("01.03.2025 00:00:00", rinse)}
        << 72 << "06.03.2025 00:00:00"
        << "Stagnation (72 h): längste Pause 120 h, 01.03.2025 00:00 – 06.03.2025 00:00 – über dem Grenzwert"
        << "Stagnation (72 h): laengste Pause 120 h - ueber dem Grenzwert" << true;
    // Across the change on 27.10.2024 the clock gains an hour, so 72 h on the clock are 73 h of
    // real time, over the limit.
    QTest::newRow("autumn change: 72 h on the clock are 73 h")
        << QStringList{at("28.10.2024 12:00:00", rinse), at("27.10.2024 12:00:00", "Pumpe: Ein"),
                       at("26.10.2024 12:00:00", "Pumpe: Ein"), at("25.10.2024 12:00:00", rinse)}
        << 72 << "28.10.2024 12:00:00"
        << "Stagnation (72 h): längste Pause 73 h, 25.10.2024 12:00 – 28.10.2024 12:00 – über dem Grenzwert"
        << "Stagnation (72 h): laengste Pause 73 h - ueber dem Grenzwert" << true;
    // Across the change on 30.03.2025 an hour is lost, so 72 h 30 min on the clock are 71 h 30 min
    // and not over 72 h.
    QTest::newRow("spring change: 72 h 30 min on the clock are 71 h 30 min")
        << QStringList{at("31.03.2025 12:30:00", rinse), at("30.03.2025 12:00:00", "Pumpe: Ein"),
                       at("29.03.2025 12:00:00", "Pumpe: Ein"), at("28.03.2025 12:00:00", rinse)}
        << 72 << "31.03.2025 12:30:00"
        << "Stagnation (72 h): längste Pause 71 h 30 min, 28.03.2025 12:00 – 31.03.2025 12:30 – keine Pause "
           "über 72 h"
        << "Stagnation (72 h): laengste Pause 71 h 30 min - keine Pause ueber 72 h" << false;
    // Read newest first, the log gives 02:10, 02:50, 02:05, 02:40. Because 02:05 follows 02:50, it
    // and 02:40 lie in the repeated hour, so the two rinses are 1 h 30 min apart.
    QTest::newRow("the repeated hour, told apart by the log's order")
        << QStringList{at("27.10.2024 02:40:00", rinse), at("27.10.2024 02:05:00", "Pumpe: Aus"),
                       at("27.10.2024 02:50:00", "Pumpe: Ein"), at("27.10.2024 02:10:00", rinse)}
        << 1 << "27.10.2024 02:40:00"
        << "Stagnation (1 h): längste Pause 1 h 30 min, 27.10.2024 02:10 – 27.10.2024 02:40 – über dem "
           "Grenzwert"
        << "Stagnation (1 h): laengste Pause 1 h 30 min - ueber dem Grenzwert" << true;
    // No rinse is known before the log's first entry, so 01.03. 00:00 to the first rinse on 05.03.
    // 00:00 counts as at least 96 h.
    QTest::newRow("log begins late: at least up to the first rinse")
        << QStringList{at("05.03.2025 10:00:00", rinse),        at("05.03.2025 00:00:00", rinse),
                       at("04.03.2025 00:00:00", "Pumpe: Ein"), at("03.03.2025 00:00:00", "Pumpe: Ein"),
                       at("02.03.2025 00:00:00", "Pumpe: Ein"), at("01.03.2025 00:00:00", "Pumpe: Ein")}
        << 72 << "05.03.2025 12:00:00"
        << "Stagnation (72 h): längste Pause mindestens 96 h, 01.03.2025 00:00 – 05.03.2025 00:00 – über dem "
           "Grenzwert"
        << "Stagnation (72 h): laengste Pause mindestens 96 h - ueber dem Grenzwert" << true;
    // Without a rinse the pause runs from the first entry to the retrieval, 96 h. It is marked "at
    // least" because the log may begin after the last rinse.
    QTest::newRow("no rinse: the whole log, at least")
        << QStringList{at("04.03.2025 00:00:00", "Pumpe: Ein"), at("03.03.2025 00:00:00", "Pumpe: Ein"),
                       at("02.03.2025 00:00:00", "Pumpe: Ein"), at("01.03.2025 00:00:00", "Pumpe: Ein")}
        << 72 << "05.03.2025 00:00:00"
        << "Stagnation (72 h): keine Spülung im Log, Pause mindestens 96 h, 01.03.2025 00:00 – 05.03.2025 "
           "00:00 – "
           "über "
           "dem Grenzwert"
        << "Stagnation (72 h): keine Spuelung im Log, Pause mindestens 96 h - ueber dem Grenzwert" << true;
    // Only 10 h of log, shorter than the 72 h limit, so the text says there is no verdict and it
    // is no finding.
    QTest::newRow("no rinse in a short log: no verdict")
        << QStringList{at("01.03.2025 00:00:00", "Pumpe: Ein")} << 72 << "01.03.2025 10:00:00"
        << "Stagnation (72 h): keine Spülung im Log, Pause mindestens 10 h, 01.03.2025 00:00 – 01.03.2025 "
           "10:00 – "
           "Log "
           "kürzer als 72 h, keine Aussage"
        << "Stagnation (72 h): keine Spuelung im Log, Pause mindestens 10 h - Log kuerzer als 72 h, keine "
           "Aussage"
        << false;
    QTest::newRow("exactly the limit is not over it")
        << QStringList{at("04.03.2025 00:00:00", rinse), at("02.03.2025 00:00:00", "Pumpe: Ein"),
                       at("01.03.2025 00:00:00", rinse)}
        << 72 << "04.03.2025 00:00:00"
        << "Stagnation (72 h): längste Pause 72 h, 01.03.2025 00:00 – 04.03.2025 00:00 – keine Pause über 72 "
           "h"
        << "Stagnation (72 h): laengste Pause 72 h - keine Pause ueber 72 h" << false;
}

// Every row uses the default rinse pattern, so the texts checked are those of the normal run.
void TestHygiene::verdicts() {
    QFETCH(QStringList, events);
    QFETCH(int, limit);
    QFETCH(QString, retrieval);
    const StagnationCheck c =
        checkStagnation(logOf(events), defaultRinsePattern(), limit, parseTimestamp(retrieval), berlin());
    QTEST(stagnationSummary(c, limit), "window");
    QTEST(stagnationConsoleLine(c, limit), "console");
    QTEST(c.finding(), "finding");
}

void TestHygiene::rinseAndItsDuration() {
    // The controller writes the start and, when it ends, the duration: one rinse.
    const LogRecord log = logOf({QStringLiteral("02.03.2025 10:00:45|Spülung: Dauer 45 s"),
                                 QStringLiteral("02.03.2025 10:00:00|Spülung (Intervall)"),
                                 QStringLiteral("01.03.2025 10:00:07|Spülung: Dauer 7 s"),
                                 QStringLiteral("01.03.2025 10:00:00|Spülung (manuell)"),
                                 QStringLiteral("28.02.2025 10:00:00|Spülung: Dauer 9 s")});
    // Five matching entries give three rinses. Each duration line just after its start joins that
    // start, while the lone duration line of 28.02. counts on its own.
    const StagnationCheck c = checkStagnation(
        log, defaultRinsePattern(), 72, parseTimestamp(QStringLiteral("02.03.2025 12:00:00")), berlin());
    QCOMPARE(c.rinses, 3); // a duration line alone still proves a rinse
    QCOMPARE(c.rinseEntries, 5);
    QVERIFY(!c.finding());
}

// A default StagnationCheck stands for no loaded log: no verdict, no finding, and summaries that
// say so.
void TestHygiene::noLog() {
    const StagnationCheck none;
    QVERIFY(none.noVerdict());
    QVERIFY(!none.finding());
    QCOMPARE(stagnationSummary(none, 72),
             QStringLiteral("Stagnation (72 h): kein Log geladen – keine Aussage zur Stagnation"));
    QCOMPARE(stagnationConsoleLine(none, 72),
             QStringLiteral("Stagnation (72 h): kein Log geladen - keine Aussage zur Stagnation"));
}

void TestHygiene::meansAndHourlyReadings() {
    const TempLimit cold{LimitKind::Cold, {}, {}};
    // Hourly 18 °C with 30 °C from 14:00 to 16:00, shown as daily means of 19,5 °C.
    TempRecord t;
    t.range = QStringLiteral("a");
    for (int day = 0; day < 70; ++day) {
        const QDate d = QDate(2025, 6, 1).addDays(day);
        t.labels << d.toString(QStringLiteral("dd.MM.yyyy"));
        t.values.push_back(19.5);
        t.mins.push_back(18);
        t.maxs.push_back(30);
        for (int h = 0; h < 24; ++h) {
            t.hourLabels << d.toString(QStringLiteral("dd.MM. ")) +
                                QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0'));
            t.hourValues.push_back(h >= 14 && h <= 16 ? 30 : 18);
            t.hourDay.push_back(day);
        }
    }
    // When hourly readings are present they are checked instead of the daily means. 70 days × 24 =
    // 1680 readings; 3 per day are over 25 °C, 210 in all, in 70 runs of 3 h.
    const LimitCheck hourly = checkTempLimit(t, cold);
    QVERIFY(hourly.onHourlyReadings);
    QCOMPARE(hourly.beyond, 210);
    QCOMPARE(hourly.valid, 1680);
    QCOMPARE(hourly.runs.size(), size_t(70));
    QCOMPARE(hourly.runs.back().first, 69); // the day it lies in, for the chart
    QVERIFY(hourly.finding());
    QCOMPARE(limitSummary(cold, hourly),
             QStringLiteral("über 25,0 °C: 210 von 1680 Werten (Stundenwerte), längste Phase 3 h"));

    // Means alone: no verdict, no phase of 24 h or 168 h.
    for (const QString& range : {QStringLiteral("m"), QStringLiteral("y")}) {
        TempRecord means;
        means.range = range;
        means.labels = QStringList{"01.06.2025", "08.06.2025", "15.06.2025"};
        means.values = {26, 27, 20};
        const LimitCheck c = checkTempLimit(means, cold);
        QVERIFY(c.meansOnly);
        QVERIFY(!c.finding());
        QVERIFY(c.runs.empty());
        QCOMPARE(limitSummary(cold, c),
                 QStringLiteral("über 25,0 °C: Mittelwerte – keine Grenzwertprüfung möglich"));
    }
}

void TestHygiene::readingsNeverRoundOntoTheLimit_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("shown");
    const int cold = int(LimitKind::Cold), storage = int(LimitKind::Storage);
    QTest::newRow("just over") << 25.04 << cold << "25,04";
    QTest::newRow("just under") << 24.96 << cold << "24,96";
    QTest::newRow("on it") << 25.0 << cold << "25,0";
    QTest::newRow("clear of it") << 21.46 << cold << "21,5";
    QTest::newRow("too close to tell") << 25.0001 << cold << "> 25,0";
    QTest::newRow("just under a minimum") << 59.96 << storage << "59,96";
    QTest::newRow("far under a minimum") << 59.94 << storage << "59,9";
    QTest::newRow("no limit") << 25.04 << int(LimitKind::None) << "25,0";
}

void TestHygiene::readingsNeverRoundOntoTheLimit() {
    QFETCH(double, value);
    QFETCH(int, kind);
    // Only the kind matters here, so no bounds are given.
    QTEST(formatReading(value, TempLimit{LimitKind(kind), {}, {}}), "shown");
}

// 288 ten-minute readings cover one day. Indices 100 to 119 without 106 are at 26 °C: 19 readings
// beyond, in runs of 6 (1 h) and 13 (2 h 10 min).
void TestHygiene::summaries() {
    TempRecord t;
    for (int i = 0; i < 288; ++i) {
        t.labels << QStringLiteral("01.03. %1:%2")
                        .arg(i / 6, 2, 10, QLatin1Char('0'))
                        .arg(i % 6 * 10, 2, 10, QLatin1Char('0'));
        t.values.push_back(i >= 100 && i < 120 && i != 106 ? 26 : 20);
    }
    const TempLimit cold{LimitKind::Cold, {}, {}};
    QCOMPARE(limitSummary(cold, checkTempLimit(t, cold)),
             QStringLiteral("über 25,0 °C: 19 von 288 Werten, längste Phase 2 h 10 min"));
    // With no limit the summary is empty.
    QCOMPARE(limitSummary(TempLimit{}, checkTempLimit(t, TempLimit{})), QString());

    // The duration line of 12.03. proves a rinse there. To the rinse of 15.03. 19:00 is 81 h, over
    // 72 h. The zone is left at its default.
    const StagnationCheck over = checkStagnation(
        logOf({QStringLiteral("15.03.2024 19:00:00|Spülung (manuell)"),
               QStringLiteral("14.03.2024 08:00:00|Neustart"), QStringLiteral("13.03.2024 08:00:00|Neustart"),
               QStringLiteral("12.03.2024 10:00:00|Spülung: Dauer 7 s")}),
        defaultRinsePattern(), 72, parseTimestamp(QStringLiteral("15.03.2024 20:00:00")));
    QCOMPARE(stagnationSummary(over, 72), QStringLiteral("Stagnation (72 h): längste Pause 81 h, 12.03.2024 "
                                                         "10:00 – 15.03.2024 19:00 – über dem Grenzwert"));
    const StagnationCheck fine =
        checkStagnation(logOf({QStringLiteral("12.03.2024 10:00:00|Spülung")}), defaultRinsePattern(), 168,
                        parseTimestamp(QStringLiteral("12.03.2024 12:30:00")));
    // A limit of 168 h is named as 7 Tage in the summary.
    QCOMPARE(
        stagnationSummary(fine, 168),
        QStringLiteral("Stagnation (7 Tage): längste Pause 2 h 30 min, 12.03.2024 10:00 – 12.03.2024 12:30 – "
                       "keine Pause über 7 Tage"));
}

ZELK_TEST_GUILESS_MAIN(TestHygiene)
#include "test_hygiene.moc"
