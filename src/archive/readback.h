#pragma once
// Reading the archive back: how fine a period is shown, and the labels it gets, in the forms a
// controller load brings, so charts, checks, exports and the report read them unchanged.
#include "archive/merge.h"
#include "core/kinds.h"

#include <QDate>
#include <QString>

namespace zelk {

// Up to 62 days (two months): rinses per day, temperatures per hour. Up to three years: rinses
// per month, temperatures per day. Longer: rinses per year, temperatures per day.
struct ArchiveGrain {
    RinsePeriod rinse = RinsePeriod::Day;
    bool hourlyTemps = true;
    bool operator==(const ArchiveGrain& o) const { return rinse == o.rinse && hourlyTemps == o.hourlyTemps; }
};
inline constexpr int kArchiveDaysMax = 62;
inline constexpr int kArchiveMonthsMaxDays = 3 * 366;
ArchiveGrain grainFor(const QDate& from, const QDate& to);

// Rinse label of a database key ("yyyy-MM-dd", "yyyy-MM" or "yyyy"): "dd.MM.", "MM.yyyy", "yyyy".
QString rinseLabel(const QString& key, RinsePeriod period);
// Temperature label of an hour key "yyyy-MM-dd HH" ("dd.MM. HH:00", as the week range) or a day
// key "yyyy-MM-dd" ("dd.MM.yyyy", as the range of all readings).
QString tempLabel(const QString& key, bool hourly);
// The range letter those labels belong to: "w" hourly, "a" per day.
QString tempRangeLetter(bool hourly);

} // namespace zelk
