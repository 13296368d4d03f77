// Checking many controllers in the background: statuses of a mixed plant, the limit of four
// controllers at once and one request per controller, and stopping a run.
#include "fleet/fleetrun.h"
#include "support/testmain.h"

#include "tools/zelk-sim/simthread.h"

#include <QSignalSpy>
#include <QtTest>
#include <algorithm>
#include <map>
#include <memory>

using namespace zelk;

namespace {

// The controller's wall clock as the load reads it: the sim's log ends now.
sim::SimOptions liveSim(const QString& name) {
    sim::SimOptions o;
    o.name = name;
    o.now = QDateTime::currentDateTime();
    o.noErrors = true;
    o.logSize = 300;
    return o;
}

struct Plant {
    std::vector<std::unique_ptr<sim::SimThread>> sims;
    PlantList entries;
    // A simulated controller on its own loopback address.
    sim::SimThread& add(const sim::SimOptions& o, int lastOctet, const QString& location = QString()) {
        const QHostAddress at(QStringLiteral("127.0.0.%1").arg(lastOctet));
        sims.push_back(std::make_unique<sim::SimThread>(o, at));
        entries << PlantEntry{QString(), sims.back()->hostPort(), location};
        return *sims.back();
    }
};

FleetOptions quickOptions() {
    FleetOptions o;
    o.timeoutMs = 1500;
    o.choices.maxLog = 300;
    o.settings = [](const QString&, const QString&) { return HygieneSettings(); };
    return o;
}

// Most requests under way at one moment, over the records of all simulators.
int mostAtOnce(const std::vector<sim::RequestSpan>& spans) {
    std::vector<std::pair<qint64, int>> edges;
    for (const sim::RequestSpan& s : spans) {
        edges.emplace_back(s.startUs, +1);
        edges.emplace_back(s.endUs, -1);
    }
    // An answer that ends as the next request arrives does not overlap it.
    std::sort(edges.begin(), edges.end());
    int now = 0, most = 0;
    for (const auto& e : edges)
        most = std::max(most, now += e.second);
    return most;
}

// The requests of one controller that began before the one before them had its answer.
int overlapsOfOne(std::vector<sim::RequestSpan> spans) {
    std::sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return a.startUs < b.startUs; });
    int n = 0;
    for (size_t i = 1; i < spans.size(); ++i)
        if (spans[i].startUs < spans[i - 1].endUs) ++n;
    return n;
}

} // namespace

class TestFleetRun : public QObject {
    Q_OBJECT
private slots:
    void mixedPlant();
    void fourAtOnceOnePerController();
    void stopLeavesTheRestUnchecked();
};

void TestFleetRun::mixedPlant() {
    Plant plant;
    plant.add(liveSim(QStringLiteral("Schule Nord")), 2, QStringLiteral("Keller"));
    sim::SimOptions silent = liveSim(QStringLiteral("Stumm"));
    silent.faults.delayAllMs = 60000; // answers long after the client gave up
    plant.add(silent, 3);
    // Nothing listens on 127.0.0.4: the connection is refused.
    plant.entries << PlantEntry{QString(), QStringLiteral("127.0.0.4:%1").arg(plant.sims[0]->port()),
                                QString()};
    sim::SimOptions stagnant = liveSim(QStringLiteral("Anbau West"));
    stagnant.noRinses = true;
    plant.add(stagnant, 5, QStringLiteral("Dach"));
    plant.add(liveSim(QStringLiteral("Bad")), 6);
    sim::SimOptions broken = liveSim(QStringLiteral("Halle"));
    broken.faults.status.insert(QStringLiteral("/eventlog"), 500); // answers, then fails
    plant.add(broken, 7);

    QStringList progress;
    FleetRun run(quickOptions());
    connect(&run, &FleetRun::progress, this,
            [&](int done, int total) { progress << QStringLiteral("%1/%2").arg(done).arg(total); });
    QSignalSpy finished(&run, &FleetRun::finished);
    QVERIFY(run.start(plant.entries));
    QVERIFY(finished.wait(30000));
    QVERIFY(!run.isRunning());

    FleetSummaries list = run.summaries();
    QCOMPARE(list.size(), 6);
    QCOMPARE(progress.first(), QStringLiteral("0/6"));
    QCOMPARE(progress.last(), QStringLiteral("6/6"));
    QCOMPARE(progress.size(), 7);
    // The status line counts the one being checked: none done is the first of five.
    QCOMPARE(fleetProgressText(0, 5), QStringLiteral("Prüfe 1 von 5..."));
    QCOMPARE(fleetProgressText(4, 5), QStringLiteral("Prüfe 5 von 5..."));
    QCOMPARE(fleetProgressText(5, 5), QStringLiteral("Prüfe 5 von 5..."));
    // One failing controller stops none of the others.
    QCOMPARE(list[0].status, FleetStatus::Ok);
    QCOMPARE(list[0].entry.name, QStringLiteral("Schule Nord"));
    QCOMPARE(list[0].entry.location, QStringLiteral("Keller"));
    QVERIFY(list[0].retrieved.isValid());
    QVERIFY(list[0].rinses24h > 0);
    QVERIFY(list[0].lastRinse.isValid());
    QVERIFY(list[0].tempMin24h && list[0].tempMax24h && *list[0].tempMin24h <= *list[0].tempMax24h);
    QCOMPARE(list[0].errors7d, 0);
    QCOMPARE(list[1].status, FleetStatus::Error);
    QVERIFY2(!list[1].error.isEmpty(), qPrintable(list[1].error));
    QCOMPARE(list[2].status, FleetStatus::Error);
    QVERIFY(!list[2].error.isEmpty());
    QCOMPARE(list[3].status, FleetStatus::Hint);
    QCOMPARE(list[3].stagnationFinding, QStringLiteral("keine Spülung"));
    QVERIFY(list[3].stagnationLine.contains(QStringLiteral("keine Spülung im Log")));
    QCOMPARE(list[4].status, FleetStatus::Ok);
    QCOMPARE(list[5].status, FleetStatus::Error);
    QCOMPARE(list[5].entry.name, QStringLiteral("Halle"));
    // It answered, then its log failed: what was read stays, the failed part is named.
    QCOMPARE(list[5].failedParts.section(QLatin1Char('\n'), 0, 0), QStringLiteral("Log: HTTP 500"));
    QVERIFY(list[5].failedParts.contains(QStringLiteral("/eventlog")));
    QVERIFY(list[5].tempMin24h && list[5].tempMax24h);

    std::sort(list.begin(), list.end(), fleetLess);
    QStringList order;
    for (const ControllerSummary& s : list)
        order << fleetStatusText(s.status) + QLatin1Char(' ') +
                     s.displayName().section(QLatin1Char(':'), 0, 0);
    QCOMPARE(order, (QStringList{"Fehler 127.0.0.3", "Fehler 127.0.0.4", "Fehler Halle", "Hinweis Anbau West",
                                 "OK Bad", "OK Schule Nord"}));
}

