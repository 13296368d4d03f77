// File import: line splitting, number reading, encodings, kind and letter detection, the log's
// order, failures that change nothing, and export -> import round trips.
#include "core/errors.h"
#include "files/csv.h"
#include "files/import.h"
#include "files/session.h"
#include "support/filetest.h"
#include "support/testmain.h"

#include <QDir>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#endif

using namespace zelk;

// The session the cases work on; cleared before every case.
static Session g_session;
using namespace zelk::test;

// Registering std::optional<double> as a metatype lets numbers_data use it as a QTest column. An
// empty optional there means "rejected".
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// Every "unknown format" message ends with this text. It starts with a newline, so the hint
// follows the line that names the file.
const QString kUnknown = QStringLiteral(
    "\nErwartet werden CSV-Dateien aus der Zelk-Control (Spül-, Temperatur-, Logstatistik) oder eine "
    "Zelk-Statistik-Sitzung (.json).");

// Everything the session holds, as its file text without the save time (which moves on between
// two calls).
QString loadedState(const Session& session) {
    // The session text uses CR LF line ends. Dropping the line with the save time makes two
    // snapshots taken seconds apart compare equal when nothing else changed.
    QStringList lines = getSessionJson(session).split(QStringLiteral("\r\n"));
    lines.removeIf([](const QString& l) { return l.contains(QLatin1String("\"gespeichert\"")); });
    return lines.join(QStringLiteral("\r\n"));
}

// WriteBom makes the encoder put a byte order mark first. The encoding cases that should carry a
// mark rely on this; "UTF-8 without mark" uses toUtf8 instead.
QByteArray encode(QStringConverter::Encoding enc, const QString& text) {
    QStringEncoder e(enc, QStringConverter::Flag::WriteBom);
    return e.encode(text);
}

// Something loaded before an import, to see what the import keeps.
void loadController() {
    // All three slots, the name and the host get "alt" data. Cases can then see which parts an
    // import replaces, keeps or clears.
    RinseRecord r;
    r.mode = QStringLiteral("h");
    r.labels = {QStringLiteral("alt")};
    r.counts = {1};
    // A nonzero total lets rinseAndTemperatureRows see that a CSV import resets total to 0.
    r.total = 5;
    g_session.data.spuel = r;
    TempRecord t;
    t.labels = {QStringLiteral("alt")};
    t.values = {20};
    g_session.data.temp = t;
    g_session.data.log = logOf({{QStringLiteral("01.01.2024 00:00:00"), QStringLiteral("alt")}});
    g_session.name = QStringLiteral("Teich");
    // The host is set so that logImport can check that a file import clears it.
    g_session.host = QStringLiteral("127.0.0.1");
}

} // namespace

class TestImport : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;

    // Files go into the test object's one temporary folder, shared by all cases. A second put
    // under the same name overwrites the first.
    QString put(const QString& name, const QByteArray& bytes) {
        const QString path = tmp.filePath(name);
        writeBytes(path, bytes);
        return path;
    }

