// End-to-end runs of the built program in text mode, against simulated controllers on loopback.
#include "archive/archive.h"
#include "files/plantlist.h"
#include "support/pdftotext.h"
#include "support/readall.h"
#include "support/testmain.h"
#include "tools/zelk-sim/simcontroller.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cerrno>
#include <cmath>
#include <functional>
#include <memory>
#ifndef _WIN32
#include <sys/stat.h>
#endif

using zelk::sim::SimController;
using zelk::sim::SimOptions;

using zelk::test::readAll;

namespace {

// Result of one program run: rc is -1 after a time-out or a crash; lines holds standard output
// split at newlines without a trailing empty entry; err holds standard error whole, or "Zeitlimit"
// after a time-out.
struct Run {
    int rc = -1;
    QStringList lines; // stdout
    QString err;
};

// Runs a program while this thread's event loop keeps serving the in-process simulators.
// `adjust` changes the environment last (display variables for window starts).
Run runProgram(const QString& program, const QStringList& args, const QString& tmp,
               const QString& workDir = QString(),
               const std::function<void(QProcessEnvironment&)>& adjust = {}) {
    // The program runs while a local event loop turns, so the SimController servers living in this
    // thread can answer its requests; a blocking wait would leave them silent.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    // The working folder's root: TMPDIR on Linux; TMP and TEMP, which GetTempPath reads, on Windows.
    env.insert(QStringLiteral("TMPDIR"), tmp);
    env.insert(QStringLiteral("TMP"), QDir::toNativeSeparators(tmp));
    env.insert(QStringLiteral("TEMP"), QDir::toNativeSeparators(tmp));
    // The kept copy of a failure report, away from the real home folder.
    env.insert(QStringLiteral("XDG_STATE_HOME"), tmp + QStringLiteral("/state"));
    // The default archive, away from the real home folder too.
    env.insert(QStringLiteral("XDG_DATA_HOME"), tmp + QStringLiteral("/data"));
    // German number form for counts and sums; independent of what the machine is set to.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    // `adjust` runs after every default is set, so a test can override or remove any of them, such
    // as the display variables.
    if (adjust) adjust(env);
    p.setProcessEnvironment(env);
    if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
    // Finishing, failing to start or the 90-second timer each end the wait; which one did is told
    // apart afterwards by the process state.
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(90000, &loop, &QEventLoop::quit);
    p.start(program, args);
    loop.exec();
    Run r;
    // Still running means the timer fired: the child is killed and reaped, and the Run keeps rc -1
    // and no output lines.
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("Zeitlimit");
        return r;
    }
    // A crash counts as -1 like a time-out, so callers comparing rc with 0, 1, 2 or 3 see it as a
    // mismatch.
    r.rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    QString out = QString::fromUtf8(p.readAllStandardOutput());
#ifdef _WIN32
    // A console program's lines end in CR LF on Windows, on both channels.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
#endif
    // Splitting "a\nb\n" gives "a", "b" and an empty tail, which the next line drops; empty output
    // gives an empty list, and output without a final newline keeps its last line.
    r.lines = out.split(QLatin1Char('\n'));
    if (!r.lines.isEmpty() && r.lines.last().isEmpty()) r.lines.removeLast();
    r.err += QString::fromUtf8(p.readAllStandardError());
#ifdef _WIN32
    r.err.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
#endif
    return r;
}

// runProgram with the built application as the program.
Run runApp(const QStringList& args, const QString& tmp, const QString& workDir = QString(),
           const std::function<void(QProcessEnvironment&)>& adjust = {}) {
    return runProgram(QStringLiteral(ZELK_APP), args, tmp, workDir, adjust);
}

// The failure report the program writes below the TMP root given to runProgram; empty when there
// is none or it cannot be read.
QString fehlerLog(const QString& tmp) {
    return QString::fromUtf8(readAll(tmp + "/Zelk-Statistik/fehler.log"));
}

// Sum of a JSON array's numbers; an entry that is not a number adds 0.
double sumOf(const QJsonArray& a) {
    double s = 0;
    for (const QJsonValue& v : a)
        s += v.toDouble();
    return s;
}

// A number in the program's German form: up to 15 significant digits, decimal comma; 31.5 gives
// "31,5", 7.0 gives "7".
QString deNum(double v) {
    return QString::number(v, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(','));
}

// A simulated controller whose log runs up to this moment, as a controller's log does: the time
// from its newest entry to the retrieval is then short.
SimOptions upToNow() {
    SimOptions o;
    o.now = QDateTime::currentDateTime();
    return o;
}

// The lines the checks add: everything after the summary's category lines.
QStringList checkLinesOf(const QStringList& lines) {
    // Lines are chosen by their start, not their position, so any number of summary lines before
    // them is skipped; their order is kept.
    QStringList out;
    for (const QString& l : lines)
        if (l.startsWith("Grenzwert ") || l.startsWith("Stagnation ") || l.startsWith("Keine Log-") ||
            l.startsWith("  (nur") || l.startsWith("Bericht "))
            out << l;
    return out;
}

