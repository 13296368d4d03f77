// Event filter, log grouping and temperature summary over a hand-made data set.
#include "core/eval.h"
#include "support/testmain.h"

#include <QDate>
#include <QtTest>

using namespace zelk;

namespace {

// Shorthand so each case can list events as a timestamp and a text. The timestamp is passed
// exactly as typed, so malformed ones such as "kaputt" or "1.05.2024" reach makeEvent unchanged.
EventRecord ev(const QString& zeit, const QString& text) {
    return makeEvent(zeit, text);
}

// The log the cases evaluate, set afresh by each.
LogRecord g_log;

// Replaces the whole record, not just its events, so nothing set by an earlier case carries into
// the next. The vector is moved in.
void setLog(std::vector<EventRecord> events) {
    g_log = LogRecord();
    g_log.events = std::move(events);
}

// Builds a timestamp at half past the given hour in the dd.MM.yyyy HH:mm:ss form the cases use.
// For example, 1 January 2023 with hour 7 gives "01.01.2023 07:30:00", with the hour padded to two
// digits.
QString stamp(const QDate& d, int hour = 12) {
    return d.toString(QStringLiteral("dd.MM.yyyy")) +
           QStringLiteral(" %1:30:00").arg(hour, 2, 10, QLatin1Char('0'));
}

} // namespace

// QtTest runs each private slot as one case. A slot ending in _data supplies the rows for the slot
// of the same name without that suffix.
class TestEval : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls init before every case, so a case that never calls setLog still sees an empty
    // log.
    void init() { g_log = LogRecord(); }

    void filter_data();
    void filter();
    void wholePattern();
    void logViewKeepsOrderAndRecords();
    void katTop25ByCount();
    void katCaseInsensitive();
    void tagLatest60OldestFirst();
    void tagSameDayOtherYear();
    void hoursAndUntimedEvents();
    void emptyViewShapes();
    void tempStats_data();
    void tempStats();
};

// Each row gives a typed filter, a text, and whether the filter must be found anywhere in that
// text, ignoring case. A backtick makes the next character literal. An unclosed bracket turns the
// bracket and everything after it into plain characters.
void TestEval::filter_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("match");
    QTest::newRow("? one char") << "a?c"
                                << "xabcx" << true;
    QTest::newRow("? ignores case") << "a?c"
                                    << "ABC" << true;
    QTest::newRow("? needs a char") << "a?c"
                                    << "ac" << false;
    QTest::newRow("digit set") << "[0-9]"
                               << "Fehler 7" << true;
    QTest::newRow("digit set none") << "[0-9]"
                                    << "Fehler" << false;
    QTest::newRow("range ignores case") << "[a-c]z"
                                        << "BZ" << true;
    QTest::newRow("range outside") << "[a-c]z"
                                   << "dz" << false;
    QTest::newRow("list and range") << "x[ab0-2]"
                                    << "x1" << true;
    // A ] right after the opening bracket is a member of the set, not its end. So "a[]x]b" accepts
    // both "a]b" and "axb", but not "ayb".
    QTest::newRow("bracket first member") << "a[]x]b"
                                          << "a]b" << true;
    QTest::newRow("bracket first other") << "a[]x]b"
                                         << "axb" << true;
    QTest::newRow("bracket first miss") << "a[]x]b"
                                        << "ayb" << false;
    QTest::newRow("percent plain") << "100%"
                                   << "Last 100% erreicht" << true;
    QTest::newRow("percent needs it") << "100%"
                                      << "Last 100 erreicht" << false;
    QTest::newRow("star inside") << "Tür*zu"
                                 << "Tür ist zu" << true;
    // The star must be able to give characters back. After first spanning "aa" in "xaaab", it
    // still has to leave "ab" for the rest of the pattern.
    QTest::newRow("star backtracks") << "a*ab"
                                     << "xaaab" << true;
    QTest::newRow("escaped star") << "`*"
                                  << "a*b" << true;
    QTest::newRow("escaped star needs it") << "`*"
                                           << "ab" << false;
    QTest::newRow("escaped bracket") << "`[3]"
                                     << "Wert [3]" << true;
    QTest::newRow("escaped question") << "`?"
                                      << "a" << false;
    // A trailing backtick escapes the closing star of the composed pattern.
    QTest::newRow("trailing backtick end") << "a`"
                                           << "xa*" << true;
    QTest::newRow("trailing backtick not inside") << "a`"
                                                  << "xa*y" << false;
    QTest::newRow("trailing backtick no star") << "a`"
                                               << "xab" << false;
    QTest::newRow("unclosed bracket literal") << "["
                                              << "Wert [3" << true;
    QTest::newRow("unclosed bracket miss") << "["
                                           << "Wert 3" << false;
    QTest::newRow("unclosed keeps other chars literal") << "[a*"
                                                        << "x[A*" << true;
    QTest::newRow("unclosed star not wild") << "[a*"
                                            << "x[ab" << false;
    // Case folding reaches beyond ASCII: ü matches Ü in either direction, and ß inside an
    // upper-case word still matches.
    QTest::newRow("umlaut lower finds upper") << "spül"
                                              << "SPÜLUNG beendet" << true;
    QTest::newRow("umlaut upper finds lower") << "SPÜL"
                                              << "Spülung" << true;
    QTest::newRow("sharp s") << "straße"
                             << "STRAßE" << true;
}

