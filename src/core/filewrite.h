#pragma once
// The one checked way to replace a file: exports, the session file, images and the remembered
// address all go through it.
#include <QByteArrayView>
#include <QString>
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

} // namespace zelk
