// The launcher's sequence and texts, driven through a fake platform.
#include "launcher/logic.h"
#include "support/testmain.h"

#include <QtTest>
#include <csignal>
#include <map>

using zelk::launcher::RunResult;
using Kind = zelk::launcher::RunResult::Kind;

// Registers RunResult with Qt's meta-type system so the data tables below can hold it in a column
// and QFETCH can read it back.
Q_DECLARE_METATYPE(RunResult)

namespace {

// Stands in for the system: nothing touches the disk or starts a process, and each call is
// recorded so a test can read back what runLauncher asked for and in what order.
struct FakePlatform : zelk::launcher::Platform {
    bool dirOk = true;
    // Empty means every write succeeds; a set name is matched only inside /run/u/Zelk-Statistik/.
    std::string failWrite; // file name whose write fails
    RunResult result;
    // Maps the full path to the written bytes and mode. As a std::map it iterates in byte order,
    // so earlyFailures sees Zelk-Statistik, Zelk-Statistik.ico, start.log in that order, because
    // uppercase Z sorts before lowercase s.
    std::map<std::string, std::pair<std::string, unsigned>> files;
    std::vector<std::string> runs;
    std::vector<std::string> boxes;

    bool ensureWorkDir(std::string& path, std::string& error) override {
        path = "/run/u/Zelk-Statistik";
        if (!dirOk) error = "mkdir /run/u/Zelk-Statistik: Not a directory";
        return dirOk;
    }
    // A refused write stores nothing, so the failed name is absent from files. A repeated write to
    // one path keeps only the last data and mode.
    bool writeFile(const std::string& path, std::string_view data, unsigned mode,
                   std::string& error) override {
        if (!failWrite.empty() && path == "/run/u/Zelk-Statistik/" + failWrite) {
            error = "open " + path + ": Permission denied";
            return false;
        }
        files[path] = {std::string(data), mode};
        return true;
    }
    RunResult run(const std::string& path) override {
        runs.push_back(path);
        return result;
    }
    void messageBox(const std::string& text) override { boxes.push_back(text); }
};

// Builds a normal end with the given exit code and captured output. The reason field stays empty,
// as in every row where the application did start.
RunResult exited(long long code, std::string out = {}) {
    return {Kind::Exited, code, {}, std::move(out)};
}
RunResult signaled(int sig, std::string out = {}) {
    return {Kind::Signaled, sig, {}, std::move(out)};
}

// The folder FakePlatform always reports, with its trailing slash. kDir plus a file name is
// exactly the key writeFile stores, and kDir.size() strips it back to the bare name.
const QByteArray kDir = "/run/u/Zelk-Statistik/";
// Heading of the box after a failed run: a colon, a blank line, then the output or the outcome
// text.
const QByteArray kFailed = "Zelk-Statistik wurde mit einem Fehler beendet:\n\n";

QByteArray qb(const std::string& s) {
    return QByteArray(s.data(), qsizetype(s.size()));
}

} // namespace

class TestLauncherLogic : public QObject {
    Q_OBJECT
private slots:
    // outcomeText cases: exit codes up to 65535 print in decimal and from 65536 on in lowercase
    // hex with 0x, so 0xC0000005 becomes 0xc0000005. Exit 0 prints <nil>, a signal prints its
    // name, and a refused start gets the fork/exec prefix with the path.
    void outcome_data() {
        QTest::addColumn<RunResult>("result");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("exit 0") << exited(0) << QByteArray("<nil>");
        QTest::newRow("exit 1") << exited(1) << QByteArray("exit status 1");
        QTest::newRow("exit 65535") << exited(65535) << QByteArray("exit status 65535");
        QTest::newRow("exit 65536") << exited(65536) << QByteArray("exit status 0x10000");
        QTest::newRow("crash status") << exited(0xC0000005LL) << QByteArray("exit status 0xc0000005");
        QTest::newRow("signal") << signaled(SIGSEGV) << QByteArray("signal: Segmentation fault");
        QTest::newRow("refused") << RunResult{Kind::NotStarted, 0, "Permission denied", {}}
                                 << QByteArray("fork/exec /w/Zelk-Statistik: Permission denied");
        QTest::newRow("not collected")
            << RunResult{Kind::NotCollected, 0, "read /w/Zelk-Statistik: I/O error", {}}
            << QByteArray("read /w/Zelk-Statistik: I/O error");
    }
    void outcome() {
        QFETCH(RunResult, result);
        QFETCH(QByteArray, text);
        QCOMPARE(qb(zelk::launcher::outcomeText(result, "/w/Zelk-Statistik")), text);
    }

