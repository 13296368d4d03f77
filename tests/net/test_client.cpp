// The controller client against the simulated controller on loopback.
#include "core/dataset.h"
#include "core/errors.h"
#include "net/client.h"
#include "support/netns.h"
#include "support/testmain.h"
#include "tools/zelk-sim/simcontroller.h"
#include "tools/zelk-sim/simthread.h"

#include <QJsonArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <memory>

using namespace zelk;
using zelk::sim::SimController;

namespace {

// The failure text of f, or an empty text when it did not fail.
template <typename F> QString failureOf(F&& f) {
    // Only ZelkError is caught; any other exception passes through and fails the case in the test
    // framework.
    try {
        f();
    } catch (const ZelkError& e) {
        return e.message();
    }
    return {};
}

// A value that is not an array gives an empty list, and an element that is not a string gives an
// empty text.
QStringList textListOf(const QJsonValue& v) {
    QStringList out;
    for (const QJsonValue& e : v.toArray())
        out << e.toString();
    return out;
}

// The paths the simulator should log for the given page offsets, 100 entries a page: {0, 100}
// gives "/eventlog?off=0&n=100" and "/eventlog?off=100&n=100".
QStringList pageLog(const QList<int>& offsets) {
    QStringList out;
    for (int off : offsets)
        out << QStringLiteral("/eventlog?off=%1&n=100").arg(off);
    return out;
}

// The line under a failure that tells the user what to check.
const QString kTimeoutHint = QStringLiteral(
    "\nDie Steuerung antwortet nicht. Ist sie eingeschaltet und im selben Netz wie der PC? Ist die "
    "Weboberfläche im Browser erreichbar?");
// Like kTimeoutHint, it is appended after a newline, and the cases compare the whole text
// including it.
const QString kRefusedHint =
    QStringLiteral("\nStimmt die IP-Adresse? Ist die Weboberfläche im Browser erreichbar?");

// What the loads fill; cleared before every case.
Session g_session;

// Slots filled with recognisable records, so that a failed load can be seen to keep them.
void fillSentinels() {
    // Every slot gets the text "alt" and the name "Alter Name", values no real load from the
    // simulator produces.
    RinseRecord r;
    r.mode = QStringLiteral("alt");
    g_session.data.spuel = r;
    TempRecord t;
    t.range = QStringLiteral("alt");
    g_session.data.temp = t;
    LogRecord l;
    l.events.push_back(makeEvent(QString(), QStringLiteral("alt")));
    g_session.data.log = l;
    g_session.name = QStringLiteral("Alter Name");
}

// True only if each slot still holds its sentinel exactly, so a load that replaced even one slot
// before failing is caught.
bool sentinelsKept() {
    const DataSet& d = g_session.data;
    return d.spuel && d.spuel->mode == QLatin1String("alt") && d.temp &&
           d.temp->range == QLatin1String("alt") && d.log && d.log->events.size() == 1 &&
           d.log->events[0].Text == QLatin1String("alt") && g_session.name == QLatin1String("Alter Name");
}

} // namespace

class TestClient : public QObject {
    Q_OBJECT
    std::unique_ptr<SimController> sim;
    std::unique_ptr<ControllerClient> client;

    // Port 0 lets the system pick a free port, and hostPort() then carries it into the session,
    // which the load functions read their host from.
    void start(sim::SimOptions opts = {}, int timeoutMs = 5000) {
        sim = std::make_unique<SimController>(opts);
        QVERIFY(sim->listen(QHostAddress::LocalHost, 0) != 0);
        client = std::make_unique<ControllerClient>(timeoutMs);
        client->setProcessUserInput(false);
        g_session.host = sim->hostPort();
    }

private slots:
    // Clearing before every case keeps one case's loaded data, host or name from being seen by the
    // next.
    void init() { g_session.clear(); }
    // The client is destroyed before the simulator it talks to.
    void cleanup() {
        client.reset();
        sim.reset();
    }

    void normalize_data();
    void normalize();
    void emptyAddressKeepsHost();
    void misleadingAddressRefused_data();
    void misleadingAddressRefused();
    void hugeNameCapped();
    void fullLoad();
    void paging_data();
    void paging();
    void logMovingWhileRead_data();
    void logMovingWhileRead();
    void coercions_data();
    void coercions();
    void failuresKeepSlots_data();
    void failuresKeepSlots();
    void timeoutKeepsName();
    void oversizeBody();
    void earlyHints();
    void endlessHeadersEndWithoutWaiting_data();
    void endlessHeadersEndWithoutWaiting();
    void cutOffDuringAnotherWait();
    void endlessBodies_data();
    void endlessBodies();
    void refusedUrlSendsNothing();
    void connectionRefused();
    void unknownName();
    void quittingEndsWait();
    void refusedRedirects_data();
    void refusedRedirects();
    void nonNumbers();
    void bodyDecoding_data();
    void bodyDecoding();
};

