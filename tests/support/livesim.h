#pragma once
// A simulated controller on today's clock, without errors in its log: what the check tests load.
#include "tools/zelk-sim/simcontroller.h"

#include <QDateTime>

namespace zelk::test {

inline sim::SimOptions liveSim() {
    sim::SimOptions o;
    o.name = QStringLiteral("Keller Nord");
    o.now = QDateTime::currentDateTime();
    o.noErrors = true;
    o.logSize = 300;
    return o;
}

} // namespace zelk::test
