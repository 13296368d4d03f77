// The failure trap: report layout, fehler.log and the safe working folder.
#include "core/errors.h"
#include "platform/tempdir.h"
#include "startup/trap.h"
#include "support/testmain.h"

#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace zelk;

namespace {

// Points the working folder's root at `dir`: TMPDIR on Linux; TMP and TEMP, which GetTempPath
// reads, on Windows.
void setTempRoot(const QString& dir) {
#ifdef _WIN32
    qputenv("TMP", QDir::toNativeSeparators(dir).toUtf8());
    qputenv("TEMP", QDir::toNativeSeparators(dir).toUtf8());
#else
    qputenv("TMPDIR", QFile::encodeName(dir));
#endif
}

} // namespace

// Every test function, and every data row, runs after init, which points the temporary root and
// the state folder into m_tmp. m_tmp lives as long as the test object, so files written by one
// test, such as fehler.log, are still there for the next. Environment variables that a test
// changes are put back by the next call to init.
class TestTrap : public QObject {
    Q_OBJECT
    QTemporaryDir m_tmp;

private slots:
    // Test mode sends QStandardPaths to Qt's test locations, so keptReportPath on Windows never
    // points into the user's real local data.
    void initTestCase() {
#ifdef _WIN32
        // On Windows the kept copy goes to the local application data: Qt's test folder here.
        QStandardPaths::setTestModeEnabled(true);
#endif
    }
    // XDG_RUNTIME_DIR is unset so that the temporary root falls back to TMPDIR, which is m_tmp.
    // The working folder is then m_tmp/Zelk-Statistik, which reportAndLog and
    // logNeverWrittenThroughLink read directly. Text mode is switched back on here as well,
    // because reportForPeople turns it off for a while.
    void init() {
        qunsetenv("XDG_RUNTIME_DIR");
        setTempRoot(m_tmp.path());
        // The kept copy of a report goes here, never into the real home folder.
        qputenv("XDG_STATE_HOME", (m_tmp.path() + QStringLiteral("/state")).toUtf8());
        setTrapTextMode(true);
    }

    // The order of precedence is an existing XDG_RUNTIME_DIR, then TMPDIR, then /tmp. Each step
    // removes the variable checked before it.
    void tempRootRule() {
#ifdef _WIN32
        QTemporaryDir other;
        setTempRoot(other.path());
        // On Windows the root comes back with native separators, so the expected path is converted
        // before comparing.
        QCOMPARE(QString::fromStdString(platform::tempRoot()), QDir::toNativeSeparators(other.path()));
#else
        QTemporaryDir xdg;
        qputenv("XDG_RUNTIME_DIR", xdg.path().toUtf8());
        QCOMPARE(QString::fromStdString(platform::tempRoot()), xdg.path());
        // A runtime folder that does not exist is passed over, so the TMPDIR set by init (m_tmp)
        // wins.
        qputenv("XDG_RUNTIME_DIR", "/nonexistent/zelk");
        QCOMPARE(QString::fromStdString(platform::tempRoot()), m_tmp.path());
        // With both variables gone, the root is the fixed /tmp.
        qunsetenv("TMPDIR");
        QCOMPARE(QString::fromStdString(platform::tempRoot()), QStringLiteral("/tmp"));
#endif
    }

