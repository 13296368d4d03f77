// The Windows launcher: its archive, its system calls with a stand-in application (exit codes,
// output of both streams, a crash, no console), the unpacked folder (only what differs, nothing
// deleted, a running copy left alone), the failure boxes, and the built Zelk-Statistik.exe.
#include "launcher/archive.h"
#include "launcher/winplatform.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <windows.h>

using namespace zelk::launcher;
using Kind = RunResult::Kind;

namespace {

// Returns "<missing>" when the file cannot be opened, so a missing file never equals any expected
// content, not even an empty one.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Returns a fresh copy on each call. A test that keeps entries pointing into the bytes must hold
// this string itself.
std::string archiveBytes() {
    const QByteArray b = readAll(QStringLiteral(ZELK_TEST_ARCHIVE));
    return std::string(b.constData(), std::size_t(b.size()));
}

std::string native(const QString& path) {
    return QDir::toNativeSeparators(path).toStdString();
}

// Sets TMP (and so the working folder) and ZELK_PAYLOAD_MODE for one test.
class Env {
public:
    // qputenv changes the test process's own environment, so WinPlatform and every program it
    // starts see these values until the destructor runs. Declared after its QTemporaryDir, it is
    // destroyed before the folder is removed.
    Env(const QString& tmp, const QByteArray& mode)
        : m_tmp(qgetenv("TMP")), m_mode(qgetenv("ZELK_PAYLOAD_MODE")) {
        qputenv("TMP", QDir::toNativeSeparators(tmp).toUtf8());
        qputenv("ZELK_PAYLOAD_MODE", mode);
    }
    // Puts back the values read at construction; a variable that was unset before comes back
    // empty.
    ~Env() {
        qputenv("TMP", m_tmp);
        qputenv("ZELK_PAYLOAD_MODE", m_mode);
    }

private:
    QByteArray m_tmp, m_mode;
};

// The real platform, with the boxes recorded instead of shown.
class RecordingPlatform : public WinPlatform {
public:
    // Box texts in the order the launcher asked for them.
    std::vector<std::string> boxes;
    void messageBox(const std::string& text) override { boxes.push_back(text); }
};

} // namespace

class TestLauncherWin : public QObject {
    Q_OBJECT

private slots:
    void archiveHoldsTheProgram() {
        // The entries point into the archive's bytes: they must outlive the check.
        const std::string tar = archiveBytes();
        std::vector<ArchiveEntry> entries;
        std::string error;
        // On failure readArchive fills error, which becomes the failure message.
        QVERIFY2(readArchive(tar, entries, error), error.c_str());
        QCOMPARE(entries.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(entries[0].path), QStringLiteral("zelk-statistik.exe"));
        QCOMPARE(QByteArray(entries[0].data.data(), qsizetype(entries[0].data.size())),
                 readAll(QStringLiteral(ZELK_TEST_PAYLOAD)));
        // Damaged: a changed byte in the header.
        std::string bad = archiveBytes();
        // Flips the lowest bit of one header byte; readArchive must reject the archive and give a
        // reason.
        bad[10] ^= 1;
        QVERIFY(!readArchive(bad, entries, error));
        QVERIFY(!error.empty());
    }

