// The window "Anlagenübersicht" on its own: the last check of each controller lasts beyond a
// restart, and the results shown leave as the collective report and as CSV. Scripted dialogs and
// simulated controllers on loopback.
#include "charts/logo.h"
#include "charts/palette.h"
#include "core/console.h"
#include "files/plantlist.h"
#include "files/plantresults.h"
#include "files/settings.h"
#include "support/hygienesample.h"
#include "support/pdftotext.h"
#include "support/testmain.h"
#include "support/userfolders.h"
#include "support/widgettest.h"
#include "tools/zelk-sim/simthread.h"
#include "ui/dialogs.h"
#include "ui/plantmodel.h"
#include "ui/plantoverview.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace zelk;
using sim::SimOptions;
using sim::SimThread;
using test::child;
using test::fileBytes;
using test::text;

namespace {

struct Script : WindowDialogs {
    struct Ask {
        QString title, filter, proposed;
    };
    QList<Ask> asked;
    QStringList savePaths, warnings, plains;
    QString askSavePath(const QString& t, const QString& f, const QString& p) override {
        asked.append({t, f, p});
        return savePaths.isEmpty() ? QString() : savePaths.takeFirst();
    }
    QStringList askOpenPaths(const QString&, const QString&) override { return {}; }
    QString askFolder(const QString&) override { return {}; }
    void warn(const QString& t) override { warnings << t; }
    void plain(const QString& t) override { plains << t; }
    std::optional<TempLimit> askCustomLimit(const TempLimit&) override { return std::nullopt; }
    void printPreview(const std::function<void(QPrinter&)>&) override {}
    std::optional<ArchiveSettings> askArchiveSettings(const ArchiveSettings&) override {
        return std::nullopt;
    }
    std::optional<ArchivePick> askArchivePeriod(const std::vector<ArchiveChoice>&) override {
        return std::nullopt;
    }
    std::optional<PlantEntry> askPlantEntry(const QString&, const PlantEntry&) override {
        return std::nullopt;
    }
    QList<bool> confirmAnswers;
    bool confirm(const QString& t, const QString& action) override {
        asked.append({t, action, {}});
        return !confirmAnswers.isEmpty() && confirmAnswers.takeFirst();
    }
    QList<std::optional<TempLimit>> limits;
    QList<std::optional<int>> stagnations;
    std::optional<TempLimit> askPlantLimit(const TempLimit&, int count) override {
        asked.append({QStringLiteral("Grenzwert"), QString::number(count), {}});
        return limits.isEmpty() ? std::nullopt : limits.takeFirst();
    }
    std::optional<int> askPlantStagnation(int, int count) override {
        asked.append({QStringLiteral("Stagnation"), QString::number(count), {}});
        return stagnations.isEmpty() ? std::nullopt : stagnations.takeFirst();
    }
};

// One controller on its own loopback address, its clock on this computer's.
std::unique_ptr<SimThread> simAt(int octet, const QString& name, bool noRinses = false, int delayMs = 0) {
    SimOptions o;
    o.name = name;
    o.now = QDateTime::currentDateTime();
    o.noErrors = true;
    o.noRinses = noRinses;
    o.logSize = 300;
    o.faults.delayAllMs = delayMs;
    return std::make_unique<SimThread>(o, QHostAddress(QStringLiteral("127.0.0.%1").arg(octet)));
}

// Every row's cells as the table shows them, by address.
QMap<QString, QStringList> shownRows(const PlantTableModel& m) {
    QMap<QString, QStringList> rows;
    for (int r = 0; r < m.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m.columnCount(); ++c)
            cells << m.index(r, c).data().toString();
        rows.insert(m.summary(r).entry.address, cells);
    }
    return rows;
}

