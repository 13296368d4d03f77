#include "charts/hits.h"

namespace zelk {

QString hitText(const QList<HitRegion>& regions, const QPointF& pos) {
    for (const HitRegion& r : regions) {
        const QRectF& b = r.rect;
        if (pos.x() >= b.left() && pos.x() < b.left() + b.width() && pos.y() >= b.top() &&
            pos.y() < b.top() + b.height())
            return r.text;
    }
    return QString();
}

} // namespace zelk
