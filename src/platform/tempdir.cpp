#include "platform/tempdir.h"

#ifdef _WIN32
#include "platform/win.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace zelk::platform {
namespace {

std::string fail(const std::string& path, const std::string& reason) {
    return "mkdir " + path + ": " + reason;
}

// The temporary folder is the user's own (under the profile), but a junction or a link in
// place of the working folder could still lead somewhere else: it is never followed.
bool checkFolder(const std::wstring& path, std::string& error) {
    const DWORD attr = GetFileAttributesW(path.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES) {
        error = fail(narrow(path), windowsMessage(GetLastError()));
        return false;
    }
    if (attr & FILE_ATTRIBUTE_REPARSE_POINT) {
        error = fail(narrow(path), "is a reparse point (link or junction)");
        return false;
    }
    if (!(attr & FILE_ATTRIBUTE_DIRECTORY)) {
        // As the system says for a file in place of the folder.
        error = fail(narrow(path), windowsMessage(ERROR_PATH_NOT_FOUND));
        return false;
    }
    return true;
}

} // namespace

std::string tempRoot() {
    return narrow(tempFolder());
}

std::string workDirName(const std::string&) {
    // The temporary folder lies in the user's own profile: nobody else meets us there.
    return "Zelk-Statistik";
}

std::string workDirPath() {
    const std::string root = tempRoot();
    return (root.empty() || root.back() != '\\' ? root + '\\' : root) + workDirName(root);
}

bool ensureDir(const std::string& path, std::string& error) {
    const std::wstring w = widen(path);
    // Missing parents first, from the top down. A parent that cannot be made (a drive, a network
    // share, a folder we may not write to) shows in the failure of the folder itself.
    for (std::size_t pos = w.find(L'\\', 3); pos != std::wstring::npos; pos = w.find(L'\\', pos + 1))
        CreateDirectoryW(w.substr(0, pos).c_str(), nullptr);
    if (!CreateDirectoryW(w.c_str(), nullptr)) {
        const DWORD err = GetLastError();
        if (err != ERROR_ALREADY_EXISTS) {
            error = fail(path, windowsMessage(err));
            return false;
        }
    }
    return checkFolder(w, error);
}

bool ensureWorkDir(std::string& path, std::string& error) {
    path = workDirPath();
    return ensureDir(path, error);
}

int openWorkFile(const std::string& name, std::string& error) {
    std::string dir;
    if (!ensureWorkDir(dir, error)) return -1;
    const std::string path = dir + "\\" + name;
    // Opened without following a link; one that stands there is refused below.
    const HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = "open " + path + ": " + windowsMessage(GetLastError());
        return -1;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        GetFileType(h) != FILE_TYPE_DISK || !SetEndOfFile(h)) {
        error = "open " + path + ": not a regular file";
        CloseHandle(h);
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        error = "open " + path + ": no descriptor";
        CloseHandle(h);
    }
    return fd;
}

} // namespace zelk::platform

#else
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
#endif
