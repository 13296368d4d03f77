// CSV export: the three file layouts byte for byte, names, and the atomic UTF-8 writer.
#include "core/errors.h"
#include "core/numfmt.h"
#include "files/csv.h"
#include "files/import.h"
#include "support/filetest.h"
#include "support/testmain.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#endif

using namespace zelk;

// The session the cases work on; cleared before every case.
static Session g_session;
using namespace zelk::test;

// tmp is one temporary folder for the whole run, used by cases that only need somewhere to write.
class TestCsv : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;

    // The example data sets of the three files.
    static void loadExamples() {
        // Sets the example records used by examplesByteExact and names: four rinse labels but only
        // three counts and times, a temperature of -127 among the values, and three log events
        // given newest first.
        RinseRecord r;
        r.mode = QStringLiteral("d");
        r.labels = {QStringLiteral("29.04."), QStringLiteral("30.04."), QStringLiteral("01.05."),
                    QStringLiteral("02.05.")};
        r.counts = {14, 0, 17};
        r.secs = {98, 0, 119.5};
        g_session.data.spuel = r;
        TempRecord t;
        t.labels = {QStringLiteral("14:00"), QStringLiteral("15:00"), QStringLiteral("16:00"),
                    QStringLiteral("17:00"), QStringLiteral("18:00")};
        t.values = {21.46, 21.25, -127, 19.04, -0.04};
        g_session.data.temp = t;
        g_session.data.log =
            logOf({{QStringLiteral("01.05.2024 08:15:00"), QStringLiteral("Spülung (Intervall)")},
                   {QStringLiteral("30.04.2024 22:10:05"), QStringLiteral("Ventil; Text mit \"Wort\" darin")},
                   {QStringLiteral("30.04.2024 06:00:00"), QStringLiteral("Neustart")}});
    }

