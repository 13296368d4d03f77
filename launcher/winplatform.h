#pragma once
// The launcher's system calls on Windows: working folder, the unpacked application folder, the
// child process without a console and its output pipe, and MessageBoxW.
#ifdef _WIN32
#include "launcher/logic.h"

#include <string>

namespace zelk::launcher {

// Name of the program inside the application archive that the launcher starts.
inline constexpr char kWindowsProgram[] = "zelk-statistik.exe";

class WinPlatform : public Platform {
public:
    bool ensureWorkDir(std::string& path, std::string& error) override;
    // Writes beside the target under a name of this process and renames it over the target, so
    // another launcher never sees half a file. A link or junction at the name is refused.
    bool writeFile(const std::string& path, std::string_view data, unsigned mode,
                   std::string& error) override;
    // Unpacks the archive into "App-<stamp>" in dir, only what is missing or differs; nothing
    // is ever deleted. A file in use by a running copy of the same version is left as it is.
    bool installApp(const std::string& dir, std::string_view payload, std::string& appPath,
                    std::string& error) override;
    // Starts path without a console window (CREATE_NO_WINDOW), input from NUL, output and
    // errors into one pipe, and waits until it has ended and the pipe is read.
    RunResult run(const std::string& path) override;
    void messageBox(const std::string& text) override;
};

} // namespace zelk::launcher
#endif
