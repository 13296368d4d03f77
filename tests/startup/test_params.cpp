// Parameter binding: case, prefixes, values, lists and malformed calls.
#include "startup/params.h"
#include "support/testmain.h"

#include <QtTest>

using namespace zelk;

// Each case hands parseParams a list of arguments. It then checks the fields of the returned
// Params, or the message of the ParamError it throws.
class TestParams : public QObject {
    Q_OBJECT
private slots:
    // The column names match the ones that binds reads through QTEST. The rows show the defaults:
    // a MaxLog of 1000, empty strings, and switches off.
    void binds_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("konsole");
        QTest::addColumn<QString>("adresse");
        QTest::addColumn<QString>("ausgabe");
        QTest::addColumn<int>("maxLog");
        QTest::addColumn<bool>("suchen");
        QTest::addColumn<QString>("netz");
        QTest::addColumn<QStringList>("datei");
        // With no arguments, every field keeps its default.
        QTest::newRow("none") << QStringList{} << false << ""
                              << "" << 1000 << false << "" << QStringList{};
        // A unique prefix such as -k names -Konsole, and a switch given alone is true.
        QTest::newRow("prefix -k") << QStringList{"-k"} << true << ""
                                   << "" << 1000 << false << "" << QStringList{};
        // Names match regardless of case, and -adr is a unique prefix of -Adresse.
        QTest::newRow("case") << QStringList{"-KONSOLE", "-adr", "192.168.178.50"} << true << "192.168.178.50"
                              << "" << 1000 << false << "" << QStringList{};
        // A colon joins the value to the name within one argument.
        QTest::newRow("colon value") << QStringList{"-MaxLog:150", "-Aus:/tmp/x"} << false << ""
                                     << "/tmp/x" << 150 << false << "" << QStringList{};
        // Zero is a valid MaxLog, distinct from the default of 1000.
        QTest::newRow("maxlog zero") << QStringList{"-MaxLog", "0"} << false << ""
                                     << "" << 0 << false << "" << QStringList{};
        // Commas inside one value split it into several files.
        QTest::newRow("list by commas") << QStringList{"-Datei", "a.csv,b.csv"} << false << ""
                                        << "" << 1000 << false << "" << QStringList{"a.csv", "b.csv"};
        // A list goes on over several arguments, each of which may itself hold commas, until the
        // next parameter (-K here) ends it.
        QTest::newRow("list by arguments")
            << QStringList{"-D", "a.csv", "b.csv,c.json", "-K"} << true << ""
            << "" << 1000 << false << "" << QStringList{"a.csv", "b.csv", "c.json"};
        QTest::newRow("search") << QStringList{"-Konsole", "-Suchen", "-Netz", "127.0.0.1/24"} << true << ""
                                << "" << 1000 << true << "127.0.0.1/24" << QStringList{};
        // A switch takes false after a colon.
        QTest::newRow("switch false") << QStringList{"-Konsole:false"} << false << ""
                                      << "" << 1000 << false << "" << QStringList{};
    }
    // QTEST compares each field with the column of the same name in the current row.
    void binds() {
        QFETCH(QStringList, args);
        const Params p = parseParams(args);
        QTEST(p.Konsole, "konsole");
        QTEST(p.Adresse, "adresse");
        QTEST(p.Ausgabe, "ausgabe");
        QTEST(p.MaxLog, "maxLog");
        QTEST(p.Suchen, "suchen");
        QTEST(p.Netz, "netz");
        QTEST(p.Datei, "datei");
    }

    void bindsChecks_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("limit");  // "lower..upper", "-" for an open side; empty: none given
        QTest::addColumn<int>("stagnation"); // 0: not given
        QTest::addColumn<bool>("streng");
        QTest::addColumn<QString>("bericht");
        QTest::newRow("none given") << QStringList{"-Konsole", "-Adresse", "x"} << "" << 0 << false << "";
        // "kalt" sets only an upper bound of 25.
        QTest::newRow("cold") << QStringList{"-K", "-Grenzwert", "kalt"} << "-..25.0" << 0 << false << "";
        // "Speicher", given by the prefix -gr with a colon, sets only a lower bound of 60.
        QTest::newRow("storage, prefix")
            << QStringList{"-gr:Speicher", "-K"} << "60.0..-" << 0 << false << "";
        // Only the first colon separates name and value. The range "10:20,5" is split at its own
        // colon, and a decimal comma is read, so the upper bound is 20.5.
        QTest::newRow("range, colon form")
            << QStringList{"-Grenzwert:10:20,5", "-K"} << "10.0..20.5" << 0 << false << "";
        // "-2:" is taken as the value, not as a parameter. It means a minimum of −2 with an open
        // upper side.
        QTest::newRow("negative minimum only")
            << QStringList{"-K", "-Grenzwert", "-2:"} << "-2.0..-" << 0 << false << "";
        // ":25" leaves the lower side open.
        QTest::newRow("all of them") << QStringList{"-Konsole", "-Stagnation", "168",        "-Streng",
                                                    "-Bericht", "b.pdf",       "-Grenzwert", ":25"}
                                     << "-..25.0" << 168 << true << "b.pdf";
        QTest::newRow("strict off") << QStringList{"-Streng:false", "-Stag:24", "-K"} << "" << 24 << false
                                    << "";
        // -Sta and -Str are long enough to tell -Stagnation from -Streng, and -Be means -Bericht.
        QTest::newRow("prefixes -Sta -Str -Be")
            << QStringList{"-Sta", "48", "-Str", "-Be", "x.pdf", "-K", "-Suchen", "-Datei", "a.csv"} << ""
            << 48 << true << "x.pdf";
    }
    void bindsChecks() {
        QFETCH(QStringList, args);
        const Params p = parseParams(args);
        // An open side prints as "-". A bound prints with one decimal, so 25 becomes "25.0".
        auto side = [](std::optional<double> v) {
            return v ? QString::number(*v, 'f', 1) : QStringLiteral("-");
        };
        QTEST(p.Grenzwert ? side(p.Grenzwert->lower()) + ".." + side(p.Grenzwert->upper()) : QString(),
              "limit");
        // value_or(0) follows the row convention that 0 means not given.
        QTEST(p.Stagnation.value_or(0), "stagnation");
        QTEST(p.Streng, "streng");
        QTEST(p.Bericht, "bericht");
    }

    // Each row gives a fragment that must occur somewhere in the error message.
    void rejects_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("fragment");
        QTest::newRow("unknown") << QStringList{"-Konsole", "-Bogus"} << "Unbekannter Parameter: -Bogus";
        // -a is a prefix of several parameters, among them -Adresse, -Ausgabe and -Archiv.
        QTest::newRow("ambiguous -a") << QStringList{"-a", "x"} << "Mehrdeutiger Parameter: -a";
        QTest::newRow("missing value at end") << QStringList{"-Adresse"} << "fehlt ein Wert";
        // A following argument that names a parameter is not taken as the value.
        QTest::newRow("missing value before name") << QStringList{"-Adresse", "-Konsole"} << "fehlt ein Wert";
        QTest::newRow("maxlog not integer") << QStringList{"-MaxLog", "viele"} << "keine ganze Zahl";
        QTest::newRow("maxlog fraction") << QStringList{"-MaxLog", "1.5"} << "keine ganze Zahl";
        // A number beyond the integer range is reported as not a whole number.
        QTest::newRow("maxlog overflow") << QStringList{"-MaxLog", "99999999999"} << "keine ganze Zahl";
        QTest::newRow("stray argument") << QStringList{"-Konsole", "hallo"} << "Unerwartetes Argument: hallo";
        QTest::newRow("address twice")
            << QStringList{"-Adresse", "a", "-Adresse", "b"} << "mehrfach angegeben: -Adresse";
        // A prefix and a colon form naming the same switch still count as two mentions.
        QTest::newRow("switch twice, prefix and colon")
            << QStringList{"-k", "-Konsole:false"} << "mehrfach angegeben: -Konsole";
        QTest::newRow("file list twice")
            << QStringList{"-Datei", "a", "-Datei", "b"} << "mehrfach angegeben: -Datei";
        // Case is ignored when duplicates are found, too.
        QTest::newRow("maxlog twice, case")
            << QStringList{"-MaxLog:5", "-maxlog", "6"} << "mehrfach angegeben: -MaxLog";
        QTest::newRow("search twice")
            << QStringList{"-Suchen", "-Such:true"} << "mehrfach angegeben: -Suchen";
        QTest::newRow("limit word") << QStringList{"-Grenzwert", "heiss"}
                                    << "Ungültiger Wert für -Grenzwert: \"heiss\"";
        // A lower bound above the upper bound is refused.
        QTest::newRow("limit upside down")
            << QStringList{"-Grenzwert", "30:20"} << "Ungültiger Wert für -Grenzwert";
        QTest::newRow("limit both open") << QStringList{"-Grenzwert:"} << "Ungültiger Wert für -Grenzwert";
        // "kein" is not accepted as a limit on the command line.
        QTest::newRow("limit none") << QStringList{"-Grenzwert", "kein"} << "Ungültiger Wert für -Grenzwert";
        QTest::newRow("limit missing") << QStringList{"-Grenzwert", "-Konsole"} << "fehlt ein Wert";
        // One wording for every bound.
        QTest::newRow("stagnation zero") << QStringList{"-Stagnation", "0"} << "1 bis 87600 Stunden";
        // The range 1 to 87600 hours is ten years of 365 days. Here the value "-3" comes after a
        // colon and is quoted in the message.
        QTest::newRow("stagnation negative")
            << QStringList{"-Stagnation:-3"} << "\"-3\" – erlaubt sind 1 bis 87600 Stunden.";
        QTest::newRow("stagnation too long") << QStringList{"-Stagnation", "87601"} << "1 bis 87600 Stunden";
        QTest::newRow("stagnation fraction") << QStringList{"-Stagnation", "7.5"} << "keine ganze Zahl";
        // A name made only of a blank counts as missing.
        QTest::newRow("report without name") << QStringList{"-Bericht", " "} << "fehlt der Dateiname";
        QTest::newRow("strict value") << QStringList{"-Streng:vielleicht"} << "Schalter -Streng";
        // The checks are only allowed in text mode, which -Konsole selects.
        QTest::newRow("checks in the window")
            << QStringList{"-Grenzwert", "kalt"} << "nur im Textmodus (-Konsole)";
        QTest::newRow("report in the window")
            << QStringList{"-Adresse", "x", "-Bericht", "b.pdf"} << "nur im Textmodus";
        // -Streng is refused together with -Suchen.
        QTest::newRow("strict with search") << QStringList{"-K", "-Suchen", "-Streng"} << "nicht bei -Suchen";
        // -S is a prefix of -Suchen, -Stagnation and -Streng, so it no longer stands for one of
        // them.
        QTest::newRow("-S is no longer one parameter") << QStringList{"-S"} << "Mehrdeutiger Parameter: -S";
        // -Archiv needs text mode and an address. Files and a search are both refused.
        QTest::newRow("archive in the window")
            << QStringList{"-Adresse", "x", "-Archiv"} << "-Archiv gilt nur";
        QTest::newRow("archive with files")
            << QStringList{"-K", "-Datei", "a.csv", "-Archiv", "b.sqlite"} << "-Archiv gilt nur";
        QTest::newRow("archive with search") << QStringList{"-K", "-Suchen", "-Ar"} << "-Archiv gilt nur";
        // -Arch is a second spelling of -Archiv, and "b" becomes its target, so -Archiv is given
        // twice.
        QTest::newRow("archive twice")
            << QStringList{"-K", "-Adresse", "x", "-Archiv", "-Arch", "b"} << "mehrfach angegeben: -Archiv";
        // Shared start of the read-back rows. The rows append -Von, -Bis and other parameters to
        // it.
        const QStringList back = {"-K", "-ArchivLaden", "Keller Nord"};
        QTest::newRow("read back without period") << back << "braucht -Von <TT.MM.JJJJ> und -Bis";
        QTest::newRow("read back without -Bis") << back + QStringList{"-Von", "01.03.2025"} << "braucht -Von";
        QTest::newRow("read back, bad date")
            << back + QStringList{"-Von", "2025-03-01", "-Bis", "31.03.2025"}
            << "Ungültiges Datum für -Von: \"2025-03-01\" – erwartet TT.MM.JJJJ";
        // A day that does not exist in its year is refused, not rolled over.
        QTest::newRow("read back, no such day")
            << back + QStringList{"-Von", "01.03.2025", "-Bis", "29.02.2025"} << "Ungültiges Datum für -Bis";
        // -Von may not lie after -Bis. Both dates are quoted back.
        QTest::newRow("read back, from after to")
            << back + QStringList{"-Von", "02.03.2025", "-Bis", "01.03.2025"}
            << "-Von 02.03.2025 liegt nach -Bis 01.03.2025.";
        QTest::newRow("read back in the window")
            << QStringList{"-ArchivLaden", "x", "-Von", "01.03.2025", "-Bis", "01.03.2025"}
            << "-ArchivLaden gilt nur im Textmodus";
        // Reading back refuses -Adresse; a later row shows it refuses -Adressliste as well.
        QTest::newRow("read back with an address")
            << back + QStringList{"-Adresse", "x", "-Von", "01.03.2025", "-Bis", "01.03.2025"}
            << "-ArchivLaden gilt nur im Textmodus und ohne -Adresse";
        QTest::newRow("period without read back")
            << QStringList{"-K", "-Adresse", "x", "-Von", "01.03.2025"} << "-Von und -Bis gelten nur mit";
        QTest::newRow("read back without name") << QStringList{"-K", "-ArchivLaden", " "} << "fehlt der Name";
        // -B is a prefix of -Bericht, -Bilder and -Bis.
        QTest::newRow("-B stays ambiguous") << QStringList{"-B"} << "Mehrdeutiger Parameter: -B";
        // "-5" is taken as the value and reported as negative, not as a missing value.
        QTest::newRow("maxlog negative")
            << QStringList{"-MaxLog", "-5"} << "Ungültiger Wert für -MaxLog: \"-5\" ist negativ";
        QTest::newRow("maxlog negative after colon")
            << QStringList{"-MaxLog:-1"} << "Ungültiger Wert für -MaxLog: \"-1\" ist negativ";
        // Several addresses separated by commas are only allowed in text mode.
        QTest::newRow("several addresses in the window")
            << QStringList{"-Adresse", "a,b"} << "Mehrere Adressen gelten nur im Textmodus";
        // A trailing comma leaves an empty entry, which is refused.
        QTest::newRow("trailing comma") << QStringList{"-K", "-Adresse", "a,"} << "Leere Adresse in -Adresse";
        QTest::newRow("address list in the window")
            << QStringList{"-Adressliste", "l.txt"} << "-Adressliste gilt nur im Textmodus";
        QTest::newRow("address list with an address")
            << QStringList{"-K", "-Adressliste", "l.txt", "-Adresse", "a"} << "nur eines angeben";
        QTest::newRow("address list with files")
            << QStringList{"-K", "-Adressliste", "l.txt", "-Datei", "a.csv"}
            << "nicht mit -Suchen oder -Datei";
        QTest::newRow("address list without name")
            << QStringList{"-K", "-Adressliste", ""} << "fehlt der Dateiname";
        QTest::newRow("plant list in the window")
            << QStringList{"-Anlagenliste"}
            << "-Anlagenliste gilt nur im Textmodus (-Konsole -Anlagenliste).";
        QTest::newRow("plant list and a list file") << QStringList{"-K", "-Adressliste", "l.txt", "-Anl"}
                                                    << "-Adressliste <Datei> und -Anlagenliste zusammen";
        // -Adressliste without a file means the plant list, so the clash is reported as one with
        // -Anlagenliste.
        QTest::newRow("plant list with an address")
            << QStringList{"-K", "-Adressliste", "-Adresse", "a"} << "-Adresse und -Anlagenliste zusammen";
        QTest::newRow("read back with an address list")
            << back + QStringList{"-Adressliste", "l.txt", "-Von", "01.03.2025", "-Bis", "01.03.2025"}
            << "-ArchivLaden gilt nur im Textmodus und ohne -Adresse";
    }

    // Many controllers: several addresses or a list; -Adr still means -Adresse, -Archiv goes with both.
    void manyControllers_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QString>("list");
        QTest::addColumn<bool>("many");
        QTest::addColumn<bool>("plantList");
        QTest::newRow("one") << QStringList{"-K", "-Adr", "10.0.0.1"} << QStringList{"10.0.0.1"} << ""
                             << false << false;
        // Blanks around the entries are trimmed, and a port stays part of its address.
        QTest::newRow("three, spaced")
            << QStringList{"-K", "-Adresse", "10.0.0.1, 10.0.0.2:8080 ,host", "-Archiv"}
            << QStringList{"10.0.0.1", "10.0.0.2:8080", "host"} << "" << true << false;
        // -Adressl is a prefix of -Adressliste, and the file name that follows is the list.
        QTest::newRow("list, by prefix")
            << QStringList{"-K", "-Adressl", "anlagen.txt", "-Archiv", "a.sqlite"} << QStringList{}
            << "anlagen.txt" << true << false;
        // Without a file: the window's plant list.
        QTest::newRow("list without a file")
            << QStringList{"-K", "-Adressliste", "-Archiv"} << QStringList{} << "" << true << true;
        // -An is a prefix of -Anlagenliste, which sets the plant list without a file.
        QTest::newRow("plant list, by prefix")
            << QStringList{"-K", "-An", "-Archiv", "a.sqlite"} << QStringList{} << "" << true << true;
    }
    void manyControllers() {
        QFETCH(QStringList, args);
        const Params p = parseParams(args);
        // addresses() returns the split entries of -Adresse, and is empty when a list is used.
        QTEST(p.addresses(), "addresses");
        QTEST(p.Adressliste, "list");
        QTEST(p.manyControllers(), "many");
        QTEST(p.Anlagenliste, "plantList");
        // Every row that uses the archive spells -Archiv in full, so a literal search of the
        // arguments tells whether Archiv must be set.
        QVERIFY(p.Archiv.has_value() == args.contains(QStringLiteral("-Archiv")));
    }

    // Spellings from other programs: named, and the right spelling shown on a line of its own.
    void hints_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        const QString hint = QStringLiteral(
            "Parameter beginnen mit einem Bindestrich, z. B. -Konsole -Adresse 192.168.178.50");
        // A double dash is not a parameter. It is reported as a stray argument, with the hint on a
        // line of its own.
        QTest::newRow("--konsole") << QStringList{"--konsole"} << "Unerwartetes Argument: --konsole\n" + hint;
        QTest::newRow("--Adresse after -Konsole")
            << QStringList{"-Konsole", "--Adresse", "1.2.3.4"} << "Unerwartetes Argument: --Adresse\n" + hint;
        // U+2013 is an en dash instead of a hyphen.
        QTest::newRow("dash of a word processor")
            << QStringList{"\u2013Konsole"} << "Unerwartetes Argument: \u2013Konsole\n" + hint;
        // After -Datei, --konsole is still refused and not taken as a file name.
        QTest::newRow("--konsole is no file name")
            << QStringList{"-Datei", "a.csv", "--konsole"} << "Unerwartetes Argument: --konsole\n" + hint;
        // An "=" between name and value is refused, and the message shows the whole argument.
        QTest::newRow("-Name=Wert")
            << QStringList{"-Konsole", "-Adresse=192.168.178.50"}
            << "Wert mit Leerzeichen angeben, nicht mit „=“: -Adresse=192.168.178.50\n" + hint;
        QTest::newRow("switch=true") << QStringList{"-Konsole=true"}
                                     << "Wert mit Leerzeichen angeben, nicht mit „=“: -Konsole=true\n" + hint;
        // The "=" comes before the colon, so the argument counts as the "=" form, not the colon
        // form.
        QTest::newRow("-Name=Wert with a colon in the value")
            << QStringList{"-Adresse=http://x"}
            << "Wert mit Leerzeichen angeben, nicht mit „=“: -Adresse=http://x\n" + hint;
    }
    void hints() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        try {
            parseParams(args);
            QFAIL("no error");
        } catch (const ParamError& e) {
            // The message must match exactly, line break and hint included.
            QCOMPARE(e.message, message);
            // What the program prints: the message, the usage line, the way to all calls.
            QCOMPARE(malformedCallText(e), message + "\nAufruf: -Konsole -Adresse <IP> [-Ausgabe <Ordner>] "
                                                     "[-MaxLog n]\nAlle Aufrufe: zelk-statistik --help\n");
        }
    }

    // A value that merely looks odd stays a value.
    void valuesWithEqualsOrDashes() {
        // After a colon, "a=b" is only the value.
        QCOMPARE(parseParams(QStringList{"-Adresse:a=b"}).Adresse, QStringLiteral("a=b"));
        // As a separate argument, "a=b.csv" is a file name, not a parameter.
        QCOMPARE(parseParams(QStringList{"-Datei", "a=b.csv"}).Datei, QStringList{"a=b.csv"});
    }
    void rejects() {
        QFETCH(QStringList, args);
        QFETCH(QString, fragment);
        try {
            parseParams(args);
            QFAIL("no error");
        } catch (const ParamError& e) {
            // A missing fragment prints the whole message as the failure.
            QVERIFY2(e.message.contains(fragment), qPrintable(e.message));
        }
    }

    // The target may be left out; a following parameter is not taken for it.
    void archiveTarget_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("archive");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("maxLog");
        const QStringList load = {"-Konsole", "-Adresse", "x"};
        // Without -Archiv, Archiv stays empty and MaxLog keeps 1000.
        QTest::newRow("none") << load << false << "" << 1000;
        // -Archiv at the end is set with an empty target, which stands for the default file.
        QTest::newRow("default file at the end") << load + QStringList{"-Archiv"} << true << "" << 1000;
        // -MaxLog is not taken as the archive target. It still gets its own value, 5.
        QTest::newRow("default file before a parameter")
            << load + QStringList{"-Archiv", "-MaxLog", "5"} << true << "" << 5;
        QTest::newRow("file") << load + QStringList{"-Archiv", "/srv/archiv.sqlite"} << true
                              << "/srv/archiv.sqlite" << 1000;
        // Only the first colon splits, so a target with colons of its own is kept whole.
        QTest::newRow("prefix and colon") << load + QStringList{"-ar:postgresql://zelk@db:5432/zelk"} << true
                                          << "postgresql://zelk@db:5432/zelk" << 1000;
    }
    void archiveTarget() {
        QFETCH(QStringList, args);
        QFETCH(bool, archive);
        QFETCH(QString, target);
        QFETCH(int, maxLog);
        const Params p = parseParams(args);
        // bool(p.Archiv) tells an -Archiv with an empty target apart from no -Archiv at all.
        QCOMPARE(bool(p.Archiv), archive);
        QCOMPARE(p.Archiv.value_or(QString()), target);
        QCOMPARE(p.MaxLog, maxLog);
        QCOMPARE(p.Adresse, QStringLiteral("x"));
    }

    // Reading back: the archive may be named; the older abbreviations keep their meaning.
    void readBack_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("target"); // "-" for no -Archiv
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        // A leap day in a leap year is a valid date for -Bis.
        QTest::newRow("default archive") << QStringList{"-Konsole",   "-ArchivLaden", "Keller Nord", "-Von",
                                                        "01.03.2024", "-Bis",         "29.02.2028"}
                                         << "Keller Nord"
                                         << "-" << QDate(2024, 3, 1) << QDate(2028, 2, 29);
        // -archivl in lower case means -ArchivLaden, -V means -Von, -Bis takes a colon, and -Ar
        // means -Archiv with its target.
        QTest::newRow("one day, named archive, prefixes")
            << QStringList{"-k",  "-archivl:Keller", "-V", "05.03.2025", "-Bis:05.03.2025",
                           "-Ar", "/srv/a.sqlite"}
            << "Keller"
            << "/srv/a.sqlite" << QDate(2025, 3, 5) << QDate(2025, 3, 5);
    }
    void readBack() {
        QFETCH(QStringList, args);
        const Params p = parseParams(args);
        QTEST(p.ArchivLaden, "name");
        // "-" stands in the row for no -Archiv at all.
        QTEST(p.Archiv.value_or(QStringLiteral("-")), "target");
        QTEST(p.Von, "from");
        QTEST(p.Bis, "to");
    }

    void imagesNeedAFolder() {
        // -Bilder is set when -Ausgabe gives a folder.
        const Params p = parseParams(QStringList{"-Konsole", "-Adresse", "x", "-Aus", "/tmp/x", "-Bilder"});
        QVERIFY(p.Bilder);
        QVERIFY(!parseParams(QStringList{"-Konsole", "-Adresse", "x", "-Aus", "/tmp/x"}).Bilder);
        QVERIFY(!parseParams(QStringList{"-K", "-Adr", "x", "-Aus", "/tmp/x", "-Bilder:false"}).Bilder);
        try {
            // -Bi without -Ausgabe fails with this exact message.
            parseParams(QStringList{"-Konsole", "-Adresse", "x", "-Bi"});
            QFAIL("no error");
        } catch (const ParamError& e) {
            QCOMPARE(e.message, QStringLiteral("Der Schalter -Bilder braucht -Ausgabe <Ordner>."));
        }
    }

    void help() {
        // Each of these spellings, including the prefix -Hi, asks for help instead of failing.
        for (const char* a : {"-?", "-h", "--help", "-Hilfe", "-hilfe", "-Hi"})
            QVERIFY2(parseParams(QStringList{QString::fromLatin1(a)}).help, a);
        QVERIFY(helpText().contains(QStringLiteral("-Konsole -Suchen")));
        QVERIFY(helpText().contains(QStringLiteral("[-Ausgabe <Ordner> [-Bilder]]")));
        // "3  Befund" checks that exit code 3 and its meaning are in the help.
        for (const char* name : {"-Grenzwert", "-Stagnation", "-Bericht", "-Streng", "3  Befund"})
            QVERIFY2(helpText().contains(QString::fromUtf8(name)), name);
    }

    // Every parameter has its line in the help, and the help tells what a network text means.
    void helpNamesEveryParameter() {
        const QString h = helpText();
        // Each name must start a help line indented by two blanks and be followed by a blank or a
        // comma, so a mere mention in running text does not count.
        for (const char* name : {"-Konsole", "-Adresse", "-Ausgabe", "-MaxLog", "-Suchen", "-Netz", "-Datei",
                                 "-Bilder", "-Grenzwert", "-Stagnation", "-Bericht", "-Streng", "-Archiv",
                                 "-ArchivLaden", "-Von", "-Hilfe", "-Adressliste"})
            QVERIFY2(h.contains(QStringLiteral("\n  %1 ").arg(QLatin1String(name))) ||
                         h.contains(QStringLiteral("\n  %1,").arg(QLatin1String(name))),
                     name);
        QVERIFY(h.contains(QStringLiteral("zelk-statistik -Netz 192.168.178.23/24\n"))); // window with -Netz
        QVERIFY(h.contains(QStringLiteral("„/24“")));
        // Exit codes appear as two blanks, the digit, two blanks and the meaning.
        QVERIFY(h.contains(QStringLiteral("  2  Aufruf unvollständig oder fehlerhaft\n")));
    }

    // Operators read both: an exit code means the same in each.
    void readmeUsesTheHelpsExitCodes() {
        // ZELK_SOURCE_DIR is pasted before the path as a string literal, so it must expand to one.
        QFile readme(QStringLiteral(ZELK_SOURCE_DIR "/README.md"));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(readme.readAll());
        const QString h = helpText();
        // Only the part of the help from "Exit-Codes:" on is searched, line by line.
        const QStringList codes = h.mid(h.indexOf(QStringLiteral("Exit-Codes:\n"))).split(QLatin1Char('\n'));
        static const QRegularExpression line(QStringLiteral("^  (\\d)  (.+)$"));
        int seen = 0;
        for (const QString& c : codes) {
            const auto m = line.match(c);
            if (!m.hasMatch()) continue;
            ++seen;
            // Each code must appear in the README as a list item with the digit in backticks and
            // the same wording.
            const QString inReadme = QStringLiteral("- `%1` %2\n").arg(m.captured(1), m.captured(2));
            QVERIFY2(text.contains(inReadme), qPrintable(inReadme));
        }
        // At least three codes must be found, so a changed heading or layout cannot let the loop
        // pass without comparing anything.
        QVERIFY(seen >= 3);
    }
};

ZELK_TEST_GUILESS_MAIN(TestParams)
#include "test_params.moc"