private slots:
    // g_session is shared by every case, so it is emptied before each one.
    void init() { g_session.clear(); }

    void localeOfThisRun() {
        // Registered twice: with German and with English regional settings.
        const QByteArray want = qgetenv("ZELK_TEST_LOCALE");
        // Without ZELK_TEST_LOCALE the run's locale is not pinned and there is nothing to compare.
        if (want.isEmpty()) QSKIP("no locale requested");
        QCOMPARE(userLocale().decimalPoint(), want == "de" ? QStringLiteral(",") : QStringLiteral("."));
    }

    void examplesByteExact_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("fixtureName");
        // Only the rinse file depends on the locale, because its numbers use the user's decimal
        // point. Temperatures always use a comma (see rowsAndPadding), so one temperature fixture
        // serves both runs.
        const bool german = userLocale().decimalPoint() == QLatin1String(",");
        QTest::newRow("rinse") << "spuel" << (german ? "spuel_de.csv" : "spuel_en.csv");
        QTest::newRow("temperature") << "temp"
                                     << "temp.csv";
        QTest::newRow("log") << "log"
                             << "log.csv";
    }
    void examplesByteExact() {
        QFETCH(QString, kind);
        QFETCH(QString, fixtureName);
        loadExamples();
        const QString path = tmp.filePath(fixtureName);
        // Goes through writeUtf8, so the byte comparison also covers the byte order mark and the
        // CRLF line ends.
        writeUtf8(path, getCsv(tabFromKey(kind), g_session, QString()));
        QCOMPARE(readBytes(path), readBytes(fixture(fixtureName)));
    }

    void rowsAndPadding() {
        const QLatin1String eol("\r\n");
        RinseRecord r;
        g_session.data.spuel = r;
        // A record with no labels gives the header line only.
        QCOMPARE(getCsv(tabFromKey(QStringLiteral("spuel")), g_session, QString()),
                 QStringLiteral("Zeitraum;Anzahl Spülungen;Spülzeit gesamt (s)") + eol);
        // Numbers beyond the labels are not written; whole numbers are never grouped.
        r.labels = {QStringLiteral("a"), QStringLiteral("b")};
        // Two labels cut the three numbers to two rows. 1234 stays ungrouped, 1e15 is written as
        // 1E+15, 0.00001 as 1E-05, and 12.5 takes the locale's decimal point.
        r.counts = {1234, 12.5, 7};
        r.secs = {1e15, 0.00001, 9};
        g_session.data.spuel = r;
        const QString dp = userLocale().decimalPoint();
        // split ends with an empty text because every line, the last included, ends in CRLF;
        // mid(1) drops the header.
        QCOMPARE(getCsv(tabFromKey(QStringLiteral("spuel")), g_session, QString()).split(eol).mid(1),
                 QStringList({QStringLiteral("a;1234;1E+15"),
                              QStringLiteral("b;12") + dp + QStringLiteral("5;1E-05"), QString()}));

        TempRecord t;
        t.labels = {QStringLiteral("x"), QStringLiteral("y")};
        t.values = {21.35};
        g_session.data.temp = t;
        // Temperatures get one decimal with a comma in any locale: 21.35 becomes 21,4, and a label
        // without a value is filled as 0,0.
        QCOMPARE(getCsv(tabFromKey(QStringLiteral("temp")), g_session, QString()),
                 QStringLiteral("Zeit;Temperatur (°C)\r\nx;21,4\r\ny;0,0\r\n"));
        g_session.data.temp = TempRecord();
        QCOMPARE(getCsv(tabFromKey(QStringLiteral("temp")), g_session, QString()),
                 QStringLiteral("Zeit;Temperatur (°C)\r\n"));
    }

    // Events are given newest first (03, 02, 01) and written oldest first. Both fields are quoted,
    // inner quotes are doubled, and a newline stays inside its quoted field.
    void logFilterAndQuoting() {
        g_session.data.log = logOf({{QStringLiteral("03"), QStringLiteral("Pumpe aus")},
                                    {QStringLiteral("02"), QStringLiteral("Zeile 1\nZeile 2")},
                                    {QStringLiteral("01"), QStringLiteral("Pumpe \"an\"")}});
        QCOMPARE(getCsv(tabFromKey(QStringLiteral("log")), g_session, QString()),
                 QStringLiteral(
                     "Zeitstempel;Ereignis\r\n\"01\";\"Pumpe \"\"an\"\"\"\r\n\"02\";\"Zeile 1\nZeile 2\"\r\n"
                     "\"03\";\"Pumpe aus\"\r\n"));
        // An unknown tab key falls back to the log. The filter matches regardless of case, so
        // "pumpe" keeps both Pumpe events and drops the line-break one.
        QCOMPARE(getCsv(tabFromKey(QStringLiteral("x")), g_session, QStringLiteral("pumpe")),
                 QStringLiteral(
                     "Zeitstempel;Ereignis\r\n\"01\";\"Pumpe \"\"an\"\"\"\r\n\"03\";\"Pumpe aus\"\r\n"));
        // A filter that matches nothing leaves only the header, just as an empty log does.
        QCOMPARE(getCsv(tabFromKey(QStringLiteral("log")), g_session, QStringLiteral("nichts")),
                 QStringLiteral("Zeitstempel;Ereignis\r\n"));
        g_session.data.log = LogRecord();
        QCOMPARE(getCsv(tabFromKey(QStringLiteral("log")), g_session, QString()),
                 QStringLiteral("Zeitstempel;Ereignis\r\n"));
    }

    // Controller texts come from the network: a text field that a spreadsheet would evaluate gets a
    // leading "'", number columns never do, and the import gives back the texts unchanged.
    void noFormulasInExports() {
        const QStringList texts{"=1+1",    "+1",          "@SUM(1)", "-Fehler",
                                "-3,5",    "\tTab",       "\rCR",    "=HYPERLINK(\"http://x\";\"klick\")",
                                "'=schon", "'kein Zitat", "-",       "Text =1"};
        QList<QPair<QString, QString>> events;
        // The loop runs backwards so the list is newest first, as logOf expects. The minute in
        // each timestamp is the text's index, so the rows come out in the order of texts.
        for (qsizetype i = texts.size() - 1; i >= 0; --i)
            events.append(
                {QStringLiteral("05.04.2024 20:%1:00").arg(i, 2, 10, QLatin1Char('0')), texts.at(i)});
        // Appended last, so this is the oldest event and becomes the first row; its timestamp
        // field gets the leading quote as well.
        events.append({QStringLiteral("=JETZT()"), QStringLiteral("Zeit")});
        g_session.data.log = logOf(events);
        RinseRecord r;
        r.labels = {QStringLiteral("+Woche"), QStringLiteral("-1")};
        r.counts = {-3, 1};
        r.secs = {-0.5, 2};
        g_session.data.spuel = r;
        TempRecord t;
        t.labels = {QStringLiteral("@14:00"), QStringLiteral("-")};
        t.values = {-3.25, 1};
        g_session.data.temp = t;

        const QString dp = userLocale().decimalPoint();
        // Texts starting with =, +, @, -, tab or CR get a leading "'". "-3,5" stays as it is
        // because it reads as a number, but a lone "-" does not. "'=schon" gains a second quote
        // while "'kein Zitat" is left alone, and an "=" later in the text changes nothing.
        QCOMPARE(getCsv(Tab::Log, g_session, QString()),
                 QStringLiteral("Zeitstempel;Ereignis\r\n"
                                "\"'=JETZT()\";\"Zeit\"\r\n"
                                "\"05.04.2024 20:00:00\";\"'=1+1\"\r\n"
                                "\"05.04.2024 20:01:00\";\"'+1\"\r\n"
                                "\"05.04.2024 20:02:00\";\"'@SUM(1)\"\r\n"
                                "\"05.04.2024 20:03:00\";\"'-Fehler\"\r\n"
                                "\"05.04.2024 20:04:00\";\"-3,5\"\r\n"
                                "\"05.04.2024 20:05:00\";\"'\tTab\"\r\n"
                                "\"05.04.2024 20:06:00\";\"'\rCR\"\r\n"
                                "\"05.04.2024 20:07:00\";\"'=HYPERLINK(\"\"http://x\"\";\"\"klick\"\")\"\r\n"
                                "\"05.04.2024 20:08:00\";\"''=schon\"\r\n"
                                "\"05.04.2024 20:09:00\";\"'kein Zitat\"\r\n"
                                "\"05.04.2024 20:10:00\";\"'-\"\r\n"
                                "\"05.04.2024 20:11:00\";\"Text =1\"\r\n"));
        // In the rinse file only the label column is guarded: "+Woche" gets the quote, but the
        // label "-1" and the negative numbers do not.
        QCOMPARE(getCsv(Tab::Rinse, g_session, QString()),
                 QStringLiteral("Zeitraum;Anzahl Spülungen;Spülzeit gesamt (s)\r\n'+Woche;-3;-0") + dp +
                     QStringLiteral("5\r\n-1;1;2\r\n"));
        // -3.25 rounds to -3,3, and the labels "@14:00" and "-" get the quote.
        QCOMPARE(getCsv(Tab::Temperature, g_session, QString()),
                 QStringLiteral("Zeit;Temperatur (°C)\r\n'@14:00;-3,3\r\n'-;1,0\r\n"));

        // Read back, every text is as it was.
        Session back;
        // Reading the export back must drop the quotes added on export, since the events and
        // labels are compared with the originals.
        importCsvBytes(QStringLiteral("logfile.csv"), getCsv(Tab::Log, g_session, QString()).toUtf8(), back);
        QVERIFY(sameEvents(back.data.log->events, g_session.data.log->events));
        importCsvBytes(QStringLiteral("spuel.csv"), getCsv(Tab::Rinse, g_session, QString()).toUtf8(), back);
        QCOMPARE(back.data.spuel->labels, r.labels);
        importCsvBytes(QStringLiteral("temp.csv"), getCsv(Tab::Temperature, g_session, QString()).toUtf8(),
                       back);
        QCOMPARE(back.data.temp->labels, t.labels);
    }

    void safeName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // Characters outside the kept set each become "_": ": " gives two, and the dot gives one.
        QTest::newRow("file name") << "Datei: spuelstatistik_d.csv"
                                   << "Datei__spuelstatistik_d_csv";
        QTest::newRow("umlaut, brackets") << "Teich Süd (2)"
                                          << "Teich_Süd__2_";
        // A character outside the BMP is two UTF-16 units in a QString, and each unit is replaced,
        // giving two underscores.
        QTest::newRow("outside BMP") << QString::fromUtf8("A\xF0\x9F\x90\x9F") << "A__";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("kept") << QString::fromUtf8("x-y_z\xC3\x9F\xD9\xA3"
                                                   "e\xCC\x81")
                              << QString::fromUtf8("x-y_z\xC3\x9F\xD9\xA3"
                                                   "e\xCC\x81");
        QTest::newRow("dash, slash, dot") << QString::fromUtf8("a\xE2\x80\x93"
                                                               "b/c.d")
                                          << "a_b_c_d";
    }
    void safeName() {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        g_session.name = name;
        QCOMPARE(zelk::safeName(g_session.name), expected);
    }

    // A long name is cut to a length every file system takes, with a short hash of the whole
    // name, so two names that differ only after the cut still give two file names.
    void safeNameOfLongNames_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        // 200 of this letter take 400 bytes in UTF-8, yet the result must fit in 200 bytes.
        const QString start(200, QChar(0x00FC)); // "ü": two bytes each in UTF-8
        QTest::newRow("differ at the end") << start + "eins" << start + "zwei";
        QTest::newRow("differ in a sign") << QString(300, 'x') + "(1)" << QString(300, 'x') + "[1]";
        // Two names of about 60 million characters that differ only in length.
        QTest::newRow("60 MiB") << QString(60 * 1024 * 1024, 'n') << QString(60 * 1024 * 1024 - 1, 'n');
    }
    void safeNameOfLongNames() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        const QString sa = zelk::safeName(a), sb = zelk::safeName(b);
        // Every long name gives exactly kMaxSafeName characters: the converted start of the name,
        // then "_" and eight hex digits of a hash of the whole name.
        QCOMPARE(sa.size(), kMaxSafeName);
        QCOMPARE(sb.size(), kMaxSafeName);
        QVERIFY(sa != sb);
        // The start equals converting only the first kMaxSafeName - 9 characters, the 9 being the
        // underscore and the eight hash digits.
        QCOMPARE(sa.left(kMaxSafeName - 9), zelk::safeName(a.left(kMaxSafeName - 9)));
        QVERIFY(QRegularExpression(QStringLiteral("_[0-9a-f]{8}$")).match(sa).hasMatch());
        // Room for "Hygienebericht_", "_yyyyMMdd_HHmm.pdf" within 255 bytes.
        QVERIFY(sa.toUtf8().size() <= 200);
        QCOMPARE(zelk::safeName(a), sa); // the same name, the same file name
    }

    void names() {
        const QDateTime before = QDateTime::currentDateTime();
        // stamp may be read on either side of a minute change, so it must match the time taken
        // before it or the time taken after it.
        const QString s = stamp();
        const QDateTime after = QDateTime::currentDateTime();
        QVERIFY2(s == before.toString(QStringLiteral("yyyyMMdd_HHmm")) ||
                     s == after.toString(QStringLiteral("yyyyMMdd_HHmm")),
                 qPrintable(s));
        const QRegularExpression st8(QStringLiteral("^\\d{8}_\\d{4}$"));
        QVERIFY(st8.match(s).hasMatch());

        loadExamples();
        // With an empty range the temperature name has two underscores in a row. The rinse name
        // carries the mode "d", and an unknown tab key yields the log file name.
        g_session.data.temp->range = QString();
        QVERIFY(QRegularExpression(QStringLiteral("^spuelstatistik_d_\\d{8}_\\d{4}\\.csv$"))
                    .match(csvName(tabFromKey(QStringLiteral("spuel")), g_session))
                    .hasMatch());
        QVERIFY(QRegularExpression(QStringLiteral("^temperaturstatistik__\\d{8}_\\d{4}\\.csv$"))
                    .match(csvName(tabFromKey(QStringLiteral("temp")), g_session))
                    .hasMatch());
        QVERIFY(QRegularExpression(QStringLiteral("^logfile_\\d{8}_\\d{4}\\.csv$"))
                    .match(csvName(tabFromKey(QStringLiteral("irgendwas")), g_session))
                    .hasMatch());
    }

    void writeReplacesWholeFile() {
        const QString path = tmp.filePath(QStringLiteral("ersetzt.csv"));
        // The first file holds the mark and 500 x; after the second write only its own bytes may
        // remain, with no tail of x behind them.
        writeUtf8(path, QString(500, QLatin1Char('x')));
        writeUtf8(path, QStringLiteral("kürzer\r\n"));
        QCOMPARE(readBytes(path), QByteArray("\xEF\xBB\xBFk\xC3\xBCrzer\r\n"));
    }

    void writeFailures() {
        // A folder that does not exist: German message with the system's reason.
        try {
            // The folder fehlt is never created, so the target cannot be written.
            writeUtf8(tmp.filePath(QStringLiteral("fehlt/datei.csv")), QStringLiteral("x"));
            QFAIL("no failure");
        } catch (const ZelkError& e) {
            // The full path, so that the user can tell where the write went.
            const QString expected =
                QStringLiteral("Die Datei „%1“ kann nicht geschrieben werden: ")
                    .arg(QDir::toNativeSeparators(tmp.filePath(QStringLiteral("fehlt/datei.csv"))));
            // More than three characters after the constant start show that the system's reason
            // was appended.
            QVERIFY2(e.message().startsWith(expected) && e.message().size() > expected.size() + 3,
                     qPrintable(e.message()));
        }

#ifndef _WIN32
        // The disk fills up mid-write (a file size limit): the previous file stays whole and no
        // half-written file is left beside it. Windows has no file size limit for a process.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sitzung.json"));
        writeUtf8(path, QStringLiteral("alt"));
        const QByteArray old = readBytes(path);
        // The current limit is saved so it can be restored. SIGXFSZ is ignored so that going past
        // the limit makes the write fail with an error instead of ending the process.
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        bool failed = false;
        try {
            writeUtf8(path, QString(100000, QLatin1Char('n')));
        } catch (const ZelkError&) {
            failed = true;
        }
        // Restored before any check, because a failing QVERIFY returns from the slot and would
        // leave the 1024-byte limit and the ignored signal in place for later cases.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY(failed);
        QCOMPARE(readBytes(path), old);
        // Hidden files are listed too, so a temporary file left beside the target would show up.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("sitzung.json")});
#endif
    }

    // Small texts fail only when the write buffer is flushed: that flush must be checked too.
    void writeFaultKeepsOldFile_data() {
        // false sets a file size limit of 0; true uses a 65536-byte tmpfs on which fillUp runs
        // before the write.
        QTest::addColumn<bool>("fullDisk"); // else a file size limit of 0
        QTest::addColumn<int>("size");
        QTest::newRow("size limit, small text") << false << 10;
        QTest::newRow("size limit, large text") << false << 100000;
        QTest::newRow("full disk, small text") << true << 10;
        QTest::newRow("full disk, large text") << true << 100000;
    }
    void writeFaultKeepsOldFile() {
#ifdef _WIN32
        QSKIP("braucht Linux: kleines tmpfs im eigenen Namensraum und eine Dateigrößengrenze");
#else
        QFETCH(bool, fullDisk);
        QFETCH(int, size);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("spuelstatistik_d.csv"));
        // A nullopt result from inChild means no small tmpfs could be mounted, and the case is
        // skipped. Otherwise the result is three parts joined by NUL bytes: the error message, the
        // file names in the folder, and the target's bytes.
        const auto got = inChild([&]() -> std::optional<QByteArray> {
            if (fullDisk && !mountSmallTmpfs(dir.path(), 65536)) return std::nullopt;
            writeUtf8(path, QStringLiteral("alt\r\n"));
            if (fullDisk) {
                fillUp(dir.path());
            } else {
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit none{0, 0};
                // With SIGXFSZ ignored, a limit of 0 makes every write that adds data fail with an
                // error.
                setrlimit(RLIMIT_FSIZE, &none);
            }
            QString message = QStringLiteral("kein Fehler");
            try {
                writeUtf8(path, QString(size, QLatin1Char('n')));
            } catch (const ZelkError& e) {
                message = e.message();
            }
            QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
            // A file named fuellung is left out of the list; anything else besides the target
            // would be left over from the failed write.
            names.removeAll(QStringLiteral("fuellung"));
            return message.toUtf8() + '\0' + names.join(QLatin1Char(',')).toUtf8() + '\0' + readBytes(path);
        });
        if (!got) QSKIP("Kein eigener Namensraum für ein kleines tmpfs erlaubt");
        const QList<QByteArray> parts = got->split('\0');
        QCOMPARE(parts.size(), 3);
        // The message names the full path and the reason in German, either full disk or file too
        // large.
        QCOMPARE(QString::fromUtf8(parts[0]),
                 QStringLiteral("Die Datei „%1“ kann nicht geschrieben werden: %2")
                     .arg(QDir::toNativeSeparators(path),
                          fullDisk ? QStringLiteral("Datenträger voll") : QStringLiteral("Datei zu groß")));
        QCOMPARE(parts[1], QByteArray("spuelstatistik_d.csv"));
        // The target still holds the old text with its byte order mark.
        QCOMPARE(parts[2], QByteArray("\xEF\xBB\xBF"
                                      "alt\r\n"));
