// Session file: the exact layout, round trips, the reader's coercions, the format check and
// what a failure leaves behind.
#include "core/errors.h"
#include "core/numfmt.h"
#include "files/csv.h"
#include "files/session.h"
#include "support/filetest.h"
#include "support/testmain.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

using namespace zelk;

// The session the cases work on; cleared before every case.
static Session g_session;
using namespace zelk::test;

namespace {

// This is the exact message for input that is not a session: empty text, a top level that is not
// an object, or a missing or wrong format string.
const QString kNotSession = QStringLiteral("Das ist keine Zelk-Statistik-Sitzungsdatei.");

// A session text from raw member values; `over` replaces or (with an empty value) drops members.
QByteArray sessionText(const QMap<QString, QString>& over) {
    // The members are kept in a fixed order. spuel and log are empty here and are filled with
    // nested objects below, and temp defaults to null. Values are pasted in raw, so an override
    // such as {"host", "\"h\", \"HOST\": \"x\""} injects an extra member, and {"spuel.secs", ""}
    // drops secs from the spuel object.
    QList<QPair<QString, QString>> top{{"format", "\"Zelk-Statistik\""},
                                       {"name", "\"n\""},
                                       {"host", "\"h\""},
                                       {"spuel", ""},
                                       {"temp", "null"},
                                       {"log", ""}};
    QList<QPair<QString, QString>> spuel{{"mode", "\"d\""}, {"labels", "[]"}, {"counts", "[]"},
                                         {"secs", "[]"},    {"total", "0"},   {"max", "0"}};
    QList<QPair<QString, QString>> log{{"aktiv", "true"}, {"total", "0"}, {"events", "[]"}};
    auto obj = [&](const QString& prefix, const QList<QPair<QString, QString>>& members) {
        QStringList parts;
        for (const auto& m : members) {
            // Nested members are looked up under the key "record.member", for example
            // "spuel.total", and top-level ones under their bare name.
            const QString key = prefix.isEmpty() ? m.first : prefix + QLatin1Char('.') + m.first;
            const QString v = over.contains(key) ? over.value(key) : m.second;
            // A member whose value is empty is left out. This is how both an override and the
            // placeholders for spuel and log can drop members.
            if (!v.isEmpty()) parts << QStringLiteral("\"%1\": %2").arg(m.first, v);
        }
        return QStringLiteral("{") + parts.join(QStringLiteral(", ")) + QStringLiteral("}");
    };
    // Indices 3 and 5 are the spuel and log positions in the list above, so reordering that list
    // would break these two lines. An override for "spuel" or "log" itself still wins in the
    // top-level pass and replaces the whole record.
    top[3].second = obj(QStringLiteral("spuel"), spuel);
    top[5].second = obj(QStringLiteral("log"), log);
    return obj(QString(), top).toUtf8();
}

// One field of the state as text, lists joined with "|", "-" for an empty slot.
QString field(const QString& path) {
    // Reads the global session that restoreBytes has just filled.
    const DataSet& d = g_session.data;
    // Numbers are formatted with fmtRoundTrip, so expected texts like "1.5|2.5|15" can be compared
    // exactly.
    auto nums = [](const std::vector<double>& v) {
        QStringList out;
        for (double x : v)
            out << fmtRoundTrip(x);
        return out.join(QLatin1Char('|'));
    };
    if (path == QLatin1String("name")) return g_session.name;
    if (path == QLatin1String("host")) return g_session.host;
    // These checks run before any dereference of the optional records. A path under an unloaded
    // spuel or log therefore yields "-", which the "no record" rows rely on.
    if (path.startsWith(QLatin1String("spuel")) && !d.spuel) return QStringLiteral("-");
    if (path.startsWith(QLatin1String("log")) && !d.log) return QStringLiteral("-");
    if (path == QLatin1String("spuel.mode")) return d.spuel->mode;
    if (path == QLatin1String("spuel.labels")) return d.spuel->labels.join(QLatin1Char('|'));
    if (path == QLatin1String("spuel.counts")) return nums(d.spuel->counts);
    if (path == QLatin1String("spuel.total")) return QString::number(d.spuel->total);
    // The bare "spuel" path reaches this point only when the record is present. The "broken
    // record" rows never get here because they throw.
    if (path == QLatin1String("spuel")) return QStringLiteral("loaded");
    if (path == QLatin1String("log.aktiv"))
        return d.log->aktiv ? QStringLiteral("true") : QStringLiteral("false");
    if (path == QLatin1String("log.total")) return QString::number(d.log->total);
    // Each event shows as its time text and its text joined by "/", so an event with E 5 and a
    // null T shows as "/5".
    if (path == QLatin1String("log.events")) {
        QStringList out;
        for (const EventRecord& e : d.log->events)
            out << e.ZeitText + QLatin1Char('/') + e.Text;
        return out.join(QLatin1Char('|'));
    }
    // Any other path gives "?", which matches no expected result and so fails the comparison.
    return QStringLiteral("?");
}

// Fills all three slots with small data: a rinse record, temperatures including -127 and values
// that need exponent form, and an inactive log with one event and total 2. layoutExact checks the
// exact text this gives. Other cases use it as earlier content that a restore must replace or
// leave untouched.
void loadAll() {
    RinseRecord r;
    r.mode = QStringLiteral("d");
    r.labels = {QStringLiteral("29.04.")};
    r.counts = {17};
    r.secs = {119.5};
    r.total = 3;
    r.max = 1000;
    g_session.data.spuel = r;
    TempRecord t;
    t.values = {21.46, 1e-05, -127, 1e15};
    g_session.data.temp = t;
    g_session.data.log = logOf({{QStringLiteral("01.05.2024 08:15:00"), QStringLiteral("A")}}, false, 2);
}

} // namespace