void TestClient::normalize_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("host");
    QTest::newRow("scheme, path, blanks") << "  HTTPS://192.168.178.50/index.html \t"
                                          << "192.168.178.50";
    QTest::newRow("port stays") << "192.168.178.50:8080/x"
                                << "192.168.178.50:8080";
    QTest::newRow("mixed case scheme") << "hTtP://zelk.local"
                                       << "zelk.local";
    QTest::newRow("only one scheme removed, the rest is no host") << "http://http://x"
                                                                  << "";
    QTest::newRow("scheme needs slashes") << "http:x"
                                          << "";
    QTest::newRow("inner blank refused") << " a b/c"
                                         << "";
    QTest::newRow("scheme only") << "http://"
                                 << "";
    QTest::newRow("blank after scheme refused") << "http:// x"
                                                << "";
}

void TestClient::normalize() {
    QFETCH(QString, address);
    QFETCH(QString, host);
    QCOMPARE(normalizeAddress(address), host);
}

void TestClient::emptyAddressKeepsHost() {
    start();
    const QString before = g_session.host;
    // Blanks only, a scheme only and a path only all leave no host, and each must give the same
    // prompt.
    for (const QString& a : {QStringLiteral("   "), QStringLiteral(" http:// "), QStringLiteral("/zelkid")}) {
        QCOMPARE(failureOf([&] { connectHost(*client, g_session, a); }),
                 QStringLiteral("Bitte IP-Adresse oder Name der Zelk-Control eingeben."));
        QCOMPARE(g_session.host, before);
    }
    // The refusal comes before any request reaches the simulator.
    QVERIFY(sim->requestLog().isEmpty());
}

// An address that would show one controller and ask another, or send more than a host, fails
// before any request and leaves the controller shown.
void TestClient::misleadingAddressRefused_data() {
    // The simulator's own host and port are wrapped in prefix and suffix, so only the added part
    // makes the address misleading.
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("reason");
    QTest::newRow("user info") << "127.0.0.3:8080@"
                               << ""
                               << "Benutzerangaben („@“) sind nicht erlaubt";
    QTest::newRow("password") << "benutzer:geheim@"
                              << ""
                              << "Benutzerangaben („@“) sind nicht erlaubt";
    QTest::newRow("query") << ""
                           << "?off=1"
                           << "eine Abfrage („?“) ist nicht erlaubt";
    // U+202E is the right-to-left override, which can make the address read differently from what
    // is asked.
    QTest::newRow("right-to-left override") << QString("\u202E") << ""
                                            << "sie enthält das unsichtbare oder Steuerzeichen U+202E";
}

void TestClient::misleadingAddressRefused() {
    QFETCH(QString, prefix);
    QFETCH(QString, suffix);
    QFETCH(QString, reason);
    start();
    const QString before = g_session.host;
    const QString error =
        failureOf([&] { connectHost(*client, g_session, prefix + sim->hostPort() + suffix); });
    // Only the reason is checked, as part of a longer message.
    QVERIFY2(error.contains(reason), qPrintable(error));
    QCOMPARE(g_session.host, before);
    QVERIFY(sim->requestLog().isEmpty());
}

// A name of megabytes is kept as its first 255 characters and "…".
void TestClient::hugeNameCapped() {
    // The cap is what counts here, not the time 4 MiB take (under Wine on a busy machine, over 5 s).
    start({}, 30000);
    // The simulator's name is made 4 * 1024 * 1024 characters long.
    sim->options().faults.nameSize = 4 * 1024 * 1024;
    const QString name = connectHost(*client, g_session, sim->hostPort());
    // 255 kept characters plus the single ellipsis character make 256.
    QCOMPARE(name.size(), 256);
    QVERIFY(name.endsWith(QChar(0x2026)));
    QCOMPARE(g_session.name, name);
    QVERIFY(name.startsWith(sim->options().name));
}

void TestClient::fullLoad() {
    start();
    // Blanks, scheme and path around the host are stripped, so this still reaches the simulator
    // and returns its name.
    QCOMPARE(connectHost(*client, g_session,
                         QStringLiteral(" http://") + sim->hostPort() + QStringLiteral("/start ")),
             sim->options().name);
    QCOMPARE(g_session.name, sim->options().name);
    QCOMPARE(g_session.host, sim->hostPort());
    loadSpuel(*client, g_session, RinsePeriod::Month);
    loadTemp(*client, g_session, TempRange::Week);
    loadLog(*client, g_session, 1000);
    // Connecting asks /zelkid first, then each load asks its path with the short code of its
    // choice; only the first log page is compared, since more pages follow.
    QCOMPARE(sim->requestLog().mid(0, 4), (QStringList{"/zelkid", "/spuelstatistik?mode=m",
                                                       "/tempstatistik?range=w", "/eventlog?off=0&n=100"}));

    const QJsonObject sp = sim->spuel(QStringLiteral("m"));
    const RinseRecord& r = *g_session.data.spuel;
    QCOMPARE(r.mode, QStringLiteral("m"));
    QCOMPARE(r.labels.size(), sp.value("labels").toArray().size());
    QCOMPARE(r.labels.first(), sp.value("labels").toArray().first().toString());
    QCOMPARE(r.counts.size(), size_t(sp.value("counts").toArray().size()));
    QCOMPARE(r.secs.back(), sp.value("secs").toArray().last().toDouble());
    // Total and max are compared after toWhole, as the client stores them.
    QCOMPARE(r.total, toWhole(sp.value("total").toDouble()));
    QCOMPARE(r.max, toWhole(sp.value("max").toDouble()));

    const QJsonObject te = sim->temp(QStringLiteral("w"));
    const TempRecord& t = *g_session.data.temp;
    QCOMPARE(t.range, QStringLiteral("w"));
    QCOMPARE(t.values.size(), size_t(te.value("values").toArray().size()));
    QCOMPARE(t.values.front(), te.value("values").toArray().first().toDouble());

    const QJsonArray evs = sim->events();
    const LogRecord& l = *g_session.data.log;
    // The 1000 loaded events match the cap passed to loadLog.
    QCOMPARE(l.events.size(), size_t(1000));
    QCOMPARE(l.total, 1000);
    QVERIFY(l.aktiv);
    // The first and last loaded events are compared with the simulator's list, by time text and
    // text.
    for (size_t i : {size_t(0), size_t(999)}) {
        QCOMPARE(l.events[i].ZeitText, evs[qsizetype(i)].toObject().value("t").toString());
        QCOMPARE(l.events[i].Text, evs[qsizetype(i)].toObject().value("e").toString());
        QVERIFY(l.events[i].hasTime());
    }
}

