// Stand-in application for the Windows launcher tests. The launcher passes no arguments, so the
// behaviour comes from ZELK_PAYLOAD_MODE:
//   quiet:N    no output, exit code N
//   streams:N  "A-out" to stdout, "B-err" to stderr, "C-out" to stdout, exit code N
//   cut        1,501 bytes on stderr whose last character (ü) is split by the box cut, exit 1
//   crash      ends with the status of an access violation (exit status 0xc0000005)
//   flood      3 MiB, alternating between both streams, exit 0
//   probe      argument count, whether standard input is empty, whether it has a console, exit 0
//   wait       creates %ZELK_PAYLOAD_FLAG%.started, waits for %ZELK_PAYLOAD_FLAG%, exit 0
//   hold       opens %ZELK_PAYLOAD_FILE% for writing and shares nothing (as Excel keeps a CSV),
//              then as wait
#include <cstdlib>
#include <string>
#include <windows.h>

namespace {

void put(DWORD which, const std::string& s) {
    const HANDLE h = GetStdHandle(which);
    std::size_t off = 0;
    while (off < s.size()) {
        DWORD n = 0;
        if (!WriteFile(h, s.data() + off, DWORD(s.size() - off), &n, nullptr) || n == 0) ExitProcess(99);
        off += n;
    }
}

int code(const std::string& mode) {
    return std::atoi(mode.substr(mode.find(':') + 1).c_str());
}

bool exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

int main(int argc, char**) {
    const char* env = std::getenv("ZELK_PAYLOAD_MODE");
    const std::string mode = env ? env : "";
    if (mode.rfind("quiet:", 0) == 0) return code(mode);
    if (mode.rfind("streams:", 0) == 0) {
        put(STD_OUTPUT_HANDLE, "A-out\n");
        put(STD_ERROR_HANDLE, "B-err\n");
        put(STD_OUTPUT_HANDLE, "C-out\n");
        return code(mode);
    }
    if (mode == "cut") {
        put(STD_ERROR_HANDLE, std::string(1499, 'x') + "\xC3\xBC");
        return 1;
    }
    if (mode == "crash") {
        // Ends as an access violation does, without a debugger being called in.
        TerminateProcess(GetCurrentProcess(), 0xC0000005);
        return 98;
    }
    if (mode == "flood") {
        const std::string block(64 * 1024, 'f');
        for (int i = 0; i < 48; ++i)
            put(i % 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE, block);
        return 0;
    }
    if (mode == "probe") {
        char c = 0;
        DWORD got = 0;
        const BOOL read = ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &got, nullptr);
        std::string s = "argc=" + std::to_string(argc) + " stdin=" + (read ? std::to_string(got) : "error") +
                        " console=" + (GetConsoleWindow() ? "yes" : "no") + "\n";
        put(STD_OUTPUT_HANDLE, s);
        return 0;
    }
    const char* flagEnv = std::getenv("ZELK_PAYLOAD_FLAG");
    const std::string flag = flagEnv ? flagEnv : "";
    if (mode == "spawn") {
        // Leaves a second copy running that holds the same output, as a program the application
        // opened would, and ends once that copy has started.
        char self[MAX_PATH];
        GetModuleFileNameA(nullptr, self, MAX_PATH);
        SetEnvironmentVariableA("ZELK_PAYLOAD_MODE", "linger");
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessA(self, nullptr, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) return 95;
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        for (int i = 0; i < 2000 && !exists(flag + ".started"); ++i)
            Sleep(10);
        put(STD_OUTPUT_HANDLE, "parent\n");
        return 5;
    }
    if (mode == "linger") {
        CloseHandle(
            CreateFileA((flag + ".started").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        for (int i = 0; i < 3000 && !exists(flag); ++i)
            Sleep(10);
        CloseHandle(
            CreateFileA((flag + ".ended").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        return 0;
    }
    HANDLE held = INVALID_HANDLE_VALUE;
    if (mode == "hold") {
        const char* file = std::getenv("ZELK_PAYLOAD_FILE");
        held = CreateFileA(file ? file : "", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                           nullptr);
        if (held == INVALID_HANDLE_VALUE) return 96;
    }
    if (mode == "wait" || mode == "hold") {
        put(STD_OUTPUT_HANDLE, "waiting\n");
        CloseHandle(
            CreateFileA((flag + ".started").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        for (int i = 0; i < 2000 && !exists(flag); ++i)
            Sleep(10);
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        return 0;
    }
    put(STD_ERROR_HANDLE, "unknown mode\n");
    return 97;
}
