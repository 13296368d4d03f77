// The hygiene report from a hand-made session: lists, the cap on error events, page numbers.
#include "report/report.h"
#include "support/testmain.h"

#include "core/errors.h"
#include "files/session.h"
#include "report/layout.h"
#include "support/hygienesample.h"
#include "support/pdftotext.h"

#include <QBuffer>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace zelk;

namespace {

// Writes the PDF bytes to b.pdf in a temporary directory and returns what pdftotext prints for it.
// Every failure returns an empty string, which callers catch with isEmpty: a failed or short
// write, a run that does not finish within 60 seconds or cannot start, or a nonzero exit. With
// layout true, -layout keeps columns side by side. Pages come out separated by form feeds, which
// the page tests split on.
QString pdfText(const QByteArray& pdf, bool layout = true) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("b.pdf"));
    QFile f(file);
    // Comparing the written count with the size turns a short write into the same empty result as
    // a failed open.
    if (!f.open(QIODevice::WriteOnly) || f.write(pdf) != pdf.size()) return QString();
    // The file is closed before pdftotext starts, so the tool reads all of the bytes.
    f.close();
    QProcess p;
    // The output file "-" makes pdftotext print to standard output, so no second temporary file is
    // needed.
    p.start(QStringLiteral("pdftotext"), layout ? QStringList{"-layout", file, "-"} : QStringList{file, "-"});
    // waitForFinished also returns false when the process could not start, so a missing pdftotext
    // ends here as an empty string.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Every test starts from this hand-made sample. Its expectations below rely on 24 temperature
// values, three of them over 25 °C, a log of 262 entries with 250 valve error events, and a
// longest pause of 120 h. Tests change a copy of it.
Session sampleSession() {
    return test::hygieneSample(QStringLiteral("Keller Nord"), QStringLiteral("10.0.0.5"));
}

} // namespace

// Each private slot is one QtTest case; a slot ending in _data fills the rows that QtTest feeds,
// one by one, to the slot of the same name without the suffix.
class TestReport : public QObject {
    Q_OBJECT
private slots:
    void listsAndCap();
    void pagesNumberedOnDevice();
    void withoutSessionFails();
    void chartsShowTheChecks_data();
    void chartsShowTheChecks();
    void archiveSourceAndGaps_data();
    void archiveSourceAndGaps();
    void resultPerCheck_data();
    void resultPerCheck();
    void coverageWithYears_data();
    void coverageWithYears();
    void completeness();
    void traceability();
    void hostileNames_data();
    void hostileNames();
    void labelTimes_data();
    void labelTimes();
    void freeReportPath();
    void chartsFillThePage();
};

namespace {

// Fixed times keep the output reproducible. Labels without a year take it from kRetrieval, and
// kCreated appears in every footer and in the report number.
const QDateTime kRetrieval(QDate(2024, 3, 20), QTime(13, 0), Qt::UTC);
const QDateTime kCreated(QDate(2026, 12, 16), QTime(7, 12, 33), Qt::UTC);

// The report of s with these settings, as text: pdftotext's reading order, blanks folded.
QString reportText(const Session& s, const std::function<void(ReportInput&)>& adjust = {}) {
    // The defaults are set first and adjust runs last, so a row can override any of them,
    // retrieval included.
    ReportInput in;
    in.session = &s;
    in.retrieval = kRetrieval;
    in.created = kCreated;
    if (adjust) adjust(in);
    // Plain reading order and simplified() fold line breaks into single blanks, so a phrase that
    // wraps in the PDF still matches as one string.
    return pdfText(reportPdf(in), false).simplified();
}

} // namespace