// The count column says whether the simulator sends the log's size. With the count, paging stops
// once it is reached: 250 and 300 both need pages 0, 100 and 200. Without it, 300 needs a fourth,
// empty page at 300. A cap of 150 loads whole pages, so two pages and 200 events; a cap of 0 or
// below sends no request.
void TestClient::paging_data() {
    QTest::addColumn<int>("logSize");
    QTest::addColumn<bool>("anzahl");
    QTest::addColumn<int>("cap");
    QTest::addColumn<QList<int>>("offsets");
    QTest::addColumn<int>("loaded");
    QTest::newRow("250 with anzahl") << 250 << true << 1000 << QList<int>{0, 100, 200} << 250;
    QTest::newRow("300 with anzahl") << 300 << true << 1000 << QList<int>{0, 100, 200} << 300;
    QTest::newRow("300 without anzahl") << 300 << false << 1000 << QList<int>{0, 100, 200, 300} << 300;
    const QList<int> tenPages{0, 100, 200, 300, 400, 500, 600, 700, 800, 900};
    QTest::newRow("5000 capped, anzahl") << 5000 << true << 1000 << tenPages << 1000;
    QTest::newRow("5000 capped, no anzahl") << 5000 << false << 1000 << tenPages << 1000;
    QTest::newRow("empty") << 0 << true << 1000 << QList<int>{0} << 0;
    QTest::newRow("cap 0") << 5000 << true << 0 << QList<int>{} << 0;
    QTest::newRow("cap negative") << 5000 << true << -5 << QList<int>{} << 0;
    QTest::newRow("cap 150 loads 200") << 5000 << true << 150 << QList<int>{0, 100} << 200;
}

void TestClient::paging() {
    QFETCH(int, logSize);
    QFETCH(bool, anzahl);
    QFETCH(int, cap);
    QFETCH(QList<int>, offsets);
    QFETCH(int, loaded);
    sim::SimOptions o;
    o.logSize = logSize;
    o.sendAnzahl = anzahl;
    start(o);
    QList<QPair<int, int>> calls;
    // The callback gets the events loaded so far and the total, once per page.
    loadLog(*client, g_session, cap, [&](int got, int count) { calls.append({got, count}); });
    QCOMPARE(sim->requestLog(), pageLog(offsets));
    const LogRecord& l = *g_session.data.log;
    QCOMPARE(int(l.events.size()), loaded);
    QVERIFY(l.aktiv);
    // The total is the log size only when the simulator sends the count and at least one page was
    // asked; otherwise it is 0.
    const int total = (anzahl && !offsets.isEmpty()) ? logSize : 0;
    QCOMPARE(l.total, total);
    QCOMPARE(calls.size(), offsets.size());
    // The last progress report carries the final numbers, e.g. (300, 300) for "300 with anzahl"
    // and (200, 5000) for "cap 150 loads 200".
    if (!calls.isEmpty()) QCOMPARE(calls.last(), qMakePair(loaded, total));
}

void TestClient::logMovingWhileRead_data() {
    QTest::addColumn<int>("logSize");
    QTest::addColumn<bool>("anzahl");
    QTest::addColumn<int>("inserted");   // new entries on top after the first page was sent
    QTest::addColumn<int>("equalOnTop"); // equal entries on top before the load
    QTest::newRow("one new entry, count sent") << 250 << true << 1 << 0;
    QTest::newRow("one new entry, no count") << 250 << false << 1 << 0;
    QTest::newRow("three new entries, count sent") << 350 << true << 3 << 0;
    QTest::newRow("three new entries, no count") << 350 << false << 3 << 0;
    // Equal entries across a page boundary are the controller's own, not a repeat.
    QTest::newRow("equal entries at a boundary") << 150 << false << 0 << 101;
}

