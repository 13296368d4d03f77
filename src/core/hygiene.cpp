/*
 * Runs the two drinking-water checks on loaded data and words their results for the window, the
 * report and the text mode. The temperature check picks the finest series a record holds: hourly
 * readings behind daily means, means alone (no verdict), or the shown series. It then walks the
 * values in runsOf, grouping neighbouring readings beyond the limit into runs whose duration comes
 * from the label spacing found by spacingOf. The stagnation check keeps the timed log entries,
 * turns their wall-clock times into real seconds with LocalClock and sorts them. addSilences,
 * addRinses and addPause then fill one StagnationCheck in that order, because addPause reads the
 * silences already stored.
 */
#include "core/hygiene.h"

#include "core/console.h"

#include "core/eval.h"
#include "core/numfmt.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace zelk {

// Cold has only an upper bound and None has neither, so both get nothing here; active() depends on
// lower() and upper() alone.
std::optional<double> TempLimit::lower() const {
    switch (kind) {
    case LimitKind::Warm:
        return 55.0;
    case LimitKind::Storage:
        return 60.0;
    case LimitKind::Custom:
        return customMin;
    default:
        return std::nullopt;
    }
}

std::optional<double> TempLimit::upper() const {
    if (kind == LimitKind::Cold) return 25.0;
    if (kind == LimitKind::Custom) return customMax;
    return std::nullopt;
}

// Custom leaves the switch so that the function always returns a text; a value not listed also
// ends at "eigener Bereich".
QString limitChoiceText(LimitKind kind) {
    switch (kind) {
    case LimitKind::None:
        return QStringLiteral("kein Grenzwert");
    case LimitKind::Cold:
        return QStringLiteral("Kaltwasser: höchstens 25 °C");
    case LimitKind::Warm:
        return QStringLiteral("Warmwasser: mindestens 55 °C");
    case LimitKind::Storage:
        return QStringLiteral("Speicher: mindestens 60 °C");
    case LimitKind::Custom:
        break;
    }
    return QStringLiteral("eigener Bereich");
}

// Only Custom gets bounds appended, e.g. min 19.5 and no max gives "eigener Bereich: ab 19,5 °C";
// a Custom limit with neither bound falls back to the bare choice text.
QString limitChoiceText(const TempLimit& limit) {
    if (limit.kind != LimitKind::Custom) return limitChoiceText(limit.kind);
    const auto lo = limit.lower();
    const auto hi = limit.upper();
    QString bounds;
    if (lo && hi)
        bounds = QStringLiteral("%1 – %2 °C").arg(formatOneDecimal(*lo), formatOneDecimal(*hi));
    else if (lo)
        bounds = QStringLiteral("ab %1 °C").arg(formatOneDecimal(*lo));
    else if (hi)
        bounds = QStringLiteral("bis %1 °C").arg(formatOneDecimal(*hi));
    else
        return limitChoiceText(limit.kind);
    return limitChoiceText(limit.kind) + QStringLiteral(": ") + bounds;
}

// The keys stand in the settings file, so changing one makes saved limits unreadable through
// limitKindFromKey.
QString limitKey(LimitKind kind) {
    switch (kind) {
    case LimitKind::None:
        return QStringLiteral("kein");
    case LimitKind::Cold:
        return QStringLiteral("kalt");
    case LimitKind::Warm:
        return QStringLiteral("warm");
    case LimitKind::Storage:
        return QStringLiteral("speicher");
    case LimitKind::Custom:
        break;
    }
    return QStringLiteral("eigen");
}

// Tries every enum value against the trimmed key, ignoring case, so " Warm " gives Warm; an
// unknown key gives nothing.
std::optional<LimitKind> limitKindFromKey(const QString& key) {
    for (int i = 0; i < kValueCount<LimitKind>; ++i)
        if (limitKey(LimitKind(i)).compare(key.trimmed(), Qt::CaseInsensitive) == 0) return LimitKind(i);
    return std::nullopt;
}

// "kein" and "eigen" are refused as keys because neither carries bounds; they then fail the split,
// having one side. "20,5:" gives min 20.5 with no max, ":" gives nothing through customLimit, and
// "1:2:3" has three sides and is refused.
std::optional<TempLimit> parseLimitText(const QString& text) {
    const QString t = text.trimmed();
    if (const auto kind = limitKindFromKey(t); kind && *kind != LimitKind::Custom && *kind != LimitKind::None)
        return TempLimit{*kind, {}, {}};
    const QStringList sides = t.split(QLatin1Char(':'));
    if (sides.size() != 2) return std::nullopt;
    static const QRegularExpression numRe(QStringLiteral("^[+-]?[0-9]+([.,][0-9]+)?$"));
    std::optional<double> bound[2];
    for (int i = 0; i < 2; ++i) {
        QString side = sides.at(i).trimmed();
        if (side.isEmpty()) continue;
        if (!numRe.match(side).hasMatch()) return std::nullopt;
        bound[i] = side.replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
    }
    return customLimit(bound[0], bound[1]);
}

