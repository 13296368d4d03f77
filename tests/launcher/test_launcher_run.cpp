// The launcher as the user starts it, carrying a stand-in application (launcher-test-payload):
// working folder, payload files, start.log, message boxes (through a fake zenity) and its
// exit code.
#include "support/readall.h"
#include "support/testmain.h"
#include <QtTest>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using zelk::test::readAll;

namespace {

// Uses lstat, so a symbolic link reports its own bits and not its target's. Only the permission
// bits are kept, including setuid, setgid and sticky (mask 07777). A path that does not exist
// gives 0, which never equals an expected 0700.
unsigned modeOf(const QString& path) {
    struct stat sb {};
    return ::lstat(QFile::encodeName(path).constData(), &sb) == 0 ? unsigned(sb.st_mode & 07777) : 0u;
}

// The failure box starts with this heading; each expected box text below is this prefix followed
// by the application's output, or by its outcome when there was no output.
const QByteArray kFailed = "Zelk-Statistik wurde mit einem Fehler beendet:\n\n";

} // namespace

// Each test function and data row gets a fresh temporary folder from init(). The launcher runs
// with that folder as its working directory, and with an environment that points its runtime
// folder, PATH and box log into it.
class TestLauncherRun : public QObject {
    Q_OBJECT
    QScopedPointer<QTemporaryDir> m_tmp;
    // Set in init() to run/Zelk-Statistik, because env() points XDG_RUNTIME_DIR at the run folder.
    QString m_work; // the working folder the launcher is expected to use

    // Resolves a name inside the current test's temporary folder, so it is only usable after
    // init() has created it.
    QString path(const QString& name) const { return m_tmp->filePath(name); }

    QProcessEnvironment env(const QByteArray& mode) const {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.remove("TMPDIR");
        e.remove("WAYLAND_DISPLAY");
        e.insert("XDG_RUNTIME_DIR", path("run"));
        e.insert("PATH", path("bin") + ":" + e.value("PATH"));
        e.insert("DISPLAY", ":97");
        e.insert("ZELK_BOX_LOG", path("box"));
        e.insert("ZELK_PAYLOAD_MODE", QString::fromLatin1(mode));
        e.insert("ZELK_PAYLOAD_FLAG", path("flag"));
        e.insert("QT_QPA_PLATFORM", "nonexistent-platform");
        return e;
    }

    // Runs the launcher to its end; returns its standard error. ignoreChld starts it the way
    // some parents do, with SIGCHLD ignored (a disposition that survives exec).
    QByteArray launch(const QProcessEnvironment& e, bool ignoreChld = false) {
        QProcess p;
        p.setProcessEnvironment(e);
        // The modifier runs in the child between fork and exec, so the ignored SIGCHLD is what the
        // launcher inherits.
        if (ignoreChld) p.setChildProcessModifier([] { ::signal(SIGCHLD, SIG_IGN); });
        p.setWorkingDirectory(m_tmp->path());
        p.start(ZELK_TEST_LAUNCHER, {});
        // On timeout the process is killed and reaped so nothing outlives the test. The
        // exit-status check below then fails for that run.
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
            qWarning("launcher did not end");
        }
        // QCOMPARE returns from the function it is in on failure, which needs a void function. The
        // lambda records the failure and lets launch still return standard error.
        [&] {
            QCOMPARE(p.exitStatus(), QProcess::NormalExit);
            // The launcher itself exits 0 even when the application fails, as the rows with "exit
            // status 3" or a crash show.
            QCOMPARE(p.exitCode(), 0);
        }();
        return p.readAllStandardError();
    }

    // The texts of the boxes shown so far (the fake zenity records its last call).
    QList<QByteArray> boxes() const {
        // The fake zenity adds one line to box.count per call, so the line count is the number of
        // boxes shown so far.
        const int count = int(readAll(path("box.count")).count('\n'));
        QList<QByteArray> out;
        if (count == 0) return out;
        // The box file holds only the last call's arguments, each ended by a NUL. The text is the
        // one starting with "--text=", cut after those 7 characters.
        for (const QByteArray& arg : readAll(path("box")).split('\0'))
            if (arg.startsWith("--text=")) out << arg.mid(7);
        // Earlier texts were overwritten, so placeholders fill the front. Two calls give
        // {"<earlier>", last text}, which can never equal a single expected box.
        while (out.size() < count)
            out.prepend(QByteArray("<earlier>"));
        return out;
    }