// Entries logged while the log is read must not come twice, and none may go missing.
void TestClient::logMovingWhileRead() {
    QFETCH(int, logSize);
    QFETCH(bool, anzahl);
    QFETCH(int, inserted);
    QFETCH(int, equalOnTop);
    sim::SimOptions o;
    o.logSize = logSize;
    o.sendAnzahl = anzahl;
    start(o);
    // Equal entries are added before the snapshot, so they belong to the expected log.
    sim->addEvents(equalOnTop, 0);
    // The expected result is the log as it was when the load began; entries inserted later on top
    // are not part of it.
    const QJsonArray before = sim->events();
    // Set only after the snapshot, so the inserts happen while the pages are read. Each insert
    // pushes older entries down: after one insert, the page at off=100 starts with the entry
    // already read as the 100th, and the client must drop that repeat.
    sim->options().insertDuringPaging = inserted;
    loadLog(*client, g_session, 1000);
    const LogRecord& l = *g_session.data.log;
    QStringList got, want;
    for (const EventRecord& e : l.events)
        got << e.ZeitText + QLatin1Char(' ') + e.Text;
    for (const QJsonValue& v : before)
        want << v[QStringLiteral("t")].toString() + QLatin1Char(' ') + v[QStringLiteral("e")].toString();
    // Equal lists, in order, show that nothing came twice and nothing was lost.
    QCOMPARE(got, want);
}

void TestClient::coercions_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("numbers as text") << "numbersAsText";
    QTest::newRow("single values") << "singleValues";
    QTest::newRow("null lists") << "nullLists";
}

void TestClient::coercions() {
    QFETCH(QString, fault);
    sim::SimOptions o;
    o.logSize = 150;
    start(o);
    // What a well-behaved controller would send, as the reference.
    loadSpuel(*client, g_session, RinsePeriod::Day);
    loadTemp(*client, g_session, TempRange::Day);
    loadLog(*client, g_session, 1000);
    const RinseRecord r0 = *g_session.data.spuel;
    const TempRecord t0 = *g_session.data.temp;
    const LogRecord l0 = *g_session.data.log;

    sim::Faults& f = sim->options().faults;
    // Exactly one fault is switched on per row.
    f.numbersAsText = fault == QLatin1String("numbersAsText");
    f.singleValues = fault == QLatin1String("singleValues");
    f.nullLists = fault == QLatin1String("nullLists");
    loadSpuel(*client, g_session, RinsePeriod::Day);
    loadTemp(*client, g_session, TempRange::Day);
    loadLog(*client, g_session, 1000);
    const RinseRecord& r = *g_session.data.spuel;
    const TempRecord& t = *g_session.data.temp;
    const LogRecord& l = *g_session.data.log;
    // Total and max are single numbers and must come through unchanged under every fault.
    QCOMPARE(r.total, r0.total);
    QCOMPARE(t.max, t0.max);
    QCOMPARE(l.total, l0.total);
    if (f.numbersAsText) {
        QCOMPARE(r.counts, r0.counts);
        QCOMPARE(r.secs, r0.secs);
        QCOMPARE(t.values, t0.values);
        QCOMPARE(r.labels, r0.labels);
        QCOMPARE(l.events.size(), l0.events.size());
    } else if (f.singleValues) {
        // A single value in place of a list is read as a one-element list holding that value.
        QCOMPARE(r.labels, QStringList{r0.labels.first()});
        QCOMPARE(r.counts, std::vector<double>{r0.counts.front()});
        QCOMPARE(t.values, std::vector<double>{t0.values.front()});
        // One event per page: the first page is short, so paging stops.
        QCOMPARE(l.events.size(), size_t(1));
        QCOMPARE(l.events[0].Text, l0.events[0].Text);
    } else {
        // A null in place of a list is read as an empty list, not as a failure.
        QVERIFY(r.labels.isEmpty() && r.counts.empty() && r.secs.empty());
        QVERIFY(t.labels.isEmpty() && t.values.empty());
        QVERIFY(l.events.empty());
    }
}