// pdftotext -layout of a file; empty with a failure when the tool is missing.
QString pdfText(const QString& pdf) {
    // When the tool cannot be started, waitForFinished returns false first, so that case gives an
    // empty text as well.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {"-layout", pdf, "-"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A category line of the summary: two spaces, a count right-aligned in five columns with at least
// a digit in the last, two spaces, then the text; "   42  Spülung (Intervall)" matches.
const QRegularExpression kCategoryLine(QStringLiteral("^  [ 0-9]{4}[0-9]  \\S"));

// An archive of three years of "Keller Nord", written straight into its tables as merges leave
// them: an event every 2 h 37 min from 40 categories in changing spellings (a few often, most
// rarely), some events sharing a second at the year's end and in the repeated autumn hour, events
// without a time, hourly readings (some absent) and a rinse count a day.
void fillYearsInto(QSqlDatabase& db) {
    // All rows go in within one transaction, which keeps three years of hourly inserts quick.
    QSqlQuery q(db);
    QVERIFY(q.exec("BEGIN"));
    // Controller id 1 ties every row inserted below to "Keller Nord".
    QVERIFY(q.exec("INSERT INTO zelk_controller (id, name, log_total) VALUES (1, 'Keller Nord', 500)"));
    QVERIFY(q.exec("INSERT INTO zelk_address VALUES (1, '127.0.0.1', '2023-01-01 00:00:00', "
                   "'2026-01-01 00:00:00')"));
    // Texts in mixed spelling and case; about 80 of every 100 picks below draw from these six.
    const QStringList often = {"Spülung (Intervall)", "spülung: Dauer 45 s", "Info: Wert",
                               "INFO: Neustart",      "Störung Durchfluss",  "Netzwerk verbunden"};
    // Inserts one event; an empty stamp stores SQL NULL and "?" as time text, otherwise the stamp
    // day first, e.g. "2023-01-01 00:17:00" becomes "01.01.2023 00:17:00". The category is
    // computed by zelk::eventCategory from the text.
    const auto event = [&q](const QString& stamp, const QString& text) {
        q.prepare("INSERT INTO zelk_event (controller_id, stamp, time_text, message, category) VALUES "
                  "(1, ?, ?, ?, ?)");
        q.addBindValue(stamp.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(stamp));
        q.addBindValue(
            stamp.isEmpty()
                ? QStringLiteral("?")
                : QDateTime::fromString(stamp, "yyyy-MM-dd HH:mm:ss").toString("dd.MM.yyyy HH:mm:ss"));
        q.addBindValue(text);
        q.addBindValue(zelk::eventCategory(text));
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    };
    // UTC times step evenly by 2 h 37 min from 00:17 on 1 Jan 2023 up to just before 2026; the odd
    // step walks events through every hour of the day over the years.
    const QDateTime first(QDate(2023, 1, 1), QTime(0, 17), Qt::UTC),
        end(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    // A fixed seed and a linear congruential step give the same picks on every run, so every run
    // builds the same archive.
    quint32 r = 7;
    for (QDateTime t = first; t < end; t = t.addSecs(2 * 3600 + 37 * 60)) {
        r = r * 1103515245u + 12345u;
        // pick is 0 to 99: below 80 one of the six frequent texts (pick % 6), else "Meldung 1" to
        // "Meldung 34" from other bits; 99 also adds an event without a time.
        const quint32 pick = (r >> 16) % 100;
        event(t.toString("yyyy-MM-dd HH:mm:ss"),
              pick < 80 ? often[int(pick % 6)] : QStringLiteral("Meldung %1").arg((r >> 8) % 34 + 1));
        if (pick == 99) event(QString(), QStringLiteral("Neustart ohne Uhrzeit"));
    }
    // Nine events on three stamps: three texts each share the last second of 2023, the first
    // second of 2024 and a time in the repeated autumn hour. "Meldung 35" lies outside 1 to 34, so
    // only these rows carry it.
    for (const char* stamp : {"2023-12-31 23:59:59", "2024-01-01 00:00:00", "2023-10-29 02:30:00"})
        for (const char* text : {"Meldung 35", "Störung Durchfluss", "INFO: Jahreswechsel"})
            event(QString::fromLatin1(stamp), QString::fromUtf8(text));
    // i counts hours from 0; readings and rinse counts are derived from it.
    int i = 0;
    for (QDateTime t(QDate(2023, 1, 1), QTime(0, 0), Qt::UTC); t < end; t = t.addSecs(3600), ++i) {
        q.prepare("INSERT INTO zelk_temperature (controller_id, stamp, value, fetched, closed) VALUES (1, ?, "
                  "?, '2026-01-01 00:00:00', 1)");
        q.addBindValue(t.toString("yyyy-MM-dd HH:mm:ss"));
        // Every 97th hour (i = 0, 97, 194, ...) stores NULL; others lie between 18.0 and 31.0 in
        // tenths, e.g. i = 1: 7919 % 131 = 59, so 18 + 5.9 = 23.9.
        q.addBindValue(i % 97 == 0 ? QVariant(QMetaType::fromType<double>())
                                   : QVariant(18 + (i * 7919 % 131) / 10.0));
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        // Only the midnight row of each day goes on to add that day's rinse count.
        if (t.time().hour() != 0) continue;
        q.prepare(
            "INSERT INTO zelk_rinse_day (controller_id, day, count, secs, fetched, closed) VALUES (1, ?, "
            "?, ?, '2026-01-01 00:00:00', 1)");
        q.addBindValue(t.toString("yyyy-MM-dd"));
        // count = day index * 37 % 9, so 0 to 8, and secs = count * 45; day 1 (i = 24) gives 37 %
        // 9 = 1 rinse of 45 s, day 0 gives none.
        q.addBindValue(double(i / 24 * 37 % 9));
        q.addBindValue(double(i / 24 * 37 % 9 * 45));
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }
    QVERIFY(q.exec("COMMIT"));
}

// Constructing and at once dropping an Archive on the file creates it with its tables before a
// separate connection fills them.
void fillYears(const QString& file) {
    { zelk::Archive(zelk::parseArchiveTarget(file)); }
    {
        // A named connection "years" keeps clear of the default one; db is closed and leaves scope
        // before removeDatabase, which Qt wants with no copy of the connection left.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("years"));
        db.setDatabaseName(file);
        if (db.open()) fillYearsInto(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("years"));
}

} // namespace

// Drives the built program as a separate process, mostly with -Konsole, and checks its lines, exit
// codes, written files and failure reports. Most tests make their own temporary folder and pass it
// as the TMP root.
class TestTextMode : public QObject {
    Q_OBJECT
private slots:
    void usageLine();
    void controllerFlowExports();
    void controllerFlowWithoutLog();
    void archiveFlow();
    void archiveReadBack();
    void archiveReportShowsGaps();
    void archiveSummaryAsFromEveryEvent_data();
    void archiveSummaryAsFromEveryEvent();
    void archiveReadBackRefuses_data();
    void archiveReadBackRefuses();
    void archiveFailureKeepsTheLoad_data();
    void archiveFailureKeepsTheLoad();
    void craftedArchiveEndsWithOne_data();
    void craftedArchiveEndsWithOne();
    void imagesBesideCsv();
    void controllerFlowFailures_data();
    void controllerFlowFailures();
    void controlCharactersNotPrinted_data();
    void controlCharactersNotPrinted();
    void failureReportWithoutControlCharacters();
    void windowWithoutDisplay_data();
    void windowWithoutDisplay();
    void fileFlow();
    void fileFlowFailsOnBadFile();
    void fileFlowReportsSkippedRowsAndRefusals();
    void fileFlowNamesPath_data();
    void fileFlowNamesPath();
    void exportToFullDisk();
    void searchFlow();
    void searchFindsNothing();
    void searchFlowBadNetwork();
    void checkLines_data();
    void checkLines();
    void checkLinesAfterFiles();
    void savedSessionChecksAlike();
    void reportOfSimulatedController();
    void reportAfterFilesAndFailure();
    void malformedCalls_data();
    void malformedCalls();
    void hilfeIsHelp();
    void failureReportForPeople_data();
    void failureReportForPeople();
    void plantRun();
    void plantExitCodes_data();
    void plantExitCodes();
    void plantListRefused_data();
    void plantListRefused();
    void longNamesKeepTheirFolders();
    void windowsPlantList_data();
    void windowsPlantList();

private:
    // TMP root for tests that inspect nothing the program writes; removed with the test object.
    QTemporaryDir m_tmp;
};

// -Konsole alone is a malformed call: exit 2 and the usage line as the only line on standard
// output.
void TestTextMode::usageLine() {
    const Run r = runApp({"-Konsole"}, m_tmp.path());
    QCOMPARE(r.rc, 2);
    QCOMPARE(r.lines, QStringList{"Aufruf: -Konsole -Adresse <IP> [-Ausgabe <Ordner>] [-MaxLog n]"});
}

// One controller run with every export: the address given as a URL with a path, an output folder
// two levels deep that does not yet exist, and a log cap; then summary, requests, files and a
// read-back are checked.
void TestTextMode::controllerFlowExports() {
    SimController sim;
    QVERIFY(sim.listen());
    QTemporaryDir tmp;
    // Neither folder level exists; the run must create both.
    const QString out = tmp.path() + "/neu/tiefer";
    const Run r = runApp(
        {"-Konsole", "-Adresse", "http://" + sim.hostPort() + "/pfad", "-Ausgabe", out, "-MaxLog", "150"},
        tmp.path());
    QVERIFY2(r.rc == 0, qPrintable(r.err));

    // Expected figures come from the simulator's own day-mode rinse data: "total" is the stored
    // count, the sum of "counts" the period sum.
    const QJsonObject spuel = sim.spuel("d");
    QStringList expected{
        "Verbunden: Zelk-Control Sim (" + sim.hostPort() + ")",
        "Spuelungen (30 Tage): " + deNum(spuel["total"].toDouble()) +
            " Eintraege im Speicher, Summe im Zeitraum " + deNum(sumOf(spuel["counts"].toArray())),
    };
    QCOMPARE(r.lines.mid(0, 2), expected);
    // Temperatures vary, so only the form is checked: one decimal after a comma, an optional
    // minus, and a count of readings.
    QVERIFY2(r.lines[2].contains(
                 QRegularExpression("^Temperatur \\(24 h\\): min -?\\d+,\\d max -?\\d+,\\d mittel -?\\d+,\\d "
                                    "\\(\\d+ Werte\\)$")),
             qPrintable(r.lines[2]));
    // Pages of 100: a cap of 150 loads 200 events.
    QCOMPARE(r.lines[3], QStringLiteral("Log: 200 Eintraege geladen"));
    // Category lines lie between the "Log:" line and the final "Gespeichert in" line.
    const QStringList cats = r.lines.mid(4, r.lines.size() - 5);
    QVERIFY(!cats.isEmpty() && cats.size() <= 25);
    int counted = 0;
    int prev = INT_MAX;
    for (const QString& l : cats) {
        QVERIFY2(kCategoryLine.match(l).hasMatch(), qPrintable(l));
        // The count sits in the five columns after the two leading spaces; "   42  Text" gives 42.
        const int n = l.mid(2, 5).trimmed().toInt();
        QVERIFY(n <= prev); // most frequent first
        prev = n;
        counted += n;
    }
    // At most 25 categories are printed; only when fewer are shown must their counts add up to all
    // 200 events.
    if (cats.size() < 25) QCOMPARE(counted, 200);
    QCOMPARE(r.lines.last(), "Gespeichert in " + out);

    // The first three requests, in this order: the identity path, then rinse and temperature data
    // in day mode.
    QCOMPARE(sim.requestLog().mid(0, 3),
             (QStringList{"/zelkid", "/spuelstatistik?mode=d", "/tempstatistik?range=d"}));
    for (const char* name :
         {"spuelstatistik_d.csv", "temperaturstatistik_d.csv", "logfile.csv", "sitzung.json"}) {
        const QByteArray bytes = readAll(out + "/" + name);
        // Each export starts with a UTF-8 byte order mark and holds more than that.
        QVERIFY2(bytes.startsWith("\xEF\xBB\xBF") && bytes.size() > 20, name);
    }
    // All loaded events go into the log file: header + 200 rows.
    QCOMPARE(readAll(out + "/logfile.csv").count("\r\n"), 201);

    // The written files read back through the file flow; a later file of a kind prints its own content.
    const Run back =
        runApp({"-Konsole", "-Datei", "sitzung.json,temperaturstatistik_d.csv"}, tmp.path(), out);
    // The working folder is `out`, so the bare file names resolve there; one line per file.
    QVERIFY2(back.rc == 0, qPrintable(back.err));
    QCOMPARE(back.lines.size(), 2);
    QCOMPARE(back.lines[0], QStringLiteral("sitzung.json: Sitzung"));
    QVERIFY(back.lines[1].startsWith("temperaturstatistik_d.csv: Temperatur, "));
}

// -MaxLog 0 leaves the event log out entirely: no /eventlog request, a "Log: 0" line and no
// category line.
void TestTextMode::controllerFlowWithoutLog() {
    SimController sim;
    QVERIFY(sim.listen());
    QTemporaryDir tmp;
    const Run r = runApp({"-Konsole", "-Adresse", sim.hostPort(), "-MaxLog", "0"}, tmp.path());
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    QCOMPARE(r.lines.last(), QStringLiteral("Log: 0 Eintraege geladen"));
    for (const QString& path : sim.requestLog())
        QVERIFY(!path.startsWith("/eventlog"));
    for (const QString& l : r.lines)
        QVERIFY(!kCategoryLine.match(l).hasMatch());
}

// -Archiv without a target fills the default file and writes nothing else; the same load again
// adds nothing.
void TestTextMode::archiveFlow() {
    // Hour labels are placed by the clock: both runs must fall into the same hour.
    const QTime now = QTime::currentTime();
    // In the last 30 s of an hour, waits until just past the full hour: (61 - s) s ends at second
    // 1 of minute 00, e.g. from 59:45 it waits 16 s.
    if (now.minute() == 59 && now.second() > 30) QTest::qWait((61 - now.second()) * 1000);
    // A log reaching up to now keeps the time to retrieval short; the first run expects "Luecken:
    // keine".
    SimController sim(upToNow());
    QVERIFY(sim.listen());
    QTemporaryDir tmp;
    // This working folder must stay empty: -Archiv without -Ausgabe writes no exports.
    const QString work = tmp.path() + "/arbeit";
    QVERIFY(QDir().mkpath(work));
#ifdef _WIN32
    // Windows' local application data follow no variable: an archive already there is set aside
    // for the test and put back after it.
    const QString archive = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                            "/Zelk-Statistik/archiv.sqlite";
    const QString aside = tmp.path() + "/archiv-vorher.sqlite";
    QVERIFY(!QFile::exists(archive) || QFile::rename(archive, aside));
    const auto putBack = qScopeGuard([&] {
        QFile::remove(archive);
        if (QFile::exists(aside)) QFile::rename(aside, archive);
    });
#else
    // On Linux the default archive lies under XDG_DATA_HOME, which runProgram points to tmp/data.
    const QString archive = tmp.path() + "/data/Zelk-Statistik/archiv.sqlite";
#endif
    const QStringList args = {"-Konsole", "-Adresse", sim.hostPort(), "-MaxLog", "150", "-Archiv"};
    const Run first = runApp(args, tmp.path(), work);
    QVERIFY2(first.rc == 0, qPrintable(first.err));
    // Expected day and temperature counts are the lengths of the simulator's label arrays: the
    // first run stores all of them.
    const int days = int(sim.spuel("d")["labels"].toArray().size());
    const int temps = int(sim.temp("d")["labels"].toArray().size());
    QCOMPARE(first.lines.last(),
             QStringLiteral("Archiv: 200 neue Eintraege, %1 Tage Spuelungen, %2 Temperaturwerte, "
                            "Luecken: keine")
                 .arg(days)
                 .arg(temps));
    QVERIFY(QFile::exists(archive));
    QCOMPARE(QDir(work).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());

    // The identical second load finds everything archived: no new rows of any kind.
    const Run again = runApp(args, tmp.path(), work);
    QVERIFY2(again.rc == 0, qPrintable(again.err));
    QCOMPARE(
        again.lines.last(),
        QStringLiteral("Archiv: 0 neue Eintraege, 0 Tage Spuelungen, 0 Temperaturwerte, Luecken: keine"));
}

// A controller load archived and read back for its days gives the same summary and files.
void TestTextMode::archiveReadBack() {
    // Same hour guard as in archiveFlow.
    const QTime now = QTime::currentTime();
    if (now.minute() == 59 && now.second() > 30) QTest::qWait((61 - now.second()) * 1000);
    SimController sim(upToNow());
    QVERIFY(sim.listen());
    QTemporaryDir tmp;
    const QString archive = tmp.path() + "/archiv.sqlite";
    // Loads with an explicit archive file and exports to "geladen"; the read-back exports to
    // "archiv", so the files can be compared.
    const Run load = runApp({"-Konsole", "-Adresse", sim.hostPort(), "-MaxLog", "150", "-Archiv", archive,
                             "-Ausgabe", tmp.path() + "/geladen"},
                            tmp.path(), tmp.path());
    QVERIFY2(load.rc == 0, qPrintable(load.err));
    const QString name = load.lines.first().section(": ", 1).section(" (", 0, 0);
    const QDate today = QDate::currentDate();
    // The period is the last 30 days including today, the span of the load's 30-day rinse summary.
    const Run back =
        runApp({"-Konsole", "-ArchivLaden", name, "-Von", today.addDays(-29).toString("dd.MM.yyyy"), "-Bis",
                today.toString("dd.MM.yyyy"), "-Archiv", archive, "-Ausgabe", tmp.path() + "/archiv"},
               tmp.path(), tmp.path());
    QVERIFY2(back.rc == 0, qPrintable(back.err));
    QCOMPARE(back.lines.first(),
             QStringLiteral("Archiv: %1, %2 bis %3")
                 .arg(name, today.addDays(-29).toString("dd.MM.yyyy"), today.toString("dd.MM.yyyy")));
    // The rinse sum, the temperature figures and the whole log part match.
    const auto after = [](const QStringList& lines, const QString& head, const QString& from) {
        for (const QString& l : lines)
            if (l.startsWith(head)) return l.mid(l.indexOf(from));
        return QStringLiteral("<none>");
    };
    QCOMPARE(after(back.lines, "Spuelungen (Archiv): 30 Tage", ", Summe"),
             after(load.lines, "Spuelungen", ", Summe"));
    QCOMPARE(after(back.lines, "Temperatur (Archiv, pro Stunde)", ": min"),
             after(load.lines, "Temperatur", ": min"));
    // The "Log: " line and every category line after it; category lines before any "Log: " line
    // are not collected.
    const auto logPart = [](const QStringList& lines) {
        QStringList out;
        for (const QString& l : lines)
            if (l.startsWith("Log: ") || (!out.isEmpty() && kCategoryLine.match(l).hasMatch())) out << l;
        return out;
    };
    // More than two lines means categories were printed, so the equality below compares real
    // content.
    QVERIFY(logPart(load.lines).size() > 2);
    QCOMPARE(logPart(back.lines), logPart(load.lines));
    // The files of the day period are the same files.
    for (const char* file : {"spuelstatistik_d.csv", "logfile.csv"})
        QCOMPARE(readAll(tmp.path() + "/archiv/" + file), readAll(tmp.path() + "/geladen/" + file));
    // The read-back also writes a weekly temperature file.
    QVERIFY(QFile::exists(tmp.path() + "/archiv/temperaturstatistik_w.csv"));
}

// A report of a period read back from the archive names its source and the archive's gaps.
void TestTextMode::archiveReportShowsGaps() {
    QTemporaryDir tmp;
    const QString archive = tmp.path() + "/archiv.sqlite";
    {
        // A session of "Keller Nord" with one rinse event at `stamp` and the given log total.
        const auto session = [](const QString& stamp, int total) {
            zelk::Session s;
            s.name = QStringLiteral("Keller Nord");
            zelk::LogRecord log;
            log.events.push_back(zelk::makeEvent(stamp, QStringLiteral("Spülung")));
            log.total = total;
            s.data.log = log;
            return s;
        };
        // Two merges three weeks apart, each with one event: the archive holds nothing between
        // 12.03. 10:00 and 02.04. 08:00, the gap the report must name.
        const QDateTime retrieval(QDate(2025, 4, 2), QTime(9, 0), Qt::UTC);
        // The Archive closes at the brace, before the program opens the file.
        zelk::Archive a(zelk::parseArchiveTarget(archive));
        a.merge(session("12.03.2025 10:00:00", 1), retrieval.addDays(-21));
        a.merge(session("02.04.2025 08:00:00", 1), retrieval);
    }
    const QString pdf = tmp.path() + "/bericht.pdf";
    const Run r = runApp({"-Konsole", "-ArchivLaden", "Keller Nord", "-Von", "01.03.2025", "-Bis",
                          "30.04.2025", "-Archiv", archive, "-Bericht", pdf},
                         tmp.path(), tmp.path());
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    // On Windows the test skips here, after the run itself was checked.
    ZELK_NEEDS_PDFTOTEXT();
    // simplified() joins line breaks and runs of spaces of the layout, so phrases wrapped across
    // lines still match.
    const QString text = pdfText(pdf).simplified();
    QVERIFY2(!text.isEmpty(), "pdftotext (poppler-utils) fehlt oder scheitert");
    QVERIFY2(text.contains("Archiv, 01.03.2025 bis 30.04.2025"), qPrintable(text.left(600)));
    QVERIFY(text.contains("Lücken im Archiv"));
    QVERIFY(text.contains("Lücke im Archiv: Einträge zwischen 12.03.2025 10:00 und 02.04.2025 08:00 fehlen"));
}

// Malformed calls end with 2 before anything is opened; an unknown name is a failure (1).
void TestTextMode::archiveReadBackRefuses_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("rc");
    QTest::addColumn<QString>("message");
    // The rows with "-Archiv archiv.sqlite" read from the file the test creates empty beforehand;
    // "Keller Nord" is not in it.
    const QStringList call = {"-Konsole", "-ArchivLaden", "Keller Nord", "-Archiv", "archiv.sqlite"};
    // Dates must be written dd.MM.yyyy: "1.3.25" is refused with exit 2.
    QTest::newRow("bad date") << call + QStringList{"-Von", "1.3.25", "-Bis", "31.03.2025"} << 2
                              << "Ungültiges Datum für -Von";
    QTest::newRow("from after to") << call + QStringList{"-Von", "02.03.2025", "-Bis", "01.03.2025"} << 2
                                   << "-Von 02.03.2025 liegt nach -Bis 01.03.2025.";
    QTest::newRow("unknown name") << call + QStringList{"-Von", "01.03.2025", "-Bis", "31.03.2025"} << 1
                                  << "Im Archiv gibt es keine Steuerung „Keller Nord“.";
    // Called with "-K"; the expected failure is the missing archive file, exit 1.
    QTest::newRow("no archive file") << QStringList{"-K",         "-ArchivLaden", "Keller Nord",
                                                    "-Archiv",    "fehlt.sqlite", "-Von",
                                                    "01.03.2025", "-Bis",         "31.03.2025"}
                                     << 1 << "Die Datei gibt es nicht.";
}

// A read-back that prints only the summary counts the events in the archive instead of holding
// them: its lines are the same as those of a run that holds every event (-Ausgabe needs them),
// for every grain, across the clock changes and the year's end, with and without the limit check.
void TestTextMode::archiveSummaryAsFromEveryEvent_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("three years") << QStringList{"-Von", "01.01.2023", "-Bis", "31.12.2025"};
    // Limits written "min:max" ("19:30"), ":max" (":25") or as "kalt"; with -Streng a finding ends
    // with 3.
    QTest::newRow("three years, limit")
        << QStringList{"-Von", "01.01.2023", "-Bis", "31.12.2025", "-Grenzwert", "19:30"};
    QTest::newRow("a leap year, limit")
        << QStringList{"-Von", "01.01.2024", "-Bis", "31.12.2024", "-Grenzwert", ":25", "-Streng"};
    QTest::newRow("over the year's end") << QStringList{"-Von", "15.12.2023", "-Bis", "15.01.2024"};
    QTest::newRow("the autumn change")
        << QStringList{"-Von", "29.10.2023", "-Bis", "29.10.2023", "-Grenzwert", "kalt"};
    QTest::newRow("the spring change") << QStringList{"-Von", "31.03.2024", "-Bis", "31.03.2024"};
}

