#pragma once
// The hover regions a chart drawing leaves, and the lookup in them.
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>

namespace zelk {

// One hover rectangle of a chart and its text; a line chart's reading also has its point,
// where the window centres its crosshair.
struct HitRegion {
    QRectF rect;
    QString text;
    std::optional<QPointF> point = std::nullopt;
};

// Text of the first region containing pos (left/top edges included, right/bottom excluded), else "".
QString hitText(const QList<HitRegion>& regions, const QPointF& pos);
// Index of that region, or -1.
qsizetype hitIndex(const QList<HitRegion>& regions, const QPointF& pos);

} // namespace zelk