// The message column is compared as a prefix, so the JSON reader's own complaint may follow it; a
// "%1" in it stands for the simulator's host and port.
void TestClient::failuresKeepSlots_data() {
    QTest::addColumn<QString>("load");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("arg");
    QTest::addColumn<QString>("message");
    const QString noAnswer = QStringLiteral("Keine Antwort von %1");
    QTest::newRow("spuel without max") << "spuel"
                                       << "dropKey"
                                       << "/spuelstatistik"
                                       << "max"
                                       << "Die Antwort von /spuelstatistik?mode=d enthält kein Feld \"max\".";
    QTest::newRow("temp without values")
        << "temp"
        << "dropKey"
        << "/tempstatistik"
        << "values"
        << "Die Antwort von /tempstatistik?range=d enthält kein Feld \"values\".";
    QTest::newRow("zelkid without name") << "connect"
                                         << "omitName"
                                         << "/zelkid"
                                         << ""
                                         << "Die Antwort von /zelkid enthält kein Feld \"name\".";
    QTest::newRow("log without events")
        << "log"
        << "dropKey"
        << "/eventlog"
        << "events"
        << "Die Antwort von /eventlog?off=0&n=100 enthält kein Feld \"events\".";
    QTest::newRow("event without e")
        << "log"
        << "dropKey"
        << "/eventlog"
        << "e"
        << "Ein Eintrag der Antwort von /eventlog?off=0&n=100 enthält kein Feld \"e\".";
    // With 250 entries a second page is needed, and the fault lets only the first page (off=0)
    // succeed, so the page at off=100 fails with HTTP 500.
    QTest::newRow("later page fails")
        << "log"
        << "failEventPageAfter"
        << "/eventlog"
        << "1"
        << "%1/eventlog?off=100&n=100 antwortet mit Fehler (HTTP 500): Internal Server Error";
    QTest::newRow("error status") << "temp"
                                  << "status"
                                  << "/tempstatistik"
                                  << "404"
                                  << "%1/tempstatistik?range=d antwortet mit Fehler (HTTP 404): Not Found";
    QTest::newRow("body cut off") << "spuel"
                                  << "closeMidBody"
                                  << "/spuelstatistik"
                                  << ""
                                  << noAnswer + "/spuelstatistik?mode=d: Verbindung vorzeitig geschlossen";
    // Not a missing answer: the JSON reader's complaint, in its own sentence.
    QTest::newRow("not JSON") << "spuel"
                              << "notJson"
                              << "/spuelstatistik"
                              << ""
                              << "Die Antwort von /spuelstatistik?mode=d ist kein gültiges JSON: ";
}

// Each row sets one fault, fills the slots with sentinels and runs one load, which must fail with
// the row's message and leave every slot as it was.
void TestClient::failuresKeepSlots() {
    QFETCH(QString, load);
    QFETCH(QString, fault);
    QFETCH(QString, path);
    QFETCH(QString, arg);
    QFETCH(QString, message);
    sim::SimOptions o;
    o.logSize = 250;
    start(o);
    sim::Faults& f = sim->options().faults;
    // dropKey removes the key named by arg from the reply for path.
    if (fault == QLatin1String("dropKey")) f.dropKey.insert(path, arg);
    if (fault == QLatin1String("omitName")) f.omitName = true;
    if (fault == QLatin1String("failEventPageAfter")) f.failEventPageAfter = arg.toInt();
    if (fault == QLatin1String("status")) f.status.insert(path, arg.toInt());
    if (fault == QLatin1String("closeMidBody")) f.closeMidBody.insert(path);
    if (fault == QLatin1String("notJson")) f.notJson.insert(path);
    // Filled after start(), which leaves the session's data alone, so the sentinels are what the
    // failing load finds.
    fillSentinels();
    const QString got = failureOf([&] {
        if (load == QLatin1String("connect")) connectHost(*client, g_session, sim->hostPort());
        if (load == QLatin1String("spuel")) loadSpuel(*client, g_session, RinsePeriod::Day);
        if (load == QLatin1String("temp")) loadTemp(*client, g_session, TempRange::Day);
        if (load == QLatin1String("log")) loadLog(*client, g_session, 1000);
    });
    // Only messages with "%1" get the host and port filled in.
    QVERIFY2(got.startsWith(message.contains(QLatin1String("%1")) ? message.arg(sim->hostPort()) : message),
             qPrintable(got));
    // Even the log, whose first page arrived, keeps its old contents.
    QVERIFY(sentinelsKept());
}

void TestClient::timeoutKeepsName() {
    sim::SimOptions o;
    // The reply is delayed by 2000 ms against a 300 ms client timeout, so the connect must time
    // out.
    o.faults.delayMs.insert(QStringLiteral("/zelkid"), 2000);
    start(o, 300);
    g_session.host = QStringLiteral("alter-host");
    g_session.name = QStringLiteral("Alter Name");
    const QString got = failureOf([&] {
        connectHost(*client, g_session, QStringLiteral(" http://") + sim->hostPort() + QStringLiteral("/ "));
    });
    QCOMPARE(got, QStringLiteral("%1/zelkid antwortet nicht: Zeitüberschreitung nach 300 Millisekunden")
                          .arg(sim->hostPort()) +
                      kTimeoutHint);
    // The host is already taken over from the address, but the name stays as it was because no
    // reply gave a new one.
    QCOMPARE(g_session.host, sim->hostPort());
    QCOMPARE(g_session.name, QStringLiteral("Alter Name"));
}

void TestClient::oversizeBody() {
    sim::SimOptions o;
    // One byte over kMaxBody must be refused.
    o.faults.oversize.insert(QStringLiteral("/tempstatistik"), ControllerClient::kMaxBody + 1);
    // 30 s leaves time to transfer a body this large.
    start(o, 30000);
    fillSentinels();
    QCOMPARE(failureOf([&] { loadTemp(*client, g_session, TempRange::All); }),
             QStringLiteral("Keine Antwort von %1/tempstatistik?range=a: Antwort zu groß (mehr als 64 MiB)")
                 .arg(sim->hostPort()));
    QVERIFY(sentinelsKept());
    // Exactly at the cap is still a reply.
    sim->options().faults.oversize.insert(QStringLiteral("/tempstatistik"), ControllerClient::kMaxBody);
    loadTemp(*client, g_session, TempRange::All);
    // The range "a" shows that the new reply replaced the sentinel.
    QCOMPARE(g_session.data.temp->range, QStringLiteral("a"));
}