void TestTextMode::archiveSummaryAsFromEveryEvent() {
    QFETCH(QStringList, args);
    // The three-year archive is built once and shared by all rows through static objects; later
    // rows find the file and reuse it.
    static QTemporaryDir dir;
    static const QString archive = dir.filePath("jahre.sqlite");
    if (!QFile::exists(archive)) fillYears(archive);
    // A failed fill marks the test failed; the row then stops before running anything.
    if (QTest::currentTestFailed()) return;
    const QStringList call =
        QStringList{"-Konsole", "-ArchivLaden", "Keller Nord", "-Archiv", archive} + args;
    // Without -Ausgabe only the summary is printed; with it, every event is held for the exports.
    // Both runs must print the same lines, the second one more: "Gespeichert in <out>".
    const Run summary = runApp(call, dir.path(), dir.path());
    // One output folder per row, named by the data tag.
    const QString out = dir.filePath(QStringLiteral("ausgabe-%1").arg(QTest::currentDataTag()));
    const Run every = runApp(call + QStringList{"-Ausgabe", out}, dir.path(), dir.path());
    // 3 is allowed too: rows with -Streng may end with findings.
    QVERIFY2(every.rc == 0 || every.rc == 3, qPrintable(every.err));
    QCOMPARE(summary.rc, every.rc);
    QCOMPARE(summary.err, every.err);
    QCOMPARE(every.lines.last(), "Gespeichert in " + out);
    QCOMPARE(summary.lines, every.lines.mid(0, every.lines.size() - 1));
    int categories = 0;
    for (const QString& l : summary.lines)
        categories += kCategoryLine.match(l).hasMatch() ? 1 : 0;
    // More than one category line shows the summary counted the archive's events.
    QVERIFY2(categories > 1, qPrintable(summary.lines.join('\n')));
}

void TestTextMode::archiveReadBackRefuses() {
    QFETCH(QStringList, args);
    QFETCH(int, rc);
    QFETCH(QString, message);
    QTemporaryDir tmp;
    { zelk::Archive(zelk::parseArchiveTarget(tmp.path() + "/archiv.sqlite")); }
    const Run r = runApp(args, tmp.path(), tmp.path());
    QCOMPARE(r.rc, rc);
    QVERIFY(!QFile::exists(tmp.path() + "/fehlt.sqlite"));
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(!QFile::exists(tmp.path() + "/Zelk-Statistik/fehler.log"));
}

// A broken or unreachable archive: the summary stands, the failure goes to standard error, exit 1.
void TestTextMode::archiveFailureKeepsTheLoad_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("message");
    // A plain text file as archive target: not an SQLite database.
    QTest::newRow("not an archive") << "notizen.txt"
                                    << "keine SQLite-Datenbank";
    // Loopback only; nothing listens on port 1. A build without PostgreSQL says so instead.
    const QString noPostgres = zelk::postgresUnavailableText();
    QTest::newRow("server unreachable") << "postgresql://zelk@127.0.0.1:1/zelk"
                                        << (noPostgres.isEmpty() ? "lässt sich nicht öffnen" : noPostgres);
}

void TestTextMode::archiveFailureKeepsTheLoad() {
    QFETCH(QString, target);
    QFETCH(QString, message);
    SimController sim;
    QVERIFY(sim.listen());
    QTemporaryDir tmp;
    // Looks like CSV, not SQLite; it must come out byte for byte unchanged.
    const QByteArray notes("Zeitstempel;Ereignis\n");
    {
        QFile f(tmp.path() + "/notizen.txt");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(notes);
    }
    // The target "notizen.txt" is relative and resolves in the working folder tmp.
    const Run r = runApp({"-Konsole", "-Adresse", sim.hostPort(), "-Archiv", target}, tmp.path(), tmp.path());
    QCOMPARE(r.rc, 1);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // Only the program's own German lines: none of Qt's.
    for (const char* qt : {"Unable to free statement", "database not open", "QThreadStorage", "QSqlDatabase"})
        QVERIFY2(!r.err.contains(QLatin1String(qt)), qPrintable(r.err));
    // The controller's summary is printed before the archive fails: first the connection line,
    // last the log line or a category line.
    QVERIFY(r.lines.first().startsWith("Verbunden: "));
    QVERIFY(r.lines.last().startsWith("Log: ") || kCategoryLine.match(r.lines.last()).hasMatch());
    QCOMPARE(readAll(tmp.path() + "/notizen.txt"), notes);
    // Not a failure of the program: no report.
    QVERIFY(!QFile::exists(tmp.path() + "/Zelk-Statistik/fehler.log"));
}

// An archive this program never wrote (a version outside the known ones, a trigger of its own):
// merging into it or reading it back ends with 1 and a German message, the file unchanged.
void TestTextMode::craftedArchiveEndsWithOne_data() {
    QTest::addColumn<QString>("craft");
    QTest::addColumn<bool>("readBack");
    QTest::addColumn<QString>("message");
    // A stored version this program does not know.
    const QString negative = "UPDATE zelk_archiv SET version = -1";
    // A trigger of its own that rewrites temperatures on each event insert; it must be named in
    // the refusal.
    const QString trigger =
        "CREATE TRIGGER zelk_fix AFTER INSERT ON zelk_event BEGIN UPDATE zelk_temperature SET "
        "value = 20; END";
    QTest::newRow("negative version, merge") << negative << false
                                             << "Das Archiv hat Version -1, ist also kein "
                                                "Archiv dieses Programms";
    QTest::newRow("negative version, read back") << negative << true << "Das Archiv hat Version -1";
    QTest::newRow("trigger, merge")
        << trigger << false
        << "Das Archiv enthält fremde Objekte (Trigger „zelk_fix“) und wird nicht benutzt.";
}

void TestTextMode::craftedArchiveEndsWithOne() {
    QFETCH(QString, craft);
    QFETCH(bool, readBack);
    QFETCH(QString, message);
    SimController sim;
    QVERIFY(sim.listen());
    QTemporaryDir tmp;
    const QString archive = tmp.path() + "/archiv.sqlite";
    // A first run without changes creates a valid archive to alter.
    QCOMPARE(runApp({"-Konsole", "-Adresse", sim.hostPort(), "-MaxLog", "100", "-Archiv", archive},
                    tmp.path(), tmp.path())
                 .rc,
             0);
    {
        // Own named connection, closed at the brace before removeDatabase, so the file is free for
        // the program.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("craft"));
        db.setDatabaseName(archive);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY2(q.exec(craft), qPrintable(q.lastError().text()));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("craft"));
    // Snapshot of the altered file: the refused run must not change a byte.
    const QByteArray before = readAll(archive);
    // The read-back uses the simulator's name "Zelk-Control Sim"; the merge loads the same
    // controller again.
    const Run r = readBack ? runApp({"-Konsole", "-ArchivLaden", "Zelk-Control Sim", "-Von", "01.01.2024",
                                     "-Bis", "31.12.2024", "-Archiv", archive},
                                    tmp.path(), tmp.path())
                           : runApp({"-Konsole", "-Adresse", sim.hostPort(), "-Archiv", archive}, tmp.path(),
                                    tmp.path());
    QCOMPARE(r.rc, 1);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QCOMPARE(readAll(archive), before);
}

