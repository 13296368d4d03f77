// The collective report of many controllers: the overview table on landscape pages, worst first
// and cut to fit, then one portrait page per controller with its figures and check lines.
#include "report/fleetreport.h"
#include "support/testmain.h"

#include "support/hygienesample.h"
#include "support/pdftotext.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace zelk;

namespace {

// Fixed times keep the report text reproducible. The report is created five minutes after
// retrieval.
const QDateTime kRetrieval(QDate(2024, 3, 20), QTime(13, 0), Qt::UTC);
const QDateTime kCreated(QDate(2024, 3, 20), QTime(13, 5), Qt::UTC);

// pages and sizes run in parallel, one entry per page index.
struct Pdf {
    QStringList pages; // pdftotext -layout, one text per page
    QStringList sizes; // "842 x 595" per page
};

// Writes the PDF to a temporary file, runs pdftotext and then pdfinfo on it, and returns whatever
// was filled before any failure. If writing or pdftotext fails, pages stays empty, and the tests
// read that as a missing tool.
Pdf readPdf(const QByteArray& pdf) {
    Pdf out;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("s.pdf"));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(pdf) != pdf.size()) return out;
    f.close();
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {"-layout", file, "-"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return out;
    // pdftotext ends each page with a form feed. SkipEmptyParts drops the empty piece after the
    // last one.
    out.pages = QString::fromUtf8(p.readAllStandardOutput()).split('\f', Qt::SkipEmptyParts);
    // Without a page range, pdfinfo prints the size of the first page only. With -f and -l it
    // prints one size line per page.
    p.start(QStringLiteral("pdfinfo"), {"-f", "1", "-l", "1000", file});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return out;
    // In points, 842 x 595 is A4 landscape and 595 x 842 is A4 portrait.
    static const QRegularExpression size(QStringLiteral("^Page\\s+\\d+ size:\\s+(\\d+) x (\\d+)"));
    for (const QString& l : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
        const auto m = size.match(l);
        if (m.hasMatch()) out.sizes << m.captured(1) + " x " + m.captured(2);
    }
    return out;
}

// A loaded controller with findings (limit, stagnation, errors), one that failed, one never
// checked and one with a name far too long for its column.
FleetSummaries samplePlant() {
    // The cold-water limit drives the expected "Kaltwasser: höchstens 25 °C" line and the three
    // values over 25,0 °C.
    HygieneSettings cold;
    cold.limit.kind = LimitKind::Cold;
    const Session sample = test::hygieneSample(QStringLiteral("Keller Nord"), QStringLiteral("10.0.0.5"));
    FleetSummaries list;
    list << summarize(PlantEntry{QString(), QStringLiteral("10.0.0.5"), QStringLiteral("Heizraum")}, sample,
                      cold, kRetrieval);
    list << failedSummary(PlantEntry{QString(), QStringLiteral("10.0.0.9"), QStringLiteral("Dach")},
                          QStringLiteral("Keine Antwort von 10.0.0.9/zelkid: Verbindung abgelehnt"),
                          kRetrieval);
    // A default summary stands for a controller that was never retrieved, counted as "nicht
    // geprüft".
    ControllerSummary never;
    never.entry = PlantEntry{QStringLiteral("Turnhalle"), QStringLiteral("10.0.0.7"), QString()};
    list << never;
    // An empty session under default settings gives no findings, so it is OK and its page says
    // "Keine Befunde.".
    Session quiet;
    quiet.name = QStringLiteral("Verwaltungsgebäude Ost, zweites Untergeschoss hinter der Werkstatt");
    quiet.host = QStringLiteral("10.0.0.6");
    list << summarize(PlantEntry{}, quiet, HygieneSettings(), kRetrieval);
    return list;
}

} // namespace

class TestFleetReport : public QObject {
    Q_OBJECT
private slots:
    void overviewThenControllers();
    void longTableRunsOn();
    void staleDataWithYears();
};

