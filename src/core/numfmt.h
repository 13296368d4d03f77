#pragma once
// Number texts of the system. QLocale rounds the binary value; these round the 15-digit
// decimal value half away from zero, as the users' files have always shown it.
#include <QChar>
#include <QLocale>
#include <QString>

namespace zelk {

// Fixed number of decimals: 15 significant digits first, then half away from zero; no "-0".
QString fmtFixed(double v, int decimals, QChar decimalSep);
// One decimal in the German form (21.46 -> "21,5").
QString formatOneDecimal(double v);
// General number form ("G15"): plain digits for whole numbers, up to 15 significant digits,
// exponent form (1E+15, 1E-05) for 1e15 and above or below 0.0001; never grouped.
QString fmtGeneral(double v, QChar decimalSep = QLatin1Char('.'));
// General form with the decimal separator of a locale (the user's culture).
QString fmtGeneral(double v, const QLocale& loc);
// Shortest text that reads back to the same double, invariant (17, 119.5, 21.46, 1E-05).
QString fmtRoundTrip(double v);
// The user's current culture: numbers that the text mode prints and the rinse CSV columns.
QLocale userLocale();
// The German form of the charts, whatever the user's culture.
inline constexpr QChar kGermanDecimalPoint = QLatin1Char(',');

} // namespace zelk
