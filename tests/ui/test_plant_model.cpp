// The overview's table: its columns, the texts of a checked and an unchecked controller, the
// order worst first and sorting by any column.
#include "support/testmain.h"
#include "ui/plantmodel.h"
#include "ui/plantoverview.h"

#include "core/console.h"
#include "files/settings.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTextDocument>
#include <QtTest>

using namespace zelk;

namespace {

// A checked controller; errors < 0: its load failed.
ControllerSummary checkedOne(const char* name, const char* address, int rinses, int errors,
                             const char* stagnation = "") {
    ControllerSummary s;
    s.entry = {QString::fromUtf8(name), QString::fromUtf8(address), QString()};
    s.retrieved = QDateTime(QDate(2024, 5, 2), QTime(10, 15, 30), Qt::UTC);
    // A failed load sets only the error text; the counts, times and temperatures keep their
    // defaults.
    if (errors < 0) {
        s.error = QStringLiteral("Keine Verbindung zu %1.").arg(s.entry.address);
    } else {
        s.rinses24h = rinses;
        s.errors7d = errors;
        s.lastRinse = QDateTime(QDate(2024, 5, 2), QTime(6, 0), Qt::UTC);
        s.tempMin24h = 18.25;
        s.tempMax24h = 24;
        s.stagnationFinding = QString::fromUtf8(stagnation);
    }
    // The status comes from the same fleetStatus the real code uses, so the expected rows follow
    // from the fields set above.
    s.status = fleetStatus(s);
    return s;
}

// Reads the display text of one column for every row in the model's own order, so on the sort
// proxy it returns the sorted order.
QStringList column(const QAbstractItemModel& m, int col) {
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.index(r, col).data().toString();
    return out;
}

} // namespace

class TestPlantModel : public QObject {
    Q_OBJECT

    PlantTableModel m_model;
    PlantSortModel m_sort;

private slots:
    // Qt Test calls this before every test function, but m_model lives across them, so this only
    // resets the list. Rows that stay listed keep the summaries that earlier tests gave them. The
    // sort proxy is re-attached and put back to worst first each time.
    void init() {
        m_model.setEntries({{QStringLiteral("Neu"), QStringLiteral("10.0.0.9"), QString()},
                            {QStringLiteral("Bad"), QStringLiteral("10.0.0.1"), QString()},
                            {QStringLiteral("alt"), QStringLiteral("10.0.0.2"), QString()},
                            {QStringLiteral("Turm"), QStringLiteral("10.0.0.3"), QStringLiteral("Keller")},
                            {QString(), QStringLiteral("10.0.0.4"), QString()},
                            {QStringLiteral("Aula"), QStringLiteral("10.0.0.5"), QString()}});
        m_model.setSummary(checkedOne("Bad", "10.0.0.1", 5, 0));
        m_model.setSummary(checkedOne("alt", "10.0.0.2", 3, 2));
        m_model.setSummary(checkedOne("Turm", "10.0.0.3", 0, 0, "Pause 81 h"));
        m_model.setSummary(checkedOne("", "10.0.0.4", 0, -1));
        m_model.setSummary(checkedOne("Aula", "10.0.0.5", 12, 0));
        m_sort.setSourceModel(&m_model);
        m_sort.sort(PlantTableModel::Status, Qt::AscendingOrder);
    }

