#pragma once
// The loaded statistics: three slots, each empty or one complete record.
#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace zelk {

struct RinseRecord {
    QString mode; // period letter h/d/m/y, empty after an import that did not tell
    QStringList labels;
    std::vector<double> counts;
    std::vector<double> secs;
    qint32 total = 0;
    qint32 max = 0;
};

struct TempRecord {
    QString range; // range letter d/w/m/y/a, may be empty
    QStringList labels;
    std::vector<double> values;
    qint32 total = 0;
    qint32 max = 0;
    // Daily means read from the archive: each day's lowest and highest reading; empty otherwise.
    std::vector<double> mins;
    std::vector<double> maxs;
    // Behind daily means from the archive: the hourly readings they were made of, each with the index
    // of its day in values. The limit checks run on these; empty otherwise.
    QStringList hourLabels;
    std::vector<double> hourValues;
    std::vector<int> hourDay;
};

struct EventRecord {
    QDateTime Zeit; // invalid QDateTime() = no time
    QString ZeitText;
    QString Text;
    QString Kat;
    bool hasTime() const { return Zeit.isValid(); }
};

struct LogRecord {
    bool aktiv = true;
    qint32 total = 0;
    std::vector<EventRecord> events; // newest first
};

struct DataSet {
    std::optional<RinseRecord> spuel;
    std::optional<TempRecord> temp;
    std::optional<LogRecord> log;
    void clear() {
        spuel.reset();
        temp.reset();
        log.reset();
    }
};

// A list value gives its elements, null/undefined the empty list, anything else a list of one.
QList<QJsonValue> jsonList(const QJsonValue& v);
// Number coercion in the invariant culture; what does not read gives 0.
double toDbl(const QJsonValue& v);
// ok (when given) tells whether the text read as a number.
double toDbl(const QString& text, bool* ok = nullptr);
// What the controller sends for a temperature it has no reading for.
inline constexpr double kAbsentTemp = -127;
// A reading at all: a number above -100 °C. The controller marks a missing one with -100 and
// below; a file can bring a value that is no number.
bool isTemperatureReading(double v);
// A temperature: a number as toDbl reads it; anything that does not read as one is absent.
double toTemp(const QJsonValue& v);
// Invariant text form of a JSON value (number: shortest invariant text, null: empty, bool: True/False).
QString jsonText(const QJsonValue& v);
// Whole number with halves to the even neighbour; fails outside the 32-bit range.
qint32 toWhole(double v);
// "dd.MM.yyyy HH:mm:ss" exactly and calendar-valid, else an invalid QDateTime.
QDateTime parseTimestamp(const QString& text);
// Category of an event text.
QString eventCategory(const QString& text);
// Categories repeat across thousands of events; a pool lets them share one text.
class KatPool {
public:
    QString intern(const QString& kat);

private:
    QSet<QString> m_seen;
};
EventRecord makeEvent(const QString& zeitText, const QString& text, KatPool* pool = nullptr);

} // namespace zelk