#endif
    }

    // A name planted as a link in a folder that others may write to is never written through.
    void linksInSharedFolders_data() {
        // folderMode is applied to the folder with chmod, and followed tells whether the write may
        // go through the link to its target.
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<bool>("dangling");
        QTest::addColumn<bool>("followed");
        // In folders only the owner can write, whether or not others can read them, the link is
        // followed, and a dangling link then creates its target. Once group or others can write
        // the folder, sticky bit or not, the write is refused.
        QTest::newRow("own folder") << 0700 << false << true;
        QTest::newRow("own folder, readable by all") << 0755 << false << true;
        QTest::newRow("own folder, dangling link") << 0700 << true << true;
        QTest::newRow("sticky shared folder") << 01777 << false << false;
        QTest::newRow("world-writable folder") << 0777 << false << false;
        QTest::newRow("group-writable folder") << 0770 << false << false;
        QTest::newRow("shared folder, dangling link") << 01777 << true << false;
    }
    void linksInSharedFolders() {
#ifdef _WIN32
        QSKIP("braucht POSIX-Rechte an Ordnern (geteilte Ordner mit Sticky-Bit)");
#else
        QFETCH(int, folderMode);
        QFETCH(bool, dangling);
        QFETCH(bool, followed);
        QTemporaryDir base;
        const QString folder = base.filePath(QStringLiteral("s"));
        QVERIFY(QDir().mkdir(folder));
        const QString victim = base.filePath(QStringLiteral("profil"));
        // victim lies outside the folder, and without this write the link dangles.
        if (!dangling) writeBytes(victim, "geheim");
        const QString link = folder + QStringLiteral("/sitzung.json");
        QVERIFY(QFile::link(victim, link));
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)), 0);

        QString message;
        try {
            writeUtf8(link, QStringLiteral("neu"));
        } catch (const ZelkError& e) {
            message = e.message();
        }
        // Either way the link stays a link to victim; the write never replaces it with a plain
        // file.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QFileInfo(link).symLinkTarget(), victim);
        if (followed) {
            QVERIFY2(message.isEmpty(), qPrintable(message));
            // The new text went to the link's target.
            QCOMPARE(readBytes(victim), QByteArray("\xEF\xBB\xBFneu"));
        } else {
            // The refusal names the link path and says a symbolic link was found. The target keeps
            // its bytes, or stays absent.
            QVERIFY2(message.startsWith(
                         QStringLiteral("Die Datei „%1“ kann nicht geschrieben werden: ").arg(link)) &&
                         message.contains(QStringLiteral("symbolische Verknüpfung")),
                     qPrintable(message));
            QCOMPARE(QFileInfo::exists(victim), !dangling);
            if (!dangling) QCOMPARE(readBytes(victim), QByteArray("geheim"));
            // Nothing but the link may remain in the folder, so no temporary file is left behind.
            QCOMPARE(
                QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
                QStringList{QStringLiteral("sitzung.json")});
        }
