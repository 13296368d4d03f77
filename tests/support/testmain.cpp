/*
 * Flushes every C stream, then on Windows ends the process at once with that code.
 */
#include "support/testmain.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#endif

namespace zelk::test {

int endTestProcess(int code) {
    std::fflush(nullptr);
#ifdef _WIN32
    TerminateProcess(GetCurrentProcess(), UINT(code));
#endif
    return code;
}

} // namespace zelk::test