// Infinite or NaN bounds are refused before rounding. The min-above-max test runs on the rounded
// values, so min 20.04 and max 20.01 both become 20.0 and are accepted as the range 20.0–20.0.
std::optional<TempLimit> customLimit(std::optional<double> min, std::optional<double> max) {
    auto oneDecimal = [](std::optional<double>& v) {
        if (v) v = std::round(*v * 10.0) / 10.0;
    };
    if ((min && !std::isfinite(*min)) || (max && !std::isfinite(*max))) return std::nullopt;
    oneDecimal(min);
    oneDecimal(max);
    if (!min && !max) return std::nullopt;
    if (min && max && *min > *max) return std::nullopt;
    TempLimit l;
    l.kind = LimitKind::Custom;
    l.customMin = min;
    l.customMax = max;
    return l;
}

// The upper bound is tested first; a reading cannot be above the maximum and below the minimum at
// once. Cold with v = 27.5 gives 2.5, and Warm with v = 52 gives -3. An absent reading gives 0, so
// callers count it as within.
double beyondLimit(const TempLimit& limit, double v) {
    if (!isTemperatureReading(v)) return 0;
    if (const auto hi = limit.upper(); hi && v > *hi) return v - *hi;
    if (const auto lo = limit.lower(); lo && v < *lo) return v - *lo;
    return 0;
}

