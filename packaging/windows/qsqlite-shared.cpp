// Built into our SQLite driver plugin for Windows: the program asks the driver that opened its
// archive for this, and calls SQLite on the driver's connection only when the answer is its own
// SQLite's version text - the same address, so the same library, not a copy of it.
#include <sqlite3.h>

extern "C" __declspec(dllexport) const char* zelk_sqlite3_libversion() {
    return sqlite3_libversion();
}
