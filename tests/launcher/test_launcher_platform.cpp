// The launcher's system calls with real processes and files: the child and its output pipe,
// payload files, and the message-box tools (fake zenity, kdialog and xmessage scripts).
#include "launcher/platform.h"
#include "support/testmain.h"

#include <QtTest>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using zelk::launcher::PosixPlatform;
using zelk::launcher::RunResult;
using Kind = zelk::launcher::RunResult::Kind;

namespace {

QByteArray qb(const std::string& s) {
    return QByteArray(s.data(), qsizetype(s.size()));
}

// Gives "<missing>" when the file cannot be opened, so absence compares like any content;
// messageBox relies on this when no tool should run.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Prepends the shell line and leaves only the owner's read, write and execute bits. A failed
// QVERIFY here returns from this helper only, and the calling test goes on.
void writeScript(const QString& path, const QByteArray& body) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + body);
    f.close();
    QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

// Sets or (null value) removes an environment variable for one test, restoring it afterwards.
class EnvGuard {
public:
    // Saves the old value only on the first set of a name, so several sets in one test still
    // restore what was there before the test. A variable that was unset is saved as null.
    void set(const char* name, const QByteArray& value) {
        if (!m_old.contains(name))
            m_old.insert(name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray());
        // A null value removes the variable, as folderSwappedAfterCheck does with XDG_RUNTIME_DIR
        // and messageBox with whichever display is not wanted.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvGuard() {
        for (auto it = m_old.cbegin(); it != m_old.cend(); ++it) {
            if (it.value().isNull())
                qunsetenv(it.key().constData());
            else
                qputenv(it.key().constData(), it.value());
        }
    }

private:
    QHash<QByteArray, QByteArray> m_old;
};

} // namespace

// m_tmp lives for the whole class, so files made in it by one test remain for the next;
// startRefused rewrites its text file in each row.
class TestLauncherPlatform : public QObject {
    Q_OBJECT
    QTemporaryDir m_tmp;

private slots:
    void initTestCase() {
        QVERIFY(m_tmp.isValid());
        std::signal(SIGPIPE, SIG_IGN); // as the launcher does
        const rlimit noCore{0, 0};     // the crash row must leave no core file behind
        setrlimit(RLIMIT_CORE, &noCore);
    }

    // The probe row expects one argument (argv[0] as passed) and an input that reads 0 bytes, end
    // of file at once. It also expects no descriptor above 2 besides the one the probe opens to
    // list them, and the test's own current folder.
    void run_data() {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("output");
        const QByteArray probe =
            "argc=1 argv0=" ZELK_TEST_PAYLOAD " stdin=0 fds= cwd=" + QDir::currentPath().toUtf8() + "\n";
        // stdout and stderr arrive in one stream in the order written: A, B, C.
        QTest::newRow("both streams in order")
            << QByteArray("streams:3") << int(Kind::Exited) << 3 << QByteArray("A-out\nB-err\nC-out\n");
        QTest::newRow("exit 255") << QByteArray("quiet:255") << int(Kind::Exited) << 255 << QByteArray();
        // Signaled keeps the signal number in code and still returns what the child wrote before
        // it died.
        QTest::newRow("signal") << QByteArray("crash") << int(Kind::Signaled) << int(SIGSEGV)
                                << QByteArray("crash\n");
        // Inherited descriptors stay behind, input is empty, folder and argv[0] as described.
        QTest::newRow("what the child gets") << QByteArray("probe") << int(Kind::Exited) << 0 << probe;
    }
    void run() {
        QFETCH(QByteArray, mode);
        QFETCH(int, kind);
        QFETCH(int, code);
        QFETCH(QByteArray, output);
        EnvGuard env;
        env.set("ZELK_PAYLOAD_MODE", mode);
        // Stays open across the run and is closed only after it; the empty fds list in the probe
        // row shows it never reached the child.
        const int leaked = ::open("/dev/null", O_RDONLY); // no close-on-exec
        PosixPlatform p;
        const RunResult r = p.run(ZELK_TEST_PAYLOAD);
        ::close(leaked);
        QCOMPARE(int(r.kind), kind);
        QCOMPARE(int(r.code), code);
        QCOMPARE(qb(r.output), output);
    }

