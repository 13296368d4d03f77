/*
 * Tests hitText, which maps a point to the text of a HitRegion in a list. Rectangles include their
 * left and top edges and exclude their right and bottom edges. A point on a shared edge therefore
 * belongs to the right or lower region. Where regions overlap, the one earlier in the list wins. A
 * miss or an empty list yields an empty string.
 */
#include "charts/hits.h"
#include "support/testmain.h"

#include <QtTest>

using namespace zelk;

class TestHits : public QObject {
    Q_OBJECT
private slots:
    void lookup_data() {
        QTest::addColumn<QPointF>("pos");
        QTest::addColumn<QString>("text");
        // a | b side by side sharing x = 10; c overlaps b and comes later; d below a sharing y = 20.
        QTest::newRow("inside a") << QPointF(5, 5) << "a";
        QTest::newRow("left/top edge included") << QPointF(0, 0) << "a";
        // x = 10 is a's excluded right edge and b's included left edge.
        QTest::newRow("shared vertical edge -> right") << QPointF(10, 5) << "b";
        QTest::newRow("shared horizontal edge -> lower") << QPointF(5, 20) << "d";
        // x = 15 lies in b (10..20) and c (12..30); b comes first in the list.
        QTest::newRow("overlap -> earlier") << QPointF(15, 5) << "b";
        QTest::newRow("only the later one") << QPointF(25, 5) << "c";
        // c spans x 12..30, and its right edge 30 is excluded.
        QTest::newRow("right edge of last excluded") << QPointF(30, 5) << "";
        QTest::newRow("outside") << QPointF(-1, 5) << "";
    }
    void lookup() {
        QFETCH(QPointF, pos);
        QFETCH(QString, text);
        const QList<HitRegion> r{{QRectF(0, 0, 10, 20), QStringLiteral("a")},
                                 {QRectF(10, 0, 10, 20), QStringLiteral("b")},
                                 {QRectF(12, 0, 18, 10), QStringLiteral("c")},
                                 {QRectF(0, 20, 10, 20), QStringLiteral("d")}};
        QCOMPARE(hitText(r, pos), text);
    }

    void noRegions() { QCOMPARE(hitText({}, QPointF(1, 1)), QString()); }
};

ZELK_TEST_APPLESS_MAIN(TestHits)
#include "test_hits.moc"
