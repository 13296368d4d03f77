// The last check of each controller, kept beside the plant list: written and read back whole, a
// damaged or foreign file named in German without losing anything else.
#include "files/plantresults.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace zelk;

// Registers ControllerSummary with Qt's meta-type system so that
// QTest::addColumn<ControllerSummary> and QFETCH can carry whole summaries as data rows.
Q_DECLARE_METATYPE(zelk::ControllerSummary)

namespace {

// Builds a time on the given December day at a fixed offset of 3600 seconds from UTC. This lets
// the round trip also check the offset, not only the instant. For example, at(16, 5, 30) is 05:30
// at +01:00, which is the same instant as 04:30 UTC.
QDateTime at(int day, int hour, int minute) {
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute), Qt::OffsetFromUTC, 3600);
}

// Fills in a controller that was reached, with umlauts and a semicolon in its entry so text must
// survive unchanged. The status is computed last with fleetStatus from the figures set above. The
// reader derives the status from the figures (see statusFromFigures), so a status set by hand
// could differ after reading.
ControllerSummary checkedOne() {
    ControllerSummary s;
    s.entry = {QStringLiteral("Ärztehaus"), QStringLiteral("10.0.0.5:8080"), QStringLiteral("Keller; Süd")};
    s.retrieved = at(16, 5, 30);
    s.lastRinse = at(16, 4, 0);
    s.rinses24h = 3;
    s.errors7d = 0;
    s.tempMin24h = 18.25;
    s.tempMax24h = 24;
    s.stagnationLine = QStringLiteral("Stagnation (72 h): längste Pause 20 h");
    s.settings.limit.kind = LimitKind::Cold;
    s.settings.stagnationHours = 24;
    s.limitLine = QStringLiteral("Kaltwasser – eingehalten");
    s.note = QStringLiteral("Archiv: 12 neue Einträge");
    s.status = fleetStatus(s);
    return s;
}

// Replaces any content at path with the bytes. QVERIFY returns only from this helper, so a failed
// open marks the case as failed while the caller keeps running.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Every field the overview shows or the report prints.
void compareSummaries(const ControllerSummary& got, const ControllerSummary& want) {
    QCOMPARE(got.entry, want.entry);
    QCOMPARE(got.status, want.status);
    QCOMPARE(got.error, want.error);
    QCOMPARE(got.failedParts, want.failedParts);
    QCOMPARE(got.retrieved, want.retrieved);
    // QDateTime equality compares instants only, so a time read back in UTC would equal one
    // written at +01:00. This check makes the offset itself part of the round trip.
    QCOMPARE(got.retrieved.offsetFromUtc(), want.retrieved.offsetFromUtc());
    QCOMPARE(got.lastRinse, want.lastRinse);
    QCOMPARE(got.rinses24h, want.rinses24h);
    QCOMPARE(got.tempMin24h, want.tempMin24h);
    QCOMPARE(got.tempMax24h, want.tempMax24h);
    QCOMPARE(got.errors7d, want.errors7d);
    QCOMPARE(got.stagnationFinding, want.stagnationFinding);
    QCOMPARE(got.limitFinding, want.limitFinding);
    QCOMPARE(got.stagnationLine, want.stagnationLine);
    QCOMPARE(got.limitLine, want.limitLine);
    QCOMPARE(got.staleReason, want.staleReason);
    QCOMPARE(got.settings, want.settings);
    QCOMPARE(got.note, want.note);
    QCOMPARE(got.noteIsError, want.noteIsError);
}

} // namespace

// All cases share one file inside a temporary directory that lives as long as the test object.
// Each case overwrites or removes that file before reading it.
class TestPlantResults : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // The name matches what plantResultsFile derives for a plant list in the same folder.
    QString file() const { return m_dir.filePath(QStringLiteral("anlagenergebnisse.json")); }

