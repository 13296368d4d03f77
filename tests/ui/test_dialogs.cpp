// The dialogs' own rules that need no window: the custom range's two fields.
#include "support/testmain.h"
#include "ui/dialogs.h"

#include <QtTest>

using namespace zelk;

// Each row runs limitFromFields alone, with no dialog shown, and compares both the returned limit
// and the reason text it fills in.
class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    // The custom range dialog's fields: German comma or point, either side may stay empty.
    void customLimitFields_data() {
        QTest::addColumn<QString>("min");
        QTest::addColumn<QString>("max");
        QTest::addColumn<QString>("error"); // empty: accepted
        QTest::newRow("comma") << "20,04"
                               << "25,5"
                               << "";
        QTest::newRow("max only, point") << ""
                                         << "25.5"
                                         << "";
        // The minimum here is a single space, so a field holding only whitespace counts as empty,
        // the same as the truly empty maximum.
        QTest::newRow("both empty") << " "
                                    << ""
                                    << "Bitte ein Minimum, ein Maximum oder beides eingeben.";
        QTest::newRow("min above max") << "30"
                                       << "25"
                                       << "Das Minimum liegt über dem Maximum.";
        // A number followed by a unit is refused, and the message quotes the input exactly as
        // typed.
        QTest::newRow("not a number")
            << "25 °C"
            << ""
            << "„25 °C“ ist keine Temperatur. Bitte eine Zahl eingeben, z. B. 25,0.";
    }
    void customLimitFields() {
        QFETCH(QString, min);
        QFETCH(QString, max);
        QFETCH(QString, error);
        QString reason;
        const auto limit = limitFromFields(min, max, &reason);
        // A limit comes back exactly when no error is expected, and the reason must then stay
        // empty.
        QCOMPARE(bool(limit), error.isEmpty());
        QCOMPARE(reason, error);
        if (limit && min == "20,04") QCOMPARE(*limit->customMin, 20.0);
        // Every accepted row has the maximum 25,5 or 25.5, so the check is not tied to one row.
        if (limit) QCOMPARE(*limit->customMax, 25.5);
    }
};

ZELK_TEST_GUILESS_MAIN(TestDialogs)
#include "test_dialogs.moc"
