// Hygiene settings per controller: defaults from any broken file, others kept on saving.
#include "files/settings.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace zelk;

// Each test builds its settings file inside its own QTemporaryDir, so no test reads a file left
// behind by another.
class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void brokenFile_usesDefaults_data();
    void brokenFile_usesDefaults();
    void savedPerController();
    void saveRepairsBrokenFile();
    void reportNotesBesideSettings();
};

void TestSettings::brokenFile_usesDefaults_data() {
    QTest::addColumn<QByteArray>("content"); // "<none>": no file; "<dir>": a folder at the path
    QTest::newRow("no file") << QByteArray("<none>");
    QTest::newRow("a folder") << QByteArray("<dir>");
    QTest::newRow("empty") << QByteArray();
    // The content is not a JSON document at all.
    QTest::newRow("not JSON") << QByteArray("\xff\xfe{{{ grenzwert");
    // The JSON stops before its closing brackets, so the entry must not be used even though its
    // name and host match the read.
    QTest::newRow("cut off") << QByteArray(
        R"({"steuerungen":[{"name":"Keller","host":"10.0.0.5","grenzwert":"kalt")");
    // This is valid JSON, but its top level is an array and not an object.
    QTest::newRow("list at the top") << QByteArray(
        R"([{"name":"Keller","host":"10.0.0.5","grenzwert":"kalt"}])");
    // The entries key holds an object where a list is expected.
    QTest::newRow("entries not a list") << QByteArray(R"({"steuerungen":{"name":"Keller"}})");
    // The list holds a bare number and an entry with field values the row expects to be refused.
    // The expected result equals the defaults in every field, so the good fields of that entry are
    // not picked out one by one.
    QTest::newRow("broken fields") << QByteArray(
        R"({"steuerungen":[7,{"name":"Keller","host":"10.0.0.5","grenzwert":"heiss","stagnation":-5,"spuelmuster":3}]})");
    // The minimum lies above the maximum and the stagnation value is not whole. This row also
    // expects the defaults.
    QTest::newRow("custom range upside down") << QByteArray(
        R"({"steuerungen":[{"name":"Keller","host":"10.0.0.5","grenzwert":"eigen","min":30,"max":20,"stagnation":7.5}]})");
    // Only the host differs from the one read, and that is enough for the entry not to match.
    QTest::newRow("other controller only") << QByteArray(
        R"({"steuerungen":[{"name":"Keller","host":"10.0.0.6","grenzwert":"kalt","stagnation":24}]})");
}

// For every row, neither the single read nor the whole-list read may throw, and both must give the
// defaults.
void TestSettings::brokenFile_usesDefaults() {
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("einstellungen.json"));
    if (content == "<dir>") {
        // A folder with the file's name stands at the path, so the path cannot be read as a file.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("einstellungen.json")));
    } else if (content != "<none>") {
        // f is closed when it leaves this block, so the content is on disk before the read.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    const HygieneSettings s = readHygieneSettings(QStringLiteral("Keller"), QStringLiteral("10.0.0.5"), file);
    QVERIFY(s == HygieneSettings());
    // These checks spell out what the defaults are: no limit, 72 hours of stagnation and the
    // pattern "Spülung".
    QCOMPARE(s.limit.kind, LimitKind::None);
    QCOMPARE(s.stagnationHours, 72);
    QCOMPARE(s.rinsePattern, QStringLiteral("Spülung"));
    // Read for a whole list at once: the same.
    QVERIFY(readAllHygieneSettings(file).value(
                hygieneSettingsKey(QStringLiteral("Keller"), QStringLiteral("10.0.0.5")),
                HygieneSettings()) == s);
}