// Goes through filterPattern, the route a filter typed by the user takes, rather than building a
// WildcardPattern directly as wholePattern does.
void TestEval::filter() {
    QFETCH(QString, filter);
    QFETCH(QString, text);
    QFETCH(bool, match);
    QCOMPARE(filterPattern(filter).matches(text), match);
}

void TestEval::wholePattern() {
    // Without the surrounding stars a pattern must cover the whole text.
    QVERIFY(WildcardPattern(QStringLiteral("abc")).matches(QStringLiteral("ABC")));
    QVERIFY(!WildcardPattern(QStringLiteral("abc")).matches(QStringLiteral("xabc")));
    QVERIFY(!WildcardPattern(QStringLiteral("a*c")).matches(QStringLiteral("abcd")));
    QVERIFY(WildcardPattern(QStringLiteral("a*c")).matches(QStringLiteral("AC")));
    // Start and end pieces may not overlap.
    QVERIFY(!WildcardPattern(QStringLiteral("a*a")).matches(QStringLiteral("a")));
    QVERIFY(WildcardPattern(QStringLiteral("a*a")).matches(QStringLiteral("aa")));
    // "?*" needs at least one character, so the empty text fails, while a lone star accepts it.
    QVERIFY(!WildcardPattern(QStringLiteral("?*")).matches(QString()));
    QVERIFY(WildcardPattern(QStringLiteral("*")).matches(QString()));
    // An unclosed bracket makes a bare WildcardPattern invalid, and it then matches nothing, not
    // even its own text. filterPattern, in the rows above, instead reads such a filter literally.
    QVERIFY(!WildcardPattern(QStringLiteral("a[b")).isValid());
    QVERIFY(!WildcardPattern(QStringLiteral("a[b")).matches(QStringLiteral("a[b")));
}

// getLogView returns pointers into g_log.events in log order. The comparisons therefore check
// identity with the stored records, not equality of copies.
void TestEval::logViewKeepsOrderAndRecords() {
    setLog({ev("01.05.2024 10:00:00", "Spülung beendet"), ev("01.05.2024 09:00:00", "Tür offen"),
            ev("01.05.2024 08:00:00", "SPÜLUNG gestartet")});
    const auto& events = g_log.events;
    const auto all = getLogView(g_log, QString());
    QCOMPARE(all.size(), size_t(3));
    QCOMPARE(all[2], &events[2]);
    // The lower-case filter "spül" finds both "Spülung" and "SPÜLUNG", skipping the event in
    // between.
    const auto some = getLogView(g_log, QStringLiteral("spül"));
    QCOMPARE(some.size(), size_t(2));
    QCOMPARE(some[0], &events[0]);
    QCOMPARE(some[1], &events[2]);
    // Only the text counts, never the time.
    QVERIFY(getLogView(g_log, QStringLiteral("2024")).empty());
}

