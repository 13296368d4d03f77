// The plant list: its file in the settings folder and its CSV import and export.
#include "core/errors.h"
#include "files/plantlist.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace zelk;

// Registering PlantList with Qt's meta-type system lets it serve as a QTest data column type and
// be fetched and compared in the data-driven tests below.
Q_DECLARE_METATYPE(zelk::PlantList)

namespace {

// Arguments go in the order name, address, location, which the expected lists match against the
// JSON keys "name", "host" and "standort" and the CSV columns Systemname, IP-Adresse and Standort.
PlantEntry entry(const char* name, const char* address, const char* location) {
    return {QString::fromUtf8(name), QString::fromUtf8(address), QString::fromUtf8(location)};
}

// A failed QVERIFY here returns only from this helper, so the calling test records the failure but
// keeps running; the file is closed when f goes out of scope.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// An unopenable file yields an empty array, so a later comparison fails instead of the test
// aborting.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each slot ending in _data fills the row table that its namesake slot then reads with QFETCH,
// running once per row.
class TestPlantList : public QObject {
    Q_OBJECT
private slots:
    void readFile_data();
    void readFile();
    void brokenFileKeptUntilSaved();
    void csvRoundTrip();
    void csvImport_data();
    void csvImport();
    void csvRefused_data();
    void csvRefused();
};

void TestPlantList::readFile_data() {
    QTest::addColumn<QByteArray>("content"); // "<none>": no file; "<dir>": a folder at the path
    QTest::addColumn<PlantList>("expected");
    QTest::addColumn<bool>("problem");
    QTest::newRow("missing") << QByteArray("<none>") << PlantList() << false;
    QTest::newRow("good") << QByteArray(
                                 R"({"anlagen":[{"name":"Halle A","host":" 10.0.0.5 ","standort":"Keller"},
        {"host":"zelk-2:8080","standort":""}]})")
                          << PlantList{entry("Halle A", "10.0.0.5", "Keller"), entry("", "zelk-2:8080", "")}
                          << false;
    QTest::newRow("empty list") << QByteArray(R"({"anlagen":[]})") << PlantList() << false;
    QTest::newRow("a folder") << QByteArray("<dir>") << PlantList() << true;
    QTest::newRow("empty file") << QByteArray() << PlantList() << true;
    QTest::newRow("not JSON") << QByteArray("\xff\xfe{{ anlagen") << PlantList() << true;
    QTest::newRow("cut off") << QByteArray(R"({"anlagen":[{"name":"Halle A","host":"10.0.0.5")")
                             << PlantList() << true;
    QTest::newRow("list at the top") << QByteArray(R"([{"host":"10.0.0.5"}])") << PlantList() << true;
    QTest::newRow("entries no list") << QByteArray(R"({"anlagen":{"host":"10.0.0.5"}})") << PlantList()
                                     << true;
    QTest::newRow("entry without address")
        << QByteArray(R"({"anlagen":[{"host":"10.0.0.5"},{"name":"X","host":"  "}]})") << PlantList() << true;
    QTest::newRow("entry no object") << QByteArray(R"({"anlagen":[{"host":"10.0.0.5"},7]})") << PlantList()
                                     << true;
    // Two rows of one controller would share one result: merged into the first, said once.
    QTest::newRow("duplicates merged")
        << QByteArray(R"({"anlagen":[{"name":"","host":"10.0.0.5","standort":"Keller"},
        {"name":"Halle A","host":"http://10.0.0.5/","standort":"Dach"},{"host":"zelk-2"},{"host":"ZELK-2"}]})")
        << PlantList{entry("Halle A", "10.0.0.5", "Keller"), entry("", "zelk-2", "")} << true;
    // An address that carries user details before "@" is not stripped but makes the whole file
    // rejected.
    QTest::newRow("hidden user info")
        << QByteArray(R"({"anlagen":[{"host":"benutzer:geheim@10.0.0.5"}]})") << PlantList() << true;
}

