#pragma once
#include "core/session.h"

#include <QDateTime>
#include <QString>

namespace zelk::test {

// A controller's data with findings for the hygiene checks: an error event every hour, a rinse
// every 12 hours except for a pause of five days (14.03. 23:59 to 19.03. 23:59); hourly
// temperatures of 18 °C with 36,5, 37,5 and 38,5 °C from 10:00 to 12:00.
inline Session hygieneSample(const QString& name, const QString& host) {
    Session s;
    s.name = name;
    s.host = host;
    const QDateTime newest(QDate(2024, 3, 20), QTime(12, 0), Qt::UTC);
    const auto stamp = [](const QDateTime& t) { return t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")); };
    LogRecord log;
    for (int i = 0; i < 250; ++i) {
        const QDateTime t = newest.addSecs(-3600LL * i);
        log.events.push_back(makeEvent(stamp(t), QStringLiteral("Fehler: Ventil %1").arg(249 - i)));
        if (i % 12 == 0 && (i < 24 || i > 120))
            log.events.push_back(makeEvent(stamp(t.addSecs(-60)), QStringLiteral("Spülung (Intervall)")));
    }
    s.data.log = log;
    TempRecord temp;
    temp.range = QStringLiteral("d");
    for (int h = 0; h < 24; ++h) {
        temp.labels << QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0'));
        temp.values.push_back(h >= 10 && h < 13 ? 26.5 + h : 18.0);
    }
    s.data.temp = temp;
    return s;
}

} // namespace zelk::test
