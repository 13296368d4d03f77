#pragma once
#include <QLocale>
#include <QString>
#include <QTime>

namespace zelk {

// "HH:mm:ss" with the separator of the locale's long time format: two digits each, whatever
// the locale's own hour format.
QString timeOfDay(const QTime& time, const QLocale& locale);

} // namespace zelk