void TestFleetRun::fourAtOnceOnePerController() {
    Plant plant;
    for (int i = 0; i < 7; ++i) {
        sim::SimOptions o = liveSim(QStringLiteral("Sim %1").arg(i));
        o.faults.delayAllMs = 60;
        plant.add(o, 10 + i);
    }
    // The same controller twice in a row: its two loads must not overlap either.
    plant.entries.insert(1, plant.entries.first());
    FleetOptions opt = quickOptions();
    opt.choices.maxLog = 600; // two log pages
    const FleetSummaries list = runFleet(plant.entries, opt);
    QCOMPARE(list.size(), 8);
    std::vector<sim::RequestSpan> all;
    for (size_t i = 0; i < plant.sims.size(); ++i) {
        const std::vector<sim::RequestSpan> spans = plant.sims[i]->requestSpans();
        QVERIFY(spans.size() >= 4);
        for (const sim::RequestSpan& s : spans)
            QVERIFY2(s.endUs >= s.startUs, qPrintable(s.target));
        QCOMPARE(overlapsOfOne(spans), 0);
        all.insert(all.end(), spans.begin(), spans.end());
    }
    for (const ControllerSummary& s : list)
        QCOMPARE(s.status, FleetStatus::Ok);
    QCOMPARE(plant.sims[0]->requestSpans().size(), 2 * plant.sims[1]->requestSpans().size());
    const int most = mostAtOnce(all);
    QVERIFY2(most <= 4, qPrintable(QString::number(most)));
    QVERIFY2(most >= 3, qPrintable(QString::number(most))); // and they did run side by side
}

void TestFleetRun::stopLeavesTheRestUnchecked() {
    Plant plant;
    for (int i = 0; i < 8; ++i) {
        sim::SimOptions o = liveSim(QStringLiteral("Langsam %1").arg(i));
        o.faults.delayAllMs = 400;
        plant.add(o, 30 + i);
    }
    FleetRun run(quickOptions());
    QSignalSpy started(&run, &FleetRun::controllerStarted);
    QSignalSpy done(&run, &FleetRun::controllerDone);
    QSignalSpy finished(&run, &FleetRun::finished);
    QVERIFY(run.start(plant.entries));
    QTRY_COMPARE(started.count(), 4);
    QTest::qWait(150); // each of the four is waiting for its first answer
    QElapsedTimer t;
    t.start();
    run.stop();
    QVERIFY(finished.count() == 1 || finished.wait(5000));
    QVERIFY2(t.elapsed() < 350, qPrintable(QString::number(t.elapsed()))); // aborted, not waited out
    QVERIFY(run.wasStopped());
    QCOMPARE(done.count(), 0);
    QCOMPARE(started.count(), 4);
    for (const ControllerSummary& s : run.summaries())
        QCOMPARE(s.status, FleetStatus::NotChecked);
    for (int i = 4; i < 8; ++i)
        QCOMPARE(plant.sims[size_t(i)]->requestLog().size(), 0);
    // The run can go again after a stop.
    QVERIFY(run.start(plant.entries.mid(0, 1)));
    QVERIFY(finished.wait(10000));
    QCOMPARE(run.summaries().first().status, FleetStatus::Ok);
}

ZELK_TEST_GUILESS_MAIN(TestFleetRun)
#include "test_fleetrun.moc"
