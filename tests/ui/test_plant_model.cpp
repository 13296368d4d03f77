// The overview's table: its columns, the texts of a checked and an unchecked controller, the
// order worst first and sorting by any column.
#include "ui/plantmodel.h"

#include <QAbstractItemModelTester>
#include <QtTest>

using namespace zelk;

namespace {

// A checked controller; errors < 0: its load failed.
ControllerSummary checkedOne(const char* name, const char* address, int rinses, int errors,
                             const char* stagnation = "") {
    ControllerSummary s;
    s.entry = {QString::fromUtf8(name), QString::fromUtf8(address), QString()};
    s.retrieved = QDateTime(QDate(2024, 5, 2), QTime(10, 15, 30), Qt::UTC);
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
    s.status = fleetStatus(s);
    return s;
}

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
        QAbstractItemModelTester tester(&m_sort, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QStringList titles;
        for (int c = 0; c < m_model.columnCount(); ++c)
            titles << m_model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        QCOMPARE(titles, QStringList({"Systemname", "Standort", "IP-Adresse", "Status", "Letzte Spülung",
                                      "Spülungen 24 h", "Temperatur min/max 24 h", "Fehler 7 Tage",
                                      "Stagnation", "Grenzwert", "Abgerufen"}));
    }

    void rowTexts_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("checked")
            << "10.0.0.3"
            << QStringList{
                   "Turm",           "Keller", "10.0.0.3",   "Hinweis",        "02.05.2024 06:00", "0",
                   "18,3 / 24,0 °C", "0",      "Pause 81 h", "kein Grenzwert", "02.05.2024 10:15"};
        QTest::newRow("failed") << "10.0.0.4"
                                << QStringList{"10.0.0.4", "", "10.0.0.4", "Fehler",          "", "", "",
                                               "",         "", "",         "02.05.2024 10:15"};
        QTest::newRow("not checked") << "10.0.0.9"
                                     << QStringList{"Neu", "", "10.0.0.9", "nicht geprüft", "", "", "", "",
                                                    "",    "", ""};
    }
    void rowTexts() {
        QFETCH(QString, address);
        QFETCH(QStringList, texts);
        const int row = m_model.rowOf(address);
        QVERIFY(row >= 0);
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
        QTest::newRow("name") << int(PlantTableModel::Name) << int(Qt::AscendingOrder)
                              << QStringList{"10.0.0.4", "alt", "Aula", "Bad", "Neu", "Turm"};
        // Numbers as numbers (12 after 5); the unknown ones first, among them the worst first.
        QTest::newRow("rinses") << int(PlantTableModel::Rinses24h) << int(Qt::AscendingOrder)
                                << QStringList{"10.0.0.4", "Neu", "Turm", "alt", "Bad", "Aula"};
        QTest::newRow("rinses, most first") << int(PlantTableModel::Rinses24h) << int(Qt::DescendingOrder)
                                            << QStringList{"Aula", "Bad", "alt", "Turm", "10.0.0.4", "Neu"};
        QTest::newRow("errors, most first") << int(PlantTableModel::Errors7d) << int(Qt::DescendingOrder)
                                            << QStringList{"alt", "Turm", "Aula", "Bad", "10.0.0.4", "Neu"};
    }
    void sorting() {
        QFETCH(int, col);
        QFETCH(int, order);
        QFETCH(QStringList, names);
        m_sort.sort(col, Qt::SortOrder(order));
        QCOMPARE(column(m_sort, PlantTableModel::Name), names);
    }

    // A check moves its row to where its new status belongs; editing the address forgets the check.
    void summaryMovesRow() {
        m_sort.setDynamicSortFilter(true);
        m_model.setSummary(checkedOne("Neuer Name", "10.0.0.9", 1, -1));
        QCOMPARE(column(m_sort, PlantTableModel::Name).first(), "10.0.0.4");
        QCOMPARE(column(m_sort, PlantTableModel::Name).at(1), "Neuer Name");
        QCOMPARE(m_model.entries().first().name, "Neuer Name");
        QCOMPARE(m_model.entries().first().location, QString()); // the user's, not the check's
        m_model.replace(m_model.rowOf("10.0.0.9"), {"Neuer Name", "10.0.0.19", "Dach"});
        QCOMPARE(m_model.summary(m_model.rowOf("10.0.0.19")).status, FleetStatus::NotChecked);
        m_model.replace(m_model.rowOf("10.0.0.1"), {"Bad", "10.0.0.1", "Dach"});
        QCOMPARE(m_model.summary(m_model.rowOf("10.0.0.1")).status, FleetStatus::Ok);
    }
};

QTEST_MAIN(TestPlantModel)
#include "test_plant_model.moc"
