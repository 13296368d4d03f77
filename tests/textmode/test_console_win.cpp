// The text mode from the Windows console twin zelk-statistik.com: names with umlauts reach the
// program and come back intact as UTF-8 when the output is redirected, the exit codes reach
// the caller, and only the twin is a console program (the window's .exe opens no console).
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Result of one run of the console twin; rc stays -1 when it ran past the time limit or did not
// end normally.
struct Run {
    int rc = -1;
    QByteArray out, err;
};

// Starts the twin in `dir` with TMP pointed there, waits up to two minutes, then collects the exit
// code and both output channels as raw bytes, so the UTF-8 can be compared byte for byte.
Run runTwin(const QStringList& args, const QString& dir) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMP"), QDir::toNativeSeparators(dir));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral(ZELK_CONSOLE_APP), args);
    Run r;
    if (!p.waitForFinished(120000)) return r;
    r.rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// The subsystem field of a PE image's optional header: 2 window, 3 console.
int subsystem(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray b = f.read(4096);
    if (b.size() < 0x40) return -1;
    // The DOS header holds the PE header's offset at 0x3C; after the 4-byte signature and the
    // 20-byte file header (24 bytes) the optional header begins, and its subsystem word lies at
    // byte 68.
    const quint32 pe = qFromLittleEndian<quint32>(b.constData() + 0x3C);
    // The bound covers both bytes of that word (68 + 2); a PE header beyond the first 4096 bytes
    // read counts as unreadable and gives -1.
    if (qsizetype(pe) + 24 + 70 > b.size()) return -1;
    return qFromLittleEndian<quint16>(b.constData() + pe + 24 + 68);
}

} // namespace

class TestConsoleWin : public QObject {
    Q_OBJECT

private slots:
    void subsystems() {
        // The twin must be a console program (3) and the window program a GUI one (2), so only the
        // twin opens a console.
        QCOMPARE(subsystem(QStringLiteral(ZELK_CONSOLE_APP)), 3);
        QCOMPARE(subsystem(QStringLiteral(ZELK_WINDOW_APP)), 2);
    }

    void umlautsAndExitCodes_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("rc");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        // Each row gives the exit code, a prefix standard output must start with, and a part
        // standard error must contain; an empty expectation matches anything.
        QTest::newRow("file with umlauts") << QStringList{"-Konsole", "-Datei", "Zählerraum_Süd.csv"} << 0
                                           << QByteArray("Z\xC3\xA4hlerraum_S\xC3\xBC"
                                                         "d.csv: Spuelstatistik, 3 Zeilen")
                                           << QByteArray();
        QTest::newRow("no mode") << QStringList{"-Konsole"} << 2 << QByteArray()
                                 << QByteArray("Es fehlt -Adresse, -Datei oder -Suchen.");
        QTest::newRow("missing file") << QStringList{"-Konsole", "-Datei", "fehlt_ä.csv"} << 1 << QByteArray()
                                      << QByteArray("fehlt_\xC3\xA4.csv");
    }
    void umlautsAndExitCodes() {
        QFETCH(QStringList, args);
        QFETCH(int, rc);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        // Each row copies the same fixture under the umlaut name into a fresh folder that is also
        // the working directory, so the relative -Datei name resolves there.
        QTemporaryDir tmp;
        QVERIFY(QFile::copy(QStringLiteral(ZELK_FIXTURES "/textmode/spuelstatistik_d_20240501_1403.csv"),
                            tmp.filePath(QStringLiteral("Zählerraum_Süd.csv"))));
        const Run r = runTwin(args, tmp.path());
        QVERIFY2(r.rc == rc, r.err.constData());
        QVERIFY2(r.out.startsWith(out), r.out.constData());
        QVERIFY2(r.err.contains(err), r.err.constData());
    }
};

ZELK_TEST_GUILESS_MAIN(TestConsoleWin)
#include "test_console_win.moc"