    // outcome is the text outcomeText makes from the result; output is everything the application
    // wrote to both streams, in the order written.
    void outcome_data() {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QByteArray>("outcome");
        QTest::addColumn<QByteArray>("output");
        QTest::newRow("ends well") << QByteArray("quiet:0") << QByteArray("<nil>") << QByteArray();
        QTest::newRow("trap") << QByteArray("quiet:1") << QByteArray("exit status 1") << QByteArray();
        // The full 16-bit code comes through unchanged and is printed in decimal.
        QTest::newRow("65535") << QByteArray("quiet:65535") << QByteArray("exit status 65535")
                               << QByteArray();
        QTest::newRow("both streams in order")
            << QByteArray("streams:2") << QByteArray("exit status 2") << QByteArray("A-out\nB-err\nC-out\n");
        // A crash arrives as an exit status printed in hexadecimal, with no output.
        QTest::newRow("crash") << QByteArray("crash") << QByteArray("exit status 0xc0000005") << QByteArray();
        // Started without a console window and without input or arguments.
        QTest::newRow("no console") << QByteArray("probe") << QByteArray("<nil>")
                                    << QByteArray("argc=1 stdin=0 console=no\n");
    }
    // Runs the payload directly, without unpacking. The "x" passed to outcomeText is the path that
    // only a not-started result would show.
    void outcome() {
        QFETCH(QByteArray, mode);
        QFETCH(QByteArray, outcome);
        QFETCH(QByteArray, output);
        QTemporaryDir tmp;
        Env env(tmp.path(), mode);
        WinPlatform p;
        const RunResult r = p.run(native(QStringLiteral(ZELK_TEST_PAYLOAD)));
        QCOMPARE(QByteArray::fromStdString(outcomeText(r, "x")), outcome);
        QCOMPARE(QByteArray::fromStdString(r.output), output);
    }

    // The pipe is drained while the application runs: 3 MiB never stall it.
    void flood() {
        QTemporaryDir tmp;
        Env env(tmp.path(), "flood");
        WinPlatform p;
        const RunResult r = p.run(native(QStringLiteral(ZELK_TEST_PAYLOAD)));
        QCOMPARE(int(r.kind), int(Kind::Exited));
        // All 3 MiB arrive, exactly 3 × 1024 × 1024 bytes.
        QCOMPARE(r.output.size(), std::size_t(3 * 1024 * 1024));
    }

    // The application's end is what counts: a program it left running with the same output
    // does not keep the launcher waiting.
    void childKeepsOutput() {
        // In "spawn" mode the payload starts a second copy that shares its output and waits for
        // the flag file, then writes "parent" and exits 5.
        QTemporaryDir tmp;
        Env env(tmp.path(), "spawn");
        const QString flag = tmp.filePath(QStringLiteral("los"));
        const QByteArray oldFlag = qgetenv("ZELK_PAYLOAD_FLAG");
        qputenv("ZELK_PAYLOAD_FLAG", QDir::toNativeSeparators(flag).toUtf8());
        WinPlatform p;
        const RunResult r = p.run(native(QStringLiteral(ZELK_TEST_PAYLOAD)));
        // Checked right after run() returns: ".ended" is still missing, so run returned on the
        // application's end and not when the shared output closed.
        const bool childStillRunning = !QFile::exists(flag + QStringLiteral(".ended"));
        QFile(flag).open(QIODevice::WriteOnly); // lets the second copy end
        // Waits for the second copy to end, so it does not outlive the test.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(flag + QStringLiteral(".ended")), 30000);
        qputenv("ZELK_PAYLOAD_FLAG", oldFlag);
        QCOMPARE(QByteArray::fromStdString(outcomeText(r, "x")), QByteArray("exit status 5"));
        QCOMPARE(QByteArray::fromStdString(r.output), QByteArray("parent\n"));
        QVERIFY(childStillRunning);
    }

    void missingProgram() {
        QTemporaryDir tmp;
        WinPlatform p;
        const std::string path = native(tmp.filePath(QStringLiteral("fehlt.exe")));
        const RunResult r = p.run(path);
        QCOMPARE(int(r.kind), int(Kind::NotStarted));
        // A program that never started reports "fork/exec <path>: " followed by the system's error
        // text.
        QVERIFY(QByteArray::fromStdString(outcomeText(r, path))
                    .startsWith("fork/exec " + QByteArray::fromStdString(path) + ": "));
    }