// One result per check, with its rule and source; "keine Aussage möglich" says why.
void TestReport::resultPerCheck_data() {
    // The kind is stored as an int and cast back to LimitKind in resultPerCheck.
    QTest::addColumn<int>("limit"); // LimitKind
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("notShown");
    // The cold limit sees three of the 24 sample values over 25 °C and the sample's 120 h pause,
    // so both checks fail and both rules are named.
    QTest::newRow("Kaltwasser, Befunde")
        << int(LimitKind::Cold) << QString()
        << QStringList{"Ergebnis der Prüfungen", "(DIN 1988-200)",
                       "nicht eingehalten – über 25,0 °C: 3 von 24", "(VDI/DVGW 6023)",
                       "nicht eingehalten – längste Pause 120 h"}
        << QStringList{"keine Aussage möglich"};
    // With the storage limit, only the storage outlet check is shown, not the circulation return.
    QTest::newRow("Speicher") << int(LimitKind::Storage) << QString()
                              << QStringList{"Speicheraustritt", "mindestens 60 °C (DVGW W 551)",
                                             "nicht eingehalten – unter 60,0 °C"}
                              << QStringList{"Zirkulationsrücklauf"};
    QTest::newRow("Warmwasser") << int(LimitKind::Warm) << QString()
                                << QStringList{"Zirkulationsrücklauf", "mindestens 55 °C (DVGW W 551)"}
                                << QStringList{"Speicheraustritt"};
    // Without a limit, neither standard may be named anywhere in the report.
    QTest::newRow("kein Grenzwert") << int(LimitKind::None) << QString()
                                    << QStringList{"kein Grenzwert gewählt", "nicht geprüft"}
                                    << QStringList{"DIN 1988-200", "DVGW W 551"};
    // The change column names an edit to the sample, applied in resultPerCheck. "nolog" removes
    // the log, so stagnation cannot be judged.
    QTest::newRow("ohne Log")
        << int(LimitKind::Cold) << "nolog"
        << QStringList{"keine Aussage möglich – kein Log geladen – keine Aussage zur Stagnation"}
        << QStringList{"längste Pause"};
    QTest::newRow("ohne Temperaturen")
        << int(LimitKind::Cold) << "notemp"
        << QStringList{"keine Aussage möglich – keine Temperaturdaten geladen"} << QStringList{"3 von 24"};
    // "daily" relabels the series as daily means. A limit check on means is refused, not computed.
    QTest::newRow("Tageswerte")
        << int(LimitKind::Cold) << "daily"
        << QStringList{"keine Aussage möglich – Mittelwerte – keine Grenzwertprüfung möglich"}
        << QStringList{"von 24 Werten darüber"};
    // "kept" makes every value 18 °C and adds rinses every 12 h, so both checks pass and "nicht
    // eingehalten" must not appear.
    QTest::newRow("Pausen kurz, Kaltwasser eingehalten")
        << int(LimitKind::Cold) << "kept"
        << QStringList{"eingehalten – über 25,0 °C: 0 von 24", "eingehalten – längste Pause"}
        << QStringList{"nicht eingehalten"};
}

void TestReport::resultPerCheck() {
    QFETCH(int, limit);
    QFETCH(QString, change);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, notShown);
    Session s = sampleSession();
    if (change == "nolog") s.data.log.reset();
    if (change == "notemp") s.data.temp.reset();
    // Range "m" with one day label per value turns the hourly series into one of daily values.
    if (change == "daily") {
        s.data.temp->range = QStringLiteral("m");
        for (int i = 0; i < s.data.temp->labels.size(); ++i)
            s.data.temp->labels[i] = QDate(2024, 2, 26).addDays(i).toString(QStringLiteral("dd.MM."));
    }
    // 18.0 lies below the 25 °C limit, so zero of the 24 values exceed it.
    if (change == "kept") {
        for (double& v : s.data.temp->values)
            v = 18.0;
        // A rinse every 12 hours through the whole log.
        for (int i = 0; i < 250; i += 12)
            s.data.log->events.push_back(makeEvent(
                kRetrieval.addSecs(-3600LL * i - 7200).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
                QStringLiteral("Spülung (Intervall)")));
    }
    ZELK_NEEDS_PDFTOTEXT();
    // The int from the row is cast back to the enum that it was stored from.
    const QString text = reportText(s, [&](ReportInput& in) { in.settings.limit.kind = LimitKind(limit); });
    QVERIFY2(!text.isEmpty(), "pdftotext (poppler-utils) fehlt oder scheitert");
    // The failure message adds the first 3000 characters of the text, so the context of a missing
    // phrase shows up in the log.
    for (const QString& t : shown)
        QVERIFY2(text.contains(t), qPrintable(t + "\n" + text.left(3000)));
    for (const QString& t : notShown)
        QVERIFY2(!text.contains(t), qPrintable(t));
}

