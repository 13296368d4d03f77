// Number texts: one decimal (German), the general form and the shortest round-trip form.
#include "core/numfmt.h"
#include "support/testmain.h"

#include <QtTest>

using namespace zelk;

class TestNumfmt : public QObject {
    Q_OBJECT
private slots:
    // The rows pin half-up rounding of the decimal text. 21.45 is stored in binary just below
    // 21.45, yet it must give "21,5". A value that rounds to zero drops its sign, so -0.04 gives
    // "0,0" and not "-0,0".
    void fixed_data() {
        QTest::addColumn<double>("v");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        QTest::newRow("21.46") << 21.46 << 1 << "21,5";
        QTest::newRow("21.25") << 21.25 << 1 << "21,3";
        QTest::newRow("21.35") << 21.35 << 1 << "21,4";
        QTest::newRow("21.45 decimal, not binary") << 21.45 << 1 << "21,5";
        QTest::newRow("-3.25") << -3.25 << 1 << "-3,3";
        QTest::newRow("-0.04 no minus") << -0.04 << 1 << "0,0";
        QTest::newRow("-127") << -127.0 << 1 << "-127,0";
        QTest::newRow("0.25") << 0.25 << 1 << "0,3";
        QTest::newRow("0.15") << 0.15 << 1 << "0,2";
        // Rounding up can carry into a new digit: 0.05 becomes "0,1" and 9.96 becomes "10,0".
        QTest::newRow("0.05 carries") << 0.05 << 1 << "0,1";
        QTest::newRow("0.04") << 0.04 << 1 << "0,0";
        QTest::newRow("9.96 carries") << 9.96 << 1 << "10,0";
        QTest::newRow("2.5 whole") << 2.5 << 0 << "3";
        QTest::newRow("-2.5 whole") << -2.5 << 0 << "-3";
        QTest::newRow("-0.4 whole") << -0.4 << 0 << "0";
        QTest::newRow("1234.5") << 1234.5 << 0 << "1235";
        QTest::newRow("12345.67") << 12345.67 << 1 << "12345,7";
        QTest::newRow("12345 no grouping") << 12345.0 << 0 << "12345";
        QTest::newRow("zero") << 0.0 << 1 << "0,0";
        QTest::newRow("0.025") << 0.025 << 1 << "0,0";
        QTest::newRow("0.075") << 0.075 << 1 << "0,1";
        // Very large values stay in fixed form with every integer digit and no grouping. Values
        // far below half a unit round to zero.
        QTest::newRow("large") << 1e20 << 1 << "100000000000000000000,0";
        QTest::newRow("tiny") << 1e-20 << 1 << "0,0";
    }
    void fixed() {
        QFETCH(double, v);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        // The decimal separator is passed in, so the same value can be written German or English.
        QCOMPARE(fmtFixed(v, decimals, QLatin1Char(',')), text);
    }
    // formatOneDecimal must give the same German text for 21.45 as the fixed row with one decimal.
    void oneDecimalUses15Digits() { QCOMPARE(formatOneDecimal(21.45), QStringLiteral("21,5")); }

    // The rows fix where the general form changes to an exponent. It uses fixed form below 1e15
    // and at 0.0001, and an exponent from 1e15 up and at 0.00001. It keeps 15 significant digits,
    // so 0.1 + 0.2 reads "0,3".
    void general_data() {
        QTest::addColumn<double>("v");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 14.0 << "14";
        QTest::newRow("fraction") << 119.5 << "119,5";
        QTest::newRow("no grouping") << 1234.0 << "1234";
        QTest::newRow("15 digits") << 0.1 + 0.2 << "0,3";
        QTest::newRow("1e15") << 1e15 << "1E+15";
        QTest::newRow("below 1e15") << 999999999999999.0 << "999999999999999";
        QTest::newRow("0.0001 fixed") << 0.0001 << "0,0001";
        QTest::newRow("0.00001 exponent") << 0.00001 << "1E-05";
        QTest::newRow("negative") << -12.5 << "-12,5";
        QTest::newRow("1.5e20") << 1.5e20 << "1,5E+20";
        QTest::newRow("zero") << 0.0 << "0";
    }
    void general() {
        QFETCH(double, v);
        QFETCH(QString, text);
        QCOMPARE(fmtGeneral(v, QLatin1Char(',')), text);
        // With an English locale the text must differ only in its separator.
        QCOMPARE(fmtGeneral(v, QLocale(QLocale::English)),
                 QString(text).replace(QLatin1Char(','), QLatin1Char('.')));
    }

    // The round-trip form always uses a point. It keeps 17 digits where 15 would not read back, as
    // for 0.1 + 0.2.
    void roundTrip_data() {
        QTest::addColumn<double>("v");
        QTest::addColumn<QString>("text");
        QTest::newRow("17") << 17.0 << "17";
        QTest::newRow("-127") << -127.0 << "-127";
        QTest::newRow("119.5") << 119.5 << "119.5";
        QTest::newRow("21.46") << 21.46 << "21.46";
        QTest::newRow("1E-05") << 0.00001 << "1E-05";
        QTest::newRow("0.1+0.2 keeps 17 digits") << 0.1 + 0.2 << "0.30000000000000004";
        QTest::newRow("1E+15") << 1e15 << "1E+15";
        QTest::newRow("123456789012345") << 123456789012345.0 << "123456789012345";
    }
    void roundTrip() {
        QFETCH(double, v);
        QFETCH(QString, text);
        QCOMPARE(fmtRoundTrip(v), text);
        // The text must parse back to exactly the same double, not just a close one.
        QCOMPARE(text.toDouble(), v);
    }
};

ZELK_TEST_GUILESS_MAIN(TestNumfmt)
#include "test_numfmt.moc"
