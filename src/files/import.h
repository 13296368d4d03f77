#pragma once
// Loading a file: the tool's own CSV files, the controller's CSV exports and session files.
#include "core/session.h"
#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace zelk {

// What an imported file held.
enum class ImportKind { Rinse, Temperature, Log, Session };
// "spuel", "temp", "log" (the tab's key) or "sitzung".
QString importKindKey(ImportKind kind);
// "1 Zeile übersprungen", "n Zeilen übersprungen": rows of a file that could not be read.
QString skippedRowsText(qsizetype rows);

// Loads one file into the session and reports its kind.
// A CSV file fills its slot, names the session after the file and clears the host; a failing
// CSV import changes nothing. A file that went through a spreadsheet with the wrong settings
// (split decimals, a header saved as one field) is refused rather than read wrongly. A session
// file restores the session (see restoreSession). `skipped` (when given) receives the number of
// body rows that could not be read. Throws ZelkError.
ImportKind importFile(const QString& path, Session& session, qsizetype* skipped = nullptr);
// importFile for a path that the user gave (window, text mode): when several files load, a
// message must tell which one failed, so a message that does not show the path as given gets
// the line "Datei: „<path>“".
ImportKind importGivenFile(const QString& path, Session& session, qsizetype* skipped = nullptr);
// The same for a CSV file already in memory; `fileName` is the name without folder.
ImportKind importCsvBytes(const QString& fileName, const QByteArray& bytes, Session& session,
                          qsizetype* skipped = nullptr);
// Rows of the file's non-blank lines, header first. Throws "Die Datei ist leer." when none.
QList<QStringList> readCsvRows(const QString& path);
QList<QStringList> csvRowsFromBytes(const QByteArray& bytes);
// One line split at `delimiter`, with double quotes grouping and "" standing for one quote.
QStringList splitCsvLine(const QString& line, QChar delimiter);
// Trimmed, "," and U+066B (Arabic decimal separator) read as ".", sign, digits with at most one
// point, exponent; NaN/Infinity too. German digit grouping that cannot mean anything else reads as
// well: "16.582,5", "1.234.567"; a lone "2.195" stays 2.195.
std::optional<double> toDblOrNull(const QString& text);

} // namespace zelk