// -Bilder writes each tab's image next to its CSV file, named like the CSV file, 1280 x 720,
// with the window's default choices, and needs no display even where the environment names one.
void TestTextMode::imagesBesideCsv() {
    SimController sim;
    QVERIFY(sim.listen());
    QTemporaryDir tmp;
    const QString out = tmp.path() + "/bilder";
    // The display variables are removed and xcb demanded, so the run fails if -Bilder needs a
    // display.
    const Run r = runApp({"-Konsole", "-Adresse", sim.hostPort(), "-Ausgabe", out, "-Bilder"}, tmp.path(),
                         QString(), [](QProcessEnvironment& env) {
                             env.remove("DISPLAY");
                             env.remove("WAYLAND_DISPLAY");
                             env.insert("QT_QPA_PLATFORM", "xcb");
                         });
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    QCOMPARE(r.lines.last(), "Gespeichert in " + out);
    // Counts pixels of exactly colour c; smoothed edges in other shades are not counted.
    const auto count = [](const QImage& img, const QColor& c) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelColor(x, y) == c) ++n;
        return n;
    };
    // Each chart in its colours (counts blue, log green, a gap band in every simulated
    // temperature day), with the logo in the corner.
    const QList<QPair<QString, QColor>> images{{"spuelstatistik_d", QColor(46, 117, 182)},
                                               {"temperaturstatistik_d", QColor(236, 236, 236)},
                                               {"logfile", QColor(84, 150, 80)}};
    // Each chart needs its CSV and a 1280 × 720 PNG with more than 500 pixels of its colour; the
    // point 20 right and 40 down from (1164, 14), in the logo's corner, must not be white.
    for (const auto& [base, colour] : images) {
        QVERIFY(QFile::exists(out + "/" + base + ".csv"));
        const QImage img(out + "/" + base + ".png", "PNG");
        QVERIFY2(!img.isNull(), qPrintable(base));
        QCOMPARE(img.size(), QSize(1280, 720));
        QVERIFY2(count(img, colour) > 500, qPrintable(base));
        QVERIFY(img.pixelColor(1164 + 20, 14 + 40) != QColor(Qt::white));
    }
    // Exactly three PNGs in the folder.
    QCOMPARE(QDir(out).entryList({"*.png"}).size(), 3);

    // Without the switch: the CSV files only.
    const QString plain = tmp.path() + "/ohne";
    // The same controller without -Bilder: CSV files, no PNG.
    QCOMPARE(runApp({"-Konsole", "-Adresse", sim.hostPort(), "-Ausgabe", plain}, tmp.path()).rc, 0);
    QVERIFY(QFile::exists(plain + "/logfile.csv"));
    QCOMPARE(QDir(plain).entryList({"*.png"}), QStringList());
}

void TestTextMode::controllerFlowFailures_data() {
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<bool>("outputIsFile");
    QTest::addColumn<int>("linesBefore");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("place"); // the "Ort:" line; empty: not checked
    // Unreachable: nothing is printed before the failure. Output a file: the connection line comes
    // first, then the export fails.
    QTest::newRow("unreachable") << false << false << 0 << "Verbindung abgelehnt"
                                 << "Textmodus: Verbinden"
                                 << "";
    // The message names the full path ("%1": the file in the temporary folder, as the system writes it).
    QTest::newRow("output is a file") << true << true << 1 << "Die Datei „%1“ kann nicht geschrieben werden: "
                                      << "Textmodus: Export"
                                      << "Ort: writeUtf8\r\n";
}

void TestTextMode::controllerFlowFailures() {
    QFETCH(bool, reachable);
    QFETCH(bool, outputIsFile);
    QFETCH(int, linesBefore);
    QFETCH(QString, message);
    QFETCH(QString, step);
    QFETCH(QString, place);
    QTemporaryDir tmp;
    // Fills %1 with the path of the first export inside the file used as folder, in native
    // separators, so backslashes on Windows.
    if (message.contains(QLatin1String("%1")))
        message = message.arg(QDir::toNativeSeparators(tmp.path() + "/eine-datei/spuelstatistik_d.csv"));
    SimController sim;
    QString host;
    if (reachable) {
        QVERIFY(sim.listen());
        host = sim.hostPort();
    } else {
        // Port 0 yields a free loopback port; the server closes at the end of the block, so
        // nothing listens there when the program connects.
        QTcpServer s; // a port on which nothing listens
        QVERIFY(s.listen(QHostAddress::LocalHost, 0));
        host = QStringLiteral("127.0.0.1:%1").arg(s.serverPort());
    }
    QStringList args{"-Konsole", "-Adresse", host};
    if (outputIsFile) {
        const QString file = tmp.path() + "/eine-datei";
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        args << "-Ausgabe" << file;
    }
    const Run r = runApp(args, tmp.path());
    QCOMPARE(r.rc, 1);
    const QString log = fehlerLog(tmp.path());
    QVERIFY2(log.contains(message), qPrintable(log));
    QVERIFY2(log.contains(step), qPrintable(log));
    // No function name of a lambda appears in the report.
    QVERIFY2(!log.contains("operator()"), qPrintable(log));
    if (!place.isEmpty()) QVERIFY2(log.contains(place), qPrintable(log));
    // The report text reaches the user on one of the two channels.
    QVERIFY(r.err.contains(message) || r.lines.join('\n').contains(message)); // the report is printed
    if (linesBefore == 0) {
        QCOMPARE(r.lines, QStringList());
    } else {
        QVERIFY(r.lines.first().startsWith("Verbunden: "));
        QVERIFY(!r.lines.join('\n').contains("Gespeichert in"));
    }
}

// A controller's name reaches the terminal without its control characters; the exported
// session keeps the name as the controller sent it.
void TestTextMode::controlCharactersNotPrinted_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("printed");
    QTest::newRow("ESC") << QString("A\u001b[31mB") << "A?[31mB";
    QTest::newRow("CR LF forging a line")
        << QString("A\r\nVerbunden: gefaelscht") << "A??Verbunden: gefaelscht";
    QTest::newRow("NUL") << QString("A") + QChar(0) + "B"
                         << "A?B";
    QTest::newRow("DEL") << QString("A\u007fB") << "A?B";
    QTest::newRow("C1 NEL") << QString("A\u0085B") << "A?B";
    QTest::newRow("C1 CSI") << QString("A\u009b2JB") << "A?2JB";
    QTest::newRow("TAB kept") << QString("A\tB") << "A\tB";
    QTest::newRow("umlauts kept") << QString("Spülküche Süd ß") << "Spülküche Süd ß";
}

void TestTextMode::controlCharactersNotPrinted() {
    QFETCH(QString, name);
    QFETCH(QString, printed);
    SimOptions o;
    o.name = name;
    SimController sim(o);
    QVERIFY(sim.listen());
    QTemporaryDir tmp;
    const Run r =
        runApp({"-Konsole", "-Adresse", sim.hostPort(), "-MaxLog", "0", "-Ausgabe", tmp.path() + "/aus"},
               tmp.path());
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    QCOMPARE(r.lines.first(), "Verbunden: " + printed + " (" + sim.hostPort() + ")");
    // Exactly one connection line: the name's second part stays on the first line.
    QCOMPARE(r.lines.filter("Verbunden:").size(), 1);
    // mid(3) skips the UTF-8 byte order mark before parsing the JSON.
    const QJsonDocument session = QJsonDocument::fromJson(readAll(tmp.path() + "/aus/sitzung.json").mid(3));
    QCOMPARE(session.object().value("name").toString(), name);
}

// The same for the failure report on standard error; fehler.log keeps the text.
void TestTextMode::failureReportWithoutControlCharacters() {
#ifdef _WIN32
    QSKIP("Windows lässt keine Steuerzeichen in Dateinamen zu");
#endif
    QTemporaryDir tmp;
    // A file name holding ESC and the C1 character U+009B; the content matches no known format, so
    // the run fails and the name reaches the report.
    const QString file = tmp.path() + "/x\u001b[2Jy\u009b.csv";
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("etwas;anderes\r\n1;2\r\n");
    }
    const Run r = runApp({"-Konsole", "-Datei", file}, tmp.path());
    QCOMPARE(r.rc, 1);
    // The terminal shows "?" in place of each control character, while fehler.log keeps the name
    // exact.
    QVERIFY2(r.err.contains("x?[2Jy?.csv"), qPrintable(r.err));
    QVERIFY(!r.err.contains(QChar(0x1b)) && !r.err.contains(QChar(0x9b)));
    QVERIFY2(fehlerLog(tmp.path()).contains("x\u001b[2Jy\u009b.csv"), qPrintable(fehlerLog(tmp.path())));
}

// The window without a usable display goes through the failure trap like any other failure.
void TestTextMode::windowWithoutDisplay_data() {
    QTest::addColumn<QString>("platform"); // "" = QT_QPA_PLATFORM unset
    QTest::addColumn<QString>("reason");
    QTest::newRow("no display, no platform") << ""
                                             << "keine Anzeige";
    QTest::newRow("xcb without display") << "xcb"
                                         << "keine Anzeige";
    QTest::newRow("unknown platform") << "nonexistent"
                                      << "„nonexistent“";
    // A ";"-separated list of platforms is named whole when none of them works.
    QTest::newRow("unknown platforms as fallbacks") << "nichts;auchnicht"
                                                    << "„nichts;auchnicht“";
}

void TestTextMode::windowWithoutDisplay() {
    QFETCH(QString, platform);
    QFETCH(QString, reason);
#ifdef _WIN32
    if (reason == QLatin1String("keine Anzeige")) QSKIP("Unter Windows gibt es immer eine Anzeige");
#endif
    QTemporaryDir tmp;
    // No -Konsole: the program tries to open its window.
    const Run r = runApp({"-Netz", "127.0.0.1/24"}, tmp.path(), QString(), [&](QProcessEnvironment& env) {
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        if (platform.isEmpty())
            env.remove("QT_QPA_PLATFORM");
        else
            env.insert("QT_QPA_PLATFORM", platform);
    });
    QCOMPARE(r.rc, 1);
    QVERIFY2(r.err.startsWith("Das Fenster kann nicht geöffnet werden"), qPrintable(r.err));
    QVERIFY2(r.err.section('\n', 0, 0).contains(reason), qPrintable(r.err));
    QVERIFY2(r.err.contains("-Konsole"), qPrintable(r.err)); // the way out without a display
    QString log = fehlerLog(tmp.path());
    // The report may begin with a byte order mark, read as U+FEFF; it is dropped before comparing
    // with the first line of standard error.
    if (log.startsWith(QChar(0xfeff))) log.remove(0, 1);
    QVERIFY2(log.startsWith(r.err.section('\n', 0, 0)), qPrintable(log));
}

void TestTextMode::fileFlow() {
    QTemporaryDir tmp;
    // Files of each kind, empty ones and ones without a period or valid readings among them; paths
    // are relative to the fixtures folder, the run's working folder.
    const QStringList files{"textmode/spuelstatistik_d_20240501_1403.csv",
                            "textmode/spuel_ohne_zeitraum.csv",
                            "textmode/spuelstatistik_m_leer.csv",
                            "textmode/temperaturstatistik_d_20240501_1403.csv",
                            "textmode/temp_ohne_messwerte.csv",
                            "textmode/logfile.csv",
                            "textmode/log_leer.csv"};
    // -Datei wins over -Suchen and -Adresse: neither a search nor a request is made.
    const Run r = runApp({"-Konsole", "-Suchen", "-Adresse", "127.0.0.1:1", "-Datei", files.join(',')},
                         tmp.path(), ZELK_FIXTURES);
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    // One line per file in the given order, named as given, numbers with decimal comma.
    const QStringList expected{
        "textmode/spuelstatistik_d_20240501_1403.csv: Spuelstatistik, 3 Zeilen, Modus 'd', Summe 31,5",
        "textmode/spuel_ohne_zeitraum.csv: Spuelstatistik, 2 Zeilen, Modus '', Summe 7",
        "textmode/spuelstatistik_m_leer.csv: Spuelstatistik, 0 Zeilen, Modus 'm', Summe 0",
        "textmode/temperaturstatistik_d_20240501_1403.csv: Temperatur, 4 Werte, min 19,0 max 21,5 mittel "
        "20,6",
        "textmode/temp_ohne_messwerte.csv: Temperatur, 2 Werte, keine gueltigen Messwerte",
        "textmode/logfile.csv: Log, 3 Eintraege, neuester 01.05.2024 08:15:00",
        "textmode/log_leer.csv: Log, 0 Eintraege",
    };
    QCOMPARE(r.lines, expected);
}

void TestTextMode::fileFlowFailsOnBadFile() {
    QTemporaryDir tmp;
    const Run r =
        runApp({"-Konsole", "-Datei", "textmode/logfile.csv,textmode/unbekannt.csv,textmode/log_leer.csv"},
               tmp.path(), ZELK_FIXTURES);
    // Files are read in order and the run stops at the unknown one: the first file is printed, the
    // third never.
    QCOMPARE(r.rc, 1);
    QCOMPARE(r.lines.first(),
             QStringLiteral("textmode/logfile.csv: Log, 3 Eintraege, neuester 01.05.2024 08:15:00"));
    QVERIFY(!r.lines.join('\n').contains("log_leer"));
    QVERIFY(fehlerLog(tmp.path()).contains("Unbekanntes Dateiformat: unbekannt.csv"));
}

