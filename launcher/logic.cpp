#include "launcher/logic.h"

#include <cstdio>
#include <cstring>

namespace zelk::launcher {
namespace {

std::string signalName(int sig) {
#ifdef _WIN32
    return "signal " + std::to_string(sig); // Windows ends programs with exit codes only
#else
    const char* s = ::strsignal(sig);
    return s ? std::string(s) : "signal " + std::to_string(sig);
#endif
}

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not one.
std::size_t utf8Len(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    std::size_t n;
    unsigned lo = 0x80, hi = 0xBF;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0)
            lo = 0xA0; // no overlong forms
        else if (c == 0xED)
            hi = 0x9F; // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0)
            lo = 0x90;
        else if (c == 0xF4)
            hi = 0x8F; // nothing above U+10FFFF
    } else
        return 0;
    if (i + n > s.size()) return 0;
    if (b(i + 1) < lo || b(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
    return n;
}

#ifdef _WIN32
// Here the application is a folder of files, not one script.
const std::string kUnpackFailed = "Zelk-Statistik konnte nicht entpackt werden:\n";
#else
const std::string kUnpackFailed = "Skript konnte nicht entpackt werden:\n";
#endif

} // namespace

bool Platform::installApp(const std::string& dir, std::string_view payload, std::string& appPath,
                          std::string& error) {
    appPath = dir + kSeparator + kAppFile;
    return writeFile(appPath, payload, kAppMode, error);
}

std::string outcomeText(const RunResult& r, const std::string& path) {
    switch (r.kind) {
    case RunResult::Kind::Exited:
        if (r.code == 0) return "<nil>";
        if (r.code >= 0 && r.code < 65536) return "exit status " + std::to_string(r.code);
        {
            char buf[32];
            std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(r.code));
            return std::string("exit status ") + buf;
        }
    case RunResult::Kind::Signaled:
        return "signal: " + signalName(static_cast<int>(r.code));
    case RunResult::Kind::NotStarted:
        return "fork/exec " + path + ": " + r.reason;
    case RunResult::Kind::NotCollected:
        return r.reason;
    }
    return r.reason;
}

std::string cutForBox(std::string_view text) {
    if (text.size() <= kBoxCut) return std::string(text);
    return std::string(text.substr(0, kBoxCut)) + " ...";
}

std::string boxText(std::string_view s) {
    if (s.find('\0') != std::string_view::npos) return {};
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = utf8Len(s, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(s.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string runBoxText(const RunResult& r, const std::string& outcome) {
    static const std::string failed = "Zelk-Statistik wurde mit einem Fehler beendet:\n\n";
    switch (r.kind) {
    case RunResult::Kind::Exited:
        // Without output the application has as a rule shown its own failure box already.
        if (r.code == 0 || r.output.empty()) return {};
        return failed + cutForBox(r.output);
    case RunResult::Kind::Signaled:
        // A crash is never silent: without output the box names the signal.
        return failed + (r.output.empty() ? outcome : cutForBox(r.output));
    case RunResult::Kind::NotStarted:
    case RunResult::Kind::NotCollected:
        return "Zelk-Statistik konnte nicht gestartet werden:\n" + outcome;
    }
    return {};
}

int runLauncher(Platform& p, std::string_view app, std::string_view icon) {
    std::string dir, error;
    if (!p.ensureWorkDir(dir, error)) {
        p.messageBox("Temporäres Verzeichnis nicht beschreibbar:\n" + error);
        return 0;
    }
    std::string appPath;
    if (!p.installApp(dir, app, appPath, error)) {
        p.messageBox(kUnpackFailed + error);
        return 0;
    }
    // Without its icon file the window shows a default icon (or an older file).
    p.writeFile(dir + kSeparator + kIconFile, icon, kDataMode, error);

    const RunResult r = p.run(appPath);
    const std::string outcome = outcomeText(r, appPath);
    std::string log = "Ergebnis: " + outcome + "\r\n";
    log += r.output;
    p.writeFile(dir + kSeparator + kLogFile, log, kDataMode, error); // a failure here is ignored

    const std::string box = runBoxText(r, outcome);
    if (!box.empty()) p.messageBox(box);
    return 0;
}

} // namespace zelk::launcher
