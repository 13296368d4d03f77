#pragma once
// Nice axis scale and the number texts of all charts.
#include <QString>

namespace zelk {

struct Nice {
    double max;  // axis maximum, a whole multiple of step
    double step; // distance between ticks
};

// Scale for the largest value mx with about `ticks` intervals; mx <= 0 gives {1.0, 0.25}.
Nice getNice(double mx, int ticks);
// German chart number: one decimal when step < 1, else none; 15 digits, then half away from zero.
QString fmtNum(double v, double step);

} // namespace zelk
