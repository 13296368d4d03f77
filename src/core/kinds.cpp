/*
 * Maps the enums to and from the short keys and single letters used where data is read or written.
 * The key readers fall back to the last enum value (log, hour) for any unknown key. The letter
 * readers return nothing unless the text is one character found in its table, and its position
 * there is the enum's value.
 */
#include "core/kinds.h"

namespace zelk {

QString tabKey(Tab tab) {
    switch (tab) {
    case Tab::Rinse:
        return QStringLiteral("spuel");
    case Tab::Temperature:
        return QStringLiteral("temp");
    case Tab::Log:
        // Log breaks out of the switch so that any value outside the enum also reaches the "log"
        // return below.
        break;
    }
    return QStringLiteral("log");
}

Tab tabFromKey(const QString& key) {
    if (key == QLatin1String("spuel")) return Tab::Rinse;
    if (key == QLatin1String("temp")) return Tab::Temperature;
    return Tab::Log;
}

QString logModeKey(LogMode mode) {
    switch (mode) {
    case LogMode::Category:
        return QStringLiteral("kat");
    case LogMode::Day:
        return QStringLiteral("tag");
    case LogMode::Hour:
        break;
    }
    return QStringLiteral("std");
}

LogMode logModeFromKey(const QString& key) {
    // Only log-mode keys match in any case; tab keys must match exactly.
    if (key.compare(QLatin1String("kat"), Qt::CaseInsensitive) == 0) return LogMode::Category;
    if (key.compare(QLatin1String("tag"), Qt::CaseInsensitive) == 0) return LogMode::Day;
    return LogMode::Hour;
}

namespace {
// A letter's index is the enum's integer value, so each string must follow its enum's order: 'm'
// at index 2 in kPeriodLetters is RinsePeriod::Month.
const char* const kPeriodLetters = "hdmy";
const char* const kRangeLetters = "dwmya";

// Scans up to the string's terminator, matching case-sensitively: "w" against "dwmya" gives index
// 1, TempRange::Week; "", "dw" or "x" give nullopt.
template <typename E> std::optional<E> fromLetter(const QString& letter, const char* letters) {
    if (letter.size() != 1) return std::nullopt;
    for (int i = 0; letters[i]; ++i)
        if (letter.at(0) == QLatin1Char(letters[i])) return static_cast<E>(i);
    return std::nullopt;
}
} // namespace

QString periodLetter(RinsePeriod period) {
    return QString(QLatin1Char(kPeriodLetters[int(period)]));
}
std::optional<RinsePeriod> periodFromLetter(const QString& letter) {
    return fromLetter<RinsePeriod>(letter, kPeriodLetters);
}
QString rangeLetter(TempRange range) {
    return QString(QLatin1Char(kRangeLetters[int(range)]));
}
std::optional<TempRange> rangeFromLetter(const QString& letter) {
    return fromLetter<TempRange>(letter, kRangeLetters);
}

} // namespace zelk