// What the report covers, every date with its year: labels without one take it from the time of
// retrieval, or from the newest log entry for data from files; the log's own span, and a hint when
// it does not reach back over the statistics.
void TestReport::coverageWithYears_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("shown");
    // With a retrieval time, the hour labels get their year from it. The log's span and its 262
    // entries are printed, and the statistics are said to hold only for the loaded log.
    QTest::newRow("Abruf") << QString()
                           << QStringList{"24 Stunden: 19.03.2024 00:00 – 19.03.2024 23:00",
                                          "Log vom 10.03.2024 03:00 bis 20.03.2024 12:00, 262 Einträge",
                                          "gilt nur für das geladene Log: Log vom 10.03.2024 03:00"};
    // "files" clears the host and the retrieval time, so the source reads as unknown. The year
    // then comes from the newest log entry.
    QTest::newRow("Dateien") << "files"
                             << QStringList{"24 Stunden: 19.03.2024 00:00 – 19.03.2024 23:00",
                                            "unbekannt (aus Dateien geladen)"};
    // "nothing" also drops the log. No year can be found, so the report says the data has no year
    // and prints times without a date.
    QTest::newRow("ohne Log und Abruf")
        << "nothing"
        << QStringList{"24 Stunden: 00:00 – 23:00 (ohne Jahresangabe in den Daten)", "10:00 (ohne Datum)"};
    // "rinse" adds 30 daily rinse labels ending on the retrieval day. The log starts later than
    // they do, so the report points out the shorter log and suggests -MaxLog.
    QTest::newRow("Log kürzer als die Statistik")
        << "rinse"
        << QStringList{"Tage (30 Tage): 20.02.2024 00:00 – 20.03.2024 13:00",
                       "Das Log reicht nur bis 10.03.2024 03:00 zurück, die Statistik bis 20.02.2024 00:00",
                       "-MaxLog im Textmodus"};
    // "newyear" ends the labels on the first day of a year and moves retrieval to that morning, so
    // the December labels take the previous year.
    QTest::newRow("Jahreswechsel") << "newyear"
                                   << QStringList{"Tage (30 Tage): 03.12.2023 00:00 – 01.01.2024 08:00"};
}

void TestReport::coverageWithYears() {
    QFETCH(QString, change);
    QFETCH(QStringList, shown);
    Session s = sampleSession();
    QDateTime retrieval = kRetrieval;
    // An empty host together with an invalid retrieval time is how a session loaded from files
    // looks to the report.
    if (change == "files" || change == "nothing") {
        s.host.clear();
        retrieval = QDateTime();
    }
    if (change == "nothing") s.data.log.reset();
    if (change == "rinse" || change == "newyear") {
        const QDate last = change == "rinse" ? QDate(2024, 3, 20) : QDate(2024, 1, 1);
        RinseRecord r;
        r.mode = QStringLiteral("d");
        // i counts down from 29 to 0, so the 30 labels run from oldest to newest and end on last.
        // Each day gets 2 rinses of 90 s.
        for (int i = 29; i >= 0; --i) {
            r.labels << last.addDays(-i).toString(QStringLiteral("dd.MM."));
            r.counts.push_back(2);
            r.secs.push_back(90);
        }
        s.data.spuel = r;
        // The anchor for the year moves into the new year, so labels from December lie after it
        // and fall back one year.
        if (change == "newyear") retrieval = QDateTime(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC);
    }
    ZELK_NEEDS_PDFTOTEXT();
    const QString text = reportText(s, [&](ReportInput& in) {
        in.retrieval = retrieval;
        in.settings.limit.kind = LimitKind::Cold;
    });
    for (const QString& t : shown)
        QVERIFY2(text.contains(t), qPrintable(t + "\n" + text.left(4000)));
}

