#include "charts/scale.h"

#include "core/numfmt.h"

#include <cmath>

namespace zelk {

Nice getNice(double mx, int ticks) {
    if (!(mx > 0) || ticks <= 0) return {1.0, 0.25};
    const double raw = mx / ticks;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    const double factor = raw / mag;
    double f;
    if (factor <= 1)
        f = 1;
    else if (factor <= 2)
        f = 2;
    else if (factor <= 2.5)
        f = 2.5;
    else if (factor <= 5)
        f = 5;
    else
        f = 10;
    const double step = f * mag;
    return {std::ceil(mx / step) * step, step};
}

QString fmtNum(double v, double step) {
    return fmtFixed(v, step < 1 ? 1 : 0, kGermanDecimalPoint);
}

} // namespace zelk