void TestPlantList::readFile() {
    QFETCH(QByteArray, content);
    QFETCH(PlantList, expected);
    QFETCH(bool, problem);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("anlagenliste.json"));
    if (content == "<dir>")
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("anlagenliste.json")));
    else if (content != "<none>")
        writeFile(file, content);
    // Problems come back inside the FileResult as text rather than as an exception, and the value
    // is checked even when a problem is reported.
    const FileResult<PlantList> r = readPlantList(file);
    QCOMPARE(r.value(), expected);
    QCOMPARE(!r.problem().isEmpty(), problem);
    // The problem text must name the Anlagenliste so a user can tell which file is meant.
    if (problem) QVERIFY2(r.problem().contains(QStringLiteral("Anlagenliste")), qPrintable(r.problem()));
}

void TestPlantList::brokenFileKeptUntilSaved() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sub/anlagenliste.json")); // folder made on saving
    // The folder "sub" does not exist yet, and reading it still reports no problem.
    QCOMPARE(readPlantList(file).problem(), QString());
    // The location holds a semicolon to check that saving and reading keep it inside one field.
    const PlantList list{entry("Halle A", "10.0.0.5", "Keller"),
                         entry("Schule", "zelk-7", "Turnhalle; Nord")};
    QCOMPARE(savePlantList(list, file).problem(), QString());
    QCOMPARE(readPlantList(file).value(), list);

    // Reading a broken file changes nothing on disk; only saving the changed list replaces it.
    const QByteArray broken = R"({"anlagen":[{"name":"Halle A","host":"10.0.0.5")";
    writeFile(file, broken);
    // Reading the broken file gives an empty list, and the byte comparison below shows the file is
    // left exactly as written.
    QVERIFY(readPlantList(file).value().isEmpty());
    QCOMPARE(fileBytes(file), broken);
    // A successful save overwrites the broken content, and the file then reads back cleanly with
    // no leftover problem.
    QCOMPARE(savePlantList({list.first()}, file).problem(), QString());
    const FileResult<PlantList> r = readPlantList(file);
    QCOMPARE(r.value(), PlantList{list.first()});
    QCOMPARE(r.problem(), QString());
}

void TestPlantList::csvRoundTrip() {
    const PlantList list{entry("Halle A", "10.0.0.5", "Keller"),
                         entry("=HYPERLINK(\"x\")", "zelk-2:8080", "-Wohnung 3"),
                         entry("Schule \"Nord\"", "192.168.1.20", "Turnhalle; Umkleide"),
                         entry("", "[fd00::1]:8080", "+49 Flur"), entry("Bäder", "10.0.0.6", "-12")};
    const QByteArray csv = plantListCsv(list);
    // The output begins with three fixed bytes and then the semicolon-separated header row ended
    // by CRLF, which is the same first line that csvRefused demands.
    QVERIFY(csv.startsWith("\xEF\xBB\xBFSystemname;IP-Adresse;Standort\r\n"));
    // A spreadsheet must see text, never a formula.
    QVERIFY(csv.contains("\"'=HYPERLINK(\"\"x\"\")\";zelk-2:8080;'-Wohnung 3\r\n"));
    QVERIFY(csv.contains(";'+49 Flur\r\n"));
    QVERIFY(csv.contains(";-12\r\n"));
    // Starting at -1 shows that the import really writes the count of skipped lines.
    qsizetype skipped = -1;
    // Comparing equal to the input list means the import removes the apostrophes and quoting that
    // the export added.
    QCOMPARE(plantListFromCsv(QStringLiteral("liste.csv"), csv, &skipped), list);
    QCOMPARE(skipped, 0);
}