    // Checks cutForBox and boxText together: up to 1500 bytes pass unchanged, while anything
    // longer keeps 1500 bytes and gains a space and three dots, so 1501 a's become 1500 a's plus "
    // ...".
    void cut_data() {
        QTest::addColumn<QByteArray>("in");
        QTest::addColumn<QByteArray>("out");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("exactly 1500") << QByteArray(1500, 'a') << QByteArray(1500, 'a');
        QTest::newRow("1501") << QByteArray(1501, 'a') << QByteArray(1500, 'a') + " ...";
        // The cut counts bytes: a character split by it becomes U+FFFD in the box text.
        QTest::newRow("split character")
            << QByteArray(1499, 'a') + "\xC3\xBC" << QByteArray(1499, 'a') + "\xEF\xBF\xBD ...";
    }
    // The order matters: cutting 1499 a's plus the two-byte ü at 1500 bytes leaves a lone 0xC3,
    // which boxText then turns into U+FFFD.
    void cut() {
        QFETCH(QByteArray, in);
        QFETCH(QByteArray, out);
        const std::string cut = zelk::launcher::cutForBox(in.toStdString());
        QCOMPARE(qb(zelk::launcher::boxText(cut)), out);
    }

    // Valid UTF-8 up to four bytes passes unchanged. In an invalid sequence each byte becomes its
    // own U+FFFD, so the truncated E2 82 gives two, the surrogate three and F4 90 80 80 four.
    void boxText_data() {
        QTest::addColumn<QByteArray>("in");
        QTest::addColumn<QByteArray>("out");
        const QByteArray r = "\xEF\xBF\xBD";
        QTest::newRow("ascii and umlauts") << QByteArray("Temporäres °") << QByteArray("Temporäres °");
        QTest::newRow("4-byte") << QByteArray("\xF0\x9F\x98\x80") << QByteArray("\xF0\x9F\x98\x80");
        QTest::newRow("latin-1 byte") << QByteArray("gr\xFC\xDF") << "gr" + r + r;
        QTest::newRow("truncated at end") << QByteArray("a\xE2\x82") << "a" + r + r;
        QTest::newRow("overlong") << QByteArray("\xC0\xAF") << r + r;
        QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << r + r + r;
        QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << r + r + r + r;
        QTest::newRow("lone continuation") << QByteArray("\x80z") << r + "z";
        QTest::newRow("NUL") << QByteArray("vor\0nach", 8) << QByteArray();
    }
    void boxText() {
        QFETCH(QByteArray, in);
        QFETCH(QByteArray, out);
        QCOMPARE(qb(zelk::launcher::boxText(std::string(in.constData(), size_t(in.size())))), out);
    }

