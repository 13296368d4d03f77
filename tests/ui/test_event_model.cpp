// The event list model under QAbstractItemModelTester while the log page refills it from
// imported logs, filters and a log larger than the list shows.
#include "core/dataset.h"
#include "core/eval.h"
#include "core/session.h"
#include "files/import.h"
#include "support/testmain.h"
#include "ui/eventtablemodel.h"
#include "ui/logpage.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QTest>

using namespace zelk;

// The QAbstractItemModelTester is attached before any refill, so it checks every reset and row
// change the log page makes to the model.
class TestEventModel : public QObject {
    Q_OBJECT

private slots:
    void refillKeepsModelConsistent_data() {
        QTest::addColumn<QString>("fixture"); // file under fixtures/files, "" = a generated log
        QTest::addColumn<int>("generated");   // events of the generated log, 0 = none loaded
        QTest::addColumn<QString>("filter");
        QTest::newRow("no log") << "" << 0 << "";
        QTest::newRow("log csv, quotes and separators in texts") << "log.csv" << 0 << "";
        // The spaces around the word are kept here, and the expected view below is built from the
        // trimmed filter, so the page must trim it as well.
        QTest::newRow("log csv, filter on a quoted word") << "log.csv" << 0 << " wort ";
        QTest::newRow("UTF-16 log, filter on an umlaut") << "log_utf16le.csv" << 0 << "spülung";
        QTest::newRow("filter matches nothing") << "log_utf16le.csv" << 0 << "gibt es nicht";
        QTest::newRow("more events than the list shows") << "" << 6000 << "";
        // Only events with i % 100 == 3 mention the pump: 60 of the 6000, which is fewer than the
        // list caps at.
        QTest::newRow("filter below the cap") << "" << 6000 << "pumpe";
    }
    void refillKeepsModelConsistent() {
        QFETCH(QString, fixture);
        QFETCH(int, generated);
        QFETCH(QString, filter);
        Session session;
        if (!fixture.isEmpty()) {
            QCOMPARE(importKindKey(importFile(QStringLiteral(ZELK_FIXTURES "/files/") + fixture, session)),
                     QString("log"));
        } else if (generated > 0) {
            LogRecord log;
            // The hour cycles through i % 24 with two digits, so event 5 is stamped 05:00:00 and
            // event 29 is stamped 05:00:00 again.
            for (int i = 0; i < generated; ++i)
                log.events.push_back(makeEvent(QString("01.05.2024 %1:00:00").arg(i % 24, 2, 10, QChar('0')),
                                               i % 100 == 3 ? QString("Störung Pumpe %1").arg(i)
                                                            : QString("Spülung %1").arg(i)));
            session.data.log = std::move(log);
        }
        LogPage page(session, [] { return ChartChoices{}; });
        EventTableModel* model = page.model();
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);

        page.fillList();
        page.findChild<QLineEdit*>("tbFilter")->setText(filter);
        // The expected rows come straight from getLogView on the session's log, not from the
        // model, so the two can be compared.
        const auto view = session.data.log ? getLogView(*session.data.log, filter.trimmed())
                                           : std::vector<const EventRecord*>{};
        // The list shows at most LogPage::kMaxListRows rows, even when the filtered view holds
        // more.
        const int shown = int(std::min<size_t>(view.size(), LogPage::kMaxListRows));
        QCOMPARE(model->rowCount(), shown);
        QCOMPARE(model->columnCount(), 3);
        // Checks the first, middle and last rows; with no rows, all three indexes are skipped by
        // the bounds test.
        for (int r : {0, shown / 2, shown - 1}) {
            if (r < 0 || r >= shown) continue;
            const EventRecord* e = view[size_t(r)];
            QCOMPARE(model->data(model->index(r, 0), Qt::DisplayRole).toString(), e->ZeitText);
            QCOMPARE(model->data(model->index(r, 1), Qt::DisplayRole).toString(), e->Kat);
            QCOMPARE(model->data(model->index(r, 2), Qt::DisplayRole).toString(), e->Text);
        }
        // the rows are the model's own: the log may go away behind its back
        const QString firstText = shown > 0 ? view[0]->Text : QString();
        // firstText was copied above because the pointers in view no longer point to a live log
        // after this reset.
        session.data.log.reset();
        if (shown > 0) QCOMPARE(model->data(model->index(0, 2), Qt::DisplayRole).toString(), firstText);
        // Filling again with no log left must empty the model.
        page.fillList();
        QCOMPARE(model->rowCount(), 0);
    }
};

ZELK_TEST_MAIN(TestEventModel)
#include "test_event_model.moc"
