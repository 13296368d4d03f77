#pragma once
// The hover regions a chart drawing leaves, and the lookup in them.
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

namespace zelk {

// One hover rectangle of a chart and its text.
struct HitRegion {
    QRectF rect;
    QString text;
};

// Text of the first region containing pos (left/top edges included, right/bottom excluded), else "".
QString hitText(const QList<HitRegion>& regions, const QPointF& pos);

} // namespace zelk
