#pragma once
// Nice axis scale and the number texts of all charts.
#include <QString>

namespace zelk {

struct Nice {
    double max;  // axis maximum, a whole multiple of step
    double step; // distance between ticks: 1, 2 or 5 x 10^n
};

// Scale for the largest value mx with about `ticks` intervals (at most ticks + 1). `whole`
// values (counts) never get a step below 1. mx <= 0 gives the scale of mx = 1.
Nice getNice(double mx, int ticks, bool whole = false);
// German chart number: one decimal when step < 1, else none; 15 digits, then half away from zero.
QString fmtNum(double v, double step);
// Tick label: as many decimals as the step has, so each label reads its tick's own value.
QString tickText(double v, double step);

} // namespace zelk