// Missing readings, events without a time, skipped rows and a full log are said, with the legend of
// the grey bands.
void TestReport::completeness() {
    Session s = sampleSession();
    // kAbsentTemp and a NaN both count as missing, which leaves "22 von 24 Werten vorhanden, 2
    // fehlen".
    s.data.temp->values[3] = kAbsentTemp;
    s.data.temp->values[4] = std::nan("");
    // "kaputt" cannot be read as a time. The event is counted as one without a time and is kept
    // out of every pause.
    s.data.log->events.push_back(makeEvent(QStringLiteral("kaputt"), QStringLiteral("Fehler: ohne Zeit")));
    // The sample's 262 entries plus this one make 263. Passing that as maxLog marks the log as
    // having reached its limit, which shows as "erreicht (263 Einträge)".
    const int events = int(s.data.log->events.size());
    ZELK_NEEDS_PDFTOTEXT();
    const QString text = reportText(s, [&](ReportInput& in) {
        in.maxLog = events;
        in.skippedRows = 3;
    });
    // pdftotext may set "1 h" without its blank.
    for (const char* t :
         {"22 von 24 Werten vorhanden, 2 fehlen", "Grau hinterlegt im Temperaturverlauf: keine Messung",
          "Ereignisse ohne Zeitangabe 1 (zählen in keiner Pause)", "Beim Import übersprungen 3 Zeilen",
          "Messabstand 1", "Einzelwerte (je ein Messwert)", "erreicht (263 Einträge)"})
        QVERIFY2(text.contains(QString::fromUtf8(t)), t);
}

// Report number, the data's SHA-256 on every page, the settings and the version; the same data from
// its session file gives the same sum, other data another.
void TestReport::traceability() {
    const Session s = sampleSession();
    // The digest is hex SHA-256, so it has 64 characters.
    const QString digest = dataDigest(s);
    QCOMPARE(digest.size(), 64);
    Session back;
    // A round trip through the session JSON must keep the digest, so a report can be matched to
    // its saved session.
    restoreSessionBytes(getSessionJson(s).toUtf8(), back);
    QCOMPARE(dataDigest(back), digest);
    Session changed = s;
    // A change of 0.1 in a single value must already change the digest.
    changed.data.temp->values[0] += 0.1;
    QVERIFY(dataDigest(changed) != digest);

    ReportInput in;
    in.session = &s;
    in.retrieval = kRetrieval;
    in.created = kCreated;
    // maxLog, stagnationHours and the default limit each reappear in the settings block that is
    // checked below.
    in.maxLog = 1000;
    in.settings.stagnationHours = 24;
    // The number is the creation time, written as date digits, a dash and time digits, then the
    // first eight hex digits of the digest in upper case.
    const QString number = reportNumber(kCreated, digest);
    QCOMPARE(number, "20261216-071233-" + digest.left(8).toUpper());
    ZELK_NEEDS_PDFTOTEXT();
    const QString text = pdfText(reportPdf(in));
    // SkipEmptyParts drops the empty piece after the last form feed, so the list holds one entry
    // per page.
    const QStringList pages = text.split('\f', Qt::SkipEmptyParts);
    QVERIFY(pages.size() >= 3);
    // Header and footer are repeated on every page, so each page alone still names the report and
    // its data.
    for (const QString& page : pages) {
        QVERIFY2(page.contains("Hygienebericht Nr. " + number), qPrintable(page));
        QVERIFY2(page.contains("SHA-256 der Daten: " + digest), qPrintable(page));
        QVERIFY(page.contains("Zelk-Statistik "));
    }
    const QString flat = text.simplified();
    for (const QString& t :
         {QStringLiteral("Stagnation: 24 h"), QStringLiteral("Spülmuster: „Spülung“"),
          QStringLiteral("Log-Grenze: 1000 Einträge"), QStringLiteral("Grenzwert: kein Grenzwert"),
          QStringLiteral("Berichtsnummer ") + number, reportlayout::legionellaNote()})
        QVERIFY2(flat.contains(t), qPrintable(t));
}

// Names from controllers and files: cut with "…" in headers and footers, full in the one field,
// control characters shown as "?", bidi controls gone; the footer stays whole on every page.
void TestReport::hostileNames_data() {
    QTest::addColumn<QString>("name");
    // 2000 characters with no blank give a line break nowhere to go.
    QTest::newRow("2000 x X") << QString(2000, QLatin1Char('X'));
    // 12 characters repeated 167 times make 2004 characters that break at words.
    QTest::newRow("2000 Zeichen mit Wörtern") << QStringLiteral("Keller Nord ").repeated(167);
    // ESC, BEL and a newline inside a name.
    QTest::newRow("ESC, BEL, Zeilenumbruch") << QStringLiteral("Keller\x1b[31m Nord\x07\nzweite Zeile");
    // U+202E reverses the reading direction and U+2066 opens an isolate. Neither may reach the
    // text.
    QTest::newRow("U+202E") << QStringLiteral("\u202EKeller Nord\u2066");
}

