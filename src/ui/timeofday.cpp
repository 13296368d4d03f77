/*
 * Formats a time as two-digit hours, minutes and seconds, taking only the separator from the
 * locale's long time format.
 */
#include "ui/timeofday.h"

#include <QRegularExpression>

namespace zelk {

QString timeOfDay(const QTime& time, const QLocale& locale) {
    const QString fmt = locale.timeFormat(QLocale::LongFormat);
    QString sep = QStringLiteral(":");
    // The separator is the first character after the hour letters that is neither a letter nor a
    // space. "H.mm.ss" gives '.', while a format with no hour letter, or a letter or space right
    // after the hours, keeps ':'.
    const int h = fmt.indexOf(QRegularExpression(QStringLiteral("[hH]")));
    if (h >= 0) {
        for (int i = h; i < fmt.size(); ++i) {
            const QChar c = fmt[i];
            if (c == QLatin1Char('h') || c == QLatin1Char('H')) continue;
            if (c.isLetter() || c.isSpace()) break;
            sep = c;
            break;
        }
    }
    return time.toString(QStringLiteral("HH") + sep + QStringLiteral("mm") + sep + QStringLiteral("ss"));
}

} // namespace zelk
