/*
 * Finds the per-user temporary root and creates or checks the working folder beneath it. ensureDir
 * first creates missing parents, then the folder itself. It accepts the result only after lstat
 * shows a real folder owned by the effective user with no group or other write bit.
 */
#include "app/frame/tempdir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace zelk::platform {
namespace {

// Null or empty paths are not folders; stat follows links, so a link to a folder counts as one.
bool isDir(const char* p) {
    struct stat sb {};
    return p && *p && ::stat(p, &sb) == 0 && S_ISDIR(sb.st_mode);
}

std::string fail(const std::string& path, const std::string& reason) { return "mkdir " + path + ": " + reason; }

// mkdir -p for the parents; the last component is created by the caller's check.
bool makeParents(const std::string& path) {
    // The search starts at index 1 so the leading '/' is skipped; "/a/b/c" creates "/a" and
    // "/a/b", and parents that already exist are accepted.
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
    // TMPDIR is not checked to be a folder; trailing slashes are cut, but "/" stays as it is.
    if (tmp && *tmp) {
        std::string t = tmp;
        while (t.size() > 1 && t.back() == '/') t.pop_back();
        return t;
    }
    return "/tmp";
}

std::string workDirPath() {
    std::string root = tempRoot();
    // The separator is added only when missing, so root "/" gives "/Zelk-Statistik".
    if (root.empty() || root.back() != '/') root += '/';
    return root + "Zelk-Statistik";
}

bool ensureDir(const std::string& path, std::string& error) {
    if (!makeParents(path)) {
        error = fail(path, std::strerror(errno));
        return false;
    }
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        error = fail(path, std::strerror(errno));
        return false;
    }
    struct stat sb {};
    // lstat, not stat, so a link at the path is reported rather than followed; the EEXIST accepted
    // above only means that something already stands there.
    if (::lstat(path.c_str(), &sb) != 0) {
        error = fail(path, std::strerror(errno));
        return false;
    }
    if (S_ISLNK(sb.st_mode)) {
        error = fail(path, "is a symbolic link");
        return false;
    }
    if (!S_ISDIR(sb.st_mode)) {
        error = fail(path, std::strerror(ENOTDIR));
        return false;
    }
    if (sb.st_uid != ::geteuid()) {
        error = fail(path, "not owned by the current user");
        return false;
    }
    if (sb.st_mode & (S_IWGRP | S_IWOTH)) {
        error = fail(path, "writable by group or others");
        return false;
    }
    return true;
}

bool ensureWorkDir(std::string& path, std::string& error) {
    path = workDirPath();
    return ensureDir(path, error);
}

} // namespace zelk::platform
