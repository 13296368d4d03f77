#include "core/textdecode.h"

#include "core/errors.h"
#include "core/sysreason.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>

#ifdef _WIN32
#include "core/filewrite.h"

#include <QFileInfo>
#include <limits>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zelk {
namespace {

// 0x80..0x9F of Windows-1252; the five unassigned bytes keep their C1 code point.
const char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString decodeWith(QStringConverter::Encoding enc, const char* data, qsizetype size) {
    // The mark is already cut off; a second one is content. Stateless: a cut-off last unit
    // becomes U+FFFD instead of vanishing.
    QStringDecoder dec(enc, QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    return dec.decode(QByteArrayView(data, size));
}

} // namespace

QString fromWindows1252(const QByteArray& bytes) {
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* o = out.data();
    for (const char ch : bytes) {
        const uchar b = uchar(ch);
        *o++ = (b >= 0x80 && b <= 0x9F) ? QChar(kCp1252High[b - 0x80]) : QChar(b);
    }
    return out;
}

ByteOrderMark detectByteOrderMark(const QByteArray& bytes) {
    const auto* u = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype n = bytes.size();
    if (n >= 3 && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF) return {QStringConverter::Utf8, 3};
    // UTF-32 LE starts like UTF-16 LE: test it first.
    if (n >= 4 && u[0] == 0xFF && u[1] == 0xFE && u[2] == 0 && u[3] == 0)
        return {QStringConverter::Utf32LE, 4};
    if (n >= 2 && u[0] == 0xFF && u[1] == 0xFE) return {QStringConverter::Utf16LE, 2};
    if (n >= 2 && u[0] == 0xFE && u[1] == 0xFF) return {QStringConverter::Utf16BE, 2};
    if (n >= 4 && u[0] == 0 && u[1] == 0 && u[2] == 0xFE && u[3] == 0xFF)
        return {QStringConverter::Utf32BE, 4};
    return {};
}

QString decodeFileText(const QByteArray& bytes, bool fallback1252) {
    const ByteOrderMark bom = detectByteOrderMark(bytes);
    if (bom.encoding)
        return decodeWith(*bom.encoding, bytes.constData() + bom.length, bytes.size() - bom.length);
    QString text = decodeWith(QStringConverter::Utf8, bytes.constData(), bytes.size());
    if (fallback1252 && text.contains(QChar(0xFFFD))) return fromWindows1252(bytes);
    return text;
}

#ifdef _WIN32
QByteArray readWholeFile(const QString& path, qint64 maxBytes) {
    const QString shown = QDir::toNativeSeparators(path);
    auto cannot = [&](DWORD err) {
        throw ZelkError(
            QStringLiteral("Die Datei „%1“ kann nicht gelesen werden: %2").arg(shown, windowsReason(err)),
            "readWholeFile");
    };
    auto notRegular = [&] {
        throw ZelkError(QStringLiteral("„%1“ ist keine reguläre Datei.").arg(shown), "readWholeFile");
    };
    if (path.isEmpty()) cannot(ERROR_FILE_NOT_FOUND);
    // Devices (CON, NUL, COM1, aux.csv in any folder) and \\.\ names (pipes, volumes) are never
    // opened: opening alone may block, connect or act.
    const QString native = QDir::toNativeSeparators(path);
    if (native.startsWith(QLatin1String("\\\\.\\"))) notRegular();
    if (native.startsWith(QLatin1String("\\\\?\\"))) {
        // Only a long drive or network path: \\?\C:\... or \\?\UNC\...
        const QString rest = native.mid(4);
        const bool drive = rest.size() >= 3 && rest.at(0).isLetter() && rest.at(1) == QLatin1Char(':') &&
                           rest.at(2) == QLatin1Char('\\');
        if (!drive && !rest.startsWith(QLatin1String("UNC\\"), Qt::CaseInsensitive)) notRegular();
    }
    if (isWindowsDeviceName(QFileInfo(path).fileName())) notRegular();
    const std::wstring name = native.toStdWString();
    const DWORD attr = GetFileAttributesW(name.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES) cannot(GetLastError());
    if (attr & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) notRegular();
    // Others may go on reading, writing or renaming it: Excel may hold the file open.
    const HANDLE h =
        CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) cannot(GetLastError());
    struct Closer {
        HANDLE h;
        ~Closer() { CloseHandle(h); }
    } closer{h};
    // Checked again on what was opened: the name may have been swapped.
    if (GetFileType(h) != FILE_TYPE_DISK) notRegular();
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) cannot(GetLastError());
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) notRegular();
    // Never more than the size at opening, so memory stays that of the file.
    const quint64 size = (quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (maxBytes >= 0 && size > quint64(maxBytes))
        throw ZelkError(QStringLiteral("Die Datei „%1“ ist zu groß (%2 Bytes, erlaubt sind höchstens %3).")
                            .arg(shown)
                            .arg(size)
                            .arg(maxBytes),
                        "readWholeFile");
    if (size > quint64(std::numeric_limits<qsizetype>::max() / 2)) cannot(ERROR_NOT_ENOUGH_MEMORY);
    QByteArray data(qsizetype(size), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < data.size()) {
        DWORD r = 0;
        const DWORD chunk = DWORD(std::min<qsizetype>(data.size() - got, qsizetype(1) << 30));
        if (!ReadFile(h, data.data() + got, chunk, &r, nullptr)) cannot(GetLastError());
        if (r == 0) break;
        got += r;
    }
    data.truncate(got);
    return data;
}

#else
QByteArray readWholeFile(const QString& path, qint64 maxBytes) {
    const QString shown = QDir::toNativeSeparators(path);
    auto cannot = [&](int err) {
        throw ZelkError(
            QStringLiteral("Die Datei „%1“ kann nicht gelesen werden: %2").arg(shown, systemReason(err)),
            "readWholeFile");
    };
    auto notRegular = [&] {
        throw ZelkError(QStringLiteral("„%1“ ist keine reguläre Datei.").arg(shown), "readWholeFile");
    };
    if (path.isEmpty()) cannot(ENOENT);
    const QByteArray native = QFile::encodeName(path);
    // The type first: a device or a FIFO is never opened, since opening alone may block or act.
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) cannot(errno);
    if (!S_ISREG(st.st_mode)) notRegular();
    // Without blocking, and checked again on what was opened: the name may have been swapped.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) cannot(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::fstat(fd, &st) != 0) cannot(errno);
    if (!S_ISREG(st.st_mode)) notRegular();
    if (maxBytes >= 0 && st.st_size > maxBytes)
        throw ZelkError(QStringLiteral("Die Datei „%1“ ist zu groß (%2 Bytes, erlaubt sind höchstens %3).")
                            .arg(shown)
                            .arg(qint64(st.st_size))
                            .arg(maxBytes),
                        "readWholeFile");
    // Never more than the size at opening, so memory stays that of the file.
    QByteArray data(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < data.size()) {
        const ssize_t r =
            ::read(fd, data.data() + got, size_t(std::min<qsizetype>(data.size() - got, qsizetype(1) << 30)));
        if (r < 0) {
            if (errno == EINTR) continue;
            cannot(errno);
        }
        if (r == 0) break;
        got += r;
    }
    data.truncate(got);
    return data;
}

#endif

} // namespace zelk
