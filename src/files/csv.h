#pragma once
// The three CSV files of the statistics and the file and folder names around them.
#include "core/kinds.h"
#include "core/session.h"
#include <QString>

namespace zelk {

// Complete text of one tab's CSV file, the log's filtered by `filter`, oldest event first). Header and rows,
// CR LF after every line; an unloaded slot gives the header alone.
QString getCsv(Tab tab, const Session& session, const QString& filter);
// Writes byte-order mark + text as UTF-8 through the checked writer (app/frame/filewrite.h): a
// failed write leaves the previous file whole. Throws ZelkError naming the full path and the
// system's reason.
void writeUtf8(const QString& path, const QString& text);
// Field in double quotes, inner quotes doubled; nothing else escaped.
QString quoteCsvField(const QString& text);
// A free-text field (a name, a place, a message): one "'" more in front of a formula-like text
// (startsLikeFormula), then in double quotes when it holds ';', '"' or a line break.
QString csvTextField(const QString& text);
// Would a spreadsheet take this text field for a formula? After any leading "'", it starts with
// "=", "+", "@", TAB or CR, or with "-" and is no number. Text columns write such a field with one
// more "'" in front; the import takes exactly that one away again.
bool startsLikeFormula(const QString& text);
// Proposed file name of a tab's CSV file, e.g. "spuelstatistik_d_20240501_1403.csv".
QString csvName(Tab tab, const Session& session);
// Present local time as "yyyyMMdd_HHmm".
QString stamp();
// name with every UTF-16 unit that is no word character and no "-" replaced by "_". A result
// longer than kMaxSafeName units is cut to its start, "_" and eight hex digits of the name's
// hash, so file names built from it stay well below 255 bytes and two long names differ.
inline constexpr qsizetype kMaxSafeName = 64;
QString safeName(const QString& name);

} // namespace zelk
