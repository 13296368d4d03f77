// Outside texts shown to people: bidi isolation of names and short quotes.
#include "core/console.h"
#include "support/testmain.h"

#include <QtTest>

using namespace zelk;

class TestConsole : public QObject {
    Q_OBJECT

private slots:
    void bidiIsolated_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("inner");
        QTest::newRow("plain") << "Keller Nord"
                               << "Keller Nord";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("right-to-left override") << QString("Anlage \u202Eevlov") << "Anlage evlov";
        QTest::newRow("embedding and pop") << QString("\u202AA\u202B\u202CB\u202D") << "AB";
        QTest::newRow("isolates") << QString("\u2066x\u2067y\u2068z\u2069") << "xyz";
        QTest::newRow("zero-width and marks")
            << QString("a\u200Bb\u200Cc\u200Dd\u200Ee\u200Ff\uFEFF") << "abcdef";
        QTest::newRow("Hebrew letters stay") << QString("\u05D0\u05D1") << QString("\u05D0\u05D1");
    }
    void bidiIsolated() {
        QFETCH(QString, text);
        QFETCH(QString, inner);
        QCOMPARE(zelk::bidiIsolated(text), QChar(0x2068) + inner + QChar(0x2069));
    }

    void shortened_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("max");
        QTest::addColumn<QString>("shown");
        QTest::newRow("fits") << "abc" << 3 << "abc";
        QTest::newRow("cut") << "abcdef" << 4 << QString("abc\u2026");
        QTest::newRow("pair kept whole") << QString("ab\U0001F600cd") << 4 << QString("ab\u2026");
    }
    void shortened() {
        QFETCH(QString, text);
        QFETCH(int, max);
        QFETCH(QString, shown);
        QCOMPARE(zelk::shortened(text, max), shown);
    }
};

ZELK_TEST_APPLESS_MAIN(TestConsole)
#include "test_console.moc"
