#pragma once
// Texts a controller sends are kept only this long where they are read: a name or the time text
// of an event, and an event text. A longer one keeps its start and ends in "…", so no later step
// (layout, files, reports) ever handles more.
#include <QString>

namespace zelk {

inline constexpr qsizetype kMaxNameLength = 256;
inline constexpr qsizetype kMaxEventTextLength = 4096;

// The text cut to at most max characters as above; a surrogate pair is never split.
QString cappedText(const QString& text, qsizetype max);

} // namespace zelk
