// Saving one of the program's own files: the checked writer's reason and any failure thrown on the
// way come back as the result's reason, nothing escapes.
#include "files/result.h"
#include "support/testmain.h"

#include <QtTest>
#include <stdexcept>

using namespace zelk;

class TestResult : public QObject {
    Q_OBJECT
private slots:
    void saveResultCatches_data();
    void saveResultCatches();
    void readKeepsValueBesideProblem();
};

void TestResult::saveResultCatches_data() {
    QTest::addColumn<int>("outcome"); // 0: done, 1: reason given, 2: ZelkError, 3: other exception
    QTest::addColumn<QString>("problem");
    QTest::newRow("done") << 0 << QString();
    QTest::newRow("reason") << 1 << QStringLiteral("Zugriff verweigert");
    QTest::newRow("ZelkError") << 2 << QStringLiteral("Ordner „x“ fehlt\nzweite Zeile");
    QTest::newRow("std::exception") << 3 << QStringLiteral("kaputt");
}

void TestResult::saveResultCatches() {
    QFETCH(int, outcome);
    QFETCH(QString, problem);
    const FileResult<> r = saveResult([&]() -> QString {
        switch (outcome) {
        case 1:
            return problem;
        case 2:
            ZELK_FAIL(problem);
        case 3:
            throw std::runtime_error(problem.toStdString());
        default:
            return QString();
        }
    });
    QCOMPARE(r.ok(), problem.isEmpty());
    QCOMPARE(r.problem(), problem);
}

void TestResult::readKeepsValueBesideProblem() {
    const FileResult<QStringList> read(QStringList{QStringLiteral("a")}, QStringLiteral("einmal darin"));
    QVERIFY(!read.ok());
    QCOMPARE(read.value(), QStringList{QStringLiteral("a")});
    QCOMPARE(FileResult<int>(7).problem(), QString());
}

ZELK_TEST_GUILESS_MAIN(TestResult)
#include "test_result.moc"
