#pragma once
// Hover lookup in the hit regions that a panel drawing left in st().Hits.
#include "core/state.h"
#include <QPointF>

namespace zelk {

// Text of the first region containing pos (left/top edges included, right/bottom excluded), else "".
QString hitText(const QList<HitRegion>& regions, const QPointF& pos);
QString hitText(const QString& tabKey, const QPointF& pos);

} // namespace zelk
