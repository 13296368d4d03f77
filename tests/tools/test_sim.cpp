// The simulated controller, spoken to over loopback HTTP as the application would.
#include "support/testmain.h"
#include "tools/zelk-sim/simcontroller.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace zelk::sim;

namespace {

// Long enough for 40 parallel connections on a busy machine: under Wine each goes through the
// wineserver, under the sanitizers each costs several times as much.
constexpr int kLateAnswerMs = 5000;

// Collected outcome of one HTTP GET. status stays 0 when the reply carries no HTTP status code,
// announced stays -1 when no Content-Length header came, and ms is wall time from sending to the
// end of the reply.
struct Got {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QByteArray contentType;
    qint64 announced = -1;
    qint64 ms = 0;
    // An empty object when the body is not a JSON object. Tests that need to tell "no JSON at all"
    // apart use isJson instead.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    // True whenever the whole body parses without error, whatever the top-level type.
    bool isJson() const {
        QJsonParseError e;
        QJsonDocument::fromJson(body, &e);
        return e.error == QJsonParseError::NoError;
    }
};

// Blocking GET: spins a local event loop until the reply finishes. The simulator's server shares
// this thread and keeps serving during that wait. The 20000 ms transfer timeout turns a stalled
// transfer into an error instead of a hung test.
Got fetch(QNetworkAccessManager& nam, const QString& hostPort, const QString& target) {
    QNetworkRequest req(QUrl(QStringLiteral("http://") + hostPort + target));
    req.setTransferTimeout(20000);
    QElapsedTimer clock;
    clock.start();
    QNetworkReply* r = nam.get(req);
    QEventLoop loop;
    QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The finished signal is not re-sent, so a reply that has already finished would leave
    // loop.exec() waiting forever; the check skips the wait then.
    if (!r->isFinished()) loop.exec();
    Got g;
    g.ms = clock.elapsed();
    // An absent status attribute converts to 0, which is how connection-level failures show here.
    g.status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    g.error = r->error();
    g.body = r->readAll();
    g.contentType = r->rawHeader("Content-Type");
    if (r->hasRawHeader("Content-Length")) g.announced = r->rawHeader("Content-Length").toLongLong();
    // The reply belongs to nam; deleteLater frees it once control is back in an event loop, after
    // everything has been read out.
    r->deleteLater();
    return g;
}

// Sorted key list, so comparisons against the fixed lists below do not depend on key order.
QStringList keysOf(const QJsonObject& o) {
    QStringList k = o.keys();
    k.sort();
    return k;
}

// Every fixed event text the log may hold. The only other allowed texts are flush durations
// matching the "Dauer" pattern in dataIsPlausible.
const QStringList kEventTexts = {QStringLiteral("Spülung (Intervall)"),
                                 QStringLiteral("Spülung (manuell)"),
                                 QStringLiteral("Fehler: Ventil klemmt"),
                                 QStringLiteral("Fehler (Drucksensor)"),
                                 QStringLiteral("Neustart"),
                                 QStringLiteral("Netzwerk: verbunden"),
                                 QStringLiteral("Netzwerk: getrennt"),
                                 QStringLiteral("Temperatur: Sensor nicht gefunden"),
                                 QStringLiteral("Pumpe: Ein"),
                                 QStringLiteral("Pumpe: Aus"),
                                 QStringLiteral("Wartung: Filter reinigen"),
                                 QStringLiteral("Zeit synchronisiert (NTP)")};

// One fault mode: how to set it up, what to ask, and what must come back.
struct FaultCase {
    // Row name for faults_data.
    const char* name;
    // Changes the options before the controller is built from them.
    std::function<void(SimOptions&)> setup;
    // Path plus query sent with fetch.
    QString target;
    // Gets the reply and the same controller, for reference data or follow-up requests.
    std::function<void(const Got&, SimController&)> check;
};

// Rebuilt on each call. faults_data stores only indices and faults looks them up again, so the
// order must be the same on every call.
QList<FaultCase> faultCases() {
    const QString spuelD = QStringLiteral("/spuelstatistik?mode=d");
    const QString page0 = QStringLiteral("/eventlog?off=0&n=100");
    return {
        {"status 500 on its path only",
         [](SimOptions& o) { o.faults.status.insert(QStringLiteral("/tempstatistik"), 500); },
         QStringLiteral("/tempstatistik?range=d"),
         [spuelD](const Got& g, SimController& sim) {
             // The fault is keyed by path alone, yet the request carries "?range=d" and still gets
             // 500.
             QCOMPARE(g.status, 500);
             QNetworkAccessManager nam;
             // A different path on the same controller is untouched.
             QCOMPARE(fetch(nam, sim.hostPort(), spuelD).status, 200);
         }},
        {"status 404 on /zelkid",
         [](SimOptions& o) { o.faults.status.insert(QStringLiteral("/zelkid"), 404); },
         QStringLiteral("/zelkid"), [](const Got& g, SimController&) { QCOMPARE(g.status, 404); }},
        {"not json", [](SimOptions& o) { o.faults.notJson.insert(QStringLiteral("/spuelstatistik")); },
         spuelD,
         [](const Got& g, SimController&) {
             // The status stays 200; only the body turns into HTML.
             QCOMPARE(g.status, 200);
             QVERIFY(g.body.startsWith("<html"));
             QVERIFY(!g.isJson());
         }},
        {"drop max",
         [](SimOptions& o) {
             // Normal /spuelstatistik keys are counts, labels, max, secs and total; dropping max
             // leaves the four below.
             o.faults.dropKey.insert(QStringLiteral("/spuelstatistik"), QStringLiteral("max"));
         },
         spuelD,
         [](const Got& g, SimController&) {
             QCOMPARE(keysOf(g.json()), (QStringList{"counts", "labels", "secs", "total"}));
         }},
        {"drop anzahl",
         [](SimOptions& o) {
             // Dropping anzahl from the top level leaves aktiv and events.
             o.faults.dropKey.insert(QStringLiteral("/eventlog"), QStringLiteral("anzahl"));
         },
         page0,
         [](const Got& g, SimController&) {
             QCOMPARE(keysOf(g.json()), (QStringList{"aktiv", "events"}));
         }},
        {"drop t of every event",
         [](SimOptions& o) { o.faults.dropKey.insert(QStringLiteral("/eventlog"), QStringLiteral("t")); },
         page0,
         [](const Got& g, SimController&) {
             // A dropped key is also removed inside nested objects: each of the 100 events keeps
             // only "e".
             const QJsonArray evs = g.json().value(QStringLiteral("events")).toArray();
             QCOMPARE(evs.size(), 100);
             for (const QJsonValue& e : evs)
                 QCOMPARE(e.toObject().keys(), QStringList{"e"});
         }},
        {"no anzahl option", [](SimOptions& o) { o.sendAnzahl = false; }, page0,
         [](const Got& g, SimController&) {
             // The option gives the same shape as the dropKey fault for anzahl.
             QCOMPARE(keysOf(g.json()), (QStringList{"aktiv", "events"}));
         }},
        {"numbers as text", [](SimOptions& o) { o.faults.numbersAsText = true; }, spuelD,
         [](const Got& g, SimController& sim) {
             // Each value is checked against the in-process reference for the same mode.
             const QJsonObject got = g.json(), want = sim.spuel(QStringLiteral("d"));
             // max becomes the string "5000", the same number nullLists shows as a plain number.
             QCOMPARE(got.value(QStringLiteral("max")), QJsonValue(QStringLiteral("5000")));
             const QJsonArray secs = got.value(QStringLiteral("secs")).toArray();
             const QJsonArray wantSecs = want.value(QStringLiteral("secs")).toArray();
             QCOMPARE(secs.size(), wantSecs.size());
             bool sawFraction = false;
             for (int i = 0; i < secs.size(); ++i) {
                 // Each secs entry must be a string whose numeric value equals the reference at
                 // the same index.
                 QVERIFY(secs[i].isString());
                 QCOMPARE(secs[i].toString().toDouble(), wantSecs[i].toDouble());
                 // At least one entry must be written with a '.', which proves fractional values
                 // are not formatted with a comma.
                 sawFraction |= secs[i].toString().contains(QLatin1Char('.'));
             }
             QVERIFY(sawFraction); // invariant decimal point, not a comma
             // Labels are strings already and come through unchanged.
             QCOMPARE(got.value(QStringLiteral("labels")), want.value(QStringLiteral("labels")));
         }},
        {"numbers as text in /zelkid", [](SimOptions& o) { o.faults.numbersAsText = true; },
         QStringLiteral("/zelkid"),
         [](const Got& g, SimController&) {
             // The same switch also turns zelkid into text on /zelkid.
             QCOMPARE(g.json().value(QStringLiteral("zelkid")), QJsonValue(QStringLiteral("1")));
         }},
        {"single values", [](SimOptions& o) { o.faults.singleValues = true; }, page0,
         [](const Got& g, SimController& sim) {
             // A list is replaced by its first element, while a scalar such as anzahl stays a
             // number (1000, the default log size).
             QCOMPARE(g.json().value(QStringLiteral("events")), QJsonValue(sim.events().first()));
             QCOMPARE(g.json().value(QStringLiteral("anzahl")), QJsonValue(1000));
         }},
        {"single values on a temperature list", [](SimOptions& o) { o.faults.singleValues = true; },
         QStringLiteral("/tempstatistik?range=w"),
         [](const Got& g, SimController& sim) {
             // Both labels and values collapse to the first element of the reference arrays for
             // range "w".
             const QJsonObject want = sim.temp(QStringLiteral("w"));
             QCOMPARE(g.json().value(QStringLiteral("labels")),
                      want.value(QStringLiteral("labels")).toArray().first());
             QCOMPARE(g.json().value(QStringLiteral("values")),
                      want.value(QStringLiteral("values")).toArray().first());
         }},
        {"null lists", [](SimOptions& o) { o.faults.nullLists = true; }, spuelD,
         [](const Got& g, SimController&) {
             // Each list key stays present but is null, and the scalar max is left alone.
             const QJsonObject o = g.json();
             for (const char* k : {"labels", "counts", "secs"}) {
                 QVERIFY(o.contains(QLatin1String(k)));
                 QVERIFY(o.value(QLatin1String(k)).isNull());
             }
             QCOMPARE(o.value(QStringLiteral("max")), QJsonValue(5000));
         }},
        {"eventlog fails after two pages", [](SimOptions& o) { o.faults.failEventPageAfter = 2; },
         QStringLiteral("/eventlog?off=200&n=100"),
         [](const Got& g, SimController& sim) {
             // The request at off=200 is the first one this controller serves, yet it fails, so
             // the limit counts pages by offset: off/100 = 2 is past the two allowed pages.
             QCOMPARE(g.status, 500);
             QNetworkAccessManager nam;
             // The second page, off=100, still succeeds after the failure.
             QCOMPARE(fetch(nam, sim.hostPort(), QStringLiteral("/eventlog?off=100&n=100")).status, 200);
         }},
        {"close mid body", [](SimOptions& o) { o.faults.closeMidBody.insert(QStringLiteral("/eventlog")); },
         page0,
         [](const Got& g, SimController&) {
             // Cutting the connection mid-body must surface as a network error, with the partial
             // body unparseable.
             QVERIFY(g.error != QNetworkReply::NoError);
             QVERIFY(!g.isJson());
         }},
        {"oversize",
         [](SimOptions& o) { o.faults.oversize.insert(QStringLiteral("/tempstatistik"), 3000000); },
         QStringLiteral("/tempstatistik?range=a"),
         [](const Got& g, SimController& sim) {
             // The body is padded to exactly 3000000 bytes yet stays valid JSON with the same
             // values as the reference.
             QCOMPARE(g.error, QNetworkReply::NoError);
             QCOMPARE(g.body.size(), 3000000);
             QVERIFY(g.isJson());
             QCOMPARE(g.json().value(QStringLiteral("values")),
                      sim.temp(QStringLiteral("a")).value(QStringLiteral("values")));
         }},
        {"delay", [](SimOptions& o) { o.faults.delayMs.insert(QStringLiteral("/version"), 400); },
         QStringLiteral("/version"),
         [](const Got& g, SimController&) {
             QCOMPARE(g.status, 200);
             // 350 rather than 400 leaves slack for timer granularity. The elapsed time is printed
             // on failure.
             QVERIFY2(g.ms >= 350, qPrintable(QString::number(g.ms)));
         }},
        {"slow body",
         [](SimOptions& o) { o.faults.slowBodyMs.insert(QStringLiteral("/spuelstatistik"), 600); }, spuelD,
         [](const Got& g, SimController& sim) {
             // A body trickled out over 600 ms must still arrive complete and equal the reference.
             QCOMPARE(g.json(), sim.spuel(QStringLiteral("d")));
             QVERIFY2(g.ms >= 500, qPrintable(QString::number(g.ms)));
         }},
        {"zelkid as text", [](SimOptions& o) { o.faults.zelkidValue = QStringLiteral("1"); },
         QStringLiteral("/zelkid"),
         [](const Got& g, SimController&) {
             // zelkidValue replaces the numeric id with the given value, here a string.
             QCOMPARE(g.json().value(QStringLiteral("zelkid")), QJsonValue(QStringLiteral("1")));
         }},
        {"zelkid true", [](SimOptions& o) { o.faults.zelkidValue = true; }, QStringLiteral("/zelkid"),
         [](const Got& g, SimController&) {
             // Here the replacement is a boolean.
             QCOMPARE(g.json().value(QStringLiteral("zelkid")), QJsonValue(true));
         }},
        {"omit name", [](SimOptions& o) { o.faults.omitName = true; }, QStringLiteral("/zelkid"),
         [](const Got& g, SimController&) { QCOMPARE(keysOf(g.json()), QStringList{"zelkid"}); }},
        {"html zelkid", [](SimOptions& o) { o.faults.htmlZelkid = true; }, QStringLiteral("/zelkid"),
         [](const Got& g, SimController&) {
             // HTML in place of the id reply, still with status 200.
             QCOMPARE(g.status, 200);
             QVERIFY(!g.isJson());
         }},
    };
}

// What came on the wire for one request: for replies that never end, the first `enough` bytes.
struct Wire {
    // All bytes read so far, plus anything drained after the wait.
    QByteArray bytes;
    // Set only when the peer hangs up. Every local close first removes the signal connections.
    bool closed = false;
    // Status line and headers up to and including the first blank line. With no blank line,
    // indexOf gives -1 and this is the first three bytes, so the endless-headers case checks bytes
    // instead.
    QByteArray head() const { return bytes.left(bytes.indexOf("\r\n\r\n") + 4); }
};

// Speaks raw HTTP/1.1 over TCP so the test sees exact framing, interim responses and redirects
// that QNetworkAccessManager would hide or follow. It waits until the peer closes, enough bytes
// have come, or 10 s have passed.
Wire rawFetch(const SimController& sim, const QByteArray& target, qint64 enough) {
    Wire w;
    QTcpSocket s;
    QObject::connect(&s, &QTcpSocket::readyRead, [&] {
        w.bytes += s.readAll();
        // Enough of an endless reply: this side hangs up at once. The simulator shares this thread,
        // and Windows' event loop hands out socket messages for as long as new ones arrive, so
        // without this the wait below would never get back control.
        if (w.bytes.size() >= enough) {
            // Dropping the connections first keeps the local abort from setting closed, so closed
            // still means the peer closed.
            s.disconnect();
            s.abort();
        }
    });
    QObject::connect(&s, &QTcpSocket::disconnected, [&] { w.closed = true; });
    // hostPort is "host:port". A missing part gives an empty host or port 0.
    const QStringList hp = sim.hostPort().split(QLatin1Char(':'));
    s.connectToHost(hp.value(0), quint16(hp.value(1).toUInt()));
    // The write is buffered until the connection is up. "Connection: close" lets the server end a
    // reply with no length by closing.
    s.write("GET " + target + " HTTP/1.1\r\nHost: sim\r\nConnection: close\r\n\r\n");
    QElapsedTimer clock;
    clock.start();
    // qWait runs the event loop, which lets the simulator on this thread accept and answer.
    while (!w.closed && w.bytes.size() < enough && clock.elapsed() < 10000)
        QTest::qWait(5);
    // Picks up bytes that arrived without a readyRead being handled. After an abort the socket is
    // no longer open and this is skipped.
    if (s.isOpen()) w.bytes += s.readAll();
    s.disconnect(); // closing it here is no news from the peer
    return w;
}

} // namespace

