// A check on a thread of its own: its signals arrive on the owner's thread in the check's order,
// an abort ends a hanging request at once, and a job destroyed while it runs lets go cleanly.
#include "check/checkjob.h"

#include "core/errors.h"
#include "support/livesim.h"
#include "support/testmain.h"
#include "tools/zelk-sim/simthread.h"

#include <QtTest>
#include <memory>

using namespace zelk;

namespace {

using test::liveSim;

CheckJob::Work quickCheck(const QString& address) {
    ControllerCheck c;
    c.address = address;
    c.choices.maxLog = 300;
    c.settings = [](const QString&, const QString&) { return HygieneSettings(); };
    return CheckJob::check(c);
}

// Far beyond what any test here waits for: only an abort ends such a request in time.
constexpr int kHangMs = 60000;

bool sawRequest(sim::SimThread& s, const QString& path) {
    for (const QString& r : s.requestLog())
        if (r.startsWith(path)) return true;
    return false;
}

} // namespace

class TestCheckJob : public QObject {
    Q_OBJECT
private slots:
    void signalsInTheCheckOrder();
    void abortDuringAHangingRequest_data();
    void abortDuringAHangingRequest();
    void failureOfTheWork();
    void destroyedWhileRunning();
};

void TestCheckJob::signalsInTheCheckOrder() {
    sim::SimThread simulated(liveSim(), QHostAddress(QStringLiteral("127.0.0.1")));
    CheckJob job(1500);
    QStringList seen;
    bool ownerThread = true;
    const auto note = [&](const QString& what) {
        ownerThread = ownerThread && QThread::currentThread() == thread();
        if (seen.isEmpty() || seen.last() != what) seen << what;
    };
    connect(&job, &CheckJob::stepStarted, this,
            [&](CheckStep s) { note(QStringLiteral("step %1").arg(int(s))); });
    connect(&job, &CheckJob::connected, this,
            [&](const QString& host) { note(QStringLiteral("connected ") + host); });
    connect(&job, &CheckJob::logProgress, this, [&](int received, int coming) {
        note(QStringLiteral("log %1 von %2").arg(received).arg(coming));
    });
    QSignalSpy finished(&job, &CheckJob::finished);
    connect(&job, &CheckJob::finished, this, [&] { note(QStringLiteral("finished")); });

    QVERIFY(job.start(quickCheck(simulated.hostPort())));
    QVERIFY(job.isRunning());
    QVERIFY(!job.start(quickCheck(simulated.hostPort())));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 15000);

    QVERIFY(ownerThread);
    const QString host = simulated.hostPort();
    QCOMPARE(seen,
             (QStringList{"step 0", "connected " + host, "step 1", "step 2", "step 3", "log 100 von 300",
                          "log 200 von 300", "log 300 von 300", "step 6", "finished"}));
    QVERIFY(!job.isRunning());
    CheckResult& r = job.result();
    QVERIFY2(r.ok(), qPrintable(r.error));
    QCOMPARE(r.session.name, QStringLiteral("Keller Nord"));
    QCOMPARE(r.session.host, host);
    QCOMPARE(int(r.session.data.log->events.size()), 300);
    QVERIFY(r.retrieval.isValid());
    // The next check starts once the last one has finished.
    QVERIFY(job.start(quickCheck(host)));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 15000);
    QVERIFY(job.result().ok());
}

void TestCheckJob::abortDuringAHangingRequest_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("name") << "/zelkid";
    QTest::newRow("rinse statistics") << "/spuelstatistik";
    QTest::newRow("log page") << "/eventlog";
}

void TestCheckJob::abortDuringAHangingRequest() {
    QFETCH(QString, path);
    sim::SimOptions o = liveSim();
    o.faults.delayMs.insert(path, kHangMs);
    sim::SimThread simulated(o, QHostAddress(QStringLiteral("127.0.0.1")));
    CheckJob job(kHangMs);
    QSignalSpy finished(&job, &CheckJob::finished);
    QVERIFY(job.start(quickCheck(simulated.hostPort())));
    QTRY_VERIFY_WITH_TIMEOUT(sawRequest(simulated, path), 15000);
    job.abort();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 15000);
    const CheckResult& r = job.result();
    QVERIFY(!r.ok());
    QVERIFY(r.cancelled);
    QVERIFY(!r.retrieval.isValid());
    QVERIFY(!job.isRunning());
}

void TestCheckJob::failureOfTheWork() {
    CheckJob job;
    QSignalSpy finished(&job, &CheckJob::finished);
    QVERIFY(job.start([](ControllerClient&, const CheckObserver&, const CheckCancel&) -> CheckResult {
        throw ZelkError(QStringLiteral("Keine Antwort."), "test");
    }));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 15000);
    QVERIFY(!job.result().ok());
    QVERIFY(!job.result().cancelled);
    QCOMPARE(job.result().error, QStringLiteral("Keine Antwort."));
    QVERIFY_THROWS_EXCEPTION(ZelkError, job.result().rethrow());
}

void TestCheckJob::destroyedWhileRunning() {
    sim::SimOptions o = liveSim();
    o.faults.delayMs.insert(QStringLiteral("/zelkid"), kHangMs);
    sim::SimThread simulated(o, QHostAddress(QStringLiteral("127.0.0.1")));
    auto job = std::make_unique<CheckJob>(kHangMs);
    bool finished = false;
    connect(job.get(), &CheckJob::finished, this, [&] { finished = true; });
    QVERIFY(job->start(quickCheck(simulated.hostPort())));
    QTRY_VERIFY_WITH_TIMEOUT(sawRequest(simulated, QStringLiteral("/zelkid")), 15000);
    job.reset(); // returns once its thread has ended
    QCoreApplication::processEvents();
    QVERIFY(!finished);
}

ZELK_TEST_GUILESS_MAIN(TestCheckJob)
#include "test_checkjob.moc"
