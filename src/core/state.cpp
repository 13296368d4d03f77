/*
 * Gives the one process-wide AppState, created on first use, and resets it while keeping Http and
 * Con.
 */
#include "core/state.h"

namespace zelk {

AppState& st() {
    static AppState s;
    return s;
}

void resetState() {
    ControllerClient* http = st().Http;
    const bool con = st().Con;
    st() = AppState();
    st().Http = http;
    st().Con = con;
}

QLocale userLocale() { return QLocale::system(); }

} // namespace zelk