void TestEval::katTop25ByCount() {
    // Category k has k+1 events; interleaved so that first appearance is not count order.
    std::vector<EventRecord> events;
    for (int round = 0; round < 30; ++round)
        for (int k = 0; k < 30; ++k)
            if (round <= k) events.push_back(ev("01.05.2024 10:00:00", QStringLiteral("Kat%1: x").arg(k)));
    setLog(std::move(events));
    // Groups are counted per category, largest first and cut at 25. Kat29 with 30 events comes
    // first, Kat5 with 6 events is last (i = 24 gives 29 - 24 = 5), and Kat0 to Kat4 are dropped.
    const LogGroups g = getLogGroups(g_log, logModeFromKey(QStringLiteral("kat")), QString());
    QCOMPARE(g.labels.size(), 25);
    QCOMPARE(g.vals.size(), size_t(25));
    for (int i = 0; i < 25; ++i) {
        QCOMPARE(g.labels[i], QStringLiteral("Kat%1").arg(29 - i));
        QCOMPARE(g.vals[size_t(i)], double(30 - i));
    }
}

// Categories merge regardless of case, and the first spelling seen names the group. "Netzwerk:
// verbunden", "NETZWERK: getrennt" and "netzwerk" count 3 under "Netzwerk". The empty text joins
// "(leer)", which gives 2. No event has a time, and the category grouping does not need one.
void TestEval::katCaseInsensitive() {
    setLog({ev("", "Tür (1)"), ev("", "Netzwerk: verbunden"), ev("", "NETZWERK: getrennt"),
            ev("", "netzwerk"), ev("", "Start"), ev("", "(leer)"), ev("", "")});
    // The mode key is written in capitals here, and the expected category grouping shows that its
    // case does not matter.
    const LogGroups g = getLogGroups(g_log, logModeFromKey(QStringLiteral("KAT")), QString());
    // Equal counts keep their first-seen order.
    QCOMPARE(g.labels, (QStringList{"Netzwerk", "(leer)", "Tür", "Start"}));
    QCOMPARE(g.vals, (std::vector<double>{3, 2, 1, 1}));
    // Only matching events are grouped, so the single surviving event names its group with its own
    // spelling, "NETZWERK".
    const LogGroups f =
        getLogGroups(g_log, logModeFromKey(QStringLiteral("kat")), QStringLiteral("getrennt"));
    QCOMPARE(f.labels, QStringList{"NETZWERK"});
}

void TestEval::tagLatest60OldestFirst() {
    const QDate start(2023, 1, 1);
    std::vector<EventRecord> events;
    // Newest first, as the controller sends them; 200 days, day i with (i % 3) + 1 events.
    for (int i = 199; i >= 0; --i)
        for (int k = 0; k <= i % 3; ++k)
            events.push_back(ev(stamp(start.addDays(2 * i)), QStringLiteral("x")));
    // An event whose time cannot be read is mixed in. The expected 60-day window below stays as it
    // would be without it.
    events.push_back(ev("kaputt", "x"));
    setLog(std::move(events));
    // The day mode keeps the 60 newest days, oldest first: i = 140 to 199. The first label is
    // therefore start + 280 days with 140 % 3 + 1 = 3 events, and the last is day 199 with 199 % 3
    // + 1 = 2 events.
    const LogGroups g = getLogGroups(g_log, logModeFromKey(QStringLiteral("tag")), QString());
    QCOMPARE(g.labels.size(), 60);
    QCOMPARE(g.labels.front(), start.addDays(2 * 140).toString(QStringLiteral("dd.MM.")));
    QCOMPARE(g.labels.back(), start.addDays(2 * 199).toString(QStringLiteral("dd.MM.")));
    QCOMPARE(g.vals.front(), double(140 % 3 + 1));
    QCOMPARE(g.vals.back(), double(199 % 3 + 1));
}

// Labels show only day and month, yet days are keyed by full date, oldest first. The result is
// 05.03.2023 with one event, 20.04.2023 with one, and 05.03.2024 with two, so the same label
// appears twice.
void TestEval::tagSameDayOtherYear() {
    setLog({ev("05.03.2024 08:00:00", "a"), ev("05.03.2024 09:00:00", "b"), ev("20.04.2023 09:00:00", "c"),
            ev("05.03.2023 23:00:00", "d")});
    const LogGroups g = getLogGroups(g_log, logModeFromKey(QStringLiteral("tag")), QString());
    QCOMPARE(g.labels, (QStringList{"05.03.", "20.04.", "05.03."}));
    QCOMPARE(g.vals, (std::vector<double>{1, 1, 2}));
}