namespace {

// Steps are measured only between two labels of the same shape.
enum class LabelKind { Time, DayMonth, FullDate };

struct LabelTime {
    LabelKind kind;
    int year = 0, month = 0, day = 0; // no year: 0
    qint64 secsOfDay = 0;
};

// Accepts "7:05", "07:05:30", "12.03.", "12.03.2026" and either date form followed by a time. A
// missing time reads as midnight and a missing seconds part as 0; "24:00" or "31.04." is refused.
std::optional<LabelTime> readLabel(const QString& label) {
    static const QRegularExpression timeRe(QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2}))?$"));
    static const QRegularExpression dateRe(
        QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})?(?:\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
    const QString t = label.trimmed();
    auto clock = [](int h, int m, int s) -> std::optional<qint64> {
        if (h > 23 || m > 59 || s > 59) return std::nullopt;
        return qint64(h) * 3600 + m * 60 + s;
    };
    if (const auto m = timeRe.match(t); m.hasMatch()) {
        const auto s = clock(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (!s) return std::nullopt;
        return LabelTime{LabelKind::Time, 0, 0, 0, *s};
    }
    if (const auto m = dateRe.match(t); m.hasMatch()) {
        LabelTime lt{m.captured(3).isEmpty() ? LabelKind::DayMonth : LabelKind::FullDate,
                     m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt(), 0};
        // A leap year lets 29.02. read when the label carries no year.
        if (!QDate(lt.year ? lt.year : 2000, lt.month, lt.day).isValid()) return std::nullopt;
        // "12.03.2026 14:30" gives secsOfDay 52200; a date without a time has empty captures that
        // read as 0.
        const auto s = clock(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
        if (!s) return std::nullopt;
        lt.secsOfDay = *s;
        return lt;
    }
    return std::nullopt;
}

// Julian day times 86400 plus the time of day; only differences of these values are used, so no
// zone or epoch enters.
qint64 secsAt(const LabelTime& l, int year) {
    return QDate(year, l.month, l.day).toJulianDay() * 86400 + l.secsOfDay;
}

// Step from a to b in seconds; nothing when the two do not follow each other.
std::optional<qint64> labelStep(const LabelTime& a, const LabelTime& b) {
    if (a.kind != b.kind) return std::nullopt;
    qint64 d = 0;
    switch (a.kind) {
    case LabelKind::Time:
        // Wraps across midnight: "23:30" to "00:30" gives (1800 − 84600) mod 86400 = 3600. Equal
        // times give 0 and no step.
        d = ((b.secsOfDay - a.secsOfDay) % 86400 + 86400) % 86400; // past midnight
        break;
    case LabelKind::DayMonth:
        d = secsAt(b, 2000) - secsAt(a, 2000);
        // Across a year end: "31.12." to "01.01." is tried in 2000 and 2001, giving one day. A
        // following "29.02." stays non-positive because 2001 has no 29 February.
        if (d <= 0 && QDate(2001, b.month, b.day).isValid()) d = secsAt(b, 2001) - secsAt(a, 2000);
        break;
    case LabelKind::FullDate:
        d = secsAt(b, b.year) - secsAt(a, a.year);
        break;
    }
    // Zero or backward steps, e.g. repeated labels, are not counted as a spacing.
    if (d <= 0) return std::nullopt;
    return d;
}

} // namespace

namespace {

// The day range is taken as hourly without reading its labels. Because prev takes every label,
// readable or not, an unreadable label breaks the chain and no step bridges it. With ten steps of
// 3600 and ten of 7200 the answer is 3600; no step at all gives nothing.
std::optional<qint64> spacingOf(const QString& range, const QStringList& labels) {
    if (rangeFromLetter(range) == TempRange::Day) return 3600;
    std::map<qint64, int> steps;
    std::optional<LabelTime> prev;
    for (const QString& label : labels) {
        const auto cur = readLabel(label);
        if (prev && cur)
            if (const auto d = labelStep(*prev, *cur)) ++steps[*d];
        prev = cur;
    }
    std::optional<qint64> best;
    int bestCount = 0;
    for (const auto& [step, count] : steps) // ascending: the smaller step wins a tie
        if (count > bestCount) {
            best = step;
            bestCount = count;
        }
    return best;
}

// The runs of one series; first and last index that series.
LimitCheck runsOf(const QString& range, const QStringList& labels, const std::vector<double>& values,
                  const TempLimit& limit) {
    // The spacing is found once per series and multiplies every run's count when the run is
    // closed.
    LimitCheck c;
    c.spacingSecs = spacingOf(range, labels);
    const int n = int(values.size());
    // Labels shorter than the values give an empty start or end label rather than an out-of-range
    // read.
    auto label = [&](int i) { return i < labels.size() ? labels.at(i) : QString(); };
    std::optional<Excursion> run;
    // Closes the open run. Hourly spacing and 4 readings give 14400 s. longest moves only to a run
    // with strictly more readings, so the first of equal runs stays; c.runs.size() read before
    // push_back is the new run's index.
    auto close = [&] {
        if (!run) return;
        if (c.spacingSecs) run->durationSecs = *c.spacingSecs * run->count;
        if (c.longest < 0 || run->count > c.runs[size_t(c.longest)].count) c.longest = int(c.runs.size());
        c.runs.push_back(*run);
        run.reset();
    };
    for (int i = 0; i < n; ++i) {
        const double v = values[size_t(i)];
        if (!isTemperatureReading(v)) {
            close(); // an absent reading ends the run
            continue;
        }
        ++c.valid;
        const double by = beyondLimit(limit, v);
        // A valid reading back within the limit ends the run. Readings on both sides of a custom
        // range in a row stay one run, since neither gives 0.
        if (by == 0) {
            close();
            continue;
        }
        ++c.beyond;
        if (!run) {
            run = Excursion{};
            run->first = i;
            run->startLabel = label(i);
            run->extreme = v;
        }
        run->last = i;
        run->endLabel = label(i);
        ++run->count;
        // Keeps the reading farthest from the bound it crosses, compared by absolute distance; the
        // first of equal distances stays.
        if (std::abs(by) > std::abs(beyondLimit(limit, run->extreme))) run->extreme = v;
    }
    // Closes a run that lasts to the last value.
    close();
    return c;
}

} // namespace

std::optional<qint64> readingSpacing(const TempRecord& temp) {
    return spacingOf(temp.range, temp.labels);
}

// Any min or max series counts as means. A known range decides by itself, Month, Year and All
// being means, without reading labels. Otherwise daily labels "01.03.", "02.03." give 86400 > 3600
// and count as means; an unknown spacing counts as readings.
bool valuesAreMeans(const TempRecord& temp) {
    if (!temp.mins.empty() || !temp.maxs.empty()) return true;
    if (const auto range = rangeFromLetter(temp.range))
        return *range == TempRange::Month || *range == TempRange::Year || *range == TempRange::All;
    const auto spacing = readingSpacing(temp);
    return spacing && *spacing > 3600;
}

LimitCheck checkTempLimit(const TempRecord& temp, const TempLimit& limit) {
    if (!temp.hourValues.empty()) {
        // Passing the week range keeps spacingOf off the day range's fixed hour, so the spacing
        // comes from hourLabels.
        LimitCheck c = runsOf(rangeLetter(TempRange::Week), temp.hourLabels, temp.hourValues, limit);
        c.onHourlyReadings = true;
        // The chart marks the days the runs lie in.
        const auto day = [&](int i) { return size_t(i) < temp.hourDay.size() ? temp.hourDay[size_t(i)] : 0; };
        for (Excursion& r : c.runs) {
            r.first = day(r.first);
            r.last = day(r.last);
        }
        return c;
    }
    // Means keep only the valid count; beyond stays 0 and runs stay empty, so finding() is false.
    if (valuesAreMeans(temp)) {
        LimitCheck c;
        c.meansOnly = true;
        c.spacingSecs = readingSpacing(temp);
        for (const double v : temp.values)
            if (isTemperatureReading(v)) ++c.valid;
        return c;
    }
    return runsOf(temp.range, temp.labels, temp.values, limit);
}

QString formatReading(double v, const TempLimit& limit) {
    return formatReading(v, limit.lower(), limit.upper());
}

// Tries one, two and three decimals, parsing each text back (comma to point) and keeping the first
// that lies on the same side of every given bound as v. Against max 25, 25.04 reads "25,0" (on the
// bound), then "25,04" (above it) and is returned. 25.0004 fails all three and, being above, gives
// "> 25,0".
QString formatReading(double v, std::optional<double> lo, std::optional<double> hi) {
    const auto side = [](double a, double b) { return a < b ? -1 : a > b ? 1 : 0; };
    for (int decimals = 1; decimals <= 3; ++decimals) {
        QString text = fmtFixed(v, decimals, kGermanDecimalPoint);
        const double shown = QString(text).replace(kGermanDecimalPoint, QLatin1Char('.')).toDouble();
        if ((!lo || side(shown, *lo) == side(v, *lo)) && (!hi || side(shown, *hi) == side(v, *hi)))
            return text;
    }
    if (hi && v > *hi) return QStringLiteral("> ") + formatOneDecimal(*hi);
    // Reached only when v rounds onto a lower bound, or onto an upper one from below. Without a
    // lower bound v itself is written after "< ".
    return QStringLiteral("< ") + formatOneDecimal(lo.value_or(v));
}

// Only 168 gets days; 336 reads "336 h".
QString stagnationChoiceText(int hours) {
    if (hours == 168) return QStringLiteral("7 Tage");
    return QStringLiteral("%1 h").arg(hours);
}

QString defaultRinsePattern() {
    return QStringLiteral("Spülung");
}

namespace {

// A pattern that does not compile (an unclosed "[") is taken literally, as in the log filter.
WildcardPattern wholePattern(const QString& pattern) {
    WildcardPattern p(pattern);
    if (p.isValid()) return p;
    QString literal;
    for (const QChar ch : pattern)
        literal += QLatin1Char('`') + ch;
    return WildcardPattern(literal);
}

} // namespace

// The pattern is trimmed before it is compiled, so " Spülung " matches the same categories as
// "Spülung".
RinseMatcher::RinseMatcher(const QString& pattern) : m_pattern(wholePattern(pattern.trimmed())) {}

bool RinseMatcher::matches(const QString& category) const {
    return m_pattern.matches(category);
}

namespace {

// Local wall-clock seconds (a time without zone, counted as if it were UTC) to real seconds since the
// epoch, for one zone over the span of a log.
class LocalClock {
public:
    // Looks two days past each end of the log so that transitions just outside it are still found.
    // The first span starts at the lowest qint64 with the offset in force at from. Only
    // transitions that change the offset add a span, and spans stay ascending by start. An invalid
    // zone leaves one span with offset 0, so wall times are taken as UTC.
    LocalClock(const QTimeZone& zone, qint64 fromWall, qint64 toWall) {
        const QDateTime from = QDateTime::fromSecsSinceEpoch(fromWall - 2 * 86400, Qt::UTC);
        const QDateTime to = QDateTime::fromSecsSinceEpoch(toWall + 2 * 86400, Qt::UTC);
        if (!zone.isValid()) {
            m_spans.push_back({std::numeric_limits<qint64>::min(), 0});
            return;
        }
        m_spans.push_back({std::numeric_limits<qint64>::min(), zone.offsetFromUtc(from)});
        if (zone.hasTransitions())
            for (const QTimeZone::OffsetData& t : zone.transitions(from, to))
                if (t.offsetFromUtc != m_spans.back().offset)
                    m_spans.push_back({t.atUtc.toSecsSinceEpoch(), t.offsetFromUtc});
    }
    // The real time of a wall-clock time; of the two in a repeated hour the first not before after.
    qint64 real(qint64 wall, std::optional<qint64> after) const {
        // Each span proposes wall − offset and keeps it when that real time lies inside the span.
        // Two hits mean the repeated autumn hour: at 02:30 in central Europe, summer time gives
        // 00:30 UTC and winter time gives 01:30 UTC.
        std::optional<qint64> first, second;
        for (size_t k = 0; k < m_spans.size(); ++k) {
            const qint64 r = wall - m_spans[k].offset;
            const bool inSpan =
                r >= m_spans[k].start && (k + 1 == m_spans.size() || r < m_spans[k + 1].start);
            if (!inSpan) continue;
            if (!first)
                first = r;
            else if (!second)
                second = r;
        }
        // Spring example: 02:30 fits neither winter time (01:30 UTC is after the 01:00 UTC change)
        // nor summer time (00:30 UTC is before it), so 01:30 UTC is returned.
        if (!first) {
            // In the hour skipped in spring: as if the clock had not been put forward yet.
            for (size_t k = 1; k < m_spans.size(); ++k)
                if (wall - m_spans[k - 1].offset >= m_spans[k].start &&
                    wall - m_spans[k].offset < m_spans[k].start)
                    return wall - m_spans[k - 1].offset;
            // Nothing found at all (no transition matched): the offset of the first span is used.
            return wall - m_spans.front().offset;
        }
        // If the entry before was at 01:10 UTC (02:10 on the second pass), 00:30 UTC lies before
        // it and 01:30 UTC does not, so the second pass is taken.
        if (second && after && *first < *after && *second >= *after) return *second;
        return *first;
    }

private:
    struct Span {
        qint64 start; // real seconds from which offset holds
        // Seconds east of UTC, as QTimeZone::offsetFromUtc gives it.
        int offset;
    };
    std::vector<Span> m_spans;
};

// Any case, anywhere in the text.
bool isDurationLine(const QString& text) {
    return text.contains(QStringLiteral("Dauer"), Qt::CaseInsensitive);
}

// The seconds a "Dauer" line names ("Spülung: Dauer 45 s"); 0 when it names none.
qint64 statedSeconds(const QString& text) {
    // Reads the first digits after "Dauer", at most six: "Spülung: Dauer 45 s" gives 45. Only the
    // digits are read; any unit after them is ignored.
    static const QRegularExpression re(QStringLiteral("Dauer\\D*(\\d{1,6})"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(text);
    return m.hasMatch() ? m.captured(1).toLongLong() : 0;
}

} // namespace

StagnationCheck checkStagnation(const LogRecord& log, const QString& rinsePattern, int limitHours,
                                const QDateTime& retrieval) {
    return checkStagnation(log, rinsePattern, limitHours, retrieval, QTimeZone::systemTimeZone());
}

namespace {

// Seconds rather than QDateTime: the charts run this on every paint of 20,000 entries.
// Event times are local wall-clock times kept as UTC.
struct TimedEntry {
    // wall is Zeit read as UTC seconds; real is filled in by inRealTime.
    qint64 wall = 0, real = 0;
    // Points into log.events, so entries are valid only while that LogRecord and its events are
    // left unchanged.
    const EventRecord* event = nullptr;
    bool rinse = false;
};

// Back to a UTC QDateTime so that formatting shows the clock face as logged.
QDateTime wallTime(qint64 wall) {
    return QDateTime::fromSecsSinceEpoch(wall, Qt::UTC);
}

// The timed entries in real-time order and where the last pause ends.
struct Timeline {
    std::vector<TimedEntry> entries;
    qint64 endReal = 0, endWall = 0;
};

// Events without a time are dropped here and take no part in any pause or silence.
std::vector<TimedEntry> timedEntries(const LogRecord& log, const RinseMatcher& matcher) {
    std::vector<TimedEntry> all;
    all.reserve(log.events.size());
    for (const EventRecord& e : log.events)
        if (e.hasTime()) all.push_back({e.Zeit.toSecsSinceEpoch(), 0, &e, matcher.matches(e.Kat)});
    return all;
}

// all holds at least one entry.
Timeline inRealTime(std::vector<TimedEntry> all, const QDateTime& retrieval, const QTimeZone& zone) {
    // Walked in the order the entries were written, oldest first: a log kept newest first (the
    // controller's order) is walked backwards. That order tells which pass of a repeated hour is meant.
    if (all.front().wall > all.back().wall) std::reverse(all.begin(), all.end());
    // Minimum and maximum are searched because the first and last entries only tell the direction
    // of writing.
    qint64 minWall = all.front().wall, maxWall = all.front().wall;
    for (const TimedEntry& e : all) {
        minWall = std::min(minWall, e.wall);
        maxWall = std::max(maxWall, e.wall);
    }
    // Without a valid retrieval the newest entry's wall time stands in, so the clock covers the
    // same span.
    const qint64 retrievalWall = retrieval.isValid() ? retrieval.toSecsSinceEpoch() : maxWall;
    const LocalClock clock(zone, minWall, std::max(maxWall, retrievalWall));
    std::optional<qint64> prev;
    // Each entry's real time is passed on to the next, so the repeated hour is resolved in the
    // order written.
    for (TimedEntry& e : all) {
        e.real = clock.real(e.wall, prev);
        prev = e.real;
    }
    // A stable sort keeps the written order among entries with the same real time.
    std::stable_sort(all.begin(), all.end(),
                     [](const TimedEntry& a, const TimedEntry& b) { return a.real < b.real; });
    Timeline t;
    t.endReal = all.back().real;
    t.endWall = all.back().wall;
    if (retrieval.isValid()) {
        // The retrieval is resolved after the last entry and only moves the end when it is later,
        // so the end is never before the newest entry.
        const qint64 r = clock.real(retrievalWall, all.back().real);
        if (r > t.endReal) {
            t.endReal = r;
            t.endWall = retrievalWall;
        }
    }
    t.entries = std::move(all);
    return t;
}

// Stretches without any entry, each with the index of the entry it follows.
std::vector<size_t> addSilences(const Timeline& t, qint64 limit, StagnationCheck& c) {
    // Relies on c.silences being empty on entry: the k-th silence must match silentAfter[k], as
    // addPause reads them.
    const std::vector<TimedEntry>& all = t.entries;
    std::vector<size_t> silentAfter;
    for (size_t i = 0; i < all.size(); ++i) {
        const qint64 next = i + 1 < all.size() ? all[i + 1].real : t.endReal;
        // Strictly over the limit: with 72 h, a 73 h gap is recorded and a gap of exactly 72 h is
        // not. The last entry is measured to the end.
        if (next - all[i].real > limit) {
            silentAfter.push_back(i);
            c.silences.push_back({wallTime(all[i].wall),
                                  i + 1 < all.size() ? wallTime(all[i + 1].wall) : wallTime(t.endWall),
                                  next - all[i].real, i + 1 == all.size()});
        }
    }
    return silentAfter;
}

// Rinse lines; a "Dauer" line that follows its rinse within the stated time (and a minute)
// ends that rinse rather than being one of its own.
std::vector<size_t> addRinses(const std::vector<TimedEntry>& all, StagnationCheck& c) {
    // open says that the last counted rinse still awaits its "Dauer" line.
    std::vector<size_t> rinses;
    bool open = false;
    for (size_t i = 0; i < all.size(); ++i) {
        if (!all[i].rinse) continue;
        const QString& text = all[i].event->Text;
        const bool duration = isDurationLine(text);
        // Start at 10:00:00 with "Dauer 45 s" at 10:01:30 gives 90 ≤ 105 and closes that rinse. At
        // 10:02:00 it is 120 > 105, so the line counts as a rinse of its own and nothing is left
        // open. A "Dauer" line with no rinse open is always a rinse of its own.
        if (duration && open && all[i].real - all[rinses.back()].real <= statedSeconds(text) + 60) {
            open = false;
        } else {
            ++c.rinses;
            c.rinseStarts.push_back(wallTime(all[i].wall));
            open = !duration;
        }
        // Every rinse line, counted or not, is pushed, so a "Dauer" line also bounds a pause.
        rinses.push_back(i);
    }
    c.rinseEntries = int(rinses.size());
    return rinses;
}

// Pause from entry a to entry b (b == the number of entries: the end); keeps the longest and those
// over the limit.
void addPause(const Timeline& t, const std::vector<size_t>& silentAfter, qint64 limit, size_t a, size_t b,
              Pause::Edge fromEdge, Pause::Edge toEdge, StagnationCheck& c) {
    const std::vector<TimedEntry>& all = t.entries;
    const qint64 toReal = b < all.size() ? all[b].real : t.endReal;
    Pause p;
    p.seconds = toReal - all[a].real;
    // Skips a pause that is neither the longest nor over the limit. With limit 72 h and longest
    // 100 h, 50 h is skipped and 80 h kept in over. A pause equal to the longest and within the
    // limit is skipped, so the first of equals stays. The first pause is always kept as longest.
    if (c.longest && p.seconds <= std::min(limit, c.longest->seconds)) return;
    p.from = wallTime(all[a].wall);
    p.to = b < all.size() ? wallTime(all[b].wall) : wallTime(t.endWall);
    p.fromEdge = fromEdge;
    p.toEdge = toEdge;
    // silentAfter is ascending; entries a … b−1 are the silences that start inside this pause,
    // including the gap to the end when b is the number of entries.
    auto s = std::lower_bound(silentAfter.begin(), silentAfter.end(), a);
    for (; s != silentAfter.end() && *s < b; ++s) {
        const size_t k = size_t(s - silentAfter.begin());
        if (!p.silence || c.silences[k].seconds > p.silence->seconds) p.silence = c.silences[k];
    }
    if (!c.longest || p.seconds > c.longest->seconds) c.longest = p;
    if (p.seconds > limit) c.over.push_back(p);
}

} // namespace

StagnationCheck checkStagnation(const LogRecord& log, const QString& rinsePattern, int limitHours,
                                const QDateTime& retrieval, const QTimeZone& zone) {
    StagnationCheck c;
    c.logLoaded = true;
    // Hours to seconds in 64 bits before any comparison.
    const qint64 limit = qint64(limitHours) * 3600;
    std::vector<TimedEntry> timed = timedEntries(log, RinseMatcher(rinsePattern));
    // No timed entry: logEmpty stays true and longest stays unset.
    if (timed.empty()) return c;
    c.logEmpty = false;
    c.timedEntries = int(timed.size());
    const Timeline t = inRealTime(std::move(timed), retrieval, zone);
    const std::vector<TimedEntry>& all = t.entries;
    c.logFrom = wallTime(all.front().wall);
    c.logTo = wallTime(all.back().wall);
    c.end = wallTime(t.endWall);

    const std::vector<size_t> silentAfter = addSilences(t, limit, c);
    const std::vector<size_t> rinses = addRinses(all, c);
    const auto add = [&](size_t a, size_t b, Pause::Edge fromEdge, Pause::Edge toEdge) {
        addPause(t, silentAfter, limit, a, b, fromEdge, toEdge, c);
    };
    // Without a rinse the whole log, from its first entry to the end, is one pause that began at
    // least at the log start.
    if (rinses.empty()) {
        add(0, all.size(), Pause::LogStart, Pause::Retrieval);
        c.noRinseTooLong = !c.over.empty();
        return c;
    }
    // A leading pause only when the first rinse line is not also the first entry in real time.
    if (rinses.front() > 0 && all[rinses.front()].real > all.front().real)
        add(0, rinses.front(), Pause::LogStart, Pause::Rinse);
    // Each rinse line to the next one, and the last to the end; since the first add always sets
    // longest, longest is set whenever any timed entry exists.
    for (size_t i = 0; i < rinses.size(); ++i) {
        const bool last = i + 1 == rinses.size();
        add(rinses[i], last ? all.size() : rinses[i + 1], Pause::Rinse,
            last ? Pause::Retrieval : Pause::Rinse);
    }
    return c;
}

QString formatDuration(qint64 secs) {
    // Negative values read "0 s".
    if (secs < 60) return QStringLiteral("%1 s").arg(qMax<qint64>(secs, 0));
    // Seconds are dropped above a minute: 3725 s is 62 min, "1 h 2 min"; 7200 s reads "2 h".
    const qint64 minutes = secs / 60;
    const qint64 h = minutes / 60, m = minutes % 60;
    if (h == 0) return QStringLiteral("%1 min").arg(m);
    if (m == 0) return QStringLiteral("%1 h").arg(h);
    return QStringLiteral("%1 h %2 min").arg(h).arg(m);
}

namespace {

// Over the limit, but whole minutes would read as the limit itself.
bool looksEqualToLimit(qint64 secs, qint64 limitSecs) {
    // With limit 72 h (259200 s), 259230 s floors to 259200 and reads as the limit, so this gives
    // true.
    return secs > limitSecs && secs / 60 * 60 <= limitSecs;
}

} // namespace

namespace {

// As formatDuration, with seconds when whole minutes would read as the limit itself.
QString durationAgainst(qint64 secs, int limitHours) {
    if (!looksEqualToLimit(secs, qint64(limitHours) * 3600)) return formatDuration(secs);
    // 259230 s against 72 h reads "72 h 0 min 30 s".
    const qint64 h = secs / 3600, m = secs / 60 % 60, s = secs % 60;
    return h > 0 ? QStringLiteral("%1 h %2 min %3 s").arg(h).arg(m).arg(s)
                 : QStringLiteral("%1 min %2 s").arg(m).arg(s);
}

} // namespace

QString formatPause(const Pause& p, int limitHours) {
    const QString d = durationAgainst(p.seconds, limitHours);
    return p.atLeast() ? QStringLiteral("mindestens ") + d : d;
}

// The times are UTC values holding wall-clock faces, so toString prints them as logged.
QString formatPauseTime(const QDateTime& t, bool seconds) {
    // With the year: a log may end in another year than it began, or on a controller's wrong clock.
    return t.toString(seconds ? QStringLiteral("dd.MM.yyyy HH:mm:ss") : QStringLiteral("dd.MM.yyyy HH:mm"));
}

bool pauseNeedsSeconds(const Pause& p, int limitHours) {
    const qint64 fromMin = p.from.toSecsSinceEpoch() / 60, toMin = p.to.toSecsSinceEpoch() / 60;
    const qint64 limit = qint64(limitHours) * 3600;
    // From 10:00:10 to 10:00:50 three days later, with limit 72 h: 259240 s is over it, whole
    // minutes make exactly 72 h, and the wall span is over, so seconds are shown. The last test
    // uses wall times, so across a daylight-saving change a span within the limit on the clock
    // gets no seconds.
    return p.seconds > limit && (toMin - fromMin) * 60 <= limit && p.from.secsTo(p.to) > limit;
}

QString formatPauseSpan(const Pause& p, int limitHours) {
    const bool seconds = pauseNeedsSeconds(p, limitHours);
    return formatPauseTime(p.from, seconds) + QStringLiteral(" – ") + formatPauseTime(p.to, seconds);
}

QString silenceNote(const Pause& p, int limitHours) {
    // durationAgainst is used so that a silence just over the limit does not read as equal to it.
    if (!p.silence) return QString();
    return QStringLiteral("davon %1 ohne Log-Einträge – Steuerung womöglich aus")
        .arg(durationAgainst(p.silence->seconds, limitHours));
}

QString meansOnlyText() {
    return QStringLiteral("Mittelwerte – keine Grenzwertprüfung möglich");
}

namespace {

// "14 von 288 Werten (Stundenwerte), längste Phase 3 h 20 min"; side, when given, follows the counts.
QString limitFinding(const LimitCheck& check, const QString& side,
                     const std::function<QString(double)>& number) {
    // Checked before meansOnly, so means with no valid value read "keine gültigen Messwerte".
    if (check.valid == 0) return QStringLiteral("keine gültigen Messwerte");
    if (check.meansOnly) return meansOnlyText();
    QString s = QStringLiteral("%1 von %2 Werten").arg(number(check.beyond), number(check.valid));
    if (!side.isEmpty()) s += QLatin1Char(' ') + side;
    if (check.onHourlyReadings) s += QStringLiteral(" (Stundenwerte)");
    // With a known spacing the longest run reads as a duration, otherwise as a count of values.
    if (check.longest >= 0) {
        const Excursion& r = check.runs[size_t(check.longest)];
        s += QStringLiteral(", längste Phase ") + (r.durationSecs
                                                       ? formatDuration(*r.durationSecs)
                                                       : QStringLiteral("%1 Werte").arg(number(r.count)));
    }
    return s;
}

// Truncates toward zero; the counts passed in are whole numbers.
QString wholeNumber(double v) {
    return QString::number(qint64(v));
}

} // namespace

QString limitSummary(const TempLimit& limit, const LimitCheck& check) {
    const auto lo = limit.lower(), hi = limit.upper();
    QString where;
    // Both bounds, then upper only, then lower only; an inactive limit gives an empty summary.
    if (lo && hi)
        where = QStringLiteral("außerhalb %1 – %2 °C").arg(formatOneDecimal(*lo), formatOneDecimal(*hi));
    else if (hi)
        where = QStringLiteral("über %1 °C").arg(formatOneDecimal(*hi));
    else if (lo)
        where = QStringLiteral("unter %1 °C").arg(formatOneDecimal(*lo));
    else
        return QString();
    return where + QStringLiteral(": ") + limitFinding(check, QString(), wholeNumber);
}

QString limitConsoleLine(const TempLimit& limit, const LimitCheck& check,
                         const std::function<QString(double)>& number) {
    const QString name = limit.kind == LimitKind::Cold      ? QStringLiteral("Kaltwasser")
                         : limit.kind == LimitKind::Warm    ? QStringLiteral("Warmwasser")
                         : limit.kind == LimitKind::Storage ? QStringLiteral("Speicher")
                                                            : QStringLiteral("eigener Bereich");
    QStringList bounds;
    if (const auto lo = limit.lower()) bounds << QStringLiteral("min %1 °C").arg(formatOneDecimal(*lo));
    if (const auto hi = limit.upper()) bounds << QStringLiteral("max %1 °C").arg(formatOneDecimal(*hi));
    // Both bounds read "außerhalb" and upper alone "darüber"; every other case reads "darunter".
    // asciiSpelling then turns the umlauts as the header's "darueber" shows.
    const QString side = limit.lower() && limit.upper() ? QStringLiteral("außerhalb")
                         : limit.upper()                ? QStringLiteral("darüber")
                                                        : QStringLiteral("darunter");
    return asciiSpelling(QStringLiteral("Grenzwert %1 (%2): ").arg(name, bounds.join(QStringLiteral(", "))) +
                         limitFinding(check, side, number));
}

namespace {

// The stagnation line. The text mode's form names the limit in hours and leaves out the span; it is
// printed in the ASCII spelling.
QString stagnationText(const StagnationCheck& check, int limitHours, bool console) {
    // The text mode writes plain hours, so 168 reads "168 h" rather than "7 Tage".
    const QString limit = console ? QStringLiteral("%1 h").arg(limitHours) : stagnationChoiceText(limitHours);
    const QString head = QStringLiteral("Stagnation (%1): ").arg(limit);
    if (!check.logLoaded) return head + QStringLiteral("kein Log geladen – keine Aussage zur Stagnation");
    if (check.logEmpty) return head + QStringLiteral("keine Log-Einträge");
    // Past the two tests above the log had timed entries, and checkStagnation then always sets
    // longest.
    const Pause& p = *check.longest;
    QString s = head +
                (check.rinses == 0 ? QStringLiteral("keine Spülung im Log, Pause ")
                                   : QStringLiteral("längste Pause ")) +
                formatPause(p, limitHours);
    if (!console) s += QStringLiteral(", ") + formatPauseSpan(p, limitHours);
    // Over the limit first; else no rinse means a log shorter than the limit; else no pause over
    // it.
    if (!check.over.empty())
        s += QStringLiteral(" – über dem Grenzwert");
    else if (check.rinses == 0)
        s += QStringLiteral(" – Log kürzer als %1, keine Aussage").arg(limit);
    else
        s += QStringLiteral(" – keine Pause über %1").arg(limit);
    if (p.silence) s += QStringLiteral(" (") + silenceNote(p, limitHours) + QLatin1Char(')');
    return s;
}

} // namespace

QString stagnationSummary(const StagnationCheck& check, int limitHours) {
    return stagnationText(check, limitHours, false);
}

QString stagnationConsoleLine(const StagnationCheck& check, int limitHours) {
    // The ASCII spelling is applied to the whole line; stagnationSummary keeps the German
    // spelling.
    return asciiSpelling(stagnationText(check, limitHours, true));
}

// Fixed text with no input, the same on every call.
QString stagnationNote() {
    return QStringLiteral("Gezählt werden nur die Spülungen der Steuerung; Wasser, das an Zapfstellen "
                          "entnommen wird, ist nicht erfasst.");
}

} // namespace zelk