    // Unpacked into its own version's folder; a second start writes nothing that is there
    // already, puts back what differs, and deletes nothing.
    void unpacksOnlyWhatDiffers() {
        QTemporaryDir tmp;
        Env env(tmp.path(), "quiet:0");
        WinPlatform p;
        std::string dir, error, app;
        QVERIFY2(p.ensureWorkDir(dir, error), error.c_str());
        // The working folder is TMP plus Zelk-Statistik, in native separators.
        QCOMPARE(QString::fromStdString(dir),
                 QDir::toNativeSeparators(tmp.filePath(QStringLiteral("Zelk-Statistik"))));
        const std::string archive = archiveBytes();
        QVERIFY2(p.installApp(dir, archive, app, error), error.c_str());
        const QString appPath = QString::fromStdString(app);
        QCOMPARE(QFileInfo(appPath).fileName(), QStringLiteral("zelk-statistik.exe"));
        // The program sits in a subfolder named "App-" plus archiveStamp of the archive.
        QCOMPARE(QFileInfo(appPath).dir().dirName(),
                 QStringLiteral("App-") + QString::fromStdString(archiveStamp(archive)));
        QCOMPARE(readAll(appPath), readAll(QStringLiteral(ZELK_TEST_PAYLOAD)));

        const QString extra = QFileInfo(appPath).dir().filePath(QStringLiteral("eigene.txt"));
        QFile(extra).open(QIODevice::WriteOnly);
        const QDateTime written = QFileInfo(appPath).lastModified();
        // Waits more than a second, so a rewrite would show a different modification time even on
        // file systems with coarse timestamps.
        QTest::qWait(1100);
        QVERIFY2(p.installApp(dir, archive, app, error), error.c_str());
        QCOMPARE(QFileInfo(appPath).lastModified(), written);

        // One appended byte makes the file differ from the archive, so the next install must write
        // it back.
        QFile changed(appPath);
        QVERIFY(changed.open(QIODevice::WriteOnly | QIODevice::Append));
        changed.write("x");
        changed.close();
        QVERIFY2(p.installApp(dir, archive, app, error), error.c_str());
        QCOMPARE(readAll(appPath), readAll(QStringLiteral(ZELK_TEST_PAYLOAD)));
        QVERIFY(QFile::exists(extra));
    }

    // A second start while the first one's application still runs: its program is in use and
    // cannot be replaced, and need not be.
    void secondStartWhileRunning() {
        QTemporaryDir tmp;
        const QString flag = tmp.filePath(QStringLiteral("weiter"));
        Env env(tmp.path(), "wait");
        qputenv("ZELK_PAYLOAD_FLAG", QDir::toNativeSeparators(flag).toUtf8());
        RecordingPlatform first;
        std::string dir, error, app;
        QVERIFY(first.ensureWorkDir(dir, error));
        QVERIFY(first.installApp(dir, archiveBytes(), app, error));
        QProcess running;
        // Runs the installed program itself, so the second launcher finds that very file in use.
        running.start(QString::fromStdString(app), {});
        QVERIFY(running.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(flag + QStringLiteral(".started")), 20000);

        RecordingPlatform second;
        // Only the second launcher sees this mode; the first copy is already running in "wait"
        // mode.
        qputenv("ZELK_PAYLOAD_MODE", "quiet:0");
        QCOMPARE(runLauncher(second, archiveBytes(), "icon"), 0);
        // The busy program is left alone without a box, and the log and the icon are still
        // written.
        QCOMPARE(second.boxes, std::vector<std::string>());
        QCOMPARE(readAll(QString::fromStdString(dir) + QStringLiteral("/start.log")),
                 QByteArray("Ergebnis: <nil>\r\n"));
        QCOMPARE(readAll(QString::fromStdString(dir) + QStringLiteral("/Zelk-Statistik.ico")),
                 QByteArray("icon"));
        // Creating the flag file releases the first copy, so it ends before the temporary folder
        // is removed.
        QFile(flag).open(QIODevice::WriteOnly);
        QVERIFY(running.waitForFinished(20000));
    }

