#include "core/hygiene.h"

#include "core/eval.h"
#include "core/numfmt.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <map>

namespace zelk {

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

std::optional<LimitKind> limitKindFromKey(const QString& key) {
    for (int i = 0; i < kValueCount<LimitKind>; ++i)
        if (limitKey(LimitKind(i)).compare(key.trimmed(), Qt::CaseInsensitive) == 0) return LimitKind(i);
    return std::nullopt;
}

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

bool isValidReading(double v) {
    return v > -100 && std::isfinite(v);
}

double beyondLimit(const TempLimit& limit, double v) {
    if (!isValidReading(v)) return 0;
    if (const auto hi = limit.upper(); hi && v > *hi) return v - *hi;
    if (const auto lo = limit.lower(); lo && v < *lo) return v - *lo;
    return 0;
}

namespace {

enum class LabelKind { Time, DayMonth, FullDate };

struct LabelTime {
    LabelKind kind;
    int year = 0, month = 0, day = 0; // no year: 0
    qint64 secsOfDay = 0;
};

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
        const auto s = clock(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
        if (!s) return std::nullopt;
        lt.secsOfDay = *s;
        return lt;
    }
    return std::nullopt;
}

qint64 secsAt(const LabelTime& l, int year) {
    return QDate(year, l.month, l.day).toJulianDay() * 86400 + l.secsOfDay;
}

// Step from a to b in seconds; nothing when the two do not follow each other.
std::optional<qint64> labelStep(const LabelTime& a, const LabelTime& b) {
    if (a.kind != b.kind) return std::nullopt;
    qint64 d = 0;
    switch (a.kind) {
    case LabelKind::Time:
        d = ((b.secsOfDay - a.secsOfDay) % 86400 + 86400) % 86400; // past midnight
        break;
    case LabelKind::DayMonth:
        d = secsAt(b, 2000) - secsAt(a, 2000);
        if (d <= 0 && QDate(2001, b.month, b.day).isValid()) d = secsAt(b, 2001) - secsAt(a, 2000);
        break;
    case LabelKind::FullDate:
        d = secsAt(b, b.year) - secsAt(a, a.year);
        break;
    }
    if (d <= 0) return std::nullopt;
    return d;
}

} // namespace

