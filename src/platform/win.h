#pragma once
// Small Windows helpers that the application and the launcher share: text conversion and the
// system's messages. Plain C++ (no Qt).
#ifdef _WIN32
#include <string>

namespace zelk::platform {

// UTF-8 <-> UTF-16. Invalid UTF-8 becomes U+FFFD; a lone surrogate becomes U+FFFD.
std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& utf16);

// The system's text for an error code, in US English where the system has it, else in its own
// language, without the trailing line break; "error N" when there is none.
std::string windowsMessage(unsigned long code);

// The user's temporary folder: GetTempPath2W where the system has it, else GetTempPathW, without
// the trailing backslash unless it is the root of a drive.
std::wstring tempFolder();

} // namespace zelk::platform
#endif