// Test slots run by the Qt Test framework; each *_data slot supplies the rows of the slot with the
// same base name.
class TestSim : public QObject {
    Q_OBJECT
private slots:
    void endpoints_data();
    void endpoints();
    void dataIsPlausible();
    void pagingCoversLog();
    void determinism();
    void faults_data();
    void faults();
    void wireFaults_data();
    void wireFaults();
    void requestLogAndConcurrency();
};

void TestSim::endpoints_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("keys");
    // -1 skips the label checks and the reference comparison for that row.
    QTest::addColumn<int>("labels");    // expected number of labels, -1 not looked at
    // An empty pattern skips the per-label match, but still requires each label to be a string.
    QTest::addColumn<QString>("shape"); // pattern of every label

    const QStringList spuelKeys{"counts", "labels", "max", "secs", "total"};
    const QStringList tempKeys{"labels", "max", "total", "values"};
    QTest::newRow("zelkid") << "/zelkid" << 200 << QStringList{"name", "zelkid"} << -1 << "";
    QTest::newRow("version") << "/version" << 200 << QStringList{"swver", "webver"} << -1 << "";
    QTest::newRow("spuel h") << "/spuelstatistik?mode=h" << 200 << spuelKeys << 24
                             << R"(^\d\d\.\d\d\. \d\d:00$)";
    QTest::newRow("spuel d") << "/spuelstatistik?mode=d" << 200 << spuelKeys << 30 << R"(^\d\d\.\d\d\.$)";
    QTest::newRow("spuel m") << "/spuelstatistik?mode=m" << 200 << spuelKeys << 12 << R"(^\d\d\.\d{4}$)";
    QTest::newRow("spuel y") << "/spuelstatistik?mode=y" << 200 << spuelKeys << 5 << R"(^\d{4}$)";
    QTest::newRow("temp d") << "/tempstatistik?range=d" << 200 << tempKeys << 24 << R"(^\d\d:00$)";
    QTest::newRow("temp w") << "/tempstatistik?range=w" << 200 << tempKeys << 168 << "";
    QTest::newRow("temp m") << "/tempstatistik?range=m" << 200 << tempKeys << 30 << "";
    QTest::newRow("temp y") << "/tempstatistik?range=y" << 200 << tempKeys << 52 << "";
    QTest::newRow("temp a") << "/tempstatistik?range=a" << 200 << tempKeys << 730 << "";
    QTest::newRow("eventlog") << "/eventlog?off=0&n=100" << 200 << QStringList{"aktiv", "anzahl", "events"}
                              << -1 << "";
    // Error rows check only the status.
    QTest::newRow("spuel unknown mode") << "/spuelstatistik?mode=x" << 400 << QStringList() << -1 << "";
    QTest::newRow("spuel no mode") << "/spuelstatistik" << 400 << QStringList() << -1 << "";
    // Modes are matched case-sensitively: "D" is rejected.
    QTest::newRow("temp mode upper") << "/tempstatistik?range=D" << 400 << QStringList() << -1 << "";
    QTest::newRow("eventlog negative off") << "/eventlog?off=-1&n=100" << 400 << QStringList() << -1 << "";
    QTest::newRow("eventlog n word") << "/eventlog?off=0&n=abc" << 400 << QStringList() << -1 << "";
    QTest::newRow("eventlog no n") << "/eventlog?off=0" << 400 << QStringList() << -1 << "";
    QTest::newRow("unknown path") << "/index.html" << 404 << QStringList() << -1 << "";
    // Paths must match exactly; a trailing segment gives 404.
    QTest::newRow("path with suffix") << "/zelkid/x" << 404 << QStringList() << -1 << "";
}

