// Names that Windows refuses, checked on every platform: files are copied to Windows.
#include "core/filewrite.h"
#include "support/testmain.h"

#include <QtTest>

// Checks windowsNameProblem on names that Windows refuses or accepts. An empty result means the
// name is accepted; otherwise the result is a German reason containing a telling fragment. The
// rows cover device names in any case, also when an extension follows, and trailing dots and
// blanks. They also cover reserved characters, control characters and the length of a single name.
// Each row from problem_data runs through problem.
class TestWinNames : public QObject {
    Q_OBJECT

private slots:
    void problem_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("part"); // "" = accepted
        QTest::newRow("ordinary") << "spuelstatistik_d.csv"
                                  << "";
        QTest::newRow("umlauts") << "Zelk_Keller_Süd_20240501_1403"
                                 << "";
        QTest::newRow("dots inside") << "a.b.c.csv"
                                     << "";
        // Only the exact device names count, so a longer stem such as CONSOLE or a two-digit port
        // such as COM10 is an ordinary name.
        QTest::newRow("CONSOLE is no device") << "CONSOLE.csv"
                                              << "";
        QTest::newRow("COM10 is no device") << "COM10"
                                            << "";
        QTest::newRow("CON") << "CON"
                             << "Name eines Geräts";
        QTest::newRow("con lower case") << "con"
                                        << "Name eines Geräts";
        QTest::newRow("aux.csv") << "aux.csv"
                                 << "Name eines Geräts";
        // A blank between the device name and the extension does not make the name acceptable.
        QTest::newRow("nul with blank") << "NUL .txt"
                                        << "Name eines Geräts";
        QTest::newRow("COM1") << "COM1.json"
                              << "Name eines Geräts";
        QTest::newRow("LPT9") << "lpt9"
                              << "Name eines Geräts";
        QTest::newRow("CONOUT$") << "CONOUT$"
                                 << "Name eines Geräts";
        // A dot or blank at the end is refused, even though dots inside the name pass.
        QTest::newRow("trailing dot") << "daten."
                                      << "am Ende";
        QTest::newRow("trailing blank") << "daten "
                                        << "am Ende";
        QTest::newRow("less than") << "a<b"
                                   << "„<“";
        QTest::newRow("pipe") << "a|b"
                              << "„|“";
        QTest::newRow("asterisk") << "*.csv"
                                  << "„*“";
        QTest::newRow("quote") << "a\"b"
                               << "„\"“";
        QTest::newRow("backslash") << "a\\b"
                                   << "„\\“";
        QTest::newRow("control") << QStringLiteral("a\tb") << "Steuerzeichen";
        // The limit applies to the name alone: 255 characters pass, 256 fail.
        QTest::newRow("256 characters") << QString(256, QLatin1Char('a')) << "Name zu lang";
        QTest::newRow("255 characters") << QString(255, QLatin1Char('a')) << "";
    }
    void problem() {
        QFETCH(QString, name);
        QFETCH(QString, part);
        const QString problem = zelk::windowsNameProblem(name);
        // Refused names are checked only for a fragment, so the rest of the reason may change
        // freely. Accepted names must give an exactly empty string.
        if (part.isEmpty())
            QCOMPARE(problem, QString());
        else
            QVERIFY2(problem.contains(part), qPrintable(problem));
    }
};

ZELK_TEST_GUILESS_MAIN(TestWinNames)
#include "test_winnames.moc"
