/*
 * Checks the value-axis scale: getNice chooses a step and a top value for the largest datum,
 * computeVBars turns that scale into tick labels, and fmtNum formats a number to the precision its
 * step implies, with a comma as the decimal mark. Data rows pin exact results for chosen maxima. A
 * sweep over many magnitudes checks general rules, once for real values and once for whole counts.
 * A last case shows that formatting does not follow the default locale.
 */
#include "charts/kinds.h"
#include "charts/scale.h"
#include "support/testmain.h"

#include <QtTest>
#include <cmath>

using namespace zelk;

class TestScale : public QObject {
    Q_OBJECT
private slots:

    // Each row gives the largest value mx, whether the axis counts whole units, the expected step
    // and top of the scale, and the tick labels joined by spaces. Zero and negative maxima get the
    // same 0 to 1 scale as 1. Counts never get a fractional step, so 2 counts tick by 1 rather
    // than 0.5, and 12 ticks by 2 rather than 2.5.
    void nice_data() {
        QTest::addColumn<double>("mx");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("max");
        QTest::addColumn<QString>("ticks");
        QTest::newRow("0") << 0.0 << false << 0.2 << 1.0 << "0,0 0,2 0,4 0,6 0,8 1,0";
        QTest::newRow("negative") << -7.0 << false << 0.2 << 1.0 << "0,0 0,2 0,4 0,6 0,8 1,0";
        QTest::newRow("0 counts") << 0.0 << true << 1.0 << 1.0 << "0 1";
        QTest::newRow("1") << 1.0 << false << 0.2 << 1.0 << "0,0 0,2 0,4 0,6 0,8 1,0";
        QTest::newRow("2 counts: no half events") << 2.0 << true << 1.0 << 2.0 << "0 1 2";
        QTest::newRow("3") << 3.0 << false << 0.5 << 3.0 << "0,0 0,5 1,0 1,5 2,0 2,5 3,0";
        QTest::newRow("3 counts") << 3.0 << true << 1.0 << 3.0 << "0 1 2 3";
        QTest::newRow("5") << 5.0 << true << 1.0 << 5.0 << "0 1 2 3 4 5";
        // A step of 1 would need seven intervals, more than the six allowed by ticksAreHonest, so
        // the step becomes 2 and the top rounds up to 8.
        QTest::newRow("7") << 7.0 << true << 2.0 << 8.0 << "0 2 4 6 8";
        QTest::newRow("12: no step of 2.5") << 12.0 << true << 2.0 << 12.0 << "0 2 4 6 8 10 12";
        QTest::newRow("23") << 23.0 << true << 5.0 << 25.0 << "0 5 10 15 20 25";
        QTest::newRow("47") << 47.0 << true << 10.0 << 50.0 << "0 10 20 30 40 50";
        QTest::newRow("50 exact") << 50.0 << true << 10.0 << 50.0 << "0 10 20 30 40 50";
        QTest::newRow("100 exact") << 100.0 << true << 20.0 << 100.0 << "0 20 40 60 80 100";
        QTest::newRow("101") << 101.0 << true << 20.0 << 120.0 << "0 20 40 60 80 100 120";
        // 1234 gets three wide intervals of 500 rather than a finer step that would exceed six
        // intervals.
        QTest::newRow("1234") << 1234.0 << true << 500.0 << 1500.0 << "0 500 1000 1500";
        QTest::newRow("3600") << 3600.0 << true << 1000.0 << 4000.0 << "0 1000 2000 3000 4000";
        // 6 x 0.05 is 0.30000000000000004: the top tick is still drawn, with two decimals.
        QTest::newRow("0.3") << 0.3 << false << 0.05 << 0.30000000000000004
                             << "0,00 0,05 0,10 0,15 0,20 0,25 0,30";
    }
    void nice() {
        QFETCH(double, mx);
        QFETCH(bool, whole);
        QFETCH(double, step);
        QFETCH(double, max);
        QFETCH(QString, ticks);
        // Step and top are compared exactly, so the last row's 0.30000000000000004 must come out
        // bit for bit.
        const Nice n = getNice(mx, 5, whole);
        QCOMPARE(n.step, step);
        QCOMPARE(n.max, max);
        // The tick labels of a vertical bar chart whose largest value is mx.
        ValueAxis axis;
        axis.whole = whole;
        // One bar of height mx with no labels, laid out at 1280 x 720, so the ticks follow from
        // the same scale getNice returned.
        const VBarsGeometry g = computeVBars(1280, 720, {}, {mx}, QString(), axis);
        QStringList texts;
        for (const Tick& t : g.ticks)
            texts << t.text;
        QCOMPARE(texts.join(QLatin1Char(' ')), ticks);
        QCOMPARE(g.ticks.back().py, g.area.top()); // the top tick lies on the top of the plot
    }