void TestSim::endpoints() {
    QFETCH(QString, target);
    QFETCH(int, status);
    QFETCH(QStringList, keys);
    QFETCH(int, labels);
    QFETCH(QString, shape);

    // A fresh controller for each row, so faults and logs never carry over.
    SimController sim;
    // A return value of 0 from listen counts as failure.
    QVERIFY(sim.listen() != 0);
    QNetworkAccessManager nam;
    const Got g = fetch(nam, sim.hostPort(), target);
    QCOMPARE(g.status, status);
    // Rows that expect an error stop after the status.
    if (status != 200) return;
    QCOMPARE(g.contentType, QByteArray("application/json; charset=utf-8"));
    const QJsonObject o = g.json();
    QCOMPARE(keysOf(o), keys);
    // zelkid, version and eventlog stop here, so only spuel and temp rows reach the reference
    // comparison.
    if (labels < 0) return;
    const QJsonArray l = o.value(QStringLiteral("labels")).toArray();
    QCOMPARE(l.size(), labels);
    const QRegularExpression re(shape);
    for (const QJsonValue& v : l) {
        QVERIFY(v.isString());
        if (!shape.isEmpty()) QVERIFY2(re.match(v.toString()).hasMatch(), qPrintable(v.toString()));
    }
    // What goes over the wire is what the API hands to tests.
    const QString letter = target.right(1);
    // Compares the served object with the one the in-process API builds.
    QCOMPARE(o, target.startsWith(QLatin1String("/spuel")) ? sim.spuel(letter) : sim.temp(letter));
}

