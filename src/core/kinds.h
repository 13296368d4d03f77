#pragma once
// The fixed choices of the program: tabs, rinse metric and period, temperature range, log
// grouping. The keys and letters stand only where data is read or written (HTTP paths,
// CSV and session files, file names); everything else passes the enums.
#include <QString>
#include <optional>

namespace zelk {

// In the order of the window's tabs.
enum class Tab { Rinse, Temperature, Log };
// In the order of the choice boxes.
enum class RinseMetric { Count, Seconds, Minutes };
enum class LogMode { Category, Day, Hour };
enum class RinsePeriod { Hour, Day, Month, Year };
enum class TempRange { Day, Week, Month, Year, All };

// How many values each vocabulary has (its last value + 1).
template <typename E> inline constexpr int kValueCount = 0;
template <> inline constexpr int kValueCount<Tab> = int(Tab::Log) + 1;
template <> inline constexpr int kValueCount<RinseMetric> = int(RinseMetric::Minutes) + 1;
template <> inline constexpr int kValueCount<LogMode> = int(LogMode::Hour) + 1;
template <> inline constexpr int kValueCount<RinsePeriod> = int(RinsePeriod::Year) + 1;
template <> inline constexpr int kValueCount<TempRange> = int(TempRange::All) + 1;

inline constexpr Tab kTabs[] = {Tab::Rinse, Tab::Temperature, Tab::Log};
inline constexpr LogMode kLogModes[] = {LogMode::Category, LogMode::Day, LogMode::Hour};

// "spuel", "temp", "log".
QString tabKey(Tab tab);
// Any key but spuel/temp is the log.
Tab tabFromKey(const QString& key);

// "kat", "tag", "std".
QString logModeKey(LogMode mode);
// Any case; any other key groups by hour.
LogMode logModeFromKey(const QString& key);

// h/d/m/y as the controller and the file names spell it.
QString periodLetter(RinsePeriod period);
std::optional<RinsePeriod> periodFromLetter(const QString& letter);
// d/w/m/y/a.
QString rangeLetter(TempRange range);
std::optional<TempRange> rangeFromLetter(const QString& letter);

// Position in a choice box: the enums keep the boxes' order; an index out of range gives the first.
template <typename E> E fromIndex(int index) {
    return index >= 0 && index < kValueCount<E> ? static_cast<E>(index) : static_cast<E>(0);
}
template <typename E> int toIndex(E value) {
    return static_cast<int>(value);
}

} // namespace zelk
