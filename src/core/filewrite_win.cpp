// The checked writer on Windows: a new file beside the target, every write and the flush to disk
// checked, then swapped in by the system in one step. The POSIX writer is filewrite.cpp.
#ifdef _WIN32
#include "core/filewrite.h"
#include "core/sysreason.h"
#include "platform/winhandle.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <windows.h>

#include <sddl.h> // after windows.h, whose types it uses

namespace zelk {
namespace {

using platform::Handle;

std::wstring wide(const QString& s) {
    return s.toStdWString();
}

bool heldElsewhere(DWORD err) {
    return err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION;
}

QString reasonFor(DWORD err, const QString& full) {
    return heldElsewhere(err) ? openElsewhereText(full) : windowsReason(err);
}

QString tooLong(int limit) {
    return QStringLiteral(
               "Pfad zu lang für Windows (mehr als %1 Zeichen); bitte einen kürzeren Ordner oder Namen "
               "wählen")
        .arg(limit);
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Everything, or the error of the write that failed. A write of 0 bytes counts as a full disk.
DWORD writeParts(HANDLE h, std::initializer_list<QByteArrayView> parts) {
    for (const QByteArrayView part : parts) {
        const char* p = part.data();
        qsizetype left = part.size();
        while (left > 0) {
            DWORD done = 0;
            const DWORD chunk = DWORD(std::min<qsizetype>(left, qsizetype(1) << 30));
            if (!WriteFile(h, p, chunk, &done, nullptr)) return GetLastError();
            if (done == 0) return ERROR_DISK_FULL;
            p += done;
            left -= done;
        }
    }
    return 0;
}

// What stands at `full`, looked at without following a link: nothing (empty text, exists false),
// a regular file (empty text, exists true) or the reason it cannot be replaced.
QString inspectTarget(const QString& full, bool& exists) {
    exists = false;
    Handle probe(CreateFileW(wide(full).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!probe.valid()) {
        const DWORD err = GetLastError();
        if (err == ERROR_FILE_NOT_FOUND) return QString();
        return reasonFor(err, full);
    }
    exists = true;
    if (GetFileType(probe.get()) != FILE_TYPE_DISK)
        return QStringLiteral("Das Ziel ist keine reguläre Datei.");
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(probe.get(), &info)) return windowsReason(GetLastError());
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return QStringLiteral(
            "Unter diesem Namen steht eine Verknüpfung (symbolischer Link oder Abzweigung). Der "
            "Verknüpfung wird nicht gefolgt.");
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return systemReason(EISDIR);
    probe.reset();
    // A program that holds the file without letting others replace it (Excel with an open CSV)
    // would make the swap at the end fail: find out before anything is written.
    Handle lock(CreateFileW(wide(full).c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!lock.valid()) return reasonFor(GetLastError(), full);
    return QString();
}

// A security descriptor that lets only the current user in, not inherited from the folder.
struct LocalFreer {
    void operator()(void* p) const { LocalFree(p); }
};
using OwnedDescriptor = std::unique_ptr<void, LocalFreer>;

OwnedDescriptor ownerOnlyDescriptor() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
    Handle tokenHandle(token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return nullptr;
    LPWSTR sidText = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sidText))
        return nullptr;
    const std::wstring sddl = L"D:P(A;;FA;;;" + std::wstring(sidText) + L")";
    LocalFree(sidText);
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr))
        return nullptr;
    return OwnedDescriptor(sd);
}

} // namespace

