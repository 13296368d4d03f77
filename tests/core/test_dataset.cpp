// Coercions, timestamp and category rules of the data set.
#include "core/dataset.h"
#include "core/errors.h"
#include "core/textcap.h"
#include "support/testmain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace zelk;

class TestDataset : public QObject {
    Q_OBJECT
private slots:
    void jsonList_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<int>("count");
        QTest::newRow("single number") << "[5]" << 1;
        QTest::newRow("null") << "[null]" << 0;
        QTest::newRow("empty list") << "[[]]" << 0;
        QTest::newRow("list of three") << "[[1,\"a\",null]]" << 3;
        QTest::newRow("text") << "[\"x\"]" << 1;
    }
    void jsonList() {
        QFETCH(QString, json);
        QFETCH(int, count);
        const QJsonValue v = QJsonDocument::fromJson(json.toUtf8()).array().at(0);
        QCOMPARE(zelk::jsonList(v).size(), count);
    }

    void toDblText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("point") << "12.5" << 12.5;
        QTest::newRow("whole") << "7" << 7.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("word") << "abc" << 0.0;
        QTest::newRow("comma is thousands") << "1,5" << 15.0;
        QTest::newRow("grouped") << "1,234.5" << 1234.5;
        QTest::newRow("blanks around") << "  3 " << 3.0;
        QTest::newRow("sign and exponent") << "-2.5e2" << -250.0;
        QTest::newRow("plus") << "+4" << 4.0;
        QTest::newRow("leading point") << ".5" << 0.5;
        QTest::newRow("trailing junk") << "12a" << 0.0;
        QTest::newRow("two points") << "1.2.3" << 0.0;
        QTest::newRow("comma first") << ",5" << 0.0;
        QTest::newRow("bare exponent") << "1e" << 0.0;
        QTest::newRow("NaN is no number") << "NaN" << 0.0;
        QTest::newRow("overflow") << "1e400" << 0.0;
    }
    void toDblText() {
        QFETCH(QString, text);
        QFETCH(double, value);
        QCOMPARE(zelk::toDbl(text), value);
    }

    void toDblJson() {
        QCOMPARE(zelk::toDbl(QJsonValue(7)), 7.0);
        QCOMPARE(zelk::toDbl(QJsonValue()), 0.0);
        QCOMPARE(zelk::toDbl(QJsonValue(true)), 0.0);
        QCOMPARE(zelk::toDbl(QJsonValue(QStringLiteral("21.46"))), 21.46);
        QCOMPARE(zelk::toDbl(QJsonValue(QJsonArray{1})), 0.0);
    }

    void jsonText() {
        QCOMPARE(zelk::jsonText(QJsonValue(17.0)), QStringLiteral("17"));
        QCOMPARE(zelk::jsonText(QJsonValue(0.1)), QStringLiteral("0.1"));
        QCOMPARE(zelk::jsonText(QJsonValue()), QString());
        QCOMPARE(zelk::jsonText(QJsonValue(true)), QStringLiteral("True"));
        QCOMPARE(zelk::jsonText(QJsonValue(QStringLiteral("01.05."))), QStringLiteral("01.05."));
    }

    void toWhole_data() {
        QTest::addColumn<double>("in");
        QTest::addColumn<int>("out");
        QTest::newRow("2.5 to even") << 2.5 << 2;
        QTest::newRow("3.5 to even") << 3.5 << 4;
        QTest::newRow("-2.5") << -2.5 << -2;
        QTest::newRow("2.6") << 2.6 << 3;
        QTest::newRow("max") << 2147483647.0 << 2147483647;
        QTest::newRow("min") << -2147483648.0 << int(-2147483647 - 1);
        QTest::newRow("just below half past max") << 2147483647.4 << 2147483647;
    }
    void toWhole() {
        QFETCH(double, in);
        QFETCH(int, out);
        QCOMPARE(zelk::toWhole(in), out);
    }
    void toWholeOutOfRange() {
        QVERIFY_THROWS_EXCEPTION(ZelkError, zelk::toWhole(2147483648.0));
        QVERIFY_THROWS_EXCEPTION(ZelkError, zelk::toWhole(-2147483649.0));
        QVERIFY_THROWS_EXCEPTION(ZelkError, zelk::toWhole(qQNaN()));
    }

    void timestamp_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("ok") << "01.05.2024 08:15:00" << true;
        QTest::newRow("end of day") << "31.12.2023 23:59:59" << true;
        QTest::newRow("leap day") << "29.02.2024 12:00:00" << true;
        QTest::newRow("no leap day") << "29.02.2023 12:00:00" << false;
        QTest::newRow("31 Feb") << "31.02.2024 12:00:00" << false;
        QTest::newRow("one-digit day") << "1.05.2024 08:15:00" << false;
        QTest::newRow("trailing blank") << "01.05.2024 08:15:00 " << false;
        QTest::newRow("leading blank") << " 01.05.2024 08:15:00" << false;
        QTest::newRow("AM/PM") << "01.05.2024 08:15:00 AM" << false;
        QTest::newRow("hour 24") << "01.05.2024 24:00:00" << false;
        QTest::newRow("year 0") << "01.05.0000 08:15:00" << false;
        QTest::newRow("iso") << "2024-05-01 08:15:00" << false;
        QTest::newRow("arabic-indic digits") << QString::fromUtf8("٠١.05.2024 08:15:00") << false;
        QTest::newRow("empty") << "" << false;
    }
    void timestamp() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(parseTimestamp(text).isValid(), valid);
    }
    void timestampFields() {
        const QDateTime t = parseTimestamp(QStringLiteral("05.03.2024 23:59:58"));
        QCOMPARE(t.date(), QDate(2024, 3, 5));
        QCOMPARE(t.time(), QTime(23, 59, 58));
        // A daylight-saving gap in Central Europe is still a time: no zone applies.
        QVERIFY(parseTimestamp(QStringLiteral("31.03.2024 02:30:00")).isValid());
    }

    void kat_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kat");
        QTest::newRow("paren") << "A (B)"
                               << "A";
        QTest::newRow("colon") << "A: B"
                               << "A";
        QTest::newRow("colon then paren") << "A : B (C)"
                                          << "A";
        QTest::newRow("paren then colon") << "A (B: C)"
                                          << "A";
        QTest::newRow("starts with paren") << "(B)"
                                           << "(leer)";
        QTest::newRow("starts with colon") << ": B"
                                           << "(leer)";
        QTest::newRow("plain") << "A"
                               << "A";
        QTest::newRow("empty") << ""
                               << "(leer)";
        QTest::newRow("blanks") << "   "
                                << "(leer)";
        QTest::newRow("cut on last line") << "A\nB: C"
                                          << "A\nB";
        QTest::newRow("colon on earlier line") << "A: B\nC"
                                               << "A: B\nC";
        QTest::newRow("trailing line feed") << "A: B\n"
                                            << "A";
        QTest::newRow("trimmed") << "  Spülung (Intervall)"
                                 << "Spülung";
    }
    void kat() {
        QFETCH(QString, text);
        QFETCH(QString, kat);
        QCOMPARE(eventCategory(text), kat);
    }

    void eventConstruction() {
        const EventRecord e =
            makeEvent(QStringLiteral("1.5.2024 08:15:00"), QStringLiteral("Netzwerk: verbunden"));
        QVERIFY(!e.hasTime());
        QCOMPARE(e.ZeitText, QStringLiteral("1.5.2024 08:15:00"));
        QCOMPARE(e.Kat, QStringLiteral("Netzwerk"));
        const EventRecord n = makeEvent(QString(), QString());
        QCOMPARE(n.Kat, QStringLiteral("(leer)"));
    }

    // A controller's texts are cut where they are read: nothing after holds more than the cap.
    void eventTextsCapped_data() {
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("keptTime");
        QTest::addColumn<QString>("keptText");
        const QString huge(600 * 1024, QLatin1Char('x'));
        QTest::newRow("fits") << "01.05.2024 08:15:00" << QString(4096, QLatin1Char('y'))
                              << "01.05.2024 08:15:00" << QString(4096, QLatin1Char('y'));
        QTest::newRow("huge text") << "01.05.2024 08:15:00" << QString("Fehler: ") + huge
                                   << "01.05.2024 08:15:00"
                                   << QString("Fehler: ") + huge.left(4095 - 8) + QChar(0x2026);
        QTest::newRow("huge time") << huge << "Spülung" << huge.left(255) + QChar(0x2026) << "Spülung";
        QTest::newRow("pair at the cut")
            << "01.05.2024 08:15:00" << QString(4094, QLatin1Char('y')) + QString("😀zz")
            << "01.05.2024 08:15:00" << QString(4094, QLatin1Char('y')) + QChar(0x2026);
    }
    void eventTextsCapped() {
        QFETCH(QString, time);
        QFETCH(QString, text);
        QFETCH(QString, keptTime);
        QFETCH(QString, keptText);
        const EventRecord e = makeEvent(time, text);
        QCOMPARE(e.ZeitText, keptTime);
        QCOMPARE(e.Text, keptText);
        QVERIFY(e.Text.size() <= kMaxEventTextLength);
        QVERIFY(e.Kat.size() <= kMaxEventTextLength);
    }

    void cappedName() {
        const QString name(60 * 1024 * 1024, QLatin1Char('n'));
        const QString kept = cappedText(name, kMaxNameLength);
        QCOMPARE(kept.size(), kMaxNameLength);
        QCOMPARE(kept, name.left(255) + QChar(0x2026));
        QCOMPARE(cappedText(QStringLiteral("Keller"), kMaxNameLength), QStringLiteral("Keller"));
    }
};

ZELK_TEST_GUILESS_MAIN(TestDataset)
#include "test_dataset.moc"
