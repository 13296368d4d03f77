// The statistics and the event log that the simulated controller serves. Everything follows
// from the seed and the reference time, so tests can ask for the same data again.
#include "tools/zelk-sim/simcontroller.h"

#include <cmath>

namespace zelk::sim {

namespace {

// Scrambles a 64-bit value so that inputs differing in a few bits, such as seeds that differ only
// in a letter, give unrelated outputs. It runs once on the seed and once on every output.
quint64 mix(quint64 x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// splitmix64: tiny, and the same numbers on every platform (std distributions are not).
class Rng {
public:
    explicit Rng(quint64 seed) : m_s(mix(seed)) {}
    quint64 next() {
        m_s += 0x9E3779B97F4A7C15ull;
        return mix(m_s);
    }
    // Takes the top 53 bits of next() and scales them by 2^-53, giving a double in [0, 1) that is
    // never exactly 1.0.
    double unit() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    // Both ends are inclusive, so hi must be at least lo: range(3, 11) yields one of 9 values.
    int range(int lo, int hi) { return lo + int(next() % quint64(hi - lo + 1)); }

private:
    quint64 m_s;
};

// Packs the seed above two bytes, one per letter, so each endpoint and mode draws from its own
// stream. Asking for one series therefore never shifts the numbers of another.
quint64 streamSeed(quint32 seed, char what, char letter) {
    return (quint64(seed) << 16) ^ (quint64(quint8(what)) << 8) ^ quint64(quint8(letter));
}

// Rounds to one decimal: 17.46 becomes 17.5. round2 keeps two decimals.
double round1(double v) {
    return std::round(v * 10.0) / 10.0;
}
double round2(double v) {
    return std::round(v * 100.0) / 100.0;
}

// Rinses are more frequent in the morning and the evening.
double hourWeight(int h) {
    // The night band wraps past midnight, so it needs OR: hours 23, 0 to 4.
    if (h >= 6 && h <= 9) return 1.4;
    if (h >= 17 && h <= 21) return 1.1;
    if (h >= 23 || h <= 4) return 0.1;
    return 0.45;
}

// Returns 0 without drawing for a zero count, so the stream only advances on non-empty buckets.
// Otherwise the result is count times 5..9 seconds, rounded to half a second: count 3 with unit
// 0.5 gives 3*7 = 21.0.
double rinseSecs(Rng& r, double count) {
    if (count <= 0) return 0;
    return std::round(count * (5.0 + 4.0 * r.unit()) * 2.0) / 2.0;
}

// Water temperature: a seasonal wave, a daily wave and some noise, within about 12..24 °C.
double waterTemp(Rng& r, const QDateTime& t, bool hourly) {
    const double doy = t.date().dayOfYear();
    // The seasonal sine crosses its mean at day 110 and peaks about a quarter year later. The
    // daily wave peaks at 15:00. Noise adds ±0.4 before clamping.
    double v = 17.5 + 4.0 * std::sin(2.0 * M_PI * (doy - 110.0) / 365.0);
    if (hourly) v += 2.0 * std::sin(2.0 * M_PI * (t.time().hour() - 9.0) / 24.0);
    v += (r.unit() - 0.5) * 0.8;
    v = qBound(12.0, v, 24.0);
    // Every call draws exactly two numbers, noise then format. About 15% of values keep two
    // decimals.
    return r.unit() < 0.15 ? round2(v) : round1(v);
}

// The array index is Ev::kind, so the order matters: ensureLog treats kinds 0–2 as rinses and 3–4
// as errors, and only kind 2 fills %1 with the duration.
const char* const kTexts[] = {
    "Spülung (Intervall)",               // 0
    "Spülung (manuell)",                 // 1
    "Spülung: Dauer %1 s",               // 2
    "Fehler: Ventil klemmt",             // 3
    "Fehler (Drucksensor)",              // 4
    "Neustart",                          // 5
    "Netzwerk: verbunden",               // 6
    "Netzwerk: getrennt",                // 7
    "Temperatur: Sensor nicht gefunden", // 8
    "Pumpe: Ein",                        // 9
    "Pumpe: Aus",                        // 10
    "Wartung: Filter reinigen",          // 11
    "Zeit synchronisiert (NTP)",         // 12
};

// Relative frequencies of the event kinds that start a step (the duration comes with a rinse).
const int kWeights[] = {30, 8, 0, 2, 2, 1, 3, 2, 2, 6, 6, 1, 4};

const QString kStamp = QStringLiteral("dd.MM.yyyy HH:mm:ss");

} // namespace

// Falls back to a fixed UTC moment when no time is given. It drops milliseconds so equal reference
// times compare equal in ensureLog, then applies clockOffsetSecs.
QDateTime SimController::refTime() const {
    const QDateTime n =
        m_opts.now.isValid() ? m_opts.now : QDateTime(QDate(2024, 5, 1), QTime(14, 0), Qt::UTC);
    // Wall-clock arithmetic in UTC: no daylight-saving gaps in the generated timestamps.
    return QDateTime(n.date(), QTime(n.time().hour(), n.time().minute(), n.time().second()), Qt::UTC)
        .addSecs(m_opts.clockOffsetSecs);
}

QJsonObject SimController::spuel(const QString& mode) const {
    // The length check is needed because contains() alone would accept "hd". Any other mode yields
    // an empty object.
    if (mode.size() != 1 || !QStringLiteral("hdmy").contains(mode)) return {};
    const char m = mode.at(0).toLatin1();
    Rng r(streamSeed(m_opts.seed, 's', m));
    const QDateTime now = refTime();
    const QDate today = now.date();
    QJsonArray labels, counts, secs;
    // Seconds are drawn right after each count from the same stream, so counts and seconds
    // interleave in a fixed order.
    auto add = [&](const QString& label, double count) {
        labels.append(label);
        counts.append(count);
        secs.append(rinseSecs(r, count));
    };
    switch (m) {
    case 'h': {
        const QDateTime top(today, QTime(now.time().hour(), 0), Qt::UTC);
        for (int i = 23; i >= 0; --i) {
            const QDateTime t = top.addSecs(-3600LL * i);
            // Example: hour 7 has weight 1.4; with unit 0.5 this gives 1.4*1.1 + 0.5 = 2.04,
            // floored to 2.
            const double c = std::floor(hourWeight(t.time().hour()) * (0.3 + 1.6 * r.unit()) + 0.5);
            add(t.toString(QStringLiteral("dd.MM. HH:00")), c);
        }
        break;
    }
    case 'd':
        for (int i = 29; i >= 0; --i) {
            const QDate d = today.addDays(-i);
            const int weekend = d.dayOfWeek() >= 6 ? 2 : 0;
            // Weekend days add 2, giving 5..13 per day over 30 days up to today.
            add(d.toString(QStringLiteral("dd.MM.")), r.range(3, 11) + weekend);
        }
        break;
    case 'm': {
        const QDate first(today.year(), today.month(), 1);
        for (int i = 11; i >= 0; --i) {
            const QDate d = first.addMonths(-i);
            // The current month only counts the days elapsed so far. On the 15th with a rate of 7
            // that is 105 plus 0..6.
            const int days = i == 0 ? today.day() : d.daysInMonth();
            add(d.toString(QStringLiteral("MM.yyyy")), days * r.range(5, 9) + r.range(0, 6));
        }
        break;
    }
    case 'y':
        for (int i = 4; i >= 0; --i) {
            // Past years count as 365 days, leap years included.
            const int days = i == 0 ? today.dayOfYear() : 365;
            add(QString::number(today.year() - i), days * r.range(5, 9) + r.range(0, 40));
        }
        break;
    }
    QJsonObject o;
    o.insert(QStringLiteral("labels"), labels);
    o.insert(QStringLiteral("counts"), counts);
    o.insert(QStringLiteral("secs"), secs);
    // The total comes from its own stream, so it is identical for every mode.
    Rng tr(streamSeed(m_opts.seed, 'S', 0));
    o.insert(QStringLiteral("total"), tr.range(1200, 4200));
    o.insert(QStringLiteral("max"), 5000);
    return o;
}

QJsonObject SimController::temp(const QString& range) const {
    if (range.size() != 1 || !QStringLiteral("dwmya").contains(range)) return {};
    const char g = range.at(0).toLatin1();
    Rng r(streamSeed(m_opts.seed, 't', g));
    const QDateTime now = refTime();
    // Hourly series end at the current whole hour. Daily and weekly series sit at noon.
    const QDateTime hourTop(now.date(), QTime(now.time().hour(), 0), Qt::UTC);
    const QDateTime dayTop(now.date(), QTime(12, 0), Qt::UTC);

    int n = 0;
    qint64 step = 3600;
    QString fmt;
    QDateTime last = hourTop;
    bool hourly = true;
    switch (g) {
    case 'd':
        n = 24;
        fmt = QStringLiteral("HH:00");
        break;
    case 'w':
        n = 168;
        fmt = QStringLiteral("dd.MM. HH:00");
        break;
    case 'm':
        n = 30;
        step = 86400;
        fmt = QStringLiteral("dd.MM.");
        last = dayTop;
        hourly = false;
        break;
    case 'y':
        n = 52;
        step = 7 * 86400;
        fmt = QStringLiteral("dd.MM.yyyy");
        last = dayTop;
        hourly = false;
        break;
    case 'a':
        n = 730;
        step = 86400;
        fmt = QStringLiteral("dd.MM.yyyy");
        last = dayTop;
        hourly = false;
        break;
    }
    // Every series has at least one sensor gap, plus a rare one here and there.
    const int gapAt = r.range(1, n - 2);
    QJsonArray labels, values;
    for (int i = n - 1; i >= 0; --i) {
        const QDateTime t = last.addSecs(-step * i);
        labels.append(t.toString(fmt));
        // The temperature is drawn even for gaps, so the stream stays aligned whether or not a
        // point becomes -127.
        const double v = waterTemp(r, t, hourly);
        const bool gap = (n - 1 - i) == gapAt || r.unit() < 0.01;
        values.append(gap ? -127.0 : v);
    }
    QJsonObject o;
    o.insert(QStringLiteral("labels"), labels);
    o.insert(QStringLiteral("values"), values);
    Rng tr(streamSeed(m_opts.seed, 'T', 0));
    o.insert(QStringLiteral("total"), tr.range(9000, 17000));
    o.insert(QStringLiteral("max"), 17520);
    return o;
}

void SimController::ensureLog() const {
    const QDateTime now = refTime();
    const int size = qMax(0, m_opts.logSize);
    // Rebuilds only when size, seed, reference time or shape change. Otherwise the cached log is
    // reused.
    if (m_evSize == size && m_evSeed == m_opts.seed && m_evNow == now && m_evShape == shape()) return;
    m_evs.clear();
    m_evs.reserve(size_t(size));
    Rng r(streamSeed(m_opts.seed, 'e', 0));
    int totalWeight = 0;
    for (int w : kWeights)
        totalWeight += w;

    // Generation starts up to 15 minutes before now and walks back in time, newest event first.
    qint64 t = now.toSecsSinceEpoch() - r.range(0, 900);
    while (int(m_evs.size()) < size) {
        // Weighted pick over a total of 67. Example: pick 40 passes kinds 0 and 1 (38), skips kind
        // 2 (weight 0), passes kind 3 and stops at kind 4.
        int pick = r.range(0, totalWeight - 1), kind = 0;
        while (pick >= kWeights[kind])
            pick -= kWeights[kind++];
        // Filtered kinds draw again without moving t, so the log still reaches its size.
        if ((m_opts.noRinses && kind <= 2) || (m_opts.noErrors && (kind == 3 || kind == 4))) continue;
        if (kind <= 1) {
            // Newest first: the duration line comes after the start of the rinse.
            const int dur = r.range(5, 9);
            m_evs.push_back({t, 2, quint8(dur)});
            // With one slot left, the start line is dropped so the log holds exactly size entries.
            if (int(m_evs.size()) < size) m_evs.push_back({t - dur, quint8(kind), 0});
            t -= dur;
        } else {
            m_evs.push_back({t, quint8(kind), 0});
        }
        // Step back in time: quiet nights, busier days.
        const int hour = int((t % 86400 + 86400) % 86400 / 3600);
        const bool night = hour >= 23 || hour <= 4;
        t -= night ? r.range(20 * 60, 240 * 60) : r.range(3 * 60, 90 * 60);
    }
    m_evSize = size;
    m_evSeed = m_opts.seed;
    m_evNow = now;
    m_evShape = shape();
}

QJsonObject SimController::eventObject(const Ev& ev) const {
    QJsonObject o;
    // Times are shown in UTC, matching refTime's wall-clock arithmetic.
    o.insert(QStringLiteral("t"), QDateTime::fromSecsSinceEpoch(ev.t, Qt::UTC).toString(kStamp));
    QString text = QString::fromUtf8(kTexts[ev.kind]);
    if (ev.kind == 2) text = text.arg(ev.arg);
    // When the fault size exceeds the text length, the text is padded with 'x' up to that many
    // characters.
    if (const qint64 size = m_opts.faults.eventTextSize; size > text.size())
        text += QString(size - text.size(), QLatin1Char('x'));
    o.insert(QStringLiteral("e"), text);
    return o;
}

const SimController::Ev& SimController::eventAt(size_t i) const {
    // Indices run through the added events first, then the generated log, both newest first.
    return i < m_added.size() ? m_added[i] : m_evs[i - m_added.size()];
}

// Only m_evs is rebuilt by ensureLog, so added events survive a rebuild.
void SimController::addEvents(int n, int stepSecs) {
    ensureLog();
    qint64 t = !m_added.empty() ? m_added.front().t
               : !m_evs.empty() ? m_evs.front().t
                                : refTime().toSecsSinceEpoch();
    for (int i = 0; i < n; ++i) {
        t += stepSecs;
        // Each event goes to the front, one step newer than the last. From a newest time of 1000
        // with n=2 and step 60, this adds 1060, then 1120 in front.
        m_added.insert(m_added.begin(), Ev{t, 1, 0});
    }
}

QJsonArray SimController::events() const {
    ensureLog();
    QJsonArray a;
    for (size_t i = 0; i < m_added.size() + m_evs.size(); ++i)
        a.append(eventObject(eventAt(i)));
    return a;
}

QJsonObject SimController::eventPage(qint64 off, qint64 n) const {
    ensureLog();
    QJsonArray a;
    const qint64 size = qint64(m_added.size()) + qint64(m_evs.size());
    // An offset at or past the end, or n of zero, gives an empty page.
    for (qint64 i = off; i < size && i - off < n; ++i)
        a.append(eventObject(eventAt(size_t(i))));
    QJsonObject o;
    o.insert(QStringLiteral("events"), a);
    // anzahl is the total number of events, not the page length.
    if (m_opts.sendAnzahl) o.insert(QStringLiteral("anzahl"), size);
    o.insert(QStringLiteral("aktiv"), true);
    return o;
}

} // namespace zelk::sim