    void boxes_data() {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QByteArray>("box");
        QTest::addColumn<QByteArray>("log");
        QTest::newRow("closed normally")
            << QByteArray("quiet:0") << QByteArray() << QByteArray("Ergebnis: <nil>\r\n");
        // An exit code with no output shows no box from the launcher.
        QTest::newRow("own failure box already")
            << QByteArray("quiet:1") << QByteArray() << QByteArray("Ergebnis: exit status 1\r\n");
        QTest::newRow("error output")
            << QByteArray("streams:1")
            << QByteArray("Zelk-Statistik wurde mit einem Fehler beendet:\n\nA-out\nB-err\nC-out\n")
            << QByteArray("Ergebnis: exit status 1\r\nA-out\nB-err\nC-out\n");
        // The same cut as in the Linux test: the log keeps 1499 x's and the two-byte UTF-8
        // character, while the box replaces the split character and adds " ...".
        QTest::newRow("cut") << QByteArray("cut")
                             << QByteArray("Zelk-Statistik wurde mit einem Fehler beendet:\n\n") +
                                    QByteArray(1499, 'x') + "\xEF\xBF\xBD ..."
                             << QByteArray("Ergebnis: exit status 1\r\n") + QByteArray(1499, 'x') +
                                    "\xC3\xBC";
    }
    void boxes() {
        QFETCH(QByteArray, mode);
        QFETCH(QByteArray, box);
        QFETCH(QByteArray, log);
        QTemporaryDir tmp;
        Env env(tmp.path(), mode);
        RecordingPlatform p;
        QCOMPARE(runLauncher(p, archiveBytes(), "icon"), 0);
        // boxText turns the first recorded box into its text; no box gives an empty text, which
        // matches a null expectation.
        std::string shown = p.boxes.empty() ? std::string() : boxText(p.boxes.front());
        QCOMPARE(QByteArray::fromStdString(shown), box);
        QCOMPARE(readAll(tmp.filePath(QStringLiteral("Zelk-Statistik/start.log"))), log);
    }

    // A file in place of the working folder: the box, and nothing else written or started.
    void workFolderBlocked() {
        QTemporaryDir tmp;
        Env env(tmp.path(), "quiet:0");
        QFile(tmp.filePath(QStringLiteral("Zelk-Statistik"))).open(QIODevice::WriteOnly);
        RecordingPlatform p;
        QCOMPARE(runLauncher(p, archiveBytes(), "icon"), 0);
        // Exactly one box, and its text names the mkdir step on the blocked path.
        QCOMPARE(p.boxes.size(), std::size_t(1));
        const QString box = QString::fromStdString(p.boxes.front());
        QVERIFY2(box.startsWith(QStringLiteral("Temporäres Verzeichnis nicht beschreibbar:\nmkdir ") +
                                QDir::toNativeSeparators(tmp.filePath(QStringLiteral("Zelk-Statistik"))) +
                                ": "),
                 qPrintable(box));
    }

    // The built Zelk-Statistik.exe: a window program that unpacks, runs, waits and logs.
    void builtLauncher() {
        QTemporaryDir tmp;
        QProcess launcher;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMP"), QDir::toNativeSeparators(tmp.path()));
        env.insert(QStringLiteral("ZELK_PAYLOAD_MODE"), QStringLiteral("streams:0"));
        launcher.setProcessEnvironment(env);
        launcher.start(QStringLiteral(ZELK_TEST_LAUNCHER), {});
        // Allows 60 seconds for the built program to unpack, run and wait for the payload.
        QVERIFY(launcher.waitForFinished(60000));
        QCOMPARE(launcher.exitCode(), 0);
        // QProcess reads standard output by default; the empty result shows the window program
        // wrote nothing there.
        QCOMPARE(launcher.readAll(), QByteArray());
        QCOMPARE(readAll(tmp.filePath(QStringLiteral("Zelk-Statistik/start.log"))),
                 QByteArray("Ergebnis: <nil>\r\nA-out\nB-err\nC-out\n"));
        // The built launcher writes its own icon, the fixture file, instead of the "icon" bytes
        // passed in the runLauncher tests.
        QCOMPARE(readAll(tmp.filePath(QStringLiteral("Zelk-Statistik/Zelk-Statistik.ico"))),
                 readAll(QStringLiteral(ZELK_FIXTURES "/launcher/icon.bin")));
    }
};

ZELK_TEST_GUILESS_MAIN(TestLauncherWin)
#include "test_launcher_win.moc"