void TestReport::hostileNames() {
    QFETCH(QString, name);
    const Session plain = sampleSession();
    Session s = plain;
    s.name = name;
    ReportInput in;
    in.session = &s;
    in.retrieval = kRetrieval;
    in.created = kCreated;
    ZELK_NEEDS_PDFTOTEXT();
    const QString text = pdfText(reportPdf(in));
    // The static value survives across the data rows, so the reference report with the plain name
    // is rendered only once, on the first row.
    static int plainPages = 0;
    if (!plainPages) {
        in.session = &plain;
        plainPages = int(pdfText(reportPdf(in)).split('\f', Qt::SkipEmptyParts).size());
    }
    const QStringList pages = text.split('\f', Qt::SkipEmptyParts);
    // The full name takes room in one field, not pages.
    QVERIFY2(pages.size() <= plainPages + 1, qPrintable(QString::number(pages.size())));
    for (int i = 0; i < pages.size(); ++i) {
        const QString page = pages[i];
        const QStringList lines = page.split('\n', Qt::SkipEmptyParts);
        // The footer's two lines close every page, whole: the page count and the date in order.
        QVERIFY2(lines.size() >= 2 && lines[lines.size() - 2].contains(
                                          QStringLiteral("Seite %1 von %2").arg(i + 1).arg(pages.size())),
                 qPrintable(page.right(600)));
        QVERIFY2(lines[lines.size() - 2].contains(QStringLiteral("16.12.2026 07:12")),
                 qPrintable(lines.last()));
        // The digest closes the last line of every page.
        QVERIFY(lines.last().contains("SHA-256 der Daten: "));
    }
    // No control character below U+0020 may be left, apart from the line breaks and form feeds
    // that pdftotext writes itself.
    for (const QChar c : text)
        QVERIFY2(c.unicode() >= 0x20 || c == '\n' || c == '\f', qPrintable(QString::number(c.unicode())));
    QVERIFY(!text.contains(QChar(0x202E)));
    if (name.contains(QChar(0x1b))) QVERIFY(text.contains("Keller?[31m Nord??zweite Zeile"));
    // Names of 2000 or more characters are cut, and the cut is marked with U+2026.
    if (name.size() >= 2000) QVERIFY(text.contains(QChar(0x2026)));
}

void TestReport::labelTimes_data() {
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QDateTime>("anchor");
    // An empty expected string stands for an invalid time.
    QTest::addColumn<QStringList>("expected"); // dd.MM.yyyy HH:mm, empty: no date
    const QDateTime anchor(QDate(2026, 1, 1), QTime(1, 30), Qt::UTC);
    // The anchor is 01:30 on a New Year's Day. The label 23:00 would lie after the anchor on that
    // day, so it goes to the day before, in the old year. 00:00 and 01:00 stay on the anchor's
    // day.
    QTest::newRow("Stunden über Mitternacht")
        << QStringList{"23:00", "00:00", "01:00"} << anchor
        << QStringList{"31.12.2025 23:00", "01.01.2026 00:00", "01.01.2026 01:00"};
    // Day labels without a year resolve the same way: 30.12. and 31.12. in the anchor's year would
    // lie after it, so they take the previous year, at 00:00.
    QTest::newRow("Tage über den Jahreswechsel")
        << QStringList{"30.12.", "31.12.", "01.01."} << anchor
        << QStringList{"30.12.2025 00:00", "31.12.2025 00:00", "01.01.2026 00:00"};
    // Labels from a weekly series carry both a day and a time.
    QTest::newRow("Woche") << QStringList{"31.12. 23:00", "01.01. 00:00"} << anchor
                           << QStringList{"31.12.2025 23:00", "01.01.2026 00:00"};
    // A label with its own year needs no anchor. A month and year gives the first of that month,
    // and a year alone gives the first of January.
    QTest::newRow("mit Jahr, Monate, Jahre")
        << QStringList{"05.03.2024", "02.2025", "2026"} << QDateTime()
        << QStringList{"05.03.2024 00:00", "01.02.2025 00:00", "01.01.2026 00:00"};
    // Without an anchor, labels that lack a year cannot be placed and stay invalid.
    QTest::newRow("ohne Anker") << QStringList{"10:00", "11.03."} << QDateTime() << QStringList{"", ""};
    // Unreadable text and an impossible hour such as 25:00 stay invalid even with an anchor.
    QTest::newRow("unlesbar") << QStringList{"abc", "25:00"} << anchor << QStringList{"", ""};
}

