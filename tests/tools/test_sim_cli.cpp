// The zelk-sim program: the lines that scripts parse, several controllers in one process,
// fault options, usage errors and a clean end on SIGTERM.
#include "support/testmain.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>

namespace {

struct Got {
    int status = 0;
    QJsonObject json;
};

Got fetch(const QString& hostPort, const QString& target) {
    QNetworkAccessManager nam;
    QNetworkRequest req(QUrl(QStringLiteral("http://") + hostPort + target));
    req.setTransferTimeout(10000);
    QNetworkReply* r = nam.get(req);
    QEventLoop loop;
    QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!r->isFinished()) loop.exec();
    Got g{r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
          QJsonDocument::fromJson(r->readAll()).object()};
    delete r;
    return g;
}

// Starts the program and reads its "lauscht auf" lines: host:port -> name.
QList<QPair<QString, QString>> start(QProcess& p, const QStringList& args, int listeners) {
    p.start(QStringLiteral(ZELK_SIM_EXE), args);
    QList<QPair<QString, QString>> out;
    const QRegularExpression re(QStringLiteral("^zelk-sim: lauscht auf (\\S+) \\((.*)\\)$"));
    while (out.size() < listeners && p.waitForReadyRead(5000)) {
        while (p.canReadLine()) {
            const QString line = QString::fromUtf8(p.readLine()).trimmed();
            const auto m = re.match(line);
            if (m.hasMatch()) out.append({m.captured(1), m.captured(2)});
        }
    }
    return out;
}

} // namespace

class TestSimCli : public QObject {
    Q_OBJECT
private slots:
    void severalControllersAndTerm();
    void faultOptions();
    void usageErrors_data();
    void usageErrors();
    void help();
};

void TestSimCli::severalControllersAndTerm() {
    QProcess p;
    const auto lines = start(p,
                             {"--name", "Sim Alle", "--listen", "127.0.0.1:0", "--listen",
                              "127.0.0.12:0=Filter Nord", "--log-size", "250"},
                             2);
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].first.startsWith(QLatin1String("127.0.0.1:")));
    QCOMPARE(lines[0].second, QStringLiteral("Sim Alle"));
    QVERIFY(lines[1].first.startsWith(QLatin1String("127.0.0.12:")));
    QCOMPARE(lines[1].second, QStringLiteral("Filter Nord"));

    QCOMPARE(fetch(lines[0].first, "/zelkid").json.value("name").toString(), QStringLiteral("Sim Alle"));
    QCOMPARE(fetch(lines[1].first, "/zelkid").json.value("name").toString(), QStringLiteral("Filter Nord"));
    QCOMPARE(fetch(lines[1].first, "/eventlog?off=200&n=100").json.value("events").toArray().size(), 50);

#ifdef _WIN32
    p.kill();
    p.waitForFinished(5000);
    QSKIP("Windows has no SIGTERM: the orderly end is checked on Linux only.");
#else
    ::kill(pid_t(p.processId()), SIGTERM);
    QVERIFY(p.waitForFinished(5000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
#endif
}

void TestSimCli::faultOptions() {
    QProcess p;
    const auto lines =
        start(p,
              {"--status", "/tempstatistik=503", "--drop-key", "/spuelstatistik=max", "--zelkid-value",
               "\"1\"", "--no-anzahl", "--fail-eventlog-after", "1", "--numbers-as-text", "--seed", "3"},
              1);
    QCOMPARE(lines.size(), 1);
    const QString hp = lines[0].first;
    QCOMPARE(fetch(hp, "/tempstatistik?range=d").status, 503);
    const QJsonObject spuel = fetch(hp, "/spuelstatistik?mode=d").json;
    QVERIFY(!spuel.contains("max"));
    QVERIFY(spuel.value("total").isString());
    QCOMPARE(fetch(hp, "/zelkid").json.value("zelkid"), QJsonValue(QStringLiteral("1")));
    const Got page0 = fetch(hp, "/eventlog?off=0&n=100");
    QCOMPARE(page0.status, 200);
    QVERIFY(!page0.json.contains("anzahl"));
    QCOMPARE(fetch(hp, "/eventlog?off=100&n=100").status, 500);
#ifdef _WIN32
    // terminate() asks a Windows program's windows to close, and the simulator has none.
    p.kill();
    p.waitForFinished(5000);
#else
    p.terminate();
    QVERIFY(p.waitForFinished(5000));
    QCOMPARE(p.exitCode(), 0);
#endif
}

void TestSimCli::usageErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown option") << QStringList{"--frei"} << "Unbekannte Option: --frei";
    QTest::newRow("bad address") << QStringList{"--listen", "127.0.0:80"} << "Ungültige Adresse";
    QTest::newRow("bad port") << QStringList{"--listen", "127.0.0.1:70000"} << "Ungültiger Port";
    QTest::newRow("missing value") << QStringList{"--log-size"} << "--log-size braucht einen Wert";
    QTest::newRow("delay without path") << QStringList{"--delay", "3000"} << "--delay erwartet PFAD=WERT";
    QTest::newRow("negative number") << QStringList{"--seed", "-4"} << "Ungültige Zahl";
    QTest::newRow("bad zelkid json") << QStringList{"--zelkid-value", "eins"} << "Ungültiger JSON-Wert";
}

void TestSimCli::usageErrors() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QProcess p;
    p.start(QStringLiteral(ZELK_SIM_EXE), args);
    QVERIFY(p.waitForFinished(5000));
    QCOMPARE(p.exitCode(), 2);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(err.contains(message), qPrintable(err));
    QVERIFY(p.readAllStandardOutput().isEmpty()); // listened nowhere
}

void TestSimCli::help() {
    QProcess p;
    p.start(QStringLiteral(ZELK_SIM_EXE), {"--help"});
    QVERIFY(p.waitForFinished(5000));
    QCOMPARE(p.exitCode(), 0);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY(out.startsWith(QLatin1String("Aufruf: zelk-sim")));
    QVERIFY(out.contains(QLatin1String("--close-mid-body PFAD")));
    for (const char* opt : {"--endless-chunked PFAD", "--no-length PFAD", "--early-hints PFAD",
                            "--endless-headers PFAD", "--redirect PFAD=ZIEL"})
        QVERIFY2(out.contains(QLatin1String(opt)), opt);
}

ZELK_TEST_GUILESS_MAIN(TestSimCli)
#include "test_sim_cli.moc"