// The text of a PDF file as pdftotext gives it; empty when that fails.
QString pdfText(const QString& file) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {"-layout", file, "-"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

bool runToEnd(PlantOverview& ov) {
    child<QPushButton>(&ov, "btCheckAll")->click();
    return QTest::qWaitFor([&] { return !ov.checking(); }, 30000);
}

// A plant list whose rows show results from an earlier start: findings, failures, long names and
// places, as a technician's list holds them.
void writeCheckedPlant(const QString& list) {
    const QDateTime at(QDate(2024, 3, 20), QTime(13, 0), Qt::UTC);
    HygieneSettings cold;
    cold.limit.kind = LimitKind::Cold;
    FleetSummaries results;
    PlantList plants;
    const QStringList names{"Verwaltungsgebäude Ost, zweites Untergeschoss hinter der Werkstatt",
                            "Ärztehaus Nord", "Schule Süd", "Kita Sonnenschein"};
    for (int i = 0; i < names.size(); ++i) {
        const QString host = QStringLiteral("127.0.0.%1:8080").arg(90 + i);
        const PlantEntry e{names[i], host, QStringLiteral("Haus %1, Technikraum im Keller").arg(i + 1)};
        plants << e;
        results << summarize(e, test::hygieneSample(names[i], host), i % 2 ? cold : HygieneSettings(), at);
    }
    const PlantEntry gone{QStringLiteral("Hallenbad"), QStringLiteral("127.0.0.99:8080"), QString()};
    plants << gone;
    results << failedSummary(gone, QStringLiteral("Keine Antwort von 127.0.0.99: Verbindung abgelehnt"), at);
    QCOMPARE_EQ(savePlantList(plants, list).problem(), QString());
    QCOMPARE_EQ(savePlantResults(results, plantResultsFile(list)).problem(), QString());
}

std::vector<int> columnWidths(const QTableView* table) {
    std::vector<int> w;
    for (int c = 0; c < table->model()->columnCount(); ++c)
        w.push_back(table->columnWidth(c));
    return w;
}

// Shown, and its columns sized for the width the layout gave the table.
bool shown(PlantOverview& ov) {
    ov.show();
    if (!QTest::qWaitForWindowExposed(&ov)) return false;
    QCoreApplication::processEvents();
    return true;
}

} // namespace

class TestOverviewWindow : public QObject {
    Q_OBJECT

    QTemporaryDir m_cfg, m_out;
    Script m_dlg;

    QString listFile() const { return m_cfg.filePath(QStringLiteral("liste/anlagenliste.json")); }

private slots:
    void initTestCase() {
        test::useOwnUserFolders(m_cfg.filePath("config"), m_cfg.filePath("data"));
        createPalette();
        loadLogo();
    }
    void init() {
        QDir(m_cfg.filePath("liste")).removeRecursively();
        m_dlg = Script();
    }

    // A check, a restart: every row shows what it showed, greyed, with its date; never as if
    // fresh. A check stopped after the restart leaves the rows it did not reach as they were, and
    // a row never checked says it was not.
    void resultsSurviveRestart() {
        const auto nord = simAt(61, QStringLiteral("Anlage Nord"));
        const auto dach = simAt(62, QStringLiteral("Ärztehaus Dach"), true);
        const PlantList plants{
            {QString(), nord->hostPort(), QStringLiteral("Keller")},
            {QString(), dach->hostPort(), QString()},
            {QStringLiteral("Weg"), QStringLiteral("127.0.0.63:%1").arg(nord->port()), QString()}};
        QCOMPARE(savePlantList(plants, listFile()).problem(), QString());

        QMap<QString, QStringList> before;
        {
            PlantOverview ov(m_dlg, listFile());
            ov.show();
            QVERIFY(runToEnd(ov));
            before = shownRows(*ov.model());
            QCOMPARE(before.value(nord->hostPort()).at(PlantTableModel::Status), QString("OK"));
            QCOMPARE(before.value(dach->hostPort()).at(PlantTableModel::Status), QString("Hinweis"));
            for (int r = 0; r < 3; ++r)
                QCOMPARE(ov.model()->state(r), PlantTableModel::RowState::Current);
        }
        QVERIFY(QFile::exists(plantResultsFile(listFile())));

        PlantOverview again(m_dlg, listFile());
        again.show();
        QCOMPARE(text(&again, "lbAnlagen"), QString());
        QCOMPARE(shownRows(*again.model()), before);
        PlantTableModel* m = again.model();
        for (int r = 0; r < m->rowCount(); ++r) {
            QCOMPARE(m->state(r), PlantTableModel::RowState::Earlier);
            QVERIFY(m->index(r, PlantTableModel::Status).data(Qt::ForegroundRole).isValid());
            const QString tip = m->index(r, PlantTableModel::Status).data(Qt::ToolTipRole).toString();
            QVERIFY2(tip.contains("Früheres Ergebnis vom " + overviewStamp(m->summary(r).retrieved)),
                     qPrintable(tip));
        }
        const ControllerSummary& dachRow = m->summary(m->rowOf(dach->hostPort()));
        QCOMPARE(dachRow.entry.name, QString("Ärztehaus Dach"));
        QVERIFY(!dachRow.stagnationFinding.isEmpty());

        // A slow controller, a new one; Stopp while the first ones are asked.
        const auto slow = simAt(64, QStringLiteral("Langsam"), false, 3000);
        QCOMPARE(again.addEntries({{QString(), slow->hostPort(), QString()}}), 1);
        child<QPushButton>(&again, "btCheckAll")->click();
        QTRY_VERIFY(!slow->requestLog().isEmpty());
        QCOMPARE(m->index(m->rowOf(slow->hostPort()), PlantTableModel::Status).data().toString(),
                 QString("wird geprüft…"));
        child<QPushButton>(&again, "btCheckStop")->click();
        QVERIFY(QTest::qWaitFor([&] { return !again.checking(); }, 10000));
        QCOMPARE(m->index(m->rowOf(slow->hostPort()), PlantTableModel::Status).data().toString(),
                 QString("nicht geprüft (abgebrochen)"));
        for (const PlantEntry& e : plants) {
            const int row = m->rowOf(e.address);
            if (m->state(row) == PlantTableModel::RowState::Current) continue; // ended before Stopp
            QCOMPARE(m->state(row), PlantTableModel::RowState::Earlier);
            QCOMPARE(shownRows(*m).value(e.address), before.value(e.address));
        }
    }