// Checks generated data straight through the API, without listening.
void TestSim::dataIsPlausible() {
    SimController sim;
    for (const QString m : {"h", "d", "m", "y"}) {
        const QJsonObject o = sim.spuel(m);
        const QJsonArray counts = o.value(QStringLiteral("counts")).toArray();
        const QJsonArray secs = o.value(QStringLiteral("secs")).toArray();
        QCOMPARE(secs.size(), counts.size());
        for (int i = 0; i < counts.size(); ++i) {
            const double c = counts[i].toDouble(), s = secs[i].toDouble();
            // Counts must be non-negative whole numbers.
            QVERIFY(c >= 0 && c == std::floor(c));
            // Each flush lasts 5 to 9 s, as the "Dauer" event pattern also says. For example, 3
            // flushes need 15 to 45 secs.
            QVERIFY2(s >= 5 * c && s <= 9 * c, qPrintable(m));
        }
        QVERIFY(o.value(QStringLiteral("total")).toInt() <= o.value(QStringLiteral("max")).toInt());
    }
    for (const QString r : {"d", "w", "m", "y", "a"}) {
        int gaps = 0;
        for (const QJsonValue& v : sim.temp(r).value(QStringLiteral("values")).toArray()) {
            const double t = v.toDouble();
            // -127 marks a missing reading: 1 to 20 per range are required, and every other value
            // lies between 12 and 24.
            if (t == -127)
                ++gaps;
            else
                QVERIFY2(t >= 12 && t <= 24, qPrintable(QString::number(t)));
        }
        QVERIFY2(gaps >= 1 && gaps <= 20, qPrintable(r));
    }
    const QJsonArray evs = sim.events();
    // The default log holds 1000 events.
    QCOMPARE(evs.size(), 1000);
    // A fixed upper bound: the first event may not be later than this time, and each later one not
    // later than the one before it.
    QDateTime prev = QDateTime(QDate(2024, 5, 1), QTime(14, 0));
    QSet<QString> seen;
    const QRegularExpression dauer(QStringLiteral("^Spülung: Dauer [5-9] s$"));
    for (const QJsonValue& v : evs) {
        const QJsonObject e = v.toObject();
        const QDateTime t = QDateTime::fromString(e.value(QStringLiteral("t")).toString(),
                                                  QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        QVERIFY(t.isValid());
        QVERIFY(t <= prev); // newest first
        prev = t;
        const QString text = e.value(QStringLiteral("e")).toString();
        QVERIFY2(kEventTexts.contains(text) || dauer.match(text).hasMatch(), qPrintable(text));
        // All duration texts count as one kind, so up to 13 kinds exist (12 fixed texts plus
        // "Dauer"), and at least 10 must appear.
        seen.insert(dauer.match(text).hasMatch() ? QStringLiteral("Dauer") : text);
    }
    QVERIFY2(seen.size() >= 10, "a realistic mix of events");
}

// Pages through the first 20000 entries of a 100000-entry log, 200 requests of 100, and checks
// them against events() in order. It then changes the log size on the running controller to test
// the end of the log.
void TestSim::pagingCoversLog() {
    SimOptions opts;
    opts.logSize = 100000;
    SimController sim(opts);
    QVERIFY(sim.listen() != 0);
    QNetworkAccessManager nam;
    QJsonArray all;
    for (int off = 0; off < 20000; off += 100) {
        const QJsonObject o =
            fetch(nam, sim.hostPort(), QStringLiteral("/eventlog?off=%1&n=100").arg(off)).json();
        // anzahl reports the whole log size on every page, not the page size.
        QCOMPARE(o.value(QStringLiteral("anzahl")), QJsonValue(100000));
        const QJsonArray page = o.value(QStringLiteral("events")).toArray();
        QCOMPARE(page.size(), 100);
        for (const QJsonValue& e : page)
            all.append(e);
    }
    const QJsonArray whole = sim.events();
    QCOMPARE(whole.size(), 100000);
    // Only the fetched prefix is compared; whole is longer.
    for (int i = 0; i < all.size(); ++i)
        QCOMPARE(all[i], whole[i]);

    // The end of the log: a short last page, then empty pages.
    sim.options().logSize = 250;
    // With 250 entries, off=200 returns the last 50, i.e. entries 200 to 249. This also shows that
    // options() changes apply to later requests.
    QCOMPARE(fetch(nam, sim.hostPort(), QStringLiteral("/eventlog?off=200&n=100"))
                 .json()
                 .value(QStringLiteral("events"))
                 .toArray(),
             QJsonArray::fromVariantList(sim.events().toVariantList().mid(200)));
    // An offset equal to the log size gives an empty page.
    QCOMPARE(fetch(nam, sim.hostPort(), QStringLiteral("/eventlog?off=250&n=100"))
                 .json()
                 .value(QStringLiteral("events"))
                 .toArray()
                 .size(),
             0);
    // n=0 is accepted and gives an empty page.
    QCOMPARE(fetch(nam, sim.hostPort(), QStringLiteral("/eventlog?off=0&n=0"))
                 .json()
                 .value(QStringLiteral("events"))
                 .toArray()
                 .size(),
             0);

    // An empty log still answers, with anzahl 0.
    sim.options().logSize = 0;
    const QJsonObject empty = fetch(nam, sim.hostPort(), QStringLiteral("/eventlog?off=0&n=100")).json();
    QCOMPARE(empty.value(QStringLiteral("events")).toArray().size(), 0);
    QCOMPARE(empty.value(QStringLiteral("anzahl")), QJsonValue(0));
}

// Output depends only on the options. The same seed gives equal data in all three generators, and
// another seed changes each of them.
void TestSim::determinism() {
    SimOptions a;
    a.seed = 7;
    SimOptions b = a;
    b.seed = 8;
    SimController s1(a), s2(a), s3(b);
    for (const QString m : {"h", "d", "m", "y"})
        QCOMPARE(s1.spuel(m), s2.spuel(m));
    for (const QString r : {"d", "w", "m", "y", "a"})
        QCOMPARE(s1.temp(r), s2.temp(r));
    QCOMPARE(s1.events(), s2.events());
    QVERIFY(s1.spuel(QStringLiteral("d")) != s3.spuel(QStringLiteral("d")));
    QVERIFY(s1.temp(QStringLiteral("w")) != s3.temp(QStringLiteral("w")));
    QVERIFY(s1.events() != s3.events());

    // The reference time sets where the labels and the log end.
    SimOptions c;
    // Reference time 23:30 on the last day of the year.
    c.now = QDateTime(QDate(2023, 12, 31), QTime(23, 30));
    SimController s4(c);
    // The last hourly label is the reference hour with minutes dropped: 23:30 gives 23:00.
    QCOMPARE(s4.spuel(QStringLiteral("h")).value(QStringLiteral("labels")).toArray().last(),
             QJsonValue(QStringLiteral("31.12. 23:00")));
    // The monthly labels run twelve months, ending in the reference month, so they begin with that
    // year's January.
    QCOMPARE(s4.spuel(QStringLiteral("m")).value(QStringLiteral("labels")).toArray().first(),
             QJsonValue(QStringLiteral("01.2023")));
    QCOMPARE(s4.spuel(QStringLiteral("y")).value(QStringLiteral("labels")).toArray().last(),
             QJsonValue(QStringLiteral("2023")));
    QCOMPARE(s4.temp(QStringLiteral("d")).value(QStringLiteral("labels")).toArray().last(),
             QJsonValue(QStringLiteral("23:00")));
    // The newest event falls within the reference hour.
    QVERIFY(s4.events()
                .first()
                .toObject()
                .value(QStringLiteral("t"))
                .toString()
                .startsWith(QLatin1String("31.12.2023 23:")));

    // A clock 40 min ahead of that time is already in the new year.
    c.clockOffsetSecs = 40 * 60;
    // 23:30 plus 40 min is 00:10 on the next day, so the daily and hourly labels end on the new
    // day and hour.
    SimController s5(c);
    QCOMPARE(s5.spuel(QStringLiteral("d")).value(QStringLiteral("labels")).toArray().last(),
             QJsonValue(QStringLiteral("01.01.")));
    QCOMPARE(s5.temp(QStringLiteral("d")).value(QStringLiteral("labels")).toArray().last(),
             QJsonValue(QStringLiteral("00:00")));
}

void TestSim::faults_data() {
    // Rows carry only an index into faultCases, since the lambdas cannot be passed as test data.
    QTest::addColumn<int>("index");
    const QList<FaultCase> cases = faultCases();
    for (int i = 0; i < cases.size(); ++i)
        QTest::newRow(cases[i].name) << i;
}

void TestSim::faults() {
    QFETCH(int, index);
    const FaultCase c = faultCases().at(index);
    SimOptions opts;
    // The setup must run before the controller is built, because the controller takes the options
    // in its constructor.
    c.setup(opts);
    SimController sim(opts);
    QVERIFY(sim.listen() != 0);
    QNetworkAccessManager nam;
    const Got g = fetch(nam, sim.hostPort(), c.target);
    c.check(g, sim);
}

void TestSim::wireFaults_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("endless chunked") << "endlessChunked";
    QTest::newRow("no length") << "noLength";
    QTest::newRow("no length, oversize") << "noLengthOversize";
    QTest::newRow("early hints") << "earlyHints";
    QTest::newRow("endless headers") << "endlessHeaders";
    QTest::newRow("redirect") << "redirect";
}

