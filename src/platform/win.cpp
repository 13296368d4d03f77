/*
 * Converts between UTF-8 and UTF-16, turns system error codes into text and finds the temporary
 * folder, each directly through Win32 calls.
 */
#ifdef _WIN32
#include "platform/win.h"

#include <windows.h>

namespace zelk::platform {

std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    // The first call passes no buffer and returns the length needed; the second fills a string of
    // exactly that length.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(std::size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

std::string narrow(const std::wstring& utf16) {
    if (utf16.empty()) return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::string windowsMessage(unsigned long code) {
    wchar_t* buf = nullptr;
    const DWORD flags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    DWORD n = FormatMessageW(flags, nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                             reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    // Where the system has no US English text, language 0 lets it choose its own.
    if (n == 0) n = FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::wstring text = n && buf ? std::wstring(buf, n) : std::wstring();
    if (buf) LocalFree(buf);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    return text.empty() ? "error " + std::to_string(code) : narrow(text);
}

std::wstring tempFolder() {
    using Fn = DWORD(WINAPI*)(DWORD, LPWSTR);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    // GetTempPath2W is looked up at run time, so the program still starts on systems that lack it.
    const auto two =
        kernel ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(kernel, "GetTempPath2W")))
               : nullptr;
    wchar_t buf[MAX_PATH + 2] = {};
    const DWORD n = two ? two(MAX_PATH + 1, buf) : GetTempPathW(MAX_PATH + 1, buf);
    // A result above MAX_PATH + 1 is the size needed rather than text written, and it gives an
    // empty path.
    std::wstring t(buf, n <= MAX_PATH + 1 ? n : 0);
    // The size > 3 test keeps a drive root: "C:\" stays as it is.
    if (t.size() > 3 && t.back() == L'\\') t.pop_back();
    return t;
}

} // namespace zelk::platform
#endif
