#pragma once
// Drinking-water hygiene checks on the loaded data: temperature readings beyond a limit and
// stagnation between the controller's rinses. Pure functions; the texts are those of the window
// and the report (the text mode spells its own ASCII lines).
#include "core/dataset.h"
#include "core/kinds.h"
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace zelk {

// In the order of the choice box.
enum class LimitKind { None, Cold, Warm, Storage, Custom };
template <> inline constexpr int kValueCount<LimitKind> = int(LimitKind::Custom) + 1;

struct TempLimit {
    LimitKind kind = LimitKind::None;
    // Custom only: either or both, one decimal.
    std::optional<double> customMin, customMax;

    std::optional<double> lower() const;
    std::optional<double> upper() const;
    bool active() const { return lower() || upper(); }
    bool operator==(const TempLimit& o) const {
        return kind == o.kind && customMin == o.customMin && customMax == o.customMax;
    }
};

// "kein Grenzwert", "Kaltwasser: höchstens 25 °C", ..., "eigener Bereich".
QString limitChoiceText(LimitKind kind);
// "kein", "kalt", "warm", "speicher", "eigen": the settings file and -Grenzwert.
QString limitKey(LimitKind kind);
std::optional<LimitKind> limitKindFromKey(const QString& key);
// "kalt", "warm", "speicher" or "<min>:<max>" with either side empty, decimal point or comma;
// nothing when the text is none of these.
std::optional<TempLimit> parseLimitText(const QString& text);
// A custom range: min and/or max rounded to one decimal; nothing when both are missing or
// min is above max.
std::optional<TempLimit> customLimit(std::optional<double> min, std::optional<double> max);
// How far v lies beyond the limit in K: positive above the maximum, negative below the minimum,
// 0 within it or for an absent reading.
double beyondLimit(const TempLimit& limit, double v);
// A reading at all: above -100 and a number.
bool isValidReading(double v);

// One run of consecutive valid readings beyond the limit.
struct Excursion {
    int first = 0, last = 0; // indexes into the series
    QString startLabel, endLabel;
    int count = 0;
    double extreme = 0;                 // the reading farthest beyond the limit
    std::optional<qint64> durationSecs; // spacing x count; nothing when the spacing is unknown
};

struct LimitCheck {
    std::vector<Excursion> runs;
    int valid = 0;    // valid readings
    int beyond = 0;   // valid readings beyond the limit
    int longest = -1; // index into runs of the run with the most readings (the first of equals)
    std::optional<qint64> spacingSecs;
    bool finding() const { return beyond > 0; }
};

// Spacing of the readings: hourly for the day range; otherwise the most frequent step between
// neighbouring labels that read as times ("HH:mm") or dates ("dd.MM.", "dd.MM.yyyy", each with
// an optional time); nothing when no two neighbours read.
std::optional<qint64> readingSpacing(const TempRecord& temp);
LimitCheck checkTempLimit(const TempRecord& temp, const TempLimit& limit);

// The stagnation choices of the window, in hours: 24, 72, 7 days.
inline constexpr int kStagnationChoices[] = {24, 72, 168};
// "24 h", "72 h", "7 Tage"; other hours as "<n> h".
QString stagnationChoiceText(int hours);
inline constexpr int kDefaultStagnationHours = 72;
QString defaultRinsePattern(); // "Spülung"

struct HygieneSettings {
    TempLimit limit;
    int stagnationHours = kDefaultStagnationHours;
    QString rinsePattern = defaultRinsePattern(); // the log filter's rules, applied to the category
    bool operator==(const HygieneSettings& o) const {
        return limit == o.limit && stagnationHours == o.stagnationHours && rinsePattern == o.rinsePattern;
    }
};

// A stretch without a rinse (or, for log gaps, without any entry).
struct Pause {
    QDateTime from, to;
    // LogStart: the oldest entry, when there is no rinse at all.
    enum Edge { Rinse, LogGap, Retrieval, LogStart } fromEdge = Rinse, toEdge = Rinse;
    qint64 secs() const { return from.secsTo(to); }
};

struct StagnationCheck {
    int rinses = 0;          // rinse events with a time
    bool logEmpty = true;    // no event with a time at all
    std::vector<Pause> over; // pauses longer than the limit, oldest first
    std::optional<Pause> longest;
    std::vector<Pause> logGaps; // stretches with no entry at all longer than the limit
    // No rinse while the log covers more than the limit up to the retrieval.
    bool noRinseTooLong = false;
    bool finding() const { return !over.empty() || noRinseTooLong || !logGaps.empty(); }
};

// Rinses are the events whose category the pattern finds as the log filter would (wildcards,
// any case, anywhere in the category: "Spülung" finds "Automatische Spülung" too). Pauses run from rinse to
// rinse and from the last rinse to the retrieval; a log gap longer than the limit is cut out of the pause it
// lies in and reported on its own, since the controller may have been off. A pause of exactly the limit is
// not over it. The retrieval is taken no earlier than the newest entry.
StagnationCheck checkStagnation(const LogRecord& log, const QString& rinsePattern, int limitHours,
                                const QDateTime& retrieval);

// "3 h 20 min", "2 h", "45 min", "30 s" (below a minute).
QString formatDuration(qint64 secs);
// "12.03. 10:00".
QString formatPauseTime(const QDateTime& t);

// German texts for the window and the report.
// "über 25,0 °C: 14 von 288 Werten, längste Phase 3 h 20 min"; empty without a limit.
QString limitSummary(const TempLimit& limit, const LimitCheck& check);
// "Stagnation (72 h): längste Pause 81 h, 12.03. 10:00 – 15.03. 19:00 – über dem Grenzwert" or
// "... – keine Pause über 72 h".
QString stagnationSummary(const StagnationCheck& check, int limitHours);
// Always shown with stagnation figures.
QString stagnationNote();

} // namespace zelk
