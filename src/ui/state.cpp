/*
 * Holds the window's single AppState, built on the first call, and resets it to start values while
 * keeping Http.
 */
#include "ui/state.h"

#include "net/client.h"

namespace zelk {

AppState& st() {
    static AppState s;
    return s;
}

void resetState() {
    AppState& s = st();
    s.session.clear();
    s.scan = ScanControl();
    s.Busy = false;
    s.Scanning = false;
    for (auto& hits : s.Hits) hits.clear();
    if (s.Http) s.Http->resetQuitting();
}

} // namespace zelk
