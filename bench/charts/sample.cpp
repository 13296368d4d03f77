/*
 * Fills a Session's rinse, temperature and log records with generated data that is the same on
 * every run. Each function seeds its own std::mt19937 with a fixed value and counts back from the
 * one end instant kEnd, so charts and timings can be reproduced. Each builds a local record and
 * assigns it to its slot in session.data at the end, replacing what was there. The three are
 * independent and may be called in any order.
 */
#include "sample.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <random>

namespace zelk::sample {
namespace {

// Shared end point of every series: the last rinse day, the last temperature reading and the
// newest log event all fall on or before it.
const QDateTime kEnd(QDate(2026, 5, 14), QTime(18, 30, 0));

// Event kinds: category text and how often it occurs (weight).
struct Kind {
    // A "%1" in the text is replaced by fillLog with a random number from 1 to 99.
    const char* text;
    // Relative weight for std::discrete_distribution, e.g. 40 against 1 makes a kind forty times
    // as likely.
    int weight;
};
// Order matters: fillLog uses only the first `categories` entries, so the frequent kinds stay in
// even small prefixes.
const Kind kKinds[] = {
    {"Spülung gestartet (Taster)", 40},
    {"Spülung beendet: %1 s", 40},
    {"Automatische Spülung (Intervall %1 h)", 25},
    {"Temperatur hoch: %1,5 °C", 8},
    {"WLAN verbunden (Kanal %1)", 6},
    {"WLAN getrennt", 5},
    {"Zeitsynchronisation: NTP ok", 10},
    {"Neustart (Watchdog)", 2},
    {"Ventil geschlossen: Position %1", 12},
    {"Filter verschmutzt: Druckdifferenz 0,%1 bar", 3},
    {"Wartung fällig (Betriebsstunden %1)", 1},
    {"Fehler Drucksensor: Messwert außerhalb des Bereichs", 2},
    {"Legionellenschaltung aktiv (Stufe %1)", 4},
    {"Stromausfall erkannt", 1},
    {"Konfiguration geändert: Benutzer admin", 2},
    {"Firmware-Aktualisierung: Version 2.%1", 1},
    {"Wasserzähler Impuls: %1 l", 9},
    {"Frostschutz aktiv", 2},
    {"Leckage-Warnung: Sensor %1", 1},
    {"Handbetrieb eingeschaltet", 2},
    {"Handbetrieb ausgeschaltet", 2},
    {"Speicher fast voll (%1 %)", 1},
    {"Anmeldung am Webinterface (192.0.2.%1)", 3},
    {"Relais 2 geschaltet", 3},
    {"Magnetventil klemmt: Spülung abgebrochen", 1},
    {"Durchflussmessung unplausibel: Sensor 1 meldet keinen Wert seit %1 min", 1},
    {"Ventil 3: Endlage nicht erreicht", 1},
    {"Hygienespülung Kaltwasser", 3},
    {"Hygienespülung Warmwasser", 3},
    {"Speicherkarte beim Start nicht erkannt, Protokoll wird im internen Speicher weitergeführt", 4},
};

} // namespace

void fillRinse(Session& session, int days, bool withMemory) {
    std::mt19937 rng(7);
    RinseRecord r;
    r.mode = QStringLiteral("d");
    // Runs from oldest to newest so labels, counts and secs stay aligned in time; days=3 yields
    // kEnd-2, kEnd-1, kEnd.
    for (int i = days - 1; i >= 0; --i) {
        const QDate d = kEnd.date().addDays(-i);
        r.labels << d.toString(QStringLiteral("dd.MM."));
        const bool weekend = d.dayOfWeek() >= 6;
        // Saturday and Sunday (dayOfWeek 6 and 7) draw 2..10 rinses, weekdays 8..36.
        const double c = std::uniform_int_distribution<int>(weekend ? 2 : 8, weekend ? 10 : 36)(rng);
        r.counts.push_back(c);
        // Total rinse time is the count times one per-rinse duration of 35..95 s, e.g. 10 x 60 =
        // 600.
        r.secs.push_back(c * std::uniform_int_distribution<int>(35, 95)(rng));
    }
    // Without memory, total and max keep RinseRecord's defaults.
    if (withMemory) {
        r.total = 3817;
        r.max = 5000;
    }
    session.data.spuel = r;
}

void fillTemp(Session& session, int n, int minutes, int gapEvery) {
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0, 0.25);
    TempRecord t;
    // More than 48 readings counts as a week view, whose labels then carry the date as well.
    t.range = n > 48 ? QStringLiteral("w") : QStringLiteral("d");
    // Chosen so reading n-1 lands exactly on kEnd; n=3 with minutes=30 starts 60 minutes earlier.
    const QDateTime start = kEnd.addSecs(-qint64(n - 1) * minutes * 60);
    for (int i = 0; i < n; ++i) {
        const QDateTime at = start.addSecs(qint64(i) * minutes * 60);
        t.labels << at.toString(n > 48 ? QStringLiteral("dd.MM. HH:mm") : QStringLiteral("HH:mm"));
        const double hour = at.time().hour() + at.time().minute() / 60.0;
        // Daily sine around 21 °C, amplitude 2.2, rising through 21 at 09:00 and peaking at 15:00
        // ((15-9)/24*2π = π/2), plus noise with standard deviation 0.25.
        double v = 21.0 + 2.2 * std::sin((hour - 9) / 24.0 * 2 * M_PI) + noise(rng);
        // One -127 reading per block of gapEvery, at offset gapEvery/2: gapEvery=10 hits i=5, 15,
        // 25; zero or less means none.
        if (gapEvery > 0 && i % gapEvery == gapEvery / 2) v = -127;
        // Rounds to one decimal: 21.347 becomes 213.47, then 213, then 21.3.
        t.values.push_back(std::round(v * 10) / 10);
    }
    t.total = n;
    t.max = 2000;
    session.data.temp = t;
}

void fillLog(Session& session, int n, int days, int categories) {
    std::mt19937 rng(23);
    // Keeps at least one kind and at most the table size, so the weight range is never empty and
    // never overruns kKinds.
    const int kinds = std::clamp(categories, 1, int(std::size(kKinds)));
    std::vector<int> weights;
    for (int i = 0; i < kinds; ++i)
        weights.push_back(kKinds[i].weight);
    std::discrete_distribution<int> pick(weights.begin(), weights.end());
    // Each event gets an age in seconds before kEnd, within [0, days*86400).
    std::uniform_int_distribution<qint64> secs(0, qint64(days) * 86400 - 1);
    std::vector<qint64> at(static_cast<size_t>(n));
    for (auto& s : at)
        s = secs(rng);
    // Ascending ages put the newest event at index 0.
    std::sort(at.begin(), at.end());
    LogRecord log;
    log.total = n;
    log.events.reserve(size_t(n));
    for (int i = 0; i < n; ++i) { // newest first, as the controller sends them
        const QDateTime t = kEnd.addSecs(-at[size_t(i)]);
        QString text = QString::fromUtf8(kKinds[pick(rng)].text);
        if (text.contains(QLatin1String("%1")))
            text = text.arg(std::uniform_int_distribution<int>(1, 99)(rng));
        log.events.push_back(makeEvent(t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), text));
    }
    session.data.log = std::move(log);
}

} // namespace zelk::sample
