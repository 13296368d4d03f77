#include "launcher/platform.h"

#include "platform/tempdir.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zelk::launcher {
namespace {

std::string sysText(int err) {
    return std::strerror(err);
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Sets the mode of an open file, writes data into it and closes it; error names the failed step.
bool fillAndClose(int fd, const std::string& path, std::string_view data, unsigned mode, std::string& error) {
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, data);
    if (!ok) error = "write " + path + ": " + sysText(errno);
    if (::close(fd) != 0 && ok) {
        error = "write " + path + ": " + sysText(errno);
        ok = false;
    }
    return ok;
}

// Makes src the descriptor dst, open across exec.
bool placeFd(int src, int dst) {
    if (src == dst) return ::fcntl(dst, F_SETFD, 0) == 0;
    return ::dup2(src, dst) == dst;
}

// The child between fork and exec (async-signal-safe calls only): input from /dev/null, output
// and errors into the pipe, nothing else open, default SIGPIPE and an empty signal mask, as
// spawn() gives the other tools. A failed start sends errno through report.
[[noreturn]] void execChild(int exe, char* const argv[], int out, int report, int maxFd) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const int in = ::open("/dev/null", O_RDONLY);
    int err = 0;
    if (in < 0 || !placeFd(in, 0) || !placeFd(out, 1) || !placeFd(out, 2)) err = errno;
    if (err == 0) {
        // Marked rather than closed: exe must stay open until the exec itself.
        if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
            for (int fd = 3; fd < maxFd; ++fd)
                ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fexecve(exe, argv, environ);
        err = errno;
    }
    while (::write(report, &err, sizeof err) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

// Spawns argv[0] with the launcher's environment; SIGPIPE, which the launcher ignores for its
// own writes, goes back to the default, as does the signal mask.
int spawn(pid_t& pid, posix_spawn_file_actions_t& fa, char* const argv[]) {
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, def;
    sigemptyset(&none);
    sigemptyset(&def);
    sigaddset(&def, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &def);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const int rc = ::posix_spawn(&pid, argv[0], &fa, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    return rc;
}

bool hasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

// Starts argv[0] (an absolute path) with stdinText on its standard input and waits for it.
// Returns its exit code, -1 when it could not be started, -2 when a signal ended it.
int runTool(const std::vector<std::string>& args, const std::string* stdinText) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int in[2] = {-1, -1};
    if (stdinText && ::pipe2(in, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (stdinText)
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    else
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int rc = spawn(pid, fa, argv.data());
    posix_spawn_file_actions_destroy(&fa);
    if (stdinText) {
        ::close(in[0]);
        if (rc == 0) writeAll(in[1], *stdinText); // a tool that stops reading early is its own affair
        ::close(in[1]);
    }
    if (rc != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

} // namespace

void ensureStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        const int n = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (n >= 0 && n != fd) {
            ::dup2(n, fd);
            ::close(n);
        }
    }
}

std::string findOnPath(const std::string& name) {
    const char* env = std::getenv("PATH");
    const std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        const std::string dir = path.substr(start, end - start);
        start = end + 1;
        if (dir.empty() || dir[0] != '/') continue;
        const std::string file = dir + "/" + name;
        struct stat sb {};
        if (::stat(file.c_str(), &sb) == 0 && S_ISREG(sb.st_mode) && ::access(file.c_str(), X_OK) == 0)
            return file;
    }
    return {};
}

PosixPlatform::~PosixPlatform() {
    for (const auto& w : m_written)
        ::close(w.second);
    if (m_dirFd >= 0) ::close(m_dirFd);
}

PosixPlatform::Place PosixPlatform::place(const std::string& path) const {
    if (m_dirFd >= 0 && path.size() > m_dirPath.size() + 1 &&
        path.compare(0, m_dirPath.size(), m_dirPath) == 0 && path[m_dirPath.size()] == '/' &&
        path.find('/', m_dirPath.size() + 1) == std::string::npos)
        return {m_dirFd, path.substr(m_dirPath.size() + 1)};
    return {AT_FDCWD, path};
}

bool PosixPlatform::ensureWorkDir(std::string& path, std::string& error) {
    if (m_dirFd >= 0) ::close(m_dirFd);
    m_dirFd = platform::openWorkDir(path, error);
    m_dirPath = m_dirFd >= 0 ? path : std::string();
    return m_dirFd >= 0;
}

bool PosixPlatform::writeFile(const std::string& path, std::string_view data, unsigned mode,
                              std::string& error) {
    const Place at = place(path);
    // A link or a folder where the file goes is refused: never written through, never replaced.
    struct stat sb {};
    if (::fstatat(at.dir, at.name.c_str(), &sb, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(sb.st_mode) || S_ISDIR(sb.st_mode)) {
            error = "open " + path + ": " + sysText(S_ISLNK(sb.st_mode) ? ELOOP : EISDIR);
            return false;
        }
    } else if (errno != ENOENT) {
        error = "open " + path + ": " + sysText(errno);
        return false;
    }

    // A name of this process's own: no other launcher opens it, so once it is closed nobody
    // holds it open for writing and it can run at once (no ETXTBSY).
    const std::string tmp = at.name + "." + std::to_string(::getpid()) + ".neu";
    ::unlinkat(at.dir, tmp.c_str(), 0); // left over from an earlier process with the same number
    const int fd = ::openat(at.dir, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        error = "open " + path + ": " + sysText(errno);
        return false;
    }
    if (!fillAndClose(fd, path, data, mode, error)) {
        ::unlinkat(at.dir, tmp.c_str(), 0);
        return false;
    }
    const int done = ::openat(at.dir, tmp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (::renameat(at.dir, tmp.c_str(), at.dir, at.name.c_str()) != 0) {
        error = "write " + path + ": " + sysText(errno);
        ::unlinkat(at.dir, tmp.c_str(), 0);
        if (done >= 0) ::close(done);
        return false;
    }
    if (const auto old = m_written.find(path); old != m_written.end()) {
        ::close(old->second);
        m_written.erase(old);
    }
    if (done >= 0) m_written[path] = done;
    return true;
}

RunResult PosixPlatform::run(const std::string& path) {
    RunResult r;
    const auto notStarted = [&r](int err) {
        r.kind = RunResult::Kind::NotStarted;
        r.reason = sysText(err);
        return r;
    };

    // The file is started through a descriptor, never looked up by name again.
    int exe = -1, ownExe = -1;
    if (const auto w = m_written.find(path); w != m_written.end()) {
        exe = w->second;
    } else {
        const Place at = place(path);
        exe = ownExe = ::openat(at.dir, at.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (exe < 0) return notStarted(errno);
    }
    struct ExeCloser {
        int fd;
        ~ExeCloser() {
            if (fd >= 0) ::close(fd);
        }
    } closer{ownExe};

    int out[2], report[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return notStarted(errno);
    if (::pipe2(report, O_CLOEXEC) != 0) {
        const int err = errno;
        ::close(out[0]);
        ::close(out[1]);
        return notStarted(err);
    }
    rlimit lim{};
    const int maxFd =
        ::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < 65536 ? int(lim.rlim_cur) : 65536;
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    const pid_t pid = ::fork();
    if (pid == 0) execChild(exe, argv, out[1], report[1], maxFd);
    const int forkErr = errno;
    ::close(out[1]);
    ::close(report[1]);
    if (pid < 0) {
        ::close(out[0]);
        ::close(report[0]);
        return notStarted(forkErr);
    }
    // The report pipe closes with the exec; an errno in it means the start failed.
    int startErr = 0;
    ssize_t got;
    while ((got = ::read(report[0], &startErr, sizeof startErr)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (got == ssize_t(sizeof startErr)) {
        ::close(out[0]);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return notStarted(startErr);
    }

    // Drain until every writer has closed the pipe, so the application never stalls on it.
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n > 0) {
            r.output.append(buf, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            r.kind = RunResult::Kind::NotCollected;
            r.reason = "read " + path + ": " + sysText(errno);
            break;
        }
    }
    ::close(out[0]);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            r.kind = RunResult::Kind::NotCollected;
            r.reason = "wait " + path + ": " + sysText(errno);
            return r;
        }
    }
    if (r.kind == RunResult::Kind::NotCollected) return r;
    if (WIFSIGNALED(status)) {
        r.kind = RunResult::Kind::Signaled;
        r.code = WTERMSIG(status);
    } else {
        r.kind = RunResult::Kind::Exited;
        r.code = WEXITSTATUS(status);
    }
    return r;
}

void PosixPlatform::messageBox(const std::string& raw) {
    const std::string text = boxText(raw);
    if (hasDisplay()) {
        // The first tool found shows the box; closing it any way is a normal end. One that
        // could not run or reports its own failure (no display, say) leaves the text to stderr.
        int rc = -1;
        if (const std::string zenity = findOnPath("zenity"); !zenity.empty()) {
            rc = runTool({zenity, "--error", "--no-markup", "--title=Zelk-Statistik", "--text=" + text},
                         nullptr);
            if (rc == 0 || rc == 1) return;
        } else if (const std::string kdialog = findOnPath("kdialog"); !kdialog.empty()) {
            rc = runTool({kdialog, "--error", text, "--title", "Zelk-Statistik"}, nullptr);
            if (rc == 0 || rc == 1) return;
        } else if (const std::string xmessage = findOnPath("xmessage"); !xmessage.empty()) {
            // The text goes in on standard input, so no part of it can be taken for an option.
            // Its answer is the button's value (101 for the one button) or 0.
            rc = runTool({xmessage, "-title", "Zelk-Statistik", "-center", "-buttons", "OK", "-file", "-"},
                         &text);
            if (rc == 0 || rc == 101) return;
        }
    }
    const std::string line = text + "\n";
    writeAll(2, line);
}

} // namespace zelk::launcher
