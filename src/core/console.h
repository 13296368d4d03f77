#pragma once
// Output to the terminal. Names, labels and error texts come from controllers and files; a
// control character in them could move the cursor, recolour the screen or forge a line.
#include <QString>
#include <cstdio>

namespace zelk {

// C0 controls except TAB, DEL and C1 controls become "?"; everything else stays.
QString terminalSafe(const QString& text);

// A name from a controller or file for display: bidi embedding, override and isolate controls
// and zero-width controls are removed, and the rest is wrapped in FIRST STRONG ISOLATE … POP
// DIRECTIONAL ISOLATE, so a right-to-left name cannot reorder the text around it.
QString bidiIsolated(const QString& text);
// Names in the order German readers expect: "Ärztehaus" with A, "Halle 10" after "Halle 9", case
// aside.
int compareNames(const QString& a, const QString& b);

// The text mode's ASCII spelling of the program's own German texts: "ä" as "ae", "°C" as "C",
// "–" as "-", "…" as "...".
QString asciiSpelling(QString text);

// An outside text quoted in a message: at most `max` characters, then "…"; a surrogate pair is
// never split.
QString shortened(const QString& text, qsizetype max = 80);

// Writes text as UTF-8 and flushes; each line is made terminal-safe, the line breaks stay.
void printLines(FILE* f, const QString& text);

} // namespace zelk