// Rows that could not be read are counted on the file's line; a file that went through a spreadsheet
// with the wrong settings stops the run with the reason and what to do.
void TestTextMode::fileFlowReportsSkippedRowsAndRefusals() {
    QTemporaryDir tmp;
    const Run r = runApp({"-Konsole", "-Datei",
                          "files/tabellenkalkulation/spuel_tausender.csv,files/tabellenkalkulation/"
                          "temp_komma_getrennt.csv,textmode/log_leer.csv"},
                         tmp.path(), ZELK_FIXTURES);
    QCOMPARE(r.rc, 1);
    // The file with thousands separators loads with one row skipped; the comma-separated
    // temperature file stops the run, so the third file prints nothing.
    QCOMPARE(r.lines, QStringList{"files/tabellenkalkulation/spuel_tausender.csv: Spuelstatistik, 3 Zeilen, "
                                  "Modus 'y', Summe 1234581,195, 1 Zeilen uebersprungen"});
    QVERIFY2(
        r.err.startsWith("Die Datei „temp_komma_getrennt.csv“ wird nicht geladen.\nZeile 2 hat mehr Felder "
                         "als die Kopfzeile. Wurde das Komma beim Öffnen"),
        qPrintable(r.err));
}

void TestTextMode::fileFlowNamesPath_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder with a slash") << "folder";
    QTest::newRow("FIFO") << "fifo";
}

void TestTextMode::fileFlowNamesPath() {
    QFETCH(QString, kind);
    QTemporaryDir tmp;
    // A path ending in "/" names the temporary folder itself.
    QString path = tmp.path() + "/";
    if (kind == "fifo") {
#ifdef _WIN32
        QSKIP("FIFOs gibt es unter Windows nicht");
#else
        path = tmp.path() + "/rohr.csv";
        // Opening a FIFO for reading would wait for a writer; the run must fail with the
        // not-a-regular-file message instead.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
#endif
    }
    const Run r = runApp({"-Konsole", "-Datei", path}, tmp.path());
    QCOMPARE(r.rc, 1);
    QVERIFY2(
        fehlerLog(tmp.path())
            .startsWith(
                QStringLiteral("„%1“ ist keine reguläre Datei.\r\n").arg(QDir::toNativeSeparators(path))),
        qPrintable(fehlerLog(tmp.path())));
}

// -Ausgabe into a full disk that holds older exports: the run fails, names the system's reason and
// keeps the older files whole.
void TestTextMode::exportToFullDisk() {
#ifdef _WIN32
    QSKIP("braucht Linux: kleines tmpfs in einem eigenen Namensraum (unshare)");
#endif
    // `unshare -rm true` succeeds only where an unprivileged user and mount namespace can be made;
    // elsewhere the test skips.
    if (QProcess::execute(QStringLiteral("unshare"), {"-rm", "true"}) != 0)
        QSKIP("Kein eigener Namensraum für ein kleines tmpfs erlaubt");
    SimController sim;
    QVERIFY(sim.listen());
    QTemporaryDir tmp;
    const QString out = tmp.path() + "/voll";
    QVERIFY(QDir().mkdir(out));
    // Mount, put the older exports in, fill the rest, run, then copy out what is left.
    const QString script = QStringLiteral("mount -t tmpfs -o size=64k,mode=0700 tmpfs \"$1\" || exit 77\n"
                                          "for f in spuelstatistik_d.csv temperaturstatistik_d.csv "
                                          "logfile.csv sitzung.json; do printf alt > \"$1/$f\"; done\n"
                                          "cat /dev/zero > \"$1/fuellung\" 2>/dev/null\n"
                                          "out=\"$1\"; copy=\"$2\"; shift 2\n"
                                          "\"$@\"; rc=$?\n"
                                          "cat \"$out/spuelstatistik_d.csv\" > \"$copy/nachher.csv\"\n"
                                          "ls -A \"$out\" > \"$copy/liste.txt\"\n"
                                          "exit $rc\n");
    // The script runs with $1 = out and $2 = tmp, then the program and its arguments; a failed
    // mount exits 77, which becomes a skip. The tmpfs exists only inside the namespace, so results
    // are copied to tmp before the shell ends.
    const Run r = runProgram(QStringLiteral("unshare"),
                             {"-rm", "sh", "-c", script, "sh", out, tmp.path(), ZELK_APP, "-Konsole",
                              "-Adresse", sim.hostPort(), "-Ausgabe", out},
                             tmp.path());
    if (r.rc == 77) QSKIP("tmpfs lässt sich nicht einhängen");
    QCOMPARE(r.rc, 1);
    QVERIFY(r.lines.first().startsWith("Verbunden: "));
    QVERIFY(!r.lines.join('\n').contains("Gespeichert in"));
    const QString log = fehlerLog(tmp.path());
    // The first export that fails is the rinse file; the message names the path and the program's
    // reason for a full disk.
    QVERIFY2(log.startsWith(
                 QStringLiteral("Die Datei „%1/spuelstatistik_d.csv“ kann nicht geschrieben werden: %2\r\n")
                     .arg(out, QStringLiteral("Datenträger voll"))),
             qPrintable(log));
    // The older export still holds its three bytes.
    QCOMPARE(readAll(tmp.path() + "/nachher.csv"), QByteArray("alt"));
    // No leftover files: exactly the four older exports and the filler.
    QCOMPARE(QString::fromUtf8(readAll(tmp.path() + "/liste.txt")).split('\n', Qt::SkipEmptyParts),
             (QStringList{"fuellung", "logfile.csv", "sitzung.json", "spuelstatistik_d.csv",
                          "temperaturstatistik_d.csv"}));
}

void TestTextMode::searchFlow() {
    // The search always probes port 80; loopback addresses on port 80 need the right to bind there.
    SimOptions a;
    a.name = QStringLiteral("Filter 1");
    a.webver = QStringLiteral("1.2");
    a.swver = QStringLiteral("3.4");
    SimOptions b;
    b.name = QStringLiteral("Ein sehr langer Name der Steuerung im Keller");
    SimController simA(a), simB(b);
    // listen returns the port it got; anything but 80 means address or port cannot be had here.
    if (simA.listen(QHostAddress("127.0.0.11"), 80) != 80 ||
        simB.listen(QHostAddress("127.0.0.23"), 80) != 80)
        QSKIP("Port 80 auf 127.0.0.x nicht verfügbar (nur als root im eigenen Netzwerk-Namensraum)");
#ifdef Q_OS_WIN
    // Under Wine every socket costs a round trip to the wineserver: on a busy machine a whole /24
    // of refused probes can keep an answer past the probe's second.
    const QString net = QStringLiteral("127.0.0.1/27");
#else
    const QString net = QStringLiteral("127.0.0.1/24");
#endif
    QTemporaryDir tmp;
    // With -Suchen the -Adresse is not loaded: the output holds only the search lines.
    const Run r = runApp({"-Konsole", "-Suchen", "-Netz", net, "-Adresse", "127.0.0.1:1"}, tmp.path());
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    QCOMPARE(r.lines.size(), 4);
    QCOMPARE(r.lines[0], QStringLiteral("Suche in %1 ...").arg(net));
    // Answers may arrive in either order, so they are sorted. Columns: address padded to 17, name
    // to 29 (a longer name pushes the rest right), "Web <version>" to 13, then the firmware.
    QStringList devices = r.lines.mid(1, 2);
    devices.sort();
    QCOMPARE(devices[0],
             QStringLiteral("127.0.0.11       Filter 1                     Web 1.2      Firmware 3.4"));
    QCOMPARE(
        devices[1],
        QStringLiteral(
            "127.0.0.23       Ein sehr langer Name der Steuerung im Keller Web 1.4.2    Firmware 2.7.0"));
    QCOMPARE(r.lines[3], QStringLiteral("2 Steuerung(en) gefunden."));
    // Only the identity and version paths are requested during a search.
    for (const QString& path : simA.requestLog())
        QVERIFY(path == "/zelkid" || path == "/version");
}

// Nothing answers on these two loopback addresses: the count, then what to try next.
void TestTextMode::searchFindsNothing() {
    QTemporaryDir tmp;
    const Run r = runApp({"-Konsole", "-Suchen", "-Netz", "127.0.0.201/30"}, tmp.path());
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    QCOMPARE(r.lines,
             (QStringList{"Suche in 127.0.0.201/30 ...", "0 Steuerung(en) gefunden.",
                          "Hinweis: Ist die Steuerung im selben Netz? Sonst ein anderes Netz mit -Netz "
                          "angeben oder sie direkt laden: -Konsole -Adresse <IP>"}));
}

// Calls that cannot run: what is wrong, the usage line, where all calls are; exit code 2 and no
// request. -Hilfe is the help.
void TestTextMode::malformedCalls_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("rc");
    QTest::addColumn<QStringList>("out"); // standard output, line by line
    QTest::addColumn<QString>("err");     // standard error, whole
    const QString usage = QStringLiteral("Aufruf: -Konsole -Adresse <IP> [-Ausgabe <Ordner>] [-MaxLog n]");
    const QString more = QStringLiteral("Alle Aufrufe: zelk-statistik --help\n");
    const QString hint =
        QStringLiteral("Parameter beginnen mit einem Bindestrich, z. B. -Konsole -Adresse 192.168.178.50\n");
    // The usage line stays alone on standard output, as before.
    QTest::newRow("mode missing") << QStringList{"-Konsole"} << 2 << QStringList{usage}
                                  << "Es fehlt -Adresse, -Datei oder -Suchen.\n" + more;
    QTest::newRow("mode missing, with an output folder")
        << QStringList{"-Konsole", "-Ausgabe", "aus", "-Netz", "127.0.0.1/24"} << 2 << QStringList{usage}
        << "Es fehlt -Adresse, -Datei oder -Suchen.\n" + more;
    // Double-dash options are unknown: the hint about single dashes follows the error.
    QTest::newRow("--konsole") << QStringList{"--konsole", "--adresse", "127.0.0.1:1"} << 2 << QStringList{}
                               << "Unerwartetes Argument: --konsole\n" + hint + usage + "\n" + more;
    QTest::newRow("-Name=Wert") << QStringList{"-Konsole", "-Adresse=127.0.0.1:1"} << 2 << QStringList{}
                                << "Wert mit Leerzeichen angeben, nicht mit „=“: -Adresse=127.0.0.1:1\n" +
                                       hint + usage + "\n" + more;
    // An empty entry between commas is refused; the address list and single addresses exclude each
    // other.
    QTest::newRow("empty address among several")
        << QStringList{"-Konsole", "-Adresse", "127.0.0.2:1,,127.0.0.3:1"} << 2 << QStringList{}
        << "Leere Adresse in -Adresse \"127.0.0.2:1,,127.0.0.3:1\" – Adressen durch Kommas trennen, z. B. "
           "-Adresse 192.168.178.50,192.168.178.51.\n" +
               usage + "\n" + more;
    QTest::newRow("address list and address")
        << QStringList{"-Konsole", "-Adressliste", "liste.txt", "-Adresse", "127.0.0.2:1"} << 2
        << QStringList{}
        << "-Adresse und -Adressliste zusammen: bitte nur eines angeben.\n" + usage + "\n" + more;
    QTest::newRow("negative -MaxLog")
        << QStringList{"-Konsole", "-Adresse", "127.0.0.1:1", "-MaxLog", "-5"} << 2 << QStringList{}
        << "Ungültiger Wert für -MaxLog: \"-5\" ist negativ; erlaubt sind ganze Zahlen ab 0.\n" + usage +
               "\n" + more;
}

void TestTextMode::malformedCalls() {
    QFETCH(QStringList, args);
    QFETCH(int, rc);
    QFETCH(QStringList, out);
    QFETCH(QString, err);
    QTemporaryDir tmp;
    const Run r = runApp(args, tmp.path());
    QCOMPARE(r.rc, rc);
    QCOMPARE(r.lines, out);
    // Standard error must match exactly: message, hint when given, usage line, pointer to --help.
    QCOMPARE(r.err, err);
    // Malformed calls write no failure report.
    QVERIFY(!QFile::exists(tmp.path() + "/Zelk-Statistik/fehler.log"));
}

void TestTextMode::hilfeIsHelp() {
    QTemporaryDir tmp;
    const Run help = runApp({"--help"}, tmp.path());
    QCOMPARE(help.rc, 0);
    QVERIFY(help.lines.size() > 10);
    QVERIFY(help.lines.contains("Exit-Codes:"));
    // -Hilfe in either case, even beside -Konsole, prints the same help as --help with exit 0 and
    // nothing on standard error.
    for (const QStringList& args : {QStringList{"-Hilfe"}, QStringList{"-hilfe", "-Konsole"}}) {
        const Run r = runApp(args, tmp.path());
        QCOMPARE(r.rc, 0);
        QCOMPARE(r.lines, help.lines);
        QCOMPARE(r.err, QString());
    }
}