void TestClient::earlyHints() {
    sim::SimOptions o;
    o.name = QStringLiteral("Mit Hinweisen");
    // With this fault on both paths, the connect and the rinse load must still yield the final
    // reply's data.
    o.faults.earlyHints = {QStringLiteral("/zelkid"), QStringLiteral("/spuelstatistik")};
    start(o);
    QCOMPARE(connectHost(*client, g_session, sim->hostPort()), QStringLiteral("Mit Hinweisen"));
    loadSpuel(*client, g_session, RinsePeriod::Month);
    QCOMPARE(g_session.data.spuel->labels,
             textListOf(sim->spuel(QStringLiteral("m")).value(QStringLiteral("labels"))));
}

void TestClient::endlessHeadersEndWithoutWaiting_data() {
    QTest::addColumn<bool>("quit");
    QTest::newRow("deadline") << false;
    QTest::newRow("program quits meanwhile") << true;
}

void TestClient::endlessHeadersEndWithoutWaiting() {
    // Header lines without end keep Qt's network thread reading; neither the failure nor the
    // end of the client (text mode ends it before it reports) may wait for that thread.
    QFETCH(bool, quit);
    sim::SimOptions o;
    o.faults.endlessHeaders.insert(QStringLiteral("/zelkid"));
    // A port of 0 means the peer is not listening.
    sim::SimThread peer(o);
    QVERIFY(peer.port() != 0);
    QElapsedTimer clock;
    clock.start();
    // In the quit case the timeout is ten minutes, so only abortAll() can end the wait within the
    // time checked below.
    client = std::make_unique<ControllerClient>(quit ? 600000 : 1000);
    client->setProcessUserInput(false);
    // The window closes while the peer is sending: the request is surely out by then.
    if (quit) QTimer::singleShot(1000, client.get(), [this] { client->abortAll(); });
    const QString failure =
        quit ? QStringLiteral("Abgebrochen, weil das Programm beendet wird.")
             : QStringLiteral("%1/zelkid antwortet nicht: Zeitüberschreitung nach 1 Sekunde")
                       .arg(peer.hostPort()) +
                   kTimeoutHint;
    QCOMPARE(failureOf([&] { connectHost(*client, g_session, peer.hostPort()); }), failure);
    // Destroying the client falls inside the timed span, so a destructor that waits for the
    // network thread would show.
    client.reset();
    // Qt waits up to 5 s for a busy network thread; the deadline is what counts.
    QVERIFY2(clock.elapsed() < 1000 + 2500, qPrintable(QString::number(clock.elapsed())));
}

void TestClient::cutOffDuringAnotherWait() {
    // Events run during a wait, and with them a second request that is cut off: the manager it
    // retires still holds the first one's reply, and is ended only after that wait is over.
    sim::SimOptions slow;
    // The rinse reply comes after 1 s, within the 2 s client timeout, so the outer load succeeds.
    slow.faults.delayMs.insert(QStringLiteral("/spuelstatistik"), 1000);
    start(slow, 2000);
    client->setProcessUserInput(true);
    sim::SimOptions silent;
    // This peer holds /zelkid for ten minutes, so the inner request can only end by its 2 s
    // timeout.
    silent.faults.delayMs.insert(QStringLiteral("/zelkid"), 600000);
    sim::SimThread peer(silent);
    QVERIFY(peer.port() != 0);
    QString inner;
    // At 100 ms the timer fires during loadSpuel's wait, so getJson's wait runs nested inside it
    // and must end before the outer load can return.
    QTimer::singleShot(100, client.get(), [&] {
        inner = failureOf([&] { getJson(*client, peer.hostPort(), QStringLiteral("/zelkid")); });
    });
    // An empty failure text means the outer load succeeded despite the nested request timing out.
    QCOMPARE(failureOf([&] { loadSpuel(*client, g_session, RinsePeriod::Day); }), QString());
    QVERIFY(g_session.data.spuel);
    QCOMPARE(
        inner,
        QStringLiteral("%1/zelkid antwortet nicht: Zeitüberschreitung nach 2 Sekunden").arg(peer.hostPort()) +
            kTimeoutHint);
    // And the client goes on with a fresh manager.
    QCOMPARE(failureOf([&] { loadTemp(*client, g_session, TempRange::Day); }), QString());
}

// Each row makes the peer send more than the cap allows: a chunked body that never ends, a 1 GiB
// body with no length header, or a 1 GiB Content-Length.
void TestClient::endlessBodies_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("endless chunked body") << "endlessChunked";
    QTest::newRow("body without length") << "noLength";
    QTest::newRow("1 GiB Content-Length") << "hugeLength";
}

