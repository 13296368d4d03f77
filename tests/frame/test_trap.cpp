// The failure trap: report layout, fehler.log and the safe working folder.
#include "app/frame/errors.h"
#include "app/frame/state.h"
#include "app/frame/tempdir.h"
#include "app/frame/trap.h"

#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

using namespace zelk;

class TestTrap : public QObject {
    Q_OBJECT
    QTemporaryDir m_tmp;

private slots:
    // This runs before every test. With XDG_RUNTIME_DIR unset and TMPDIR pointing at m_tmp, the
    // working folder lands under m_tmp.
    void init() {
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", m_tmp.path().toUtf8());
        st().Con = true;
    }

    // tempRoot takes XDG_RUNTIME_DIR when that folder exists, then TMPDIR, then "/tmp". init sets
    // TMPDIR again before the next test.
    void tempRootRule() {
        QTemporaryDir xdg;
        qputenv("XDG_RUNTIME_DIR", xdg.path().toUtf8());
        QCOMPARE(QString::fromStdString(platform::tempRoot()), xdg.path());
        qputenv("XDG_RUNTIME_DIR", "/nonexistent/zelk");
        QCOMPARE(QString::fromStdString(platform::tempRoot()), m_tmp.path());
        qunsetenv("TMPDIR");
        QCOMPARE(QString::fromStdString(platform::tempRoot()), QStringLiteral("/tmp"));
    }

    // An exception thrown while a TrapStage is active makes runTrapped return 1 and write
    // fehler.log into Zelk-Statistik under the temp root.
    void reportAndLog() {
        const int code = runTrapped([]() -> int {
            TrapStage s("Textmodus: Steuerung");
            throw ZelkError(QStringLiteral("Keine Antwort von 10.0.0.1/zelkid: Zeitüberschreitung"), "getJson");
        });
        QCOMPARE(code, 1);
        QFile f(m_tmp.path() + QStringLiteral("/Zelk-Statistik/fehler.log"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray b = f.readAll();
        // The log starts with a UTF-8 BOM followed by the message as its first line, and its lines
        // end in CRLF.
        QVERIFY(b.startsWith("\xEF\xBB\xBF" "Keine Antwort von 10.0.0.1/zelkid: Zeitüberschreitung\r\n"));
        QVERIFY(b.endsWith("\r\n"));
        const QString text = QString::fromUtf8(b);
        // The ZelkError's second argument is reported as "Ort", and the active stage as "Schritt".
        QVERIFY(text.contains(QStringLiteral("Ort: getJson")));
        QVERIFY(text.contains(QStringLiteral("Schritt: Textmodus: Steuerung")));
        QVERIFY(text.contains(QStringLiteral("Art: ")));
        QFileInfo dir(m_tmp.path() + QStringLiteral("/Zelk-Statistik"));
        // The folder the trap creates must not be writable by group or others.
        QCOMPARE(int(dir.permissions() & (QFile::WriteGroup | QFile::WriteOther)), 0);
    }

    // A standard exception keeps its what() text as the first line and names its type. A thrown
    // int also gives 1, and a normal return value passes through unchanged.
    void platformFailureKeepsItsMessage() {
        const QString report = formatReport(std::runtime_error("disk full"));
        QVERIFY(report.startsWith(QStringLiteral("disk full\n")));
        QVERIFY(report.contains(QStringLiteral("std::runtime_error")));
        QCOMPARE(runTrapped([]() -> int { throw 42; }), 1);
        QCOMPARE(runTrapped([]() -> int { return 0; }), 0);
    }

    void unsafeFolderRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("file in place") << "file" << "Not a directory";
        QTest::newRow("symlink") << "symlink" << "symbolic link";
        QTest::newRow("world writable") << "writable" << "writable by group or others";
    }
    // ensureDir must return false and fill err with "mkdir <path>: " followed by the row's reason.
    void unsafeFolderRefused() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir root;
        const QString path = root.path() + QStringLiteral("/Zelk-Statistik");
        if (kind == QLatin1String("file")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (kind == QLatin1String("symlink")) {
            QVERIFY(QDir(root.path()).mkdir(QStringLiteral("elsewhere")));
            // The link points to a real folder and is still refused.
            QVERIFY(QFile::link(root.path() + QStringLiteral("/elsewhere"), path));
        } else {
            // The folder is made writable for everyone right after it is created.
            QVERIFY(QDir(root.path()).mkdir(QStringLiteral("Zelk-Statistik")));
            ::chmod(path.toLocal8Bit().constData(), 0777);
        }
        std::string err;
        QVERIFY(!platform::ensureDir(path.toStdString(), err));
        const QString e = QString::fromStdString(err);
        QVERIFY2(e.startsWith(QStringLiteral("mkdir ") + path + QStringLiteral(": ")), qPrintable(e));
        QVERIFY2(e.contains(reason), qPrintable(e));
    }
};

QTEST_GUILESS_MAIN(TestTrap)
#include "test_trap.moc"