std::optional<qint64> readingSpacing(const TempRecord& temp) {
    if (rangeFromLetter(temp.range) == TempRange::Day) return 3600;
    std::map<qint64, int> steps;
    std::optional<LabelTime> prev;
    for (const QString& label : temp.labels) {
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

LimitCheck checkTempLimit(const TempRecord& temp, const TempLimit& limit) {
    LimitCheck c;
    c.spacingSecs = readingSpacing(temp);
    const int n = int(temp.values.size());
    auto label = [&](int i) { return i < temp.labels.size() ? temp.labels.at(i) : QString(); };
    std::optional<Excursion> run;
    auto close = [&] {
        if (!run) return;
        if (c.spacingSecs) run->durationSecs = *c.spacingSecs * run->count;
        if (c.longest < 0 || run->count > c.runs[size_t(c.longest)].count) c.longest = int(c.runs.size());
        c.runs.push_back(*run);
        run.reset();
    };
    for (int i = 0; i < n; ++i) {
        const double v = temp.values[size_t(i)];
        if (!isValidReading(v)) {
            close(); // an absent reading ends the run
            continue;
        }
        ++c.valid;
        const double by = beyondLimit(limit, v);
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
        if (std::abs(by) > std::abs(beyondLimit(limit, run->extreme))) run->extreme = v;
    }
    close();
    return c;
}

QString stagnationChoiceText(int hours) {
    if (hours == 168) return QStringLiteral("7 Tage");
    return QStringLiteral("%1 h").arg(hours);
}

QString defaultRinsePattern() {
    return QStringLiteral("Spülung");
}

StagnationCheck checkStagnation(const LogRecord& log, const QString& rinsePattern, int limitHours,
                                const QDateTime& retrieval) {
    StagnationCheck c;
    const qint64 limit = qint64(limitHours) * 3600;
    // As typed into the log filter: the category contains the pattern.
    const WildcardPattern pattern = filterPattern(rinsePattern);
    // Seconds rather than QDateTime: the charts run this on every paint of 20,000 entries, and
    // sorting date objects costs most of it. Event times are wall-clock times kept as UTC.
    std::vector<qint64> all, rinses;
    all.reserve(log.events.size());
    for (const EventRecord& e : log.events) {
        if (!e.hasTime()) continue;
        all.push_back(e.Zeit.toSecsSinceEpoch());
        if (pattern.matches(e.Kat)) rinses.push_back(all.back());
    }
    if (all.empty()) return c;
    c.logEmpty = false;
    c.rinses = int(rinses.size());
    std::sort(all.begin(), all.end());
    std::sort(rinses.begin(), rinses.end());
    const qint64 retrievalSecs = retrieval.isValid() ? retrieval.toSecsSinceEpoch() : all.back();
    const qint64 end = std::max(retrievalSecs, all.back());
    const auto at = [](qint64 secs) { return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC); };

    struct Span {
        qint64 from, to;
    };
    std::vector<Span> gaps; // oldest first
    for (size_t i = 0; i < all.size(); ++i) {
        const qint64 next = i + 1 < all.size() ? all[i + 1] : end;
        if (next - all[i] > limit) {
            gaps.push_back({all[i], next});
            c.logGaps.push_back(
                {at(all[i]), at(next), Pause::LogGap, i + 1 < all.size() ? Pause::LogGap : Pause::Retrieval});
        }
    }

    // Cuts [from, to] at the log gaps inside it; each piece is a pause of its own.
    auto pieces = [&](qint64 from, Pause::Edge fromEdge, qint64 to, Pause::Edge toEdge) {
        std::vector<Pause> out;
        auto g = std::lower_bound(gaps.begin(), gaps.end(), from,
                                  [](const Span& s, qint64 v) { return s.from < v; });
        for (; g != gaps.end() && g->from <= to; ++g) {
            if (g->to > to) continue;
            out.push_back({at(from), at(g->from), fromEdge, Pause::LogGap});
            from = g->to;
            fromEdge = Pause::LogGap;
        }
        out.push_back({at(from), at(to), fromEdge, toEdge});
        return out;
    };
    auto take = [&](const std::vector<Pause>& ps) {
        for (const Pause& p : ps) {
            if (!c.longest || p.secs() > c.longest->secs()) c.longest = p;
            if (p.secs() > limit) c.over.push_back(p);
        }
    };

    if (rinses.empty()) {
        for (const Pause& p : pieces(all.front(), Pause::LogStart, end, Pause::Retrieval))
            if (p.secs() > limit) c.noRinseTooLong = true;
        return c;
    }
    for (size_t i = 0; i < rinses.size(); ++i) {
        // Only a pause that can beat the longest or the limit needs its pieces.
        const qint64 to = i + 1 < rinses.size() ? rinses[i + 1] : end;
        if (c.longest && to - rinses[i] <= std::min(limit, c.longest->secs()) && i + 1 < rinses.size())
            continue;
        take(pieces(rinses[i], Pause::Rinse, to, i + 1 < rinses.size() ? Pause::Rinse : Pause::Retrieval));
    }
    return c;
}

QString formatDuration(qint64 secs) {
    if (secs < 60) return QStringLiteral("%1 s").arg(qMax<qint64>(secs, 0));
    const qint64 minutes = secs / 60;
    const qint64 h = minutes / 60, m = minutes % 60;
    if (h == 0) return QStringLiteral("%1 min").arg(m);
    if (m == 0) return QStringLiteral("%1 h").arg(h);
    return QStringLiteral("%1 h %2 min").arg(h).arg(m);
}

QString formatPauseTime(const QDateTime& t) {
    return t.toString(QStringLiteral("dd.MM. HH:mm"));
}

QString limitSummary(const TempLimit& limit, const LimitCheck& check) {
    const auto lo = limit.lower(), hi = limit.upper();
    QString where;
    if (lo && hi)
        where = QStringLiteral("außerhalb %1 – %2 °C").arg(formatOneDecimal(*lo), formatOneDecimal(*hi));
    else if (hi)
        where = QStringLiteral("über %1 °C").arg(formatOneDecimal(*hi));
    else if (lo)
        where = QStringLiteral("unter %1 °C").arg(formatOneDecimal(*lo));
    else
        return QString();
    if (check.valid == 0) return where + QStringLiteral(": keine gültigen Messwerte");
    QString s = QStringLiteral("%1: %2 von %3 Werten").arg(where).arg(check.beyond).arg(check.valid);
    if (check.longest >= 0) {
        const Excursion& r = check.runs[size_t(check.longest)];
        s += QStringLiteral(", längste Phase ") +
             (r.durationSecs ? formatDuration(*r.durationSecs) : QStringLiteral("%1 Werte").arg(r.count));
    }
    return s;
}

QString stagnationSummary(const StagnationCheck& check, int limitHours) {
    const QString limit = stagnationChoiceText(limitHours);
    const QString head = QStringLiteral("Stagnation (%1): ").arg(limit);
    const QString over = QStringLiteral(" – über dem Grenzwert");
    if (check.logEmpty) return head + QStringLiteral("keine Log-Einträge");
    if (check.rinses == 0)
        return head + QStringLiteral("keine Spülung im Log") + (check.noRinseTooLong ? over : QString());
    const Pause& p = *check.longest;
    QString s = head + QStringLiteral("längste Pause %1, %2 – %3")
                           .arg(formatDuration(p.secs()), formatPauseTime(p.from), formatPauseTime(p.to));
    return s + (check.over.empty() ? QStringLiteral(" – keine Pause über %1").arg(limit) : over);
}

QString stagnationNote() {
    return QStringLiteral("Gezählt werden nur die Spülungen der Steuerung; Wasser, das an Zapfstellen "
                          "entnommen wird, ist nicht erfasst.");
}

} // namespace zelk