void TestSim::wireFaults() {
    QFETCH(QString, fault);
    const QString zelkid = QStringLiteral("/zelkid");
    SimOptions opts;
    Faults& f = opts.faults;
    if (fault == QLatin1String("endlessChunked")) f.endlessChunked.insert(zelkid);
    // startsWith covers both "noLength" rows; the oversize row adds padding on top.
    if (fault.startsWith(QLatin1String("noLength"))) f.noLength.insert(zelkid);
    if (fault == QLatin1String("noLengthOversize")) f.oversize.insert(zelkid, 3000000);
    if (fault == QLatin1String("earlyHints")) f.earlyHints.insert(zelkid);
    if (fault == QLatin1String("endlessHeaders")) f.endlessHeaders.insert(zelkid);
    if (fault == QLatin1String("redirect"))
        f.redirect.insert(zelkid, QStringLiteral("http://127.0.0.2/zelkid"));
    SimController sim(opts);
    QVERIFY(sim.listen() != 0);
    // The normal /zelkid body, expected unchanged behind the wire faults.
    const QByteArray json = R"({"name":"Zelk-Control Sim","zelkid":1})";
    // 4 MiB = 4194304 bytes, the cap for replies that never end.
    const qint64 enough = 4 * 1024 * 1024;
    const Wire w = rawFetch(sim, "/zelkid", enough);
    const QByteArray head = w.head();
    const QByteArray body = w.bytes.mid(head.size());

    if (fault == QLatin1String("endlessChunked")) {
        // Still sending after 4 MiB, in whole 64 KiB chunks.
        QVERIFY(!w.closed);
        QVERIFY(w.bytes.size() >= enough);
        QVERIFY(head.startsWith("HTTP/1.1 200 OK\r\n"));
        QVERIFY(head.contains("\r\nTransfer-Encoding: chunked\r\n"));
        QVERIFY(!head.contains("Content-Length"));
        // One chunk is the hex size line "10000" (65536), the data and a CRLF, 7 + 65536 + 2 =
        // 65545 bytes. The first two chunks must match exactly.
        const QByteArray chunk = "10000\r\n" + QByteArray(65536, 'x') + "\r\n";
        QVERIFY(body.size() > 2 * chunk.size());
        QCOMPARE(body.left(2 * chunk.size()), chunk + chunk);
    } else if (fault.startsWith(QLatin1String("noLength"))) {
        // The end of the body is the end of the connection.
        QVERIFY(w.closed);
        QVERIFY(head.startsWith("HTTP/1.1 200 OK\r\n"));
        QVERIFY(!head.contains("Content-Length"));
        QVERIFY(!head.contains("Transfer-Encoding"));
        if (fault == QLatin1String("noLength")) {
            QCOMPARE(body, json);
        } else {
            // Padding comes first as a "pad" string, then the real keys, for exactly 3000000 bytes
            // in all.
            QCOMPARE(body.size(), 3000000);
            QVERIFY(body.startsWith("{\"pad\":\"xxx"));
            QVERIFY(body.endsWith("\",\"name\":\"Zelk-Control Sim\",\"zelkid\":1}"));
        }
    } else if (fault == QLatin1String("earlyHints")) {
        QVERIFY(w.closed);
        // head ends at the blank line that closes the 103 interim response, so the real 200
        // response lands in body.
        QCOMPARE(head, QByteArray("HTTP/1.1 103 Early Hints\r\nLink: </zelk.css>; rel=preload\r\n\r\n"));
        QVERIFY(body.startsWith("HTTP/1.1 200 OK\r\n"));
        QVERIFY(body.endsWith("\r\n\r\n" + json));
    } else if (fault == QLatin1String("endlessHeaders")) {
        // 4 MiB of header lines and no end of the head in sight.
        QVERIFY(!w.closed);
        QVERIFY(w.bytes.size() >= enough);
        QVERIFY(w.bytes.startsWith("HTTP/1.1 200 OK\r\nX-Fuell: hhh"));
        // No blank line anywhere, so the head never ends.
        QVERIFY(!w.bytes.contains("\r\n\r\n"));
    } else {
        // The 302 reply is checked only in its head; the body is not looked at.
        QVERIFY(head.startsWith("HTTP/1.1 302 Found\r\n"));
        QVERIFY(head.contains("\r\nLocation: http://127.0.0.2/zelkid\r\n"));
    }
    // Each raw request is logged once by path and query, even when its reply never ends.
    QCOMPARE(sim.requestLog(), QStringList{zelkid});
}