    // A damaged results file is named in the status line; the plant list is read all the same,
    // and the next check writes the file anew.
    void damagedResultsLoseNothing() {
        QCOMPARE(
            savePlantList({{QStringLiteral("Halle"), QStringLiteral("127.0.0.65"), QString()}}, listFile())
                .problem(),
            QString());
        QFile f(plantResultsFile(listFile()));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{\"ergebnisse\": [kaputt");
        f.close();
        PlantOverview ov(m_dlg, listFile());
        QVERIFY2(text(&ov, "lbAnlagen").startsWith("Die Ergebnisse der letzten Prüfung („"),
                 qPrintable(text(&ov, "lbAnlagen")));
        QCOMPARE(ov.problem(), text(&ov, "lbAnlagen"));
        QVERIFY(m_dlg.warnings.isEmpty());
        QCOMPARE(ov.model()->rowCount(), 1);
        QCOMPARE(ov.model()->summary(0).entry.name, QString("Halle"));
        QCOMPARE(ov.model()->summary(0).status, FleetStatus::NotChecked);
    }

    // Selected rows get a limit or a stagnation at once, kept per controller as the main window
    // keeps them; the table shows what each controller's next check uses, and "Alle prüfen" uses it.
    void limitsForManyAtOnce() {
        QFile::remove(settingsFile());
        const auto nord = simAt(68, QStringLiteral("Anlage Nord"));
        const auto sued = simAt(69, QStringLiteral("Anlage Süd"));
        const QString refused = QStringLiteral("127.0.0.70:%1").arg(nord->port());
        QCOMPARE(savePlantList({{QString(), nord->hostPort(), QString()},
                                {QString(), sued->hostPort(), QString()},
                                {QString(), refused, QString()}},
                               listFile())
                     .problem(),
                 QString());
        PlantOverview ov(m_dlg, listFile());
        ov.show();
        QVERIFY(runToEnd(ov));
        PlantTableModel* m = ov.model();
        const auto chosen = [&](const QString& address) {
            return m->index(m->rowOf(address), PlantTableModel::Chosen).data().toString();
        };
        QCOMPARE(chosen(nord->hostPort()), QString("kein Grenzwert; Stagnation 72 h"));
        QCOMPARE(chosen(refused), QString()); // its name is not known

        auto* table = child<QTableView>(&ov, "tvAnlagen");
        table->selectAll();
        m_dlg.limits = {TempLimit{LimitKind::Cold, {}, {}}};
        child<QPushButton>(&ov, "btPlantLimit")->click();
        QCOMPARE(m_dlg.asked.last().filter, QString("3"));
        QCOMPARE(text(&ov, "lbAnlagen"),
                 QString("Grenzwert „Kaltwasser: höchstens 25 °C“ für 2 Steuerung(en) gespeichert; 1 ohne "
                         "Systemname übersprungen (erst „Alle prüfen“)."));
        table->clearSelection();
        table->selectRow(ov.sortModel()->mapFromSource(m->index(m->rowOf(sued->hostPort()), 0)).row());
        m_dlg.stagnations = {24};
        child<QPushButton>(&ov, "btPlantStag")->click();
        QCOMPARE(m_dlg.asked.last().filter, QString("1"));
        QCOMPARE(chosen(nord->hostPort()), QString("Kaltwasser: höchstens 25 °C; Stagnation 72 h"));
        QCOMPARE(chosen(sued->hostPort()), QString("Kaltwasser: höchstens 25 °C; Stagnation 24 h"));
        QCOMPARE(readHygieneSettings("Anlage Süd", sued->hostPort()).stagnationHours, 24);

        // The next check of each controller uses its own settings, and its row says which.
        QVERIFY(runToEnd(ov));
        const ControllerSummary& n = m->summary(m->rowOf(nord->hostPort()));
        const ControllerSummary& s = m->summary(m->rowOf(sued->hostPort()));
        QCOMPARE(n.settings.limit.kind, LimitKind::Cold);
        QVERIFY2(n.limitLine.startsWith("Kaltwasser: höchstens 25 °C"), qPrintable(n.limitLine));
        QVERIFY2(n.stagnationLine.startsWith("Stagnation (72 h)"), qPrintable(n.stagnationLine));
        QVERIFY2(s.stagnationLine.startsWith("Stagnation (24 h)"), qPrintable(s.stagnationLine));
        QVERIFY(m->index(m->rowOf(nord->hostPort()), PlantTableModel::Limit).data().toString() !=
                "kein Grenzwert");
    }