    void columns() {
        // The tester watches m_sort for the rest of this function and turns any broken model rule
        // into a test failure.
        QAbstractItemModelTester tester(&m_sort, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QStringList titles;
        for (int c = 0; c < m_model.columnCount(); ++c)
            titles << m_model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        // Twelve titles, one per column, in the column enum's order; rowTexts relies on that count
        // and order.
        QCOMPARE(titles,
                 QStringList({"Systemname", "Standort", "IP-Adresse", "Status", "Letzte Spülung",
                              "Spülungen 24 h", "Temperatur min/max 24 h", "Fehler 7 Tage", "Stagnation",
                              "Grenzwert", "Abgerufen", "Grenzwert/Stagnation gewählt"}));
        // The rinse count says what it counts.
        QCOMPARE(m_model.headerData(PlantTableModel::Rinses24h, Qt::Horizontal, Qt::ToolTipRole).toString(),
                 rinseCountNote());
    }

    // Each row gives an address and the display text expected for all twelve columns, in header
    // order.
    void rowTexts_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("texts");
        // 18.25 shows as "18,3" with a German decimal comma and one decimal; 24 shows as "24,0".
        // The retrieval time 10:15:30 drops its seconds.
        QTest::newRow("checked")
            << "10.0.0.3"
            << QStringList{
                   "Turm",           "Keller", "10.0.0.3",   "Hinweis",        "02.05.2024 06:00", "0",
                   "18,3 / 24,0 °C", "0",      "Pause 81 h", "kein Grenzwert", "02.05.2024 10:15", ""};
        // Without a name, the name column shows the address. Only the status and the retrieval
        // time are filled; every figure stays empty.
        QTest::newRow("failed") << "10.0.0.4"
                                << QStringList{"10.0.0.4", "", "10.0.0.4", "Fehler",           "", "", "",
                                               "",         "", "",         "02.05.2024 10:15", ""};
        // A row without a summary shows only what the list holds: name, address and the status
        // text.
        QTest::newRow("not checked") << "10.0.0.9" << QStringList{"Neu", "", "10.0.0.9", "nicht geprüft",
                                                                  "",    "", "",         "",
                                                                  "",    "", "",         ""};
    }
    void rowTexts() {
        QFETCH(QString, address);
        QFETCH(QStringList, texts);
        // rowOf gives -1 for an address not in the list, so this guards the index used below.
        const int row = m_model.rowOf(address);
        QVERIFY(row >= 0);
        texts[0] = bidiIsolated(texts[0]); // a name cannot turn the text around it
        QStringList shown;
        for (int c = 0; c < m_model.columnCount(); ++c)
            shown << m_model.index(row, c).data().toString();
        QCOMPARE(shown, texts);
        // The status is a coloured mark beside its text.
        QVERIFY(
            !m_model.index(row, PlantTableModel::Status).data(Qt::DecorationRole).value<QIcon>().isNull());
    }

    void sorting_data() {
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("names");
        // Worst first: Fehler, Hinweis (any case of the name), nicht geprüft, OK.
        QTest::newRow("default") << int(PlantTableModel::Status) << int(Qt::AscendingOrder)
                                 << QStringList{"10.0.0.4", "alt", "Turm", "Neu", "Aula", "Bad"};
        QTest::newRow("status, best first") << int(PlantTableModel::Status) << int(Qt::DescendingOrder)
                                            << QStringList{"Bad", "Aula", "Neu", "Turm", "alt", "10.0.0.4"};
        // The nameless row sorts by the address it shows. "alt" lands between the upper-case
        // names, so case is ignored.
        QTest::newRow("name") << int(PlantTableModel::Name) << int(Qt::AscendingOrder)
                              << QStringList{"10.0.0.4", "alt", "Aula", "Bad", "Neu", "Turm"};
        // Numbers as numbers (12 after 5); the unknown ones first, among them the worst first.
        QTest::newRow("rinses") << int(PlantTableModel::Rinses24h) << int(Qt::AscendingOrder)
                                << QStringList{"10.0.0.4", "Neu", "Turm", "alt", "Bad", "Aula"};
        // Only the values turn around. The unknown rows stay last with Fehler before nicht
        // geprüft, the same worst-first order as in ascending.
        QTest::newRow("rinses, most first") << int(PlantTableModel::Rinses24h) << int(Qt::DescendingOrder)
                                            << QStringList{"Aula", "Bad", "alt", "Turm", "10.0.0.4", "Neu"};
        // alt's 2 errors lead. Among the zeros, Turm (Hinweis) comes before Aula and Bad (OK), and
        // the rows without a count come last.
        QTest::newRow("errors, most first") << int(PlantTableModel::Errors7d) << int(Qt::DescendingOrder)
                                            << QStringList{"alt", "Turm", "Aula", "Bad", "10.0.0.4", "Neu"};
    }
    void sorting() {
        QFETCH(int, col);
        QFETCH(int, order);
        QFETCH(QStringList, names);
        // The name column shows every name isolated, so the expected names are wrapped the same
        // way.
        for (QString& n : names)
            n = bidiIsolated(n);
        m_sort.sort(col, Qt::SortOrder(order));
        QCOMPARE(column(m_sort, PlantTableModel::Name), names);
    }

