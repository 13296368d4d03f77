#include "charts/kinds.h"
#include "charts/scale.h"

#include <QtTest>

using namespace zelk;

class TestScale : public QObject {
    Q_OBJECT
private slots:

    void nice_data() {
        QTest::addColumn<double>("mx");
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("max");
        QTest::addColumn<QString>("ticks");
        QTest::newRow("0") << 0.0 << 0.25 << 1.0 << "0,0 0,3 0,5 0,8 1,0";
        QTest::newRow("negative") << -7.0 << 0.25 << 1.0 << "0,0 0,3 0,5 0,8 1,0";
        QTest::newRow("1") << 1.0 << 0.2 << 1.0 << "0,0 0,2 0,4 0,6 0,8 1,0";
        QTest::newRow("3") << 3.0 << 1.0 << 3.0 << "0 1 2 3";
        QTest::newRow("5") << 5.0 << 1.0 << 5.0 << "0 1 2 3 4 5";
        QTest::newRow("7") << 7.0 << 2.0 << 8.0 << "0 2 4 6 8";
        QTest::newRow("12") << 12.0 << 2.5 << 12.5 << "0 3 5 8 10 13";
        QTest::newRow("23") << 23.0 << 5.0 << 25.0 << "0 5 10 15 20 25";
        QTest::newRow("47") << 47.0 << 10.0 << 50.0 << "0 10 20 30 40 50";
        QTest::newRow("50 exact") << 50.0 << 10.0 << 50.0 << "0 10 20 30 40 50";
        QTest::newRow("100 exact") << 100.0 << 20.0 << 100.0 << "0 20 40 60 80 100";
        QTest::newRow("101") << 101.0 << 25.0 << 125.0 << "0 25 50 75 100 125";
        QTest::newRow("1234") << 1234.0 << 250.0 << 1250.0 << "0 250 500 750 1000 1250";
        QTest::newRow("3600") << 3600.0 << 1000.0 << 4000.0 << "0 1000 2000 3000 4000";
        // 3 x 0.1 is 0.30000000000000004: the tick loop's allowance still draws the top tick.
        QTest::newRow("0.3") << 0.3 << 0.1 << 0.30000000000000004 << "0,0 0,1 0,2 0,3";
    }
    void nice() {
        QFETCH(double, mx);
        QFETCH(double, step);
        QFETCH(double, max);
        QFETCH(QString, ticks);
        const Nice n = getNice(mx, 5);
        QCOMPARE(n.step, step);
        QCOMPARE(n.max, max);
        // The tick labels of a vertical bar chart whose largest value is mx.
        const VBarsGeometry g = computeVBars(1280, 720, {}, {mx}, QString());
        QStringList texts;
        for (const Tick& t : g.ticks)
            texts << t.text;
        QCOMPARE(texts.join(QLatin1Char(' ')), ticks);
        QCOMPARE(g.ticks.back().py, 52.0); // the top tick lies on the top of the plot
    }

    void fmt_data() {
        QTest::addColumn<double>("v");
        QTest::addColumn<double>("step");
        QTest::addColumn<QString>("text");
        QTest::newRow("2.5 half away") << 2.5 << 1.0 << "3";
        QTest::newRow("-2.5 half away") << -2.5 << 1.0 << "-3";
        QTest::newRow("0.25 decimal value") << 0.25 << 0.25 << "0,3";
        QTest::newRow("0.35 decimal value") << 0.35 << 0.5 << "0,4";
        QTest::newRow("0.15 decimal value") << 0.15 << 0.5 << "0,2";
        QTest::newRow("1234.5") << 1234.5 << 1.0 << "1235";
        QTest::newRow("12345.67") << 12345.67 << 0.5 << "12345,7";
        QTest::newRow("no grouping") << 12345.0 << 1.0 << "12345";
        QTest::newRow("-0.04 no minus") << -0.04 << 0.5 << "0,0";
        QTest::newRow("-0.4 no minus") << -0.4 << 1.0 << "0";
        QTest::newRow("0.025 step") << 0.025 << 0.025 << "0,0";
        QTest::newRow("0.075 step") << 0.075 << 0.025 << "0,1";
        QTest::newRow("step 2.5 whole") << 7.5 << 2.5 << "8";
    }
    void fmt() {
        QFETCH(double, v);
        QFETCH(double, step);
        QFETCH(QString, text);
        QCOMPARE(fmtNum(v, step), text);
    }

    void fmtKeepsGermanCommaInAnyCulture() {
        const QLocale before;
        QLocale::setDefault(QLocale::c());
        const QString fraction = fmtNum(0.3, 0.5);
        const QString whole = fmtNum(1234.5, 1);
        QLocale::setDefault(before);
        QCOMPARE(fraction, QStringLiteral("0,3"));
        QCOMPARE(whole, QStringLiteral("1235"));
    }
};

QTEST_APPLESS_MAIN(TestScale)
#include "test_scale.moc"