    // Enter opens the row under the cursor as a double click does; the filter box narrows the
    // table; ending the program during a check is asked first, and a new check clears old messages.
    void keyboardFilterAndEnding() {
        const auto slow = simAt(78, QStringLiteral("Ärztehaus"), false, 3000);
        QCOMPARE(savePlantList({{QStringLiteral("Ärztehaus"), slow->hostPort(), QStringLiteral("Keller")},
                                {QStringLiteral("Aula"), QStringLiteral("127.0.0.79"), QString()}},
                               listFile())
                     .problem(),
                 QString());
        PlantOverview ov(m_dlg, listFile());
        ov.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ov));
        // Every button whole on the smallest screen the program supports; the texts beside them give way.
        QVERIFY2(ov.minimumSizeHint().width() <= 840,
                 qPrintable(QString::number(ov.minimumSizeHint().width())));
        QStringList opened;
        connect(&ov, &PlantOverview::openController, this, [&](const QString& a) { opened << a; });
        auto* table = child<QTableView>(&ov, "tvAnlagen");
        ov.sortModel()->sort(PlantTableModel::Name, Qt::AscendingOrder);
        table->setFocus();
        table->setCurrentIndex(ov.sortModel()->index(1, 0));
        QTest::keyClick(table, Qt::Key_Return);
        QCOMPARE(opened, QStringList{"127.0.0.79"}); // "Aula" after "Ärztehaus"
        // Arrow keys move inside the table, Tab leaves it.
        QTest::keyClick(table, Qt::Key_Up);
        QCOMPARE(table->currentIndex().row(), 0);
        QTest::keyClick(table, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != table);

        auto* filter = child<QLineEdit>(&ov, "tbAnlagenFilter");
        QTest::keyClicks(filter, "keller");
        QCOMPARE(ov.sortModel()->rowCount(), 1);
        filter->clear();
        QCOMPARE(ov.sortModel()->rowCount(), 2);

        child<QLabel>(&ov, "lbAnlagen")->setText("eine alte Meldung");
        child<QPushButton>(&ov, "btCheckAll")->click();
        QCOMPARE(text(&ov, "lbAnlagen"), QString());
        QVERIFY(ov.checking());
        m_dlg.confirmAnswers = {false, true};
        QVERIFY(!ov.mayEnd());
        QVERIFY2(m_dlg.asked.last().title.startsWith("„Alle prüfen“ läuft noch (Prüfe "),
                 qPrintable(m_dlg.asked.last().title));
        QCOMPARE(m_dlg.asked.last().filter, QString("Beenden"));
        QVERIFY(ov.checking());
        QVERIFY(ov.mayEnd());
        ov.stopCheck();
        QVERIFY(QTest::qWaitFor([&] { return !ov.checking(); }, 10000));
        QVERIFY(ov.mayEnd()); // nothing running: nothing to ask
        QCOMPARE(m_dlg.asked.size(), 2);
    }

    // "Nur Fehler/Hinweise erneut prüfen" asks only the controllers whose result is Fehler or
    // Hinweis; the others keep their result, greyed as from before this check.
    void recheckOnlyProblems() {
        const auto ok = simAt(80, QStringLiteral("Gut"));
        const auto hint = simAt(81, QStringLiteral("Ohne Spülung"), true);
        const QString refused = QStringLiteral("127.0.0.82:%1").arg(ok->port());
        QCOMPARE(savePlantList({{QString(), ok->hostPort(), QString()},
                                {QString(), hint->hostPort(), QString()},
                                {QString(), refused, QString()}},
                               listFile())
                     .problem(),
                 QString());
        PlantOverview ov(m_dlg, listFile());
        ov.show();
        auto* again = child<QPushButton>(&ov, "btCheckProblems");
        QCOMPARE(again->text(), QString("Nur Fehler/Hinweise erneut prüfen"));
        QVERIFY(!again->isEnabled()); // nothing checked yet
        QVERIFY(runToEnd(ov));
        QVERIFY(again->isEnabled());
        const qsizetype okAsked = ok->requestLog().size(), hintAsked = hint->requestLog().size();
        again->click();
        QCOMPARE(text(&ov, "lbCheck"), QString("Prüfe 1 von 2..."));
        QVERIFY(QTest::qWaitFor([&] { return !ov.checking(); }, 30000));
        QCOMPARE(ok->requestLog().size(), okAsked);
        QVERIFY(hint->requestLog().size() > hintAsked);
        PlantTableModel* m = ov.model();
        QCOMPARE(m->state(m->rowOf(ok->hostPort())), PlantTableModel::RowState::Earlier);
        QCOMPARE(m->state(m->rowOf(hint->hostPort())), PlantTableModel::RowState::Current);
        QCOMPARE(m->state(m->rowOf(refused)), PlantTableModel::RowState::Current);
        QCOMPARE(m->summary(m->rowOf(refused)).status, FleetStatus::Error);
    }

    // After a check the results shown leave as the text mode's collective report and as a CSV
    // file of every column; a file that cannot be written is said as the main window says it.
    void reportAndCsvOfTheResults() {
        const auto formula = simAt(66, QStringLiteral("=SUMME(1;2)"));
        const auto dach = simAt(67, QStringLiteral("Ärztehaus Dach"), true);
        QCOMPARE(savePlantList({{QString(), formula->hostPort(), QStringLiteral("Keller")},
                                {QString(), dach->hostPort(), QStringLiteral("+Dach")}},
                               listFile())
                     .problem(),
                 QString());
        PlantOverview ov(m_dlg, listFile());
        ov.show();
        auto* report = child<QPushButton>(&ov, "btSammelbericht");
        auto* csv = child<QPushButton>(&ov, "btErgebnisCsv");
        QCOMPARE(report->text(), QString("Sammelbericht (PDF)..."));
        QCOMPARE(csv->text(), QString("Ergebnis als CSV..."));
        QVERIFY(!report->isEnabled() && !csv->isEnabled()); // nothing checked yet
        QVERIFY(runToEnd(ov));
        QVERIFY(report->isEnabled() && csv->isEnabled());

        const QString pdf = m_out.filePath("sammelbericht.pdf");
        m_dlg.savePaths = {pdf};
        report->click();
        QCOMPARE(m_dlg.asked.last().filter, QString("PDF-Dokument (*.pdf)|*.pdf"));
        QVERIFY(m_dlg.asked.last().proposed.startsWith("Sammelbericht_"));
        QCOMPARE(text(&ov, "lbAnlagen"), "Sammelbericht gespeichert: " + QDir::toNativeSeparators(pdf));
        QVERIFY(fileBytes(pdf).startsWith("%PDF"));
        QVERIFY(fileBytes(pdf).contains("pdfaid:part"));

        const QString file = m_out.filePath("ergebnis.csv");
        m_dlg.savePaths = {file};
        csv->click();
        QCOMPARE(text(&ov, "lbAnlagen"), "Ergebnis gespeichert: " + QDir::toNativeSeparators(file));
        const QByteArray bytes = fileBytes(file);
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QStringList lines = QString::fromUtf8(bytes.mid(3)).split("\r\n");
        QCOMPARE(lines.size(), 4); // header, two rows, the end of the last line
        QCOMPARE(lines[0], QString("Systemname;Standort;IP-Adresse;Status;Letzte Spülung;Spülungen 24 h;"
                                   "Temperatur min/max 24 h;Fehler 7 Tage;Stagnation;Grenzwert;Abgerufen;"
                                   "Grenzwert/Stagnation gewählt;Meldung"));
        // Worst first, as the table shows them; every text guarded against formulas.
        QVERIFY2(lines[1].startsWith("Ärztehaus Dach;'+Dach;" + dach->hostPort() + ";Hinweis;–;0;"),
                 qPrintable(lines[1]));
        QVERIFY2(lines[2].startsWith("\"'=SUMME(1;2)\";Keller;" + formula->hostPort() + ";OK;"),
                 qPrintable(lines[2]));
        const PlantTableModel* m = ov.model();
        const int row = m->rowOf(dach->hostPort());
        QVERIFY(lines[1].contains(";" + m->index(row, PlantTableModel::Stagnation).data().toString() + ";"));
        QVERIFY(lines[1].contains(";" + m->index(row, PlantTableModel::Retrieved).data().toString() + ";"));

        // A folder that is not there: the message as every save shows it, no line of success.
        m_dlg.savePaths = {m_out.filePath("fehlt/bericht.pdf"), m_out.filePath("fehlt/ergebnis.csv")};
        report->click();
        csv->click();
        QCOMPARE(m_dlg.plains.size(), 2);
        QVERIFY2(m_dlg.plains[0].startsWith("Der Sammelbericht konnte nicht gespeichert werden"),
                 qPrintable(m_dlg.plains[0]));
        QVERIFY2(m_dlg.plains[1].contains("kann nicht geschrieben werden"), qPrintable(m_dlg.plains[1]));
        QCOMPARE(text(&ov, "lbAnlagen"), "Ergebnis gespeichert: " + QDir::toNativeSeparators(file));

        ZELK_NEEDS_PDFTOTEXT();
        const QString t = pdfText(pdf);
        QVERIFY2(!t.isEmpty(), "pdftotext (poppler-utils) fehlt oder scheitert");
        for (const char* e : {"Sammelbericht", "2 Steuerungen", "Ärztehaus Dach", "=SUMME(1;2)"})
            QVERIFY2(t.contains(QString::fromUtf8(e)),
                     qPrintable(QString::fromUtf8(e) + "\n---\n" + t.left(3000)));
    }
    // At 1600 px every column is there without scrolling sideways: the columns take the width of
    // their contents, the long names and places give way first, the last column takes the rest.
    void columnsFitTheWidth() {
        writeCheckedPlant(listFile());
        PlantOverview ov(m_dlg, listFile());
        ov.resize(1600, 1000);
        QVERIFY(shown(ov));
        auto* table = child<QTableView>(&ov, "tvAnlagen");
        QCOMPARE(table->horizontalScrollBar()->maximum(), 0);
        const QFontMetrics fm(table->font()), hfm(table->horizontalHeader()->font());
        const QAbstractItemModel* m = table->model();
        for (int c = 0; c < m->columnCount(); ++c) {
            const QString title = m->headerData(c, Qt::Horizontal).toString();
            QVERIFY2(table->columnWidth(c) > hfm.horizontalAdvance(title), qPrintable(title));
            // The free texts may give way (which of them depends on the font); times, counts and
            // states stay whole.
            if (c == PlantTableModel::Name || c == PlantTableModel::Location ||
                c == PlantTableModel::Stagnation || c == PlantTableModel::Limit ||
                c == PlantTableModel::Chosen)
                continue;
            for (int r = 0; r < m->rowCount(); ++r)
                QVERIFY2(table->columnWidth(c) > fm.horizontalAdvance(m->index(r, c).data().toString()),
                         qPrintable(m->index(r, c).data().toString()));
        }
        // The longest name gave way so that the rest fits.
        int widestName = 0;
        for (int r = 0; r < m->rowCount(); ++r)
            widestName = std::max(widestName,
                                  fm.horizontalAdvance(m->index(r, PlantTableModel::Name).data().toString()));
        QVERIFY(table->columnWidth(PlantTableModel::Name) < widestName);
    }

    // Size, sort order and a column widened by hand are there again after a restart; the other
    // columns still follow their contents.
    void viewSurvivesRestart() {
        writeCheckedPlant(listFile());
        std::vector<int> widths;
        {
            PlantOverview ov(m_dlg, listFile());
            ov.resize(780, 560);
            QVERIFY(shown(ov));
            auto* table = child<QTableView>(&ov, "tvAnlagen");
            table->sortByColumn(PlantTableModel::Address, Qt::DescendingOrder);       // a click on its title
            table->horizontalHeader()->resizeSection(PlantTableModel::Location, 333); // dragged
            QCoreApplication::processEvents();
            widths = columnWidths(table);
            ov.close();
        }
        QVERIFY(QFile::exists(plantViewStateFile(listFile())));
        PlantOverview again(m_dlg, listFile());
        QVERIFY(shown(again));
        auto* table = child<QTableView>(&again, "tvAnlagen");
        QCOMPARE(again.size(), QSize(780, 560));
        QCOMPARE(table->horizontalHeader()->sortIndicatorSection(), int(PlantTableModel::Address));
        QCOMPARE(table->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(again.sortModel()->index(0, PlantTableModel::Address).data().toString(),
                 QString("127.0.0.99:8080"));
        QCOMPARE(table->columnWidth(PlantTableModel::Location), 333);
        widths.pop_back(); // the last column fills what is left
        std::vector<int> now = columnWidths(table);
        now.pop_back();
        QCOMPARE(now, widths);
        QCOMPARE(text(&again, "lbAnlagen"), QString());
    }

    // A damaged or foreign file of the window's state gives the defaults without a word; the
    // plant list and its results are read as always.
    void damagedViewStateGivesDefaults_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("cut off") << QByteArray("{\"breite\": 780, \"hoehe\": 5");
        QTest::newRow("foreign") << QByteArray("[1, 2, 3]");
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe{\"breite\"", 11);
        QTest::newRow("values out of range")
            << QByteArray("{\"breite\": -780, \"hoehe\": 1e12, \"spalten\": {\"Standort\": 1e9, "
                          "\"Status\": \"breit\", \"Systemname\": 2.5}, \"sortierung\": 3, "
                          "\"absteigend\": \"ja\"}");
        QTest::newRow("unknown column") << QByteArray("{\"sortierung\": \"Postleitzahl\", \"absteigend\": "
                                                      "true, \"spalten\": {\"Postleitzahl\": 400}}");
        QTest::newRow("too large") << QByteArray(200 * 1024, ' ') + QByteArray("{\"breite\": 780}");
    }
    void damagedViewStateGivesDefaults() {
        QFETCH(QByteArray, content);
        writeCheckedPlant(listFile());
        std::vector<int> widths;
        QSize size;
        {
            PlantOverview fresh(m_dlg, listFile());
            QVERIFY(shown(fresh));
            widths = columnWidths(child<QTableView>(&fresh, "tvAnlagen"));
            size = fresh.size();
        }
        QVERIFY(!QFile::exists(plantViewStateFile(listFile())));
        QFile f(plantViewStateFile(listFile()));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(content), content.size());
        f.close();

        PlantOverview ov(m_dlg, listFile());
        QVERIFY(shown(ov));
        auto* table = child<QTableView>(&ov, "tvAnlagen");
        QCOMPARE(ov.size(), size);
        QCOMPARE(columnWidths(table), widths);
        QCOMPARE(table->horizontalHeader()->sortIndicatorSection(), int(PlantTableModel::Status));
        QCOMPARE(table->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
        QCOMPARE(text(&ov, "lbAnlagen"), QString());
        QCOMPARE(ov.model()->rowCount(), 5);
        QCOMPARE(ov.model()->results().size(), 5);
        QVERIFY(m_dlg.warnings.isEmpty());
        QCOMPARE(fileBytes(plantViewStateFile(listFile())), content);
    }
};

ZELK_TEST_MAIN(TestOverviewWindow)
#include "test_overviewwindow.moc"