    // A check moves its row to where its new status belongs; editing the address forgets the check.
    void hostileTextsNeverRich_data();
    void hostileTextsNeverRich();
    void appendNewInOneStep();
    void importText_data();
    void importText();
    void importUpdatesListed();

    void summaryMovesRow() {
        // Without dynamic sorting the proxy would keep its old order after the source changes, and
        // the row would not move.
        m_sort.setDynamicSortFilter(true);
        m_model.setSummary(checkedOne("Neuer Name", "10.0.0.9", 1, -1));
        QCOMPARE(column(m_sort, PlantTableModel::Name).first(), bidiIsolated("10.0.0.4"));
        QCOMPARE(column(m_sort, PlantTableModel::Name).at(1), bidiIsolated("Neuer Name"));
        QCOMPARE(m_model.entries().first().name, "Neuer Name");
        QCOMPARE(m_model.entries().first().location, QString()); // the user's, not the check's
        // A new address counts as another controller, so its row starts as not checked again.
        m_model.replace(m_model.rowOf("10.0.0.9"), {"Neuer Name", "10.0.0.19", "Dach"});
        QCOMPARE(m_model.summary(m_model.rowOf("10.0.0.19")).status, FleetStatus::NotChecked);
        // Changing only the location keeps the address and with it the earlier OK result.
        m_model.replace(m_model.rowOf("10.0.0.1"), {"Bad", "10.0.0.1", "Dach"});
        QCOMPARE(m_model.summary(m_model.rowOf("10.0.0.1")).status, FleetStatus::Ok);
    }

    // Results of an earlier start are shown greyed with their date, never as if fresh; a run marks
    // the row it checks, and after Stopp a row not reached keeps its earlier result greyed or says
    // it was not checked.
    void earlierResultsAndARun() {
        using State = PlantTableModel::RowState;
        m_model.setEntries({}); // rows of the tests before hold their summaries
        // Re-runs the fixture setup on the emptied list, so every row starts from init's summaries
        // only.
        init();
        const auto cell = [&](const char* address, int col, int role = Qt::DisplayRole) {
            return m_model.index(m_model.rowOf(address), col).data(role);
        };
        // Ordinary rows give no foreground colour. A valid ForegroundRole on the name is taken as
        // the greyed look.
        const auto grey = [&](const char* address) {
            return cell(address, PlantTableModel::Name, Qt::ForegroundRole).isValid();
        };
        // With 1 error the earlier result is Hinweis for the unchecked Neu. The later retrieval
        // date makes it easy to tell apart in tooltips.
        ControllerSummary earlier = checkedOne("Alter Name", "10.0.0.9", 2, 1);
        earlier.retrieved = QDateTime(QDate(2026, 12, 15), QTime(5, 30), Qt::UTC);
        // The second earlier result's address is not listed; the row count stays 6, so it adds no
        // row.
        m_model.setEarlierResults({earlier, checkedOne("nicht gelistet", "10.9.9.9", 1, 0)});
        QCOMPARE(m_model.rowCount(), 6);
        QCOMPARE(m_model.state(m_model.rowOf("10.0.0.9")), State::Earlier);
        QCOMPARE(cell("10.0.0.9", PlantTableModel::Status).toString(), "Hinweis");
        QCOMPARE(cell("10.0.0.9", PlantTableModel::Name).toString(), bidiIsolated("Neu")); // the list's name
        QCOMPARE(cell("10.0.0.9", PlantTableModel::Retrieved).toString(), "15.12.2026 05:30");
        QVERIFY(grey("10.0.0.9"));
        for (int col :
             {int(PlantTableModel::Name), int(PlantTableModel::Status), int(PlantTableModel::Stagnation)}) {
            QVERIFY2(cell("10.0.0.9", col, Qt::ToolTipRole)
                         .toString()
                         .contains("Früheres Ergebnis vom 15.12.2026 05:30"),
                     qPrintable(cell("10.0.0.9", col, Qt::ToolTipRole).toString()));
            QVERIFY(cell("10.0.0.9", col, Qt::AccessibleDescriptionRole)
                        .toString()
                        .startsWith("Früheres Ergebnis vom"));
        }
        QVERIFY(!grey("10.0.0.1"));
        QCOMPARE(m_model.results().size(), 6); // five of this start, one earlier

        // A run: everything shown is from before it until checked again.
        m_model.beginCheck();
        // beginCheck greys even the rows checked in this start; fresh results lose their greying
        // only when checked again.
        QVERIFY(grey("10.0.0.1"));
        m_model.setChecking("10.0.0.1");
        m_model.setChecking("10.0.0.4");
        // While it is checked, the status cell says so, and the other cells keep the last figures.
        QCOMPARE(cell("10.0.0.1", PlantTableModel::Status).toString(), "wird geprüft…");
        QCOMPARE(cell("10.0.0.1", PlantTableModel::Rinses24h).toString(), "5"); // the old figures, greyed
        QVERIFY(grey("10.0.0.1"));
        m_model.setSummary(checkedOne("Bad", "10.0.0.1", 7, 0));
        QCOMPARE(cell("10.0.0.1", PlantTableModel::Status).toString(), "OK");
        QCOMPARE(cell("10.0.0.1", PlantTableModel::Rinses24h).toString(), "7");
        QVERIFY(!grey("10.0.0.1"));
        // A result of this run carries no earlier-result tooltip.
        QVERIFY(!cell("10.0.0.1", PlantTableModel::Name, Qt::ToolTipRole).isValid());
        // A row appended during the run can be checked in the same run.
        m_model.append({"Dazu", "10.0.0.30", ""});
        m_model.setChecking("10.0.0.30");

        // Stopp: the one being checked and the ones not started.
        m_model.endCheck({"10.0.0.4", "10.0.0.9", "10.0.0.30"});
        QCOMPARE(cell("10.0.0.4", PlantTableModel::Status).toString(), "Fehler");
        QVERIFY(grey("10.0.0.4"));
        QCOMPARE(cell("10.0.0.9", PlantTableModel::Status).toString(), "Hinweis");
        QVERIFY(grey("10.0.0.9"));
        QCOMPARE(cell("10.0.0.30", PlantTableModel::Status).toString(), "nicht geprüft (abgebrochen)");
        QCOMPARE(m_model.results().size(), 6); // the one never checked has none
        // Empties the list, so the summaries of this run do not carry into the next test's rows.
        m_model.setEntries({});
    }

