#pragma once
// Loads written the short way: "dd.MM.yyyy HH:mm:ss|text", newest first as the log keeps them.
#include "core/dataset.h"

#include <QStringList>

namespace zelk::test {

inline EventRecord eventOf(const QString& spec) {
    const int bar = int(spec.indexOf(QLatin1Char('|')));
    return makeEvent(spec.left(bar), spec.mid(bar + 1));
}

inline LogRecord logFrom(const QStringList& specs, qint32 total = -1) {
    LogRecord r;
    for (const QString& s : specs)
        r.events.push_back(eventOf(s));
    r.total = total < 0 ? qint32(specs.size()) : total;
    return r;
}

inline QDateTime at(const QString& text) {
    QDateTime t = QDateTime::fromString(text, QStringLiteral("dd.MM.yyyy HH:mm"));
    t.setTimeSpec(Qt::UTC);
    return t;
}

} // namespace zelk::test
