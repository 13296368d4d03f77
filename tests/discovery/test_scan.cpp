/*
 * Exercises scanNetwork and isControllerReply against simulated controllers bound to distinct
 * loopback addresses on one free port. Sims keeps SimController objects alive during a scan, and
 * SimThread peers serve the misbehaving replies. scanNetwork probes each host of the given
 * network, reports devices through one callback (first with placeholder versions, then with final
 * ones) and progress through another, and returns the devices found. ScanControl is rebuilt in
 * init before every case, and the tests steer a scan by setting its cancel and quitting flags from
 * inside the callbacks.
 */
#include "core/errors.h"
#include "discovery/scan.h"
#include "support/freeport.h"
#include "support/netns.h"
#include "support/testmain.h"
#include "tools/zelk-sim/simcontroller.h"
#include "tools/zelk-sim/simthread.h"

#include <QTcpServer>
#include <QtTest>

using namespace zelk;
using zelk::sim::SimController;
using zelk::sim::SimOptions;

using zelk::test::freePort;

namespace {

#ifdef Q_OS_WIN
// Under Wine every socket goes through the wineserver: with 64 probes at once on a busy machine,
// refused connections take a few hundred milliseconds each and a simulator's answer can miss the
// product's second, and a dropped connection reaches the simulator late.
constexpr int kProbeTimeoutMs = 5 * kScanProbeTimeoutMs;
// Upper bound for the peer to see all its connections closed after a scan; used in
// endlessRepliesDropped.
constexpr int kHangUpMs = 10000;
#else
// On other systems probes use the product's own timeout, so the tests run against the real
// deadline.
constexpr int kProbeTimeoutMs = kScanProbeTimeoutMs;
constexpr int kHangUpMs = 3000;
#endif

// A port on which nothing listens on loopback: probes to it are refused at once.
struct Sims {
    // Owns every simulator for the length of a test. Entries follow the order of add calls, so
    // all[i] is the i-th one added, even if its listen failed.
    std::vector<std::unique_ptr<SimController>> all;
    // Starts a simulator on ip:port and returns it, or returns nullptr when listen gives back a
    // port other than the one requested; callers check this with QVERIFY. Several simulators can
    // share one port because each binds its own loopback address.
    SimController* add(const QString& ip, quint16 port, SimOptions o = {}) {
        all.push_back(std::make_unique<SimController>(o));
        if (all.back()->listen(QHostAddress(ip), port) != port) return nullptr;
        return all.back().get();
    }
};

} // namespace

class TestScan : public QObject {
    Q_OBJECT
    ScanControl m_control;
private slots:
    // Qt calls init before every test function, so flags set by one case, such as cancel or
    // quitting, never reach the next. textMode and the probe timeout are applied again after the
    // reset.
    void init() {
        m_control = ScanControl();
        m_control.textMode = true;
        m_control.probeTimeoutMs = kProbeTimeoutMs;
    }
    void identification_data();
    void identification();
    void findsControllersOnLoopback();
    void cancelRightAfterStart();
    void quittingAbortsInFlight();
    void quittingWaitsForNoEndlessReply();
    void invalidNetworkSendsNothing();
    void silentHostTimesOut();
    void endlessRepliesDropped_data();
    void endlessRepliesDropped();
};

