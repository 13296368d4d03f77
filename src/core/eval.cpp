/*
 * Compiles the event filter into tokens, split at stars into fixed-width segments, and matches
 * event texts against them without general backtracking. getLogGroups runs the whole path:
 * getLogView builds the pattern once with filterPattern and keeps pointers to the matching events,
 * and groupLogView counts them by category, day or hour. Category counts go through
 * groupCategoryCounts, which merges spellings that differ only in case. getTempStats summarises
 * the values that are real readings.
 */
#include "core/eval.h"

#include <cmath>

#include <QChar>
#include <QDate>
#include <QHash>
#include <algorithm>

namespace zelk {

namespace {

inline char16_t lower(char16_t c) {
    // ASCII is lowered by hand; other UTF-16 units go through QChar::toLower one unit at a time.
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    return char16_t(QChar::toLower(char32_t(c)));
}

constexpr char16_t kEscape = u'`';

} // namespace

WildcardPattern::WildcardPattern(const QString& pattern) {
    const qsizetype n = pattern.size();
    const char16_t* p = reinterpret_cast<const char16_t*>(pattern.constData());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c == u'*') {
            // Runs of stars are one star.
            if (m_toks.empty() || m_toks.back().kind != Star) m_toks.push_back({Star, 0});
        } else if (c == u'?') {
            m_toks.push_back({Any, 0});
        } else if (c == kEscape && i + 1 < n) {
            m_toks.push_back({Lit, lower(p[++i])});
        } else if (c == u'[') {
            Tok t{Set, 0};
            t.setBegin = int(m_ranges.size());
            qsizetype j = i + 1;
            bool first = true, closed = false;
            // Example: "[]a-c-]" gives the member "]", the range a–c and the member "-"; a "]"
            // closes the set only after its first member.
            while (j < n) {
                char16_t a = p[j];
                if (a == u']' && !first) {
                    closed = true;
                    break;
                }
                first = false;
                if (a == kEscape && j + 1 < n) a = p[++j];
                char16_t b = a;
                // a-b is a range unless the "-" is the last member.
                if (j + 2 < n && p[j + 1] == u'-' && p[j + 2] != u']') {
                    j += 2;
                    b = p[j];
                    if (b == kEscape && j + 1 < n) b = p[++j];
                }
                // Both ends are lowered, so "[A-Z]" is stored as a–z and matches upper-case text
                // too.
                m_ranges.emplace_back(lower(a), lower(b));
                ++j;
            }
            // An unclosed set empties the pattern and leaves m_valid false, so matches returns
            // false for every text.
            if (!closed) {
                m_valid = false;
                m_toks.clear();
                m_ranges.clear();
                return;
            }
            t.setEnd = int(m_ranges.size());
            m_toks.push_back(t);
            // i now stands on the "]", which the loop's ++i steps over.
            i = j;
        } else {
            m_toks.push_back({Lit, lower(c)});
        }
    }
    buildSegments();
}

void WildcardPattern::buildSegments() {
    // Stars split the pattern into fixed-width segments; matching then finds each segment at
    // its leftmost place, which is all the backtracking a star ever needs.
    m_segs.clear();
    // Example: "ab*c?d*" gives tokens a b * c ? d *, segments [0,2) and [3,6), anchored at the
    // start but not at the end.
    m_anchorStart = m_toks.empty() || m_toks.front().kind != Star;
    m_anchorEnd = m_toks.empty() || m_toks.back().kind != Star;
    int begin = 0;
    for (int k = 0; k <= int(m_toks.size()); ++k) {
        if (k == int(m_toks.size()) || m_toks[size_t(k)].kind == Star) {
            if (k > begin) m_segs.push_back({begin, k});
            begin = k + 1;
        }
    }
}

WildcardPattern WildcardPattern::containsLiteral(const QString& text) {
    WildcardPattern w;
    // Tokens are pushed directly, with no escape or set parsing; for an empty text the two stars
    // leave no segment, and the pattern matches every text.
    w.m_toks.push_back({Star, 0});
    for (QChar c : text)
        w.m_toks.push_back({Lit, lower(c.unicode())});
    w.m_toks.push_back({Star, 0});
    w.buildSegments();
    return w;
}