void TestClient::endlessBodies() {
    // A peer that keeps sending: the cap ends the load, and the connection is given up at once
    // instead of being read on in the background.
    QFETCH(QString, fault);
    const QString path = QStringLiteral("/spuelstatistik");
    sim::SimOptions o;
    if (fault == QLatin1String("endlessChunked")) o.faults.endlessChunked.insert(path);
    if (fault == QLatin1String("noLength")) {
        o.faults.noLength.insert(path);
        // Without a length header the body is only cut off by the cap, so it is made 1LL << 30
        // bytes long.
        o.faults.oversize.insert(path, 1LL << 30);
    }
    if (fault == QLatin1String("hugeLength")) o.faults.oversize.insert(path, 1LL << 30);
    sim::SimThread peer(o);
    QVERIFY(peer.port() != 0);
    // 64 MiB must arrive before the deadline, also on a busy machine under the sanitizers.
    client = std::make_unique<ControllerClient>(60000);
    client->setProcessUserInput(false);
    g_session.host = peer.hostPort();
    fillSentinels();
    QCOMPARE(failureOf([&] { loadSpuel(*client, g_session, RinsePeriod::Day); }),
             QStringLiteral("Keine Antwort von %1/spuelstatistik?mode=d: Antwort zu groß (mehr als 64 MiB)")
                 .arg(peer.hostPort()));
    QVERIFY(sentinelsKept());
    // Within 3 s the peer must see every connection closed, which shows the client gave it up
    // rather than reading it on.
    QTRY_COMPARE_WITH_TIMEOUT(peer.openConnections(), 0, 3000);
}

void TestClient::refusedUrlSendsNothing() {
    start();
    // The blank makes the URL invalid, so the load fails before anything is sent.
    g_session.host = QStringLiteral("zelk control");
    fillSentinels();
    QCOMPARE(
        failureOf([&] { loadSpuel(*client, g_session, RinsePeriod::Day); }),
        QStringLiteral("Die Adresse \"http://zelk control/spuelstatistik?mode=d\" ist keine gültige URL."));
    QVERIFY(sentinelsKept());
    QVERIFY(sim->requestLog().isEmpty());
}

void TestClient::connectionRefused() {
    // A port that was just free and is closed again.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const QString host = QStringLiteral("127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    start();
    // A refused connection gets kRefusedHint, not the timeout hint.
    QCOMPARE(failureOf([&] { connectHost(*client, g_session, host); }),
             QStringLiteral("Keine Antwort von %1/zelkid: Verbindung abgelehnt").arg(host) + kRefusedHint);
}

// A name that does not resolve: the user is asked for the address instead. Only inside the
// test's own network namespace, where the name lookup cannot reach any server.
void TestClient::unknownName() {
    // Outside a private namespace the lookup could reach a real name server, so the case is
    // skipped with the reason given.
    if (const QString problem = test::privateNamespaceProblem(); !problem.isEmpty())
        QSKIP(qPrintable(problem));
    start();
    const QString got =
        failureOf([&] { connectHost(*client, g_session, QStringLiteral("zelk-gibt-es-nicht.invalid")); });
    QCOMPARE(got, QStringLiteral("Keine Antwort von zelk-gibt-es-nicht.invalid/zelkid: Host nicht gefunden\n"
                                 "Name unbekannt – bitte die IP-Adresse eingeben."));
}

void TestClient::quittingEndsWait() {
    // The window closes during a load: the wait ends at once and the load fails. The reply and
    // the deadline lie far beyond the test's time-out, so a wait that abortAll() does not end
    // shows as a hung test.
    sim::SimOptions o;
    // The reply and the timeout are both ten minutes, so only abortAll() can end this wait within
    // the test's own time limit.
    o.faults.delayMs.insert(QStringLiteral("/spuelstatistik"), 600000);
    start(o, 600000);
    client->setProcessUserInput(true);
    fillSentinels();
    // Without a context object this timer stays armed even if the client is destroyed first.
    QTimer::singleShot(100, [this] { client->abortAll(); });
    QCOMPARE(failureOf([&] { loadSpuel(*client, g_session, RinsePeriod::Day); }),
             QStringLiteral("Abgebrochen, weil das Programm beendet wird."));
    QVERIFY(sentinelsKept());
    // Further requests fail at once without waiting.
    QVERIFY(!failureOf([&] { loadTemp(*client, g_session, TempRange::Day); }).isEmpty());
}

// The charset in Content-Type decides the decoding; the expected name is checked against both the
// returned name and the session.
void TestClient::bodyDecoding_data() {
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("name");
    QTest::newRow("latin1 declared") << QByteArray("application/json; charset=ISO-8859-1")
                                     << QByteArray("{\"name\":\"Sp\xfcler\"}") << QStringLiteral("Spüler");
    // No charset: read as UTF-8, a stray Latin-1 byte becomes U+FFFD and the reply still counts.
    QTest::newRow("latin1 undeclared")
        << QByteArray("application/json") << QByteArray("{\"name\":\"Sp\xfcler\"}")
        << QStringLiteral("Sp\uFFFDler");
    QTest::newRow("utf-8 with BOM") << QByteArray("application/json; charset=utf-8")
                                    << QByteArray("\xEF\xBB\xBF{\"name\":\"Sp\xc3\xbcler\"}")
                                    << QStringLiteral("Spüler");
}

