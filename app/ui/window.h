#pragma once
#include "app/frame/params.h"

namespace zelk {

// Builds the main window, runs it until the user closes it; returns the exit code.
// Needs a QApplication.
int runWindow(const Params& p);

} // namespace zelk