    // What one start writes and shows, for each way the application can end.
    void runOutcome_data() {
        // start.log always holds "Ergebnis: ", the outcome text, CRLF and then the whole output
        // untouched; the rows differ mainly in the box.
        QTest::addColumn<RunResult>("result");
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QByteArray>("box"); // null: no box
        QTest::newRow("closed normally") << exited(0) << QByteArray("Ergebnis: <nil>\r\n") << QByteArray();
        QTest::newRow("output but exit 0")
            << exited(0, "Hinweis\n") << QByteArray("Ergebnis: <nil>\r\nHinweis\n") << QByteArray();
        // Exit 1 without output shows no box, while exit 3 with output does.
        QTest::newRow("trap, no output")
            << exited(1) << QByteArray("Ergebnis: exit status 1\r\n") << QByteArray();
        QTest::newRow("error output")
            << exited(3, "kaputt\r\n") << QByteArray("Ergebnis: exit status 3\r\nkaputt\r\n")
            << kFailed + "kaputt\r\n";
        // The log keeps all 4000 bytes; only the box is cut to 1500 plus " ...".
        QTest::newRow("long output") << exited(1, std::string(4000, 'x'))
                                     << "Ergebnis: exit status 1\r\n" + QByteArray(4000, 'x')
                                     << kFailed + QByteArray(1500, 'x') + " ...";
        QTest::newRow("crash with output")
            << signaled(SIGSEGV, "weg\n") << QByteArray("Ergebnis: signal: Segmentation fault\r\nweg\n")
            << kFailed + "weg\n";
        QTest::newRow("crash without output")
            << signaled(SIGKILL) << QByteArray("Ergebnis: signal: Killed\r\n") << kFailed + "signal: Killed";
        QTest::newRow("start refused")
            << RunResult{Kind::NotStarted, 0, "Permission denied", {}}
            << "Ergebnis: fork/exec " + kDir + "Zelk-Statistik: Permission denied\r\n"
            << "Zelk-Statistik konnte nicht gestartet werden:\nfork/exec " + kDir +
                   "Zelk-Statistik: Permission denied";
    }
    // Every row returns 0 from runLauncher, failures included. The checks then cover the single
    // run, the application written with mode 0700, the icon and the log.
    void runOutcome() {
        QFETCH(RunResult, result);
        QFETCH(QByteArray, log);
        QFETCH(QByteArray, box);
        FakePlatform p;
        p.result = result;
        QCOMPARE(zelk::launcher::runLauncher(p, "APP", "ICO"), 0);
        QCOMPARE(p.runs, std::vector<std::string>{(kDir + "Zelk-Statistik").toStdString()});
        QCOMPARE(qb(p.files[(kDir + "Zelk-Statistik").toStdString()].first), QByteArray("APP"));
        QCOMPARE(p.files[(kDir + "Zelk-Statistik").toStdString()].second, 0700u);
        QCOMPARE(qb(p.files[(kDir + "Zelk-Statistik.ico").toStdString()].first), QByteArray("ICO"));
        QCOMPARE(qb(p.files[(kDir + "start.log").toStdString()].first), log);
        if (box.isNull()) {
            QVERIFY(p.boxes.empty());
        } else {
            QCOMPARE(p.boxes.size(), size_t(1));
            QCOMPARE(qb(p.boxes[0]), box);
        }
    }

    // Failures before the start: what is still written and whether anything runs.
    void earlyFailures_data() {
        QTest::addColumn<bool>("dirOk");
        QTest::addColumn<QString>("failWrite");
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<bool>("runs");
        QTest::addColumn<QByteArray>("box");
        QTest::newRow("folder") << false << QString() << QStringList() << false
                                << QByteArray("Temporäres Verzeichnis nicht beschreibbar:\n"
                                              "mkdir /run/u/Zelk-Statistik: Not a directory");
        // If the application file cannot be written, nothing follows: there is no start, and not
        // even start.log is written.
        QTest::newRow("application file")
            << true << "Zelk-Statistik" << QStringList() << false
            << "Skript konnte nicht entpackt werden:\nopen " + kDir + "Zelk-Statistik: Permission denied";
        // Icon and log failures are silent: the run still happens and no box appears.
        QTest::newRow("icon file ignored")
            << true << "Zelk-Statistik.ico" << QStringList{"Zelk-Statistik", "start.log"} << true
            << QByteArray();
        QTest::newRow("start.log ignored")
            << true << "start.log" << QStringList{"Zelk-Statistik", "Zelk-Statistik.ico"} << true
            << QByteArray();
    }
    // The run ends with exit 0, which gives no box of its own, so any box seen here comes from the
    // early failure. The names arrive in the map's sorted order.
    void earlyFailures() {
        QFETCH(bool, dirOk);
        QFETCH(QString, failWrite);
        QFETCH(QStringList, written);
        QFETCH(bool, runs);
        QFETCH(QByteArray, box);
        FakePlatform p;
        p.dirOk = dirOk;
        p.failWrite = failWrite.toStdString();
        p.result = exited(0);
        QCOMPARE(zelk::launcher::runLauncher(p, "APP", "ICO"), 0);
        QStringList names;
        for (const auto& f : p.files)
            names << QString::fromStdString(f.first).mid(kDir.size());
        QCOMPARE(names, written);
        QCOMPARE(p.runs.size(), size_t(runs ? 1 : 0));
        QCOMPARE(p.boxes.size(), size_t(box.isEmpty() ? 0 : 1));
        if (!box.isEmpty()) QCOMPARE(qb(p.boxes[0]), box);
    }
};

ZELK_TEST_APPLESS_MAIN(TestLauncherLogic)
#include "test_launcher_logic.moc"