private slots:
    // init runs before every case and every data row, so no case sees the session left by another.
    void init() { g_session.clear(); }

    void splitLine_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("plain") << "a;b;c"
                               << ";" << QStringList{"a", "b", "c"};
        // A quote in mid-field opens quoted text in which ";" is plain text, and the quotes are
        // dropped: ab"c;d"e gives the single field abc;de.
        QTest::newRow("quote mid-field") << "ab\"c;d\"e"
                                         << ";" << QStringList{"abc;de"};
        // Inside quoted text a doubled quote yields one quote character. The closing quote ends
        // the quoted part and ";" then splits again.
        QTest::newRow("doubled quote") << "\"x \"\"y\"\"\";z"
                                       << ";" << QStringList{"x \"y\"", "z"};
        // A delimiter at the end of the line yields an empty last field, so the field count
        // matches the delimiter count plus one.
        QTest::newRow("trailing delimiter") << "a;"
                                            << ";" << QStringList{"a", ""};
        QTest::newRow("two quotes only") << "\"\";b"
                                         << ";" << QStringList{"", "b"};
        // A quote that never closes runs to the end of the line without an error, swallowing the
        // later delimiter.
        QTest::newRow("open quote at end") << "a;\"b;c"
                                           << ";" << QStringList{"a", "b;c"};
        QTest::newRow("no trimming") << " a ; b "
                                     << ";" << QStringList{" a ", " b "};
        // With "," as the delimiter, ";" is ordinary text, so the quoted "1,5" and the following
        // ";c" join into one field.
        QTest::newRow("comma") << "a,\"1,5\";c"
                               << "," << QStringList{"a", "1,5;c"};
    }
    void splitLine() {
        QFETCH(QString, line);
        QFETCH(QString, delimiter);
        QFETCH(QStringList, fields);
        // The delimiter column is a string, and at(0) takes its one character.
        QCOMPARE(splitCsvLine(line, delimiter.at(0)), fields);
    }

    void numbers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<double>>("value");
        const std::optional<double> none;
        // Both comma and dot work as the decimal sign. Surrounding blanks are trimmed, and a
        // leading plus and an exponent of either case are accepted.
        for (const char* t : {"21,5", "21.5", " 21,5 ", "+21.5", "2.15e1", "2,15E+1"})
            QTest::newRow(t) << QString::fromLatin1(t) << std::optional<double>(21.5);
        // A single dot is always read as the decimal sign, so "1.234" is 1.234, never 1234.
        QTest::newRow("1.234") << "1.234" << std::optional<double>(1.234);
        // German grouping that cannot mean anything else.
        QTest::newRow("1.234,5") << "1.234,5" << std::optional<double>(1234.5);
        QTest::newRow("-0,5e-1") << "-0,5e-1" << std::optional<double>(-0.05);
        QTest::newRow(".5") << ".5" << std::optional<double>(0.5);
        // A value too small to represent reads as 0. The overflowing "1e400" in the rejected list
        // fails instead.
        QTest::newRow("underflow") << "1e-400" << std::optional<double>(0.0);
        // The words Infinity and -Infinity are accepted. Lower-case "nan" is rejected below, while
        // " NaN " is accepted in numberNaN, so case matters.
        QTest::newRow("Infinity") << "Infinity" << std::optional<double>(INFINITY);
        QTest::newRow("-Infinity") << "-Infinity" << std::optional<double>(-INFINITY);
        // The decimal sign of Arabic-script regional settings, as the rinse file is written there.
        QTest::newRow("arabic decimal sign") << QStringLiteral("21\u066B5") << std::optional<double>(21.5);
        QTest::newRow("arabic decimal sign, exponent")
            << QStringLiteral(" -2\u066B15e1 ") << std::optional<double>(-21.5);
        // The Arabic decimal sign may appear once and not next to a comma. Either mix makes the
        // whole text unreadable.
        QTest::newRow("arabic decimal sign twice") << QStringLiteral("1\u066B2\u066B3") << none;
        QTest::newRow("arabic decimal sign and comma") << QStringLiteral("1,2\u066B3") << none;
        // Each of these gives an empty optional: an inner blank, empty or blank-only text, a bare
        // sign, dot or exponent, a double dot, hex, trailing letters, an overflow, "nan" and a
        // double minus.
        for (const char* t :
             {"1 234", "", "  ", "abc", "1e", "1e+", ".", "+", "1..2", "0x10", "1e400", "12a", "nan", "--1"})
            QTest::newRow(t) << QString::fromLatin1(t) << none;
    }
    void numbers() {
        QFETCH(QString, text);
        QFETCH(std::optional<double>, value);
        const auto got = toDblOrNull(text);
        QCOMPARE(got.has_value(), value.has_value());
        // The value is compared only when both sides hold one; the has_value check above already
        // covered the rejected rows.
        if (value) QCOMPARE(*got, *value);
    }

    void numberNaN() {
        const auto v = toDblOrNull(QStringLiteral(" NaN "));
        // NaN gets its own case and is checked with isnan rather than through a data row.
        QVERIFY(v && std::isnan(*v));
    }

    void rowsAndLines() {
        // Blank lines anywhere, CR LF and LF, a lone CR stays in its line, leading U+FEFF removed.
        const QString path =
            put(QStringLiteral("zeilen.csv"),
                QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF\n  \r\nZeitraum;Anzahl\r\n\r\n\t\nA;1\rB;2\n\n"));
        // Both leading marks go, and the blank, whitespace-only and CR LF blank lines vanish. The
        // lone CR in "A;1\rB;2" stays inside the line, so it splits into "A", "1\rB" and "2".
        QCOMPARE(readCsvRows(path), (QList<QStringList>{{"Zeitraum", "Anzahl"}, {"A", "1\rB", "2"}}));
        // Only the start of the text loses its U+FEFF; one at the start of a later line stays.
        QCOMPARE(csvRowsFromBytes("a;b\n\xEF\xBB\xBFx;y").at(1).at(0), QStringLiteral("\uFEFFx"));
        // A CR at the very end, without a line feed after it, stays too.
        QCOMPARE(csvRowsFromBytes("a;b\nx;y\r").at(1).at(1), QStringLiteral("y\r"));
        // The delimiter is chosen by the header alone, quotes play no part.
        QCOMPARE(csvRowsFromBytes("a,b;c\nx,y;z"), (QList<QStringList>{{"a,b", "c"}, {"x,y", "z"}}));
        QCOMPARE(csvRowsFromBytes("a,b\nx;y,z"), (QList<QStringList>{{"a", "b"}, {"x;y", "z"}}));
        // The ";" inside the quotes still decides the delimiter. The quoted part then joins with
        // ",c" into one field, because the line holds no unquoted ";".
        QCOMPARE(csvRowsFromBytes("\"a;b\",c"), (QList<QStringList>{{"a;b,c"}}));
    }

    void encodings_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("label");
        const QString text = QStringLiteral("Zeitraum;Anzahl Spülungen\r\nMärz;4\r\n");
        // This file is stored in Windows-1252, so "März" only comes back right if the reader falls
        // back to that code page.
        QTest::newRow("Windows-1252") << readBytes(fixture(QStringLiteral("spuel_cp1252.csv"))) << "März";
        QTest::newRow("UTF-8 without mark") << text.toUtf8() << "März";
        QTest::newRow("UTF-8 with mark") << encode(QStringConverter::Utf8, text) << "März";
        QTest::newRow("UTF-16 LE") << encode(QStringConverter::Utf16LE, text) << "März";
        QTest::newRow("UTF-16 BE") << encode(QStringConverter::Utf16BE, text) << "März";
        QTest::newRow("UTF-32 LE") << encode(QStringConverter::Utf32LE, text) << "März";
        QTest::newRow("UTF-32 BE") << encode(QStringConverter::Utf32BE, text) << "März";
        // Without a mark, any U+FFFD (bad bytes or the character itself) turns the whole file to 1252.
        QTest::newRow("U+FFFD without mark")
            << QStringLiteral("Zeitraum;Anzahl\nMärz\uFFFD;4").toUtf8()
            << QString::fromUtf8("M\xC3\x83\xC2\xA4rz\xC3\xAF\xC2\xBF\xC2\xBD");
        // With a UTF-8 mark there is no fallback. The invalid byte becomes U+FFFD and the rest
        // stays UTF-8.
        QTest::newRow("bad byte with mark")
            << QByteArray("\xEF\xBB\xBFZeitraum;Anzahl\nM\xFCrz;4") << "M\uFFFDrz";
        // Bytes from the 0x80–0x9F range map through the 1252 table. The unassigned 0x81 passes
        // through unchanged as U+0081.
        QTest::newRow("1252 high table")
            << QByteArray("Zeitraum;Anzahl\n\x80\x81\x8A\x9F;1") << "\u20AC\u0081\u0160\u0178";
    }
    void encodings() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, label);
        const QString path = put(QStringLiteral("kodiert.csv"), bytes);
        const QList<QStringList> rows = readCsvRows(path);
        QCOMPARE(rows.at(0).at(0), QStringLiteral("Zeitraum"));
        QCOMPARE(rows.last().at(0), label);
        // Every encoding must also pass the full import and yield a rinse record whose last label
        // matches.
        QCOMPARE(importKindKey(importFile(path, g_session)), QStringLiteral("spuel"));
        QCOMPARE(g_session.data.spuel->labels.last(), label);
    }

    void headerKinds_data() {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("first"); // first label, or the newest event's text
        // Each row builds a file from the header and one body line. "first" is checked against the
        // first label or, for logs, the text of event 0.
        QTest::newRow("rinse") << "Zeitraum;Anzahl Spülungen;Spülzeit gesamt (s)"
                               << "01.05.;17;98"
                               << "spuel"
                               << "01.05.";
        QTest::newRow("temperature") << "Zeit;Temperatur (°C)"
                                     << "14:00;21,5"
                                     << "temp"
                                     << "14:00";
        // With a two-column log header the text is the second field; the extra third field is
        // ignored.
        QTest::newRow("log, 2 columns") << "Zeitstempel;Ereignis"
                                        << "01.05.2024 08:15:00;zwei;drei"
                                        << "log"
                                        << "zwei";
        // With "Ereignisart" as the second header column, the text comes from the third field.
        QTest::newRow("log, 3 columns") << "Zeitstempel;Ereignisart;Ereignis"
                                        << "01.05.2024 08:15:00;zwei;drei"
                                        << "log"
                                        << "drei";
        // A row shorter than the three-column header still loads, and its second field becomes the
        // text.
        QTest::newRow("3 columns, short row") << "Zeitstempel;Ereignisart;Ereignis"
                                              << "01.05.2024 08:15:00;zwei"
                                              << "log"
                                              << "zwei";
        QTest::newRow("comma delimited") << "Datum,Temperatur"
                                         << "14:00,21.5"
                                         << "temp"
                                         << "14:00";
        // "Temperatur" wins over "Anzahl" whatever the column order, and "Anzahl" wins over
        // "Zeitstempel" in the next row. Temperature is detected before rinse, and rinse before
        // log.
        QTest::newRow("temperature first") << "Zeit;Anzahl;Temperatur"
                                           << "14:00;21,5"
                                           << "temp"
                                           << "14:00";
        QTest::newRow("rinse before log") << "Zeitstempel;Ereignis;Anzahl"
                                          << "01.05.;17"
                                          << "spuel"
                                          << "01.05.";
        // Header words match in any case. "Zeitstempel" in the first column with an unnamed second
        // column is enough for a log.
        QTest::newRow("any case") << "zEITSTEMPEL;X"
                                  << "t;EREIGNIS"
                                  << "log"
                                  << "EREIGNIS";
        // An empty kind marks a header that must be refused.
        QTest::newRow("unknown") << "Datum;Wert"
                                 << "1;2"
                                 << ""
                                 << "";
    }
    void headerKinds() {
        QFETCH(QString, header);
        QFETCH(QString, body);
        QFETCH(QString, kind);
        QFETCH(QString, first);
        const QString path =
            put(QStringLiteral("Export.csv"), (header + QStringLiteral("\r\n") + body).toUtf8());
        if (kind.isEmpty()) {
            try {
                importFile(path, g_session);
                QFAIL("no failure");
            } catch (const ZelkError& e) {
                // The message names the file by its name alone, not its folder, and ends with the
                // common hint.
                QCOMPARE(e.message(), QStringLiteral("Unbekanntes Dateiformat: Export.csv") + kUnknown);
            }
            return;
        }
        QCOMPARE(importKindKey(importFile(path, g_session)), kind);
        // value(0) returns an empty string instead of failing when no label was read, so a miss
        // shows as a mismatch.
        if (kind == QLatin1String("spuel")) QCOMPARE(g_session.data.spuel->labels.value(0), first);
        if (kind == QLatin1String("temp")) QCOMPARE(g_session.data.temp->labels.value(0), first);
        if (kind == QLatin1String("log")) QCOMPARE(g_session.data.log->events.at(0).Text, first);
    }

    void letters_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("firstLabel");
        QTest::addColumn<QString>("letter");
        const QString rinse = QStringLiteral("Zeitraum;Anzahl");
        // The mode letter is read from "spuelstatistik_" followed by a letter and then "_" or the
        // suffix. The case of the name does not matter.
        QTest::newRow("standard name") << "spuelstatistik_d_20240501_1403.csv" << rinse << "2024"
                                       << "d";
        QTest::newRow("short name") << "spuelstatistik_d.csv" << rinse << "2024"
                                    << "d";
        QTest::newRow("upper case") << "Kopie von SPUELSTATISTIK_M.CSV" << rinse << "01.05."
                                    << "m";
        // "x" is not a mode letter, so the search goes on to the later "spuelstatistik_h_".
        QTest::newRow("first fitting place") << "spuelstatistik_x_spuelstatistik_h_.csv" << rinse << "2024"
                                             << "h";
        // "dx" is no letter followed by "_" or the suffix, so the name gives nothing and the label
        // "2024" decides.
        QTest::newRow("letter then x") << "spuelstatistik_dx.csv" << rinse << "2024"
                                       << "y";
        // "spül" does not match the pattern, so the name is ignored and the month label "05.2024"
        // gives "m".
        QTest::newRow("umlaut name") << "spülstatistik_d.csv" << rinse << "05.2024"
                                     << "m";
        // Without a letter in the name, the form of the first label decides: hour, day, month or
        // year. Arabic-Indic digits count as digits.
        QTest::newRow("hour label") << "export.csv" << rinse << "01.05. 13:00 Uhr"
                                    << "h";
        QTest::newRow("day label") << "export.csv" << rinse << "01.05."
                                   << "d";
        QTest::newRow("other digits") << "export.csv" << rinse << "\u0660\u0661.\u0660\u0665."
                                      << "d";
        QTest::newRow("month label") << "export.csv" << rinse << "05.2024"
                                     << "m";
        QTest::newRow("year label") << "export.csv" << rinse << "2024"
                                    << "y";
        // A month word, a one-digit day or a trailing blank fits no form, so the mode stays empty.
        QTest::newRow("month word") << "export.csv" << rinse << "Mai 2024"
                                    << "";
        QTest::newRow("one-digit day") << "export.csv" << rinse << "1.5."
                                       << "";
        QTest::newRow("day label, trailing blank") << "export.csv" << rinse << "01.05. "
                                                   << "";
        const QString temp = QStringLiteral("Zeit;Temperatur");
        // Temperature files take their range letter from the name only. The label "x" plays no
        // part, and "h" is not accepted as a range letter.
        QTest::newRow("range w") << "temperaturstatistik_w_20240501_1403.csv" << temp << "x"
                                 << "w";
        QTest::newRow("range a") << "TEMPERATURSTATISTIK_A.CSV" << temp << "x"
                                 << "a";
        QTest::newRow("no range letter h") << "temperaturstatistik_h.csv" << temp << "x"
                                           << "";
        QTest::newRow("no range") << "export.csv" << temp << "x"
                                  << "";
    }
    void letters() {
        QFETCH(QString, fileName);
        QFETCH(QString, header);
        QFETCH(QString, firstLabel);
        QFETCH(QString, letter);
        const QString path =
            put(fileName,
                (header + QStringLiteral("\n") + firstLabel + QStringLiteral(";1\n05.2024;2\n")).toUtf8());
        const QString kind = importKindKey(importFile(path, g_session));
        QCOMPARE(kind == QLatin1String("spuel") ? g_session.data.spuel->mode : g_session.data.temp->range,
                 letter);
        // After any CSV import the session is named "Datei: " plus the bare file name.
        QCOMPARE(g_session.name, QStringLiteral("Datei: ") + fileName);
    }

    void rinseAndTemperatureRows() {
        loadController();
        const QString rinse =
            put(QStringLiteral("export.csv"),
                "Zeitraum;Anzahl\n01.05.;17\n02.05.;17;abc\n03.05.;;98\n04.05.\n05.05.;1.234,5;3\n"
                "06.05.;2;1 234\n07.05.; 21,5 ;2.15e1\n");
        QCOMPARE(importKindKey(importFile(rinse, g_session)), QStringLiteral("spuel"));
        const RinseRecord& r = *g_session.data.spuel;
        QCOMPARE(r.labels, (QStringList{"01.05.", "02.05.", "05.05.", "06.05.", "07.05."}));
        QCOMPARE(r.counts, (std::vector<double>{17, 17, 1234.5, 2, 21.5}));
        QCOMPARE(r.secs, (std::vector<double>{0, 0, 3, 0, 21.5}));
        // A CSV carries no total or maximum, so both are 0 and the 5 from loadController does not
        // survive.
        QCOMPARE(r.total, 0);
        QCOMPARE(r.max, 0);
        // "export.csv" holds no letter, so the first label "01.05." yields "d".
        QCOMPARE(r.mode, QStringLiteral("d"));

        const QString temp =
            put(QStringLiteral("t.csv"),
                "Zeit;Temperatur\n14:00;21,5\n15:00\n16:00;x\n17:00;-127\n18:00; \n19:00;26\n");
        qsizetype skipped = 0;
        QCOMPARE(importKindKey(importFile(temp, g_session, &skipped)), QStringLiteral("temp"));
        // An empty or unreadable temperature is a missing reading that keeps its row; a row
        // without a value field is skipped.
        QCOMPARE(g_session.data.temp->labels, (QStringList{"14:00", "16:00", "17:00", "18:00", "19:00"}));
        QCOMPARE(g_session.data.temp->values, (std::vector<double>{21.5, -127, -127, -127, 26}));
        QCOMPARE(skipped, qsizetype(1));
        // Unlike the rinse total, the temperature total counts the kept rows: five here.
        QCOMPARE(g_session.data.temp->total, 5);
        QCOMPARE(g_session.data.temp->max, 0);
        // A header alone is no failure: an empty record.
        QCOMPARE(importKindKey(importFile(put(QStringLiteral("leer.csv"), "Zeit;Temperatur"), g_session)),
                 QStringLiteral("temp"));
        QVERIFY(g_session.data.temp->labels.isEmpty());
        QCOMPARE(g_session.data.temp->total, 0);
        // The log of the controller stays.
        QCOMPARE(g_session.data.log->events.at(0).Text, QStringLiteral("alt"));
    }

    void logImport() {
        loadController();
        // "kaputt" is no time, so event C is kept without one and sorts last. The quoted time with
        // blanks is trimmed, and "nur ein Feld" has no event field and is dropped.
        const QString path = put(QStringLiteral("Logfile Süd.csv"), "Zeitstempel;Ereignis\n"
                                                                    "kaputt;C\n"
                                                                    "30.04.2024 06:00:00;B\n"
                                                                    "\" 01.05.2024 08:15:00 \";\"A\"\n"
                                                                    "nur ein Feld\n"
                                                                    "30.04.2024 06:00:00;B2: gleich alt\n");
        QCOMPARE(importKindKey(importFile(path, g_session)), QStringLiteral("log"));
        const LogRecord& log = *g_session.data.log;
        QCOMPARE(log.events.size(), size_t(4));
        QCOMPARE(log.events[0].Text, QStringLiteral("A"));
        QCOMPARE(log.events[0].ZeitText, QStringLiteral("01.05.2024 08:15:00"));
        QVERIFY(log.events[0].hasTime());
        // B and B2 share one time, and their order is not fixed, so they are sorted before the
        // compare.
        QStringList middle{log.events[1].Text, log.events[2].Text};
        middle.sort();
        QCOMPARE(middle, (QStringList{"B", "B2: gleich alt"}));
        QCOMPARE(log.events[3].Text, QStringLiteral("C"));
        QVERIFY(!log.events[3].hasTime());
        // For an event without a parenthesis the category is the whole text. For "Spülung
        // (Intervall)" below it is the part before the parenthesis.
        QCOMPARE(log.events[3].Kat, QStringLiteral("C"));
        QVERIFY(log.aktiv);
        // The log is marked active and its total equals the four events read.
        QCOMPARE(log.total, 4);
        // The file is current now, not the controller; the other slots keep their records.
        QCOMPARE(g_session.name, QStringLiteral("Datei: Logfile Süd.csv"));
        // A file import clears the host but keeps the other slots' records.
        QVERIFY(g_session.host.isEmpty());
        QCOMPARE(g_session.data.spuel->labels, QStringList{"alt"});
        QCOMPARE(g_session.data.temp->labels, QStringList{"alt"});

        // The controller's three-column export in UTF-16.
        QCOMPARE(importKindKey(importFile(fixture(QStringLiteral("log_utf16le.csv")), g_session)),
                 QStringLiteral("log"));
        QCOMPARE(g_session.data.log->events.at(0).Text, QStringLiteral("Spülung (Intervall)"));
        QCOMPARE(g_session.data.log->events.at(0).Kat, QStringLiteral("Spülung"));
        QCOMPARE(g_session.data.log->events.at(1).Text, QStringLiteral("Neustart"));
    }

    void logOrderMany() {
        // Many shuffled events with repeated times and some without: newest first, none lost.
        QByteArray csv("Zeitstempel;Ereignis\n");
        QStringList written;
        for (int i = 0; i < 300; ++i) {
            // Multiplying by 7919 modulo 97 scatters k over 0..96, so 300 rows repeat stamps. With
            // k a multiple of 10 there is no time; i=1 gives k=62 and "18.09.2024 12:00:00".
            const int k = (i * 7919) % 97;
            const QString stamp =
                k % 10 == 0
                    ? QStringLiteral("ohne %1").arg(k)
                    : QStringLiteral("%1.0%2.2024 1%3:00:00").arg(10 + k % 18).arg(1 + k % 9).arg(k % 10);
            const QString text = QStringLiteral("E%1").arg(i);
            csv += (stamp + QLatin1Char(';') + text + QLatin1Char('\n')).toUtf8();
            written << stamp + QLatin1Char('|') + text;
        }
        importFile(put(QStringLiteral("viele.csv"), csv), g_session);
        const auto& ev = g_session.data.log->events;
        QStringList read;
        for (size_t i = 0; i < ev.size(); ++i) {
            read << ev[i].ZeitText + QLatin1Char('|') + ev[i].Text;
            if (i == 0) continue;
            // Each event is either untimed, or its predecessor is timed and not older. So timed
            // events run newest first, and every untimed one comes after all of them.
            QVERIFY(!ev[i].hasTime() || (ev[i - 1].hasTime() && ev[i - 1].Zeit >= ev[i].Zeit));
        }
        written.sort();
        read.sort();
        // Sorting both lists compares them as multisets, so any lost or doubled event fails even
        // with ties in time.
        QCOMPARE(read, written);
    }

    void failuresChangeNothing_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("bytes");
        // The "*" stands for the system's reason, which differs between platforms.
        QTest::addColumn<QString>("message"); // a trailing "*" matches any system reason
        const QString leer = QStringLiteral("Die Datei ist leer.");
        QTest::newRow("empty") << "a.csv" << QByteArray() << leer;
        QTest::newRow("blank lines") << "a.csv" << QByteArray("\r\n  \n\t\r\n") << leer;
        // Two byte order marks followed by a blank line count as an empty file.
        QTest::newRow("mark only") << "a.csv" << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF\r\n") << leer;
        // A UTF-16 LE mark, a space and a line feed decode to blank text. The explicit length
        // keeps the zero bytes.
        QTest::newRow("UTF-16 blank") << "a.csv" << QByteArray("\xFF\xFE \0\n\0", 6) << leer;
        QTest::newRow("unknown header") << "Daten Ä.csv" << QByteArray("Datum;Wert\n1;2")
                                        << QStringLiteral("Unbekanntes Dateiformat: Daten Ä.csv") + kUnknown;
        // Session content under a ".csv" name goes through CSV detection and is refused. Only the
        // suffix selects the session reader.
        QTest::newRow("session under a csv name")
            << "daten.json.csv" << QByteArray("{\r\n    \"format\":  \"Zelk-Statistik\"\r\n}")
            << QStringLiteral("Unbekanntes Dateiformat: daten.json.csv") + kUnknown;
        // An empty file name means nothing is written, so the import tries the absent "fehlt.csv".
        QTest::newRow("missing file")
            << "" << QByteArray()
            << QStringLiteral("Die Datei „%1“ kann nicht gelesen werden: *")
                   .arg(QDir::toNativeSeparators(tmp.filePath(QStringLiteral("fehlt.csv"))));
        // "." stands for the temporary folder itself, which must be refused as not being a regular
        // file.
        QTest::newRow("folder")
            << "." << QByteArray()
            << QStringLiteral("„%1“ ist keine reguläre Datei.").arg(QDir::toNativeSeparators(tmp.path()));
    }
    void failuresChangeNothing() {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QString path = tmp.filePath(QStringLiteral("fehlt.csv"));
        if (fileName == QLatin1String("."))
            path = tmp.path();
        else if (!fileName.isEmpty())
            path = put(fileName, bytes);
        // The session is filled after the file is written and snapshotted. The compare at the end
        // proves a failed import leaves everything as it was.
        loadController();
        const QString before = loadedState(g_session);
        try {
            importFile(path, g_session);
            QFAIL("no failure");
        } catch (const ZelkError& e) {
            // The prefix must match, and at least four characters of reason must follow it, so an
            // empty system reason fails.
            if (message.endsWith(QLatin1Char('*')))
                QVERIFY2(e.message().startsWith(message.chopped(1)) &&
                             e.message().size() > message.size() + 2,
                         qPrintable(e.message()));
            else
                QCOMPARE(e.message(), message);
        }
        QCOMPARE(loadedState(g_session), before);
    }

    // Only regular files are read: anything else fails at once, without hanging or filling memory.
    void onlyRegularFiles_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        // A FIFO with a ".json" name checks that the session reader refuses it as well.
        QTest::newRow("FIFO named as a session") << "fifo.json";
        QTest::newRow("link to /dev/zero") << "zero";
        QTest::newRow("device") << "null";
        // A trailing slash makes the path name a folder in a different spelling.
        QTest::newRow("folder with a slash") << "folder";
        QTest::newRow("link to a folder") << "folderlink";
    }
    void onlyRegularFiles() {
#ifdef _WIN32
        QSKIP("FIFOs, /dev/zero und Prozessgrenzen gibt es nur unter Linux");
#else
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QString path;
        if (kind.startsWith(QLatin1String("fifo"))) {
            path = dir.filePath(kind == QLatin1String("fifo") ? QStringLiteral("daten.csv")
                                                              : QStringLiteral("sitzung.json"));
            // mkfifo creates a named pipe. Opening one for reading would block until a writer
            // appears.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("zero")) {
            path = dir.filePath(QStringLiteral("daten.csv"));
            // A ".csv" link to /dev/zero would give bytes without end if it were read.
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else if (kind == QLatin1String("null")) {
            path = QStringLiteral("/dev/null");
        } else if (kind == QLatin1String("folder")) {
            path = dir.path() + QLatin1Char('/');
        } else {
            path = dir.filePath(QStringLiteral("ordner.csv"));
            QVERIFY(QFile::link(dir.path(), path));
        }
        loadController();
        // The import runs inside inChild, which returns a value that must be present. The alarm
        // and memory limit are set inside the lambda, so they bind only the code run there.
        const auto got = inChild([&]() -> std::optional<QByteArray> {
            // A FIFO must not hang the import.
            ::alarm(20);
#ifndef __SANITIZE_ADDRESS__
            // RLIMIT_AS caps the address space at 1 GiB (1 << 30), so an endless read fails to
            // allocate. Under AddressSanitizer, which reserves much address space, the cap is left
            // out.
            const rlimit mem{rlim_t(1) << 30, rlim_t(1) << 30}; // nor /dev/zero fill the machine
            ::setrlimit(RLIMIT_AS, &mem);
#endif
            const QString before = loadedState(g_session);
            QByteArray out;
            try {
                importFile(path, g_session);
                out = "kein Fehler";
            } catch (const ZelkError& e) {
                out = e.message().toUtf8();
            }
            // Appending a marker makes any change to the loaded data show up as a mismatch in the
            // single compare below.
            if (loadedState(g_session) != before) out += " (Daten verändert)";
            return out;
        });
        QVERIFY(got);
        // Every kind must give the same message, with the path as given in native separators,
        // including the trailing-slash path.
        QCOMPARE(QString::fromUtf8(*got),
                 QStringLiteral("„%1“ ist keine reguläre Datei.").arg(QDir::toNativeSeparators(path)));
#endif
    }

    // A single line has a limit, so that one endless line cannot take all memory.
    void longLines_data() {
        QTest::addColumn<QByteArray>("bytes");
        // An empty message means the file must load, with the value 1 read.
        QTest::addColumn<QString>("message"); // empty: the file reads
        const QString tooLong =
            QStringLiteral("Zeile %1 der Datei „lang.csv“ ist länger als 1 MiB; so lange Zeilen kommen "
                           "in Statistikdateien nicht vor.");
        const QByteArray header("Zeit;Temperatur\r\n");
        QTest::newRow("header of delimiters") << QByteArray((2 << 20) + 1, ';') << tooLong.arg(1);
        QTest::newRow("body line") << header + "a;1\r\n\r\n" + QByteArray(1 << 20, ';') + "1"
                                   << tooLong.arg(4);
        QTest::newRow("UTF-16 body line")
            << encode(QStringConverter::Utf16LE,
                      QString::fromLatin1(header) + QString((1 << 20) + 1, QLatin1Char(';')))
            << tooLong.arg(2);
        // "a;1" plus (1 << 20) - 3 blanks is exactly 1 MiB before the CR LF. That is accepted, so
        // the limit excludes the line end, and the trimmed value reads as 1.
        QTest::newRow("longest line") << header + "a;1" + QByteArray((1 << 20) - 3, ' ') + "\r\n"
                                      << QString();
    }
    void longLines() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        loadController();
        const QString before = loadedState(g_session);
        try {
            QCOMPARE(importKindKey(importFile(put(QStringLiteral("lang.csv"), bytes), g_session)),
                     QStringLiteral("temp"));
            // Reaching this point while a message was expected means the import did not refuse.
            QVERIFY2(message.isEmpty(), "no failure");
            QCOMPARE(g_session.data.temp->values, std::vector<double>{1});
        } catch (const ZelkError& e) {
            QCOMPARE(e.message(), message);
            // A refused file must leave the session exactly as it was.
            QCOMPARE(loadedState(g_session), before);
        }
    }

    // Files that went through a spreadsheet program (and our own files with formula-like texts):
    // read right, or refused as a whole with a message that says what to do.
    void filesFromSpreadsheets_data() {
        QTest::addColumn<QString>("file");
        // Each loaded slot is printed as text: for rinse "Modus" and then label = count / time,
        // for temperature label = value, for a log time, time text and event text.
        QTest::addColumn<QString>("loaded");    // what the slot holds afterwards; empty: refused
        QTest::addColumn<qsizetype>("skipped"); // body rows that could not be read
        QTest::addColumn<QString>("message");   // the refusal, after the line naming the file
        // %1 is the row the message names, counted as in the file.
        const QString splitComma = QStringLiteral(
            "Zeile %1 hat mehr Felder als die Kopfzeile. Wurde das Komma beim Öffnen in der "
            "Tabellenkalkulation als Trennzeichen gewählt? Bitte nur „Semikolon“ als Trennzeichen wählen "
            "und erneut speichern.");
        const QString whatToDo = QStringLiteral(
            " Bitte die ursprüngliche Datei in der Tabellenkalkulation mit dem Zeichensatz „Unicode (UTF-8)“ "
            "und nur „Semikolon“ als Trennzeichen öffnen und als CSV (Trennzeichen Semikolon) speichern.");
        const QString markHeader =
            QStringLiteral(
                "Die Kopfzeile enthält eine falsch gelesene Byte-Reihenfolge-Marke („ï»¿“). Wurde "
                "die Datei in der Tabellenkalkulation mit falschem Zeichensatz geöffnet und wieder "
                "gespeichert?") +
            whatToDo;
        const QString quotedHeader =
            QStringLiteral("Die Kopfzeile ist ein einziges Feld in Anführungszeichen. Wurde die Datei in der "
                           "Tabellenkalkulation mit einem anderen Trennzeichen als Semikolon gespeichert?") +
            whatToDo;
        const QString spreadsheet = QStringLiteral(
            "Tabellenkalkulationsdateien werden nicht gelesen. Bitte in der Tabellenkalkulation "
            "als CSV (Trennzeichen Semikolon) speichern.");

        // Two-digit years read as 20xx and missing seconds as 00. "31.02.24" is no date, so that
        // event has no time, keeps its text as written and sorts last.
        QTest::newRow("two-digit years, no seconds")
            << "log_zeit_kurz.csv"
            << "2024-04-05 21:30:15 05.04.24 21:30:15 | Spülung (manuell)\n"
               "2024-04-05 21:00:00 05.04.2024 21:00 | Spülung (Intervall)\n"
               "2024-04-05 20:24:00 05.04.24 20:24 | Fehler: Ventil klemmt\n"
               "2024-04-04 06:00:00 04.04.24 06:00 | Neustart\n"
               "ohne Zeit 31.02.24 10:00 | Kein Tag"
            << qsizetype(0) << "";
        // Day labels with a year still give mode "d", and hour labels with a year give "h".
        QTest::newRow("day labels with a year")
            << "spuel_tage_mit_jahr.csv"
            << "Modus d\n01.04.26 = 3 / 21\n02.04.26 = 8 / 58.5" << qsizetype(0) << "";
        QTest::newRow("hour labels with a year")
            << "spuel_stunden_mit_jahr.csv"
            << "Modus h\n02.04.26 13:00 = 1 / 5\n02.04.26 14:00 = 0 / 0" << qsizetype(0) << "";
        QTest::newRow("rinse decimals split") << "spuel_komma_getrennt.csv"
                                              << "" << qsizetype(0) << splitComma.arg(3);
        QTest::newRow("temperature decimals split") << "temp_komma_getrennt.csv"
                                                    << "" << qsizetype(0) << splitComma.arg(2);
        // As LibreOffice Calc 7.4 saves it: every line padded to the widest row, the header too.
        QTest::newRow("decimals split, padded header") << "spuel_komma_libreoffice.csv"
                                                       << "" << qsizetype(0) << splitComma.arg(4);
        QTest::newRow("comma file, decimals split") << "spuel_komma_datei.csv"
                                                    << "" << qsizetype(0) << splitComma.arg(3);
        // A header spoiled by a wrongly read byte order mark gets the same message whether it came
        // from Windows-1252 or the mark stands as text.
        QTest::newRow("header one field, Windows-1252") << "spuel_kopfzeile_cp1252.csv"
                                                        << "" << qsizetype(0) << markHeader;
        QTest::newRow("header one field, mark as text") << "spuel_kopfzeile_mojibake.csv"
                                                        << "" << qsizetype(0) << markHeader;
        QTest::newRow("header one quoted field") << "temp_kopfzeile_ein_feld.csv"
                                                 << "" << qsizetype(0) << quotedHeader;
        // One body row cannot be read and is counted as skipped. The values are printed with up to
        // 15 significant digits, as loaded.
        QTest::newRow("thousand separators")
            << "spuel_tausender.csv"
            << "Modus y\n2020 = 2.195 / 16582.5\n2021 = 1234567 / 1.234\n2022 = 12 / -1234567.25"
            << qsizetype(1) << "";
        // Texts that look like formulas are expected exactly as listed, including leading
        // apostrophes and signs, and still in newest-first order.
        QTest::newRow("formula guard, log") << "log_formeln.csv"
                                            << "2024-04-05 20:31:00 05.04.2024 20:31:00 | 'Zitat\n"
                                               "2024-04-05 20:30:00 05.04.2024 20:30:00 | '-3,5\n"
                                               "2024-04-05 20:29:00 05.04.2024 20:29:00 | '=x\n"
                                               "2024-04-05 20:28:00 05.04.2024 20:28:00 | -3,5\n"
                                               "2024-04-05 20:27:00 05.04.2024 20:27:00 | -Fehler\n"
                                               "2024-04-05 20:26:00 05.04.2024 20:26:00 | @SUM(1)\n"
                                               "2024-04-05 20:25:00 05.04.2024 20:25:00 | +1\n"
                                               "2024-04-05 20:24:00 05.04.2024 20:24:00 | =1+1\n"
                                               "ohne Zeit =A1 | Zeit als Formel"
                                            << qsizetype(0) << "";
        // The labels begin with characters a spreadsheet reads as formulas and fit no label form,
        // so the mode is empty ("Modus " with nothing after it).
        QTest::newRow("formula guard, labels")
            << "spuel_formeln.csv"
            << "Modus \n@Woche = 1 / 2\n-Woche = 3 / 4\n'2024 = 5 / 6" << qsizetype(0) << "";
        // Spreadsheet files are refused by the ".xlsx" suffix and also by content when named
        // ".csv".
        QTest::newRow(".xlsx") << "tabelle.xlsx"
                               << "" << qsizetype(0) << spreadsheet;
        QTest::newRow(".ods named .csv") << "ods_als.csv"
                                         << "" << qsizetype(0) << spreadsheet;
        QTest::newRow(".xls named .csv") << "xls_als.csv"
                                         << "" << qsizetype(0) << spreadsheet;
    }
    void filesFromSpreadsheets() {
        QFETCH(QString, file);
        QFETCH(QString, loaded);
        QFETCH(qsizetype, skipped);
        QFETCH(QString, message);
        loadController();
        const QString before = loadedState(g_session);
        const QString path = fixture(QStringLiteral("tabellenkalkulation/") + file);
        // -1 shows whether the import wrote the skipped count, since every expected value is at
        // least 0.
        qsizetype gotSkipped = -1;
        try {
            const QString kind = importKindKey(importFile(path, g_session, &gotSkipped));
            QVERIFY2(message.isEmpty(), "no refusal");
            QStringList got;
            // 'g' with 15 digits prints 1234567 and 16582.5 as written and avoids exponent forms
            // for these values.
            const auto num = [](double v) { return QString::number(v, 'g', 15); };
            if (kind == QLatin1String("spuel")) {
                const RinseRecord& r = *g_session.data.spuel;
                got << QStringLiteral("Modus ") + r.mode;
                for (qsizetype i = 0; i < r.labels.size(); ++i)
                    got << r.labels.at(i) + QStringLiteral(" = ") + num(r.counts.at(size_t(i))) +
                               QStringLiteral(" / ") + num(r.secs.at(size_t(i)));
            } else if (kind == QLatin1String("temp")) {
                const TempRecord& t = *g_session.data.temp;
                for (qsizetype i = 0; i < t.labels.size(); ++i)
                    got << t.labels.at(i) + QStringLiteral(" = ") + num(t.values.at(size_t(i)));
            } else {
                for (const EventRecord& e : g_session.data.log->events)
                    got << (e.hasTime() ? e.Zeit.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                        : QStringLiteral("ohne Zeit")) +
                               QLatin1Char(' ') + e.ZeitText + QStringLiteral(" | ") + e.Text;
            }
            QCOMPARE(got.join(QLatin1Char('\n')), loaded);
            QCOMPARE(gotSkipped, skipped);
        } catch (const ZelkError& e) {
            // A refusal starts with a line that names the file by its bare name; the reason
            // follows.
            QCOMPARE(e.message(), QStringLiteral("Die Datei „%1“ wird nicht geladen.\n").arg(file) + message);
            QCOMPARE(loadedState(g_session), before);
        }
    }

    void jsonSuffix() {
        loadController();
        // The saved text is taken before the session is changed, so restoring it must bring back
        // "Teich", the host and all three slots.
        const QString session = getSessionJson(g_session);
        g_session.name = QStringLiteral("anders");
        g_session.data.clear();
        // The upper-case ".JSON" suffix shows that the suffix check ignores case.
        const QString path = tmp.filePath(QStringLiteral("daten.JSON"));
        writeUtf8(path, session);
        QCOMPARE(importKindKey(importFile(path, g_session)), QStringLiteral("sitzung"));
        QCOMPARE(g_session.name, QStringLiteral("Teich"));
        QCOMPARE(g_session.host, QStringLiteral("127.0.0.1"));
        QVERIFY(g_session.data.spuel && g_session.data.temp && g_session.data.log);
        // A ".txt" name goes through CSV detection, and the header makes it a temperature file.
        QCOMPARE(importKindKey(importFile(put(QStringLiteral("daten.txt"), "Zeit;Temperatur\n"), g_session)),
                 QStringLiteral("temp"));
    }

    void roundTrips() {
        RinseRecord r;
        r.mode = QStringLiteral("m");
        r.labels = {QStringLiteral("05.2024"), QStringLiteral("Mär 2024"), QStringLiteral("x")};
        // 0.1 + 0.2 comes back as 0.3, so fewer digits are written than a double holds. There are
        // three counts but two times, and the missing third time returns as 0.
        r.counts = {12.5, 0.1 + 0.2, 123456789012345.0};
        r.secs = {1e15, 1e-05};
        // The total of 7 is not exported. A rinse import yields 0.
        r.total = 7;
        g_session.data.spuel = r;
        TempRecord t;
        t.range = QStringLiteral("y");
        t.labels = {QStringLiteral("14:00"), QStringLiteral("15:00"), QStringLiteral("16:00")};
        // 21.46 returns as 21.5, one decimal. The third value is missing, comes back as 0, and the
        // total counts the three rows.
        t.values = {21.46, -127};
        g_session.data.temp = t;
        // The event texts hold ";", quotes, an empty text and a trailing ";", so the export must
        // quote them for the import to return them unchanged.
        g_session.data.log =
            logOf({{QStringLiteral("01.05.2024 08:15:00"), QStringLiteral("Spülung; \"Ä\" (Intervall)")},
                   {QStringLiteral("30.04.2024 22:10:05"), QStringLiteral("")},
                   {QStringLiteral("kein Datum"), QStringLiteral("Ventil: \"\"")},
                   {QStringLiteral("29.04.2024 06:00:00"), QStringLiteral("Neustart;")}});
        const std::vector<EventRecord> events = g_session.data.log->events;

        QStringList files;
        for (const QString& kind : {QStringLiteral("spuel"), QStringLiteral("temp"), QStringLiteral("log")}) {
            // csvName builds names with the mode and range letters, from which the import recovers
            // "m" and "y".
            files << tmp.filePath(csvName(tabFromKey(kind), g_session));
            writeUtf8(files.last(), getCsv(tabFromKey(kind), g_session, QString()));
        }
        // Clearing first ensures every compared value comes from the reimported files and none
        // from the records set above.
        g_session.data.clear();
        for (const QString& f : files)
            importFile(f, g_session);

        const RinseRecord& r2 = *g_session.data.spuel;
        QCOMPARE(r2.mode, QStringLiteral("m"));
        QCOMPARE(r2.labels, r.labels);
        QCOMPARE(r2.counts, (std::vector<double>{12.5, 0.3, 123456789012345.0}));
        QCOMPARE(r2.secs, (std::vector<double>{1e15, 1e-05, 0}));
        QCOMPARE(r2.total, 0);
        const TempRecord& t2 = *g_session.data.temp;
        QCOMPARE(t2.range, QStringLiteral("y"));
        QCOMPARE(t2.labels, t.labels);
        QCOMPARE(t2.values, (std::vector<double>{21.5, -127, 0}));
        QCOMPARE(t2.total, 3);
        // Newest first again; the event without a time goes to the end.
        const std::vector<EventRecord> want{events[0], events[1], events[3], events[2]};
        QVERIFY(sameEvents(g_session.data.log->events, want));
    }
};

ZELK_TEST_GUILESS_MAIN(TestImport)
#include "test_import.moc"
