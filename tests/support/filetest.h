#pragma once
// Small helpers shared by the file tests.
#include "core/dataset.h"
#include "core/errors.h"
#include "core/session.h"
#include "core/textdecode.h"

#include <QFile>
#include <QString>
#include <QTest>
#include <cerrno>
#ifndef _WIN32
#include <fcntl.h>
#endif
#include <functional>
#include <optional>
#ifndef _WIN32
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace zelk::test {

inline QByteArray readBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray("<unreadable>");
    return f.readAll();
}

inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The text of the reading failure for `path`, or "" when it reads.
inline QString readFailure(const QString& path) {
    try {
        readWholeFile(path);
    } catch (const ZelkError& e) {
        return e.message();
    }
    return QString();
}

inline QString fixture(const QString& name) {
    return QStringLiteral(ZELK_FIXTURES "/files/") + name;
}

// Events given newest first, as the log stores them.
inline LogRecord logOf(const QList<QPair<QString, QString>>& events, bool aktiv = true, qint32 total = -1) {
    LogRecord r;
    r.aktiv = aktiv;
    for (const auto& e : events)
        r.events.push_back(makeEvent(e.first, e.second));
    r.total = total < 0 ? qint32(r.events.size()) : total;
    return r;
}

inline bool sameEvents(const std::vector<EventRecord>& a, const std::vector<EventRecord>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].ZeitText != b[i].ZeitText || a[i].Text != b[i].Text || a[i].Kat != b[i].Kat ||
            a[i].Zeit != b[i].Zeit)
            return false;
    return true;
}

#ifndef _WIN32
// Runs `body` in a child process, so that it may change what the process may do (namespaces,
// limits, capabilities) without touching the test. Gives back the bytes that `body` returned, or
// nothing when the child found its set-up impossible here (it returned std::nullopt).
inline std::optional<QByteArray> inChild(const std::function<std::optional<QByteArray>()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::optional<QByteArray> out;
        try {
            out = body();
        } catch (...) {
            out = QByteArray("<exception>");
        }
        if (!out) ::_exit(77);
        const char* p = out->constData();
        qsizetype left = out->size();
        while (left > 0) {
            const ssize_t w = ::write(fds[1], p, size_t(left));
            if (w <= 0) ::_exit(1);
            p += w;
            left -= w;
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray got;
    char buf[4096];
    for (;;) {
        const ssize_t r = ::read(fds[0], buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got.append(buf, r);
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return QByteArray("<child failed>");
    return got;
}

// In a child: mounts an empty tmpfs of `bytes` over `dir` in a private mount namespace. False
// where user namespaces are not allowed.
inline bool mountSmallTmpfs(const QString& dir, int bytes) {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    auto put = [](const char* file, const QByteArray& text) {
        const int fd = ::open(file, O_WRONLY);
        const bool ok = fd >= 0 && ::write(fd, text.constData(), size_t(text.size())) == text.size();
        if (fd >= 0) ::close(fd);
        return ok;
    };
    put("/proc/self/setgroups", "deny");
    if (!put("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1") ||
        !put("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1"))
        return false;
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    const QByteArray opts = "size=" + QByteArray::number(bytes) + ",mode=0700";
    return ::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, opts.constData()) == 0;
}

// In a child: fills the file system under `dir` to the last byte.
inline void fillUp(const QString& dir) {
    QFile f(dir + QStringLiteral("/fuellung"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return;
    const QByteArray block(4096, 'f');
    while (f.write(block) == block.size()) {
    }
    // The last partial page.
    while (f.write("f", 1) == 1) {
    }
}

// In a child: gives up every capability, so that file permissions hold for root as well.
inline void dropCapabilities() {
    __user_cap_header_struct hdr{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    ::syscall(SYS_capset, &hdr, data);
}
#endif

} // namespace zelk::test