// A reply counts as a controller only when zelkid equals 1 as a number (1 or 1.0), as the exact
// text "1" or as true, with keys matched regardless of case, and a name key is present. A null
// name gives an empty name, and a number is turned into its text. Any other zelkid, a missing key,
// a body that is not an object, or JSON that does not parse is rejected.
void TestScan::identification_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("isController");
    QTest::addColumn<QString>("name");
    QTest::newRow("number 1") << QByteArray(R"({"zelkid":1,"name":"Filter 1"})") << true << "Filter 1";
    QTest::newRow("1.0") << QByteArray(R"({"zelkid":1.0,"name":"A"})") << true << "A";
    QTest::newRow("text 1") << QByteArray(R"({"zelkid":"1","name":"A"})") << true << "A";
    QTest::newRow("true") << QByteArray(R"({"zelkid":true,"name":"A"})") << true << "A";
    QTest::newRow("capital keys") << QByteArray(R"({"ZelkID":1,"NAME":"A"})") << true << "A";
    QTest::newRow("null name") << QByteArray(R"({"zelkid":1,"name":null})") << true << "";
    QTest::newRow("number name") << QByteArray(R"({"zelkid":1,"name":7})") << true << "7";
    QTest::newRow("2") << QByteArray(R"({"zelkid":2,"name":"A"})") << false << "";
    QTest::newRow("text 01") << QByteArray(R"({"zelkid":"01","name":"A"})") << false << "";
    QTest::newRow("text space 1") << QByteArray(R"({"zelkid":" 1","name":"A"})") << false << "";
    QTest::newRow("text 1.0") << QByteArray(R"({"zelkid":"1.0","name":"A"})") << false << "";
    QTest::newRow("false") << QByteArray(R"({"zelkid":false,"name":"A"})") << false << "";
    QTest::newRow("null") << QByteArray(R"({"zelkid":null,"name":"A"})") << false << "";
    QTest::newRow("object") << QByteArray(R"({"zelkid":{"v":1},"name":"A"})") << false << "";
    QTest::newRow("array") << QByteArray(R"({"zelkid":[1],"name":"A"})") << false << "";
    QTest::newRow("no name") << QByteArray(R"({"zelkid":1})") << false << "";
    QTest::newRow("no zelkid") << QByteArray(R"({"name":"A"})") << false << "";
    QTest::newRow("array body") << QByteArray(R"([{"zelkid":1,"name":"A"}])") << false << "";
    QTest::newRow("html") << QByteArray("<html><body>Router</body></html>") << false << "";
    QTest::newRow("empty") << QByteArray() << false << "";
    QTest::newRow("truncated") << QByteArray(R"({"zelkid":1,"name":"A")") << false << "";
}

void TestScan::identification() {
    QFETCH(QByteArray, body);
    QFETCH(bool, isController);
    QFETCH(QString, name);
    QString got;
    // The name is compared only for accepted replies; for rejected ones its value is not checked.
    QCOMPARE(isControllerReply(body, &got), isController);
    if (isController) QCOMPARE(got, name);
}

// Six simulators share the port on different loopback addresses. Only those with a name and a JSON
// controller reply of acceptable size are expected among the results, whatever their version
// endpoint does.
void TestScan::findsControllersOnLoopback() {
    const quint16 port = freePort();
    QVERIFY(port);
    Sims sims;
    SimOptions plain;
    plain.name = QStringLiteral("Filter 1");
    plain.webver = QStringLiteral("1.2");
    plain.swver = QStringLiteral("3.4");
    SimOptions slowVersion;
    slowVersion.name = QStringLiteral("Langsam");
    // The version reply comes 1.5 s late and lacks swver. The device is still found, its web
    // version is taken from the reply, and the missing software version is shown as "-".
    slowVersion.faults.delayMs.insert(QStringLiteral("/version"), 1500);
    slowVersion.faults.dropKey.insert(QStringLiteral("/version"), QStringLiteral("swver"));
    SimOptions noName;
    noName.faults.omitName = true;
    SimOptions html;
    html.faults.htmlZelkid = true;
    SimOptions oversized; // a valid controller reply, but far too large for one
    oversized.faults.oversize.insert(QStringLiteral("/zelkid"), 70 * 1024);
    SimOptions versionError;
    versionError.name = QStringLiteral("Ohne Version");
    // An error status on /version leaves both versions as "-" but still lists the device.
    versionError.faults.status.insert(QStringLiteral("/version"), 404);
    QVERIFY(sims.add("127.0.0.11", port, plain));
    QVERIFY(sims.add("127.0.0.23", port, slowVersion));
    QVERIFY(sims.add("127.0.0.42", port, noName));
    QVERIFY(sims.add("127.0.0.77", port, html));
    QVERIFY(sims.add("127.0.0.100", port, oversized));
    QVERIFY(sims.add("127.0.0.200", port, versionError));

    QHash<QString, QStringList> reports; // ip -> "Web|Sw" per change report
    QList<QPair<int, int>> progress;
    const QList<DevicePtr> found = scanNetwork(
        QStringLiteral("127.0.0.1/24"), m_control,
        [&](const DevicePtr& d) { reports[d->Ip].append(d->Web + QLatin1Char('|') + d->Sw); },
        [&](int done, int total) {
            progress.append({done, total});
        },
        port);

    QHash<QString, DevicePtr> byIp;
    for (const DevicePtr& d : found)
        byIp.insert(d->Ip, d);
    QCOMPARE(found.size(), 3);
    // Indexing by address shows that the three results are three different devices.
    QCOMPARE(byIp.keys().size(), 3);
    QVERIFY(byIp.contains("127.0.0.11") && byIp.contains("127.0.0.23") && byIp.contains("127.0.0.200"));
    QCOMPARE(byIp["127.0.0.11"]->Name, QStringLiteral("Filter 1"));
    QCOMPARE(byIp["127.0.0.11"]->Web, QStringLiteral("1.2"));
    QCOMPARE(byIp["127.0.0.11"]->Sw, QStringLiteral("3.4"));
    QCOMPARE(byIp["127.0.0.23"]->Name, QStringLiteral("Langsam"));
    QCOMPARE(byIp["127.0.0.23"]->Web, QStringLiteral("1.4.2"));
    QCOMPARE(byIp["127.0.0.23"]->Sw, QStringLiteral("-"));
    QCOMPARE(byIp["127.0.0.200"]->Web, QStringLiteral("-"));
    QCOMPARE(byIp["127.0.0.200"]->Sw, QStringLiteral("-"));
    // Reported once when found, once with the final versions.
    QCOMPARE(reports["127.0.0.11"], (QStringList{"...|...", "1.2|3.4"}));
    QCOMPARE(reports["127.0.0.23"], (QStringList{"...|...", "1.4.2|-"}));
    // Only found devices are reported; the rejected replies get no report.
    QCOMPARE(reports.size(), 3);

    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.first(), qMakePair(0, 253));
    QCOMPARE(progress.last(), qMakePair(253, 253));
    for (int i = 1; i < progress.size(); ++i)
        QVERIFY(progress[i].first >= progress[i - 1].first);
}

