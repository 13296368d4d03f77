/*
 * Windows side of the launcher. It replaces files by writing a private temporary file and renaming
 * it over the target, and it unpacks the application archive into a folder named by the archive's
 * stamp, writing only files whose bytes differ. It starts the unpacked program with its input from
 * NUL and its output and errors in one pipe, which it reads while polling for the program's end.
 * It shows failures in a message box. installApp relies on sameContent and writeFile, and run
 * relies on quoteArgument.
 */
#ifdef _WIN32
#include "launcher/winplatform.h"

#include "launcher/archive.h"
#include "platform/tempdir.h"
#include "platform/win.h"
#include "platform/winhandle.h"

#include <algorithm>
#include <cstdint>
#include <vector>
#include <windows.h>

namespace zelk::launcher {
namespace {

using platform::narrow;
using platform::widen;
using platform::windowsMessage;

using platform::Handle;

// WriteFile may write fewer bytes than asked, so it loops on the rest. Each call is capped at 1
// GiB so the count fits a DWORD, and a write of zero bytes counts as failure so the loop cannot
// spin forever.
bool writeAll(HANDLE h, std::string_view data) {
    while (!data.empty()) {
        DWORD done = 0;
        const DWORD chunk = DWORD(std::min<std::size_t>(data.size(), std::size_t(1) << 30));
        if (!WriteFile(h, data.data(), chunk, &done, nullptr) || done == 0) return false;
        data.remove_prefix(done);
    }
    return true;
}

bool isReparsePoint(const std::wstring& path) {
    // A missing file gives INVALID_FILE_ATTRIBUTES and counts as no reparse point, so a target
    // that does not exist yet passes.
    const DWORD attr = GetFileAttributesW(path.c_str());
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Does the file at path hold exactly data? Read with full sharing: a running program may hold it.
bool sameContent(const std::wstring& path, std::string_view data) {
    Handle h(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!h.valid()) return false;
    LARGE_INTEGER size{};
    // A size mismatch answers false before any read. So does a file that cannot be opened, which
    // makes the caller write it.
    if (!GetFileSizeEx(h.get(), &size) || std::uint64_t(size.QuadPart) != data.size()) return false;
    std::vector<char> buf(1 << 16);
    std::size_t at = 0;
    while (at < data.size()) {
        DWORD got = 0;
        // A read of zero bytes before all of data is compared means the file shrank meanwhile, so
        // the contents are not the same.
        if (!ReadFile(h.get(), buf.data(), DWORD(buf.size()), &got, nullptr) || got == 0) return false;
        // Only the bytes just read are compared. For example, 100,000 bytes come in as 65,536 and
        // then 34,464.
        if (data.substr(at, got) != std::string_view(buf.data(), got)) return false;
        at += got;
    }
    return true;
}

std::string toNative(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// Quoted by the rules that CommandLineToArgvW and the C runtime read back.
std::wstring quoteArgument(const std::wstring& arg) {
    // An argument with no blank, tab, newline or quote stays bare. An empty one still gets quoted
    // as "" so it is not dropped.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t slashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        // Backslashes are doubled only before a quote, with one more added to escape the quote
        // itself. For example, a\"b becomes "a\\\"b".
        out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, L'\\');
    return out + L"\"";
}

} // namespace

bool WinPlatform::ensureWorkDir(std::string& path, std::string& error) {
    return platform::ensureWorkDir(path, error);
}

bool WinPlatform::writeFile(const std::string& path, std::string_view data, unsigned, std::string& error) {
    const std::wstring target = widen(path);
    if (isReparsePoint(target)) {
        error = "open " + path + ": is a reparse point (link or junction)";
        return false;
    }
    // A name of this process's own: no other launcher opens it.
    const std::wstring tmp = target + L"." + std::to_wstring(GetCurrentProcessId()) + L".neu";
    Handle h(
        CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) {
        error = "open " + path + ": " + windowsMessage(GetLastError());
        return false;
    }
    // The data is flushed to disk before the rename, so the name never points at a file whose
    // contents are still in cache.
    bool ok = writeAll(h.get(), data) && FlushFileBuffers(h.get());
    // The error is taken before the handle closes, since the close can change GetLastError.
    DWORD err = ok ? 0 : GetLastError();
    // The handle was opened with no sharing, so it must be closed before MoveFileExW can move the
    // file.
    h.reset();
    if (ok && !MoveFileExW(tmp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        err = GetLastError();
        ok = false;
    }
    if (!ok) {
        DeleteFileW(tmp.c_str());
        error = "write " + path + ": " + windowsMessage(err);
    }
    return ok;
}

bool WinPlatform::installApp(const std::string& dir, std::string_view payload, std::string& appPath,
                             std::string& error) {
    std::vector<ArchiveEntry> entries;
    std::string why;
    // The folder is named before unpacking so that an unpack error can name it. Each distinct
    // payload stamp gets its own folder.
    const std::string folder = dir + "\\App-" + archiveStamp(payload);
    if (!readArchive(payload, entries, why)) {
        error = "unpack " + folder + ": " + why;
        return false;
    }
    // appPath is set before any file is written, so it holds the path even when a later step
    // fails.
    appPath = folder + "\\" + kWindowsProgram;
    if (!platform::ensureDir(folder, error)) return false;
    for (const ArchiveEntry& e : entries) {
        const std::string path = folder + "\\" + toNative(e.path);
        if (e.folder) {
            if (!platform::ensureDir(path, error)) return false;
            continue;
        }
        const std::wstring w = widen(path);
        // An identical file is skipped, so a copy of this version that is already running keeps
        // its files untouched.
        if (sameContent(w, e.data)) continue;
        // A file directly in folder has its last backslash at folder.size(), so only files in
        // subfolders create a parent.
        if (const std::size_t slash = path.rfind('\\'); slash > folder.size()) {
            if (!platform::ensureDir(path.substr(0, slash), error)) return false;
        }
        if (!writeFile(path, e.data, kAppMode, error)) {
            // Another start of this version may have written it meanwhile and run it already.
            if (sameContent(w, e.data)) continue;
            return false;
        }
    }
    return true;
}

RunResult WinPlatform::run(const std::string& path) {
    RunResult r;
    const auto notStarted = [&r](DWORD err) {
        r.kind = RunResult::Kind::NotStarted;
        r.reason = windowsMessage(err);
        return r;
    };
    // The pipe and NUL are created inheritable; the read end is then made non-inheritable.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readRaw = nullptr, writeRaw = nullptr;
    if (!CreatePipe(&readRaw, &writeRaw, &inherit, 0)) return notStarted(GetLastError());
    Handle readEnd(readRaw), writeEnd(writeRaw);
    // Only the child's ends are inherited.
    SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);
    Handle nul(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                           0, nullptr));
    if (!nul.valid()) return notStarted(GetLastError());

    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nul.get();
    si.hStdOutput = writeEnd.get();
    si.hStdError = writeEnd.get();
    const std::wstring program = widen(path);
    std::wstring cmd = quoteArgument(program);
    PROCESS_INFORMATION pi{};
    // The program is passed by name, so the command line needs only its quoted path as argv[0].
    if (!CreateProcessW(program.c_str(), cmd.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &si, &pi))
        return notStarted(GetLastError());
    Handle process(pi.hProcess), thread(pi.hThread);
    // Our copies go, so the pipe ends when the application (and whatever it passed them to) ends.
    writeEnd.reset();
    nul.reset();

