#pragma once
// The per-user working folder "Zelk-Statistik" under the temporary folder. Plain C++ (no Qt):
// the launcher shares it with the application.
#include <string>

namespace zelk::platform {

// $XDG_RUNTIME_DIR when set and a folder, else $TMPDIR when set, else /tmp.
std::string tempRoot();
// tempRoot() + "/Zelk-Statistik"
std::string workDirPath();

// Creates the working folder (mode 0700, missing parents too) or checks the existing one.
// A folder that is a symbolic link, belongs to another user or is writable by group or others
// is refused, so nobody else can place files that we later run or trust.
// On failure returns false and sets error to "mkdir <path>: <reason>".
bool ensureWorkDir(std::string& path, std::string& error);
bool ensureDir(const std::string& path, std::string& error);

} // namespace zelk::platform
