#pragma once
// Drinking-water hygiene checks on the loaded data: temperature readings beyond a limit and
// stagnation between the controller's rinses. Pure functions; the texts are those of the window
// and the report, and the text mode's lines spelt in ASCII from the same words.
#include "core/dataset.h"
#include "core/eval.h"
#include "core/kinds.h"
#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <functional>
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
// The choice's text with the bounds of an own range, short enough for the box:
// "eigener Bereich: 20,0 – 37,0 °C", "eigener Bereich: ab 19,5 °C", "eigener Bereich: bis 25,0 °C";
// else limitChoiceText().
QString limitChoiceText(const TempLimit& limit);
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

// One run of consecutive valid readings beyond the limit.
struct Excursion {
    int first = 0, last = 0;      // indexes into the shown series (values)
    QString startLabel, endLabel; // labels of the readings checked (hourly behind daily means)
    int count = 0;
    double extreme = 0;                 // the reading farthest beyond the limit
    std::optional<qint64> durationSecs; // spacing x count; nothing when the spacing is unknown
};

struct LimitCheck {
    std::vector<Excursion> runs;
    int valid = 0;    // valid readings checked
    int beyond = 0;   // valid readings beyond the limit
    int longest = -1; // index into runs of the run with the most readings (the first of equals)
    std::optional<qint64> spacingSecs;
    // The values are means (per day, per week) and no finer readings exist: no verdict is possible,
    // neither counts beyond the limit nor durations ("Mittelwerte – keine Grenzwertprüfung möglich").
    bool meansOnly = false;
    // The check ran on the hourly readings behind the shown daily means (a long archive period).
    bool onHourlyReadings = false;
    bool finding() const { return !meansOnly && beyond > 0; }
};

// Spacing of the readings: hourly for the day range; otherwise the most frequent step between
// neighbouring labels that read as times ("HH:mm") or dates ("dd.MM.", "dd.MM.yyyy", each with
// an optional time); nothing when no two neighbours read.
std::optional<qint64> readingSpacing(const TempRecord& temp);
// True when the values are means rather than readings: the controller's ranges of 30 days, a year
// and all (one value per day or week), daily means from the archive, or labels spaced wider than an
// hour.
bool valuesAreMeans(const TempRecord& temp);
// Runs on the finest data the record holds: the hourly readings behind daily means when there are
// any; on means alone it gives meansOnly and no counts.
LimitCheck checkTempLimit(const TempRecord& temp, const TempLimit& limit);

// A temperature shown next to a limit: one decimal, or as many more as it takes (up to three) so
// the shown value never rounds onto or across a limit it is not on ("25,04" for 25.04 against
// 25,0); beyond that "> 25,0" / "< 60,0". Without a limit: one decimal.
QString formatReading(double v, const TempLimit& limit);
QString formatReading(double v, std::optional<double> lower, std::optional<double> upper);

// The stagnation choices of the window, in hours: 24, 72, 7 days.
inline constexpr int kStagnationChoices[] = {24, 72, 168};
// "24 h", "72 h", "7 Tage"; other hours as "<n> h".
QString stagnationChoiceText(int hours);
inline constexpr int kDefaultStagnationHours = 72;
QString defaultRinsePattern(); // "Spülung"

struct HygieneSettings {
    TempLimit limit;
    int stagnationHours = kDefaultStagnationHours;
    QString rinsePattern = defaultRinsePattern(); // the whole category, wildcards as in the log filter
    bool operator==(const HygieneSettings& o) const {
        return limit == o.limit && stagnationHours == o.stagnationHours && rinsePattern == o.rinsePattern;
    }
};

// A stretch inside a pause without any log entry: the controller may have been off. A note on the
// pause, never a reason to shorten it.
struct LogSilence {
    QDateTime from, to; // as logged: local wall-clock times
    qint64 seconds = 0; // real elapsed time
    bool toRetrieval = false;
    qint64 secs() const { return seconds; }
};

// The time between two rinses, from the last rinse to the retrieval, or from the log's first entry
// to its first rinse (at least that long: the log does not reach further back).
struct Pause {
    QDateTime from, to; // as logged: local wall-clock times
    qint64 seconds = 0; // real elapsed time, daylight-saving changes taken into account
    enum Edge { Rinse, Retrieval, LogStart } fromEdge = Rinse, toEdge = Rinse;
    // The longest stretch inside without any log entry, when it is longer than the limit.
    std::optional<LogSilence> silence;
    bool atLeast() const { return fromEdge == LogStart; }
    qint64 secs() const { return seconds; }
};