void TestPlantList::csvImport_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<PlantList>("expected");
    QTest::addColumn<qsizetype>("skipped");
    QTest::newRow("own export") << QByteArray(
                                       "\xEF\xBB\xBFSystemname;IP-Adresse;Standort\r\nA;10.0.0.5;Keller\r\n")
                                << PlantList{entry("A", "10.0.0.5", "Keller")} << qsizetype(0);
    // Header names match regardless of case, surrounding blanks and column order; blank lines are
    // ignored, and columns absent from the header become empty fields.
    QTest::newRow("columns moved, case, blanks")
        << QByteArray("standort ; ip-adresse;SYSTEMNAME\nKeller; 10.0.0.5 ;A\n\n")
        << PlantList{entry("A", "10.0.0.5", "Keller")} << qsizetype(0);
    QTest::newRow("address only") << QByteArray("IP-Adresse\n10.0.0.5\nzelk-3\n")
                                  << PlantList{entry("", "10.0.0.5", ""), entry("", "zelk-3", "")}
                                  << qsizetype(0);
    // Three lines are skipped: B has no address, C has a blank inside its address, D has too few
    // fields; E is kept because an empty location is allowed.
    QTest::newRow("bad lines skipped")
        << QByteArray(
               "Systemname;IP-Adresse;Standort\nA;10.0.0.5;Keller\nB;;Dach\nC;10.0 .0.7;Hof\nD\nE;zelk-9;\n")
        << PlantList{entry("A", "10.0.0.5", "Keller"), entry("E", "zelk-9", "")} << qsizetype(3);
    QTest::newRow("comma from a spreadsheet")
        << QByteArray("Systemname,IP-Adresse,Standort\r\nA,10.0.0.5,Keller\r\n")
        << PlantList{entry("A", "10.0.0.5", "Keller")} << qsizetype(0);
    QTest::newRow("Windows-1252") << QByteArray("Systemname;IP-Adresse;Standort\nB\xe4"
                                                "der;10.0.0.5;K\xfc"
                                                "che\n")
                                  << PlantList{entry("Bäder", "10.0.0.5", "Küche")} << qsizetype(0);
    QTest::newRow("addresses that are not what they show")
        << QByteArray("Systemname;IP-Adresse;Standort\nA;127.0.0.3:8080@127.0.0.2:8080;\n"
                      "B;127.0.0.2:8080?off=1;\nC;127.0.0.2\xE2\x80\x8B;\nD;\xE2\x80\xAE"
                      "2.0.0.721;\nE;http://10.0.0.5:8080/x;\n")
        << PlantList{entry("E", "10.0.0.5:8080", "")} << qsizetype(4);
}

void TestPlantList::csvImport() {
    QFETCH(QByteArray, csv);
    QFETCH(PlantList, expected);
    QFETCH(qsizetype, skipped);
    qsizetype n = -1;
    QCOMPARE(plantListFromCsv(QStringLiteral("liste.csv"), csv, &n), expected);
    QCOMPARE(n, skipped);
}

// Each row's first line is not the plant-list header: empty input, only blank lines, other
// semicolon tables or binary bytes.
void TestPlantList::csvRefused_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("blank lines") << QByteArray("\r\n\r\n");
    QTest::newRow("rinse statistics")
        << QByteArray("\xEF\xBB\xBFZeitraum;Anzahl Spülungen;Spülzeit gesamt (s)\r\n01.05.2024;3;90\r\n");
    QTest::newRow("log") << QByteArray("Zeitstempel;Ereignis\r\n\"01.05.2024 10:00\";\"Spülung\"\r\n");
    QTest::newRow("a spreadsheet") << QByteArray("PK\x03\x04\x14\x00\x06\x00", 8);
}

void TestPlantList::csvRefused() {
    QFETCH(QByteArray, csv);
    try {
        // The skipped-count argument is left out here, and the call must throw, so QFAIL is
        // reached only if the input is accepted.
        plantListFromCsv(QStringLiteral("daten.csv"), csv);
        QFAIL("read");
    } catch (const ZelkError& e) {
        // The message names the file passed in, not its content, so every row expects the same
        // text.
        QCOMPARE(e.message(),
                 QStringLiteral("Die Datei „daten.csv“ ist keine Anlagenliste: die erste Zeile muss "
                                "„Systemname;IP-Adresse;Standort“ lauten."));
    }
}

ZELK_TEST_GUILESS_MAIN(TestPlantList)
#include "test_plantlist.moc"