inline bool WildcardPattern::tokMatches(const Tok& t, char16_t c) const {
    // c is already in lower-case form.
    switch (t.kind) {
    case Lit:
        return c == t.ch;
    case Any:
        return true;
    // Only Set reaches here, as stars never lie inside a segment.
    default:
        for (int k = t.setBegin; k < t.setEnd; ++k)
            if (c >= m_ranges[size_t(k)].first && c <= m_ranges[size_t(k)].second) return true;
        return false;
    }
}

inline bool WildcardPattern::segAt(const Seg& g, const char16_t* s) const {
    // The callers have checked that at least the segment's width of text follows s; each text unit
    // is lowered before the comparison.
    for (int k = g.begin; k < g.end; ++k)
        if (!tokMatches(m_toks[size_t(k)], lower(s[k - g.begin]))) return false;
    return true;
}

bool WildcardPattern::matches(const QString& text) const {
    if (!m_valid) return false;
    // constData(), not utf16(): the latter may copy strings that do not own their data.
    const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
    const int n = int(text.size());
    if (m_segs.empty()) return !m_anchorStart || n == 0; // "*" or the empty pattern

    size_t first = 0, last = m_segs.size();
    int pos = 0, end = n;
    if (m_anchorStart) {
        const Seg& g = m_segs.front();
        const int len = g.end - g.begin;
        if (len > n || !segAt(g, s)) return false;
        if (m_anchorEnd && m_segs.size() == 1) return len == n; // no star at all
        pos = len;
        ++first;
    }
    if (m_anchorEnd) {
        const Seg& g = m_segs.back();
        const int len = g.end - g.begin;
        // n - len < pos keeps the end segment from overlapping the start segment: "ab*ba" does not
        // match "aba".
        if (n - len < pos || !segAt(g, s + (n - len))) return false;
        end = n - len;
        --last;
    }
    // Each middle segment is taken at its leftmost place between pos and end, which leaves the
    // most room for the segments after it. Example: "*ab*cd*" on "xabyycd" finds ab at 1, then cd
    // at 5, and matches.
    for (size_t k = first; k < last; ++k) {
        const Seg& g = m_segs[k];
        const int len = g.end - g.begin;
        const Tok& t0 = m_toks[size_t(g.begin)];
        // A literal first token lets the scan skip most places without a full comparison.
        const bool lit = t0.kind == Lit && t0.ch < 0x80;
        const char16_t c0 = t0.ch;
        // c1 is the upper-case ASCII twin of c0; a non-ASCII text unit is lowered before it is
        // skipped, since some, like the Kelvin sign, lower to an ASCII letter.
        const char16_t c1 = (c0 >= u'a' && c0 <= u'z') ? char16_t(c0 - 32) : c0;
        int i = pos;
        for (; i + len <= end; ++i) {
            if (lit) {
                const char16_t c = s[i];
                if (c != c0 && c != c1 && (c < 0x80 || lower(c) != c0)) continue;
            }
            if (segAt(g, s + i)) break;
        }
        if (i + len > end) return false;
        pos = i + len;
    }
    return true;
}

WildcardPattern filterPattern(const QString& filter) {
    // A filter that already starts or ends with stars changes nothing, as a run of stars is one
    // star.
    WildcardPattern w(QLatin1Char('*') + filter + QLatin1Char('*'));
    if (w.isValid()) return w;
    return WildcardPattern::containsLiteral(filter);
}

std::vector<const EventRecord*> getLogView(const LogRecord& log, const QString& filter) {
    const auto& events = log.events;
    std::vector<const EventRecord*> out;
    out.reserve(events.size());
    if (filter.isEmpty()) {
        for (const auto& e : events)
            out.push_back(&e);
        return out;
    }
    // The pattern is compiled once and used for every event.
    const WildcardPattern w = filterPattern(filter);
    for (const auto& e : events)
        if (w.matches(e.Text)) out.push_back(&e);
    return out;
}

