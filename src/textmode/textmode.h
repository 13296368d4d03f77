#pragma once
#include "startup/params.h"

namespace zelk {

// The text mode (-Konsole): file summary, search or controller flow. Returns the exit code;
// failures propagate to the caller's trap.
int runTextMode(const Params& p);

} // namespace zelk