// init clears the global session before every case, and files go into one temporary directory for
// the whole test object.
class TestSession : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;

    // Always uses the same file name, so each call overwrites the previous one. restoreSession
    // reports failure by throwing ZelkError, which the callers catch or expect.
    void restoreBytes(const QByteArray& bytes) {
        const QString path = tmp.filePath(QStringLiteral("sitzung.json"));
        writeBytes(path, bytes);
        restoreSession(path, g_session);
    }

private slots:
    void init() { g_session.clear(); }

    void layoutExact() {
        loadAll();
        g_session.host = QStringLiteral("127.0.0.1:8080");
        g_session.name = QString::fromUtf8("Q\"B\\N\nR\rT\tB\bF\fC\x01"
                                           "D\x7f'<>&\xC3\xBC\xC2\xB0\xF0\x9F\x98\x80");
        // The save time is not fixed, so it is bounded by clock readings taken one second before
        // and after writing.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        QString json = getSessionJson(g_session);
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);
        const QRegularExpression saved(
            QStringLiteral("\"gespeichert\":  \"(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d)\""));
        const auto m = saved.match(json);
        QVERIFY(m.hasMatch());
        const QDateTime when = QDateTime::fromString(m.captured(1), Qt::ISODate);
        // The written time has whole seconds only, so the lower bound drops its milliseconds. For
        // example, a before of 10:00:04.700 becomes 10:00:04, and a written 10:00:04 still passes.
        QVERIFY(when >= before.addMSecs(-before.time().msec()) && when <= after);
        // The captured time is replaced by "ZEIT" so that the rest can be compared against a fixed
        // list of lines.
        json.replace(m.capturedStart(1), m.capturedLength(1), QStringLiteral("ZEIT"));

        // The expected layout has four-space indentation, two spaces after each colon, empty
        // arrays as [], version 1, and an empty abgerufen when no retrieval time is set. It writes
        // 1e-05 and 1e15 as 1E-05 and 1E+15, and keeps the unset temp range, labels, total and max
        // as members.
        const QStringList lines{
            "{",
            "    \"format\":  \"Zelk-Statistik\",",
            "    \"version\":  1,",
            "    \"host\":  \"127.0.0.1:8080\",",
            QString::fromUtf8(
                "    \"name\":  \"Q\\\"B\\\\N\\nR\\rT\\tB\\bF\\fC\\u0001D\\u007f\\u0027\\u003c\\u003e\\u0026"
                "\xC3\xBC\xC2\xB0\xF0\x9F\x98\x80\","),
            "    \"gespeichert\":  \"ZEIT\",",
            "    \"abgerufen\":  \"\",",
            "    \"spuel\":  {",
            "        \"mode\":  \"d\",",
            "        \"labels\":  [",
            "            \"29.04.\"",
            "        ],",
            "        \"counts\":  [",
            "            17",
            "        ],",
            "        \"secs\":  [",
            "            119.5",
            "        ],",
            "        \"total\":  3,",
            "        \"max\":  1000",
            "    },",
            "    \"temp\":  {",
            "        \"range\":  \"\",",
            "        \"labels\":  [],",
            "        \"values\":  [",
            "            21.46,",
            "            1E-05,",
            "            -127,",
            "            1E+15",
            "        ],",
            "        \"total\":  0,",
            "        \"max\":  0",
            "    },",
            "    \"log\":  {",
            "        \"aktiv\":  false,",
            "        \"total\":  2,",
            "        \"events\":  [",
            "            {",
            "                \"t\":  \"01.05.2024 08:15:00\",",
            "                \"e\":  \"A\"",
            "            }",
            "        ]",
            "    }",
            "}"};
        // Lines are separated by CR LF, and the next check requires that the text does not end
        // with a line break.
        QCOMPARE(json.split(QStringLiteral("\r\n")), lines);
        QVERIFY(!json.endsWith(QLatin1Char('\n')));

        // Nothing loaded: three nulls.
        g_session.clear();
        // With every slot empty, each record is written as null, still in the order spuel, temp,
        // log at the end of the object.
        QVERIFY(getSessionJson(g_session).contains(
            QStringLiteral("\"spuel\":  null,\r\n    \"temp\":  null,\r\n    \"log\":  null\r\n}")));
    }

    // The values stress both writers. 1/3 and 123456789.012345 must read back equal, and
    // 2147483647 is the largest int. The labels mix quote, apostrophe, angle bracket, ampersand
    // and backslash. The events carry CR LF, a control character, a character outside the BMP, a
    // time without leading zeros, one with a leading space and an empty text.
    void roundTrip() {
        RinseRecord r;
        r.mode = QStringLiteral("y");
        r.labels = {QStringLiteral("2023"), QStringLiteral("Spül'<&>\"\\")};
        r.counts = {0.1, 123456789.012345, -0.0};
        r.secs = {1.0 / 3};
        r.total = -5;
        r.max = 2147483647;
        g_session.data.spuel = r;
        TempRecord t;
        t.range = QStringLiteral("a");
        t.labels = {QStringLiteral("14:00")};
        t.values = {-127};
        t.total = 1;
        g_session.data.temp = t;
        g_session.data.log = logOf(
            {{QStringLiteral("01.05.2024 08:15:00"), QStringLiteral("Zeile\r\nzwei: \u0001 \U0001F600")},
             {QStringLiteral("1.5.2024 08:15:00"), QStringLiteral("Pumpe (aus)")},
             {QStringLiteral(" 30.04.2024 06:00:00"), QString()}},
            true, 99);
        g_session.name = QStringLiteral("Datei: spuelstatistik_d.csv");
        // The events are copied before clear(), which drops the session's log, so the copy can be
        // compared after the restore.
        const std::vector<EventRecord> events = g_session.data.log->events;
        const QString path = tmp.filePath(QStringLiteral("sitzung.json"));
        writeUtf8(path, getSessionJson(g_session));

        g_session.clear();
        // The saved session had an empty host. The restore must overwrite this host with that
        // empty text rather than keep it.
        g_session.host = QStringLiteral("127.0.0.2");
        restoreSession(path, g_session);
        QCOMPARE(g_session.name, QStringLiteral("Datei: spuelstatistik_d.csv"));
        QVERIFY(g_session.host.isEmpty());
        const RinseRecord& r2 = *g_session.data.spuel;
        QCOMPARE(r2.mode, r.mode);
        QCOMPARE(r2.labels, r.labels);
        QCOMPARE(r2.counts, r.counts);
        QCOMPARE(r2.secs, r.secs);
        QCOMPARE(r2.total, r.total);
        QCOMPARE(r2.max, r.max);
        const TempRecord& t2 = *g_session.data.temp;
        QCOMPARE(t2.range, t.range);
        QCOMPARE(t2.labels, t.labels);
        QCOMPARE(t2.values, t.values);
        QCOMPARE(t2.total, 1);
        QVERIFY(g_session.data.log->aktiv);
        QCOMPARE(g_session.data.log->total, 99);
        QVERIFY(sameEvents(g_session.data.log->events, events));
        // The event with time "1.5.2024 08:15:00" has no leading zeros, and after reading it
        // counts as having no time.
        QVERIFY(!g_session.data.log->events[1].hasTime());

        // An empty log stays a loaded log; null slots clear what was loaded.
        g_session.data.spuel.reset();
        g_session.data.temp.reset();
        g_session.data.log = LogRecord();
        writeUtf8(path, getSessionJson(g_session));
        // loadAll refills every slot just before the restore. The checks below show that null
        // spuel and temp empty their slots while the empty log stays loaded.
        loadAll();
        restoreSession(path, g_session);
        QVERIFY(!g_session.data.spuel && !g_session.data.temp);
        QVERIFY(g_session.data.log && g_session.data.log->events.empty());
    }

    void nonFiniteStaysReadable() {
        // JSON has no NaN: such a value is kept as a string and reads back as what it stands for,
        // so a reading that was left out does not become 0 °C.
        TempRecord t;
        t.labels = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
        // Non-finite values in both records go through the writer. The rinse record has only one
        // label but still gets its counts and secs written and read back.
        t.values = {std::nan(""), -INFINITY, INFINITY, 21.5};
        g_session.data.temp = t;
        RinseRecord r;
        r.labels = {QStringLiteral("x")};
        r.counts = {INFINITY};
        r.secs = {std::nan("")};
        g_session.data.spuel = r;
        const QString json = getSessionJson(g_session);
        // Each of these strings is followed by ",\r\n", so it is written as a string element
        // inside the values array.
        QVERIFY(json.contains(QStringLiteral("\"NaN\",\r\n")) &&
                json.contains(QStringLiteral("\"-Infinity\",\r\n")));
        // data.clear() empties only the records, so the restore below must rebuild them from the
        // text.
        g_session.data.clear();
        restoreBytes(json.toUtf8());
        const std::vector<double>& v = g_session.data.temp->values;
        QCOMPARE(v.size(), size_t(4));
        QVERIFY(std::isnan(v[0]));
        QCOMPARE(v[1], -INFINITY);
        QCOMPARE(v[2], INFINITY);
        QCOMPARE(v[3], 21.5);
        QCOMPARE(g_session.data.spuel->counts, std::vector<double>{INFINITY});
        QVERIFY(std::isnan(g_session.data.spuel->secs.at(0)));
    }

    // Only the three texts the writer uses stand for non-finite values; other texts keep reading as 0.
    void nonFiniteTexts_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<double>("read");
        QTest::newRow("Infinity") << "\"Infinity\"" << double(INFINITY);
        QTest::newRow("-Infinity") << "\"-Infinity\"" << double(-INFINITY);
        // "nan", "inf" and "+Infinity" are not among the accepted spellings. They read as 0, like
        // any other non-numeric text in counts.
        QTest::newRow("lower case") << "\"nan\"" << 0.0;
        QTest::newRow("inf") << "\"inf\"" << 0.0;
        QTest::newRow("+Infinity") << "\"+Infinity\"" << 0.0;
    }
    void nonFiniteTexts() {
        QFETCH(QString, value);
        QFETCH(double, read);
        // The text becomes the only element of spuel.counts in an otherwise default session.
        restoreBytes(sessionText({{QStringLiteral("spuel.counts"), QStringLiteral("[%1]").arg(value)}}));
        QCOMPARE(g_session.data.spuel->counts, std::vector<double>{read});
    }

    // The time the data was read travels with the session, so a saved session is checked alike.
    void retrievalKept_data() {
        // The extra members are pasted in right after "{". abgerufen takes precedence over
        // gespeichert, and a file with only gespeichert takes that as the retrieval time. A clock
        // time in the spring gap must still print as 02:30:00. An empty abgerufen gives no time
        // even when gespeichert is set, and so do a non-time text or neither member.
        QTest::addColumn<QString>("members"); // extra top-level members
        QTest::addColumn<QString>("retrieved");
        QTest::newRow("abgerufen")
            << "\"gespeichert\": \"2025-03-05T09:00:00\", \"abgerufen\": \"2025-03-04T18:30:05\""
            << "04.03.2025 18:30:05";
        QTest::newRow("older file: its save time") << "\"gespeichert\": \"2024-05-01T14:03:22\""
                                                   << "01.05.2024 14:03:22";
        QTest::newRow("in the hour skipped in spring") << "\"abgerufen\": \"2025-03-30T02:30:00\""
                                                       << "30.03.2025 02:30:00";
        QTest::newRow("unknown") << "\"gespeichert\": \"2025-03-05T09:00:00\", \"abgerufen\": \"\""
                                 << "";
        QTest::newRow("not a time") << "\"gespeichert\": \"gestern\""
                                    << "";
        QTest::newRow("neither") << ""
                                 << "";
    }
    void retrievalKept() {
        QFETCH(QString, members);
        QFETCH(QString, retrieved);
        QByteArray text = sessionText({});
        if (!members.isEmpty()) text.replace("{", "{" + members.toUtf8() + ", ");
        restoreBytes(text);
        // An invalid time prints as empty text. Otherwise the local clock text is compared to the
        // row.
        const QString got = g_session.retrieved.isValid()
                                ? g_session.retrieved.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))
                                : QString();
        QCOMPARE(got, retrieved);
        // Written again, read again: the same time.
        const Session before = g_session;
        g_session.clear();
        restoreBytes(getSessionJson(before).toUtf8());
        QCOMPARE(g_session.retrieved, before.retrieved);
    }

    // null, "" and what is no number are missing readings, never 0 °C.
    void absentTemperatures_data() {
        QTest::addColumn<QString>("values");
        QTest::addColumn<QString>("read");
        // null, empty text and a word all read as -127. Numeric text is parsed as a number, so
        // "-127" is -127 too, and a bare null in place of the list gives no values at all.
        QTest::newRow("null") << "[60, null, 60]"
                              << "60|-127|60";
        QTest::newRow("empty text") << "[60, \"\", 60]"
                                    << "60|-127|60";
        QTest::newRow("a word") << "[60, \"warm\", 60]"
                                << "60|-127|60";
        QTest::newRow("numbers as text") << "[\"61.5\", 7, \"-127\"]"
                                         << "61.5|7|-127";
        QTest::newRow("a bare null") << "null"
                                     << "";
    }
    void absentTemperatures() {
        QFETCH(QString, values);
        // The whole temp record is given so that only its values vary between rows.
        restoreBytes(sessionText({{"temp", "{\"range\": \"d\", \"labels\": [], \"values\": " + values +
                                               ", \"total\": 0, \"max\": 0}"}}));
        QStringList got;
        for (const double v : g_session.data.temp->values)
            got << fmtRoundTrip(v);
        QTEST(got.join(QLatin1Char('|')), "read");
    }

    void coercions_data() {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("value");
        // A result without "!" is compared with field(member). With "!", the restore must throw a
        // ZelkError whose message contains the rest of the text.
        QTest::addColumn<QString>("result"); // "!" + part of the failure message
        QTest::newRow("text from number") << "name"
                                          << "1.5"
                                          << "1.5";
        QTest::newRow("text from true") << "name"
                                        << "true"
                                        << "True";
        QTest::newRow("text from false") << "host"
                                         << "false"
                                         << "False";
        QTest::newRow("text from null") << "name"
                                        << "null"
                                        << "";
        QTest::newRow("text from list") << "name"
                                        << "[1]"
                                        << "!„name“ der Sitzungsdatei ist kein Text";
        QTest::newRow("mode") << "spuel.mode"
                              << "\"\\u00fc\""
                              << "ü";
        QTest::newRow("labels single") << "spuel.labels"
                                       << "\"x\""
                                       << "x";
        QTest::newRow("labels null") << "spuel.labels"
                                     << "null"
                                     << "";
        QTest::newRow("labels mixed") << "spuel.labels"
                                      << "[1.5, \"a\", null, true]"
                                      << "1.5|a||True";
        QTest::newRow("labels nested") << "spuel.labels"
                                       << "[[1]]"
                                       << "!„spuel.labels[0]“ der Sitzungsdatei ist kein Text";
        // In counts, "1,5" reads as 15 because the comma is taken as grouping. Non-numbers such as
        // words, null, true and {} become 0 instead of failing.
        QTest::newRow("counts") << "spuel.counts"
                                << "[1.5, \"2.5\", \"1,5\", \"abc\", null, true, {}]"
                                << "1.5|2.5|15|0|0|0|0";
        QTest::newRow("counts single") << "spuel.counts"
                                       << "7"
                                       << "7";
        // Whole numbers round halves to the even neighbour: 2.5 gives 2, 3.5 gives 4 and "7.5"
        // gives 8. Text may carry spaces and comma grouping, so " 1,000 " gives 1000. The range is
        // that of int: -2147483648 passes, and 3e9 and "1e999" fail. null gives 0, while
        // non-numeric text, empty text and true fail.
        QTest::newRow("whole half down") << "spuel.total"
                                         << "2.5"
                                         << "2";
        QTest::newRow("whole half up") << "spuel.total"
                                       << "3.5"
                                       << "4";
        QTest::newRow("whole from text") << "spuel.total"
                                         << "\" 1,000 \""
                                         << "1000";
        QTest::newRow("whole smallest") << "spuel.total"
                                        << "-2147483648"
                                        << "-2147483648";
        QTest::newRow("whole null") << "spuel.total"
                                    << "null"
                                    << "0";
        QTest::newRow("whole word") << "spuel.total"
                                    << "\"abc\""
                                    << "!„spuel.total“ der Sitzungsdatei ist keine Zahl";
        QTest::newRow("whole empty text") << "spuel.total"
                                          << "\"\""
                                          << "!„spuel.total“";
        QTest::newRow("whole too large") << "spuel.total"
                                         << "3e9"
                                         << "!„spuel.total“ der Sitzungsdatei liegt außerhalb";
        QTest::newRow("whole text too large") << "spuel.total"
                                              << "\"1e999\""
                                              << "!liegt außerhalb";
        QTest::newRow("whole truth") << "spuel.total"
                                     << "true"
                                     << "!„spuel.total“ der Sitzungsdatei ist keine ganze Zahl";
        QTest::newRow("log total text") << "log.total"
                                        << "\"7.5\""
                                        << "8";
        // For truth values, non-zero numbers and any non-empty text, even "false", are true. 0,
        // empty text and null are false, and an object fails.
        QTest::newRow("truth 0") << "log.aktiv"
                                 << "0"
                                 << "false";
        QTest::newRow("truth 2") << "log.aktiv"
                                 << "2"
                                 << "true";
        QTest::newRow("truth \"false\"") << "log.aktiv"
                                         << "\"false\""
                                         << "true";
        QTest::newRow("truth empty") << "log.aktiv"
                                     << "\"\""
                                     << "false";
        QTest::newRow("truth null") << "log.aktiv"
                                    << "null"
                                    << "false";
        QTest::newRow("truth object") << "log.aktiv"
                                      << "{}"
                                      << "!„log.aktiv“ der Sitzungsdatei ist kein Wahrheitswert";
        // A spuel value of null, false, 0, empty text or an empty list means no record, and the
        // slot stays empty. true, 1, non-empty text or a non-empty list is refused as not a
        // record.
        for (const char* v : {"null", "false", "0", "\"\"", "[]"})
            QTest::newRow(qPrintable(QStringLiteral("no record %1").arg(v))) << "spuel" << v << "-";
        for (const char* v : {"true", "1", "\"x\"", "[1]"})
            QTest::newRow(qPrintable(QStringLiteral("broken record %1").arg(v)))
                << "spuel" << v << "!„spuel“ der Sitzungsdatei ist kein Datensatz";
        // A single event object without a list reads as a one-event list. Event member names match
        // regardless of case, so "E" and "T" fill the event, and a null T gives empty time text.
        QTest::newRow("one event") << "log.events"
                                   << "{\"t\": \"01.05.2024 08:15:00\", \"e\": \"A\"}"
                                   << "01.05.2024 08:15:00/A";
        QTest::newRow("event values") << "log.events"
                                      << "[{\"E\": 5, \"T\": null}]"
                                      << "/5";
        QTest::newRow("event no object") << "log.events"
                                         << "[1]"
                                         << "!„log.events[0]“ der Sitzungsdatei ist kein Ereignis";
        QTest::newRow("event without e") << "log.events"
                                         << "[{\"t\": \"x\"}]"
                                         << "!fehlt der Eintrag „log.events[0].e“";
        // An empty value drops secs from the spuel object, which the reader reports as a missing
        // entry.
        QTest::newRow("record member missing") << "spuel.secs"
                                               << ""
                                               << "!fehlt der Eintrag „spuel.secs“";
    }
    void coercions() {
        QFETCH(QString, member);
        QFETCH(QString, value);
        QFETCH(QString, result);
        try {
            restoreBytes(sessionText({{member, value}}));
            // A row that expects a failure but does not throw stops here, before field() compares
            // anything.
            QVERIFY2(!result.startsWith(QLatin1Char('!')), "no failure");
            QCOMPARE(field(member), result);
        } catch (const ZelkError& e) {
            QVERIFY2(result.startsWith(QLatin1Char('!')) && e.message().contains(result.mid(1)),
                     qPrintable(e.message()));
        }
    }

    void notASession_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message"); // a trailing "*": the message begins so
        // Empty or blank text, non-objects, and objects without the right format string all give
        // kNotSession exactly. Text that is not one JSON value gives the JSON error prefix. Names
        // differing only in case are refused, both at top level and inside an event. A missing
        // name is named in the message, and "-" selects a file that does not exist, whose path is
        // quoted with native separators.
        for (const char* t : {"", " \r\n\t", "[]", "5", "\"Zelk-Statistik\"", "{}", "{\"format\": \"Zelk\"}",
                              "{\"format\": 5}", "{\"format\": null}", "{\"format\": [\"Zelk-Statistik\"]}"})
            QTest::newRow(t) << QByteArray(t) << kNotSession;
        QTest::newRow("UTF-8 mark only") << QByteArray("\xEF\xBB\xBF") << kNotSession;
        QTest::newRow("broken JSON") << QByteArray("{\"format\": ")
                                     << "Die Sitzungsdatei ist kein gültiges JSON: *";
        QTest::newRow("two values") << QByteArray("{} {}") << "Die Sitzungsdatei ist kein gültiges JSON: *";
        QTest::newRow("bracket games")
            << QByteArray("1],[2") << "Die Sitzungsdatei ist kein gültiges JSON: *";
        QTest::newRow("names differing in case")
            << sessionText({{"host", "\"h\", \"HOST\": \"x\""}})
            << "Die Sitzungsdatei enthält die Einträge „HOST“ und „host“*";
        QTest::newRow("nested names differing in case")
            << sessionText({{"log.events", "[{\"t\": \"a\", \"e\": \"b\", \"E\": \"c\"}]"}})
            << "Die Sitzungsdatei enthält die Einträge*";
        QTest::newRow("name missing")
            << sessionText({{"name", ""}}) << "In der Sitzungsdatei fehlt der Eintrag „name“.";
        QTest::newRow("missing file")
            << QByteArray("-")
            << QStringLiteral("Die Datei „%1“ kann nicht gelesen werden: *")
                   .arg(QDir::toNativeSeparators(tmp.filePath(QStringLiteral("fehlt.json"))));
    }
    void notASession() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        // Data, name and host are set first, so the check after the failure can show that none of
        // these inputs changed anything.
        loadAll();
        g_session.name = QStringLiteral("Teich");
        g_session.host = QStringLiteral("127.0.0.1");
        const QString before = getSessionJson(g_session);
        try {
            if (bytes == "-")
                restoreSession(tmp.filePath(QStringLiteral("fehlt.json")), g_session);
            else
                restoreBytes(bytes);
            QFAIL("no failure");
        } catch (const ZelkError& e) {
            if (message.endsWith(QLatin1Char('*')))
                QVERIFY2(e.message().startsWith(message.chopped(1)), qPrintable(e.message()));
            else
                QCOMPARE(e.message(), message);
        }
        // The gespeichert line carries the current time, so it is removed from both texts before
        // they are compared.
        QCOMPARE(getSessionJson(g_session).remove(QRegularExpression("\"gespeichert\".*\r\n")),
                 QString(before).remove(QRegularExpression("\"gespeichert\".*\r\n")));
    }

    void namesWithoutCase() {
        // Member names and the format value are matched regardless of case.
        restoreBytes("{\"FORMAT\": \"ZELK-STATISTIK\", \"Name\": \"a\", \"HOST\": \"b\", \"SPUEL\": null, "
                     "\"Temp\": null, \"lOg\": null}");
        QCOMPARE(g_session.name, QStringLiteral("a"));
        QCOMPARE(g_session.host, QStringLiteral("b"));
    }

    void failureLeavesEarlierSteps_data() {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("value");
        // These failures come after the format check. Name and host are taken from the text, and
        // the slots loadAll filled are not kept. Only the records read successfully before the
        // failure remain, so with the default null temp, a broken log leaves spuel alone.
        QTest::addColumn<QString>("loadedSlots"); // which slots are loaded after the failure
        QTest::newRow("temp missing") << "temp"
                                      << ""
                                      << "spuel";
        QTest::newRow("rinse member missing") << "spuel.mode"
                                              << ""
                                              << "";
        QTest::newRow("log total broken") << "log.total"
                                          << "\"abc\""
                                          << "spuel";
    }
    void failureLeavesEarlierSteps() {
        QFETCH(QString, member);
        QFETCH(QString, value);
        QFETCH(QString, loadedSlots);
        loadAll();
        g_session.name = QStringLiteral("Teich");
        g_session.host = QStringLiteral("127.0.0.1");
        QVERIFY_THROWS_EXCEPTION(ZelkError, restoreBytes(sessionText({{member, value}})));
        // "n" and "h" come from the text even though the restore failed, because they are applied
        // before the records are read.
        QCOMPARE(g_session.name, QStringLiteral("n"));
        QCOMPARE(g_session.host, QStringLiteral("h"));
        QString loaded;
        if (g_session.data.spuel) loaded += QStringLiteral("spuel");
        if (g_session.data.temp) loaded += QStringLiteral("temp");
        if (g_session.data.log) loaded += QStringLiteral("log");
        QCOMPARE(loaded, loadedSlots);
    }

    void encodings_data() {
        // The column holds a QStringConverter::Encoding value, or -1 for plain UTF-8. UTF-16 and
        // UTF-32 are written with a byte order mark, from which the reader must tell the encoding.
        QTest::addColumn<int>("encoding"); // -1: UTF-8 without mark
        QTest::newRow("UTF-8 without mark") << -1;
        QTest::newRow("UTF-16 LE") << int(QStringConverter::Utf16LE);
        QTest::newRow("UTF-16 BE") << int(QStringConverter::Utf16BE);
        QTest::newRow("UTF-32 LE") << int(QStringConverter::Utf32LE);
        QTest::newRow("UTF-32 BE") << int(QStringConverter::Utf32BE);
    }
    void encodings() {
        QFETCH(int, encoding);
        // The name includes a character outside the BMP, so UTF-16 needs a surrogate pair and each
        // encoding must decode it whole.
        g_session.name = QStringLiteral("Süd \U0001F600");
        const QString json = getSessionJson(g_session);
        g_session.name.clear();
        const QByteArray bytes = encoding < 0 ? json.toUtf8()
                                              : QStringEncoder(QStringConverter::Encoding(encoding),
                                                               QStringConverter::Flag::WriteBom)
                                                    .encode(json);
        restoreBytes(bytes);
        QCOMPARE(g_session.name, QStringLiteral("Süd \U0001F600"));
        // Without a mark, bad bytes become U+FFFD; there is no second code page.
        restoreBytes(sessionText({{"name", "\"M\xFCll\""}}));
        QCOMPARE(g_session.name, QStringLiteral("M\uFFFDll"));
    }
};

ZELK_TEST_GUILESS_MAIN(TestSession)
#include "test_session.moc"
