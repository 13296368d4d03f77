// The shipped launcher with the real application embedded, in an environment where the window
// cannot open: the application ends inside Qt's start before it does anything else (no window,
// no network scan), and the launcher reports that end.
#include "support/readall.h"
#include "support/testmain.h"
#include <QtTest>
#include <sys/resource.h>

using zelk::test::readAll;

class TestLauncherApp : public QObject {
    Q_OBJECT

private slots:
    void failedStartIsReported() {
        // The application would scan the first local network once its window is up; refuse to
        // run at all where anything but loopback could be reached.
        QStringList nets; // this process's own network namespace
        for (const QByteArray& line : readAll("/proc/self/net/dev").split('\n'))
            if (line.contains(':')) nets << QString::fromLatin1(line.left(line.indexOf(':')).trimmed());
        if (nets != QStringList{"lo"})
            QSKIP("nur in einem Netzwerk-Namensraum mit Loopback allein (unshare -n)");

        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        QTemporaryDir tmp;
        QVERIFY(QDir().mkpath(tmp.filePath("run")) && QDir().mkpath(tmp.filePath("bin")));
        QFile z(tmp.filePath("bin/zenity"));
        QVERIFY(z.open(QIODevice::WriteOnly));
        z.write("#!/bin/sh\nprintf '%s\\0' \"$@\" >> \"$ZELK_BOX_LOG\"\n");
        z.close();
        QVERIFY(z.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("QT_QPA_PLATFORM", "nonexistent-platform");
        e.remove("WAYLAND_DISPLAY");
        e.insert("DISPLAY", ":97");
        e.insert("XDG_RUNTIME_DIR", tmp.filePath("run"));
        e.insert("XDG_CONFIG_HOME", tmp.filePath("config"));
        e.insert("PATH", tmp.filePath("bin") + ":" + e.value("PATH"));
        e.insert("ZELK_BOX_LOG", tmp.filePath("box"));
        QProcess p;
        p.setProcessEnvironment(e);
        p.setWorkingDirectory(tmp.path());
        p.start(ZELK_LAUNCHER, {});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);

        const QString work = tmp.filePath("run/Zelk-Statistik");
        QCOMPARE(readAll(work + "/Zelk-Statistik"), readAll(ZELK_APP_PAYLOAD));
        QCOMPARE(readAll(work + "/Zelk-Statistik.ico"),
                 readAll(ZELK_SOURCE_DIR "/assets/zelk-statistik.ico"));

        // No platform plugin loads: the application's failure trap reports it in German, quotes
        // Qt's own words, writes fehler.log and ends with exit code 1.
        const QByteArray log = readAll(work + "/start.log");
        const QByteArray head = "Ergebnis: exit status 1\r\n";
        QVERIFY2(log.startsWith(head), log.constData());
        const QByteArray output = log.mid(head.size());
        const QByteArray german =
            "Das Fenster kann nicht geöffnet werden: die Qt-Plattform „nonexistent-platform“";
        QVERIFY2(output.startsWith(german), log.constData());
        QVERIFY2(output.contains("Could not find the Qt platform plugin \"nonexistent-platform\""),
                 log.constData());
        QVERIFY(readAll(work + "/fehler.log").startsWith("\xEF\xBB\xBF" + german));

        const QList<QByteArray> args = readAll(tmp.filePath("box")).split('\0');
        QCOMPARE(args.count("--error"), 1);
        const QByteArray text = "--text=Zelk-Statistik wurde mit einem Fehler beendet:\n\n" +
                                (output.size() > 1500 ? output.left(1500) + " ..." : output);
        QVERIFY(args.contains(text));
    }
};

ZELK_TEST_GUILESS_MAIN(TestLauncherApp)
#include "test_launcher_app.moc"