struct StagnationCheck {
    bool logLoaded = false;   // false: no log at all ("kein Log geladen")
    bool logEmpty = true;     // no event with a time at all
    int rinses = 0;           // rinses with a time; the "Dauer" line of a rinse is part of it, not another
    int rinseEntries = 0;     // log entries that count as rinse lines (start and "Dauer" lines)
    int timedEntries = 0;     // entries with a time
    QDateTime logFrom, logTo; // oldest and newest entry with a time
    QDateTime end;            // where the last pause ends: the retrieval, at least the newest entry
    std::vector<Pause> over;  // pauses longer than the limit, oldest first
    std::optional<Pause> longest;
    // When each rinse began (its first line), as logged, in real-time order; as many as rinses.
    std::vector<QDateTime> rinseStarts;
    // Every stretch without any log entry longer than the limit, oldest first; each lies inside a
    // pause (notes on those pauses, not findings of their own).
    std::vector<LogSilence> silences;
    // No rinse in the whole log, and the log (a pause of at least its length) is over the limit.
    bool noRinseTooLong = false;
    bool finding() const { return !over.empty(); }
    // Nothing to judge: no log, no timed entry, or no rinse in a log shorter than the limit.
    bool noVerdict() const { return !logLoaded || logEmpty || (rinses == 0 && over.empty()); }
};

// Whether an event's category is a rinse: the pattern must match the whole category, any case, with
// the log filter's wildcards. The default "Spülung" finds exactly the category "Spülung" ("Spülung
// (Intervall)", "Spülung: Dauer 45 s") and never "Spülungsfehler", "Keine Spülung" or "Vorspülung
// abgebrochen"; "*Spülung*" finds every category that contains the word.
class RinseMatcher {
public:
    explicit RinseMatcher(const QString& pattern);
    bool matches(const QString& category) const;

private:
    WildcardPattern m_pattern;
};

// Pauses run from rinse to rinse, from the last rinse to the retrieval, and from the log's first entry
// to the first rinse (at least; the whole log to the retrieval when it holds no rinse), whatever was
// logged between. A pause of exactly the limit is not over it. The retrieval is taken no earlier than
// the newest entry. Times are local wall-clock times of zone; durations are real elapsed time across
// daylight-saving changes, and the repeated autumn hour is resolved by the order of the log.
StagnationCheck checkStagnation(const LogRecord& log, const QString& rinsePattern, int limitHours,
                                const QDateTime& retrieval, const QTimeZone& zone);
// The same in the time zone of this computer.
StagnationCheck checkStagnation(const LogRecord& log, const QString& rinsePattern, int limitHours,
                                const QDateTime& retrieval);

// "3 h 20 min", "2 h", "45 min", "30 s" (below a minute).
QString formatDuration(qint64 secs);
// A pause judged against limitHours: as formatDuration, but one over the limit never reads as equal
// to it ("72 h 0 min 1 s"); with "mindestens " before a pause that began before the log.
QString formatPause(const Pause& p, int limitHours);
// "12.03.2026 10:00"; with seconds "12.03.2026 10:00:05".
QString formatPauseTime(const QDateTime& t, bool seconds = false);
// True when the minutes of from and to would make a pause over the limit look no longer than it.
bool pauseNeedsSeconds(const Pause& p, int limitHours);
// From and to of a pause, with seconds when minutes would make a pause over the limit look equal to
// it: "12.03.2026 10:00 – 15.03.2026 19:00".
QString formatPauseSpan(const Pause& p, int limitHours);
// "davon 73 h ohne Log-Einträge – Steuerung womöglich aus"; empty without a silence.
QString silenceNote(const Pause& p, int limitHours);

// German texts for the window and the report.
// "über 25,0 °C: 14 von 288 Werten, längste Phase 3 h 20 min"; empty without a limit.
QString limitSummary(const TempLimit& limit, const LimitCheck& check);
// "Stagnation (72 h): längste Pause 81 h, 12.03.2026 10:00 – 15.03.2026 19:00 – über dem Grenzwert" or
// "... – keine Pause über 72 h"; "kein Log geladen – keine Aussage zur Stagnation" without a log.
QString stagnationSummary(const StagnationCheck& check, int limitHours);
// The text mode's line for the limit check, in ASCII, from the words of limitSummary:
// "Grenzwert Kaltwasser (max 25,0 C): 14 von 288 Werten darueber, laengste Phase 3 h 20 min";
// number writes the counts in the user's form.
QString limitConsoleLine(const TempLimit& limit, const LimitCheck& check,
                         const std::function<QString(double)>& number);
// The text mode's line for the stagnation check, in ASCII: "Stagnation (72 h): laengste Pause 81 h - ueber
// dem Grenzwert".
QString stagnationConsoleLine(const StagnationCheck& check, int limitHours);
// "Mittelwerte – keine Grenzwertprüfung möglich".
QString meansOnlyText();
// Always shown with stagnation figures.
QString stagnationNote();

} // namespace zelk
