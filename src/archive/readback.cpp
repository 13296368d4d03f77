/*
 * Picks how fine an archived span is shown from its day count, and cuts database keys into display
 * labels by fixed character positions.
 */
#include "archive/readback.h"

namespace zelk {

ArchiveGrain grainFor(const QDate& from, const QDate& to) {
    // Both ends count: from equal to to gives 1, so exactly 62 days still shows days and hourly
    // temperatures.
    const qint64 days = from.daysTo(to) + 1;
    if (days <= kArchiveDaysMax) return {RinsePeriod::Day, true};
    if (days <= kArchiveMonthsMaxDays) return {RinsePeriod::Month, false};
    return {RinsePeriod::Year, false};
}

QString rinseLabel(const QString& key, RinsePeriod period) {
    switch (period) {
    case RinsePeriod::Year:
        return key.left(4);
    case RinsePeriod::Month:
        return key.mid(5, 2) + QLatin1Char('.') + key.left(4);
    default:
        // Day keys fall here, so any period other than Year or Month is labelled per day.
        return key.mid(8, 2) + QLatin1Char('.') + key.mid(5, 2) + QLatin1Char('.');
    }
}

QString tempLabel(const QString& key, bool hourly) {
    const QString day = key.mid(8, 2) + QLatin1Char('.') + key.mid(5, 2) + QLatin1Char('.');
    // Hour key "2025-07-01 14" becomes "01.07. 14:00".
    if (hourly) return day + QLatin1Char(' ') + key.mid(11, 2) + QStringLiteral(":00");
    return day + key.left(4);
}

QString tempRangeLetter(bool hourly) {
    return hourly ? QStringLiteral("w") : QStringLiteral("a");
}

} // namespace zelk