private slots:
    void initTestCase() {
        // The limit is inherited through fork and exec, so it reaches the launcher and its payload
        // as well.
        const rlimit noCore{0, 0}; // crashing stand-ins leave no core files behind
        setrlimit(RLIMIT_CORE, &noCore);
    }

    void init() {
        m_tmp.reset(new QTemporaryDir);
        QVERIFY(m_tmp->isValid());
        QVERIFY(QDir().mkpath(path("run")) && QDir().mkpath(path("bin")));
        // The mode given by mkpath depends on the umask; this makes the runtime folder private to
        // the user regardless.
        QVERIFY(::chmod(QFile::encodeName(path("run")).constData(), 0700) == 0);
        m_work = path("run/Zelk-Statistik");
        QFile z(path("bin/zenity"));
        QVERIFY(z.open(QIODevice::WriteOnly));
        // printf writes each argument followed by a NUL and overwrites the box log, while echo
        // appends one line to the .count file for every call.
        z.write("#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$ZELK_BOX_LOG\"\necho >> \"$ZELK_BOX_LOG.count\"\n");
        z.close();
        QVERIFY(::chmod(QFile::encodeName(z.fileName()).constData(), 0700) == 0);
    }

    // Each row gives the payload mode, the expected start.log and the expected box. start.log
    // starts with a result line ending in CRLF, followed by the output exactly as written. An exit
    // code alone, or output after a clean end, shows no box.
    void outcome_data() {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QByteArray>("box"); // null: no box
        QTest::newRow("closed normally")
            << QByteArray("quiet:0") << QByteArray("Ergebnis: <nil>\r\n") << QByteArray();
        QTest::newRow("trap without output")
            << QByteArray("quiet:1") << QByteArray("Ergebnis: exit status 1\r\n") << QByteArray();
        QTest::newRow("output and exit 0")
            << QByteArray("streams:0") << QByteArray("Ergebnis: <nil>\r\nA-out\nB-err\nC-out\n")
            << QByteArray();
        QTest::newRow("error output")
            << QByteArray("streams:3") << QByteArray("Ergebnis: exit status 3\r\nA-out\nB-err\nC-out\n")
            << kFailed + "A-out\nB-err\nC-out\n";
        // The output is 1499 x's plus a two-byte UTF-8 character: 1501 bytes in all. The log keeps
        // every byte. The box text splits that character, shows the UTF-8 replacement character in
        // its place, and ends with " ...".
        QTest::newRow("cut in a character")
            << QByteArray("cut") << "Ergebnis: exit status 1\r\n" + QByteArray(1499, 'x') + "\xC3\xBC"
            << kFailed + QByteArray(1499, 'x') + "\xEF\xBF\xBD ...";
        QTest::newRow("crash") << QByteArray("crash")
                               << QByteArray("Ergebnis: signal: Segmentation fault\r\ncrash\n")
                               << kFailed + "crash\n";
        // With no output, the box shows the outcome text itself, unlike "trap without output",
        // which exits 1 and shows no box.
        QTest::newRow("silent crash")
            << QByteArray("crash-quiet") << QByteArray("Ergebnis: signal: Segmentation fault\r\n")
            << kFailed + "signal: Segmentation fault";
    }
    // Besides the log and the box, each row checks the unpacked payload and icon byte for byte,
    // and checks that the folder and the payload are both mode 0700.
    void outcome() {
        QFETCH(QByteArray, mode);
        QFETCH(QByteArray, log);
        QFETCH(QByteArray, box);
        launch(env(mode));
        QCOMPARE(readAll(m_work + "/start.log"), log);
        QCOMPARE(boxes(), box.isNull() ? QList<QByteArray>() : QList<QByteArray>{box});
        QCOMPARE(modeOf(m_work), 0700u);
        QCOMPARE(readAll(m_work + "/Zelk-Statistik"), readAll(ZELK_TEST_APP_PAYLOAD));
        QCOMPARE(modeOf(m_work + "/Zelk-Statistik"), 0700u);
        QCOMPARE(readAll(m_work + "/Zelk-Statistik.ico"), readAll(ZELK_FIXTURES "/launcher/icon.bin"));
    }

    // A parent that ignores SIGCHLD must not turn a clean end into a failed start.
    void inheritedChildSignalIgnored_data() {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QByteArray>("box");
        QTest::newRow("clean end") << QByteArray("quiet:0") << QByteArray("Ergebnis: <nil>\r\n")
                                   << QByteArray();
        QTest::newRow("error output")
            << QByteArray("streams:3") << QByteArray("Ergebnis: exit status 3\r\nA-out\nB-err\nC-out\n")
            << kFailed + "A-out\nB-err\nC-out\n";
    }
    void inheritedChildSignalIgnored() {
        QFETCH(QByteArray, mode);
        QFETCH(QByteArray, log);
        QFETCH(QByteArray, box);
        // With SIGCHLD ignored, the system reaps children on its own and waiting for their status
        // can fail. The empty standard error and the exact result line show that the real exit
        // status still came through.
        QCOMPARE(launch(env(mode), true), QByteArray());
        QCOMPARE(readAll(m_work + "/start.log"), log);
        QCOMPARE(boxes(), box.isNull() ? QList<QByteArray>() : QList<QByteArray>{box});
    }

    // Older payload files (longer, other bits) are replaced byte for byte.
    void replacesOlderPayloads() {
        // Each old file is 20 MiB with mode 0600. Only truncation yields the shorter payload, and
        // only a changed mode yields 0700.
        QVERIFY(QDir().mkpath(m_work));
        QVERIFY(::chmod(QFile::encodeName(m_work).constData(), 0700) == 0);
        for (const char* name : {"Zelk-Statistik", "Zelk-Statistik.ico", "start.log"}) {
            QFile f(m_work + "/" + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(20 * 1024 * 1024, 'o'));
            f.close();
            QVERIFY(::chmod(QFile::encodeName(f.fileName()).constData(), 0600) == 0);
        }
        launch(env("quiet:0"));
        QCOMPARE(readAll(m_work + "/Zelk-Statistik"), readAll(ZELK_TEST_APP_PAYLOAD));
        QCOMPARE(modeOf(m_work + "/Zelk-Statistik"), 0700u);
        QCOMPARE(readAll(m_work + "/Zelk-Statistik.ico"), readAll(ZELK_FIXTURES "/launcher/icon.bin"));
        QCOMPARE(readAll(m_work + "/start.log"), QByteArray("Ergebnis: <nil>\r\n"));
        // Exactly three files, counting hidden ones, so the replacement left no temporary file
        // behind.
        QCOMPARE(QDir(m_work).entryList(QDir::Files | QDir::Hidden).size(), 3);
    }

    // A working folder that others could have prepared is never used.
    void refusedWorkDir_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("reason");
        QTest::newRow("file in its place") << "file" << QByteArray("Not a directory");
        QTest::newRow("world-writable") << "open" << QByteArray("writable by group or others");
        QTest::newRow("symbolic link") << "link" << QByteArray("is a symbolic link");
        QTest::newRow("foreign owner") << "foreign" << QByteArray("not owned by the current user");
    }
    void refusedWorkDir() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, reason);
        const QByteArray work = QFile::encodeName(m_work);
        if (kind == "file") {
            QFile f(m_work);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (kind == "link") {
            QVERIFY(QDir().mkpath(path("elsewhere")));
            QVERIFY(::chmod(QFile::encodeName(path("elsewhere")).constData(), 0700) == 0);
            // The link target is a private folder the user owns, so the link itself is the only
            // reason for refusal.
            QVERIFY(QFile::link(path("elsewhere"), m_work));
        } else {
            QVERIFY(QDir().mkpath(m_work));
            // "open" gets 0777; "foreign" keeps 0700 and instead gets another owner below.
            QVERIFY(::chmod(work.constData(), kind == "open" ? 0777 : 0700) == 0);
            // Changing the owner to another uid works only for root; otherwise the row is skipped
            // rather than tested with the wrong owner.
            if (kind == "foreign" && (::geteuid() != 0 || ::chown(work.constData(), 65534, 65534) != 0))
                QSKIP("an owner other than the current user needs root");
        }
        launch(env("quiet:0"));
        // The box names the failed step as "mkdir <folder>: <reason>".
        QCOMPARE(boxes(), QList<QByteArray>{"Temporäres Verzeichnis nicht beschreibbar:\nmkdir " + work +
                                            ": " + reason});
        QVERIFY(!QFile::exists(m_work + "/Zelk-Statistik"));
        QVERIFY(!QFile::exists(m_work + "/start.log"));
        // Nothing was written through the link into its target either.
        QVERIFY(!QFile::exists(path("elsewhere/Zelk-Statistik")));
    }

    // Without a runtime folder: a private TMPDIR keeps the plain name; in a shared one each user
    // gets a folder of his own, so one left there by another user locks nobody out.
    void sharedTemporaryFolder_data() {
        QTest::addColumn<unsigned>("rootMode");
        QTest::addColumn<bool>("perUser");
        QTest::newRow("private") << 0700u << false;
        QTest::newRow("shared, sticky") << 01777u << true;
        QTest::newRow("shared, not sticky") << 0777u << true;
    }
    void sharedTemporaryFolder() {
        QFETCH(unsigned, rootMode);
        QFETCH(bool, perUser);
        const QString root = path("tmp");
        QVERIFY(QDir().mkpath(root));
        QVERIFY(::chmod(QFile::encodeName(root).constData(), rootMode) == 0);
        // Another user's folder under the common name, as his first start left it.
        const QByteArray other = QFile::encodeName(root + "/Zelk-Statistik");
        QVERIFY(QDir().mkpath(root + "/Zelk-Statistik"));
        // Without root the folder cannot belong to another user, so it is made writable by all
        // instead, which the launcher refuses just the same.
        if (::geteuid() != 0 || ::chown(other.constData(), 65534, 65534) != 0)
            QVERIFY(::chmod(other.constData(), 0777) == 0); // refused all the same
        QProcessEnvironment e = env("quiet:0");
        // Without XDG_RUNTIME_DIR the launcher falls back to TMPDIR as the root of its working
        // folder.
        e.remove("XDG_RUNTIME_DIR");
        e.insert("TMPDIR", root);
        launch(e);

        const QString work =
            root + (perUser ? "/Zelk-Statistik-" + QString::number(::geteuid()) : "/Zelk-Statistik");
        if (perUser) {
            QCOMPARE(boxes(), QList<QByteArray>());
            QCOMPARE(readAll(work + "/start.log"), QByteArray("Ergebnis: <nil>\r\n"));
            QCOMPARE(modeOf(work), 0700u);
            // The other user's folder is left empty: nothing was written into it.
            QCOMPARE(QDir(root + "/Zelk-Statistik").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                     QStringList());
        } else {
            // In a private root that folder can only be the user's own doing: still refused.
            QCOMPARE(boxes().size(), 1);
            QVERIFY(boxes().at(0).startsWith("Temporäres Verzeichnis nicht beschreibbar:\nmkdir " + other +
                                             ": "));
        }
    }

    // The application file cannot be written: nothing runs and no start.log appears.
    void unwritableApplication() {
        // A directory stands where the payload file goes, so opening it for writing fails with "Is
        // a directory". mkpath also creates the working folder.
        QVERIFY(QDir().mkpath(m_work + "/Zelk-Statistik/belegt"));
        // A private working folder passes its own checks, so only writing the application fails.
        QVERIFY(::chmod(QFile::encodeName(m_work).constData(), 0700) == 0);
        // In "wait" mode a payload that ran would create flag.started; its absence shows nothing
        // was started.
        launch(env("wait"));
        QCOMPARE(boxes(), QList<QByteArray>{"Skript konnte nicht entpackt werden:\nopen " +
                                            QFile::encodeName(m_work) + "/Zelk-Statistik: Is a directory"});
        QVERIFY(!QFile::exists(m_work + "/start.log"));
        QVERIFY(!QFile::exists(path("flag.started")));
    }

    // A second start while the first application still runs; the later end wins start.log.
    void secondStartWhileRunning() {
        // Started without launch(), because this launcher must keep running while the second one
        // works.
        QProcess first;
        first.setProcessEnvironment(env("wait"));
        first.setWorkingDirectory(m_tmp->path());
        first.start(ZELK_TEST_LAUNCHER, {});
        QVERIFY(first.waitForStarted());
        // flag.started shows the first payload is actually running before the second start begins.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path("flag.started")), 10000);

        // The second start has to finish with a clean result while the first copy of the payload
        // is still executing.
        launch(env("streams:0"));
        QCOMPARE(readAll(m_work + "/start.log"), QByteArray("Ergebnis: <nil>\r\nA-out\nB-err\nC-out\n"));
        QCOMPARE(boxes(), QList<QByteArray>());

        // Creating the flag file releases the waiting payload.
        QFile(path("flag")).open(QIODevice::WriteOnly);
        QVERIFY(first.waitForFinished(15000));
        QCOMPARE(first.exitCode(), 0);
        // The first copy ends after the second, so its result and its "waiting" line replace the
        // second's log.
        QCOMPARE(readAll(m_work + "/start.log"), QByteArray("Ergebnis: <nil>\r\nwaiting\n"));
        QCOMPARE(boxes(), QList<QByteArray>());
    }

    // Launchers started in the same instant share the folder and the payload's name: each one
    // must still start its application (no "Text file busy", no half-written file).
    void simultaneousStarts() {
        // 50 rounds of 3 simultaneous launchers: 150 starts, each of which must succeed.
        const int rounds = 50, together = 3;
        for (int round = 0; round < rounds; ++round) {
            QList<QProcess*> procs;
            for (int i = 0; i < together; ++i) {
                // Parented to the test object, so processes that an early return from a failed
                // check leaves undeleted are still deleted with it.
                auto* p = new QProcess(this);
                p->setProcessEnvironment(env("streams:0"));
                p->setWorkingDirectory(m_tmp->path());
                procs << p;
            }
            // All three are started before any is waited on, so their unpacking and starting
            // overlap.
            for (QProcess* p : procs)
                p->start(ZELK_TEST_LAUNCHER, {});
            for (QProcess* p : procs) {
                QVERIFY(p->waitForFinished(30000));
                QCOMPARE(p->exitStatus(), QProcess::NormalExit);
                QCOMPARE(p->exitCode(), 0);
                QCOMPARE(p->readAllStandardError(), QByteArray());
                delete p;
            }
            // The failure message names the round and the first box text.
            QVERIFY2(boxes().isEmpty(), (QByteArray::number(round) + ": " + boxes().value(0)).constData());
            // All three write the same content, so whichever log comes last still matches.
            QCOMPARE(readAll(m_work + "/start.log"), QByteArray("Ergebnis: <nil>\r\nA-out\nB-err\nC-out\n"));
        }
        QCOMPARE(readAll(m_work + "/Zelk-Statistik"), readAll(ZELK_TEST_APP_PAYLOAD));
        // Three files, counting hidden ones: the concurrent writes left no temporary files.
        QCOMPARE(QDir(m_work).entryList(QDir::Files | QDir::Hidden).size(), 3);
    }

    // Without a display the box text goes to standard error.
    void noDisplay() {
        QProcessEnvironment e = env("streams:2");
        // WAYLAND_DISPLAY is already gone in env(), so without DISPLAY no display is left and
        // zenity is never called.
        e.remove("DISPLAY");
        const QByteArray err = launch(e);
        // The box text appears on standard error followed by one extra newline.
        QCOMPARE(err, kFailed + "A-out\nB-err\nC-out\n\n");
        QCOMPARE(boxes(), QList<QByteArray>());
    }
};

ZELK_TEST_GUILESS_MAIN(TestLauncherRun)
#include "test_launcher_run.moc"