// The hour mode always yields the 24 slots 00 to 23. Only three events have a readable time:
// 23:59:59 and 23:00 land in slot 23, and midnight lands in slot 0. The one-digit day and the
// trailing blank make the last two unreadable, so they are not counted by hour.
void TestEval::hoursAndUntimedEvents() {
    setLog({ev("01.05.2024 23:59:59", "a"), ev("02.05.2024 00:00:00", "b"), ev("03.05.2024 23:00:00", "c"),
            ev("1.05.2024 10:00:00", "d"), ev("01.05.2024 10:00:00 ", "e")});
    const LogGroups g = getLogGroups(g_log, logModeFromKey(QStringLiteral("std")), QString());
    QCOMPARE(g.labels.size(), 24);
    QCOMPARE(g.labels.front(), QStringLiteral("00"));
    QCOMPARE(g.labels.back(), QStringLiteral("23"));
    std::vector<double> want(24, 0);
    want[0] = 1;
    want[23] = 2;
    QCOMPARE(g.vals, want);
    // Any other mode counts by hour too; untimed events still count by category.
    QCOMPARE(getLogGroups(g_log, logModeFromKey(QStringLiteral("woche")), QString()).vals, want);
    QCOMPARE(getLogGroups(g_log, logModeFromKey(QStringLiteral("kat")), QString()).vals.size(), size_t(5));
}

// Runs twice: once with no events and no filter, once with two events that the filter "nichts"
// excludes. Either way the category and day modes give no groups at all, while the hour mode still
// gives 24 slots of zero.
void TestEval::emptyViewShapes() {
    for (const QString& filter : {QString(), QStringLiteral("nichts")}) {
        setLog(filter.isEmpty() ? std::vector<EventRecord>{}
                                : std::vector<EventRecord>{ev("", "a"), ev("01.05.2024 10:00:00", "b")});
        QVERIFY(getLogView(g_log, filter).empty());
        for (const char* mode : {"kat", "tag"}) {
            const LogGroups g = getLogGroups(g_log, logModeFromKey(QString::fromLatin1(mode)), filter);
            QVERIFY(g.labels.isEmpty());
            QVERIFY(g.vals.empty());
        }
        const LogGroups h = getLogGroups(g_log, logModeFromKey(QStringLiteral("std")), filter);
        QCOMPARE(h.labels.size(), 24);
        QCOMPARE(h.vals, std::vector<double>(24, 0));
    }
}

// Readings of -100 and below, infinities and NaN count as missing. Min, max, mean and count cover
// the rest, e.g. 21.5 and 19.0 with -127 skipped give a mean of 20.25 over 2 readings.
void TestEval::tempStats_data() {
    QTest::addColumn<std::vector<double>>("values");
    QTest::addColumn<bool>("some");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("avg");
    QTest::addColumn<int>("n");
    QTest::newRow("missing reading left out")
        << std::vector<double>{21.5, -127, 19.0} << true << 19.0 << 21.5 << 20.25 << 2;
    QTest::newRow("-100 out, -99.9 in")
        << std::vector<double>{-100, -99.9} << true << -99.9 << -99.9 << -99.9 << 1;
    QTest::newRow("empty") << std::vector<double>{} << false << 0.0 << 0.0 << 0.0 << 0;
    QTest::newRow("only missing") << std::vector<double>{-100, -127} << false << 0.0 << 0.0 << 0.0 << 0;
    QTest::newRow("non-finite from a file is no reading")
        << std::vector<double>{qInf(), 20.0, qQNaN(), -qInf()} << true << 20.0 << 20.0 << 20.0 << 1;
}

// getTempStats yields no value when nothing usable is left, so the remaining columns are only
// fetched when a result is expected.
void TestEval::tempStats() {
    QFETCH(std::vector<double>, values);
    QFETCH(bool, some);
    TempRecord t;
    t.values = values;
    const auto s = getTempStats(t);
    QCOMPARE(s.has_value(), some);
    if (!some) return;
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, avg);
    QFETCH(int, n);
    QCOMPARE(s->min, min);
    QCOMPARE(s->max, max);
    QCOMPARE(s->avg, avg);
    QCOMPARE(s->n, n);
}

ZELK_TEST_GUILESS_MAIN(TestEval)
#include "test_eval.moc"