void TestFleetReport::overviewThenControllers() {
    const FleetSummaries list = samplePlant();
    // The input order is hint, failed, never checked, OK. The ordering check below shows that the
    // report moves the failed controller to the top.
    QCOMPARE(list[0].status, FleetStatus::Hint);
    ZELK_NEEDS_PDFTOTEXT();
    const Pdf pdf = readPdf(fleetReportPdf(list, kCreated));
    QVERIFY2(!pdf.pages.isEmpty(), "pdftotext/pdfinfo (poppler-utils) fehlt oder scheitert");
    // One landscape table page, then four portrait pages, one per controller.
    QCOMPARE(pdf.pages.size(), 5);
    QCOMPARE(pdf.sizes, (QStringList{"842 x 595", "595 x 842", "595 x 842", "595 x 842", "595 x 842"}));
    for (int i = 0; i < pdf.pages.size(); ++i)
        QVERIFY2(pdf.pages[i].contains(QStringLiteral("Seite %1 von 5").arg(i + 1)),
                 qPrintable(pdf.pages[i]));

    // The table: every column, worst first, long texts cut.
    const QString table = pdf.pages[0];
    QVERIFY(table.contains(QStringLiteral("Sammelbericht")));
    QVERIFY2(table.contains(
                 QRegularExpression(QStringLiteral("Fehler: 1\\s+Hinweis: 1\\s+nicht geprüft: 1\\s+OK: 1"))),
             qPrintable(table));
    // Checked word by word, so a heading need not appear as one unbroken run in the layout text.
    for (const QString& column : fleetColumns())
        for (const QString& word : column.split(' '))
            QVERIFY2(table.contains(word), qPrintable(word));
    const int failed = int(table.indexOf(QStringLiteral("10.0.0.9"))),
              hint = int(table.indexOf(QStringLiteral("10.0.0.5"))),
              never = int(table.indexOf(QStringLiteral("10.0.0.7"))),
              ok = int(table.indexOf(QStringLiteral("10.0.0.6")));
    // failed > 0 also proves the address was found, since indexOf returns -1 otherwise. The order
    // is error, hint, never checked, OK.
    QVERIFY(failed > 0 && failed < hint && hint < never && never < ok);
    QVERIFY(table.contains(QStringLiteral("Pause 120 h")));
    QVERIFY(table.contains(QStringLiteral("3 Werte über 25,0 °C")));
    QVERIFY(table.contains(QStringLiteral("Verwaltungsgebäude")));
    // The long name is cut in the table: its start appears, its tail does not, and an ellipsis
    // marks the cut.
    QVERIFY(!table.contains(QStringLiteral("Werkstatt")));
    QVERIFY(table.contains(QStringLiteral("…")));
    // simplified() folds the layout's line breaks and runs of spaces, so the note matches even
    // across lines.
    QVERIFY2(table.simplified().contains(rinseCountNote()), qPrintable(table));

    // A page per controller in the same order, with its check lines.
    QVERIFY(pdf.pages[1].contains(QStringLiteral("Verbindung abgelehnt")));
    QVERIFY(pdf.pages[1].contains(QStringLiteral("Dach")));
    const QString keller = pdf.pages[2];
    QVERIFY(keller.contains(QStringLiteral("Keller Nord")));
    QVERIFY(keller.contains(QStringLiteral("Heizraum")));
    QVERIFY(keller.contains(QStringLiteral("Kaltwasser: höchstens 25 °C – über 25,0 °C: 3 von 24 Werten")));
    QVERIFY(keller.contains(QStringLiteral("Stagnation (72 h): längste Pause 120 h")));
    QVERIFY2(keller.simplified().contains(QStringLiteral("14.03.2024 23:59 – 19.03.2024 23:59")),
             qPrintable(keller));
    QVERIFY(keller.contains(QStringLiteral("Fehlermeldungen in 7 Tagen: %1").arg(list[0].errors7d)));
    QVERIFY(pdf.pages[3].contains(QStringLiteral("Turnhalle")));
    QVERIFY(pdf.pages[3].contains(QStringLiteral("nicht geprüft")));
    QVERIFY(pdf.pages[4].contains(QStringLiteral("Werkstatt"))); // in full on its own page
    QVERIFY(pdf.pages[4].contains(QStringLiteral("Keine Befunde.")));
}

void TestFleetReport::longTableRunsOn() {
    FleetSummaries list;
    // Sixty failed controllers make the table too long for a single landscape page.
    for (int i = 0; i < 60; ++i)
        list << failedSummary(PlantEntry{QString(), QStringLiteral("10.0.1.%1").arg(i + 10), QString()},
                              QStringLiteral("Verbindung abgelehnt"), kRetrieval);
    ZELK_NEEDS_PDFTOTEXT();
    const Pdf pdf = readPdf(fleetReportPdf(list, kCreated));
    QVERIFY2(!pdf.pages.isEmpty(), "pdftotext/pdfinfo (poppler-utils) fehlt oder scheitert");
    // Only table pages are landscape, so counting that size gives the number of table pages.
    const int tablePages = int(pdf.sizes.count(QStringLiteral("842 x 595")));
    QVERIFY(tablePages >= 2);
    QCOMPARE(pdf.pages.size(), tablePages + 60);
    // All the landscape pages come before any controller page.
    QCOMPARE(pdf.sizes.mid(0, tablePages).count(QStringLiteral("842 x 595")), tablePages);
    // i = 59 gives 10.0.1.69. It ends the last table page and also has the last controller page,
    // because rows with equal status keep their input order.
    QVERIFY(pdf.pages[tablePages - 1].contains(QStringLiteral("10.0.1.69")));
    QVERIFY(pdf.pages.last().contains(QStringLiteral("10.0.1.69")));
}

// A controller on a clock of its own: its dates with their year, the reason instead of old figures.
void TestFleetReport::staleDataWithYears() {
    Session old;
    old.name = QStringLiteral("Ärztehaus");
    old.host = QStringLiteral("10.0.0.8");
    RinseRecord rinse;
    // The labels carry no year, while the log event is dated 2024 and "now" is December 2026.
    rinse.labels = QStringList{"01.05. 12:00", "01.05. 13:00"};
    old.data.spuel = rinse;
    LogRecord log;
    log.events.push_back(
        makeEvent(QStringLiteral("01.05.2024 13:52:00"), QStringLiteral("Spülung (Intervall)")));
    old.data.log = log;
    const QDateTime now(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC);
    const FleetSummaries list{summarize(old, HygieneSettings(), now)};
    ZELK_NEEDS_PDFTOTEXT();
    const Pdf pdf = readPdf(fleetReportPdf(list, now));
    // One table page and one controller page. An empty result here also means the tools are
    // missing.
    QVERIFY2(pdf.pages.size() == 2, "pdftotext/pdfinfo (poppler-utils) fehlt oder scheitert");
    QVERIFY2(pdf.pages[0].contains(QStringLiteral("01.05.2024 13:52")), qPrintable(pdf.pages[0]));
    QVERIFY(pdf.pages[0].contains(QStringLiteral("Hinweis")));
    QVERIFY2(pdf.pages[1].contains(QStringLiteral("Uhr der Steuerung weicht ab (01.05.2024 13:52)")),
             qPrintable(pdf.pages[1]));
    // The 24-hour rinse count shows a dash instead of a figure from the old data.
    QVERIFY(pdf.pages[1].contains(QRegularExpression(QStringLiteral("Spülungen 24 h\\s+–"))));
}

ZELK_TEST_MAIN(TestFleetReport)
#include "test_fleetreport.moc"