// The first progress call sets cancel. lastDone of 64 shows that the scan stopped after the first
// 64 probes, which include .11 but not .200.
void TestScan::cancelRightAfterStart() {
    const quint16 port = freePort();
    QVERIFY(port);
    Sims sims;
    QVERIFY(sims.add("127.0.0.11", port));  // among the first 64 probes
    QVERIFY(sims.add("127.0.0.200", port)); // never probed
    m_control.cancel = true; // a stop left over from an earlier scan must not stop this one early
    int lastDone = -1;
    int passes = 0;
    const QList<DevicePtr> found = scanNetwork(
        QStringLiteral("127.0.0.1/24"), m_control, {},
        [&](int done, int) {
            // Only the first call sets cancel; later calls just record how far the scan got.
            if (++passes == 1) m_control.cancel = true;
            lastDone = done;
        },
        port);
    QCOMPARE(lastDone, 64);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found[0]->Ip, QStringLiteral("127.0.0.11"));
    QCOMPARE(found[0]->Web, QStringLiteral("1.4.2")); // its version request was awaited
    // .200 must have seen no request, which shows the cancel kept further probes from starting.
    QCOMPARE(sims.all[1]->requestLog(), QStringList());
}

// Setting quitting from the device callback, when .11 is first found, cuts off its version
// request, which the simulator holds back for 3 s. The device is still returned, with "-"
// versions.
void TestScan::quittingAbortsInFlight() {
    const quint16 port = freePort();
    QVERIFY(port);
    Sims sims;
    SimOptions slow;
    slow.faults.delayMs.insert(QStringLiteral("/version"), 3000);
    QVERIFY(sims.add("127.0.0.11", port, slow));
    const QList<DevicePtr> found = scanNetwork(
        QStringLiteral("127.0.0.1/24"), m_control, [&](const DevicePtr&) { m_control.quitting = true; }, {},
        port);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found[0]->Web, QStringLiteral("-")); // not waited for
    QCOMPARE(found[0]->Sw, QStringLiteral("-"));
}

void TestScan::quittingWaitsForNoEndlessReply() {
    // The window closes while a controller sends header lines without end: Qt's network thread
    // is busy reading them, and the end of the scan must not wait for it.
    const quint16 port = freePort();
    QVERIFY(port);
    SimOptions hostile;
    hostile.faults.endlessHeaders.insert(QStringLiteral("/version"));
    sim::SimThread peer(hostile, QHostAddress(QStringLiteral("127.0.0.10")), port);
    QCOMPARE(peer.port(), port);
    // Context object for the single-shot timer, so the timer is dropped when the slot returns.
    QObject quitLater;
    QElapsedTimer sinceQuit;
    const QList<DevicePtr> found = scanNetwork(
        QStringLiteral("127.0.0.9/30"), m_control,
        [&](const DevicePtr&) {
            // Once its answer is under way; the version's deadline lies beyond this.
            QTimer::singleShot(1000, &quitLater, [&] {
                m_control.quitting = true;
                sinceQuit.start();
            });
        },
        {}, port);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found[0]->Web, QStringLiteral("-"));
    // A valid timer shows the quit was set while the scan was still running.
    QVERIFY(sinceQuit.isValid());
    // Qt waits up to 5 s for a busy network thread.
    QVERIFY2(sinceQuit.elapsed() < 2500, qPrintable(QString::number(sinceQuit.elapsed())));
}

