/*
 * Matches log event text against case-insensitive wildcard filters and turns the matching events
 * into chart series and temperature figures. WildcardPattern compiles a pattern once into tokens
 * (literal, any, star, or a set whose ranges sit in a shared vector). It matches by a greedy scan
 * that backtracks to the last star, or by a substring search when the pattern is a star-wrapped
 * plain word. filterPattern wraps the user's filter in stars, getLogView filters the global log
 * with it, and getLogGroups counts that view by category, day or hour.
 */
#include "app/data/eval.h"
#include "app/frame/state.h"

#include <QChar>
#include <QDate>
#include <QHash>
#include <algorithm>

namespace zelk {

namespace {

// ASCII letters are lowered by arithmetic without a Qt call; other code units go through
// QChar::toLower, so pattern and text are folded the same way.
inline char16_t lower(char16_t c) {
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    return char16_t(QChar::toLower(char32_t(c)));
}

// The character after a backtick is taken literally, both inside and outside a set.
constexpr char16_t kEscape = u'`';

} // namespace

// Compiles left to right and lowers the pattern here, so matching only has to lower the text. An
// unclosed set leaves the pattern invalid and empty.
WildcardPattern::WildcardPattern(const QString& pattern) {
    const qsizetype n = pattern.size();
    const char16_t* p = reinterpret_cast<const char16_t*>(pattern.utf16());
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
            // Set members are appended to m_ranges and the token keeps only begin and end indices
            // into it; "[a-c_]" adds (a,c) and (_,_).
            Tok t{Set, 0};
            t.setBegin = int(m_ranges.size());
            qsizetype j = i + 1;
            bool first = true, closed = false;
            while (j < n) {
                char16_t a = p[j];
                // A ']' right after '[' is a member, not the end, so "[]x]" is the set of ']' and
                // 'x'.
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
                // Both bounds are lowered separately, so "[A-F]" matches a to f in either case.
                m_ranges.emplace_back(lower(a), lower(b));
                ++j;
            }
            // An invalid pattern matches nothing; filterPattern then falls back to a literal
            // search.
            if (!closed) {
                m_valid = false;
                m_toks.clear();
                m_ranges.clear();
                return;
            }
            t.setEnd = int(m_ranges.size());
            m_toks.push_back(t);
            i = j;
        } else {
            m_toks.push_back({Lit, lower(c)});
        }
    }
    // The usual filter is a plain word: "*" literals "*".
    if (m_toks.size() >= 3 && m_toks.front().kind == Star && m_toks.back().kind == Star) {
        bool plain = true;
        for (size_t k = 1; k + 1 < m_toks.size(); ++k) plain = plain && m_toks[k].kind == Lit;
        // Example: "*Ventil*" gives Star, six literals and Star, so "ventil" becomes the needle
        // and matches takes the substring path.
        if (plain) {
            m_contains = true;
            for (size_t k = 1; k + 1 < m_toks.size(); ++k) m_needle.push_back(m_toks[k].ch);
        }
    }
}

// Builds the tokens directly, so brackets, stars and backticks in text match only themselves.
// Empty text yields a lone Star, which matches any string, and leaves m_contains false so the
// empty needle is never read.
WildcardPattern WildcardPattern::containsLiteral(const QString& text) {
    WildcardPattern w;
    w.m_toks.push_back({Star, 0});
    for (QChar c : text) {
        w.m_toks.push_back({Lit, lower(c.unicode())});
        w.m_needle.push_back(lower(c.unicode()));
    }
    if (!text.isEmpty()) w.m_toks.push_back({Star, 0});
    w.m_contains = !text.isEmpty();
    return w;
}

// Linear scan over the token's inclusive ranges; c arrives already lowered.
bool WildcardPattern::matchesSet(const Tok& t, char16_t c) const {
    for (int k = t.setBegin; k < t.setEnd; ++k)
        if (c >= m_ranges[size_t(k)].first && c <= m_ranges[size_t(k)].second) return true;
    return false;
}

bool WildcardPattern::matches(const QString& text) const {
    // Invalid patterns hold no tokens and reject every text.
    if (!m_valid) return false;
    const char16_t* s = reinterpret_cast<const char16_t*>(text.utf16());
    const size_t n = size_t(text.size());

    if (m_contains) {
        const size_t m = m_needle.size();
        if (m > n) return false;
        // m_contains is only set together with at least one literal, so the needle has a first
        // character.
        const char16_t first = m_needle[0];
        for (size_t i = 0; i + m <= n; ++i) {
            if (lower(s[i]) != first) continue;
            size_t k = 1;
            while (k < m && lower(s[i + k]) == m_needle[k]) ++k;
            if (k == m) return true;
        }
        return false;
    }

    // Greedy match; on a mismatch go back to the last star and let it take one more character.
    // Earlier stars never need revisiting, so this stays near linear for filter patterns.
    const size_t m = m_toks.size();
    size_t i = 0, p = 0;
    size_t starP = size_t(-1), starI = 0;
    while (i < n) {
        if (p < m) {
            const Tok& t = m_toks[p];
            if (t.kind == Star) {
                starP = p++;
                starI = i;
                continue;
            }
            bool ok;
            switch (t.kind) {
            case Lit: ok = lower(s[i]) == t.ch; break;
            case Any: ok = true; break;
            default: ok = matchesSet(t, lower(s[i])); break;
            }
            if (ok) {
                ++i;
                ++p;
                continue;
            }
        }
        // Without an earlier star a mismatch, or text left over after the last token, is final.
        if (starP == size_t(-1)) return false;
        // Example: "a*b" on "axb": 'a' matches, the star records i=1, 'b' fails on 'x', so the
        // star takes 'x' and 'b' is retried at i=2, where it matches.
        p = starP + 1;
        i = ++starI;
    }
    while (p < m && m_toks[p].kind == Star) ++p;
    return p == m;
}

