// The archive at scale, each figure beside a floor measured in the same run:
//  - 20,000 new events merged into a 10-year archive and into one of 50 controllers x 2 years,
//    against inserting the same rows with one prepared statement in one transaction straight
//    through SQLite (goal: at most 2x);
//  - the daily merge (100 events, one new day of rinses, 24 readings) against inserting its rows
//    the same way (goal: at most 1.5x);
//  - the text mode's -ArchivLaden over the 10 years, time and peak memory (goal: < 0.5 s, < 64 MiB);
//  - the window's list of controllers ("Aus Archiv laden...") on 50 controllers x 2 years and on
//    one controller x 10 years (goal: < 50 ms, whatever the archive's size).
// The archives are filled straight through SQLite with rows as merges write them (a merge per
// day would take minutes), after the program itself created the schema.
// Usage: bench_archive_scale [zelk-statistik]   (default: the one of this build)
#include "archive/archive.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cstdio>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace zelk;

namespace {

const char* const kTexts[] = {"Spülung Ventil 1 Start", "Spülung Ventil 1 Ende",
                              "Temperatur Fühler 2 über Grenzwert", "Netzwerk verbunden",
                              "Störung Durchfluss"};
constexpr int kEventsPerDay = 100;

// The best of several rounds: on a shared machine the others' load only ever adds.
double best(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

// Raw SQLite, as the floor is measured.
class Raw {
public:
    explicit Raw(const QString& file) { sqlite3_open(QFile::encodeName(file).constData(), &m_db); }
    ~Raw() { sqlite3_close(m_db); }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;
    void exec(const char* sql) { sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr);
        return s;
    }

private:
    sqlite3* m_db = nullptr;
};

// Bound without a copy: the texts outlive the statement's step.
void bindText(sqlite3_stmt* s, int col, const QByteArray& utf8) {
    sqlite3_bind_text(s, col, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
}
void step(sqlite3_stmt* s) {
    sqlite3_step(s);
    sqlite3_reset(s);
}

struct Rows {
    struct Event {
        QDateTime at;
        const char* text;
    };
    std::vector<Event> events;
    std::vector<std::pair<QDate, int>> rinse;
    std::vector<std::pair<QDateTime, double>> temps;
};

// Events one every `spacing` seconds, newest first, ending at `newest`.
std::vector<Rows::Event> eventsUpTo(const QDateTime& newest, int count, int spacing) {
    std::vector<Rows::Event> out;
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        out.push_back({newest.addSecs(-qint64(spacing) * i), kTexts[i % 5]});
    return out;
}

// Days from..to of one controller: 100 events, the rinse count and 24 hourly readings a day.
Rows daysOf(const QDate& from, const QDate& to) {
    Rows r;
    for (QDate d = from; d <= to; d = d.addDays(1)) {
        const auto day = eventsUpTo(QDateTime(d, QTime(23, 50), Qt::UTC), kEventsPerDay, 840);
        r.events.insert(r.events.end(), day.begin(), day.end());
        r.rinse.push_back({d, 5 + d.day() % 7});
        for (int h = 0; h < 24; ++h)
            r.temps.push_back({QDateTime(d, QTime(h, 0), Qt::UTC), 20 + (h % 12) * 0.5});
    }
    return r;
}

// The rows' texts as they are bound, made before the floor's clock runs (executemany gets its
// rows ready-made, too).
struct Texts {
    std::vector<std::array<QByteArray, 3>> events; // stamp, time text, message
    std::vector<QByteArray> days, hours;
    explicit Texts(const Rows& rows) {
        for (const auto& e : rows.events)
            events.push_back({archiveStamp(e.at).toUtf8(),
                              e.at.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")).toUtf8(),
                              QByteArray(e.text)});
        for (const auto& d : rows.rinse)
            days.push_back(archiveDay(d.first).toUtf8());
        for (const auto& t : rows.temps)
            hours.push_back(archiveStamp(t.first).toUtf8());
    }
};

// Inserts the rows in one transaction with one prepared statement per table: the floor.
void insertRaw(Raw& db, int controller, const Rows& rows, const Texts& texts, const QString& fetchedText) {
    const QByteArray fetched = fetchedText.toUtf8(), category("Info");
    db.exec("BEGIN");
    sqlite3_stmt* ev =
        db.prepare("INSERT INTO zelk_event (controller_id, stamp, time_text, message, category, "
                   "after_stamp) VALUES (?, ?, ?, ?, ?, NULL)");
    for (const auto& e : texts.events) {
        sqlite3_bind_int(ev, 1, controller);
        bindText(ev, 2, e[0]);
        bindText(ev, 3, e[1]);
        bindText(ev, 4, e[2]);
        bindText(ev, 5, category);
        step(ev);
    }
    sqlite3_finalize(ev);
    sqlite3_stmt* ri =
        db.prepare("INSERT INTO zelk_rinse_day (controller_id, day, count, secs, fetched, closed) "
                   "VALUES (?, ?, ?, ?, ?, 1)");
    for (size_t i = 0; i < rows.rinse.size(); ++i) {
        const int count = rows.rinse[i].second;
        sqlite3_bind_int(ri, 1, controller);
        bindText(ri, 2, texts.days[i]);
        sqlite3_bind_double(ri, 3, count);
        sqlite3_bind_double(ri, 4, 60.0 * count);
        bindText(ri, 5, fetched);
        step(ri);
    }
    sqlite3_finalize(ri);
    sqlite3_stmt* te =
        db.prepare("INSERT INTO zelk_temperature (controller_id, stamp, value, fetched, closed) "
                   "VALUES (?, ?, ?, ?, 1)");
    for (size_t i = 0; i < rows.temps.size(); ++i) {
        sqlite3_bind_int(te, 1, controller);
        bindText(te, 2, texts.hours[i]);
        sqlite3_bind_double(te, 3, rows.temps[i].second);
        bindText(te, 4, fetched);
        step(te);
    }
    sqlite3_finalize(te);
    db.exec("COMMIT");
}

// An archive of `controllers` controllers named "Bench 1", ... over from..to.
void fill(const QString& file, int controllers, const QDate& from, const QDate& to) {
    { Archive{parseArchiveTarget(file)}; }
    Raw db(file);
    db.exec("PRAGMA synchronous = OFF");
    const Rows rows = daysOf(from, to);
    const Texts texts(rows);
    for (int c = 1; c <= controllers; ++c) {
        const QString name = QStringLiteral("Bench %1").arg(c);
        db.exec(QStringLiteral("INSERT INTO zelk_controller (id, name, log_total) VALUES (%1, '%2', %3)")
                    .arg(c)
                    .arg(name)
                    .arg(kEventsPerDay)
                    .toUtf8()
                    .constData());
        db.exec(QStringLiteral("INSERT INTO zelk_address VALUES (%1, '127.0.0.%1', '2016-01-01 00:00:00', "
                               "'2016-01-01 00:00:00')")
                    .arg(c)
                    .toUtf8()
                    .constData());
        insertRaw(db, c, rows, texts, fetchedStamp(QDateTime(to, QTime(23, 59), Qt::UTC)));
    }
}

Session sessionOf(const Rows& rows, int logTotal) {
    Session s;
    s.name = QStringLiteral("Bench 1");
    s.host = QStringLiteral("127.0.0.1");
    LogRecord log;
    log.total = logTotal;
    KatPool pool;
    for (const auto& e : rows.events)
        log.events.push_back(makeEvent(e.at.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
                                       QString::fromUtf8(e.text), &pool));
    s.data.log = std::move(log);
    return s;
}

// The daily fetch at 23:59 of `day`: its 100 events, the last 30 rinse days, its 24 readings.
Session dailyFetch(const QDate& day) {
    const Rows rows = daysOf(day, day);
    Session s = sessionOf(rows, kEventsPerDay);
    RinseRecord r;
    r.mode = QStringLiteral("d");
    for (int i = 29; i >= 0; --i) {
        const QDate d = day.addDays(-i);
        r.labels << d.toString(QStringLiteral("dd.MM."));
        r.counts.push_back(5 + d.day() % 7);
        r.secs.push_back(60.0 * (5 + d.day() % 7));
    }
    s.data.spuel = r;
    TempRecord t;
    t.range = QStringLiteral("d");
    for (int h = 0; h < 24; ++h) {
        t.labels << QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0'));
        t.values.push_back(20 + (h % 12) * 0.5);
    }
    s.data.temp = t;
    return s;
}

double elapsedMs(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

void bigMerge(const QString& base, const QString& work, const QDate& last, const char* what, int rounds) {
    const QDateTime newest(last.addDays(14), QTime(12, 0), Qt::UTC);
    Rows fresh;
    fresh.events = eventsUpTo(newest, 20000, 60);
    const Session s = sessionOf(fresh, 20000);
    const Texts texts(fresh);
    std::vector<double> merge, floor;
    for (int round = 0; round < rounds; ++round) {
        QFile::remove(work);
        QFile::copy(base, work);
        {
            Archive archive(parseArchiveTarget(work));
            QElapsedTimer t;
            t.start();
            archive.merge(s, newest.addSecs(60));
            merge.push_back(elapsedMs(t));
        }
        QFile::remove(work);
        QFile::copy(base, work);
        {
            Raw db(work);
            QElapsedTimer t;
            t.start();
            insertRaw(db, 1, fresh, texts, QString());
            floor.push_back(elapsedMs(t));
        }
    }
    std::printf("20.000 Ereignisse in ein %s: %.0f ms, Boden (SQLite direkt, eine Transaktion) "
                "%.0f ms = %.2fx (Ziel <= 2x)\n",
                what, best(merge), best(floor), best(merge) / best(floor));
}

void dailyMerge(const QString& base, const QString& work, const QDate& last) {
    constexpr int kDays = 15;
    std::vector<double> merge, floor;
    QFile::remove(work);
    QFile::copy(base, work);
    {
        Archive archive(parseArchiveTarget(work));
        for (int i = 1; i <= kDays; ++i) {
            const QDate day = last.addDays(i);
            const Session s = dailyFetch(day);
            QElapsedTimer t;
            t.start();
            archive.merge(s, QDateTime(day, QTime(23, 59), Qt::UTC));
            merge.push_back(elapsedMs(t));
        }
    }
    QFile::remove(work);
    QFile::copy(base, work);
    {
        Raw db(work);
        for (int i = 1; i <= kDays; ++i) {
            const QDate day = last.addDays(i);
            const Rows rows = daysOf(day, day);
            const Texts texts(rows);
            QElapsedTimer t;
            t.start();
            insertRaw(db, 1, rows, texts, fetchedStamp(QDateTime(day, QTime(23, 59), Qt::UTC)));
            floor.push_back(elapsedMs(t));
        }
    }
    std::printf("tägliches Übernehmen (100 Ereignisse, 1 Tag, 24 Werte): %.1f ms, Boden %.1f ms = %.2fx "
                "(Ziel <= 1,5x)\n",
                best(merge), best(floor), best(merge) / best(floor));
}

// The text mode as a user runs it: wall time and peak memory of the whole process. Started from a
// small process made before the archives were filled: a child's peak counts the memory of the
// process it was forked from.
void archiveLoad(const QString& app, const QString& file, const QDate& from, const QDate& to) {
    const QByteArray a = QFile::encodeName(app), f = QFile::encodeName(file);
    const QByteArray von = from.toString(QStringLiteral("dd.MM.yyyy")).toLatin1();
    const QByteArray bis = to.toString(QStringLiteral("dd.MM.yyyy")).toLatin1();
    std::vector<double> ms, cpu;
    long peakKb = 0;
    int rc = -1;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer t;
        t.start();
        std::fflush(stdout);
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(126);
            ::execl(a.constData(), a.constData(), "-Konsole", "-ArchivLaden", "Bench 1", "-Von",
                    von.constData(), "-Bis", bis.constData(), "-Archiv", f.constData(),
                    static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        rusage ru{};
        ::wait4(pid, &status, 0, &ru);
        ms.push_back(elapsedMs(t));
        const auto msOf = [](const timeval& v) { return double(v.tv_sec) * 1e3 + double(v.tv_usec) / 1e3; };
        cpu.push_back(msOf(ru.ru_utime) + msOf(ru.ru_stime));
        peakKb = std::max(peakKb, long(ru.ru_maxrss));
        rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::printf(
        "-ArchivLaden 10 Jahre: %.0f ms (CPU %.0f ms), Spitze %.1f MiB, Exit %d (Ziel < 500 ms, < 64 MiB)\n",
        best(ms), best(cpu), peakKb / 1024.0, rc);
}

void controllerList(const QString& file, const char* what) {
    Archive archive(parseArchiveTarget(file));
    std::vector<double> ms;
    size_t n = 0;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer t;
        t.start();
        n = archive.controllers().size();
        ms.push_back(elapsedMs(t));
    }
    std::printf("Liste der Steuerungen, %s (%zu, %.0f MB): %.1f ms (Ziel < 50 ms)\n", what, n,
                QFileInfo(file).size() / 1e6, best(ms));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString program = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(ZELK_APP);
    QTemporaryDir dir;
    int go[2];
    if (::pipe(go) != 0) return 1;
    std::fflush(stdout);
    const pid_t launcher = ::fork();
    if (launcher == 0) {
        ::close(go[1]);
        char c = 0;
        if (::read(go[0], &c, 1) == 1)
            archiveLoad(program, dir.filePath(QStringLiteral("zehn-jahre.sqlite")), QDate(2016, 1, 1),
                        QDate(2025, 12, 31));
        std::fflush(stdout);
        _exit(0);
    }
    ::close(go[0]);
    // ZELK_BENCH_KEEP=1 keeps the archives for a look with the sqlite3 shell.
    if (qEnvironmentVariableIsSet("ZELK_BENCH_KEEP")) {
        dir.setAutoRemove(false);
        std::printf("Archive in %s\n", qPrintable(dir.path()));
    }
    const QString tenYears = dir.filePath(QStringLiteral("zehn-jahre.sqlite"));
    const QString fleet = dir.filePath(QStringLiteral("flotte.sqlite"));
    const QString work = dir.filePath(QStringLiteral("arbeit.sqlite"));
    const QDate first(2016, 1, 1), last(2025, 12, 31);
    QElapsedTimer t;
    t.start();
    fill(tenYears, 1, first, last);
    std::printf("10-Jahres-Archiv: 1 Steuerung, %.0f MB, gefüllt in %.1f s\n",
                QFileInfo(tenYears).size() / 1e6, t.elapsed() / 1000.0);
    bigMerge(tenYears, work, last, "10-Jahres-Archiv", 5);
    dailyMerge(tenYears, work, last);
    std::fflush(stdout);
    if (::write(go[1], "g", 1) != 1) return 1;
    ::close(go[1]);
    ::waitpid(launcher, nullptr, 0);
    controllerList(tenYears, "1 Steuerung x 10 Jahre");
    t.restart();
    fill(fleet, 50, QDate(2024, 1, 1), QDate(2025, 12, 30));
    std::printf("Flotten-Archiv: 50 Steuerungen x 2 Jahre, %.0f MB, gefüllt in %.1f s\n",
                QFileInfo(fleet).size() / 1e6, t.elapsed() / 1000.0);
    controllerList(fleet, "50 Steuerungen x 2 Jahre");
    // Fewer rounds: each copies the half-gigabyte archive twice.
    bigMerge(fleet, work, QDate(2025, 12, 30), "Flotten-Archiv (50 x 2 Jahre)", 3);
    return 0;
}
