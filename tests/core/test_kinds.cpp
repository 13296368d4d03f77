// The keys and letters the fixed choices are stored and sent under, both ways.
#include "core/kinds.h"
#include "support/testmain.h"

#include <QtTest>

using namespace zelk;

class TestKinds : public QObject {
    Q_OBJECT
private slots:
    void tabKeys() {
        for (const Tab tab : kTabs)
            QCOMPARE(tabFromKey(tabKey(tab)), tab);
        QCOMPARE(tabKey(Tab::Rinse), QStringLiteral("spuel"));
        QCOMPARE(tabKey(Tab::Temperature), QStringLiteral("temp"));
        QCOMPARE(tabKey(Tab::Log), QStringLiteral("log"));
        // Anything else is the log, as in the exported file names.
        QCOMPARE(tabFromKey(QStringLiteral("SPUEL")), Tab::Log);
        QCOMPARE(tabFromKey(QString()), Tab::Log);
    }

    void logModeKeys_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<LogMode>("mode");
        QTest::newRow("kat") << "kat" << LogMode::Category;
        QTest::newRow("tag") << "tag" << LogMode::Day;
        QTest::newRow("std") << "std" << LogMode::Hour;
        QTest::newRow("any case") << "TaG" << LogMode::Day;
        QTest::newRow("unknown is by hour") << "woche" << LogMode::Hour;
        QTest::newRow("empty is by hour") << "" << LogMode::Hour;
    }
    void logModeKeys() {
        QFETCH(QString, key);
        QFETCH(LogMode, mode);
        QCOMPARE(logModeFromKey(key), mode);
        QCOMPARE(logModeFromKey(logModeKey(mode)), mode);
        if (key == key.toLower() && key.size() == 3) QCOMPARE(logModeKey(mode), key);
    }

    // The enums are in the order of the choice boxes; the letters are what the controller takes.
    void periodAndRangeLetters() {
        QStringList periods, ranges;
        for (int i = 0; i < 4; ++i)
            periods << periodLetter(fromIndex<RinsePeriod>(i));
        for (int i = 0; i < 5; ++i)
            ranges << rangeLetter(fromIndex<TempRange>(i));
        QCOMPARE(periods, (QStringList{"h", "d", "m", "y"}));
        QCOMPARE(ranges, (QStringList{"d", "w", "m", "y", "a"}));
        for (const QString& p : periods)
            QCOMPARE(periodLetter(*periodFromLetter(p)), p);
        for (const QString& r : ranges)
            QCOMPARE(rangeLetter(*rangeFromLetter(r)), r);
        // What a file name or session did not tell keeps the box as it is.
        for (const char* bad : {"", "w", "D", "dd", "a"})
            QVERIFY2(!periodFromLetter(QString::fromLatin1(bad)), bad);
        for (const char* bad : {"", "h", "W", "ww"})
            QVERIFY2(!rangeFromLetter(QString::fromLatin1(bad)), bad);
    }

    void indexOutOfRangeIsTheFirst() {
        QCOMPARE((fromIndex<RinseMetric>(-1)), RinseMetric::Count);
        QCOMPARE((fromIndex<RinseMetric>(3)), RinseMetric::Count);
        QCOMPARE((fromIndex<Tab>(2)), Tab::Log);
    }
};

ZELK_TEST_APPLESS_MAIN(TestKinds)
#include "test_kinds.moc"