    // The output is read while the application runs and what is left once it has ended. Waiting
    // for the end of the pipe instead would wait for every process that inherited it as well (a
    // program the application opened, or under Wine the desktop process it started).
    std::vector<char> buf(1 << 16);
    bool readFailed = false;
    const auto drain = [&] {
        while (!readFailed) {
            DWORD available = 0;
            // Only what is already in the pipe is read, so ReadFile never blocks on a write end
            // that another process still holds.
            if (!PeekNamedPipe(readEnd.get(), nullptr, 0, nullptr, &available, nullptr)) {
                const DWORD err = GetLastError();
                // ERROR_BROKEN_PIPE means every writer has closed its end, which is the normal end
                // of output.
                if (err == ERROR_BROKEN_PIPE) return;
                readFailed = true;
                r.kind = RunResult::Kind::NotCollected;
                r.reason = "read " + path + ": " + windowsMessage(err);
                return;
            }
            if (available == 0) return;
            DWORD got = 0;
            if (!ReadFile(readEnd.get(), buf.data(), std::min<DWORD>(available, DWORD(buf.size())), &got,
                          nullptr)) {
                readFailed = true;
                r.kind = RunResult::Kind::NotCollected;
                r.reason = "read " + path + ": " + windowsMessage(GetLastError());
                return;
            }
            r.output.append(buf.data(), got);
        }
    };
    for (;;) {
        // After each wait of at most 50 ms the pipe is drained, including once after the process
        // ended, so output written just before exit is collected.
        const DWORD waited = WaitForSingleObject(process.get(), 50);
        drain();
        if (waited == WAIT_OBJECT_0) break;
        if (waited != WAIT_TIMEOUT) {
            r.kind = RunResult::Kind::NotCollected;
            r.reason = "wait " + path + ": " + windowsMessage(GetLastError());
            return r;
        }
    }
    // A read failure keeps the NotCollected result and skips the exit code.
    if (r.kind == RunResult::Kind::NotCollected) return r;
    DWORD code = 0;
    if (!GetExitCodeProcess(process.get(), &code)) {
        r.kind = RunResult::Kind::NotCollected;
        r.reason = "wait " + path + ": " + windowsMessage(GetLastError());
        return r;
    }
    r.kind = RunResult::Kind::Exited;
    // The exit code is an unsigned DWORD, so a code such as 0xC0000005 stays positive when
    // widened.
    r.code = static_cast<long long>(code);
    return r;
}

void WinPlatform::messageBox(const std::string& raw) {
    const std::string text = boxText(raw);
    // A text with NUL cannot be shown: the box keeps its caption and icon without it.
    const bool none = text.empty() && !raw.empty();
    const std::wstring w = widen(text);
    MessageBoxW(nullptr, none ? nullptr : w.c_str(), L"Zelk-Statistik", MB_ICONERROR);
}

} // namespace zelk::launcher
#endif
