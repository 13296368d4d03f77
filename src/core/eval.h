#pragma once
// Read-only evaluations of the loaded log and temperature series: event filter, grouping for
// the log chart, temperature summary. Each call works afresh on the record it is given.
#include "core/dataset.h"
#include "core/kinds.h"
#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace zelk {

// The wildcard language of the event filter: * any run, ? one character, [...] one of a set
// (ranges a-f; a "]" right after "[" is a member), backtick escapes the next character.
// Every character is compared in its lower-case form. Compile once, match many.
class WildcardPattern {
public:
    explicit WildcardPattern(const QString& pattern);
    // The text must match the whole pattern.
    bool matches(const QString& text) const;
    // False when the pattern cannot be compiled (a "[" without its "]"); such a pattern
    // matches nothing.
    bool isValid() const { return m_valid; }
    // "*" + text + "*" with every character of text taken for itself.
    static WildcardPattern containsLiteral(const QString& text);

private:
    WildcardPattern() = default;
    enum Kind : unsigned char { Lit, Any, Star, Set };
    struct Tok {
        Kind kind;
        char16_t ch;      // Lit: the lower-case character
        int setBegin = 0; // Set: range in m_ranges
        int setEnd = 0;
    };
    struct Seg {
        int begin, end; // tokens between two stars, all of width one
    };
    bool tokMatches(const Tok& t, char16_t c) const;
    bool segAt(const Seg& g, const char16_t* s) const;
    void buildSegments();

    std::vector<Tok> m_toks;
    std::vector<std::pair<char16_t, char16_t>> m_ranges;
    std::vector<Seg> m_segs;
    bool m_valid = true;
    bool m_anchorStart = true; // no star before the first segment
    bool m_anchorEnd = true;   // no star after the last segment
};

// The filter of the event list: empty matches all; otherwise "*" + filter + "*". A filter that
// is no valid pattern (an unclosed "[") is taken literally, so typing "[" finds texts with "[".
WildcardPattern filterPattern(const QString& filter);

// Events of the log whose Text matches "*" + filter + "*" (empty filter: all), stored order.
// The pointers point into log.
std::vector<const EventRecord*> getLogView(const LogRecord& log, const QString& filter);

struct LogGroups {
    QStringList labels;
    std::vector<double> vals;
    std::vector<QDate> dates; // Day only: the date of each label, whose text leaves out the year
};
// Category: top 25 categories by count; Day: the latest 60 days, oldest first; Hour: the 24 hours.
LogGroups getLogGroups(const LogRecord& log, LogMode mode, const QString& filter);
// The same grouping over an event view already taken, so a caller that needs the view too
// filters only once.
LogGroups groupLogView(LogMode mode, const std::vector<const EventRecord*>& view);
// Each category as spelled in the log with its number of events, in the order the log names
// them first.
using CategoryCounts = std::vector<std::pair<QString, qint64>>;
// The Category groups from such counts: one per category in any case, named as first seen, most
// events first (equal ones in the order first seen), at most 25.
LogGroups groupCategoryCounts(const CategoryCounts& counts);

struct TempStats {
    double min = 0, max = 0, avg = 0;
    int n = 0;
};
// Readings only (isTemperatureReading); nothing when none is left.
std::optional<TempStats> getTempStats(const TempRecord& temp);

} // namespace zelk
