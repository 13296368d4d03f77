// Zelk-Statistik.exe, the portable program for Windows: unpacks the embedded application folder
// into the working folder, runs the application without a console, records the outcome in
// start.log and reports failures in a message box.
#include "launcher/logic.h"
#include "launcher/winplatform.h"

#include <string_view>
#include <windows.h>

namespace {

// Resource ids of the payloads (launcher.rc): the application archive and the icon file.
constexpr int kAppResource = 2;
constexpr int kIconResource = 3;

std::string_view resource(int id) {
    const HRSRC r = FindResourceW(nullptr, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10)); // RT_RCDATA
    if (!r) return {};
    const HGLOBAL g = LoadResource(nullptr, r);
    const void* p = g ? LockResource(g) : nullptr;
    return p ? std::string_view(static_cast<const char*>(p), SizeofResource(nullptr, r)) : std::string_view();
}

} // namespace

int main() {
    zelk::launcher::WinPlatform platform;
    return zelk::launcher::runLauncher(platform, resource(kAppResource), resource(kIconResource));
}