// Wraps the filter in stars for a substring match; a filter with an unclosed '[' is searched for
// literally instead, so "[abc" finds text containing "[abc".
WildcardPattern filterPattern(const QString& filter) {
    WildcardPattern w(QLatin1Char('*') + filter + QLatin1Char('*'));
    if (w.isValid()) return w;
    return WildcardPattern::containsLiteral(filter);
}

// Returns pointers into the global log's event vector, which stay valid only while that vector is
// unchanged. An empty filter keeps every event in log order.
std::vector<const EventRecord*> getLogView(const QString& filter) {
    const auto& events = st().Data.log->events;
    std::vector<const EventRecord*> out;
    out.reserve(events.size());
    if (filter.isEmpty()) {
        for (const auto& e : events) out.push_back(&e);
        return out;
    }
    const WildcardPattern w = filterPattern(filter);
    for (const auto& e : events)
        if (w.matches(e.Text)) out.push_back(&e);
    return out;
}

static QString twoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// The mode is compared case-insensitively: "kat" counts per category, "tag" per calendar day, and
// anything else per hour of day.
LogGroups getLogGroups(const QString& mode, const QString& filter) {
    const std::vector<const EventRecord*> view = getLogView(filter);
    LogGroups g;
    const QString m = mode.toLower();

    if (m == QLatin1String("kat")) {
        struct Group {
            QString label;
            int count;
        };
        std::vector<Group> groups;
        // Exact spelling first, so the lower-case form is built once per spelling, not per event.
        QHash<QString, int> bySpelling, byLower;
        // Categories that differ only in case share one group labelled with the first spelling
        // seen, so "Netz", "netz", "Netz" give one group "Netz" with 3.
        for (const EventRecord* e : view) {
            auto it = bySpelling.constFind(e->Kat);
            int idx;
            if (it != bySpelling.constEnd()) {
                idx = it.value();
            } else {
                const QString key = e->Kat.toLower();
                auto lt = byLower.constFind(key);
                if (lt != byLower.constEnd()) {
                    idx = lt.value();
                } else {
                    idx = int(groups.size());
                    groups.push_back({e->Kat, 0});
                    byLower.insert(key, idx);
                }
                bySpelling.insert(e->Kat, idx);
            }
            ++groups[size_t(idx)].count;
        }
        // The stable sort keeps groups with equal counts in first-seen order, and only the 25
        // largest survive.
        std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.count > b.count; });
        if (groups.size() > 25) groups.resize(25);
        for (const Group& gr : groups) {
            g.labels << gr.label;
            g.vals.push_back(gr.count);
        }
        return g;
    }

    if (m == QLatin1String("tag")) {
        std::vector<qint64> days;
        days.reserve(view.size());
        // Events without a time are skipped; Julian day numbers sort chronologically and put equal
        // days next to each other for the run count below.
        for (const EventRecord* e : view)
            if (e->hasTime()) days.push_back(e->Zeit.date().toJulianDay());
        std::sort(days.begin(), days.end());
        std::vector<std::pair<qint64, int>> counts;
        for (qint64 d : days) {
            if (counts.empty() || counts.back().first != d) counts.emplace_back(d, 0);
            ++counts.back().second;
        }
        // Only the newest 60 days that have events are kept, and days without events get no entry;
        // with 61 days, from is 1 and the oldest day is dropped.
        const size_t from = counts.size() > 60 ? counts.size() - 60 : 0;
        for (size_t k = from; k < counts.size(); ++k) {
            const QDate d = QDate::fromJulianDay(counts[k].first);
            // Labels read like "05.03.", without the year.
            g.labels << twoDigits(d.day()) + QLatin1Char('.') + twoDigits(d.month()) + QLatin1Char('.');
            g.vals.push_back(counts[k].second);
        }
        return g;
    }

    // All 24 hours are always present, zero where no event falls, labelled "00" to "23".
    std::vector<double> hours(24, 0.0);
    for (const EventRecord* e : view)
        if (e->hasTime()) hours[size_t(e->Zeit.time().hour())] += 1;
    for (int h = 0; h < 24; ++h) g.labels << twoDigits(h);
    g.vals = std::move(hours);
    return g;
}

std::optional<TempStats> getTempStats() {
    TempStats s;
    double sum = 0;
    for (double v : st().Data.temp->values) {
        // The negated test also skips NaN, along with readings of -100 or below.
        if (!(v > -100)) continue;
        // The first kept value sets both min and max.
        if (s.n == 0 || v < s.min) s.min = v;
        if (s.n == 0 || v > s.max) s.max = v;
        sum += v;
        ++s.n;
    }
    // With no usable reading the result is empty, which also avoids dividing by zero.
    if (s.n == 0) return std::nullopt;
    s.avg = sum / s.n;
    return s;
}

} // namespace zelk