void TestTextMode::failureReportForPeople_data() {
    QTest::addColumn<QString>("fault"); // refused, outputIsFile, emptyFile
    // %1 the temporary folder as given, %2 the controller, %3 the file written, as the system writes it
    QTest::addColumn<QString>("message");
    QTest::newRow("connection refused")
        << "refused"
        << "Keine Antwort von %2/zelkid: Verbindung abgelehnt\n"
           "Stimmt die IP-Adresse? Ist die Weboberfläche im Browser erreichbar?\n";
    QTest::newRow("-Ausgabe names a file")
        << "outputIsFile"
        << "Die Datei „%3“ kann nicht geschrieben werden: ein Teil des Pfads "
           "ist kein Ordner\n-Ausgabe „%1/eine-datei“ ist eine Datei, kein Ordner.\n";
    QTest::newRow("empty file named with its path") << "emptyFile"
                                                    << "Die Datei ist leer.\nDatei: „%1/a/leer.csv“\n";
}

void TestTextMode::failureReportForPeople() {
    QFETCH(QString, fault);
    QFETCH(QString, message);
    QTemporaryDir tmp;
    SimController sim;
    QStringList args{"-Konsole"};
    QString host;
    if (fault == "refused") {
        QTcpServer s; // a port on which nothing listens
        QVERIFY(s.listen(QHostAddress::LocalHost, 0));
        host = QStringLiteral("127.0.0.1:%1").arg(s.serverPort());
        args << "-Adresse" << host;
    } else if (fault == "outputIsFile") {
        QVERIFY(sim.listen());
        // The file exists, empty, when the program runs and is told to use it as output folder.
        QFile f(tmp.path() + "/eine-datei");
        QVERIFY(f.open(QIODevice::WriteOnly));
        args << "-Adresse" << sim.hostPort() << "-MaxLog"
             << "0"
             << "-Ausgabe" << f.fileName();
    } else {
        // An empty file in a subfolder, so the message shows its path.
        QVERIFY(QDir(tmp.path()).mkdir("a"));
        QFile f(tmp.path() + "/a/leer.csv");
        QVERIFY(f.open(QIODevice::WriteOnly));
        args << "-Datei" << f.fileName();
    }
    const Run r = runApp(args, tmp.path());
    QCOMPARE(r.rc, 1);
    // Placeholders filled as the data column describes; host stays empty except in the refused
    // row.
    message.replace("%3", QDir::toNativeSeparators(tmp.path() + "/eine-datei/spuelstatistik_d.csv"))
        .replace("%1", tmp.path())
        .replace("%2", host);
    const QString log = tmp.path() + "/Zelk-Statistik/fehler.log";
    // The message and where the details are; Ort, Schritt and Art only in the file.
    QCOMPARE(r.err, message + "Einzelheiten: " + QDir::toNativeSeparators(log) + "\n");
    const QByteArray bytes = readAll(log);
    // The file starts with a byte order mark and the same message with CR LF line ends.
    QVERIFY2(bytes.startsWith("\xEF\xBB\xBF" + QString(message).replace("\n", "\r\n").toUtf8()),
             bytes.constData());
    QVERIFY(bytes.contains("\r\nOrt: ") && bytes.contains("\r\nSchritt: ") && bytes.contains("\r\nArt: "));
    // The copy that outlives the temporary folder: in the state folder given on Linux, in the local
    // application data on Windows (which follow no variable).
#ifdef _WIN32
    const QString kept = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#else
    const QString kept = tmp.path() + "/state";
#endif
    // The kept copy must be the same bytes.
    QCOMPARE(readAll(kept + "/Zelk-Statistik/fehler.log"), bytes);
}

void TestTextMode::searchFlowBadNetwork() {
    QTemporaryDir tmp;
    // /31 lies outside the allowed prefix lengths: the search line is printed, then the run fails
    // with exit 1.
    const Run r = runApp({"-Konsole", "-Suchen", "-Netz", "127.0.0.1/31"}, tmp.path());
    QCOMPARE(r.rc, 1);
    QCOMPARE(r.lines.first(), QStringLiteral("Suche in 127.0.0.1/31 ..."));
    QVERIFY(!r.lines.join('\n').contains("gefunden"));
    QVERIFY(fehlerLog(tmp.path()).contains(QStringLiteral("Ungültige Präfixlänge (8 bis 30).")));
}

void TestTextMode::checkLines_data() {
    // {T}: a maximum just below the warmest reading; {N}: valid readings, {K}: those above {T}.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("expected"); // regular expressions, one per check line
    QTest::addColumn<int>("rc");
    const QString note = QRegularExpression::escape("  (nur Spuelungen der Steuerung gezaehlt; Wasser, das "
                                                    "an Zapfstellen entnommen wird, ist nicht erfasst)");
    // "kalt" uses a fixed maximum of 25,0 C.
    QTest::newRow("cold water, nothing above")
        << QStringList{"-Grenzwert", "kalt", "-Streng"}
        << QStringList{"^Grenzwert Kaltwasser \\(max 25,0 C\\): 0 von {N} Werten darueber$"} << 0;
    // ":{T}" sets only a maximum; "{T}:" only a minimum, here written joined to the switch as
    // "-Grenzwert:{T}:".
    QTest::newRow("a finding exits 0 without -Streng")
        << QStringList{"-Grenzwert", ":{T}"}
        << QStringList{"^Grenzwert eigener Bereich \\(max {T},0 C\\): {K} von {N} Werten darueber, laengste "
                       "Phase \\d+ h$"}
        << 0;
    QTest::newRow("a finding exits 3 with -Streng")
        << QStringList{"-Streng", "-Grenzwert:{T}:"}
        << QStringList{"^Grenzwert eigener Bereich \\(min {T},0 C\\): \\d+ von {N} Werten darunter, laengste "
                       "Phase \\d+ h$"}
        << 3;
    // A stagnation line is followed by the note that only the controller's rinses are counted.
    QTest::newRow("stagnation over one hour")
        << QStringList{"-Stagnation", "1", "-Streng"}
        << QStringList{"^Stagnation \\(1 h\\): laengste Pause (mindestens )?\\d+ h( \\d+ min)?( \\d+ s)? - "
                       "ueber dem "
                       "Grenzwert( \\(davon .+ ohne Log-Eintraege - Steuerung womoeglich aus\\))?$",
                       note}
        << 3;
    QTest::newRow("no stagnation over 72 h")
        << QStringList{"-Stagnation", "72", "-Streng"}
        << QStringList{"^Stagnation \\(72 h\\): laengste Pause (mindestens )?\\d+ (h|min).* - keine Pause "
                       "ueber 72 h$",
                       note}
        << 0;
    QTest::newRow("none of them: nothing more") << QStringList{"-MaxLog", "300"} << QStringList{} << 0;
}

void TestTextMode::checkLines() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, expected);
    SimController sim(upToNow());
    QVERIFY(sim.listen());
    int valid = 0, above = 0;
    double warmest = -1000;
    const QJsonArray values = sim.temp("d")["values"].toArray();
    // Readings at -100 or below count as absent.
    for (const QJsonValue& v : values)
        if (v.toDouble() > -100) {
            ++valid;
            warmest = std::max(warmest, v.toDouble());
        }
    // t is one below the floor of the warmest reading, e.g. 23.7 gives t = 22, so at least one
    // reading lies above and the maximum check has a finding.
    const int t = int(std::floor(warmest)) - 1;
    for (const QJsonValue& v : values)
        above += v.toDouble() > t ? 1 : 0;
    auto fill = [&](QString x) {
        return x.replace("{T}", QString::number(t))
            .replace("{N}", QString::number(valid))
            .replace("{K}", QString::number(above));
    };
    QStringList full{"-Konsole", "-Adresse", sim.hostPort()};
    for (const QString& a : args)
        full << fill(a);
    QTemporaryDir tmp;
    const Run r = runApp(full, tmp.path());
    // Exit 1 means a failure; standard error is shown.
    QVERIFY2(r.rc != 1, qPrintable(r.err));
    QTEST(r.rc, "rc");
    const QStringList got = checkLinesOf(r.lines);
    // As many check lines as patterns, each matched in order after the numbers are filled in.
    QCOMPARE(got.size(), expected.size());
    for (int i = 0; i < got.size(); ++i)
        QVERIFY2(QRegularExpression(fill(expected[i])).match(got[i]).hasMatch(), qPrintable(got[i]));
    // The summary before the checks is the same as without them.
    QVERIFY(r.lines[1].startsWith("Spuelungen (30 Tage): "));
}

void TestTextMode::checkLinesAfterFiles() {
    QTemporaryDir tmp;
    const Run r =
        runApp({"-Konsole", "-Datei", "textmode/temperaturstatistik_d_20240501_1403.csv,textmode/logfile.csv",
                "-Grenzwert", ":20", "-Stagnation", "24", "-Streng"},
               tmp.path(), ZELK_FIXTURES);
    // -Streng with a finding ends with 3; the first two lines are the two files' own.
    QCOMPARE(r.rc, 3);
    // Hourly from the file name's range; the absent reading ends the run; the log's newest entry
    // stands in for the time of retrieval, and its first entry lies 26 h before its first rinse.
    QCOMPARE(r.lines.mid(2),
             (QStringList{
                 "Grenzwert eigener Bereich (max 20,0 C): 2 von 3 Werten darueber, laengste Phase 2 h",
                 "Stagnation (24 h): laengste Pause mindestens 26 h 15 min - ueber dem Grenzwert",
                 "  (nur Spuelungen der Steuerung gezaehlt; Wasser, das an Zapfstellen entnommen wird, "
                 "ist nicht erfasst)",
             }));
}

// Load, save the session, load the session: the same check lines, report rows and exit code.
void TestTextMode::savedSessionChecksAlike() {
    SimController sim(upToNow());
    QVERIFY(sim.listen());
    QTemporaryDir tmp;
    const QStringList checks{"-Grenzwert", ":20", "-Stagnation", "1", "-Streng"};
    const Run first = runApp(QStringList{"-Konsole", "-Adresse", sim.hostPort(), "-Ausgabe",
                                         tmp.path() + "/out", "-Bericht", tmp.path() + "/a.pdf"} +
                                 checks,
                             tmp.path());
    // The first load exports the session and writes a report, with both checks.
    QVERIFY2(first.rc != 1, qPrintable(first.err));
    // Later than the load: the pause up to the retrieval must not grow with the time of loading.
    QTest::qWait(1100);
    const Run again = runApp(QStringList{"-Konsole", "-Datei", tmp.path() + "/out/sitzung.json", "-Bericht",
                                         tmp.path() + "/b.pdf"} +
                                 checks,
                             tmp.path());
    QVERIFY2(again.rc != 1, qPrintable(again.err));
    // Reloading the saved session must give the same exit code, and with these checks that code
    // must be 3.
    QCOMPARE(again.rc, first.rc);
    QCOMPARE(first.rc, 3);
    const auto checkLines = [](const QStringList& lines) {
        return checkLinesOf(lines).filter(QRegularExpression("^(Grenzwert|Stagnation) "));
    };
    QCOMPARE(checkLines(again.lines), checkLines(first.lines));
    QCOMPARE(checkLines(first.lines).size(), 2);
    const QString a = pdfText(tmp.path() + "/a.pdf"), b = pdfText(tmp.path() + "/b.pdf");
    if (a.isEmpty()) QSKIP("pdftotext fehlt");
    // Check rows and the retrieval time, compared with spaces collapsed: the second report must
    // show the stored retrieval time, not that of the second run.
    const QRegularExpression rows(
        QStringLiteral("^\\s*(Stagnation|Grenzwert|Pausen über|Zeitpunkt des Abrufs).*$"),
        QRegularExpression::MultilineOption);
    QStringList rowsA, rowsB;
    for (auto it = rows.globalMatch(a); it.hasNext();)
        rowsA << it.next().captured(0).simplified();
    for (auto it = rows.globalMatch(b); it.hasNext();)
        rowsB << it.next().captured(0).simplified();
    QVERIFY(!rowsA.isEmpty());
    QCOMPARE(rowsB, rowsA);
}

