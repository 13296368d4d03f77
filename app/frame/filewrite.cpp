#include "app/frame/filewrite.h"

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

QString sysReason(int err) { return qt_error_string(err); }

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

QString writeBeside(int dirFd, const QByteArray& name, const struct stat* existing,
                    std::initializer_list<QByteArrayView> parts) {
    // Hidden and unique; cut so that the temporary name stays within the file system's limit.
    QByteArray tmpName;
    Fd fd;
    for (int attempt = 0; attempt < 100 && fd.get() < 0; ++attempt) {
        tmpName = '.' + name.left(200) + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 16);
        fd.reset(::openat(dirFd, tmpName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
        if (fd.get() < 0 && errno != EEXIST) break;
    }
    if (fd.get() < 0) {
        const int err = errno;
        return sysReason(err);
    }
    // The new file keeps the permissions of the one it replaces.
    if (existing) (void)::fchmod(fd.get(), existing->st_mode & 07777);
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

QString replaceFile(const QString& path, std::initializer_list<QByteArrayView> parts) {
    if (path.isEmpty()) return sysReason(ENOENT);
    QString target = QFileInfo(path).absoluteFilePath();
    for (int hops = 0;; ++hops) {
        if (hops > 40) return sysReason(ELOOP);
        const QFileInfo info(target);
        const QByteArray name = QFile::encodeName(info.fileName());
        if (name.isEmpty() || name == "." || name == "..") return sysReason(EISDIR);
        const Fd dir(::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.get() < 0) return sysReason(errno);
        struct stat dirStat {};
        if (::fstat(dir.get(), &dirStat) != 0) return sysReason(errno);
        struct stat st {};
        if (::fstatat(dir.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) return sysReason(errno);
            return writeBeside(dir.get(), name, nullptr, parts);
        }
        if (S_ISLNK(st.st_mode)) {
            if (othersMayWrite(dirStat))
                return QStringLiteral("Unter diesem Namen steht eine symbolische Verknüpfung, und in den Ordner dürfen "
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
        return writeBeside(dir.get(), name, &st, parts);
    }
}

} // namespace zelk