void TestScan::invalidNetworkSendsNothing() {
    const quint16 port = freePort();
    Sims sims;
    QVERIFY(sims.add("127.0.0.1", port));
    // cancel is set beforehand and must stay set, because a scan that started would reset it, as
    // cancelRightAfterStart shows.
    m_control.cancel = true;
    int calls = 0;
    try {
        scanNetwork(
            QStringLiteral("127.0.0.1/7"), m_control, [&](const DevicePtr&) { ++calls; },
            [&](int, int) { ++calls; }, port);
        QFAIL("no failure");
    } catch (const ZelkError& e) {
        QCOMPARE(e.message(), QStringLiteral("Ungültige Präfixlänge (8 bis 30)."));
    }
    QCOMPARE(calls, 0);
    QVERIFY(m_control.cancel); // failed before the scan started
    // Gives any request that was sent anyway time to reach the simulator before its log is read.
    QTest::qWait(100);
    QCOMPARE(sims.all[0]->requestLog(), QStringList());
}

// Needs a real interface whose only peer never answers, so the probe runs into its timeout.
void TestScan::silentHostTimesOut() {
    const QString problem = test::privateNamespaceProblem();
    if (!problem.isEmpty()) QSKIP(qPrintable(problem));
    test::VethPair veth;
    QVERIFY(veth.ok());
    // 10.77.0.1/30 has the single host 10.77.0.2, which nobody answers.
    QList<QPair<int, int>> progress;
    const QList<DevicePtr> found =
        scanNetwork(QStringLiteral("10.77.0.1/30"), m_control, {}, [&](int d, int n) {
            progress.append({d, n});
        });
    QVERIFY(found.isEmpty());
    // With one host, the last progress report is 1 of 1 once its probe has timed out.
    QCOMPARE(progress.last(), qMakePair(1, 1));
}

// An endless chunked reply on the probe keeps the device from being found. The same reply on
// /version still lists the device, with web version "-". A probe with no length and a 1 << 30 byte
// body is dropped like the endless one.
void TestScan::endlessRepliesDropped_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("found");
    QTest::newRow("endless chunked probe") << "endlessChunked"
                                           << "/zelkid" << false;
    QTest::newRow("endless chunked version") << "endlessChunked"
                                             << "/version" << true;
    QTest::newRow("probe without length") << "noLength"
                                          << "/zelkid" << false;
}

void TestScan::endlessRepliesDropped() {
    // A device that keeps sending: its probe ends at the cap, the scan goes on, and its
    // connection is given up instead of being read on in the background.
    QFETCH(QString, fault);
    QFETCH(QString, path);
    QFETCH(bool, found);
    const quint16 port = freePort();
    QVERIFY(port);
    SimOptions hostile;
    hostile.name = QStringLiteral("Endlos");
    if (fault == QLatin1String("endlessChunked")) hostile.faults.endlessChunked.insert(path);
    if (fault == QLatin1String("noLength")) {
        hostile.faults.noLength.insert(path);
        hostile.faults.oversize.insert(path, 1LL << 30);
    }
    sim::SimThread peer(hostile, QHostAddress(QStringLiteral("127.0.0.9")), port);
    QCOMPARE(peer.port(), port);
    Sims sims;
    SimOptions plain;
    plain.name = QStringLiteral("Filter 1");
    QVERIFY(sims.add("127.0.0.11", port, plain));

    const QList<DevicePtr> got = scanNetwork(QStringLiteral("127.0.0.1/24"), m_control, {}, {}, port);
    QHash<QString, DevicePtr> byIp;
    for (const DevicePtr& d : got)
        byIp.insert(d->Ip, d);
    QVERIFY(byIp.contains(QStringLiteral("127.0.0.11")));
    QCOMPARE(byIp.contains(QStringLiteral("127.0.0.9")), found);
    if (found) {
        QCOMPARE(byIp["127.0.0.9"]->Name, QStringLiteral("Endlos"));
        QCOMPARE(byIp["127.0.0.9"]->Web, QStringLiteral("-"));
    }
    // Polls until the peer reports no open connections, for up to kHangUpMs. A connection still
    // being read in the background would keep this count above zero.
    QTRY_COMPARE_WITH_TIMEOUT(peer.openConnections(), 0, kHangUpMs);
}

ZELK_TEST_GUILESS_MAIN(TestScan)
#include "test_scan.moc"