    // Each row names the limit and the stagnation its next check uses: the controller's own, the
    // defaults when none was chosen, nothing while its name (half of the key) is unknown.
    void chosenSettings_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("shown");
        QTest::newRow("chosen") << "10.0.0.1"
                                << "Kaltwasser: höchstens 25 °C; Stagnation 7 Tage";
        QTest::newRow("custom range") << "10.0.0.2"
                                      << "eigener Bereich: mindestens 20,5 °C; Stagnation 24 h";
        QTest::newRow("defaults") << "10.0.0.3"
                                  << "kein Grenzwert; Stagnation 72 h";
        QTest::newRow("no name yet") << "10.0.0.4"
                                     << "";
    }
    void chosenSettings() {
        QFETCH(QString, address);
        QFETCH(QString, shown);
        // Cold with 168 hours shows as the cold-water limit of 25 °C and "Stagnation 7 Tage".
        HygieneSettings cold;
        cold.limit.kind = LimitKind::Cold;
        cold.stagnationHours = 168;
        HygieneSettings custom;
        // Only a minimum is given, so the text names just "mindestens 20,5 °C".
        custom.limit = *customLimit(20.5, std::nullopt);
        custom.stagnationHours = 24;
        m_model.setChosenSettings({{hygieneSettingsKey("Bad", "10.0.0.1"), cold},
                                   {hygieneSettingsKey("alt", "10.0.0.2"), custom},
                                   {hygieneSettingsKey("Turm", "10.0.0.99"), cold}});
        QCOMPARE(m_model.index(m_model.rowOf(address), PlantTableModel::Chosen).data().toString(), shown);
    }

    // Names and places in German order, numbers in names as numbers; the filter looks at name,
    // location and status only.
    void germanOrderAndFilter() {
        // A model and proxy of its own, so the fixture's rows and sort order play no part here.
        PlantTableModel model;
        PlantSortModel sort;
        sort.setSourceModel(&model);
        model.setEntries({{"Zoo", "10.0.1.1", "Öltank"},
                          {"Ärztehaus", "10.0.1.2", "Keller"},
                          {"Haus 10", "10.0.1.3", ""},
                          {"aula", "10.0.1.4", ""},
                          {"Haus 2", "10.0.1.5", "Ärztezimmer"},
                          {"Bad", "10.0.1.6", "keller Süd"}});
        // One error makes Bad Hinweis. Every other row is unchecked, so the status filter below
        // can single Bad out.
        model.setSummary(checkedOne("Bad", "10.0.1.6", 2, 1)); // Hinweis
        sort.sort(PlantTableModel::Name, Qt::AscendingOrder);
        // Ärztehaus sorts as if starting with A, ahead of aula, regardless of case. "Haus 2" comes
        // before "Haus 10" because the numbers compare as numbers.
        QStringList expected{"Ärztehaus", "aula", "Bad", "Haus 2", "Haus 10", "Zoo"};
        for (QString& n : expected)
            n = bidiIsolated(n);
        QCOMPARE(column(sort, PlantTableModel::Name), expected);
        sort.sort(PlantTableModel::Location, Qt::AscendingOrder);
        // "Haus 10" and "aula" have no location and come first. Their order between them is not
        // checked, so they are cut off.
        QCOMPARE(column(sort, PlantTableModel::Location).mid(2),
                 QStringList({"Ärztezimmer", "Keller", "keller Süd", "Öltank"}));

        // Returns the addresses the filter lets through, sorted, so the result does not depend on
        // the proxy's row order.
        const auto shown = [&](const QString& filter) {
            sort.setFilterText(filter);
            QStringList names;
            for (int r = 0; r < sort.rowCount(); ++r)
                names << sort.index(r, PlantTableModel::Address).data().toString();
            names.sort();
            return names;
        };
        // Case is ignored: "Keller" and "keller Süd" match. "Öltank" does not.
        QCOMPARE(shown("KELLER"), QStringList({"10.0.1.2", "10.0.1.6"}));
        // The surrounding spaces are dropped, and the status text Hinweis is searched.
        QCOMPARE(shown(" hinweis "), QStringList({"10.0.1.6"}));
        // "Ärztehaus" matches within the word, as do both "Haus" rows.
        QCOMPARE(shown("haus"), QStringList({"10.0.1.2", "10.0.1.3", "10.0.1.5"}));
        QCOMPARE(shown("10.0.1"), QStringList()); // the address is not searched
        // An empty filter shows all six rows.
        QCOMPARE(shown("").size(), 6);
    }

    // Data of another time: "–" under 24 h and 7 days, the reason beside them, never old values.
    void staleRow() {
        ControllerSummary s = checkedOne("Turm", "10.0.0.3", 0, 0);
        // -1 counts and empty temperatures mark the 24 h and 7-day figures as unknown; staleReason
        // says why.
        s.rinses24h = -1;
        s.errors7d = -1;
        s.tempMin24h.reset();
        s.tempMax24h.reset();
        s.staleReason = QStringLiteral("Uhr der Steuerung weicht ab (01.05.2024 13:52)");
        s.status = fleetStatus(s);
        m_model.setSummary(s);
        const int row = m_model.rowOf("10.0.0.3");
        const auto cell = [&](int col, int role) { return m_model.index(row, col).data(role).toString(); };
        QCOMPARE(cell(PlantTableModel::Status, Qt::DisplayRole), "Hinweis");
        // The last rinse is a point in time and is still shown.
        QCOMPARE(cell(PlantTableModel::LastRinse, Qt::DisplayRole), "02.05.2024 06:00");
        for (int col : {int(PlantTableModel::Rinses24h), int(PlantTableModel::Temperature24h),
                        int(PlantTableModel::Errors7d)})
            QCOMPARE(cell(col, Qt::DisplayRole), "–");
        for (int col : {int(PlantTableModel::Status), int(PlantTableModel::Rinses24h),
                        int(PlantTableModel::Temperature24h), int(PlantTableModel::Errors7d)})
            QVERIFY2(cell(col, Qt::ToolTipRole).contains(s.staleReason),
                     qPrintable(cell(col, Qt::ToolTipRole)));
    }
};

