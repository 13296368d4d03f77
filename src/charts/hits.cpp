#include "charts/hits.h"

namespace zelk {

QString hitText(const QList<HitRegion>& regions, const QPointF& pos) {
    for (const HitRegion& r : regions) {
        const QRectF& b = r.R;
        if (pos.x() >= b.left() && pos.x() < b.left() + b.width() && pos.y() >= b.top() &&
            pos.y() < b.top() + b.height())
            return r.T;
    }
    return QString();
}

QString hitText(const QString& tabKey, const QPointF& pos) {
    const auto it = st().Hits.constFind(tabKey);
    return it == st().Hits.constEnd() ? QString() : hitText(*it, pos);
}

} // namespace zelk
