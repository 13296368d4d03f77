// Stand-in application for the launcher tests. The launcher passes no arguments, so the
// behaviour comes from ZELK_PAYLOAD_MODE:
//   quiet:N    no output, exit code N
//   streams:N  "A-out" to stdout, "B-err" to stderr, "C-out" to stdout, exit code N
//   cut        1,501 bytes on stderr whose last character (ü) is split by the box cut, exit 1
//   crash      "crash" on stderr, then SIGSEGV;   crash-quiet: SIGSEGV without output
//   flood      3 MiB, alternating between both streams, exit 0
//   probe      describes argv, stdin, open descriptors and the current folder, exit 0
//   wait       creates $ZELK_PAYLOAD_FLAG.started, waits for $ZELK_PAYLOAD_FLAG, exit 0
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void put(int fd, const std::string& s) {
    std::size_t off = 0;
    while (off < s.size()) {
        const ssize_t n = ::write(fd, s.data() + off, s.size() - off);
        if (n <= 0) std::_Exit(99);
        off += std::size_t(n);
    }
}

int code(const std::string& mode) {
    return std::atoi(mode.substr(mode.find(':') + 1).c_str());
}

} // namespace

int main(int argc, char** argv) {
    const char* env = std::getenv("ZELK_PAYLOAD_MODE");
    const std::string mode = env ? env : "";
    if (mode.rfind("quiet:", 0) == 0) return code(mode);
    if (mode.rfind("streams:", 0) == 0) {
        put(1, "A-out\n");
        put(2, "B-err\n");
        put(1, "C-out\n");
        return code(mode);
    }
    if (mode == "cut") {
        put(2, std::string(1499, 'x') + "\xC3\xBC");
        return 1;
    }
    if (mode == "crash" || mode == "crash-quiet") {
        if (mode == "crash") put(2, "crash\n");
        std::signal(SIGSEGV, SIG_DFL);
        std::raise(SIGSEGV);
        return 98;
    }
    if (mode == "flood") {
        const std::string block(64 * 1024, 'f');
        for (int i = 0; i < 48; ++i)
            put(i % 2 ? 2 : 1, block);
        return 0;
    }
    if (mode == "probe") {
        std::string s = "argc=" + std::to_string(argc) + " argv0=" + argv[0];
        char c;
        s += " stdin=" + std::to_string(::read(0, &c, 1));
        s += " fds=";
        if (DIR* d = ::opendir("/proc/self/fd")) {
            const int own = ::dirfd(d);
            while (dirent* e = ::readdir(d)) {
                if (e->d_name[0] == '.') continue;
                const int fd = std::atoi(e->d_name);
                if (fd > 2 && fd != own) s += std::to_string(fd) + ",";
            }
            ::closedir(d);
        }
        char cwd[4096];
        s += std::string(" cwd=") + (::getcwd(cwd, sizeof cwd) ? cwd : "?") + "\n";
        put(1, s);
        return 0;
    }
    if (mode == "wait") {
        const std::string flag = std::getenv("ZELK_PAYLOAD_FLAG");
        put(1, "waiting\n");
        ::close(::open((flag + ".started").c_str(), O_WRONLY | O_CREAT, 0600));
        struct stat sb {};
        for (int i = 0; i < 2000 && ::stat(flag.c_str(), &sb) != 0; ++i)
            ::usleep(10000);
        return 0;
    }
    put(2, "unknown mode\n");
    return 97;
}