#endif
    }

    // A read-only folder with a writable file: the file is overwritten in place, and only then.
    void readOnlyFolder_data() {
        // exists means a file is there before the write; reason is the expected German cause, or
        // empty when the write must work.
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("fileWritable");
        QTest::addColumn<bool>("fullDisk");
        QTest::addColumn<QString>("reason"); // "": the write works
        // In a folder that allows no new entries, only a writable existing file can be written. A
        // read-only file or a new name is refused, and a full disk is refused while the old text
        // stays whole.
        QTest::newRow("writable file") << true << true << false << "";
        QTest::newRow("read-only file") << true << false << false << "Zugriff verweigert";
        QTest::newRow("new file") << false << true << false << "Zugriff verweigert";
        QTest::newRow("writable file, full disk") << true << true << true << "Datenträger voll";
    }
    void readOnlyFolder() {
#ifdef _WIN32
        QSKIP("braucht POSIX-Rechte und ein kleines tmpfs im eigenen Namensraum");
#else
        QFETCH(bool, exists);
        QFETCH(bool, fileWritable);
        QFETCH(bool, fullDisk);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("adresse.txt"));
        const QByteArray folder = QFile::encodeName(dir.path());
        const auto got = inChild([&]() -> std::optional<QByteArray> {
            if (fullDisk && !mountSmallTmpfs(dir.path(), 65536)) return std::nullopt;
            if (exists) writeUtf8(path, QStringLiteral("192.168.1.7\r\n"));
            if (fullDisk) fillUp(dir.path());
            if (exists) ::chmod(QFile::encodeName(path).constData(), fileWritable ? 0600 : 0400);
            ::chmod(folder.constData(), 0500);
            dropCapabilities(); // root would write anyway
            QString message;
            try {
                writeUtf8(path,
                          QStringLiteral("10.0.0.1\r\n") + QString(fullDisk ? 9000 : 0, QLatin1Char(' ')));
            } catch (const ZelkError& e) {
                message = e.message();
            }
            QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
            names.removeAll(QStringLiteral("fuellung"));
            return message.toUtf8() + '\0' + names.join(QLatin1Char(',')).toUtf8() + '\0' + readBytes(path);
        });
        ::chmod(folder.constData(), 0700);
        if (!got) QSKIP("Kein eigener Namensraum für ein kleines tmpfs erlaubt");
        const QList<QByteArray> parts = got->split('\0');
        QCOMPARE(parts.size(), 3);
        if (reason.isEmpty()) {
            QCOMPARE(parts[0], QByteArray());
            // The in-place overwrite leaves the new text with the byte order mark.
            QCOMPARE(parts[2], QByteArray("\xEF\xBB\xBF"
                                          "10.0.0.1\r\n"));
        } else {
            QCOMPARE(QString::fromUtf8(parts[0]),
                     QStringLiteral("Die Datei „%1“ kann nicht geschrieben werden: %2")
                         .arg(QDir::toNativeSeparators(path), reason));
            // A failed write keeps the old address; for a new name no file exists, so readBytes
            // gives its marker.
            QCOMPARE(parts[2], exists ? QByteArray("\xEF\xBB\xBF"
                                                   "192.168.1.7\r\n")
                                      : QByteArray("<unreadable>"));
        }
        // No other file may appear: only the existing target is listed, or nothing.
        QCOMPARE(parts[1], exists ? QByteArray("adresse.txt") : QByteArray());
#endif
    }
};

ZELK_TEST_GUILESS_MAIN(TestCsv)
#include "test_csv.moc"