    // Where the working folder lies for each combination of the two variables and the kind of
    // folder they name. "own" is private to the current user; every root that others can write
    // to, or that another user owns, gets the folder with the user's number.
    void workDirNaming_data() {
        QTest::addColumn<QString>("xdg");      // "" unset, else a kind as below
        QTest::addColumn<QString>("tmpdir");   // "" unset, "empty", "own/" (trailing slash), or a kind
        QTest::addColumn<QString>("expected"); // "<xdg>", "<tmpdir>" or "/tmp", then the folder name
        // The plain name is used only for a root that is private to the user. Every other root
        // gets perUser, which adds the effective user number.
        const QString plain = QStringLiteral("/Zelk-Statistik");
#ifdef _WIN32
        // Windows has no user number here, and workDirNaming skips there anyway. The rows are
        // still built so that the data function runs on both platforms.
        const QString perUser = QStringLiteral("/Zelk-Statistik-");
#else
        const QString perUser = QStringLiteral("/Zelk-Statistik-") + QString::number(::geteuid());
#endif
        QTest::newRow("runtime folder") << "own"
                                        << "own"
                                        << "<xdg>" + plain;
        QTest::newRow("runtime folder, no TMPDIR") << "own"
                                                   << ""
                                                   << "<xdg>" + plain;
        // A missing runtime folder counts as unset, so TMPDIR decides even though XDG_RUNTIME_DIR
        // is set.
        QTest::newRow("runtime folder missing") << "missing"
                                                << "own"
                                                << "<tmpdir>" + plain;
        // "shared" gets mode 01777 in the folder lambda. A sticky bit does not make a root
        // private, so the per-user name is expected.
        QTest::newRow("runtime folder others can write") << "shared"
                                                         << ""
                                                         << "<xdg>" + perUser;
        QTest::newRow("private TMPDIR") << ""
                                        << "own"
                                        << "<tmpdir>" + plain;
        // TMPDIR ends in a slash, but the expected path has only one slash before Zelk-Statistik.
        QTest::newRow("private TMPDIR, trailing slash") << ""
                                                        << "own/"
                                                        << "<tmpdir>" + plain;
        QTest::newRow("TMPDIR group-writable") << ""
                                               << "group"
                                               << "<tmpdir>" + perUser;
        QTest::newRow("TMPDIR others can write") << ""
                                                 << "open"
                                                 << "<tmpdir>" + perUser;
        QTest::newRow("TMPDIR shared, sticky") << ""
                                               << "shared"
                                               << "<tmpdir>" + perUser;
        // If the test runs without root rights, the lambda uses /usr as a folder that is expected
        // to belong to another user. As root it hands a new folder to user 65534, and it skips the
        // row if that fails.
        QTest::newRow("TMPDIR of another user") << ""
                                                << "foreign"
                                                << "<tmpdir>" + perUser;
        // Created on first use, as the user's own.
        QTest::newRow("TMPDIR missing") << ""
                                        << "missing"
                                        << "<tmpdir>" + plain;
        // /tmp is shared by all users, so the fallback always carries the user number.
        QTest::newRow("neither") << ""
                                 << ""
                                 << "/tmp" + perUser;
        // An empty TMPDIR is treated like an unset one.
        QTest::newRow("empty TMPDIR") << ""
                                      << "empty"
                                      << "/tmp" + perUser;
    }
    // Worked row "private TMPDIR, trailing slash": folder("own/") makes base/own with mode 0700,
    // and TMPDIR becomes base/own/. "<tmpdir>/Zelk-Statistik" then turns into
    // base/own/Zelk-Statistik.
    void workDirNaming() {
#ifdef _WIN32
        QSKIP("XDG_RUNTIME_DIR, TMPDIR und POSIX-Rechte gelten nur unter Linux");
#else
        QFETCH(QString, xdg);
        QFETCH(QString, tmpdir);
        QFETCH(QString, expected);
        QTemporaryDir base;
        // A folder of the given kind; "missing" names one that does not exist.
        const auto folder = [&](QString kind) -> QString {
            // Dropping the slash makes "own/" create the same folder as "own". The slash is added
            // back only to the variable's value, at the TMPDIR assignment below.
            kind.remove(QLatin1Char('/'));
            const QString path = base.path() + QLatin1Char('/') + kind;
            if (kind == QLatin1String("missing")) return path;
            if (kind == QLatin1String("foreign") && ::geteuid() != 0) return QStringLiteral("/usr");
            // QVERIFY returns from the function it sits in, which cannot be done from a lambda
            // that returns QString. The void lambda around it takes that return, so a failed
            // mkpath is recorded and the outer lambda goes on.
            [&] { QVERIFY(QDir().mkpath(path)); }();
            const QByteArray p = QFile::encodeName(path);
            // Modes by kind: own and foreign 0700, group 0770, open 0777, and anything else, that
            // is "shared", 01777 (sticky).
            const mode_t mode = kind == QLatin1String("own") || kind == QLatin1String("foreign") ? 0700
                                : kind == QLatin1String("group")                                 ? 0770
                                : kind == QLatin1String("open")                                  ? 0777
                                                                                                 : 01777;
            ::chmod(p.constData(), mode);
            // A user namespace that maps only one user cannot hand a folder to another.
            if (kind == QLatin1String("foreign") && ::chown(p.constData(), 65534, 65534) != 0)
                return QString();
            return path;
        };
        // x and t stay null unless folder() fills them. That lets the skip check below tell a
        // foreign folder that could not be set up apart from a variable that was never set.
        QString x, t;
        if (xdg.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(x = folder(xdg)));
        if (tmpdir.isEmpty())
            qunsetenv("TMPDIR");
        else if (tmpdir == QLatin1String("empty"))
            qputenv("TMPDIR", "");
        else
            qputenv("TMPDIR", QFile::encodeName((t = folder(tmpdir)) + (tmpdir.endsWith('/') ? "/" : "")));
        // Only the "foreign" kind can return a null path, when chown is refused. The test cannot
        // check that row on this system.
        if ((!xdg.isEmpty() && x.isNull()) ||
            (!tmpdir.isEmpty() && tmpdir != QLatin1String("empty") && t.isNull()))
            QSKIP("no other user to own a folder here");
        // The placeholders become the real folders, for example "<xdg>/Zelk-Statistik" turns into
        // base/own/Zelk-Statistik.
        expected.replace(QLatin1String("<xdg>"), x).replace(QLatin1String("<tmpdir>"), t);
        QCOMPARE(QString::fromStdString(platform::workDirPath()), expected);
#endif
    }