void TestSettings::savedPerController() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sub/einstellungen.json")); // folder made on saving
    HygieneSettings cellar;
    // This dereferences the optional that customLimit returns. A missing lower bound and an upper
    // bound of 21.55 are accepted.
    cellar.limit = *customLimit(std::nullopt, 21.55);
    cellar.stagnationHours = 168;
    cellar.rinsePattern = QStringLiteral("Spül*");
    HygieneSettings tank;
    tank.limit.kind = LimitKind::Storage;
    QCOMPARE(
        saveHygieneSettings(QStringLiteral("Keller"), QStringLiteral("10.0.0.5"), cellar, file).problem(),
        QString());
    QCOMPARE(
        saveHygieneSettings(QStringLiteral("Speicher"), QStringLiteral("10.0.0.5"), tank, file).problem(),
        QString());
    // The same name at another address is another controller.
    QCOMPARE(saveHygieneSettings(QStringLiteral("Keller"), QStringLiteral("10.0.0.9"), tank, file).problem(),
             QString());
    QVERIFY(readHygieneSettings(QStringLiteral("Keller"), QStringLiteral("10.0.0.5"), file) == cellar);
    // The bound given as 21.55 reads back as 21.6, while the whole read just above still compares
    // equal to cellar.
    QCOMPARE(*readHygieneSettings(QStringLiteral("Keller"), QStringLiteral("10.0.0.5"), file).limit.upper(),
             21.6);
    QVERIFY(readHygieneSettings(QStringLiteral("Speicher"), QStringLiteral("10.0.0.5"), file) == tank);
    QVERIFY(readHygieneSettings(QStringLiteral("Keller"), QStringLiteral("10.0.0.9"), file) == tank);
    // A whole list at once reads what one controller at a time reads, the address in any case.
    const QHash<QString, HygieneSettings> all = readAllHygieneSettings(file);
    // Three saves with three different name and host pairs make three entries.
    QCOMPARE(all.size(), 3);
    QVERIFY(all.value(hygieneSettingsKey(QStringLiteral("Keller"), QStringLiteral("10.0.0.5"))) == cellar);
    QVERIFY(all.value(hygieneSettingsKey(QStringLiteral("Speicher"), QStringLiteral("10.0.0.5"))) == tank);
    QVERIFY(!all.contains(hygieneSettingsKey(QStringLiteral("Speicher"), QStringLiteral("10.0.0.9"))));

    // Saving again replaces the entry and keeps the others.
    HygieneSettings changed;
    changed.limit.kind = LimitKind::Warm;
    QCOMPARE(
        saveHygieneSettings(QStringLiteral("Keller"), QStringLiteral("10.0.0.5"), changed, file).problem(),
        QString());
    QVERIFY(readHygieneSettings(QStringLiteral("Keller"), QStringLiteral("10.0.0.5"), file) == changed);
    QVERIFY(readHygieneSettings(QStringLiteral("Speicher"), QStringLiteral("10.0.0.5"), file) == tank);
    // After four saves the folder holds only the settings file, with no temporary or backup file
    // left beside it.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("sub"))).entryList(QDir::Files),
             QStringList{"einstellungen.json"});
}

// A file that cannot be read does not block a save: it is overwritten with a valid one.
void TestSettings::saveRepairsBrokenFile() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("einstellungen.json"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{ kaputt");
    }
    HygieneSettings s;
    s.limit.kind = LimitKind::Cold;
    // An empty host is stored and read back as its own key.
    QCOMPARE(saveHygieneSettings(QStringLiteral("Keller"), QString(), s, file).problem(), QString());
    QVERIFY(readHygieneSettings(QStringLiteral("Keller"), QString(), file) == s);

    // A folder where the file should be: the reason comes back, nothing is thrown.
    const QString blocked = dir.filePath(QStringLiteral("ordner"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("ordner")));
    // A folder at the target path makes the save report a problem text instead of succeeding.
    QVERIFY(!saveHygieneSettings(QStringLiteral("Keller"), QString(), s, blocked).problem().isEmpty());
}

// The report's free texts live in the controller's entry: saving either keeps the other, and a
// custom limit changed to a fixed one leaves no stale bounds.
void TestSettings::reportNotesBesideSettings() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("einstellungen.json"));
    const QString name = QStringLiteral("Keller"), host = QStringLiteral("10.0.0.5");
    // Before any save the file does not exist, and the notes come back as defaults.
    QCOMPARE(readReportNotes(name, host, file), ReportNotes());
    HygieneSettings custom;
    // Both bounds are set, so the entry carries a minimum and a maximum.
    custom.limit = *customLimit(10.0, 20.0);
    QCOMPARE(saveHygieneSettings(name, host, custom, file).problem(), QString());
    const ReportNotes notes{QStringLiteral("Stadtwerke, Haus B"), QStringLiteral("Zirkulation Strang 3")};
    // Saving the notes must leave the custom limit as it was.
    QCOMPARE(saveReportNotes(name, host, notes, file).problem(), QString());
    QVERIFY(readHygieneSettings(name, host, file) == custom);
    HygieneSettings cold;
    cold.limit.kind = LimitKind::Cold;
    QCOMPARE(saveHygieneSettings(name, host, cold, file).problem(), QString());
    QCOMPARE(readReportNotes(name, host, file), notes);
    QVERIFY(readHygieneSettings(name, host, file) == cold);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The raw file has no "min" key left once the fixed cold limit replaced the custom one.
    QVERIFY(!f.readAll().contains("\"min\""));
    // Another controller has none.
    QCOMPARE(readReportNotes(name, QStringLiteral("10.0.0.6"), file), ReportNotes());
}

ZELK_TEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
