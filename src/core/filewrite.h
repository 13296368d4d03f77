#pragma once
// The one checked way to replace a file: exports, the session file, images and the remembered
// address all go through it.
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <initializer_list>

namespace zelk {

// Replaces the file at `path` with the concatenated `parts`. Gives the reason of a failure (the
// system's text where the system refused), or an empty text on success.
//
// The bytes go to a new file beside the target that is renamed over it, so a failure at any
// step (every write, the flush to disk, the rename) leaves the previous file whole. In a folder
// that others may write to, a target name that is a symbolic link is refused rather than
// followed; elsewhere a link is followed as in any program. When the folder is read-only but the
// file itself is writable, the file is overwritten in place, with room reserved first and the old
// content put back if the write still fails.
//
// OwnerOnly: the file is readable by its owner alone (0600), also when it replaces a file that
// others could read; for files that name servers, users or paths of the user.
enum class FileAccess { Keep, OwnerOnly };
QString replaceFile(const QString& path, std::initializer_list<QByteArrayView> parts,
                    FileAccess access = FileAccess::Keep);

// Creates the folder `path`; with `parents` also every missing folder above it, and a folder that
// exists already is fine. Gives the reason of a failure as replaceFile does, or an empty text.
QString makeFolder(const QString& path, bool parents);
// The folders that make up the absolute path `full`, from the top down: what makeFolder makes
// with `parents`.
QStringList foldersFromTop(const QString& full);

// A reason that replaceFile gives as a whole sentence of its own (on Windows: the file is open
// in another program, "Bitte dort schließen ...") is shown as it is; any other reason goes into
// the caller's own sentence, `composed`.
QString writeFailureText(const QString& reason, const QString& composed);

// A name that Windows takes for a device in any folder: CON, PRN, AUX, NUL, COM1-9, LPT1-9,
// CONIN$, CONOUT$, also with an extension ("aux.csv") and in any case.
bool isWindowsDeviceName(const QString& name);
// Why Windows would refuse `name` as a file or folder name (a device name such as CON or
// aux.csv, a character of <>:"/\|?*, a dot or blank at the end, over 255 characters), or an
// empty text. Checked on every platform: files are copied to Windows.
QString windowsNameProblem(const QString& name);

// The longest path Windows opens: MAX_PATH - 1 characters, unless long paths are switched on
// for this process. 0 stands for no such limit (so always on other systems).
int windowsPathLimit();

} // namespace zelk
