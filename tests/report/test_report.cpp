// The hygiene report from a hand-made session: lists, the cap on error events, page numbers.
#include "report/report.h"

#include "core/errors.h"
#include "support/hygienesample.h"

#include <QBuffer>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace zelk;

namespace {

QString pdfText(const QByteArray& pdf) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("b.pdf"));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(pdf) != pdf.size()) return QString();
    f.close();
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {"-layout", file, "-"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

Session sampleSession() {
    return test::hygieneSample(QStringLiteral("Keller Nord"), QStringLiteral("10.0.0.5"));
}

} // namespace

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
};

// Data read back from the archive says so, with its period, and lists the archive's gaps; a
// load or files show no such section.
void TestReport::archiveSourceAndGaps_data() {
    QTest::addColumn<QString>("period");
    QTest::addColumn<QStringList>("gaps");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("notShown");
    const QString gap = QStringLiteral("Lücke im Archiv: Einträge zwischen 12.03.2024 10:00 und 15.03.2024 "
                                       "08:00 fehlen – Log übergelaufen oder zu selten abgerufen");
    QTest::newRow("archive with a gap")
        << "01.03.2024 bis 20.03.2024" << QStringList{gap}
        << QStringList{"Archiv, 01.03.2024 bis 20.03.2024", "Lücken im Archiv",
                       "Einträge zwischen 12.03.2024 "
                       "10:00 und 15.03.2024"}
        << QStringList{"Zeitpunkt des Abrufs", "Das Archiv kennt in diesem Zeitraum keine Lücke"};
    QTest::newRow("archive without gap")
        << "01.03.2024 bis 20.03.2024" << QStringList{}
        << QStringList{"Lücken im Archiv", "Das Archiv kennt in diesem Zeitraum keine Lücke"}
        << QStringList{"Einträge zwischen"};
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
    const QString text = pdfText(reportPdf(in));
    QVERIFY2(!text.isEmpty(), "pdftotext (poppler-utils) fehlt oder scheitert");

    // The newest 200 error events and a count of the rest.
    int listed = 0;
    for (const QString& l : text.split('\n'))
        if (QRegularExpression(
                QStringLiteral("^\\s*\\d\\d\\.\\d\\d\\.2024 \\d\\d:\\d\\d:\\d\\d\\s+Fehler: Ventil \\d+"))
                .match(l)
                .hasMatch())
            ++listed;
    QCOMPARE(listed, 200);
    QVERIFY(text.contains(QStringLiteral("Fehler: Ventil 249")));
    QVERIFY(text.contains(QStringLiteral("Fehler: Ventil 50\n")));
    QVERIFY(!text.contains(QStringLiteral("Fehler: Ventil 49\n")));
    QVERIFY(text.contains(QStringLiteral("… und 50 ältere Einträge der Kategorie „Fehler“")));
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
    QBuffer buffer(&pdf);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    int pages = 0;
    {
        QPdfWriter writer(&buffer);
        pages = paintReport(writer, in);
    }
    QVERIFY(pages >= 3);
    const QStringList texts = pdfText(pdf).split('\f', Qt::SkipEmptyParts);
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
    QVERIFY_THROWS_EXCEPTION(ZelkError, writeReport(file, ReportInput()));
    QVERIFY(!QFileInfo::exists(file));
    const Session s = sampleSession();
    ReportInput in;
    in.session = &s;
    try {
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
    QTest::newRow("Kaltwasser, 72 h")
        << int(LimitKind::Cold) << 72 << QStringList{"max. 25,0 °C", "hinterlegt: Tage mit Pause über 72 h"}
        << QStringList{"min. "};
    QTest::newRow("Speicher, 7 Tage") << int(LimitKind::Storage) << 168 << QStringList{"min. 60,0 °C"}
                                      << QStringList{"max. ", "hinterlegt:"};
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
    in.charts.logMode = LogMode::Day;
    const QString text = pdfText(reportPdf(in));
    QVERIFY2(!text.isEmpty(), "pdftotext (poppler-utils) fehlt oder scheitert");
    for (const QString& t : present)
        QVERIFY2(text.contains(t), qPrintable(t));
    for (const QString& t : absent)
        QVERIFY2(!text.contains(t), qPrintable(t));
}

QTEST_MAIN(TestReport)
#include "test_report.moc"