private slots:
    // Only the file name is swapped and the directory is kept:
    // "/x/Zelk-Statistik/anlagenliste.json" becomes "/x/Zelk-Statistik/anlagenergebnisse.json".
    void besideThePlantList() {
        QCOMPARE(plantResultsFile(QStringLiteral("/x/Zelk-Statistik/anlagenliste.json")),
                 QStringLiteral("/x/Zelk-Statistik/anlagenergebnisse.json"));
    }

    // The rows cover a clean check, findings with an invalid last-rinse time, stale figures with
    // counts of -1 and empty temperature optionals, a partial failure with an error note, and a
    // controller never reached. Each row recomputes its status after changing fields, so the
    // expected status is the one the reader derives.
    void roundTrip_data() {
        QTest::addColumn<ControllerSummary>("summary");
        QTest::newRow("OK") << checkedOne();
        ControllerSummary hint = checkedOne();
        hint.stagnationFinding = QStringLiteral("keine Spülung im Log");
        hint.limitFinding = QStringLiteral("über 25,0 °C: 3 von 24 Werten");
        hint.lastRinse = QDateTime();
        hint.status = fleetStatus(hint);
        QTest::newRow("Hinweis, no rinse") << hint;
        ControllerSummary stale = checkedOne();
        // The chained assignment sets both counts to -1, so the file must keep negative counts.
        stale.rinses24h = stale.errors7d = -1;
        stale.tempMin24h.reset();
        stale.tempMax24h.reset();
        stale.staleReason = QStringLiteral("Uhr der Steuerung weicht ab (01.05.2024 13:52)");
        stale.status = fleetStatus(stale);
        QTest::newRow("Hinweis, stale") << stale;
        ControllerSummary part = checkedOne();
        part.failedParts = QStringLiteral("Temperatur: HTTP 500\n10.0.0.5 antwortet mit Fehler (HTTP 500)");
        part.note = QStringLiteral("Archiv: nicht übernommen");
        part.noteIsError = true;
        part.status = fleetStatus(part);
        QTest::newRow("Fehler, a part") << part;
        ControllerSummary failed;
        failed.entry = {QString(), QStringLiteral("zelk-7"), QString()};
        failed.error = QStringLiteral("Keine Verbindung zu zelk-7.");
        // The 250 ms in a UTC time mean the file must keep milliseconds and the UTC offset for
        // compareSummaries to pass.
        failed.retrieved = QDateTime(QDate(2026, 12, 15), QTime(23, 59, 59, 250), Qt::UTC);
        failed.status = fleetStatus(failed);
        QTest::newRow("Fehler, not reached") << failed;
    }
    void roundTrip() {
        QFETCH(ControllerSummary, summary);
        ControllerSummary never;
        never.entry = {QStringLiteral("Neu"), QStringLiteral("10.0.0.9"), QString()};
        // The row's summary is saved beside an entry that has no retrieval time. Only the row's
        // summary is expected back, with an empty problem text, and it is then compared field by
        // field.
        QVERIFY(savePlantResults({summary, never}, file()).ok());
        const FileResult<FleetSummaries> read = readPlantResults(file());
        QCOMPARE(read.problem(), QString());
        // A controller never checked has no result to keep.
        QCOMPARE(read.value().size(), 1);
        compareSummaries(read.value().first(), summary);
    }

    // What the file says a status is counts for nothing: it follows from the figures.
    void statusFromFigures() {
        // The entry carries only host, retrieval time, status and error text. That is enough for
        // the reader to keep it, and it ignores the "ok" and reports FleetStatus::Error.
        writeFile(file(), R"({"ergebnisse":[{"host":"10.0.0.5","abgerufen":"2026-12-16T05:30:00Z",
            "status":"ok","fehler":"Keine Verbindung zu 10.0.0.5."}]})");
        const FileResult<FleetSummaries> read = readPlantResults(file());
        QCOMPARE(read.value().size(), 1);
        QCOMPARE(read.value().first().status, FleetStatus::Error);
    }

    void damaged_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("kept");
        QTest::addColumn<QString>("problem"); // start of the text
        QTest::newRow("missing") << QByteArray("<none>") << 0 << QString();
        QTest::newRow("empty") << QByteArray() << 0 << "Die Ergebnisse der letzten Prüfung („";
        QTest::newRow("not JSON") << QByteArray("\xff\xfe{{") << 0 << "Die Ergebnisse der letzten Prüfung („";
        QTest::newRow("the plant list") << QByteArray(R"({"anlagen":[{"host":"10.0.0.5"}]})") << 0
                                        << "Die Ergebnisse der letzten Prüfung („";
        QTest::newRow("a folder") << QByteArray("<dir>") << 0
                                  << "Die Ergebnisse der letzten Prüfung wurden nicht gelesen: ";
        // Only the first of eight entries is valid. The other seven fail on a bad time, a text
        // count, a host with a space, a text temperature, a non-object settings value, a missing
        // host and a bare number, and the problem counts exactly those 7.
        QTest::newRow("bad entries beside a good one")
            << QByteArray(R"({"ergebnisse":[
                 {"host":"10.0.0.5","abgerufen":"2026-12-16T05:30:00+01:00","spuelungen24h":4},
                 {"host":"10.0.0.6","abgerufen":"gestern"},
                 {"host":"10.0.0.7","abgerufen":"2026-12-16T05:30:00Z","spuelungen24h":"viele"},
                 {"host":"a b","abgerufen":"2026-12-16T05:30:00Z"},
                 {"host":"10.0.0.8","abgerufen":"2026-12-16T05:30:00Z","tempMin24h":"kalt"},
                 {"host":"10.0.0.9","abgerufen":"2026-12-16T05:30:00Z","einstellungen":7},
                 {"abgerufen":"2026-12-16T05:30:00Z"}, 12]})")
            << 1 << "7 Ergebnis(se) der letzten Prüfung waren beschädigt";
    }
    void damaged() {
        QFETCH(QByteArray, content);
        QFETCH(int, kept);
        QFETCH(QString, problem);
        // Both a file and a directory are cleared at the path, because the "<dir>" row leaves a
        // directory that would stop the next row from writing a file.
        QFile::remove(file());
        QDir(file()).removeRecursively();
        if (content == "<dir>")
            QVERIFY(QDir().mkpath(file()));
        else if (content != "<none>")
            writeFile(file(), content);
        const FileResult<FleetSummaries> read = readPlantResults(file());
        QCOMPARE(read.value().size(), kept);
        if (problem.isEmpty())
            QCOMPARE(read.problem(), QString());
        else
            QVERIFY2(read.problem().startsWith(problem), qPrintable(read.problem()));
        // Only the valid entry carries spuelungen24h 4, so this shows that the kept result is that
        // entry and that the count was read into rinses24h.
        if (kept > 0) QCOMPARE(read.value().first().rinses24h, 4);
        QDir(file()).removeRecursively();
    }

    // The target path passes through an ordinary file as if it were a folder, so it cannot be
    // created. The save must report this as a failed result with a non-empty problem text.
    void saveFails() {
        const QString inFile = m_dir.filePath(QStringLiteral("datei"));
        writeFile(inFile, "x");
        const FileResult<> saved =
            savePlantResults({checkedOne()}, inFile + QStringLiteral("/ergebnisse.json"));
        QVERIFY(!saved.ok());
        QVERIFY(!saved.problem().isEmpty());
    }
};

ZELK_TEST_GUILESS_MAIN(TestPlantResults)
#include "test_plantresults.moc"
