// The text mode's list of controllers: the plain list and the window's exported plant list.
#include "core/errors.h"
#include "files/plantlist.h"
#include "fleet/addresslist.h"
#include "support/testmain.h"

#include <QtTest>

using namespace zelk;

// The cases cover the plain list, the exported header format, rows that are refused, and the
// export read back.
class TestAddressList : public QObject {
    Q_OBJECT
private slots:
    void read_data();
    void read();
    void refused_data();
    void refused();
    void exportReadsBack();
};

void TestAddressList::read_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<PlantList>("expected");
    // In a plain line the address comes before ";" and the location after it, and the name stays
    // empty. Spaces around the address are trimmed, and both CRLF and LF end a line.
    QTest::newRow("plain, comments and blank lines")
        << "# Schule\r\n10.0.0.1;Keller Süd\r\n\r\n 10.0.0.2 \n"
        << PlantList{{"", "10.0.0.1", "Keller Süd"}, {"", "10.0.0.2", ""}};
    // A lone "Standort" line is taken as a host, so one column name by itself does not switch to
    // the export format.
    QTest::newRow("plain, a host named like a column") << "Standort\n" << PlantList{{"", "Standort", ""}};
    // A leading BOM is skipped, the port stays in the address, and a row with only an address
    // keeps empty name and location.
    QTest::newRow("the window's export")
        << "\uFEFFSystemname;IP-Adresse;Standort\r\nSchule Nord;10.0.0.1:8080;Keller\r\n;10.0.0.2;\r\n"
        << PlantList{{"Schule Nord", "10.0.0.1:8080", "Keller"}, {"", "10.0.0.2", ""}};
    // A name may start with "#" in the export; a spreadsheet leaves rows of separators.
    QTest::newRow("export: names, quotes, guards, empty rows")
        << "Systemname;IP-Adresse;Standort\n#3 Turm;10.0.0.3;\"Dach; Nord\"\n;;\n'=Halle;10.0.0.4;'+1. OG\n"
        << PlantList{{"#3 Turm", "10.0.0.3", "Dach; Nord"}, {"=Halle", "10.0.0.4", "+1. OG"}};
    // Header names match in any case and any order, a comma also separates fields, and the unknown
    // "Notiz" column is ignored.
    QTest::newRow("export: columns moved, other case, comma")
        << "ip-adresse,STANDORT,Notiz,Systemname\n10.0.0.5,Keller,x,Bad\n"
        << PlantList{{"Bad", "10.0.0.5", "Keller"}};
}

void TestAddressList::read() {
    QFETCH(QString, text);
    QFETCH(PlantList, expected);
    // The second argument is the list's name as it appears in the messages.
    QCOMPARE(parseAddressList(text, "liste"), expected);
}

void TestAddressList::refused_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("plain, no address") << "10.0.0.1\n;Keller\n"
                                       << "Adressliste „liste“, Zeile 2: keine Adresse vor „;“.";
    // A controller left out of a scheduled check would go unnoticed: the row is named instead.
    QTest::newRow("export, no address")
        << "Systemname;IP-Adresse;Standort\n\nHalle;;Keller\n"
        << "Adressliste „liste“, Zeile 3: keine Adresse in der Spalte „IP-Adresse“.";
    // A port out of range is refused. Only the message prefix naming the row is compared, since
    // the reason follows it.
    QTest::newRow("export, bad address") << "Systemname;IP-Adresse;Standort\nHalle;10.0.0.1:99999;\n"
                                         << "Adressliste „liste“, Zeile 2: ";
    // Rows of separators alone leave no entry, and the list is refused rather than returned empty.
    QTest::newRow("export without rows") << "Systemname;IP-Adresse;Standort\r\n;;\r\n"
                                         << "enthält keine Adresse";
}

// Each row must throw a ZelkError whose message contains the row's text. The full message is
// printed on a mismatch.
void TestAddressList::refused() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    try {
        parseAddressList(text, "liste");
        QFAIL("accepted");
    } catch (const ZelkError& e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
}

// What the window exports, the text mode reads as the same list.
void TestAddressList::exportReadsBack() {
    // The entries hold a leading "=", a ";" inside a field, quotes, a bracketed IPv6 address with
    // a port, empty fields and a lone "-", and all must come back unchanged.
    const PlantList list = {{"Ärztehaus", "[fe80::1]:8080", "=Keller; Süd"},
                            {"", "schule.local", ""},
                            {"Halle \"B\"", "10.0.0.9", "-"}};
    // plantListCsv gives bytes, which are decoded as UTF-8 before parsing.
    QCOMPARE(parseAddressList(QString::fromUtf8(plantListCsv(list)), "liste"), list);
}

ZELK_TEST_APPLESS_MAIN(TestAddressList)
#include "test_addresslist.moc"