QString replaceFile(const QString& path, std::initializer_list<QByteArrayView> parts, FileAccess access) {
    if (path.isEmpty()) return windowsReason(ERROR_FILE_NOT_FOUND);
    const QFileInfo info(QFileInfo(path).absoluteFilePath());
    const QString name = info.fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return systemReason(EISDIR);
    if (const QString problem = windowsNameProblem(name); !problem.isEmpty()) return problem;
    const QString full = QDir::toNativeSeparators(info.absoluteFilePath());
    const QString dir = QDir::toNativeSeparators(info.absolutePath());
    // The temporary name beside it is at most 16 characters long.
    const int limit = windowsPathLimit();
    if (limit && (full.size() > limit || dir.size() + 17 > limit)) return tooLong(limit);

    const DWORD dirAttr = GetFileAttributesW(wide(dir).c_str());
    if (dirAttr == INVALID_FILE_ATTRIBUTES) {
        const DWORD err = GetLastError();
        // The file's own name is not what is missing here.
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND)
            return QStringLiteral("Ordner „%1“ nicht gefunden").arg(dir);
        return windowsReason(err);
    }
    if (!(dirAttr & FILE_ATTRIBUTE_DIRECTORY)) return windowsReason(ERROR_DIRECTORY);

    bool exists = false;
    if (const QString why = inspectTarget(full, exists); !why.isEmpty()) return why;

    // OwnerOnly: the new file carries its own access list, and it is moved over the old one
    // rather than swapped in with ReplaceFileW, which would keep the old file's wider list.
    OwnedDescriptor descriptor;
    SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    if (access == FileAccess::OwnerOnly) {
        descriptor = ownerOnlyDescriptor();
        if (!descriptor) return windowsReason(GetLastError());
        security.lpSecurityDescriptor = descriptor.get();
    }
    const bool swapKeepsAttributes = exists && access == FileAccess::Keep;

    QString tmp;
    Handle file;
    DWORD err = 0;
    for (int attempt = 0; attempt < 100 && !file.valid(); ++attempt) {
        tmp = dir + QStringLiteral("\\~zk%1.tmp")
                        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        file.reset(CreateFileW(wide(tmp).c_str(), GENERIC_WRITE | DELETE, 0, descriptor ? &security : nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        err = file.valid() ? 0 : GetLastError();
        if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) break;
    }
    if (!file.valid()) return windowsReason(err);
    err = writeParts(file.get(), parts);
    // Network shares and delayed allocation report a full disk only here.
    if (!err && !FlushFileBuffers(file.get())) err = GetLastError();
    if (!file.close() && !err) err = GetLastError();
    if (!err) {
        // ReplaceFileW keeps the old file's attributes, permissions and creation time; neither
        // call follows a link at the target name.
        const BOOL ok = swapKeepsAttributes
                            ? ReplaceFileW(wide(full).c_str(), wide(tmp).c_str(), nullptr,
                                           REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS,
                                           nullptr, nullptr)
                            : MoveFileExW(wide(tmp).c_str(), wide(full).c_str(),
                                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        if (!ok) {
            err = GetLastError();
            // The old file stayed as it was; taken meanwhile by another program, most likely.
            if (err == ERROR_UNABLE_TO_REMOVE_REPLACED || err == ERROR_UNABLE_TO_MOVE_REPLACEMENT ||
                err == ERROR_ACCESS_DENIED) {
                Handle again(CreateFileW(wide(full).c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
                if (!again.valid() && heldElsewhere(GetLastError())) err = ERROR_SHARING_VIOLATION;
            }
        }
    }
    if (err) {
        DeleteFileW(wide(tmp).c_str());
        return reasonFor(err, full);
    }
    return QString();
}

QString makeFolder(const QString& path, bool parents) {
    if (path.isEmpty()) return windowsReason(ERROR_PATH_NOT_FOUND);
    const QString full = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QStringList todo = parents ? foldersFromTop(full) : QStringList{full};
    const int limit = windowsPathLimit();
    for (const QString& folder : std::as_const(todo)) {
        const QString native = QDir::toNativeSeparators(folder);
        const QString name = QFileInfo(folder).fileName();
        if (!name.isEmpty() && !QDir(folder).isRoot()) {
            if (const QString problem = windowsNameProblem(name); !problem.isEmpty()) return problem;
        }
        if (limit && native.size() > limit) return tooLong(limit);
        if (CreateDirectoryW(wide(native).c_str(), nullptr)) continue;
        const DWORD err = GetLastError();
        const DWORD attr = GetFileAttributesW(wide(native).c_str());
        const bool isDir = attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
        if (parents && isDir) continue; // exists already, or a drive or share we may not write to
        if (parents && err == ERROR_ALREADY_EXISTS) return windowsReason(ERROR_DIRECTORY);
        return windowsReason(err);
    }
    return QString();
}

} // namespace zelk
#endif