    // Over many magnitudes: steps of 1, 2 or 5 x 10^n, the data inside the scale, never more
    // than six intervals, counts only on whole numbers, and every label reads its tick's value.
    void ticksAreHonest_data() {
        QTest::addColumn<bool>("whole");
        QTest::newRow("values") << false;
        QTest::newRow("counts") << true;
    }
    void ticksAreHonest() {
        QFETCH(bool, whole);
        const QLocale de(QLocale::German);
        // mx grows by a factor of 1.37 from 0.013 to just under 2e6, roughly sixty maxima over
        // eight decades.
        for (double mx = 0.013; mx < 2e6; mx *= 1.37) {
            // Counts are rounded up to a whole maximum, as a real count would be.
            const double v = whole ? std::ceil(mx) : mx;
            const Nice n = getNice(v, 5, whole);
            // mag is the power of ten at or below the step; the 1e-9 stops a step such as 1000,
            // whose log10 may land a hair under 3, from dropping a decade. f is then the leading
            // factor.
            const double mag = std::pow(10.0, std::floor(std::log10(n.step) + 1e-9));
            const double f = n.step / mag;
            QVERIFY2(qAbs(f - 1) < 1e-9 || qAbs(f - 2) < 1e-9 || qAbs(f - 5) < 1e-9,
                     qPrintable(QString::number(n.step)));
            // The scale must cover the data and hold at most six intervals, with small tolerances
            // for floating-point error.
            QVERIFY(n.max >= v - 1e-9);
            QVERIFY(n.max / n.step < 6 + 1e-6);
            ValueAxis axis;
            axis.whole = whole;
            const VBarsGeometry g = computeVBars(1280, 720, {}, {v}, QString(), axis);
            QVERIFY(g.ticks.size() >= 2);
            for (size_t k = 0; k < g.ticks.size(); ++k) {
                // Tick k is expected at k times the step. The label is parsed with the German
                // locale so that "0,3" reads as 0.3, and must match within a millionth of a step.
                const double tick = double(k) * n.step;
                bool ok = false;
                const double read = de.toDouble(g.ticks[k].text, &ok);
                QVERIFY2(
                    ok && qAbs(read - tick) <= n.step * 1e-6,
                    qPrintable(QStringLiteral("%1 for %2 (max %3)").arg(g.ticks[k].text).arg(tick).arg(v)));
                // On a count axis every tick value must be a whole number.
                if (whole) QCOMPARE(tick, std::round(tick));
            }
        }
    }

    void fmt_data() {
        QTest::addColumn<double>("v");
        QTest::addColumn<double>("step");
        QTest::addColumn<QString>("text");
        // Rounding is half away from zero, on both signs.
        QTest::newRow("2.5 half away") << 2.5 << 1.0 << "3";
        QTest::newRow("-2.5 half away") << -2.5 << 1.0 << "-3";
        // 0.15 and 0.35 are stored slightly below their decimal value, yet they round up here, so
        // rounding follows the decimal value.
        QTest::newRow("0.25 decimal value") << 0.25 << 0.25 << "0,3";
        QTest::newRow("0.35 decimal value") << 0.35 << 0.5 << "0,4";
        QTest::newRow("0.15 decimal value") << 0.15 << 0.5 << "0,2";
        QTest::newRow("1234.5") << 1234.5 << 1.0 << "1235";
        QTest::newRow("12345.67") << 12345.67 << 0.5 << "12345,7";
        // Large values get no thousands grouping.
        QTest::newRow("no grouping") << 12345.0 << 1.0 << "12345";
        // A value that rounds to zero loses its minus sign.
        QTest::newRow("-0.04 no minus") << -0.04 << 0.5 << "0,0";
        QTest::newRow("-0.4 no minus") << -0.4 << 1.0 << "0";
        // A step of 0.025 still yields one decimal: 0.075 becomes "0,1".
        QTest::newRow("0.025 step") << 0.025 << 0.025 << "0,0";
        QTest::newRow("0.075 step") << 0.075 << 0.025 << "0,1";
        // A whole value gets no decimals even though the step of 2.5 is fractional.
        QTest::newRow("step 2.5 whole") << 7.5 << 2.5 << "8";
    }
    void fmt() {
        QFETCH(double, v);
        QFETCH(double, step);
        QFETCH(QString, text);
        QCOMPARE(fmtNum(v, step), text);
    }

    // The C locale is set as default only around the two calls. It is restored before the
    // comparisons, because a failing QCOMPARE returns at once and would otherwise leave the C
    // locale in place for later cases.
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

ZELK_TEST_MAIN(TestScale)
#include "test_scale.moc"