void TestTextMode::reportOfSimulatedController() {
    SimController sim(upToNow());
    QVERIFY(sim.listen());
    QTemporaryDir tmp;
    const QString pdf = tmp.path() + "/bericht.pdf";
    const Run r =
        runApp({"-Konsole", "-Adresse", sim.hostPort(), "-Grenzwert", ":20", "-Bericht", pdf}, tmp.path());
    QVERIFY2(r.rc == 0, qPrintable(r.err + r.lines.join('\n')));
    QCOMPARE(r.lines.last(), "Bericht gespeichert: " + pdf);

    const QByteArray bytes = readAll(pdf);
    // A PDF 1.4 header, an end marker and PDF/A identification in the metadata.
    QVERIFY(bytes.startsWith("%PDF-1.4"));
    QVERIFY(bytes.trimmed().endsWith("%%EOF"));
    QVERIFY2(bytes.contains("pdfaid:part") && bytes.contains("pdfaid:conformance"),
             "no PDF/A identification");
    // Nothing beside the single file, such as a left-over temporary report.
    QCOMPARE(QDir(tmp.path()).entryList({"bericht*"}, QDir::Files), QStringList{"bericht.pdf"});

    ZELK_NEEDS_PDFTOTEXT();
    const QString text = pdfText(pdf);
    QVERIFY2(!text.isEmpty(), "pdftotext (poppler-utils) fehlt oder scheitert");
    auto has = [&](const QString& re) {
        QVERIFY2(QRegularExpression(re).match(text).hasMatch(), qPrintable(re));
    };
    // The key figures as the text mode printed them.
    const QJsonObject spuel = sim.spuel("d");
    has("Spülungen im Zeitraum\\s+" + deNum(sumOf(spuel["counts"].toArray())) + "\\n");
    // Temperature figures are taken from the run's own third line, so the report must show what
    // was printed.
    const QRegularExpressionMatch temp =
        QRegularExpression("^Temperatur \\(24 h\\): min (\\S+) max (\\S+) mittel (\\S+) \\((\\d+) Werte\\)$")
            .match(r.lines[2]);
    QVERIFY(temp.hasMatch());
    has(QStringLiteral("Temperatur\\s+min %1 °C, max %2 °C, Mittel %3 °C \\(%4 Werte\\)")
            .arg(temp.captured(1), temp.captured(2), temp.captured(3), temp.captured(4)));
    has("Grenzwert\\s+eigener Bereich – über 20,0 °C: \\d+ von " + temp.captured(4) + " Werten");
    // Without -MaxLog 1000 events are loaded, the cap the header names.
    has("Log-Einträge\\s+1000 geladen");
    int errors = 0;
    const QJsonArray events = sim.events();
    // Counts errors among the simulator's first 1000 events by the text prefix "Fehler".
    for (int i = 0; i < 1000 && i < events.size(); ++i)
        errors += events[i].toObject()["e"].toString().startsWith("Fehler") ? 1 : 0;
    has(QStringLiteral("Einträge der Kategorie „Fehler“\\s+%1\\n").arg(errors));
    has("Stagnation\\s+längste Pause");
    // The result box names each check's rule and source; the settings used are in the header.
    has("Ergebnis der Prüfungen");
    has("\\(VDI/DVGW");
    has("Log-Grenze: 1000 Einträge");
    has("Log vom \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d bis \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d, 1000 "
        "Einträge");
    has("Adresse\\s+" + QRegularExpression::escape(sim.hostPort()));
    has("Web-Version\\s+1\\.4\\.2");
    has("Firmware\\s+2\\.7\\.0");
    has("Gezählt werden nur die Spülungen der Steuerung");
    has("Bemerkungen / Maßnahmen");
    has("Geprüft von\\s+Datum\\s+Unterschrift");
    // The charts are text too, not pictures: their titles are found.
    has("Spülstatistik - Anzahl Spülungen");
    has("Temperaturverlauf");
    has("Log - Häu(fi|\\x{FB01})gkeit je Ereignisart"); // the chart font may set "fi" as one ligature
    // pdftotext separates pages with form feeds; each non-empty page carries "Seite i von n".
    const QStringList pages = text.split('\f', Qt::SkipEmptyParts);
    QVERIFY(pages.size() >= 3);
    for (int i = 0; i < pages.size(); ++i)
        if (!pages[i].trimmed().isEmpty())
            QVERIFY2(pages[i].contains(QStringLiteral("Seite %1 von %2").arg(i + 1).arg(pages.size())),
                     qPrintable(pages[i]));
}

void TestTextMode::reportAfterFilesAndFailure() {
    QTemporaryDir tmp;
    const QString pdf = tmp.path() + "/aus_dateien.pdf";
    const Run r =
        runApp({"-Konsole", "-Datei", "textmode/logfile.csv", "-Bericht", pdf}, tmp.path(), ZELK_FIXTURES);
    QVERIFY2(r.rc == 0, qPrintable(r.err));
    QCOMPARE(r.lines.last(), "Bericht gespeichert: " + pdf);
    ZELK_NEEDS_PDFTOTEXT();
    const QString text = pdfText(pdf);
    QVERIFY2(!text.isEmpty(), "pdftotext (poppler-utils) fehlt oder scheitert");
    // Loaded from files, the report says there was no controller connection and names the source
    // as files.
    QVERIFY(text.contains("ohne Verbindung zu einer"));
    QVERIFY(text.contains("unbekannt (aus Dateien geladen)"));
    QVERIFY(
        QRegularExpression("Spülungen im Zeitraum\\s+keine Spülstatistik geladen").match(text).hasMatch());

    // The same name again: the first report stays as it was, the second goes beside it.
    const QByteArray first = readAll(pdf);
    const Run again =
        runApp({"-Konsole", "-Datei", "textmode/logfile.csv", "-Bericht", pdf}, tmp.path(), ZELK_FIXTURES);
    QVERIFY2(again.rc == 0, qPrintable(again.err));
    QCOMPARE(readAll(pdf), first);
    const QStringList reports = QDir(tmp.path()).entryList({"aus_dateien_*.pdf"}, QDir::Files);
    QCOMPARE(reports.size(), 1);
    // The second report is named "aus_dateien_", 8 digits, "_", 6 digits and ".pdf".
    QVERIFY2(QRegularExpression("^aus_dateien_\\d{8}_\\d{6}\\.pdf$").match(reports.first()).hasMatch(),
             qPrintable(reports.first()));
    QCOMPARE(again.lines.last(), "Bericht gespeichert: " + tmp.path() + "/" + reports.first() + " (" + pdf +
                                     " gibt es schon und bleibt unveraendert)");

    // A folder that does not exist: a failure through the trap, after the lines of the run.
    const Run bad =
        runApp({"-Konsole", "-Datei", "textmode/logfile.csv", "-Bericht", tmp.path() + "/fehlt/b.pdf"},
               tmp.path(), ZELK_FIXTURES);
    // The file's line is printed before the report fails.
    QCOMPARE(bad.rc, 1);
    QVERIFY(bad.lines.first().startsWith("textmode/logfile.csv: Log, 3 Eintraege"));
    QVERIFY2(fehlerLog(tmp.path()).contains("Der Bericht konnte nicht gespeichert werden"),
             qPrintable(fehlerLog(tmp.path())));
    // The missing folder is not created.
    QVERIFY(!QFileInfo::exists(tmp.path() + "/fehlt"));
}