void TestReport::labelTimes() {
    QFETCH(QStringList, labels);
    QFETCH(QDateTime, anchor);
    QFETCH(QStringList, expected);
    // labelTimes returns one time per label, in order. QCOMPARE on the lists also checks that the
    // counts match.
    const std::vector<QDateTime> times = zelk::labelTimes(labels, anchor);
    QStringList got;
    for (const QDateTime& t : times)
        got << (t.isValid() ? t.toString(QStringLiteral("dd.MM.yyyy HH:mm")) : QString());
    QCOMPARE(got, expected);
}

// An existing report stays: the new one gets the time in its name, then a number.
void TestReport::freeReportPath() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bericht.pdf"));
    // A path that is still free comes back unchanged.
    QCOMPARE(zelk::freeReportPath(path, kCreated), path);
    // Opening the QFile for writing creates an empty file, so the path is now taken.
    QFile(path).open(QIODevice::WriteOnly);
    const QString second = zelk::freeReportPath(path, kCreated);
    // The taken name gets the creation time appended as _yyyyMMdd_HHmmss.
    QCOMPARE(second, dir.filePath(QStringLiteral("bericht_20261216_071233.pdf")));
    QFile(second).open(QIODevice::WriteOnly);
    // When that name is taken too, _2 is appended.
    QCOMPARE(zelk::freeReportPath(path, kCreated),
             dir.filePath(QStringLiteral("bericht_20261216_071233_2.pdf")));
}

// A chart that does not fit waits for the next page while the text after it fills this one; the
// operator's fields still close the report.
void TestReport::chartsFillThePage() {
    using namespace reportlayout;
    // The paint callbacks do nothing, because only the placement computed by paginate is checked
    // here.
    const auto paint = [](QPainter&, const QRectF&) {};
    std::vector<Block> blocks;
    blocks.push_back({500, paint});
    Block chart{300, paint};
    chart.floats = true;
    blocks.push_back(chart);
    blocks.push_back({100, paint});
    blocks.push_back({100, paint});
    Block fields{50, paint};
    fields.barrier = true;
    blocks.push_back(fields);
    // Pages are 700 high. The first block of 500 fits. The floating chart of 300 would reach 800,
    // so it waits. The two blocks of 100 follow it and fill the page at 600 and at 700. The
    // barrier of 50 no longer fits. The second page gets the waiting chart first, then the
    // barrier.
    const auto pages = paginate(blocks, 700);
    QCOMPARE(int(pages.size()), 2);
    // Each page entry pairs a block pointer with its vertical offset: 0, 500 and 600 on the first
    // page.
    QCOMPARE(int(pages[0].size()), 3);
    QCOMPARE(pages[0][1].first, &blocks[2]);
    QCOMPARE(pages[0][2].second, 600.0);
    // The waiting chart is placed before the barrier, so the operator's fields stay last.
    QCOMPARE(pages[1][0].first, &blocks[1]);
    QCOMPARE(pages[1][1].first, &blocks[4]);
}

// Data read back from the archive says so, with its period, and lists the archive's gaps; a
// load or files show no such section.
void TestReport::archiveSourceAndGaps_data() {
    QTest::addColumn<QString>("period");
    QTest::addColumn<QStringList>("gaps");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("notShown");
    const QString gap = QStringLiteral("Lücke im Archiv: Einträge zwischen 12.03.2024 10:00 und 15.03.2024 "
                                       "08:00 fehlen – Log übergelaufen oder zu selten abgerufen");
    // A non-empty period marks archive data. The source line names the period, the gaps are
    // listed, and no retrieval time is shown.
    QTest::newRow("archive with a gap")
        << "01.03.2024 bis 20.03.2024" << QStringList{gap}
        << QStringList{"Archiv, 01.03.2024 bis 20.03.2024", "Lücken im Archiv",
                       "Einträge zwischen 12.03.2024 "
                       "10:00 und 15.03.2024"}
        << QStringList{"Zeitpunkt des Abrufs", "Das Archiv kennt in diesem Zeitraum keine Lücke"};
    // An empty gap list still gives the section, with a sentence saying the archive knows no gap
    // in this period.
    QTest::newRow("archive without gap")
        << "01.03.2024 bis 20.03.2024" << QStringList{}
        << QStringList{"Lücken im Archiv", "Das Archiv kennt in diesem Zeitraum keine Lücke"}
        << QStringList{"Einträge zwischen"};
    // An empty period means data loaded from the controller. The retrieval time is shown and there
    // is no archive section.
    QTest::newRow("controller load") << QString() << QStringList{} << QStringList{"Zeitpunkt des Abrufs"}
                                     << QStringList{"Lücken im Archiv", "Archiv, "};
}