// Every text the overview's models give for any role, as a view or tooltip would show it: a
// controller's text always appears as it was sent, never as markup, a font or an image.
void TestPlantModel::hostileTextsNeverRich_data() {
    QTest::addColumn<QString>("hostile");
    QTest::newRow("font") << "<font size=7 color=red>ACHTUNG</font>";
    QTest::newRow("local image") << "<img src=\"/pfad/bild.png\">";
    QTest::newRow("endless image") << "<img src=\"/dev/zero\">";
    QTest::newRow("entity") << "&lt;b&gt; fett &amp;";
    QTest::newRow("second line") << "Keine Antwort\n<h1>groß</h1>";
}

void TestPlantModel::hostileTextsNeverRich() {
    QFETCH(QString, hostile);
    // Every text field of one row's summary carries the hostile string, and the status is forced
    // to Fehler. Each cell and tooltip that uses one of these fields is then tested.
    ControllerSummary s = checkedOne("", "10.0.0.9", 1, 0);
    s.entry = {hostile, QStringLiteral("10.0.0.9"), hostile};
    s.error = QStringLiteral("Keine Antwort von 10.0.0.9/zelkid: 500 ") + hostile;
    s.note = hostile;
    s.stagnationFinding = hostile;
    s.stagnationLine = hostile;
    s.limitLine = hostile;
    s.status = FleetStatus::Error;
    m_model.setSummary(s);
    int tips = 0;
    // Both the source model and the sort proxy are read, because the proxy could produce texts of
    // its own.
    for (const QAbstractItemModel* m :
         {static_cast<QAbstractItemModel*>(&m_model), static_cast<QAbstractItemModel*>(&m_sort)}) {
        for (int r = 0; r < m->rowCount(); ++r) {
            for (int c = 0; c < m->columnCount(); ++c) {
                // Every standard role and the first five user roles.
                for (int role = 0; role <= Qt::UserRole + 4; ++role) {
                    const QVariant v = m->index(r, c).data(role);
                    if (v.typeId() != QMetaType::QString) continue;
                    const QString text = v.toString();
                    // Views paint the other roles as plain text; these are shown the way Qt
                    // guesses, and a guess of rich text must show the literal text.
                    if (role != Qt::ToolTipRole && role != Qt::WhatsThisRole && role != Qt::StatusTipRole)
                        continue;
                    // Texts Qt would not guess to be rich are shown as they are.
                    if (!Qt::mightBeRichText(text)) continue;
                    QTextDocument doc;
                    // The plain text of the document as parsed is what a view would show for this
                    // text.
                    doc.setHtml(text);
                    const QString literal = doc.toPlainText();
                    // The escaped start of the hostile string is counted; these hits prove it
                    // reached a tooltip in escaped form.
                    if (text.contains(hostile.left(4).toHtmlEscaped())) ++tips;
                    // If the raw hostile string appears, it must survive the rendering as literal
                    // text, not as markup.
                    QVERIFY2(
                        !text.contains(hostile) || literal.contains(hostile),
                        qPrintable(QStringLiteral("Rolle %1, Spalte %2: %3").arg(role).arg(c).arg(text)));
                    // QTextDocument puts the object replacement character in place of an image, so
                    // none may show up.
                    QVERIFY2(!literal.contains(QChar::ObjectReplacementCharacter), qPrintable(text));
                }
            }
        }
    }
    QVERIFY(tips > 0); // the tooltips were looked at
}