    // Far more output than a pipe holds: drained while the child runs, nothing lost.
    void largeOutput() {
        EnvGuard env;
        env.set("ZELK_PAYLOAD_MODE", "flood");
        PosixPlatform p;
        const RunResult r = p.run(ZELK_TEST_PAYLOAD);
        QCOMPARE(int(r.kind), int(Kind::Exited));
        QCOMPARE(r.code, 0LL);
        // 48 blocks of 64 KiB alternate between the streams, 3,145,728 bytes in all. All are 'f',
        // so only the count and the content are checked, not the interleaving.
        QCOMPARE(r.output.size(), size_t(3 * 1024 * 1024));
        QVERIFY(r.output.find_first_not_of('f') == std::string::npos);
    }

    // A missing path yields the ENOENT text, and a file created without execute bits the EACCES
    // text.
    void startRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("reason");
        QTest::newRow("missing") << "fehlt" << QByteArray("No such file or directory");
        QTest::newRow("not executable") << "text" << QByteArray("Permission denied");
    }
    // reason holds only the system's text, with no fork/exec prefix; the logic tests show that
    // prefix coming from outcomeText.
    void startRefused() {
        QFETCH(QString, name);
        QFETCH(QByteArray, reason);
        QFile text(m_tmp.filePath("text"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("#!/bin/sh\nexit 0\n");
        text.close();
        PosixPlatform p;
        const RunResult r = p.run(m_tmp.filePath(name).toStdString());
        QCOMPARE(int(r.kind), int(Kind::NotStarted));
        QCOMPARE(qb(r.reason), reason);
        QVERIFY(r.output.empty());
    }

    // An older, longer file with other bits is replaced byte for byte with the requested mode.
    void writeReplaces() {
        // The old file is longer and has mode 0644. Afterwards exactly the five new bytes remain,
        // NUL and 0xFF included, and the mode is exactly 0700, so neither the old tail nor the old
        // bits survive.
        const QString path = m_tmp.filePath("ersetzt");
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(5000, 'o'));
        old.close();
        ::chmod(path.toLocal8Bit().constData(), 0644);
        PosixPlatform p;
        std::string err;
        const std::string data("neu\0\xFF", 5);
        QVERIFY2(p.writeFile(path.toStdString(), data, 0700, err), err.c_str());
        QCOMPARE(readAll(path), qb(data));
        struct stat sb {};
        QCOMPARE(::stat(path.toLocal8Bit().constData(), &sb), 0);
        QCOMPARE(sb.st_mode & 07777, 0700u);
    }

    // A symbolic link at the path is refused with the ELOOP text instead of being followed, and a
    // non-empty folder is refused with the EISDIR text.
    void writeRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("reason");
        QTest::newRow("symbolic link") << "link" << QByteArray("Too many levels of symbolic links");
        QTest::newRow("folder") << "dir" << QByteArray("Is a directory");
    }
    void writeRefused() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, reason);
        const QString target = m_tmp.filePath("ziel-" + kind);
        const QString path = m_tmp.filePath("weg-" + kind);
        QFile t(target);
        QVERIFY(t.open(QIODevice::WriteOnly));
        t.write("unberührt");
        t.close();
        if (kind == "link")
            QVERIFY(QFile::link(target, path));
        else
            QVERIFY(QDir().mkpath(path + "/inhalt"));
        PosixPlatform p;
        std::string err;
        QVERIFY(!p.writeFile(path.toStdString(), "x", 0600, err));
        // Uses the same "open <path>: reason" form as FakePlatform, with the path as passed, not
        // its target.
        QCOMPARE(qb(err), "open " + path.toUtf8() + ": " + reason);
        // In the link row this shows the write did not go through the link.
        QCOMPARE(readAll(target), QByteArray("unberührt"));
    }

    // A second start while the first application still runs from the same file.
    void writeWhileRunning() {
        // The copy runs in wait mode while it is rewritten. Linux does not let a running
        // executable be opened for writing, yet writeFile must still succeed, set 0700 and leave
        // no laeuft.* file beside it.
        const QString path = m_tmp.filePath("laeuft");
        const QString flag = m_tmp.filePath("los");
        QFile::remove(path);
        QVERIFY(QFile::copy(ZELK_TEST_PAYLOAD, path));
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner));
        QProcess first;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ZELK_PAYLOAD_MODE", "wait");
        env.insert("ZELK_PAYLOAD_FLAG", flag);
        first.setProcessEnvironment(env);
        first.start(path, {});
        QVERIFY(first.waitForStarted());
        // Waits until the copy is really running and blocked in its loop before the second write.
        QTRY_VERIFY(QFile::exists(flag + ".started"));

        PosixPlatform p;
        std::string err;
        QVERIFY2(p.writeFile(path.toStdString(), "zweiter Start", 0700, err), err.c_str());
        QCOMPARE(readAll(path), QByteArray("zweiter Start"));
        struct stat sb {};
        QCOMPARE(::stat(path.toLocal8Bit().constData(), &sb), 0);
        QCOMPARE(sb.st_mode & 07777, 0700u);
        QCOMPARE(QDir(m_tmp.path()).entryList({"laeuft.*"}, QDir::Files), QStringList());

        // Creating the flag releases the copy; its clean exit 0 shows it kept running from the old
        // content.
        QFile(flag).open(QIODevice::WriteOnly);
        QVERIFY(first.waitForFinished(10000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
    }

    // In a root that others can write to (here without the sticky bit), another user can move
    // the checked folder aside and put a folder of his own under its name, before the payload
    // is written or between writing and starting it. Files still go into the checked folder,
    // and what runs is what was written there.
    void folderSwappedAfterCheck_data() {
        QTest::addColumn<bool>("beforeWrite");
        QTest::newRow("before writing") << true;
        QTest::newRow("between writing and starting") << false;
    }
    // root is opened to all with 0777. With XDG_RUNTIME_DIR removed and TMPDIR pointing at root,
    // ensureWorkDir creates the work folder inside root, which the beiseite paths below rely on.
    void folderSwappedAfterCheck() {
        QFETCH(bool, beforeWrite);
        QTemporaryDir root;
        QVERIFY(::chmod(QFile::encodeName(root.path()).constData(), 0777) == 0);
        EnvGuard env;
        env.set("XDG_RUNTIME_DIR", QByteArray());
        env.set("TMPDIR", QFile::encodeName(root.path()));
        // streams:0 lets the output tell which program ran: the payload prints A, B, C, while the
        // stranger's script prints fremd.
        env.set("ZELK_PAYLOAD_MODE", "streams:0");
        PosixPlatform p;
        std::string dir, err;
        QVERIFY2(p.ensureWorkDir(dir, err), err.c_str());
        const QString work = QString::fromStdString(dir);

        // Renames the real folder to beiseite, then puts a new folder at the old path holding a
        // script that prints fremd; dir still names that path.
        const auto swap = [&] {
            QVERIFY(QDir().rename(work, root.filePath("beiseite")));
            QVERIFY(QDir().mkpath(work));
            writeScript(work + "/Zelk-Statistik", "echo fremd\n");
        };
        QFile payload(ZELK_TEST_PAYLOAD);
        QVERIFY(payload.open(QIODevice::ReadOnly));
        const QByteArray app = payload.readAll();
        if (beforeWrite) swap();
        QVERIFY2(
            p.writeFile(dir + "/Zelk-Statistik", std::string(app.constData(), size_t(app.size())), 0700, err),
            err.c_str());
        if (!beforeWrite) swap();
        const RunResult r = p.run(dir + "/Zelk-Statistik");
        // start.log is written after the swap in both rows, so it too must land in beiseite.
        QVERIFY2(p.writeFile(dir + "/start.log", "log", 0600, err), err.c_str());

        QCOMPARE(int(r.kind), int(Kind::Exited));
        QCOMPARE(qb(r.output), QByteArray("A-out\nB-err\nC-out\n"));
        // The payload and the log end up in the moved folder, and the stranger's folder stays as
        // its script left it.
        QCOMPARE(readAll(root.filePath("beiseite/Zelk-Statistik")), app);
        QCOMPARE(readAll(root.filePath("beiseite/start.log")), QByteArray("log"));
        QCOMPARE(readAll(work + "/Zelk-Statistik"), QByteArray("#!/bin/sh\necho fremd\n"));
        QVERIFY(!QFile::exists(work + "/start.log"));
    }

    void messageBox_data() {
        QTest::addColumn<QStringList>("tools");  // fake tools on PATH; a "!" suffix makes it fail
        QTest::addColumn<QByteArray>("display"); // "x", "wayland" or "" (none)
        QTest::addColumn<QString>("used");       // tool expected to be called, or ""
        QTest::addColumn<bool>("toStderr");
        const QStringList all{"zenity", "kdialog", "xmessage"};
        // zenity wins when all three exist, with X or with Wayland alone. Without it kdialog comes
        // next, and xmessage last.
        QTest::newRow("zenity first") << all << QByteArray("x") << "zenity" << false;
        QTest::newRow("wayland only") << all << QByteArray("wayland") << "zenity" << false;
        QTest::newRow("kdialog") << QStringList{"kdialog", "xmessage"} << QByteArray("x") << "kdialog"
                                 << false;
        QTest::newRow("xmessage") << QStringList{"xmessage"} << QByteArray("x") << "xmessage" << false;
        // A tool that reports its own failure leaves the text to stderr, not to a second box.
        QTest::newRow("zenity fails")
            << QStringList{"zenity!", "xmessage"} << QByteArray("x") << "zenity" << true;
        QTest::newRow("no tool") << QStringList() << QByteArray("x") << "" << true;
        // With no display, no tool is tried, even though all three are on PATH.
        QTest::newRow("no display") << all << QByteArray() << "" << true;
    }
    void messageBox() {
        QFETCH(QStringList, tools);
        QFETCH(QByteArray, display);
        QFETCH(QString, used);
        QFETCH(bool, toStderr);
        QTemporaryDir dir;
        const QString log = dir.filePath("box");
        // Each fake writes its $0 and arguments NUL-separated to log, and the xmessage fake also
        // saves its input to log.in. Exit 255 marks failure; 101 is xmessage's own status for its
        // first button, so that fake reports a normal close.
        for (QString t : tools) {
            const bool fails = t.endsWith('!');
            t.remove('!');
            writeScript(dir.filePath(t),
                        "printf '%s\\0' \"$0\" \"$@\" > \"" + log.toUtf8() + "\"\n" +
                            (t == "xmessage" ? "/bin/cat > \"" + log.toUtf8() + ".in\"\n" : "") +
                            (fails             ? "exit 255\n"
                             : t == "xmessage" ? "exit 101\n"
                                               : "exit 0\n"));
        }
        EnvGuard env;
        // An empty PATH entry (the current folder) is never searched.
        env.set("PATH", ":" + dir.path().toUtf8());
        // DISPLAY and WAYLAND_DISPLAY are each set or removed in every row, so the test's own
        // session cannot pick the tool.
        env.set("DISPLAY", display == "x" ? QByteArray(":97") : QByteArray());
        env.set("WAYLAND_DISPLAY", display == "wayland" ? QByteArray("wayland-7") : QByteArray());

        // Invalid UTF-8 reaches the tool as U+FFFD; a leading dash is no option.
        const std::string text = "-Fehler:\n\xFCml \xC3\xA4";
        const QByteArray shown = "-Fehler:\n\xEF\xBF\xBDml \xC3\xA4";
        const QString errFile = dir.filePath("stderr");
        // stderr points at a file only for the messageBox call and is restored afterwards, so the
        // fallback text is captured without hiding later test output.
        const int saved = ::dup(2);
        const int errFd = ::open(errFile.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(errFd, 2);
        PosixPlatform().messageBox(text);
        ::dup2(saved, 2);
        ::close(saved);
        ::close(errFd);

        QByteArray expected;
        // $0 is the full path, since the tool is found through PATH.
        const QByteArray tool = dir.filePath(used).toUtf8();
        // The text passes as --text= for zenity, as the argument after --error for kdialog and on
        // standard input for xmessage, so its leading dash does not start an option.
        if (used == "zenity")
            expected = tool + '\0' + "--error" + '\0' + "--no-markup" + '\0' + "--title=Zelk-Statistik" +
                       '\0' + "--text=" + shown + '\0';
        else if (used == "kdialog")
            expected =
                tool + '\0' + "--error" + '\0' + shown + '\0' + "--title" + '\0' + "Zelk-Statistik" + '\0';
        else if (used == "xmessage")
            expected = tool + '\0' + "-title" + '\0' + "Zelk-Statistik" + '\0' + "-center" + '\0' +
                       "-buttons" + '\0' + "OK" + '\0' + "-file" + '\0' + "-" + '\0';
        QCOMPARE(readAll(log), used.isEmpty() ? QByteArray("<missing>") : expected);
        if (used == "xmessage") QCOMPARE(readAll(log + ".in"), shown);
        // A box that shows leaves stderr empty; the fallback writes the text followed by one
        // newline.
        QCOMPARE(readAll(errFile), toStderr ? shown + "\n" : QByteArray());
    }
};

ZELK_TEST_GUILESS_MAIN(TestLauncherPlatform)
#include "test_launcher_platform.moc"
