// Peak memory and time to the error when a peer keeps sending: an endless chunked body, a body
// without length and a 1 GiB Content-Length, each against a normal reply.
//  - text mode: the real program (-Konsole -Adresse) against zelk-sim in its own process; peak
//    from wait4's ru_maxrss, time until the first line on standard error (or the exit);
//  - window scan: scanNetwork over 127.0.0.1/24 in a child process of this program, the faulty
//    peer on a thread of its own, a normal controller beside it; peak from VmHWM.
// Run inside a network namespace with only loopback:
//   unshare -rn bash -c 'ip link set lo up; ./bench_hostile'
#include "discovery/scan.h"
#include "tools/zelk-sim/simthread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace zelk;

namespace {

struct Fault {
    const char* name;
    std::vector<std::string> simArgs; // for zelk-sim, path /zelkid
};

const std::vector<Fault> kFaults = {
    {"normal", {}},
    {"endless-chunked", {"--endless-chunked", "/zelkid"}},
    {"no-length-1GiB", {"--no-length", "/zelkid", "--oversize", "/zelkid=1073741824"}},
    {"content-length-1GiB", {"--oversize", "/zelkid=1073741824"}},
};

long statusKb(const char* key) {
    std::ifstream f("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(f, line))
        if (line.compare(0, n, key) == 0) return std::stol(line.substr(n + 1));
    return 0;
}

pid_t spawn(const std::vector<std::string>& args, int* outFd, int* errFd) {
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawn_file_actions_addclose(&fa, err[0]);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    ::close(err[1]);
    *outFd = out[0];
    *errFd = err[0];
    return pid;
}

std::string readLine(int fd) {
    std::string s;
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n')
        s += c;
    return s;
}

// The text mode against zelk-sim with the fault.
void textMode(const Fault& f) {
    std::vector<std::string> simArgs{ZELK_SIM_EXE, "--listen", "127.0.0.1:0"};
    simArgs.insert(simArgs.end(), f.simArgs.begin(), f.simArgs.end());
    int simOut, simErr;
    const pid_t sim = spawn(simArgs, &simOut, &simErr);
    // "zelk-sim: lauscht auf 127.0.0.1:PORT (Name)"
    const std::string line = readLine(simOut);
    const size_t at = line.find("127.0.0.1:");
    if (sim < 0 || at == std::string::npos) {
        std::printf("zelk-sim startet nicht\n");
        return;
    }
    const std::string hostPort = line.substr(at, line.find(' ', at) - at);

    int out, err;
    QElapsedTimer clock;
    clock.start();
    const pid_t app = spawn({ZELK_APP_EXE, "-Konsole", "-Adresse", hostPort}, &out, &err);
    qint64 firstErrMs = -1;
    std::string firstErr;
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    int open = 2;
    char buf[4096];
    while (open > 0 && ::poll(fds, 2, -1) > 0) {
        for (pollfd& p : fds) {
            if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP))) continue;
            const ssize_t n = ::read(p.fd, buf, sizeof buf);
            if (n <= 0) {
                ::close(p.fd);
                p.fd = -1;
                --open;
                continue;
            }
            if (p.fd == err && firstErrMs < 0) {
                firstErrMs = clock.elapsed();
                firstErr.assign(buf, size_t(n));
                firstErr = firstErr.substr(0, firstErr.find('\n'));
            }
        }
    }
    int status = 0;
    rusage ru{};
    ::wait4(app, &status, 0, &ru);
    const qint64 exitMs = clock.elapsed();
    ::kill(sim, SIGTERM);
    ::waitpid(sim, nullptr, 0);
    ::close(simOut);
    ::close(simErr);
    std::printf("Textmodus  %-20s Spitze %7.1f MB  Fehler nach %6lld ms  Ende nach %6lld ms  Exit %d  %s\n",
                f.name, ru.ru_maxrss / 1024.0, static_cast<long long>(firstErrMs),
                static_cast<long long>(exitMs), WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                firstErr.c_str());
    std::fflush(stdout);
}

// Child: one window-mode scan with the faulty peer at 127.0.0.9.
int scanChild(const std::string& name) {
    const Fault* f = nullptr;
    for (const Fault& x : kFaults)
        if (x.name == name) f = &x;
    if (!f) return 2;
    sim::SimOptions o;
    o.name = QStringLiteral("Gestört");
    if (f->simArgs.size() >= 2) {
        for (size_t i = 0; i + 1 < f->simArgs.size(); i += 2) {
            const QString opt = QString::fromStdString(f->simArgs[i]);
            const QString val = QString::fromStdString(f->simArgs[i + 1]);
            if (opt == QLatin1String("--endless-chunked")) o.faults.endlessChunked.insert(val);
            if (opt == QLatin1String("--no-length")) o.faults.noLength.insert(val);
            if (opt == QLatin1String("--oversize")) {
                const QStringList kv = val.split(QLatin1Char('='));
                o.faults.oversize.insert(kv[0], kv[1].toLongLong());
            }
        }
    }
    quint16 port = 0;
    {
        QTcpServer s;
        s.listen(QHostAddress::LocalHost, 0);
        port = s.serverPort();
    }
    sim::SimThread peer(o, QHostAddress(QStringLiteral("127.0.0.9")), port);
    sim::SimOptions plain;
    plain.name = QStringLiteral("Filter 1");
    sim::SimThread normal(plain, QHostAddress(QStringLiteral("127.0.0.11")), port);
    ScanControl control;
    const long before = statusKb("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    const QList<DevicePtr> found = scanNetwork(QStringLiteral("127.0.0.1/24"), control, {}, {}, port);
    const qint64 ms = clock.elapsed();
    const long hwm = statusKb("VmHWM:");
    std::printf("Suche      %-20s Spitze %7.1f MB (+%6.1f MB)  Suche beendet nach %6lld ms  gefunden %lld\n",
                f->name, hwm / 1024.0, (hwm - before) / 1024.0, static_cast<long long>(ms),
                static_cast<long long>(found.size()));
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--scan") == 0) {
        QCoreApplication app(argc, argv);
        return scanChild(argv[2]);
    }
    for (const Fault& f : kFaults)
        textMode(f);
    for (const Fault& f : kFaults) {
        const pid_t pid = fork();
        if (pid == 0) {
            execl("/proc/self/exe", argv[0], "--scan", f.name, static_cast<char*>(nullptr));
            _exit(127);
        }
        ::waitpid(pid, nullptr, 0);
    }
    return 0;
}
