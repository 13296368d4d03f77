// Parameter binding: case, prefixes, values, lists and malformed calls.
#include "startup/params.h"

#include <QtTest>

using namespace zelk;

class TestParams : public QObject {
    Q_OBJECT
private slots:
    void binds_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("konsole");
        QTest::addColumn<QString>("adresse");
        QTest::addColumn<QString>("ausgabe");
        QTest::addColumn<int>("maxLog");
        QTest::addColumn<bool>("suchen");
        QTest::addColumn<QString>("netz");
        QTest::addColumn<QStringList>("datei");
        QTest::newRow("none") << QStringList{} << false << ""
                              << "" << 1000 << false << "" << QStringList{};
        QTest::newRow("prefix -k") << QStringList{"-k"} << true << ""
                                   << "" << 1000 << false << "" << QStringList{};
        QTest::newRow("case") << QStringList{"-KONSOLE", "-adr", "192.168.178.50"} << true << "192.168.178.50"
                              << "" << 1000 << false << "" << QStringList{};
        QTest::newRow("colon value") << QStringList{"-MaxLog:150", "-Aus:/tmp/x"} << false << ""
                                     << "/tmp/x" << 150 << false << "" << QStringList{};
        QTest::newRow("negative maxlog") << QStringList{"-MaxLog", "-5"} << false << ""
                                         << "" << -5 << false << "" << QStringList{};
        QTest::newRow("list by commas") << QStringList{"-Datei", "a.csv,b.csv"} << false << ""
                                        << "" << 1000 << false << "" << QStringList{"a.csv", "b.csv"};
        QTest::newRow("list by arguments")
            << QStringList{"-D", "a.csv", "b.csv,c.json", "-K"} << true << ""
            << "" << 1000 << false << "" << QStringList{"a.csv", "b.csv", "c.json"};
        QTest::newRow("search") << QStringList{"-Konsole", "-Suchen", "-Netz", "127.0.0.1/24"} << true << ""
                                << "" << 1000 << true << "127.0.0.1/24" << QStringList{};
        QTest::newRow("switch false") << QStringList{"-Konsole:false"} << false << ""
                                      << "" << 1000 << false << "" << QStringList{};
    }
    void binds() {
        QFETCH(QStringList, args);
        const Params p = parseParams(args);
        QTEST(p.Konsole, "konsole");
        QTEST(p.Adresse, "adresse");
        QTEST(p.Ausgabe, "ausgabe");
        QTEST(p.MaxLog, "maxLog");
        QTEST(p.Suchen, "suchen");
        QTEST(p.Netz, "netz");
        QTEST(p.Datei, "datei");
    }

    void rejects_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("fragment");
        QTest::newRow("unknown") << QStringList{"-Konsole", "-Bogus"} << "Unbekannter Parameter: -Bogus";
        QTest::newRow("ambiguous -a") << QStringList{"-a", "x"} << "Mehrdeutiger Parameter: -a";
        QTest::newRow("missing value at end") << QStringList{"-Adresse"} << "fehlt ein Wert";
        QTest::newRow("missing value before name") << QStringList{"-Adresse", "-Konsole"} << "fehlt ein Wert";
        QTest::newRow("maxlog not integer") << QStringList{"-MaxLog", "viele"} << "keine ganze Zahl";
        QTest::newRow("maxlog fraction") << QStringList{"-MaxLog", "1.5"} << "keine ganze Zahl";
        QTest::newRow("maxlog overflow") << QStringList{"-MaxLog", "99999999999"} << "keine ganze Zahl";
        QTest::newRow("stray argument") << QStringList{"-Konsole", "hallo"} << "Unerwartetes Argument: hallo";
        QTest::newRow("address twice")
            << QStringList{"-Adresse", "a", "-Adresse", "b"} << "mehrfach angegeben: -Adresse";
        QTest::newRow("switch twice, prefix and colon")
            << QStringList{"-k", "-Konsole:false"} << "mehrfach angegeben: -Konsole";
        QTest::newRow("file list twice")
            << QStringList{"-Datei", "a", "-Datei", "b"} << "mehrfach angegeben: -Datei";
        QTest::newRow("maxlog twice, case")
            << QStringList{"-MaxLog:5", "-maxlog", "6"} << "mehrfach angegeben: -MaxLog";
        QTest::newRow("search twice")
            << QStringList{"-Suchen", "-Such:true"} << "mehrfach angegeben: -Suchen";
    }
    void rejects() {
        QFETCH(QStringList, args);
        QFETCH(QString, fragment);
        try {
            parseParams(args);
            QFAIL("no error");
        } catch (const ParamError& e) {
            QVERIFY2(e.message.contains(fragment), qPrintable(e.message));
        }
    }

    void imagesNeedAFolder() {
        const Params p = parseParams(QStringList{"-Konsole", "-Adresse", "x", "-Aus", "/tmp/x", "-Bilder"});
        QVERIFY(p.Bilder);
        QVERIFY(!parseParams(QStringList{"-Konsole", "-Adresse", "x", "-Aus", "/tmp/x"}).Bilder);
        QVERIFY(!parseParams(QStringList{"-K", "-Adr", "x", "-Aus", "/tmp/x", "-Bilder:false"}).Bilder);
        try {
            parseParams(QStringList{"-Konsole", "-Adresse", "x", "-B"});
            QFAIL("no error");
        } catch (const ParamError& e) {
            QCOMPARE(e.message, QStringLiteral("Der Schalter -Bilder braucht -Ausgabe <Ordner>."));
        }
    }

    void help() {
        for (const char* a : {"-?", "-h", "--help"})
            QVERIFY(parseParams(QStringList{QString::fromLatin1(a)}).help);
        QVERIFY(helpText().contains(QStringLiteral("-Konsole -Suchen")));
        QVERIFY(helpText().contains(QStringLiteral("[-Ausgabe <Ordner> [-Bilder]]")));
    }
};

QTEST_GUILESS_MAIN(TestParams)
#include "test_params.moc"