    // runTrapped catches the ZelkError and returns 1. Because of init, the report lands in
    // m_tmp/Zelk-Statistik/fehler.log.
    void reportAndLog() {
        const int code = runTrapped([]() -> int {
            // The stage is still in scope when the exception is thrown, and the report's Schritt
            // line carries its text.
            TrapStage s("Textmodus: Steuerung");
            throw ZelkError(QStringLiteral("Keine Antwort von 10.0.0.1/zelkid: Zeitüberschreitung"),
                            "getJson");
        });
        QCOMPARE(code, 1);
        QFile f(m_tmp.path() + QStringLiteral("/Zelk-Statistik/fehler.log"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray b = f.readAll();
        // After a three-byte prefix, the file starts with the message and uses CRLF line endings.
        QVERIFY(b.startsWith("\xEF\xBB\xBF"
                             "Keine Antwort von 10.0.0.1/zelkid: Zeitüberschreitung\r\n"));
        QVERIFY(b.endsWith("\r\n"));
        const QString text = QString::fromUtf8(b);
        // Ort comes from the second argument of ZelkError.
        QVERIFY(text.contains(QStringLiteral("Ort: getJson")));
        QVERIFY(text.contains(QStringLiteral("Schritt: Textmodus: Steuerung")));
        QVERIFY(text.contains(QStringLiteral("Art: ")));
#ifndef _WIN32
        // Nobody else may write into the working folder: a POSIX mode, Windows has access lists.
        QFileInfo dir(m_tmp.path() + QStringLiteral("/Zelk-Statistik"));
        // Only the group and others write bits are checked; all other bits may be anything.
        QCOMPARE(int(dir.permissions() & (QFile::WriteGroup | QFile::WriteOther)), 0);
#endif
    }

    // The report goes into the checked folder itself: a link in place of fehler.log is never
    // written through.
    void logNeverWrittenThroughLink() {
#ifdef _WIN32
        QSKIP("symbolische Verknüpfungen unter dem temporären Ordner: nur unter Linux");
#else
        // The target holds known text. If the link were followed, that text would be overwritten.
        const QString target = m_tmp.path() + QStringLiteral("/fremd");
        QFile t(target);
        QVERIFY(t.open(QIODevice::WriteOnly));
        t.write("unberührt");
        t.close();
        QVERIFY(QDir(m_tmp.path()).mkpath(QStringLiteral("Zelk-Statistik")));
        // reportAndLog may already have left a fehler.log in the shared m_tmp. Creating the link
        // needs the name to be free.
        QFile::remove(m_tmp.path() + QStringLiteral("/Zelk-Statistik/fehler.log"));
        QVERIFY(QFile::link(target, m_tmp.path() + QStringLiteral("/Zelk-Statistik/fehler.log")));
        // The trap still returns 1 when it refuses to write the report.
        QCOMPARE(runTrapped([]() -> int { throw ZelkError(QStringLiteral("kaputt"), "test"); }), 1);
        QVERIFY(t.open(QIODevice::ReadOnly));
        QCOMPARE(t.readAll(), QByteArray("unberührt"));
#endif
    }

    // On screen: the message and where the details are; Ort, Schritt and Art stay in the files.
    // The copy under the state folder outlives the temporary folder, which logout empties.
    void reportForPeople_data() {
        QTest::addColumn<bool>("tempUsable");
        QTest::addColumn<bool>("stateUsable");
        QTest::addColumn<QString>("detailsIn"); // "temp", "state", "" = no file, report on screen
        // When both copies exist, the screen names the temporary one.
        QTest::newRow("both written") << true << true << "temp";
        QTest::newRow("temporary folder unusable") << false << true << "state";
        QTest::newRow("state folder unusable") << true << false << "temp";
        QTest::newRow("nothing written") << false << false << "";
    }
    // Each unusable folder is blocked by a file of the same name, so creating the folder fails.
    void reportForPeople() {
        QFETCH(bool, tempUsable);
        QFETCH(bool, stateUsable);
        QFETCH(QString, detailsIn);
        QTemporaryDir root;
        const auto blocked = [&](const QString& name) {
            // A file where a folder must go.
            QFile f(root.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        };
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("tmp")));
        if (!tempUsable) blocked(QStringLiteral("tmp/Zelk-Statistik"));
        // The working folder becomes root/tmp/Zelk-Statistik, which is the folder that
        // "tmp/Zelk-Statistik" blocks.
        setTempRoot(root.filePath(QStringLiteral("tmp")));
        const QString tempLog =
            QDir::toNativeSeparators(root.filePath(QStringLiteral("tmp/Zelk-Statistik/fehler.log")));
#ifdef _WIN32
        // The local application data cannot be moved by a variable: Qt's test folder stands in.
        const QString keptLog = keptReportPath();
        // Qt's test location persists between rows and runs, so the kept folder, or a blocking
        // file left in its place, is removed first.
        const QString keptDir = QFileInfo(keptLog).path();
        QDir(keptDir).removeRecursively();
        QFile::remove(keptDir);
        // A file with the folder's name makes the kept copy impossible to write.
        if (!stateUsable) {
            QVERIFY(QDir().mkpath(QFileInfo(keptDir).path()));
            QFile f(keptDir);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // The guard also runs when a QVERIFY returns early, so no blocking file is left behind for
        // the next row.
        const auto cleanKept = qScopeGuard([&] {
            QFile::remove(keptDir);
            QDir(keptDir).removeRecursively();
        });
#else
        // With state blocked, state/Zelk-Statistik cannot be made.
        if (!stateUsable) blocked(QStringLiteral("state"));
        qputenv("XDG_STATE_HOME", QFile::encodeName(root.filePath(QStringLiteral("state"))));
        const QString keptLog = root.filePath(QStringLiteral("state/Zelk-Statistik/fehler.log"));
        // This confirms that keptReportPath follows XDG_STATE_HOME before keptLog is used as the
        // expected path.
        QCOMPARE(keptReportPath(), keptLog);
#endif

        QString shown;
        // With text mode off, the report is handed to the UI callback, which keeps the text in
        // shown.
        setTrapTextMode(false);
        setTrapUi([&](const QString& text) { shown = text; });
        const int code = runTrapped([]() -> int {
            TrapStage s("Textmodus: Verbinden");
            throw ZelkError(QStringLiteral("Keine Antwort von 10.0.0.1/zelkid: Verbindung abgelehnt\n"
                                           "Stimmt die IP-Adresse?"),
                            "getJson");
        });
        // Both are reset at once, so later tests neither call a lambda that refers to the gone
        // local shown nor leave text mode off.
        setTrapUi(nullptr);
        setTrapTextMode(true);
        QCOMPARE(code, 1);

        const QString message = QStringLiteral("Keine Antwort von 10.0.0.1/zelkid: Verbindung abgelehnt\n"
                                               "Stimmt die IP-Adresse?\n");
        const QString details = QStringLiteral("Ort: getJson\n");
        const QString head = QStringLiteral("Zelk-Statistik Fehler:\n\n");
        // If no file was written, the screen shows the details, starting with the Ort line.
        // Otherwise it shows exactly the message and one Einzelheiten line. Example: in the row
        // "temporary folder unusable", that line names keptLog.
        if (detailsIn.isEmpty()) {
            QVERIFY2(shown.startsWith(head + message + details), qPrintable(shown));
            QVERIFY(!shown.contains(QStringLiteral("Einzelheiten")));
        } else {
            QCOMPARE(shown, head + message + QStringLiteral("Einzelheiten: ") +
                                (detailsIn == QLatin1String("temp") ? tempLog : keptLog) + QLatin1Char('\n'));
        }
        // Each file that could be written holds the whole report.
        const QByteArray expected =
            "\xEF\xBB\xBF" + QString(message + details).replace("\n", "\r\n").toUtf8();
        // Each path is paired with whether it should exist. The files start with message plus
        // details, with \n turned into \r\n. The message thrown has no final newline, yet both the
        // screen and the files end it with one.
        for (const auto& [path, usable] : {std::pair{tempLog, tempUsable}, std::pair{keptLog, stateUsable}}) {
            QCOMPARE(QFile::exists(path), usable);
            if (!usable) continue;
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray b = f.readAll();
            QVERIFY2(b.startsWith(expected) && b.contains("\r\nSchritt: ") && b.contains("\r\nArt: ") &&
                         b.endsWith("\r\n"),
                     b.constData());
#ifndef _WIN32
            // Both copies only for the user: a report quotes hosts, paths and controller texts.
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
            // Only the owner may read or write a copy: mode 0600.
            QCOMPARE(st.st_mode & 0777, mode_t(0600));
#endif
        }
    }

    // The kept copy must lie outside the temporary root.
    void keptReportPathRule() {
#ifdef _WIN32
        // Windows empties the temporary folder now and then: the copy lies in the local data.
        const QString kept = keptReportPath();
        QVERIFY2(kept.endsWith(QStringLiteral("\\Zelk-Statistik\\fehler.log")), qPrintable(kept));
        QVERIFY2(!kept.startsWith(QString::fromStdString(platform::tempRoot())), qPrintable(kept));
#else
        const QByteArray home = qgetenv("HOME");
        qputenv("HOME", "/home/techniker");
        qputenv("XDG_STATE_HOME", "/var/zustand");
        QCOMPARE(keptReportPath(), QStringLiteral("/var/zustand/Zelk-Statistik/fehler.log"));
        qputenv("XDG_STATE_HOME", "relativ/zustand"); // not absolute: ignored
        // A relative XDG_STATE_HOME falls back to HOME/.local/state, the same as an unset one.
        QCOMPARE(keptReportPath(), QStringLiteral("/home/techniker/.local/state/Zelk-Statistik/fehler.log"));
        qunsetenv("XDG_STATE_HOME");
        QCOMPARE(keptReportPath(), QStringLiteral("/home/techniker/.local/state/Zelk-Statistik/fehler.log"));
        qunsetenv("HOME");
        // Without HOME there is no place for a kept copy, and the result is an empty string.
        QCOMPARE(keptReportPath(), QString());
        // HOME is put back by hand, and XDG_STATE_HOME is restored by the next init.
        qputenv("HOME", home);
#endif
    }

    // For a std exception, the report starts with what() and names the exception type.
    void platformFailureKeepsItsMessage() {
        const QString report = formatReport(std::runtime_error("disk full"));
        QVERIFY(report.startsWith(QStringLiteral("disk full\n")));
        QVERIFY(report.contains(QStringLiteral("std::runtime_error")));
        // An exception that is not a std exception also ends in 1, and a normal return value is
        // passed through unchanged.
        QCOMPARE(runTrapped([]() -> int { throw 42; }), 1);
        QCOMPARE(runTrapped([]() -> int { return 0; }), 0);
    }

    void unsafeFolderRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("file in place") << "file"
                                       << "Not a directory";
        QTest::newRow("symlink") << "symlink"
                                 << "symbolic link";
        QTest::newRow("world writable") << "writable"
                                        << "writable by group or others";
    }
    // ensureDir refuses a file in place of the folder, a link to a real folder, and a folder mode
    // 0777. err starts with "mkdir", the path and ": ", then the reason.
    void unsafeFolderRefused() {
#ifdef _WIN32
        QSKIP("POSIX-Rechte und symbolische Verknüpfungen: nur unter Linux");
#else
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir root;
        const QString path = root.path() + QStringLiteral("/Zelk-Statistik");
        if (kind == QLatin1String("file")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (kind == QLatin1String("symlink")) {
            QVERIFY(QDir(root.path()).mkdir(QStringLiteral("elsewhere")));
            QVERIFY(QFile::link(root.path() + QStringLiteral("/elsewhere"), path));
        } else {
            QVERIFY(QDir(root.path()).mkdir(QStringLiteral("Zelk-Statistik")));
            ::chmod(path.toLocal8Bit().constData(), 0777);
        }
        std::string err;
        QVERIFY(!platform::ensureDir(path.toStdString(), err));
        const QString e = QString::fromStdString(err);
        QVERIFY2(e.startsWith(QStringLiteral("mkdir ") + path + QStringLiteral(": ")), qPrintable(e));
        QVERIFY2(e.contains(reason), qPrintable(e));
#endif
    }
};

ZELK_TEST_GUILESS_MAIN(TestTrap)
#include "test_trap.moc"
