// The chart panel: the value beside the pointer and the crosshair of the line chart.
#include "charts/kinds.h"
#include "charts/palette.h"
#include "support/testmain.h"
#include "ui/widgets.h"

#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

using namespace zelk;

namespace {

void moveTo(QWidget* w, QPointF at) {
    QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
    QCoreApplication::processEvents();
}

// Pixels of the crosshair's grey in a column or a row of the panel.
int crossPixels(const QImage& img, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (img.pixelColor(x, y) == QColor(90, 90, 90)) ++n;
    return n;
}

} // namespace

class TestChartPanel : public QObject {
    Q_OBJECT

    Session m_session;

private slots:
    void initTestCase() {
        createPalette();
        TempRecord t;
        for (int i = 0; i < 10; ++i) {
            t.labels << QStringLiteral("%1:00").arg(i + 10);
            t.values.push_back(i == 5 ? -127 : 14 + i * 0.7);
        }
        m_session.data.temp = t;
    }

    void valueBesidePointer() {
        ChartPanel pn(Tab::Temperature, m_session, [] { return ChartChoices{}; });
        pn.resize(800, 400);
        pn.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pn));
        QCoreApplication::processEvents();
        const TempRecord& t = *m_session.data.temp;
        const LineGeometry g = computeLine(800, 400, t.labels, t.values);
        QCOMPARE(pn.hitRegions().size(), 10);
        auto* tip = pn.findChild<QLabel*>(QStringLiteral("tip"));
        QVERIFY(tip && !tip->isVisible());
        const int x2 = int(g.points[2].x()), y2 = int(g.points[2].y());
        const int top = int(g.area.top()) + 2, bottom = int(g.area.bottom()) - 2;
        QCOMPARE(crossPixels(pn.grab().toImage(), x2, top, x2, bottom), 0);

        QSignalSpy spy(&pn, &ChartPanel::hover);
        const QPointF at(g.points[2].x() + 3, g.area.top() + 20);
        moveTo(&pn, at);
        QCOMPARE(spy.last().at(0).toString(), QStringLiteral("12:00: 15,4 °C"));
        QVERIFY(tip->isVisible());
        QCOMPARE(tip->text(), QStringLiteral("12:00: 15,4 °C"));
        QVERIFY(pn.rect().contains(tip->geometry()));
        QVERIFY(QLineF(at, tip->geometry().topLeft()).length() < 40);
        // The crosshair: a thin line through the reading, down the plot and across it.
        const QImage img = pn.grab().toImage();
        QVERIFY(crossPixels(img, x2, top, x2, bottom) > (bottom - top) / 3);
        QVERIFY(crossPixels(img, int(g.area.left()) + 2, y2, int(g.area.right()) - 2, y2) >
                g.area.width() / 3);

        // At the right edge the value flips to the pointer's left and stays inside.
        moveTo(&pn, QPointF(g.points[9].x() - 2, g.area.bottom() - 5));
        QVERIFY(pn.rect().contains(tip->geometry()));
        QVERIFY(tip->geometry().right() < g.points[9].x());

        // A gap has no crosshair; leaving the panel hides the value.
        moveTo(&pn, QPointF(g.points[5].x(), g.area.center().y()));
        QCOMPARE(tip->text(), QStringLiteral("15:00: keine Messung"));
        QCOMPARE(crossPixels(pn.grab().toImage(), x2, top, x2, bottom), 0);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&pn, &leave);
        QVERIFY(!tip->isVisible());
    }
};

ZELK_TEST_MAIN(TestChartPanel)
#include "test_chartpanel.moc"