void TestReport::archiveSourceAndGaps() {
    QFETCH(QString, period);
    QFETCH(QStringList, gaps);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, notShown);
    const Session s = sampleSession();
    ReportInput in;
    in.session = &s;
    in.retrieval = QDateTime(QDate(2024, 3, 20), QTime(13, 0), Qt::UTC);
    in.archivePeriod = period;
    in.archiveGaps = gaps;
    ZELK_NEEDS_PDFTOTEXT();
    // pdftotext -layout may break a long line; compare with the blanks folded.
    const QString text = pdfText(reportPdf(in)).simplified();
    QVERIFY2(!text.isEmpty(), "pdftotext (poppler-utils) fehlt oder scheitert");
    for (const QString& t : shown)
        QVERIFY2(text.contains(t), qPrintable(t));
    for (const QString& t : notShown)
        QVERIFY2(!text.contains(t), qPrintable(t));
}

void TestReport::listsAndCap() {
    const Session s = sampleSession();
    ReportInput in;
    in.session = &s;
    in.settings.limit.kind = LimitKind::Cold;
    in.retrieval = QDateTime(QDate(2024, 3, 20), QTime(13, 0), Qt::UTC);
    ZELK_NEEDS_PDFTOTEXT();
    const QString text = pdfText(reportPdf(in));
    QVERIFY2(!text.isEmpty(), "pdftotext (poppler-utils) fehlt oder scheitert");

    // The newest 200 error events and a count of the rest.
    int listed = 0;
    // The pattern counts every line with a full date-time followed by "Fehler: Ventil n". The list
    // must stop at 200.
    for (const QString& l : text.split('\n'))
        if (QRegularExpression(
                QStringLiteral("^\\s*\\d\\d\\.\\d\\d\\.2024 \\d\\d:\\d\\d:\\d\\d\\s+Fehler: Ventil \\d+"))
                .match(l)
                .hasMatch())
            ++listed;
    QCOMPARE(listed, 200);
    // The 200 newest of the 250 errors are numbers 249 down to 50.
    QVERIFY(text.contains(QStringLiteral("Fehler: Ventil 249")));
    // The newline fixes where the number ends, so "Ventil 50" is found as a whole number and 49 is
    // found missing.
    QVERIFY(text.contains(QStringLiteral("Fehler: Ventil 50\n")));
    QVERIFY(!text.contains(QStringLiteral("Fehler: Ventil 49\n")));
    // The rest, 250 − 200 = 50, is given as a count.
    QVERIFY(text.contains(QStringLiteral("… und 50 ältere Einträge der Kategorie „Fehler“")));
    // The summary still counts all 250 errors in the category.
    QVERIFY(QRegularExpression(QStringLiteral("Einträge der Kategorie „Fehler“\\s+250\\n"))
                .match(text)
                .hasMatch());

    // The excursion with its extreme and duration, the pause over 72 h with its edges.
    // Every time with its date: the labels "10:00" get theirs from the time of retrieval.
    QVERIFY2(
        QRegularExpression(
            QStringLiteral("1\\s+19\\.03\\.2024 10:00\\s+19\\.03\\.2024 12:00\\s+3\\s+38,5 °C\\s+3\\s?h"))
            .match(text)
            .hasMatch(),
        qPrintable(text.mid(text.indexOf(QStringLiteral("Überschreitungen des")), 900)));
    QVERIFY(text.contains(QStringLiteral("über 25,0 °C: 3 von 24 Werten, längste Phase 3 h")));
    // The pause is measured between two rinses, from end to end, and comes to 120 h.
    QVERIFY2(
        QRegularExpression(QStringLiteral("1\\s+14\\.03\\.2024 23:59 \\(Spülung\\)\\s+19\\.03\\.2024 23:59 "
                                          "\\(Spülung\\)\\s+120\\s?h"))
            .match(text)
            .hasMatch(),
        qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("längste Pause 120 h (14.03.2024 23:59 – 19.03.2024 23:59)")));
}

