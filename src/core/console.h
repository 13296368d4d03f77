#pragma once
// Output to the terminal. Names, labels and error texts come from controllers and files; a
// control character in them could move the cursor, recolour the screen or forge a line.
#include <QString>
#include <cstdio>

namespace zelk {

// C0 controls except TAB, DEL and C1 controls become "?"; everything else stays.
QString terminalSafe(const QString& text);

// Writes text as UTF-8 and flushes; each line is made terminal-safe, the line breaks stay.
void printLines(FILE* f, const QString& text);

// A name set among other text: bidi embedding, override and isolate controls and zero-width
// controls removed, the rest wrapped in U+2068 … U+2069, so that nothing outside it reorders.
QString bidiIsolated(const QString& text);

} // namespace zelk
