#pragma once
// Decoding the bytes of a file that users bring: byte-order marks, UTF-8, Windows-1252.
#include <QByteArray>
#include <QString>
#include <QStringConverter>
#include <optional>

namespace zelk {

// A byte-order mark selects UTF-8, UTF-16 LE/BE or UTF-32 LE/BE and is dropped. Without one the
// bytes are UTF-8 (bad bytes become U+FFFD); with `fallback1252`, a UTF-8 result that holds any
// U+FFFD is replaced by the whole file read as Windows-1252.
QString decodeFileText(const QByteArray& bytes, bool fallback1252);

// The encoding that a byte-order mark at the start names, and the mark's length in bytes.
// Without a mark: nothing, length 0.
struct ByteOrderMark {
    std::optional<QStringConverter::Encoding> encoding;
    int length = 0;
};
ByteOrderMark detectByteOrderMark(const QByteArray& bytes);
QString fromWindows1252(const QByteArray& bytes);
// Reads a whole regular file, at most its size at opening; anything else (a folder, a device, a
// FIFO) fails at once, and so does a file larger than maxBytes (when not negative). Throws
// ZelkError with the path and the system's reason.
QByteArray readWholeFile(const QString& path, qint64 maxBytes = -1);

} // namespace zelk