void TestReport::pagesNumberedOnDevice() {
    const Session s = sampleSession();
    ReportInput in;
    in.session = &s;
    QByteArray pdf;
    // The writer paints into the in-memory buffer, so no file is needed.
    QBuffer buffer(&pdf);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    int pages = 0;
    {
        // The writer is destroyed when the inner scope ends, before pdf is read back. The test
        // relies on the document being complete by then.
        QPdfWriter writer(&buffer);
        pages = paintReport(writer, in);
    }
    QVERIFY(pages >= 3);
    ZELK_NEEDS_PDFTOTEXT();
    const QStringList texts = pdfText(pdf).split('\f', Qt::SkipEmptyParts);
    // The count that paintReport returns must equal the pages in the PDF, so "von n" matches what
    // was actually drawn.
    QCOMPARE(texts.size(), pages);
    for (int i = 0; i < pages; ++i)
        QVERIFY2(texts[i].contains(QStringLiteral("Seite %1 von %2").arg(i + 1).arg(pages)),
                 qPrintable(texts[i]));
    // The operator's fields close the report.
    QVERIFY(texts.last().contains(QStringLiteral("Bemerkungen / Maßnahmen")));
    QVERIFY(texts.last().contains(QStringLiteral("Unterschrift")));
}

void TestReport::withoutSessionFails() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("b.pdf"));
    // A default ReportInput has no session, so writeReport throws and creates no file.
    QVERIFY_THROWS_EXCEPTION(ZelkError, writeReport(file, ReportInput()));
    QVERIFY(!QFileInfo::exists(file));
    const Session s = sampleSession();
    ReportInput in;
    in.session = &s;
    try {
        // A path in a missing folder fails with a message that says the folder does not exist.
        writeReport(dir.filePath(QStringLiteral("fehlt/b.pdf")), in);
        QFAIL("no error");
    } catch (const ZelkError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("Der Ordner existiert nicht.")),
                 qPrintable(e.message()));
    }
}

// The report's charts show its own checks: the limit line with its label on the temperature
// chart, the days of the long pause on the per-day log chart.
void TestReport::chartsShowTheChecks_data() {
    QTest::addColumn<int>("limit"); // LimitKind
    QTest::addColumn<int>("hours");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    // The cold limit is a maximum line. With 72 h, the sample's 120 h pause marks days on the
    // chart.
    QTest::newRow("Kaltwasser, 72 h")
        << int(LimitKind::Cold) << 72 << QStringList{"max. 25,0 °C", "hinterlegt: Tage mit Pause über 72 h"}
        << QStringList{"min. "};
    // Storage draws a minimum line. No pause of the sample reaches 168 h, so no day is marked.
    QTest::newRow("Speicher, 7 Tage") << int(LimitKind::Storage) << 168 << QStringList{"min. 60,0 °C"}
                                      << QStringList{"max. ", "hinterlegt:"};
    // Without a limit, no line is drawn, but pauses over 72 h are still marked.
    QTest::newRow("kein Grenzwert") << int(LimitKind::None) << 72 << QStringList{"hinterlegt: Tage mit Pause"}
                                    << QStringList{"max. ", "min. "};
}

void TestReport::chartsShowTheChecks() {
    QFETCH(int, limit);
    QFETCH(int, hours);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    const Session s = sampleSession();
    ReportInput in;
    in.session = &s;
    in.settings.limit.kind = LimitKind(limit);
    in.settings.stagnationHours = hours;
    in.retrieval = QDateTime(QDate(2024, 3, 20), QTime(13, 0), Qt::UTC);
    // Day mode makes the log chart show one bar per day, which is where the pause days are marked.
    in.charts.logMode = LogMode::Day;
    ZELK_NEEDS_PDFTOTEXT();
    const QString text = pdfText(reportPdf(in));
    QVERIFY2(!text.isEmpty(), "pdftotext (poppler-utils) fehlt oder scheitert");
    for (const QString& t : present)
        QVERIFY2(text.contains(t), qPrintable(t));
    for (const QString& t : absent)
        QVERIFY2(!text.contains(t), qPrintable(t));
}

ZELK_TEST_MAIN(TestReport)
#include "test_report.moc"
