#include "charts/scale.h"

#include "core/numfmt.h"

#include <algorithm>
#include <cmath>

namespace zelk {

Nice getNice(double mx, int ticks, bool whole) {
    if (ticks <= 0) ticks = 5;
    if (!(mx > 0) || !std::isfinite(mx)) mx = 1;
    const double raw = mx / ticks;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    // Steps of 1, 2 or 5 x 10^n only: a step of 2.5 would need labels like 7,5 between whole
    // ones. One interval more than asked keeps the top of the scale close to the data.
    double step = 10 * mag;
    for (double f : {1.0, 2.0, 5.0}) {
        if (std::ceil(mx / (f * mag) - 1e-9) <= ticks + 1) {
            step = f * mag;
            break;
        }
    }
    if (whole && step < 1) step = 1;
    return {std::ceil(mx / step - 1e-9) * step, step};
}

QString fmtNum(double v, double step) {
    return fmtFixed(v, step < 1 ? 1 : 0, kGermanDecimalPoint);
}

QString tickText(double v, double step) {
    int decimals = 0;
    if (step > 0 && step < 1) decimals = std::min(6, int(std::ceil(-std::log10(step) - 1e-9)));
    return fmtFixed(v, decimals, kGermanDecimalPoint);
}

} // namespace zelk
