// One controller-year in an archive, filled by 365 daily fetches as an operator's timer would:
// 24 hourly temperatures, the rinse days and 100 events a day (8,760 readings, 365 rinse days,
// 36,500 events). Reading the year back: goal under 200 ms. Also the archive size per
// controller-year and the reading of 62 days (per day and per hour).
// Usage: bench_archive_load [target]   (default: a temporary SQLite file; postgresql://… for a server)
#include "archive/archive.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

using namespace zelk;

namespace {

const QStringList kTexts = {QStringLiteral("Spülung Ventil 1 Start"), QStringLiteral("Spülung Ventil 1 Ende"),
                            QStringLiteral("Temperatur Fühler 2 über Grenzwert"),
                            QStringLiteral("Netzwerk verbunden"), QStringLiteral("Störung Durchfluss")};

// The fetch at 23:59 of `day`: the day range, the last 30 rinse days and the day's 100 events.
Session fetchOf(const QDate& day, KatPool& pool) {
    Session s;
    s.name = QStringLiteral("Bench");
    s.host = QStringLiteral("127.0.0.1");
    TempRecord t;
    t.range = QStringLiteral("d");
    for (int h = 0; h < 24; ++h) {
        t.labels << QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0'));
        // A missing reading now and then stays missing.
        t.values.push_back((day.dayOfYear() * 24 + h) % 97 == 0 ? kAbsentTemp
                                                                : 20 + (h % 12) * 0.5 + day.month() * 0.1);
    }
    s.data.temp = t;
    RinseRecord r;
    r.mode = QStringLiteral("d");
    for (int i = 29; i >= 0; --i) {
        const QDate d = day.addDays(-i);
        r.labels << d.toString(QStringLiteral("dd.MM."));
        r.counts.push_back(5 + d.day() % 7);
        r.secs.push_back(60.0 * (5 + d.day() % 7));
    }
    s.data.spuel = r;
    LogRecord log;
    log.total = 100;
    for (int i = 0; i < 100; ++i) {
        const QDateTime at(day, QTime(23, 50).addSecs(-i * 840));
        log.events.push_back(makeEvent(at.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
                                       kTexts.at(i % kTexts.size()), &pool));
    }
    s.data.log = std::move(log);
    return s;
}

double timeLoad(const Archive& archive, const QDate& from, const QDate& to, Archive::Loaded* out) {
    QElapsedTimer t;
    t.start();
    *out = archive.load(QStringLiteral("Bench"), from, to);
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString given =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : dir.filePath(QStringLiteral("bench.sqlite"));
    const ArchiveTarget target = parseArchiveTarget(given);
    Archive archive(target);
    KatPool pool;
    QElapsedTimer fill;
    fill.start();
    for (QDate day(2025, 1, 1); day.year() == 2025; day = day.addDays(1))
        archive.merge(fetchOf(day, pool), QDateTime(day, QTime(23, 59), Qt::UTC));
    std::printf("Archiv gefüllt: 365 tägliche Abrufe in %.1f s\n", fill.elapsed() / 1000.0);

    Archive::Loaded year;
    // The first read warms the cache as the window's first read would; the second is measured.
    timeLoad(archive, QDate(2025, 1, 1), QDate(2025, 12, 31), &year);
    const double yearMs = timeLoad(archive, QDate(2025, 1, 1), QDate(2025, 12, 31), &year);
    std::printf("ein Jahr laden: %zu Monate Spülungen, %zu Tagesmittel, %zu Ereignisse in %.0f ms "
                "(Ziel < 200 ms)\n",
                year.session.data.spuel ? year.session.data.spuel->counts.size() : 0,
                year.session.data.temp ? year.session.data.temp->values.size() : 0,
                year.session.data.log ? year.session.data.log->events.size() : 0, yearMs);
    Archive::Loaded days;
    const double daysMs = timeLoad(archive, QDate(2025, 3, 1), QDate(2025, 5, 1), &days);
    std::printf("62 Tage laden: %zu Tage Spülungen, %zu Stundenwerte, %zu Ereignisse in %.0f ms\n",
                days.session.data.spuel ? days.session.data.spuel->counts.size() : 0,
                days.session.data.temp ? days.session.data.temp->values.size() : 0,
                days.session.data.log ? days.session.data.log->events.size() : 0, daysMs);
    if (target.engine == ArchiveTarget::Engine::Sqlite)
        std::printf("Dateigröße: %.1f MB je Steuerung und Jahr\n", QFileInfo(target.file).size() / 1e6);
    const bool complete = year.session.data.log && year.session.data.log->events.size() == 36500 &&
                          year.session.data.spuel && year.session.data.spuel->counts.size() == 12 &&
                          days.session.data.temp && days.session.data.temp->values.size() == 62 * 24;
    return complete ? 0 : 1;
}