void TestSim::requestLogAndConcurrency() {
    SimOptions opts;
    // /zelkid answers only after kLateAnswerMs, so the fast replies must all finish inside that
    // window.
    opts.faults.delayMs.insert(QStringLiteral("/zelkid"), kLateAnswerMs);
    SimController sim(opts);
    // Listening on an explicit address makes hostPort report it.
    QVERIFY(sim.listen(QHostAddress(QStringLiteral("127.0.0.1"))) != 0);
    QVERIFY(sim.hostPort().startsWith(QLatin1String("127.0.0.1:")));

    // A late answer on one connection holds up no other; many parallel clients (as a scan
    // sends) all get theirs.
    QNetworkAccessManager nam;
    QNetworkRequest slowReq(QUrl(QStringLiteral("http://%1/zelkid").arg(sim.hostPort())));
    // The slow request is sent first, so any blocking in the server would hold up everything after
    // it.
    QNetworkReply* slow = nam.get(slowReq);
    QList<QNetworkReply*> fast;
    for (int i = 0; i < 40; ++i) {
        // A separate manager per request keeps one manager's per-host connection limit from
        // queuing them, giving 40 real parallel connections. Parenting to this frees them with the
        // test object.
        auto* own = new QNetworkAccessManager(this); // own connection pool each
        // The i parameter makes each target distinct in the request log.
        fast << own->get(
            QNetworkRequest(QUrl(QStringLiteral("http://%1/version?i=%2").arg(sim.hostPort()).arg(i))));
    }
    auto allFastDone = [&] {
        for (QNetworkReply* r : fast)
            if (!r->isFinished()) return false;
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(allFastDone(), 10000);
    // The fast replies finished while the slow one is still pending, so the delay blocked only its
    // own connection.
    QVERIFY(!slow->isFinished());
    for (QNetworkReply* r : fast) {
        QCOMPARE(r->error(), QNetworkReply::NoError);
        QCOMPARE(QJsonDocument::fromJson(r->readAll()).object().value(QStringLiteral("webver")),
                 QJsonValue(QStringLiteral("1.4.2")));
    }
    QTRY_VERIFY_WITH_TIMEOUT(slow->isFinished(), 10000);
    QCOMPARE(QJsonDocument::fromJson(slow->readAll()).object().value(QStringLiteral("name")),
             QJsonValue(QStringLiteral("Zelk-Control Sim")));

    // Separate connections race each other; only the set is fixed here.
    const QStringList log = sim.requestLog();
    // 40 fast requests plus the slow one.
    QCOMPARE(log.size(), 41);
    QVERIFY(log.contains(QStringLiteral("/zelkid")));
    QVERIFY(log.contains(QStringLiteral("/version?i=39")));

    sim.clearRequestLog();
    // Sequential fetches on one manager come in a fixed order, so here the exact sequence can be
    // compared.
    fetch(nam, sim.hostPort(), QStringLiteral("/eventlog?off=100&n=100"));
    // An unknown path is logged too: the log records every request, whatever its status.
    fetch(nam, sim.hostPort(), QStringLiteral("/nix"));
    fetch(nam, sim.hostPort(), QStringLiteral("/spuelstatistik?mode=y"));
    QCOMPARE(sim.requestLog(), (QStringList{"/eventlog?off=100&n=100", "/nix", "/spuelstatistik?mode=y"}));
}

// Supplies main for this test class; the moc include provides the Q_OBJECT code for the class
// defined in this .cpp.
ZELK_TEST_GUILESS_MAIN(TestSim)
#include "test_sim.moc"