void TestClient::bodyDecoding() {
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, name);
    // A fixed reply on loopback, whatever is asked.
    QTcpServer srv;
    QVERIFY(srv.listen(QHostAddress::LocalHost, 0));
    connect(&srv, &QTcpServer::newConnection, &srv, [&] {
        // Every pending connection gets its own handler, so a second connection is also answered.
        while (QTcpSocket* s = srv.nextPendingConnection()) {
            connect(s, &QTcpSocket::readyRead, s, [s, contentType, body] {
                // The fixed reply is written once a read contains the end of the request headers.
                if (!s->readAll().contains("\r\n\r\n")) return;
                // Content-Length is the raw byte count of the body, including a BOM, so the client
                // reads exactly that many bytes.
                s->write("HTTP/1.1 200 OK\r\nContent-Type: " + contentType +
                         "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            });
        }
    });
    client = std::make_unique<ControllerClient>(5000);
    client->setProcessUserInput(false);
    QCOMPARE(connectHost(*client, g_session, QStringLiteral("127.0.0.1:%1").arg(srv.serverPort())), name);
    QCOMPARE(g_session.name, name);
}

void TestClient::refusedRedirects_data() {
    // PORT is replaced in both columns with the simulator's port before use.
    QTest::addColumn<QString>("target"); // PORT: the controller's port
    QTest::addColumn<QString>("reason");
    // A redirect to the same path repeats without end and is refused after more than 5 steps.
    QTest::newRow("loop") << "/zelkid"
                          << "Weiterleitung abgelehnt: mehr als 5 Weiterleitungen hintereinander (Schleife)";
    QTest::newRow("other host")
        << "http://127.0.0.2:PORT/zelkid"
        << "Weiterleitung nach http://127.0.0.2:PORT/zelkid abgelehnt: nur Weiterleitungen "
           "zur selben Adresse werden befolgt";
    // Port 1 on the same host is a different address, and is refused just like a different host.
    QTest::newRow("other port")
        << "http://127.0.0.1:1/zelkid"
        << "Weiterleitung nach http://127.0.0.1:1/zelkid abgelehnt: nur Weiterleitungen "
           "zur selben Adresse werden befolgt";
}

void TestClient::refusedRedirects() {
    QFETCH(QString, target);
    QFETCH(QString, reason);
    start();
    // The text after ':' in "host:port" is the port.
    const QString port = sim->hostPort().section(QLatin1Char(':'), 1);
    target.replace(QLatin1String("PORT"), port);
    reason.replace(QLatin1String("PORT"), port);
    sim->options().faults.redirect.insert(QStringLiteral("/zelkid"), target);
    g_session.name = QStringLiteral("Alter Name");
    QCOMPARE(failureOf([&] { connectHost(*client, g_session, sim->hostPort()); }),
             QStringLiteral("Keine Antwort von %1/zelkid: ").arg(sim->hostPort()) + reason);
    // A refused redirect is a failed connect, so the old name is kept.
    QCOMPARE(g_session.name, QStringLiteral("Alter Name"));
}

void TestClient::nonNumbers() {
    // A temperature that does not read as a number is a missing reading (like -127), never
    // 0,0 °C; a rinse count that does not read stays 0.
    const QByteArray temp = R"({"labels":["a","b","c","d","e","f","g","h"],)"
                            R"("values":[21.5,"n/a",null,"NaN","19.25",true,"","-127"],"total":8,"max":8})";
    // Counts: "n/a" and null become 0 and 3 stays. Secs: "NaN" and "x" become 0 and 1.5 stays.
    const QByteArray spuel = R"({"labels":["a","b","c"],"counts":["n/a",null,3],"secs":["NaN",1.5,"x"],)"
                             R"("total":3,"max":3})";
    QTcpServer srv;
    QVERIFY(srv.listen(QHostAddress::LocalHost, 0));
    connect(&srv, &QTcpServer::newConnection, &srv, [&] {
        while (QTcpSocket* s = srv.nextPendingConnection()) {
            connect(s, &QTcpSocket::readyRead, s, [s, temp, spuel] {
                const QByteArray req = s->readAll();
                // One server answers both loads and picks the body by the path in the request.
                const QByteArray body = req.contains("/tempstatistik") ? temp : spuel;
                s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                         QByteArray::number(body.size()) + "\r\n\r\n" + body);
            });
        }
    });
    client = std::make_unique<ControllerClient>(5000);
    client->setProcessUserInput(false);
    // Set directly, since no connect is made before these loads.
    g_session.host = QStringLiteral("127.0.0.1:%1").arg(srv.serverPort());
    loadTemp(*client, g_session, TempRange::Day);
    QCOMPARE(g_session.data.temp->values,
             (std::vector<double>{21.5, -127, -127, -127, 19.25, -127, -127, -127}));
    loadSpuel(*client, g_session, RinsePeriod::Day);
    QCOMPARE(g_session.data.spuel->counts, (std::vector<double>{0, 0, 3}));
    QCOMPARE(g_session.data.spuel->secs, (std::vector<double>{0, 1.5, 0}));
}

ZELK_TEST_GUILESS_MAIN(TestClient)
#include "test_client.moc"
