#pragma once
// The launcher's system calls on POSIX: working folder, payload files, the child process
// with its output pipe, and message boxes through zenity, kdialog or xmessage.
#include "launcher/logic.h"

#include <map>
#include <string>
#include <vector>

namespace zelk::launcher {

// Once ensureWorkDir has checked the working folder, files in it are reached through the
// folder's descriptor, never again by its name: in a root that others can write to, the name
// may have been swapped for someone else's folder since. Other paths are used as given.
class PosixPlatform : public Platform {
public:
    PosixPlatform() = default;
    PosixPlatform(const PosixPlatform&) = delete;
    PosixPlatform& operator=(const PosixPlatform&) = delete;
    ~PosixPlatform() override;

    bool ensureWorkDir(std::string& path, std::string& error) override;
    // Writes a file beside the target under a name of its own and renames it over the target,
    // so another launcher that writes or runs the same name at the same time never sees a
    // half-written file, and a running program is never opened for writing.
    bool writeFile(const std::string& path, std::string_view data, unsigned mode,
                   std::string& error) override;
    // Runs the very file this launcher wrote under path (even when another start has replaced
    // the name since), started through its descriptor; any other path is opened first.
    RunResult run(const std::string& path) override;
    void messageBox(const std::string& text) override;

private:
    struct Place {
        int dir;          // the working folder's descriptor, or AT_FDCWD
        std::string name; // relative to dir
    };
    Place place(const std::string& path) const;

    int m_dirFd = -1;
    std::string m_dirPath;
    std::map<std::string, int> m_written; // path -> read-only descriptor of what was written there
};

// The first absolute folder of PATH that holds an executable file of that name, or "".
// Relative entries (and the empty one, the current folder) are never searched.
std::string findOnPath(const std::string& name);

// Makes sure descriptors 0, 1 and 2 are open (on /dev/null), so that no pipe or file that
// the launcher opens later takes their place.
void ensureStandardDescriptors();

} // namespace zelk::launcher
