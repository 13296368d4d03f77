// Checking one controller: the steps in order with one failure policy, cancelling, the archive
// through the process's one writer, and the small rules every flow shares.
#include "check/controllercheck.h"
#include "support/livesim.h"
#include "support/testmain.h"

#include "core/errors.h"
#include "tools/zelk-sim/simthread.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace zelk;

namespace {

using test::liveSim;

ControllerCheck quickCheck(const QString& address) {
    ControllerCheck c;
    c.address = address;
    c.choices.maxLog = 300;
    c.settings = [](const QString&, const QString&) { return HygieneSettings(); };
    c.entry = PlantEntry{QString(), address, QStringLiteral("Haus 3")};
    return c;
}

} // namespace

class TestControllerCheck : public QObject {
    Q_OBJECT
private slots:
    void logEntriesComing_data();
    void logEntriesComing();
    void allStepsInOrder();
    void failedLoadKeepsTheName();
    void keepGoingKeepsWhatWasRead();
    void cancelBeforeTheFirstStep();
    void archiveFailureLeavesTheLoad();
    void readingCreatesNoArchive();
    void archivePeriodTexts();
};

void TestControllerCheck::logEntriesComing_data() {
    QTest::addColumn<int>("received");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("maxLog");
    QTest::addColumn<int>("coming");
    QTest::newRow("count unknown: the pages asked for") << 0 << 0 << 250 << 300;
    QTest::newRow("fewer than the limit") << 100 << 180 << 1000 << 180;
    QTest::newRow("more than the limit: whole pages") << 100 << 5000 << 250 << 300;
    QTest::newRow("never less than received") << 400 << 350 << 1000 << 400;
    QTest::newRow("no log asked for") << 0 << 500 << 0 << 0;
}

void TestControllerCheck::logEntriesComing() {
    QFETCH(int, received);
    QFETCH(int, count);
    QFETCH(int, maxLog);
    QFETCH(int, coming);
    QCOMPARE(zelk::logEntriesComing(received, count, maxLog), coming);
}

void TestControllerCheck::allStepsInOrder() {
    sim::SimThread simulated(liveSim(), QHostAddress(QStringLiteral("127.0.0.1")));
    QTemporaryDir dir;
    ArchiveWriter writer;
    ControllerCheck check = quickCheck(simulated.hostPort());
    check.versions = true;
    check.archive = ArchiveDestination::parse(dir.filePath(QStringLiteral("archiv.sqlite")));
    check.writer = &writer;
    QList<CheckStep> steps;
    QString connected;
    CheckObserver observer;
    observer.stepStarts = [&](CheckStep s) { steps << s; };
    observer.connected = [&](const Session& s) { connected = s.name; };
    ControllerClient client(1500);
    client.setProcessUserInput(false);

    const CheckResult r = check.run(client, observer);
    QVERIFY2(r.ok(), qPrintable(r.error));
    QCOMPARE(steps,
             (QList<CheckStep>{CheckStep::Connect, CheckStep::Rinse, CheckStep::Temperature, CheckStep::Log,
                               CheckStep::Versions, CheckStep::Archive, CheckStep::Checks}));
    QCOMPARE(connected, QStringLiteral("Keller Nord"));
    // Wall-clock time to the second, kept with the session.
    QCOMPARE(r.retrieval.time().msec(), 0);
    QCOMPARE(r.session.retrieved, r.retrieval);
    QCOMPARE(r.web, QStringLiteral("1.4.2"));
    QCOMPARE(r.firmware, QStringLiteral("2.7.0"));
    QVERIFY(r.archive);
    QVERIFY2(!r.archive->failed(), qPrintable(r.archive->error));
    QVERIFY(r.archive->result.events > 0);
    QCOMPARE(r.summary.note, statusText(r.archive->result));
    QVERIFY(r.summary.answered());
    QCOMPARE(r.summary.entry.name, QStringLiteral("Keller Nord"));
    QCOMPARE(r.summary.entry.location, QStringLiteral("Haus 3"));

    // The same open archive takes the next load: what it holds already is not added again.
    const CheckResult again = check.run(client);
    QVERIFY(again.archive && !again.archive->failed());
    QCOMPARE(again.archive->result.events, 0);
}

void TestControllerCheck::failedLoadKeepsTheName() {
    sim::SimOptions o = liveSim();
    o.faults.status.insert(QStringLiteral("/tempstatistik"), 500);
    sim::SimThread simulated(o, QHostAddress(QStringLiteral("127.0.0.1")));
    ControllerClient client(1500);
    client.setProcessUserInput(false);
    const CheckResult r = quickCheck(simulated.hostPort()).run(client);
    QVERIFY(!r.ok());
    QVERIFY(!r.cancelled);
    // The window loads all or nothing, and names the part that failed.
    QVERIFY2(r.error.startsWith(QStringLiteral("Temperatur: ") + simulated.hostPort() +
                                QStringLiteral("/tempstatistik")),
             qPrintable(r.error));
    QVERIFY2(r.error.contains(QStringLiteral(" antwortet mit Fehler (HTTP 500)")), qPrintable(r.error));
    QVERIFY(!r.retrieval.isValid());
    QCOMPARE(r.summary.status, FleetStatus::Error);
    QCOMPARE(r.summary.error, r.error);
    QCOMPARE(r.summary.entry.name, QStringLiteral("Keller Nord"));
    QVERIFY_THROWS_EXCEPTION(ZelkError, r.rethrow());
}

