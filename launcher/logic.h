#pragma once
// The launcher's sequence, texts and outcome rules, apart from the system calls they need.
// Plain C++ (no Qt): the launcher must be able to report when the application cannot start.
#include <cstddef>
#include <string>
#include <string_view>

namespace zelk::launcher {

inline constexpr char kAppFile[] = "Zelk-Statistik";
inline constexpr char kIconFile[] = "Zelk-Statistik.ico";
inline constexpr char kLogFile[] = "start.log";
inline constexpr unsigned kAppMode = 0700;
inline constexpr unsigned kDataMode = 0600;
#ifdef _WIN32
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif
// Longest part of the captured output that a message box shows, in bytes.
inline constexpr std::size_t kBoxCut = 1500;

struct RunResult {
    enum class Kind {
        Exited,       // ran and ended; code is its exit code
        Signaled,     // ran and was ended by signal number code
        NotStarted,   // the system refused to start it; reason is the system's message
        NotCollected, // its output could not be read to the end; reason is the whole failure text
    };
    Kind kind = Kind::Exited;
    long long code = 0;
    std::string reason;
    std::string output; // standard output and error, in the order of arrival
};

// The system calls of one launcher run. The real one is PosixPlatform (platform.h).
class Platform {
public:
    virtual ~Platform() = default;
    // Creates or checks the working folder; on failure error is "mkdir <path>: <reason>".
    virtual bool ensureWorkDir(std::string& path, std::string& error) = 0;
    // Creates or replaces path with data and the given mode bits; on failure error is
    // "open <path>: <reason>" or "write <path>: <reason>".
    virtual bool writeFile(const std::string& path, std::string_view data, unsigned mode,
                           std::string& error) = 0;
    // Puts the application payload into the working folder dir and names the program to start.
    // By default the payload is the program itself, written as kAppFile; on Windows it is an
    // archive of the application's folder (launcher/archive.h).
    virtual bool installApp(const std::string& dir, std::string_view payload, std::string& appPath,
                            std::string& error);
    // Starts path without arguments and waits until it has ended and its output is read.
    virtual RunResult run(const std::string& path) = 0;
    // Shows an error box captioned "Zelk-Statistik" and waits until it is closed.
    virtual void messageBox(const std::string& text) = 0;
};

// "<nil>", "exit status N", "signal: <description>", "fork/exec <path>: <reason>".
std::string outcomeText(const RunResult& r, const std::string& path);
// The first kBoxCut bytes and " ..." when the text is longer; shorter texts stay whole.
std::string cutForBox(std::string_view text);
// The text a box shows: invalid UTF-8 becomes U+FFFD; a text containing NUL shows as empty.
std::string boxText(std::string_view utf8);
// The box text for a run, or an empty text when no box is due.
std::string runBoxText(const RunResult& r, const std::string& outcome);

// One launcher run: working folder, both payloads, the application, start.log and the box.
// Always returns 0, the launcher's exit code.
int runLauncher(Platform& p, std::string_view app, std::string_view icon);

} // namespace zelk::launcher