namespace {

// A controller of a plant: on its own loopback address, its log up to now, no errors in it.
std::unique_ptr<SimController> plantSim(const QString& name, int lastOctet, bool rinses = true) {
    SimOptions o = upToNow();
    o.name = name;
    o.noErrors = true;
    o.noRinses = !rinses;
    o.logSize = 300;
    auto sim = std::make_unique<SimController>(o);
    // Each simulator gets its own 127.0.0.x address and a free port; nullptr when it cannot
    // listen, which callers check.
    if (!sim->listen(QHostAddress(QStringLiteral("127.0.0.%1").arg(lastOctet)), 0)) return nullptr;
    return sim;
}

// The subfolders of a run's output folder, by the controller's name.
QStringList subfolders(const QString& out) {
    // Sorted by name, so alphabetical, not in list order.
    return QDir(out).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

void TestTextMode::plantRun() {
    auto ok = plantSim(QStringLiteral("Schule Nord"), 2);
    SimOptions quiet = upToNow();
    quiet.name = QStringLiteral("Stumm");
    quiet.faults.delayAllMs = 60000; // beyond the client's 10 s
    SimController silent(quiet);
    QVERIFY(silent.listen(QHostAddress(QStringLiteral("127.0.0.3")), 0));
    auto stagnant = plantSim(QStringLiteral("Anbau West"), 5, false);
    QVERIFY(ok && stagnant);
    QTemporaryDir tmp;
    const QString list = tmp.path() + "/anlagen.txt";
    {
        // The list has a comment, CR LF and LF endings, a blank line, spaces around ";", locations
        // after ";", a refused address on the live port and a line without location.
        QFile f(list);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Nothing listens on 127.0.0.4: refused.
        f.write(QStringLiteral("# Anlagen der Schule\r\n%1;Keller Süd\r\n\r\n%2 ; Dach\n127.0.0.4:%3\n%4\n")
                    .arg(ok->hostPort(), silent.hostPort())
                    .arg(ok->hostPort().section(':', 1))
                    .arg(stagnant->hostPort())
                    .toUtf8());
    }
    const QString out = tmp.path() + "/aus";
    const QString archive = tmp.path() + "/archiv.sqlite";
    const Run r = runApp({"-Konsole", "-Adressliste", list, "-Ausgabe", out, "-Bericht", "pruefung.pdf",
                          "-MaxLog", "300", "-Archiv", archive},
                         tmp.path());
    // One controller failing makes the run exit 1, though the others still load and export.
    QCOMPARE(r.rc, 1);

    // Each controller's lines under its own head, in the order of the list.
    QStringList heads;
    for (const QString& l : r.lines)
        if (l.startsWith("== ")) heads << l;
    // Heads show name and address for loaded controllers, the address alone otherwise.
    QCOMPARE(heads,
             (QStringList{"== Schule Nord (" + ok->hostPort() + ") ==", "== " + silent.hostPort() + " ==",
                          "== 127.0.0.4:" + ok->hostPort().section(':', 1) + " ==",
                          "== Anbau West (" + stagnant->hostPort() + ") =="}));
    // The lines between one head and the next, or the overview for the last.
    const auto blockOf = [&](int n) {
        const int from = int(r.lines.indexOf(heads[n]));
        const int to = n + 1 < heads.size() ? int(r.lines.indexOf(heads[n + 1]))
                                            : int(r.lines.indexOf(QRegularExpression("^Uebersicht")));
        return r.lines.mid(from + 1, to - from - 1);
    };
    QCOMPARE(blockOf(0).first(), "Verbunden: Schule Nord (" + ok->hostPort() + ")");
    QVERIFY(blockOf(0).contains("Log: 300 Eintraege geladen"));
    QVERIFY(blockOf(0).filter(QRegularExpression("^Archiv: \\d+ neue Eintr")).size() == 1);
    QVERIFY2(blockOf(1).filter(QRegularExpression("^Fehler: .*Zeitüberschreitung")).size() == 1,
             qPrintable(blockOf(1).join('\n')));
    QVERIFY(blockOf(2).filter(QRegularExpression("^Fehler: .*abgelehnt")).size() == 1);
    QVERIFY2(
        blockOf(3)
                .filter(QRegularExpression("^Stagnation \\(72 h\\): keine Spuelung im Log, Pause mindestens "
                                           "\\d+ h.* - ueber dem Grenzwert"))
                .size() == 1,
        qPrintable(blockOf(3).join('\n')));

    // The overview: worst first, the failures named below it.
    const int table = int(r.lines.indexOf("Uebersicht (4 Steuerungen):"));
    QVERIFY(table > 0);
    QVERIFY(r.lines[table + 1].startsWith("Systemname"));
    QVERIFY(r.lines[table + 1].contains("Temperatur min/max 24 h"));
    const QStringList rows = r.lines.mid(table + 2, 4);
    // Row order: the silent one (name "-", location "Dach"), the refused one, the stagnant one
    // with a note, then the healthy one.
    QVERIFY2(rows[0].startsWith("-") && rows[0].contains("Dach") && rows[0].contains(" Fehler "),
             qPrintable(rows.join('\n')));
    QVERIFY(rows[1].contains("127.0.0.4:") && rows[1].contains(" Fehler "));
    QVERIFY(rows[2].startsWith("Anbau West") && rows[2].contains(" Hinweis ") &&
            rows[2].contains("keine Spuelung"));
    QVERIFY(rows[3].startsWith("Schule Nord") && rows[3].contains("Keller Süd") && rows[3].contains(" OK "));
    // The two that failed are listed below the table.
    QCOMPARE(r.lines[table + 6], QStringLiteral("Nicht geladen (2):"));
    QVERIFY(r.lines[table + 7].startsWith("  " + silent.hostPort() + ": "));
    QVERIFY(r.lines[table + 8].startsWith("  127.0.0.4:"));
    QCOMPARE(r.lines.last(), "Sammelbericht gespeichert: " + out + "/sammelbericht.pdf");

    // A folder per loaded controller, named as the window's save-all names it.
    const QStringList folders = subfolders(out);
    // Only the two loaded controllers get folders; sorting puts Anbau West first.
    QCOMPARE(folders.size(), 2);
    QVERIFY2(folders[0].startsWith("Zelk_Anbau_West_") && folders[1].startsWith("Zelk_Schule_Nord_"),
             qPrintable(folders.join(' ')));
    for (const QString& f : folders) {
        const QStringList files = QDir(out + "/" + f).entryList(QDir::Files, QDir::Name);
        QCOMPARE(files, (QStringList{"logfile.csv", "pruefung.pdf", "sitzung.json", "spuelstatistik_d.csv",
                                     "temperaturstatistik_d.csv"}));
    }
    const QString collective = pdfText(out + "/sammelbericht.pdf");
    if (collective.isEmpty()) QSKIP("pdftotext fehlt");
    QVERIFY(collective.contains("Sammelbericht"));
    for (const QString& name :
         {QStringLiteral("Schule Nord"), QStringLiteral("Anbau West"), silent.hostPort()})
        QVERIFY2(collective.contains(name), qPrintable(name));
    QVERIFY(collective.contains("Seite 5 von 5"));
}

void TestTextMode::plantExitCodes_data() {
    QTest::addColumn<QStringList>("plant"); // "name" (rinsing), "name!" (no rinse), "-" (refused)
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("rc");
    QTest::addColumn<int>("folders");
    QTest::newRow("all well") << QStringList{"Nord", "Sued"} << QStringList{} << 0 << 2;
    QTest::newRow("finding without -Streng") << QStringList{"Nord", "Sued!"} << QStringList{} << 0 << 2;
    QTest::newRow("finding with -Streng") << QStringList{"Nord", "Sued!"} << QStringList{"-Streng"} << 3 << 2;
    // A failure outweighs a finding; the others are still exported.
    QTest::newRow("one refused") << QStringList{"Nord", "-", "Sued!"} << QStringList{"-Streng"} << 1 << 2;
    QTest::newRow("the same twice") << QStringList{"Nord", "Nord"} << QStringList{} << 0 << 2;
}

void TestTextMode::plantExitCodes() {
    QFETCH(QStringList, plant);
    QFETCH(QStringList, args);
    QFETCH(int, rc);
    QFETCH(int, folders);
    std::vector<std::unique_ptr<SimController>> sims;
    QStringList addresses;
    for (int i = 0; i < plant.size(); ++i) {
        // A refused entry: its own loopback address with the first simulator's port, or port 1
        // before any exists; nothing listens there.
        if (plant[i] == "-") {
            addresses << QStringLiteral("127.0.0.%1:%2")
                             .arg(20 + i)
                             .arg(sims.empty() ? 1 : sims[0]->hostPort().section(':', 1).toInt());
            continue;
        }
        // A name equal to the one before reuses that simulator: the same address listed twice.
        const bool again = i > 0 && plant[i] == plant[i - 1];
        if (!again) {
            QString name = plant[i];
            const bool rinses = !name.endsWith('!');
            name.remove('!');
            sims.push_back(plantSim(name, 20 + i, rinses));
            QVERIFY(sims.back());
        }
        addresses << sims.back()->hostPort();
    }
    QTemporaryDir tmp;
    const QString out = tmp.path() + "/aus";
    const Run r = runApp(
        QStringList{"-Konsole", "-Adresse", addresses.join(','), "-Ausgabe", out, "-MaxLog", "300"} + args,
        tmp.path());
    QVERIFY2(r.rc == rc, qPrintable(QString::number(r.rc) + "\n" + r.lines.join('\n') + r.err));
    QCOMPARE(subfolders(out).size(), folders);
    QVERIFY(QFile::exists(out + "/sammelbericht.pdf"));
    // One head per list entry, refused and repeated ones included.
    QCOMPARE(r.lines.filter(QRegularExpression("^== ")).size(), plant.size());
}

void TestTextMode::plantListRefused_data() {
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<QString>("message");
    QTest::newRow("missing file") << QByteArray() << "anlagen.txt";
    QTest::newRow("only comments") << QByteArray("# keine\n\n  \n") << "enthält keine Adresse";
    QTest::newRow("location without address")
        << QByteArray("127.0.0.2:1\n;Keller\n") << "Zeile 2: keine Adresse vor „;“";
    QTest::newRow("two on a line") << QByteArray("127.0.0.2:1 127.0.0.3:1\n")
                                   << "Zeile 1: „127.0.0.2:1 127.0.0.3:1“ ist keine gültige Adresse: sie "
                                      "enthält ein Leerzeichen";
    QTest::newRow("shows one host, asks another")
        << QByteArray("127.0.0.3:8080@127.0.0.2:8080\n")
        << "Zeile 1: „127.0.0.3:8080@127.0.0.2:8080“ ist keine gültige Adresse: Benutzerangaben";
    QTest::newRow("query") << QByteArray("127.0.0.2:8080?off=1;Keller\n")
                           << "Zeile 1: „127.0.0.2:8080?off=1“ ist keine gültige Adresse: eine Abfrage";
    QTest::newRow("right-to-left override")
        << QByteArray("127.0.0.2:1\n\xE2\x80\xAE"
                      "1.0.0.721\n")
        << "Zeile 2: „<U+202E>1.0.0.721“ ist keine gültige Adresse: sie enthält das unsichtbare";
    QTest::newRow("10 MB line") << QByteArray(10 * 1024 * 1024, 'a') + "\n"
                                << "Zeile 1: die Zeile ist länger als 1024 Bytes";
    QByteArray many;
    for (int i = 0; i < 10001; ++i)
        many += "127.0.0.2:1\n";
    QTest::newRow("10001 lines") << many << "hat 10001 Zeilen; erlaubt sind höchstens 10000";
    QTest::newRow("1 GB sparse file") << QByteArray("sparse") << "ist zu groß";
}

void TestTextMode::plantListRefused() {
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QTemporaryDir tmp;
    const QString list = tmp.path() + "/anlagen.txt";
    if (!content.isEmpty()) {
        QFile f(list);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A 1 GiB file made by resize, without writing its bytes, to reach the size limit.
        if (content == "sparse")
            QVERIFY(f.resize(qint64(1) << 30));
        else
            f.write(content);
    }
    const Run r = runApp({"-Konsole", "-Adressliste", list, "-Ausgabe", tmp.path() + "/aus"}, tmp.path());
    QCOMPARE(r.rc, 1);
    QVERIFY2(r.err.contains(message), qPrintable(r.err.left(2000)));
    // Refused before any load: the output folder never exists.
    QVERIFY(!QFileInfo::exists(tmp.path() + "/aus")); // nothing started
    // What the list held is quoted short, on the terminal and in the report.
    QVERIFY2(r.err.size() < 2000, qPrintable(QString::number(r.err.size())));
    QVERIFY(fehlerLog(tmp.path()).size() < 4000);
}

// Names longer than any file name: each controller still gets its own folder, and two names that
// differ only at their end do not meet in one.
void TestTextMode::longNamesKeepTheirFolders() {
    // Both names share 300 "N" and differ only after them.
    const QString common(300, QLatin1Char('N'));
    auto first = plantSim(common + "eins", 2);
    auto second = plantSim(common + "zwei", 3);
    QVERIFY(first && second);
    // The first simulator's nameSize fault is set to 2 MiB.
    first->options().faults.nameSize = 2 * 1024 * 1024;
    QTemporaryDir tmp;
    const QString list = tmp.path() + "/anlagen.txt";
    {
        QFile f(list);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write((first->hostPort() + "\n" + second->hostPort() + "\n").toUtf8());
    }
    const QString out = tmp.path() + "/aus";
    const Run r = runApp({"-Konsole", "-Adressliste", list, "-Ausgabe", out, "-MaxLog", "100"}, tmp.path());
    QVERIFY2(r.rc == 0, qPrintable(r.err.left(2000) + r.lines.join('\n').left(2000)));
    const QStringList folders = subfolders(out);
    QCOMPARE(folders.size(), 2);
    QVERIFY(folders[0] != folders[1]);
    for (const QString& f : folders) {
        // Folder names stay under 100 UTF-8 bytes and still differ.
        QVERIFY2(f.toUtf8().size() < 100, qPrintable(f));
        QVERIFY(!QDir(out + '/' + f).isEmpty());
    }
    // The name is kept as its first 255 characters and "…", on the terminal too.
    for (const QString& l : r.lines)
        QVERIFY2(l.size() < 600, qPrintable(l.left(200)));
}

// A scheduled run checks what the window lists: its own plant list (-Anlagenliste, -Adressliste
// without a file) or the list the window exported, with the names and locations typed into it.
void TestTextMode::windowsPlantList_data() {
    QTest::addColumn<QString>("source");
    QTest::newRow("-Anlagenliste") << "-Anlagenliste";
    QTest::newRow("-Adressliste without a file") << "-Adressliste";
    QTest::newRow("the window's CSV export") << "csv";
    QTest::newRow("the export, columns moved by a spreadsheet") << "moved";
}

void TestTextMode::windowsPlantList() {
    QFETCH(QString, source);
    auto first = plantSim(QStringLiteral("Schule Nord"), 2);
    auto second = plantSim(QStringLiteral("Ärztehaus"), 3);
    QVERIFY(first && second);
    QTemporaryDir tmp;
    // The window's settings folder of this run: XDG_CONFIG_HOME on Linux, APPDATA on Windows.
    const QString config = tmp.path() + "/config";
    const auto settingsHere = [&](QProcessEnvironment& env) {
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.insert(QStringLiteral("APPDATA"), QDir::toNativeSeparators(config));
    };
    // The second name starts with "=", which a spreadsheet takes for a formula; its location
    // contains ";".
    const zelk::PlantList listed = {{"Schule Nord", first->hostPort(), "Keller Süd"},
                                    {"=Ärztehaus", second->hostPort(), "Dach; Nordseite"}};
    QStringList args{"-Konsole"};
    if (source.startsWith('-')) {
        QVERIFY(zelk::savePlantList(listed, config + "/Zelk-Statistik/anlagenliste.json").ok());
        args << source;
    } else {
        QByteArray csv = zelk::plantListCsv(listed);
        // The moved form: columns reordered, an empty row, the location quoted, the name guarded
        // by a leading apostrophe.
        if (source == "moved")
            csv = QStringLiteral("\uFEFFStandort;IP-Adresse;Systemname\r\n;;\r\nKeller Süd;%1;Schule Nord\r\n"
                                 "\"Dach; Nordseite\";%2;'=Ärztehaus\r\n")
                      .arg(first->hostPort(), second->hostPort())
                      .toUtf8();
        const QString file = tmp.path() + "/anlagenliste.csv";
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(csv);
        f.close();
        args << "-Adressliste" << file;
    }
    // settingsHere points the settings folder into tmp, where the list was saved.
    const Run r = runApp(args << "-MaxLog"
                              << "50",
                         tmp.path(), QString(), settingsHere);
    QVERIFY2(r.rc == 0, qPrintable(r.err.left(2000) + r.lines.join('\n').left(3000)));
    QStringList heads;
    for (const QString& l : r.lines)
        if (l.startsWith("== ")) heads << l;
    QCOMPARE(heads, (QStringList{"== Schule Nord (" + first->hostPort() + ") ==",
                                 "== Ärztehaus (" + second->hostPort() + ") =="}));
    // The location typed into the list is the row's, formula guard and all undone.
    QVERIFY2(r.lines.filter("Dach; Nordseite").size() >= 1, qPrintable(r.lines.join('\n')));

    // An empty plant list is said so, not taken for a run of nothing.
    if (source == "-Anlagenliste") {
        // An empty saved list: the run fails with a message instead of checking nothing.
        QVERIFY(zelk::savePlantList({}, config + "/Zelk-Statistik/anlagenliste.json").ok());
        const Run empty = runApp({"-Konsole", "-Anlagenliste"}, tmp.path(), QString(), settingsHere);
        QCOMPARE(empty.rc, 1);
        QVERIFY2(empty.err.contains("enthält keine Steuerung"), qPrintable(empty.err));
    }
}

// Runs with a non-GUI application object through the shared test main.
ZELK_TEST_GUILESS_MAIN(TestTextMode)
#include "test_textmode.moc"