static QString twoDigits(int v) {
    // 7 gives "07".
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

LogGroups groupCategoryCounts(const CategoryCounts& counts) {
    struct Group {
        QString label;
        qint64 count;
    };
    std::vector<Group> groups;
    QHash<QString, size_t> byLower;
    for (const auto& [spelling, count] : counts) {
        const QString key = spelling.toLower();
        // Spellings that differ only in case share one group named by the first one met: "Fehler"
        // with 3 and "FEHLER" with 2 give "Fehler" with 5.
        if (const auto it = byLower.constFind(key); it != byLower.constEnd()) {
            groups[it.value()].count += count;
            continue;
        }
        byLower.insert(key, groups.size());
        groups.push_back({spelling, count});
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const Group& a, const Group& b) { return a.count > b.count; });
    // The cut comes after the sort, so the 25 largest groups are kept.
    if (groups.size() > 25) groups.resize(25);
    LogGroups g;
    for (const Group& gr : groups) {
        g.labels << gr.label;
        g.vals.push_back(double(gr.count));
    }
    return g;
}

LogGroups getLogGroups(const LogRecord& log, LogMode mode, const QString& filter) {
    return groupLogView(mode, getLogView(log, filter));
}

LogGroups groupLogView(LogMode mode, const std::vector<const EventRecord*>& view) {
    LogGroups g;

    if (mode == LogMode::Category) {
        // Counted per exact spelling first, so the lower-case form is built once per spelling.
        CategoryCounts counts;
        QHash<QString, size_t> bySpelling;
        for (const EventRecord* e : view) {
            const auto it = bySpelling.constFind(e->Kat);
            if (it != bySpelling.constEnd()) {
                ++counts[it.value()].second;
                continue;
            }
            // counts keeps the order of first appearance, which groupCategoryCounts uses to break
            // ties.
            bySpelling.insert(e->Kat, counts.size());
            counts.emplace_back(e->Kat, 1);
        }
        return groupCategoryCounts(counts);
    }

    if (mode == LogMode::Day) {
        std::vector<qint64> days;
        days.reserve(view.size());
        for (const EventRecord* e : view)
            if (e->hasTime()) days.push_back(e->Zeit.date().toJulianDay());
        std::sort(days.begin(), days.end());
        std::vector<std::pair<qint64, int>> counts;
        for (qint64 d : days) {
            if (counts.empty() || counts.back().first != d) counts.emplace_back(d, 0);
            ++counts.back().second;
        }
        // Example: 75 distinct days give from = 15, so the 60 latest days stay, oldest first.
        const size_t from = counts.size() > 60 ? counts.size() - 60 : 0;
        for (size_t k = from; k < counts.size(); ++k) {
            const QDate d = QDate::fromJulianDay(counts[k].first);
            g.labels << twoDigits(d.day()) + QLatin1Char('.') + twoDigits(d.month()) + QLatin1Char('.');
            g.vals.push_back(counts[k].second);
            g.dates.push_back(d);
        }
        return g;
    }

    // Any other mode counts per hour of day; all 24 hours get a label, empty ones with 0.
    std::vector<double> hours(24, 0.0);
    for (const EventRecord* e : view)
        if (e->hasTime()) hours[size_t(e->Zeit.time().hour())] += 1;
    for (int h = 0; h < 24; ++h)
        g.labels << twoDigits(h);
    g.vals = std::move(hours);
    return g;
}

std::optional<TempStats> getTempStats(const TempRecord& temp) {
    TempStats s;
    double sum = 0;
    for (double v : temp.values) {
        if (!isTemperatureReading(v)) continue;
        // The first reading seeds min and max, as both start at 0.
        if (s.n == 0 || v < s.min) s.min = v;
        if (s.n == 0 || v > s.max) s.max = v;
        sum += v;
        ++s.n;
    }
    if (s.n == 0) return std::nullopt;
    // Example: values -127, 20 and 22 give n 2, min 20, max 22 and avg 21.
    s.avg = sum / s.n;
    return s;
}

} // namespace zelk