// An import of thousands of rows: one insertion, nothing twice, the address index right after.
void TestPlantModel::appendNewInOneStep() {
    PlantList list;
    for (int i = 0; i < 3000; ++i)
        list.append({QString(), QStringLiteral("10.1.%1.%2").arg(i / 250).arg(i % 250), QString()});
    // One duplicate inside the file and one address already listed; neither may be added.
    list.append({QStringLiteral("doppelt"), QStringLiteral("10.1.0.0"), QString()});
    list.append({QStringLiteral("schon da"), QStringLiteral("10.0.0.1"), QString()});
    QSignalSpy inserted(&m_model, &QAbstractItemModel::rowsInserted);
    const int before = m_model.rowCount();
    // appendNew returns the number of rows it added: 3000 of the 3002 given.
    QCOMPARE(m_model.appendNew(list), 3000);
    // One rowsInserted signal means the whole batch went in as a single insertion.
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(m_model.rowCount(), before + 3000);
    QCOMPARE(m_model.rowOf("10.1.11.249"), before + 2999);
    // The address is looked up with its surrounding spaces ignored.
    QCOMPARE(m_model.rowOf(" 10.0.0.1 "), m_model.rowOf("10.0.0.1"));
    m_model.remove(0);
    QCOMPARE(m_model.rowOf("10.1.11.249"), before + 2998);
    QCOMPARE(m_model.rowOf("10.0.0.9"), -1); // the removed one
    // The same file again adds nothing, since every address is now listed.
    QCOMPARE(m_model.appendNew(list), 0);
}

