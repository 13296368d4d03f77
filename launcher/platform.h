#pragma once
// The launcher's system calls on POSIX: working folder, payload files, the child process
// with its output pipe, and message boxes through zenity, kdialog or xmessage.
#include "launcher/logic.h"

#include <string>
#include <vector>

namespace zelk::launcher {

class PosixPlatform : public Platform {
public:
    bool ensureWorkDir(std::string& path, std::string& error) override;
    bool writeFile(const std::string& path, std::string_view data, unsigned mode, std::string& error) override;
    RunResult run(const std::string& path) override;
    void messageBox(const std::string& text) override;
};

// The first absolute folder of PATH that holds an executable file of that name, or "".
// Relative entries (and the empty one, the current folder) are never searched.
std::string findOnPath(const std::string& name);

// Makes sure descriptors 0, 1 and 2 are open (on /dev/null), so that no pipe or file that
// the launcher opens later takes their place.
void ensureStandardDescriptors();

} // namespace zelk::launcher
