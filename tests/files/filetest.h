/*
 * Helpers shared by the file tests: reading and writing whole files, locating fixture files under
 * the ZELK_FIXTURES folder, building a LogRecord from (time, text) pairs, and comparing two event
 * lists field by field.
 */
#pragma once
// Small helpers shared by the file tests.
#include "app/data/dataset.h"
#include "app/frame/state.h"

#include <QFile>
#include <QString>
#include <QTest>

namespace zelk::test {

inline QByteArray readBytes(const QString& path) {
    QFile f(path);
    // A file that cannot be opened yields this marker instead of an empty array, so tests can tell
    // a missing or unreadable file from an empty one.
    if (!f.open(QIODevice::ReadOnly)) return QByteArray("<unreadable>");
    return f.readAll();
}

inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // On failure, QVERIFY2 and QCOMPARE record it and return from this helper; the caller's
    // remaining code still runs.
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(f.write(bytes), bytes.size());
}

inline QString fixture(const QString& name) { return QStringLiteral(ZELK_FIXTURES "/files/") + name; }

// Events given newest first, as the log stores them.
inline LogRecord logOf(const QList<QPair<QString, QString>>& events, bool aktiv = true, qint32 total = -1) {
    LogRecord r;
    r.aktiv = aktiv;
    for (const auto& e : events) r.events.push_back(makeEvent(e.first, e.second));
    // A negative total, the default, makes the record's total the number of events given.
    r.total = total < 0 ? qint32(r.events.size()) : total;
    return r;
}

inline bool sameEvents(const std::vector<EventRecord>& a, const std::vector<EventRecord>& b) {
    if (a.size() != b.size()) return false;
    // The lists are equal only when every pair, in the same order, matches in ZeitText, Text, Kat
    // and Zeit.
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].ZeitText != b[i].ZeitText || a[i].Text != b[i].Text || a[i].Kat != b[i].Kat || a[i].Zeit != b[i].Zeit)
            return false;
    return true;
}

} // namespace zelk::test