// For the overview a failing part ends nothing: what was read stays, the part is named.
void TestControllerCheck::keepGoingKeepsWhatWasRead() {
    sim::SimOptions o = liveSim();
    o.faults.status.insert(QStringLiteral("/tempstatistik"), 500);
    sim::SimThread simulated(o, QHostAddress(QStringLiteral("127.0.0.1")));
    ControllerClient client(1500);
    client.setProcessUserInput(false);
    ControllerCheck check = quickCheck(simulated.hostPort());
    check.keepGoing = true;
    const CheckResult r = check.run(client);
    QVERIFY2(r.ok(), qPrintable(r.error));
    QCOMPARE(r.failedParts, QStringList{QStringLiteral("Temperatur: HTTP 500")});
    QVERIFY(r.session.data.spuel && r.session.data.log && !r.session.data.temp);
    QCOMPARE(r.summary.status, FleetStatus::Error);
    QCOMPARE(fleetStatusText(r.summary.status), QStringLiteral("Fehler"));
    QCOMPARE(r.summary.failedParts.section(QLatin1Char('\n'), 0, 0), QStringLiteral("Temperatur: HTTP 500"));
    QVERIFY2(r.summary.failedParts.contains(QStringLiteral(" antwortet mit Fehler (HTTP 500)")),
             qPrintable(r.summary.failedParts));
    QVERIFY(r.summary.answered());
    QVERIFY(r.summary.rinses24h > 0);
    QVERIFY(r.summary.lastRinse.isValid());
    QVERIFY(!r.summary.tempMin24h);
}

void TestControllerCheck::cancelBeforeTheFirstStep() {
    sim::SimThread simulated(liveSim(), QHostAddress(QStringLiteral("127.0.0.1")));
    CheckCancel cancel;
    cancel.request();
    ControllerCheck check = quickCheck(simulated.hostPort());
    check.cancel = &cancel;
    ControllerClient client(1500);
    client.setProcessUserInput(false);
    const CheckResult r = check.run(client);
    QVERIFY(!r.ok());
    QVERIFY(r.cancelled);
    QCOMPARE(r.summary.status, FleetStatus::NotChecked);
    QVERIFY(simulated.requestSpans().empty());
}

// A target that names no archive fails each merge with its message; the load stands.
void TestControllerCheck::archiveFailureLeavesTheLoad() {
    sim::SimThread simulated(liveSim(), QHostAddress(QStringLiteral("127.0.0.1")));
    ArchiveWriter writer;
    ControllerCheck check = quickCheck(simulated.hostPort());
    check.archive = ArchiveDestination::parse(QStringLiteral("postgresql://u:geheim@127.0.0.1/zelk"));
    QVERIFY(!check.archive->target);
    QVERIFY(!check.archive->problem.isEmpty());
    check.writer = &writer;
    ControllerClient client(1500);
    client.setProcessUserInput(false);
    const CheckResult r = check.run(client);
    QVERIFY(r.ok());
    QVERIFY(r.archive && r.archive->failed());
    QCOMPARE(r.archive->error, check.archive->problem);
    QVERIFY(r.summary.noteIsError);
    QCOMPARE(r.summary.note, check.archive->problem);
    QVERIFY(r.summary.answered());
}

void TestControllerCheck::readingCreatesNoArchive() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("fehlt.sqlite"));
    try {
        openArchiveToRead(parseArchiveTarget(file), QStringLiteral("Archiv „%1“: Die Datei gibt es nicht."));
        QFAIL("no failure");
    } catch (const ZelkError& e) {
        QCOMPARE(e.message(), QStringLiteral("Archiv „%1“: Die Datei gibt es nicht.").arg(file));
    }
    QVERIFY(!QFileInfo::exists(file));

    // An empty file holds no archive yet: reading leaves it as it is.
    const QString empty = dir.filePath(QStringLiteral("leer.sqlite"));
    {
        QFile f(empty);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    try {
        openArchiveToRead(parseArchiveTarget(empty), QStringLiteral("Archiv „%1“: Die Datei gibt es nicht."));
        QFAIL("no failure");
    } catch (const ZelkError& e) {
        QCOMPARE(e.message(),
                 QStringLiteral("Archiv „%1“: Die Datei ist leer, sie enthält noch kein Archiv.").arg(empty));
    }
    QCOMPARE(QFileInfo(empty).size(), qint64(0));
}

void TestControllerCheck::archivePeriodTexts() {
    const ArchivePeriod period{QDate(2026, 3, 1), QDate(2026, 3, 31), {}};
    QCOMPARE(period.text(), QStringLiteral("01.03.2026 bis 31.03.2026"));
    QVERIFY(period.gapTexts().isEmpty());
}

ZELK_TEST_GUILESS_MAIN(TestControllerCheck)
#include "test_controllercheck.moc"
