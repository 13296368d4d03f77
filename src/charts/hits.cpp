/*
 * Finds the hover region of a chart that holds a point, scanning the regions in order, so the
 * first match wins where regions overlap.
 */
#include "charts/hits.h"

namespace zelk {

qsizetype hitIndex(const QList<HitRegion>& regions, const QPointF& pos) {
    for (qsizetype i = 0; i < regions.size(); ++i) {
        const QRectF& b = regions[i].rect;
        // Half-open on both axes: a point on an edge shared by two adjacent regions belongs to
        // only one of them.
        if (pos.x() >= b.left() && pos.x() < b.left() + b.width() && pos.y() >= b.top() &&
            pos.y() < b.top() + b.height())
            return i;
    }
    return -1;
}

QString hitText(const QList<HitRegion>& regions, const QPointF& pos) {
    const qsizetype i = hitIndex(regions, pos);
    return i < 0 ? QString() : regions[i].text;
}

} // namespace zelk