void TestPlantModel::importText_data() {
    QTest::addColumn<int>("read");
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("updated");
    QTest::addColumn<int>("skipped");
    QTest::addColumn<QString>("text");
    // The count of "schon vorhanden" comes from read minus added minus updated. Here it is 3 - 3 -
    // 0 = 0, and parts that come to zero are left out.
    QTest::newRow("all new") << 3 << 3 << 0 << 0 << "Anlagenliste importiert: 3 Steuerung(en) hinzugefügt.";
    // 4 - 1 - 0 = 3 already listed. One skipped row takes the singular "Zeile".
    QTest::newRow("some listed, one row skipped")
        << 4 << 1 << 0 << 1
        << "Anlagenliste importiert: 1 Steuerung(en) hinzugefügt, 3 schon vorhanden, 1 Zeile übersprungen.";
    // The added count is shown even at 0. Five skipped rows take the plural.
    QTest::newRow("nothing new, rows skipped")
        << 2 << 0 << 0 << 5
        << "Anlagenliste importiert: 0 Steuerung(en) hinzugefügt, 2 schon vorhanden, 5 Zeilen übersprungen.";
    // 5 - 1 - 3 = 1 already listed.
    QTest::newRow("locations typed in a spreadsheet")
        << 5 << 1 << 3 << 0
        << "Anlagenliste importiert: 1 Steuerung(en) hinzugefügt, 3 aktualisiert, 1 schon vorhanden.";
}

void TestPlantModel::importText() {
    QFETCH(int, read);
    QFETCH(int, added);
    QFETCH(int, updated);
    QFETCH(int, skipped);
    QFETCH(QString, text);
    QCOMPARE(plantImportText(read, added, updated, skipped), text);
}

// An import updates listed controllers: the file's name and location win, an empty cell erases
// nothing, and a row's last check stays with its address.
void TestPlantModel::importUpdatesListed() {
    // Gives Turm an OK result, so the test can show that the import keeps it.
    m_model.setSummary(checkedOne("Turm", "10.0.0.3", 2, 0));
    const PlantEntry before = m_model.summary(m_model.rowOf("10.0.0.3")).entry;
    const PlantList file = {{"", "10.0.0.3", "Dach, Raum 4"}, // location typed in
                            {"Schule", "10.0.0.1", ""},       // name from the file
                            {"", "10.0.0.4", ""},             // nothing new: unchanged
                            {"Neu", "10.0.0.77", "Keller"}};  // appended
    QSignalSpy changed(&m_model, &QAbstractItemModel::dataChanged);
    // An unchanged row is neither added nor updated.
    const PlantTableModel::Merged merged = m_model.importEntries(file);
    QCOMPARE(merged.added, 1);
    QCOMPARE(merged.updated, 2);
    // Two dataChanged signals, matching the two updated rows.
    QCOMPARE(changed.count(), 2);
    const int tower = m_model.rowOf("10.0.0.3");
    // The file's empty name leaves the listed name as it was.
    QCOMPARE(m_model.summary(tower).entry, (PlantEntry{before.name, "10.0.0.3", "Dach, Raum 4"}));
    QCOMPARE(m_model.summary(tower).status, FleetStatus::Ok);
    QCOMPARE(m_model.summary(m_model.rowOf("10.0.0.1")).entry.name, "Schule");
    QCOMPARE(m_model.summary(m_model.rowOf("10.0.0.77")).entry, (PlantEntry{"Neu", "10.0.0.77", "Keller"}));
    // The file now matches the list, so a second import updates nothing.
    QCOMPARE(m_model.importEntries(file).updated, 0); // the second time, nothing changes
}

ZELK_TEST_MAIN(TestPlantModel)
#include "test_plant_model.moc"
