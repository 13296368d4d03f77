// zelk-statistik-launcher: writes the embedded application and icon into the working folder,
// runs the application, records the outcome in start.log and reports failures in a box.
#include "launcher/logic.h"
#include "launcher/platform.h"

#include <csignal>
#include <cstddef>

// Defined by the generated payload assembly (.incbin of the application and the icon).
extern "C" {
extern const unsigned char zelk_payload_app_begin[];
extern const unsigned char zelk_payload_app_end[];
extern const unsigned char zelk_payload_icon_begin[];
extern const unsigned char zelk_payload_icon_end[];
}

namespace {

std::string_view span(const unsigned char* b, const unsigned char* e) {
    return {reinterpret_cast<const char*>(b), static_cast<std::size_t>(e - b)};
}

} // namespace

int main() {
    // A box tool that ends early must not take the launcher with it.
    std::signal(SIGPIPE, SIG_IGN);
    // An ignored SIGCHLD survives exec and would let the system reap our children before we
    // can read their exit status.
    std::signal(SIGCHLD, SIG_DFL);
    zelk::launcher::ensureStandardDescriptors();
    zelk::launcher::PosixPlatform platform;
    return zelk::launcher::runLauncher(platform, span(zelk_payload_app_begin, zelk_payload_app_end),
                                       span(zelk_payload_icon_begin, zelk_payload_icon_end));
}
