#include "core/filewrite.h"

// The POSIX writer; Windows has its own in filewrite_win.cpp.
#ifndef _WIN32
#include "core/sysreason.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zelk {
namespace {

QString sysReason(int err) {
    return systemReason(err);
}

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    void reset(int fd = -1) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// Everything, or the error of the write that failed. A write of 0 bytes counts as a full disk.
int writeAllAt(int fd, QByteArrayView bytes, off_t at) {
    const char* p = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t w = ::pwrite(fd, p, size_t(std::min<qsizetype>(left, qsizetype(1) << 30)), at);
        if (w < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (w == 0) return ENOSPC;
        p += w;
        left -= w;
        at += w;
    }
    return 0;
}

int writeParts(int fd, std::initializer_list<QByteArrayView> parts) {
    off_t at = 0;
    for (const QByteArrayView part : parts) {
        if (const int err = writeAllAt(fd, part, at)) return err;
        at += off_t(part.size());
    }
    return 0;
}

qsizetype totalSize(std::initializer_list<QByteArrayView> parts) {
    qsizetype n = 0;
    for (const QByteArrayView part : parts)
        n += part.size();
    return n;
}

// Some file systems (delayed allocation, network shares) report a full disk only here.
int syncToDisk(int fd) {
    if (::fsync(fd) == 0 || errno == EINVAL || errno == EROFS) return 0;
    return errno;
}

int closeChecked(Fd& fd) {
    const int raw = fd.release();
    if (::close(raw) == 0 || errno == EINTR) return 0;
    return errno;
}

// A folder that another user may write to: planted names cannot be trusted there.
bool othersMayWrite(const struct stat& dir) {
    if (dir.st_mode & (S_IWGRP | S_IWOTH)) return true;
    return dir.st_uid != ::geteuid() && dir.st_uid != 0;
}

// The checked direct write for a read-only folder: room first, so that a full disk is found
// before the old content is touched; if the write still fails, the old content is put back.
QString overwriteInPlace(int dirFd, const QByteArray& name, std::initializer_list<QByteArrayView> parts,
                         FileAccess access) {
    Fd fd(::openat(dirFd, name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    const bool readable = fd.get() >= 0;
    if (!readable)
        fd.reset(
            ::openat(dirFd, name.constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) return sysReason(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return sysReason(errno);
    if (!S_ISREG(st.st_mode)) return QStringLiteral("Das Ziel ist keine reguläre Datei.");
    // Closed to others before the new content goes in.
    if (access == FileAccess::OwnerOnly && ::fchmod(fd.get(), 0600) != 0) return sysReason(errno);

    QByteArray old;
    if (readable) {
        old.resize(qsizetype(st.st_size));
        qsizetype got = 0;
        while (got < old.size()) {
            const ssize_t r = ::pread(fd.get(), old.data() + got, size_t(old.size() - got), off_t(got));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            got += r;
        }
        old.truncate(got);
    }
    const qsizetype size = totalSize(parts);
    if (size > qsizetype(st.st_size) && ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, off_t(size)) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL)
        return sysReason(errno);

    int err = writeParts(fd.get(), parts);
    if (!err && ::ftruncate(fd.get(), off_t(size)) != 0) err = errno;
    if (!err) err = syncToDisk(fd.get());
    if (err) {
        if (readable && writeAllAt(fd.get(), old, 0) == 0) {
            if (::ftruncate(fd.get(), off_t(old.size())) == 0) syncToDisk(fd.get());
        }
        return sysReason(err);
    }
    if (const int e = closeChecked(fd)) return sysReason(e);
    return QString();
}

QString writeBeside(int dirFd, const QByteArray& name, const struct stat* existing,
                    std::initializer_list<QByteArrayView> parts, FileAccess access) {
    // Hidden and unique; cut so that the temporary name stays within the file system's limit.
    QByteArray tmpName;
    Fd fd;
    for (int attempt = 0; attempt < 100 && fd.get() < 0; ++attempt) {
        tmpName = '.' + name.left(200) + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 16);
        fd.reset(::openat(dirFd, tmpName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                          access == FileAccess::OwnerOnly ? 0600 : 0666));
        if (fd.get() < 0 && errno != EEXIST) break;
    }
    if (fd.get() < 0) {
        const int err = errno;
        if ((err == EACCES || err == EPERM) && existing) return overwriteInPlace(dirFd, name, parts, access);
        return sysReason(err);
    }
    // The new file keeps the permissions of the one it replaces, or is its owner's alone.
    if (access == FileAccess::OwnerOnly)
        (void)::fchmod(fd.get(), 0600);
    else if (existing)
        (void)::fchmod(fd.get(), existing->st_mode & 07777);
    int err = writeParts(fd.get(), parts);
    if (!err) err = syncToDisk(fd.get());
    if (!err) err = closeChecked(fd);
    // rename never follows a link at the target name: what stands there is replaced, not written through.
    if (!err && ::renameat(dirFd, tmpName.constData(), dirFd, name.constData()) != 0) err = errno;
    if (err) {
        fd.reset();
        ::unlinkat(dirFd, tmpName.constData(), 0);
        return sysReason(err);
    }
    return QString();
}

} // namespace

QString replaceFile(const QString& path, std::initializer_list<QByteArrayView> parts, FileAccess access) {
    if (path.isEmpty()) return sysReason(ENOENT);
    QString target = QFileInfo(path).absoluteFilePath();
    for (int hops = 0;; ++hops) {
        if (hops > 40) return sysReason(ELOOP);
        const QFileInfo info(target);
        const QByteArray name = QFile::encodeName(info.fileName());
        if (name.isEmpty() || name == "." || name == "..") return sysReason(EISDIR);
        const Fd dir(
            ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.get() < 0) {
            // The file's own name is not what is missing here.
            if (errno == ENOENT)
                return QStringLiteral("Ordner „%1“ nicht gefunden")
                    .arg(QDir::toNativeSeparators(info.absolutePath()));
            return sysReason(errno);
        }
        struct stat dirStat {};
        if (::fstat(dir.get(), &dirStat) != 0) return sysReason(errno);
        struct stat st {};
        if (::fstatat(dir.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) return sysReason(errno);
            return writeBeside(dir.get(), name, nullptr, parts, access);
        }
        if (S_ISLNK(st.st_mode)) {
            if (othersMayWrite(dirStat))
                return QStringLiteral(
                    "Unter diesem Namen steht eine symbolische Verknüpfung, und in den Ordner dürfen "
                    "auch andere schreiben. Der Verknüpfung wird nicht gefolgt.");
            // In the user's own folder the link's target is written, as any program would.
            char buf[PATH_MAX];
            const ssize_t n = ::readlinkat(dir.get(), name.constData(), buf, sizeof buf);
            if (n < 0) return sysReason(errno);
            target = QDir(info.absolutePath()).absoluteFilePath(QFile::decodeName(QByteArray(buf, n)));
            continue;
        }
        if (S_ISDIR(st.st_mode)) return sysReason(EISDIR);
        if (!S_ISREG(st.st_mode)) return QStringLiteral("Das Ziel ist keine reguläre Datei.");
        return writeBeside(dir.get(), name, &st, parts, access);
    }
}

QString makeFolder(const QString& path, bool parents) {
    if (path.isEmpty()) return sysReason(ENOENT);
    const QString full = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QStringList todo = parents ? foldersFromTop(full) : QStringList{full};
    for (const QString& folder : std::as_const(todo)) {
        const QByteArray native = QFile::encodeName(folder);
        if (::mkdir(native.constData(), 0777) == 0) continue;
        const int err = errno;
        struct stat st {};
        if (parents && err == EEXIST) {
            if (::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
            return sysReason(ENOTDIR);
        }
        // The root and other folders that exist but may not be written count as made.
        if (parents && (err == EACCES || err == EPERM || err == EROFS) &&
            ::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            continue;
        return sysReason(err);
    }
    return QString();
}

} // namespace zelk
#endif
