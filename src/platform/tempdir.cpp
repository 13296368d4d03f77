#include "platform/tempdir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelk::platform {
namespace {

bool isDir(const char* p) {
    struct stat sb {};
    return p && *p && ::stat(p, &sb) == 0 && S_ISDIR(sb.st_mode);
}

std::string fail(const std::string& path, const std::string& reason) {
    return "mkdir " + path + ": " + reason;
}

// mkdir -p for the parents; the last component is created by the caller's check.
bool makeParents(const std::string& path) {
    for (size_t pos = 1; (pos = path.find('/', pos)) != std::string::npos; ++pos) {
        const std::string part = path.substr(0, pos);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

} // namespace

std::string tempRoot() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (isDir(xdg)) return xdg;
    const char* tmp = std::getenv("TMPDIR");
    if (tmp && *tmp) {
        std::string t = tmp;
        while (t.size() > 1 && t.back() == '/')
            t.pop_back();
        return t;
    }
    return "/tmp";
}

std::string workDirName(const std::string& root) {
    // Only root's owner can change its owner or mode, so others cannot turn this answer. A root
    // that does not exist yet is created by us, as our own.
    struct stat sb {};
    const bool own = ::stat(root.c_str(), &sb) == 0
                         ? sb.st_uid == ::geteuid() && !(sb.st_mode & (S_IWGRP | S_IWOTH))
                         : errno == ENOENT;
    return own ? "Zelk-Statistik" : "Zelk-Statistik-" + std::to_string(::geteuid());
}

std::string workDirPath() {
    const std::string root = tempRoot();
    return (root.empty() || root.back() != '/' ? root + '/' : root) + workDirName(root);
}

int openDir(const std::string& path, std::string& error) {
    if (!makeParents(path)) {
        error = fail(path, std::strerror(errno));
        return -1;
    }
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        error = fail(path, std::strerror(errno));
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        struct stat sb {};
        const bool link = ::lstat(path.c_str(), &sb) == 0 && S_ISLNK(sb.st_mode);
        error = fail(path, link ? "is a symbolic link" : std::strerror(err));
        return -1;
    }
    // Checked through the descriptor: what is checked is what is used.
    struct stat sb {};
    const char* reason = nullptr;
    if (::fstat(fd, &sb) != 0)
        reason = std::strerror(errno);
    else if (sb.st_uid != ::geteuid())
        reason = "not owned by the current user";
    else if (sb.st_mode & (S_IWGRP | S_IWOTH))
        reason = "writable by group or others";
    if (reason) {
        error = fail(path, reason);
        ::close(fd);
        return -1;
    }
    return fd;
}

int openWorkDir(std::string& path, std::string& error) {
    path = workDirPath();
    return openDir(path, error);
}

bool ensureDir(const std::string& path, std::string& error) {
    const int fd = openDir(path, error);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool ensureWorkDir(std::string& path, std::string& error) {
    const int fd = openWorkDir(path, error);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

int openWorkFile(const std::string& name, std::string& error) {
    std::string dir;
    const int dirFd = openWorkDir(dir, error);
    if (dirFd < 0) return -1;
    const int fd = ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) error = "open " + dir + "/" + name + ": " + std::strerror(errno);
    ::close(dirFd);
    return fd;
}

} // namespace zelk::platform
