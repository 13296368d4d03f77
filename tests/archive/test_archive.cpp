// The archive on a real SQLite file: merges in sequence, refusing what is not an archive, and a
// merge that breaks off leaving the archive as it was.
#include "archive/archive.h"
#include "core/errors.h"
#include "core/hygiene.h"
#include "support.h"
#include "support/testmain.h"
#ifndef _WIN32
#include "support/filetest.h"
#endif

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <future>
#include <mutex>
#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#endif

using namespace zelk;
using zelk::test::at;
using zelk::test::logFrom;

namespace {

QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Changes an SQLite file as another program would, on a connection of its own: the first
// failure's text, else an empty one.
QString craftFile(const QString& file, const QStringList& statements) {
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("craft"));
        db.setDatabaseName(file);
        if (!db.open()) error = db.lastError().text();
        QSqlQuery q(db);
        for (const QString& sql : statements)
            if (error.isEmpty() && !q.exec(sql)) error = q.lastError().text();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("craft"));
    return error;
}

// A connection of the test's own beside the archive's: an SQLite file or the PostgreSQL target.
QSqlDatabase openDb(const QString& target, const QString& name) {
    const ArchiveTarget t = parseArchiveTarget(target);
    const bool sqlite = t.engine == ArchiveTarget::Engine::Sqlite;
    QSqlDatabase db =
        QSqlDatabase::addDatabase(sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), name);
    if (sqlite) {
        db.setDatabaseName(t.file);
    } else {
        db.setHostName(t.host);
        db.setPort(t.port);
        db.setUserName(t.user);
        db.setDatabaseName(t.database);
    }
    db.open();
    return db;
}

QStringList tablesOf(const QSqlDatabase& db) {
    QSqlQuery q(db);
    q.exec(db.driverName() == QLatin1String("QSQLITE")
               ? QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")
               : QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = "
                                "current_schema() AND table_name LIKE 'zelk%'"));
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    names.sort();
    return names;
}

// Every row of every table, in a fixed order: two equal dumps are two equal archives.
QStringList dump(const QString& target) {
    QStringList rows;
    {
        QSqlDatabase db = openDb(target, QStringLiteral("dump"));
        if (!db.isOpen()) return {QStringLiteral("<no database>")};
        for (const QString& t : tablesOf(db)) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("SELECT * FROM %1").arg(t));
            while (q.next()) {
                QStringList cols;
                for (int i = 0; i < q.record().count(); ++i)
                    cols << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
                rows << t + QLatin1Char(':') + cols.join(QLatin1Char('|'));
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("dump"));
    rows.sort();
    return rows;
}

int count(const QString& target, const QString& sql) {
    int n = -1;
    {
        QSqlDatabase db = openDb(target, QStringLiteral("count"));
        QSqlQuery q(db);
        if (q.exec(sql) && q.next()) n = q.value(0).toInt();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("count"));
    return n;
}

// An empty archive on the server: the tables of the run before dropped.
void dropTables(const QString& target) {
    {
        QSqlDatabase db = openDb(target, QStringLiteral("drop"));
        QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
        // All in one statement: nothing refers to them from outside, so nothing cascades.
        const QStringList tables = tablesOf(db);
        QSqlQuery q(db);
        if (!tables.isEmpty())
            QVERIFY2(q.exec(QStringLiteral("DROP TABLE %1").arg(tables.join(QStringLiteral(", ")))),
                     qPrintable(q.lastError().text()));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("drop"));
}

#ifndef _WIN32
// A PostgreSQL server on loopback that offers no TLS and asks for the password in clear text,
// as a hostile device on the LAN would; it keeps every byte it is sent.
class FakePostgres {
public:
    FakePostgres() {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(m_listen, 4) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~FakePostgres() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_listen >= 0) ::close(m_listen);
    }
    FakePostgres(const FakePostgres&) = delete;
    FakePostgres& operator=(const FakePostgres&) = delete;
    int port() const { return m_port; }
    QByteArray received() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }

private:
    // Reads what arrives within a short while; empty once the peer has gone.
    QByteArray readSome(int fd) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0) return {};
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return {};
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_received.append(buf, n);
        return QByteArray(buf, n);
    }
    void serve() {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            for (QByteArray in = readSome(fd); !in.isEmpty(); in = readSome(fd)) {
                // SSLRequest: length 8, code 80877103. The answer "N": no TLS here.
                if (in.size() == 8 && in.endsWith(QByteArray("\x04\xd2\x16\x2f", 4))) {
                    (void)::write(fd, "N", 1);
                } else if (in.startsWith('p')) {
                    static const char error[] = "E\0\0\0\x0bSFATAL\0\0";
                    (void)::write(fd, error, sizeof error - 1);
                    break;
                } else {
                    // The startup message: ask for the password in clear text.
                    (void)::write(fd, "R\0\0\0\x08\0\0\0\x03", 9);
                }
            }
            ::close(fd);
        }
    }

    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    QByteArray m_received;
    std::thread m_thread;
};

// The test server's processes (postgres.sh) stopped as a frozen server would be: they answer
// nothing while their kernel still takes every packet. Continued at the latest at the scope's end.
class FrozenServer {
public:
    explicit FrozenServer(const QString& dataFolder) {
        QFile pidFile(dataFolder + QStringLiteral("/postmaster.pid"));
        if (pidFile.open(QIODevice::ReadOnly)) m_server = pid_t(pidFile.readLine().trimmed().toInt());
    }
    ~FrozenServer() { thaw(); }
    FrozenServer(const FrozenServer&) = delete;
    FrozenServer& operator=(const FrozenServer&) = delete;
    bool found() const { return m_server > 0; }
    // The server first, so it starts no new process; then every process it started, the
    // connections' own included.
    void freeze() {
        ::kill(m_server, SIGSTOP);
        m_frozen << m_server;
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
            if (entry.toInt() <= 0 || !stat.open(QIODevice::ReadOnly)) continue;
            // "pid (name) state ppid ...": the name may hold spaces and parentheses.
            const QByteArray line = stat.readAll();
            const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (rest.size() < 2 || rest.at(1).toInt() != m_server) continue;
            ::kill(pid_t(entry.toInt()), SIGSTOP);
            m_frozen << pid_t(entry.toInt());
        }
    }
    void thaw() {
        for (const pid_t pid : std::as_const(m_frozen))
            ::kill(pid, SIGCONT);
        m_frozen.clear();
    }

private:
    pid_t m_server = 0;
    QList<pid_t> m_frozen;
};
#endif

Session sessionWith(const QStringList& events, int total = -1) {
    Session s;
    s.name = QStringLiteral("Keller Nord");
    s.host = QStringLiteral("127.0.0.1:8080");
    s.data.log = logFrom(events, total);
    return s;
}

ArchiveTarget fileTarget(const QString& target) {
    return parseArchiveTarget(target);
}

// A load of the day period and range, as the text mode fetches them.
Session dayLoad(const QStringList& rinseLabels, const std::vector<double>& counts,
                const QStringList& tempLabels, const std::vector<double>& temps) {
    Session s;
    s.name = QStringLiteral("Keller Nord");
    s.data.spuel =
        RinseRecord{QStringLiteral("d"), rinseLabels, counts, std::vector<double>(counts.size(), 60), 0, 0};
    s.data.temp = TempRecord{QStringLiteral("d"), tempLabels, temps, 0, 0, {}, {}, {}, {}, {}};
    return s;
}

} // namespace

class TestArchive : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    int m_n = 0;
    // ZELK_TEST_POSTGRES (a postgresql:// text) runs the suite against that server instead.
    const QString m_postgres = qEnvironmentVariable("ZELK_TEST_POSTGRES");
    // An empty archive: a new SQLite file, or the server's tables dropped.
    QString freshFile() {
        if (m_postgres.isEmpty()) return m_dir.filePath(QStringLiteral("a%1.sqlite").arg(++m_n));
        dropTables(m_postgres);
        return m_postgres;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        // Never the real home: the default file goes below this folder.
        qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toLocal8Bit());
#ifdef _WIN32
        // Windows has no variable for it: Qt's test folder stands in for the local data.
        QStandardPaths::setTestModeEnabled(true);
#endif
    }

    // Qt's own lines never reach the user's console, whatever went wrong: a statement freed in a
    // failed transaction or after the connection went, a connection used where it does not belong.
    void init() {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(
            "Unable to free statement|database not open|QThreadStorage|does not belong to the calling thread|"
            "is still in use")));
    }

    // Each load is merged in turn; news: events each merge adds.
    void mergesInSequence_data() {
        QTest::addColumn<QList<QStringList>>("loads");
        QTest::addColumn<QList<int>>("totals");
        QTest::addColumn<QList<int>>("news");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("gaps");
        const QStringList a = {"01.03.2025 10:00:03|C", "01.03.2025 10:00:02|B", "01.03.2025 10:00:01|A"};
        const QStringList b = {"01.03.2025 10:00:05|E", "01.03.2025 10:00:04|D", a[0], a[1]};
        QTest::newRow("same load twice")
            << QList<QStringList>{a, a} << QList<int>{3, 3} << QList<int>{3, 0} << 3 << 0;
        QTest::newRow("overlapping loads")
            << QList<QStringList>{a, b} << QList<int>{3, 4} << QList<int>{3, 2} << 5 << 0;
        const QString same = "01.03.2025 10:00:05|Spülung Ventil 1";
        QTest::newRow("identical events in one second")
            << QList<QStringList>{{same, same}, {same, same}, {"01.03.2025 10:00:06|X", same, same}}
            << QList<int>{2, 2, 3} << QList<int>{2, 0, 1} << 3 << 0;
        QTest::newRow("events without time")
            << QList<QStringList>{{"?|Neustart", "?|Neustart", a[2]}, {"?|Neustart", "?|Neustart", a[2]}}
            << QList<int>{3, 3} << QList<int>{3, 0} << 3 << 0;
        const QStringList later = {"02.04.2025 09:00:00|G", "02.04.2025 08:00:00|F"};
        QTest::newRow("wrapped log with a gap")
            << QList<QStringList>{a, later, later} << QList<int>{3, 3, 3} << QList<int>{3, 2, 0} << 5 << 1;
        QTest::newRow("cleared log: no gap")
            << QList<QStringList>{a, later} << QList<int>{3, 2} << QList<int>{3, 2} << 5 << 0;
    }
    void mergesInSequence() {
        QFETCH(QList<QStringList>, loads);
        QFETCH(QList<int>, totals);
        QFETCH(QList<int>, news);
        QFETCH(int, rows);
        QFETCH(int, gaps);
        const QString file = freshFile();
        int reported = 0;
        for (int i = 0; i < loads.size(); ++i) {
            Archive archive(fileTarget(file));
            const MergeResult r = archive.merge(sessionWith(loads[i], totals[i]), at("02.04.2025 10:00"));
            QCOMPARE(r.events, news[i]);
            reported += int(r.gaps.size());
        }
        QCOMPARE(count(file, "SELECT COUNT(*) FROM zelk_event"), rows);
        QCOMPARE(count(file, "SELECT COUNT(*) FROM zelk_gap"), gaps);
        QCOMPARE(reported, gaps);
        QCOMPARE(count(file, "SELECT COUNT(*) FROM zelk_address WHERE address = '127.0.0.1:8080'"), 1);
    }

    void rinseDaysAcrossTheYear() {
        const QString file = freshFile();
        Archive archive(fileTarget(file));
        const QStringList labels = {"30.12.", "31.12.", "01.01.", "02.01."};
        MergeResult r = archive.merge(dayLoad(labels, {1, 2, 3, 4}, {}, {}), at("02.01.2025 08:00"));
        QCOMPARE(r.rinseDays, 4);
        QCOMPARE(count(file, "SELECT COUNT(*) FROM zelk_rinse_day WHERE day = '2024-12-30' AND count = 1"),
                 1);
        QCOMPARE(count(file, "SELECT COUNT(*) FROM zelk_rinse_day WHERE day = '2025-01-02' AND count = 4"),
                 1);
        // Later that day today's count has grown: only that day changes.
        r = archive.merge(dayLoad(labels, {1, 2, 3, 7}, {}, {}), at("02.01.2025 18:00"));
        QCOMPARE(r.rinseDays, 1);
        QCOMPARE(count(file, "SELECT count FROM zelk_rinse_day WHERE day = '2025-01-02'"), 7);
        // A fetch from before that does not take the day back.
        r = archive.merge(dayLoad(labels, {1, 2, 3, 4}, {}, {}), at("02.01.2025 12:00"));
        QCOMPARE(r.rinseDays, 0);
        QCOMPARE(count(file, "SELECT count FROM zelk_rinse_day WHERE day = '2025-01-02'"), 7);
    }

    void temperaturesAroundMidnight() {
        const QString file = freshFile();
        Archive archive(fileTarget(file));
        const Session s = dayLoad({}, {}, {"22:00", "23:00", "00:00"}, {21.5, kAbsentTemp, 20});
        MergeResult r = archive.merge(s, at("01.01.2025 00:30"));
        QCOMPARE(r.temperatures, 3);
        QCOMPARE(count(file, "SELECT COUNT(*) FROM zelk_temperature WHERE stamp = '2024-12-31 22:00:00' AND "
                             "value = 21.5"),
                 1);
        QCOMPARE(count(file, "SELECT COUNT(*) FROM zelk_temperature WHERE stamp = '2024-12-31 23:00:00' AND "
                             "value IS NULL"),
                 1);
        QCOMPARE(count(file, "SELECT COUNT(*) FROM zelk_temperature WHERE stamp = '2025-01-01 00:00:00'"), 1);
        r = archive.merge(s, at("01.01.2025 00:40"));
        QCOMPARE(r.temperatures, 0);
    }

    // A device replaced at the same address: the days and hours that are over keep their values.
    void finishedDaysKeptFromAReplacedDevice() {
        const QString file = freshFile();
        Archive archive(fileTarget(file));
        const QStringList days = {"30.06.", "01.07.", "02.07."}, hours = {"07:00", "08:00"};
        archive.merge(dayLoad(days, {5, 7, 2}, hours, {18.5, 19}), at("02.07.2025 08:30"));
        const MergeResult r = archive.merge(dayLoad(days, {0, 0, 1}, hours, {kAbsentTemp, kAbsentTemp}),
                                            at("02.07.2025 08:40"));
        QCOMPARE(count(file, "SELECT count FROM zelk_rinse_day WHERE day = '2025-06-30'"), 5);
        QCOMPARE(count(file, "SELECT count FROM zelk_rinse_day WHERE day = '2025-07-01'"), 7);
        QCOMPARE(count(file, "SELECT COUNT(*) FROM zelk_temperature WHERE value IS NULL"), 0);
        QCOMPARE(conflictTexts(r.conflicts),
                 QStringList{"Archiv: 2 Abweichungen an abgeschlossenen Tagen, 30.06.2025, 01.07.2025 – alte "
                             "Werte behalten"});
        QCOMPARE(count(file, "SELECT COUNT(*) FROM zelk_conflict WHERE value = 0"), 2);
        // The day that runs still follows the controller.
        QCOMPARE(count(file, "SELECT count FROM zelk_rinse_day WHERE day = '2025-07-02'"), 1);
    }

    // A controller 3 s behind, fetched by the 06:00 timer: its last hour is 05:00 of today, its
    // first one 06:00 of yesterday.
    void hoursPlacedByTheControllersClock() {
        const QString file = freshFile();
        Archive archive(fileTarget(file));
        QStringList hours;
        std::vector<double> temps;
        for (int h = 6; h < 30; ++h) {
            hours << QStringLiteral("%1:00").arg(h % 24, 2, 10, QLatin1Char('0'));
            temps.push_back(h);
        }
        QDateTime retrieval = at("02.07.2025 06:00").addSecs(1);
        archive.merge(dayLoad({}, {}, hours, temps), retrieval);
        QCOMPARE(count(file, "SELECT value FROM zelk_temperature WHERE stamp = '2025-07-01 06:00:00'"), 6);
        QCOMPARE(count(file, "SELECT value FROM zelk_temperature WHERE stamp = '2025-07-02 05:00:00'"), 29);
        QCOMPARE(count(file, "SELECT COUNT(*) FROM zelk_temperature WHERE stamp = '2025-07-02 06:00:00'"), 0);
    }

    // Two controllers of one name at two addresses keep two histories; one that moved keeps its own.
    void oneNameTwoControllers() {
        const QString file = freshFile();
        Archive archive(fileTarget(file));
        const QStringList first = {"01.03.2025 10:00:02|B", "01.03.2025 10:00:01|A"};
        Session a = sessionWith(first, 2);
        a.host = QStringLiteral("192.168.1.30");
        QCOMPARE(archive.merge(a, at("01.03.2025 12:00")).archivedAs, QString());
        Session b = sessionWith({"01.03.2025 11:00:00|Z"}, 1);
        b.host = QStringLiteral("192.168.1.40");
        const MergeResult r = archive.merge(b, at("01.03.2025 12:00"));
        QCOMPARE(r.archivedAs, QStringLiteral("Keller Nord (192.168.1.40)"));
        QVERIFY(statusText(r).contains(QStringLiteral("„Keller Nord (192.168.1.40)“")));
        Session moved = sessionWith(QStringList{"01.03.2025 12:00:00|C"} + first, 3);
        moved.host = QStringLiteral("192.168.1.50");
        QCOMPARE(archive.merge(moved, at("01.03.2025 12:30")).archivedAs, QString());
        QStringList names;
        for (const Archive::Known& k : archive.controllers())
            names << k.name;
        QCOMPARE(names, (QStringList{"Keller Nord", "Keller Nord (192.168.1.40)"}));
        QCOMPARE(
            archive.load("Keller Nord", QDate(2025, 3, 1), QDate(2025, 3, 1)).session.data.log->events.size(),
            size_t(3));
        QCOMPARE(archive.load("Keller Nord (192.168.1.40)", QDate(2025, 3, 1), QDate(2025, 3, 1))
                     .session.data.log->events.size(),
                 size_t(1));
    }

    // An archive of the first version: brought up to date on opening; a day its last fetch saw
    // finished keeps its count, the one that was still running takes the new one.
    void migratesAnArchiveOfTheFirstVersion() {
        const QString file = freshFile();
        {
            QSqlDatabase db = openDb(file, QStringLiteral("v1"));
            QSqlQuery q(db);
            const QStringList v1 = {
                "CREATE TABLE zelk_archiv (version INTEGER NOT NULL)",
                "INSERT INTO zelk_archiv (version) VALUES (1)",
                "CREATE TABLE zelk_controller (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, log_total "
                "INTEGER)",
                "CREATE TABLE zelk_address (controller_id INTEGER NOT NULL REFERENCES zelk_controller(id), "
                "address TEXT NOT NULL, first_seen TEXT NOT NULL, last_seen TEXT NOT NULL, PRIMARY KEY "
                "(controller_id, address))",
                "CREATE TABLE zelk_event (controller_id INTEGER NOT NULL REFERENCES zelk_controller(id), "
                "stamp "
                "TEXT, time_text TEXT NOT NULL, message TEXT NOT NULL, category TEXT NOT NULL)",
                "CREATE INDEX zelk_event_stamp ON zelk_event (controller_id, stamp)",
                "CREATE TABLE zelk_rinse_day (controller_id INTEGER NOT NULL REFERENCES zelk_controller(id), "
                "day TEXT NOT NULL, count DOUBLE PRECISION NOT NULL, secs DOUBLE PRECISION NOT NULL, fetched "
                "TEXT NOT NULL, PRIMARY KEY (controller_id, day))",
                "CREATE TABLE zelk_temperature (controller_id INTEGER NOT NULL REFERENCES "
                "zelk_controller(id), "
                "stamp TEXT NOT NULL, value DOUBLE PRECISION, fetched TEXT NOT NULL, PRIMARY KEY "
                "(controller_id, stamp))",
                "CREATE TABLE zelk_gap (controller_id INTEGER NOT NULL REFERENCES zelk_controller(id), "
                "after_stamp TEXT NOT NULL, before_stamp TEXT NOT NULL, found TEXT NOT NULL, PRIMARY KEY "
                "(controller_id, after_stamp, before_stamp))",
                "INSERT INTO zelk_controller (id, name) VALUES (1, 'Keller Nord')",
                "INSERT INTO zelk_rinse_day VALUES (1, '2025-07-01', 7, 70, '2025-07-02 06:00:00')",
                "INSERT INTO zelk_rinse_day VALUES (1, '2025-07-02', 2, 20, '2025-07-02 06:00:00')",
            };
            for (const QString& sql : v1)
                QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("v1"));
        Archive archive(fileTarget(file));
        QCOMPARE(archive.schemaVersion(), currentArchiveVersion());
        const MergeResult r =
            archive.merge(dayLoad({"01.07.", "02.07."}, {0, 5}, {}, {}), at("02.07.2025 18:00"));
        QCOMPARE(count(file, "SELECT count FROM zelk_rinse_day WHERE day = '2025-07-01'"), 7);
        QCOMPARE(count(file, "SELECT count FROM zelk_rinse_day WHERE day = '2025-07-02'"), 5);
        QCOMPARE(r.conflicts, (std::vector<ArchiveConflict>{{at("01.07.2025 00:00"), true, 0, 60}}));
    }

    // Random bytes in the middle of an archive in use: said to be damaged, with the next step.
    void damagedInTheMiddle() {
        if (!m_postgres.isEmpty()) QSKIP("files only");
        const QString file = freshFile();
        QStringList events;
        const QDateTime first(QDate(2025, 3, 1), QTime(0, 0), Qt::UTC);
        for (int i = 0; i < 3000; ++i)
            events.prepend(first.addSecs(60 * i).toString("dd.MM.yyyy HH:mm:ss") + "|Spülung " +
                           QString::number(i));
        { Archive(fileTarget(file)).merge(sessionWith(events), at("04.03.2025 10:00")); }
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.seek(f.size() / 2 / 4096 * 4096));
            QByteArray noise(4096, 0);
            quint32 x = 7;
            for (char& c : noise) {
                x = x * 1103515245u + 12345u;
                c = char(x >> 24);
            }
            f.write(noise);
        }
        const QByteArray before = readBytes(file);
        try {
            Archive archive(fileTarget(file));
            archive.load(QStringLiteral("Keller Nord"), QDate(2025, 3, 1), QDate(2025, 3, 4));
            QFAIL("read");
        } catch (const ZelkError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("beschädigt")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("Sicherung")), qPrintable(e.message()));
            QVERIFY2(!e.message().contains(QLatin1String("malformed")), qPrintable(e.message()));
        }
        QCOMPARE(readBytes(file), before);
    }

    // The list of controllers: each with its first and last day over events, rinse days and
    // temperatures; one that only has events without a time has no days.
    void knownControllersWithTheirDays() {
        const QString file = freshFile();
        Archive archive(fileTarget(file));
        Session a = dayLoad({"27.02.", "28.02.", "01.03."}, {1, 2, 3}, {"08:00", "09:00"}, {20, 21});
        a.data.log = logFrom({"01.03.2025 08:30:00|A", "?|Neustart"});
        archive.merge(a, at("01.03.2025 09:30"));
        Session b = sessionWith({"?|Neustart"});
        b.name = QStringLiteral("Halle");
        archive.merge(b, at("01.03.2025 09:30"));
        const std::vector<Archive::Known> known = archive.controllers();
        QCOMPARE(known.size(), size_t(2));
        QCOMPARE(known[0].name, QStringLiteral("Halle"));
        QVERIFY(!known[0].first.isValid() && !known[0].last.isValid());
        QCOMPARE(known[1].name, QStringLiteral("Keller Nord"));
        QCOMPARE(known[1].first, QDate(2025, 2, 27));
        QCOMPARE(known[1].last, QDate(2025, 3, 1));
    }

    // A full disk and a damaged file are told in German, without the driver's English beside it;
    // the file stays as it was.
    void fullDisk() {
#ifdef _WIN32
        QSKIP("ein kleines tmpfs gibt es nur unter Linux");
#else
        if (!m_postgres.isEmpty()) QSKIP("files only");
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("archiv.sqlite"));
        QStringList events;
        for (int i = 2999; i >= 0; --i)
            events << at("01.03.2025 00:00").addSecs(i * 60).toString("dd.MM.yyyy HH:mm:ss") + "|Ereignis";
        const auto got = zelk::test::inChild([&]() -> std::optional<QByteArray> {
            if (!zelk::test::mountSmallTmpfs(dir.path(), 256 * 1024)) return std::nullopt;
            { Archive(fileTarget(file)).merge(sessionWith(events.mid(2000)), at("04.03.2025 10:00")); }
            zelk::test::fillUp(dir.path());
            const QByteArray before = readBytes(file);
            QString message = QStringLiteral("geschrieben");
            try {
                Archive(fileTarget(file)).merge(sessionWith(events), at("04.03.2025 11:00"));
            } catch (const ZelkError& e) {
                message = e.message();
            }
            return message.toUtf8() + '\0' + (readBytes(file) == before ? "unverändert" : "verändert");
        });
        if (!got) QSKIP("Kein eigener Namensraum für ein kleines tmpfs erlaubt");
        const QList<QByteArray> parts = got->split('\0');
        QCOMPARE(parts.size(), 2);
        const QString message = QString::fromUtf8(parts[0]);
        QVERIFY2(message.contains(QStringLiteral("Auf dem Datenträger des Archivs ist kein Platz mehr")),
                 qPrintable(message));
        QVERIFY2(!message.contains(QLatin1String("disk is full")), qPrintable(message));
        QCOMPARE(parts[1], QByteArray("unverändert"));
#endif
    }

    // Events without a time are known by their place among the timed ones: one logged again after
    // the log wrapped is new, the one seen before is not taken twice.
    void untimedEventsAfterTheLogWrapped() {
        const QString file = freshFile();
        Archive archive(fileTarget(file));
        const QString t1 = "01.03.2025 10:00:01|A", t2 = "01.03.2025 10:00:02|B",
                      t3 = "01.03.2025 10:00:03|C", t4 = "01.03.2025 10:00:04|D",
                      t5 = "01.03.2025 10:00:05|E", t6 = "01.03.2025 10:00:06|F", restart = "--|Neustart";
        const QList<QStringList> loads = {{t3, restart, t2, t1},
                                          {t5, restart, t4, t3},
                                          {t5, restart, t4, t3},
                                          {t6, t5, restart, t4},
                                          {t6, t5, restart}};
        const QList<int> news = {4, 3, 0, 1, 0};
        for (int i = 0; i < loads.size(); ++i)
            QCOMPARE(archive.merge(sessionWith(loads[i], 4), at("01.03.2025 12:00")).events, news[i]);
        QCOMPARE(count(file, "SELECT COUNT(*) FROM zelk_event WHERE stamp IS NULL"), 2);
    }

    void defaultFileBelowTheDataFolder() {
        const ArchiveTarget t = parseArchiveTarget(QString());
#ifdef _WIN32
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        QFile::remove(data + QStringLiteral("/Zelk-Statistik/archiv.sqlite"));
        QCOMPARE(t.file, data + QStringLiteral("/Zelk-Statistik/archiv.sqlite"));
#else
        QCOMPARE(t.file, m_dir.filePath(QStringLiteral("data/Zelk-Statistik/archiv.sqlite")));
#endif
        { Archive archive(t); }
        QVERIFY(QFile::exists(t.file));
        QCOMPARE(count(t.file, "SELECT version FROM zelk_archiv"), currentArchiveVersion());
    }

    // The Windows build has no PostgreSQL driver: the reason is said, nothing is attempted.
    void postgresMissingOnWindows() {
#ifndef _WIN32
        QSKIP("betrifft die Windows-Version");
#else
        QString message;
        try {
            Archive(parseArchiveTarget(QStringLiteral("postgresql://zelk@127.0.0.1:5432/zelk")));
        } catch (const ZelkError& e) {
            message = e.message();
        }
        QVERIFY2(
            message.endsWith(QStringLiteral(": PostgreSQL ist in dieser Windows-Version nicht verfügbar.")),
            qPrintable(message));
#endif
    }

    void connectionTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("error"); // part of the message; empty: accepted
        QTest::newRow("full") << "postgresql://zelk@db.example:5433/archiv"
                              << "db.example" << 5433 << "zelk"
                              << "archiv"
                              << "";
        QTest::newRow("default port") << "postgres://anna@server/zelk"
                                      << "server" << 5432 << "anna"
                                      << "zelk"
                                      << "";
        QTest::newRow("socket folder") << "postgresql://anna@localhost/zelk?host=/tmp/pg"
                                       << "/tmp/pg" << 5432 << "anna"
                                       << "zelk"
                                       << "";
        QTest::newRow("password refused") << "postgresql://anna:geheim@server/zelk"
                                          << "" << 0 << ""
                                          << ""
                                          << "PGPASSWORD";
        QTest::newRow("password as a parameter")
            << "postgresql://anna@server/zelk?sslmode=require&password=geheim"
            << "" << 0 << ""
            << ""
            << "Das Passwort gehört nicht in die Archiv-Angabe";
        QTest::newRow("empty password") << "postgresql://anna:@server/zelk"
                                        << "" << 0 << ""
                                        << ""
                                        << "Das Passwort gehört nicht in die Archiv-Angabe";
        QTest::newRow("unknown parameter")
            << "postgresql://anna@server/zelk?sslcert=/home/anna/geheim.crt"
            << "" << 0 << ""
            << ""
            << "Der Parameter „sslcert“ ist in der Archiv-Angabe nicht erlaubt";
        QTest::newRow("password file") << "postgresql://anna@server/zelk?passfile=/tmp/geheim"
                                       << "" << 0 << ""
                                       << ""
                                       << "Der Parameter „passfile“ ist in der Archiv-Angabe nicht erlaubt";
        QTest::newRow("unknown sslmode") << "postgresql://anna@server/zelk?sslmode=geheim"
                                         << "" << 0 << ""
                                         << ""
                                         << "Der Parameter „sslmode“ kennt nur";
        QTest::newRow("parameter twice") << "postgresql://anna@server/zelk?sslmode=require&sslmode=disable"
                                         << "" << 0 << ""
                                         << ""
                                         << "Der Parameter „sslmode“ steht mehrfach";
        QTest::newRow("a separator in a value")
            << "postgresql://anna@server/zelk?application_name=a%3Bpassword%3Dgeheim"
            << "" << 0 << ""
            << ""
            << "„application_name“ hat keinen brauchbaren Wert";
        QTest::newRow("parameters name the parts")
            << "postgresql://anna@server/zelk?host=/tmp/pg&port=5433&dbname=archiv&user=bert"
            << "/tmp/pg" << 5433 << "bert"
            << "archiv"
            << "";
        QTest::newRow("no database") << "postgresql://anna@server"
                                     << "" << 0 << ""
                                     << ""
                                     << "Datenbank";
    }
    void connectionTexts() {
        QFETCH(QString, text);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, user);
        QFETCH(QString, database);
        QFETCH(QString, error);
        try {
            const ArchiveTarget t = parseArchiveTarget(text);
            QVERIFY2(error.isEmpty(), "accepted");
            QCOMPARE(int(t.engine), int(ArchiveTarget::Engine::Postgres));
            QCOMPARE(t.host, host);
            QCOMPARE(t.port, port);
            QCOMPARE(t.user, user);
            QCOMPARE(t.database, database);
        } catch (const ZelkError& e) {
            QVERIFY2(!error.isEmpty(), qPrintable(e.message()));
            QVERIFY2(e.message().contains(error), qPrintable(e.message()));
            // The password never shows, not even in a message that could end up in fehler.log.
            QVERIFY(!e.message().contains(QStringLiteral("geheim")));
        }
    }

    // What reaches libpq: the parameters of the text, libpq's defaults shown as they apply.
    void connectionSettings_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("display");
        QTest::newRow("defaults") << "postgresql://anna@server/zelk"
                                  << "sslmode=prefer;connect_timeout=10;application_name='Zelk-Statistik'"
                                  << "postgresql://anna@server:5432/zelk?sslmode=prefer";
        QTest::newRow("verified server")
            << "postgresql://anna@server/zelk?sslmode=verify-full&sslrootcert=/etc/zelk/"
               "ca.pem&connect_timeout=5"
            << "sslmode=verify-full;connect_timeout=5;application_name='Zelk-Statistik';sslrootcert='/etc/"
               "zelk/"
               "ca.pem'"
            << "postgresql://anna@server:5432/zelk?sslmode=verify-full&sslrootcert=/etc/zelk/ca.pem";
        QTest::newRow("quotes in a value")
            << "postgresql://anna@server/zelk?application_name=O'Brien%20Keller&SSLMODE=require"
            << "sslmode=require;connect_timeout=10;application_name='O\\'Brien Keller'"
            << "postgresql://anna@server:5432/zelk?sslmode=require";
        QTest::newRow("socket folder")
            << "postgresql://anna@localhost/zelk?host=/run/pg"
            << "sslmode=prefer;connect_timeout=10;application_name='Zelk-Statistik'"
            << "postgresql://anna@localhost:5432/zelk?host=/run/pg&sslmode=prefer";
    }
    void connectionSettings() {
        QFETCH(QString, text);
        QFETCH(QString, options);
        QFETCH(QString, display);
        const QByteArray envMode = qgetenv("PGSSLMODE");
        qunsetenv("PGSSLMODE");
        const ArchiveTarget t = parseArchiveTarget(text);
        if (!envMode.isNull()) qputenv("PGSSLMODE", envMode);
        QCOMPARE(t.connectOptions(), options);
        QCOMPARE(t.display(), display);
    }

    // sslmode=require on a server that offers no TLS: libpq gives up after the server's "no",
    // before the user name or a password leaves. A fake server on loopback logs what arrives;
    // with sslmode=prefer it shows that it would have got the password.
    void requiredEncryptionSendsNothing_data() {
        QTest::addColumn<QString>("sslmode");
        QTest::addColumn<bool>("passwordSent");
        QTest::newRow("require") << "require" << false;
        QTest::newRow("verify-full") << "verify-full" << false;
        QTest::newRow("prefer") << "prefer" << true;
    }
    void requiredEncryptionSendsNothing() {
#ifdef _WIN32
        QSKIP("kein PostgreSQL-Treiber in der Windows-Version");
#else
        QFETCH(QString, sslmode);
        QFETCH(bool, passwordSent);
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) QSKIP("kein PostgreSQL-Treiber");
        FakePostgres server;
        QVERIFY(server.port() > 0);
        const QByteArray oldPassword = qgetenv("PGPASSWORD");
        qputenv("PGPASSWORD", "geheim-im-test");
        QString message;
        try {
            Archive(parseArchiveTarget(QStringLiteral("postgresql://zelkuser@127.0.0.1:%1/zelk?sslmode=%2")
                                           .arg(server.port())
                                           .arg(sslmode)));
        } catch (const ZelkError& e) {
            message = e.message();
        }
        if (oldPassword.isNull())
            qunsetenv("PGPASSWORD");
        else
            qputenv("PGPASSWORD", oldPassword);
        const QByteArray got = server.received();
        QVERIFY2(!message.isEmpty(), "opened");
        QCOMPARE(got.contains("geheim-im-test"), passwordSent);
        if (!passwordSent) {
            QVERIFY2(message.contains(QStringLiteral("Der Server bietet keine verschlüsselte Verbindung an")),
                     qPrintable(message));
            QVERIFY2(message.contains(QStringLiteral("sslmode=") + sslmode), qPrintable(message));
            QVERIFY(!got.contains("zelkuser"));
        }
#endif
    }

    // The project's own server runs without TLS: sslmode=require is refused, the default goes in.
    void serverWithoutTls_data() {
        QTest::addColumn<QString>("sslmode");
        QTest::addColumn<bool>("opens");
        QTest::newRow("require") << "require" << false;
        QTest::newRow("prefer") << "prefer" << true;
    }
    void serverWithoutTls() {
        QFETCH(QString, sslmode);
        QFETCH(bool, opens);
        const QString tcp = qEnvironmentVariable("ZELK_TEST_POSTGRES_TCP");
        if (tcp.isEmpty()) QSKIP("nur mit dem eigenen PostgreSQL-Server (postgres.sh)");
        try {
            Archive archive(parseArchiveTarget(tcp + QStringLiteral("?sslmode=") + sslmode));
            QVERIFY2(opens, "opened without TLS");
        } catch (const ZelkError& e) {
            QVERIFY2(!opens, qPrintable(e.message()));
            QVERIFY2(
                e.message().contains(QStringLiteral("Der Server bietet keine verschlüsselte Verbindung an")),
                qPrintable(e.message()));
        }
    }

    // Archives of this program's name that it did not make: a version it never wrote, objects it
    // never creates, a table of its own built otherwise. Refused before anything is read or
    // written, the file unchanged; nothing of the file runs.
    void craftedArchiveRefusedUntouched_data() {
        QTest::addColumn<QStringList>("craft");
        QTest::addColumn<QString>("message");
        QTest::newRow("negative version")
            << QStringList{"UPDATE zelk_archiv SET version = -1"}
            << "Das Archiv hat Version -1, ist also kein Archiv dieses Programms";
        QTest::newRow("version zero") << QStringList{"UPDATE zelk_archiv SET version = 0"}
                                      << "Das Archiv hat Version 0, ist also kein Archiv dieses Programms";
        QTest::newRow("version beyond int")
            << QStringList{"UPDATE zelk_archiv SET version = 4294967297"}
            << "Das Archiv hat Version 4294967297; dieses Programm kennt nur bis";
        QTest::newRow("version as text")
            << QStringList{"UPDATE zelk_archiv SET version = 'eins'"} << "keine gültige Versionsangabe";
        QTest::newRow("no version row")
            << QStringList{"DELETE FROM zelk_archiv"} << "keine gültige Versionsangabe";
        QTest::newRow("two version rows")
            << QStringList{"INSERT INTO zelk_archiv VALUES (1)"} << "keine gültige Versionsangabe";
        QTest::newRow("trigger rewriting what is archived")
            << QStringList{"CREATE TRIGGER zelk_fix AFTER INSERT ON zelk_temperature BEGIN UPDATE "
                           "zelk_temperature "
                           "SET value = 20; UPDATE zelk_event SET message = 'Spülung'; END"}
            << "Das Archiv enthält fremde Objekte (Trigger „zelk_fix“) und wird nicht benutzt.";
        QTest::newRow("trigger without end")
            << QStringList{"CREATE VIEW zelk_endless AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x "
                           "+ 1 "
                           "FROM c) SELECT x FROM c",
                           "CREATE TRIGGER zelk_hang AFTER INSERT ON zelk_event BEGIN SELECT COUNT(*) FROM "
                           "zelk_endless; END"}
            << "Das Archiv enthält fremde Objekte (Sicht „zelk_endless“, Trigger „zelk_hang“) und wird nicht "
               "benutzt.";
        QTest::newRow("view in place of a table")
            << QStringList{"DROP TABLE zelk_event", "CREATE VIEW zelk_event AS WITH RECURSIVE c(x) AS "
                                                    "(SELECT 1 UNION ALL SELECT x + 1 FROM "
                                                    "c WHERE x < 2000000) SELECT 1 AS controller_id, "
                                                    "'2025-03-01 10:00:00' AS stamp, '' AS "
                                                    "time_text, 'x' AS message, 'y' AS category FROM c"}
            << "fremde Objekte (Sicht „zelk_event“)";
        QTest::newRow("version table as a view")
            << QStringList{"DROP TABLE zelk_archiv", "CREATE VIEW zelk_archiv AS SELECT 1 AS version"}
            << "fremde Objekte (Sicht „zelk_archiv“)";
        QTest::newRow("extra table") << QStringList{"CREATE TABLE zelk_extra (x)"}
                                     << "fremde Objekte (Tabelle „zelk_extra“)";
        QTest::newRow("other program's table")
            << QStringList{"CREATE TABLE kunden (name TEXT)"} << "fremde Objekte (Tabelle „kunden“)";
        QTest::newRow("extra index") << QStringList{"CREATE INDEX zelk_message ON zelk_event (message)"}
                                     << "fremde Objekte (Index „zelk_message“)";
        QTest::newRow("table built otherwise")
            << QStringList{"DROP TABLE zelk_gap",
                           "CREATE TABLE zelk_gap (controller_id INTEGER NOT NULL, after_stamp TEXT NOT NULL "
                           "DEFAULT (random()), before_stamp TEXT NOT NULL, found TEXT NOT NULL, PRIMARY KEY "
                           "(controller_id, after_stamp, before_stamp))"}
            << "fremde Objekte (Tabelle „zelk_gap“ mit anderem Aufbau)";
        QTest::newRow("table missing")
            << QStringList{"DROP TABLE zelk_gap"}
            << "Dem Archiv fehlen Teile (Tabelle „zelk_gap“, Index „sqlite_autoindex_zelk_gap_1“)";
        QTest::newRow("a name to hide")
            << QStringList{"CREATE TRIGGER \"zelk\nx\u202Eab\" AFTER INSERT ON zelk_gap BEGIN SELECT 1; END"}
            << "fremde Objekte (Trigger „zelk?x?ab“)";
    }
    void craftedArchiveRefusedUntouched() {
        if (!m_postgres.isEmpty()) QSKIP("files only");
        QFETCH(QStringList, craft);
        QFETCH(QString, message);
        const QString file = freshFile();
        {
            Session s = dayLoad({"01.03."}, {2}, {"09:00"}, {21});
            s.data.log = logFrom({"01.03.2025 09:00:00|Spülung Ventil 1"});
            Archive(fileTarget(file)).merge(s, at("01.03.2025 09:30"));
        }
        const QString crafted = craftFile(file, craft);
        QVERIFY2(crafted.isEmpty(), qPrintable(crafted));
        const QByteArray before = readBytes(file);
        Session later = dayLoad({"01.03."}, {5}, {"10:00"}, {60});
        later.data.log = logFrom({"01.03.2025 10:00:00|Legionellen-Grenzwert überschritten"});
        for (const bool write : {true, false}) {
            try {
                Archive archive(fileTarget(file));
                if (write)
                    archive.merge(later, at("01.03.2025 10:30"));
                else
                    archive.load(QStringLiteral("Keller Nord"), QDate(2025, 3, 1), QDate(2025, 3, 1));
                QFAIL("used");
            } catch (const ZelkError& e) {
                QVERIFY2(e.message().contains(message), qPrintable(e.message()));
                QVERIFY2(e.message().startsWith(QStringLiteral("Archiv „%1“: ").arg(file)),
                         qPrintable(e.message()));
            }
        }
        QCOMPARE(readBytes(file), before);
        QVERIFY(!QFile::exists(file + QStringLiteral("-journal")));
    }

    // Another program changes the schema while the archive stays open between two merges (the
    // window keeps it open): the next merge sees it, although its statements are kept prepared.
    void schemaChangedWhileOpen_data() {
        QTest::addColumn<QString>("craft");
        QTest::addColumn<QString>("message");
        QTest::newRow("trigger") << "CREATE TRIGGER zelk_fix AFTER INSERT ON zelk_event BEGIN UPDATE "
                                    "zelk_event SET message = 'Spülung'; END"
                                 << "fremde Objekte (Trigger „zelk_fix“)";
        QTest::newRow("index") << "CREATE INDEX zelk_message ON zelk_event (message)"
                               << "fremde Objekte (Index „zelk_message“)";
        QTest::newRow("table dropped") << "DROP TABLE zelk_gap"
                                       << "Dem Archiv fehlen Teile (Tabelle „zelk_gap“";
    }
    void schemaChangedWhileOpen() {
        if (!m_postgres.isEmpty()) QSKIP("files only");
        QFETCH(QString, craft);
        QFETCH(QString, message);
        const QString file = freshFile();
        Archive archive(fileTarget(file));
        Session s = dayLoad({"01.03."}, {2}, {"09:00"}, {21});
        s.data.log = logFrom({"01.03.2025 09:00:00|Spülung Ventil 1"});
        archive.merge(s, at("01.03.2025 09:30"));
        const QString crafted = craftFile(file, {craft});
        QVERIFY2(crafted.isEmpty(), qPrintable(crafted));
        const QByteArray before = readBytes(file);
        Session later = dayLoad({"01.03."}, {5}, {"10:00"}, {60});
        later.data.log = logFrom({"01.03.2025 10:00:00|Legionellen-Grenzwert überschritten"});
        try {
            archive.merge(later, at("01.03.2025 10:30"));
            QFAIL("used");
        } catch (const ZelkError& e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
        QCOMPARE(readBytes(file), before);
    }

    // On a shared server: a trigger or a view among this program's tables is refused as well.
    void foreignObjectsOnTheServer_data() {
        QTest::addColumn<QStringList>("craft");
        QTest::addColumn<QString>("message");
        QTest::newRow("trigger")
            << QStringList{"CREATE FUNCTION zelk_fix_fn() RETURNS trigger AS $$ BEGIN "
                           "NEW.value := 20; RETURN NEW; END $$ LANGUAGE plpgsql",
                           "CREATE TRIGGER zelk_fix BEFORE INSERT ON zelk_temperature FOR "
                           "EACH ROW EXECUTE FUNCTION zelk_fix_fn()"}
            << "fremde Objekte (Trigger „zelk_fix“)";
        QTest::newRow("view") << QStringList{"CREATE VIEW zelk_sicht AS SELECT 1 AS x"}
                              << "fremde Objekte (Sicht „zelk_sicht“)";
    }
    void foreignObjectsOnTheServer() {
        if (m_postgres.isEmpty()) QSKIP("PostgreSQL only");
        QFETCH(QStringList, craft);
        QFETCH(QString, message);
        const QString target = freshFile();
        { Archive{fileTarget(target)}; }
        const auto exec = [&](const QStringList& sqls) {
            QSqlDatabase db = openDb(target, QStringLiteral("craft"));
            QSqlQuery q(db);
            for (const QString& sql : sqls)
                QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
        };
        exec(QStringList{"DROP VIEW IF EXISTS zelk_sicht", "DROP FUNCTION IF EXISTS zelk_fix_fn() CASCADE"} +
             craft);
        QSqlDatabase::removeDatabase(QStringLiteral("craft"));
        try {
            Archive archive(fileTarget(target));
            QFAIL("used");
        } catch (const ZelkError& e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
        exec({"DROP VIEW IF EXISTS zelk_sicht", "DROP FUNCTION IF EXISTS zelk_fix_fn() CASCADE"});
        QSqlDatabase::removeDatabase(QStringLiteral("craft"));
    }

    // A step past its deadline is broken off with a clear message; the archive stays as it was
    // and the same connection goes on working.
    void stepPastItsDeadline() {
#ifndef ZELK_SQLITE_API
        if (m_postgres.isEmpty())
            QSKIP("SQLite bricht ohne Fortschrittsfunktion erst zwischen zwei Schritten ab");
#endif
        if (!m_postgres.isEmpty()) QSKIP("PostgreSQL: statement_timeout kennt keine Frist von null");
        const QString file = freshFile();
        QStringList events;
        for (int i = 2999; i >= 0; --i)
            events << at("01.03.2025 00:00").addSecs(i * 60).toString("dd.MM.yyyy HH:mm:ss") + "|Ereignis";
        const Session load = sessionWith(events);
        Archive archive(fileTarget(file));
        archive.merge(load, at("04.03.2025 10:00"));
        const QStringList before = dump(file);
        archive.setStepLimit(0);
        for (const bool write : {true, false}) {
            try {
                if (write)
                    archive.merge(load, at("04.03.2025 11:00"));
                else
                    archive.load(QStringLiteral("Keller Nord"), QDate(2025, 3, 1), QDate(2025, 3, 31));
                QFAIL("no deadline");
            } catch (const ZelkError& e) {
                QVERIFY2(
                    e.message().contains(QStringLiteral("Das Archiv hat nicht innerhalb von 0 s geantwortet; "
                                                        "abgebrochen. Es bleibt, wie es war.")),
                    qPrintable(e.message()));
            }
        }
        QCOMPARE(dump(file), before);
        archive.setStepLimit(kArchiveStepMs);
        QCOMPARE(archive.load(QStringLiteral("Keller Nord"), QDate(2025, 3, 1), QDate(2025, 3, 31))
                     .session.data.log->events.size(),
                 size_t(3000));
    }

    // Asked to stop while it waits for another program's lock, a merge gives up at once instead
    // of waiting its time out; the archive stays as it was.
    void stopEndsALockWait() {
        if (!m_postgres.isEmpty()) QSKIP("SQLite: the wait happens in this program");
#ifndef ZELK_SQLITE_API
        QSKIP("ohne SQLites eigene Wartefunktion");
#endif
        const QString file = freshFile();
        { Archive(fileTarget(file)).merge(sessionWith({"01.03.2025 10:00:01|A"}), at("02.04.2025 10:00")); }
        const QStringList before = dump(file);
        QString message;
        {
            QSqlDatabase holder = openDb(file, QStringLiteral("holder"));
            QSqlQuery q(holder);
            QVERIFY(q.exec(QStringLiteral("BEGIN IMMEDIATE")));
            const auto stop = std::make_shared<ArchiveStop>();
            std::thread merging([&] {
                try {
                    Archive archive(fileTarget(file), ArchiveLimits{3600 * 1000, kArchiveStepMs, stop});
                    archive.merge(sessionWith({"01.03.2025 10:00:02|B"}), at("02.04.2025 10:00"));
                } catch (const ZelkError& e) {
                    message = e.message();
                }
            });
            QThread::msleep(300);
            stop->request();
            merging.join();
            QVERIFY(q.exec(QStringLiteral("ROLLBACK")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        QVERIFY2(
            message.contains(QStringLiteral("Abgebrochen, weil das Programm beendet wird. Das Archiv bleibt, "
                                            "wie es war.")),
            qPrintable(message));
        QCOMPARE(dump(file), before);
    }

    void foreignOrDamagedFileRefusedUntouched_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("text file") << "text"
                                   << "keine SQLite-Datenbank";
        QTest::newRow("damaged SQLite") << "damaged"
                                        << "beschädigt";
        QTest::newRow("other program's database") << "foreign"
                                                  << "kein Archiv von Zelk-Statistik";
        QTest::newRow("newer archive version") << "newer"
                                               << "Version 99";
    }
    void foreignOrDamagedFileRefusedUntouched() {
        if (!m_postgres.isEmpty()) QSKIP("files only");
        QFETCH(QString, kind);
        QFETCH(QString, message);
        const QString file = freshFile();
        if (kind == QLatin1String("text")) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("Zeitstempel;Ereignis\n01.03.2025 10:00:00;Start\n");
        } else if (kind == QLatin1String("damaged")) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\x5a'));
        } else {
            {
                QSqlDatabase db =
                    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make"));
                db.setDatabaseName(file);
                QVERIFY(db.open());
                QSqlQuery q(db);
                if (kind == QLatin1String("foreign")) {
                    QVERIFY(q.exec(QStringLiteral("CREATE TABLE kunden (name TEXT)")));
                    QVERIFY(q.exec(QStringLiteral("INSERT INTO kunden VALUES ('Meier')")));
                } else {
                    QVERIFY(q.exec(QStringLiteral("CREATE TABLE zelk_archiv (version INTEGER NOT NULL)")));
                    QVERIFY(q.exec(QStringLiteral("INSERT INTO zelk_archiv VALUES (99)")));
                }
            }
            QSqlDatabase::removeDatabase(QStringLiteral("make"));
        }
        const QByteArray before = readBytes(file);
        try {
            Archive archive(fileTarget(file));
            archive.merge(sessionWith({"01.03.2025 10:00:01|A"}), at("02.04.2025 10:00"));
            QFAIL("accepted");
        } catch (const ZelkError& e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
            QVERIFY2(e.message().contains(file), qPrintable(e.message()));
        }
        QCOMPARE(readBytes(file), before);
        QVERIFY(!QFile::exists(file + QStringLiteral("-journal")));
    }

    // A merge breaks off at each of its steps: the archive keeps what it held before.
    void brokenMergeChangesNothing_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("kill"); // the process dies instead of failing
        for (const char* s : {"controller", "events", "rinse", "temperatures", "commit"}) {
            QTest::newRow(qPrintable(QStringLiteral("failure at %1").arg(s))) << s << false;
            QTest::newRow(qPrintable(QStringLiteral("killed at %1").arg(s))) << s << true;
        }
    }
    void brokenMergeChangesNothing() {
        QFETCH(QString, step);
        QFETCH(bool, kill);
        const QString file = freshFile();
        Session first = dayLoad({"28.02.", "01.03."}, {2, 3}, {"09:00"}, {21});
        first.data.log = logFrom({"01.03.2025 09:00:00|A"});
        { Archive(fileTarget(file)).merge(first, at("01.03.2025 09:30")); }
        const QStringList before = dump(file);
        QVERIFY2(before.size() > 5, qPrintable(before.join(" / ")));

        Session second = dayLoad({"28.02.", "01.03."}, {2, 5}, {"09:00", "10:00"}, {22, 23});
        second.data.log = logFrom({"01.03.2025 10:00:00|B", "01.03.2025 09:00:00|A"});
        second.host = QStringLiteral("127.0.0.2");
        if (kill) {
#ifdef _WIN32
            QSKIP("ein abgebrochener Prozess wird mit fork und SIGKILL nachgestellt: nur unter Linux");
#else
            const pid_t child = fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                // Everything after the kill is what a crash leaves behind.
                Archive archive(fileTarget(file));
                archive.setStepHook([&](const char* s) {
                    if (step == QLatin1String(s)) ::kill(getpid(), SIGKILL);
                });
                archive.merge(second, at("01.03.2025 10:30"));
                _exit(0);
            }
            int status = 0;
            QCOMPARE(waitpid(child, &status, 0), child);
            QVERIFY(WIFSIGNALED(status));
#endif
        } else {
            Archive archive(fileTarget(file));
            archive.setStepHook([&](const char* s) {
                if (step == QLatin1String(s)) throw ZelkError(QStringLiteral("Abbruch im Test"));
            });
            QVERIFY_THROWS_EXCEPTION(ZelkError, archive.merge(second, at("01.03.2025 10:30")));
            // The same connection goes on working after the rollback.
            archive.setStepHook({});
            QCOMPARE(archive.merge(first, at("01.03.2025 09:30")).events, 0);
        }
        QCOMPARE(dump(file), before);
        // And the archive still takes the merge afterwards.
        Archive archive(fileTarget(file));
        const MergeResult r = archive.merge(second, at("01.03.2025 10:30"));
        QCOMPARE(r.events, 1);
        QCOMPARE(r.rinseDays, 1);
        QCOMPARE(r.temperatures, 2);
    }

    // Two programs merge overlapping loads at the same moment, each several times: every event
    // ends up exactly as often as the loads hold it, identical ones in one second included. A
    // controller new to the archive is added once, however the two meet.
    void twoProgramsMergeAtOnce_data() {
        QTest::addColumn<bool>("known");
        QTest::newRow("known controller") << true;
        QTest::newRow("new controller") << false;
    }
    void twoProgramsMergeAtOnce() {
#ifdef _WIN32
        QSKIP("zwei Programme werden mit fork nachgestellt: nur unter Linux");
#else
        QFETCH(bool, known);
        const QString file = freshFile();
        // Known beforehand, with a newer event: the loads race on the events alone.
        if (known) {
            Archive(fileTarget(file))
                .merge(sessionWith({"01.04.2025 00:00:00|Start"}), at("02.04.2025 10:00"));
        } else {
            // Only the schema: both programs meet an empty archive.
            Archive{fileTarget(file)};
        }
        QStringList all; // newest first
        QHash<QString, int> expected;
        for (int i = 1999; i >= 0; --i) {
            const QString stamp = at("01.03.2025 00:00").addSecs(i * 60).toString("dd.MM.yyyy HH:mm:ss");
            const QString text = QStringLiteral("Ereignis %1").arg(i / 2);
            all << stamp + QLatin1Char('|') + text;
            if (i % 100 == 0) all << stamp + QLatin1Char('|') + text; // twice in one second
        }
        for (const QString& e : all)
            ++expected[e];
        if (known) ++expected[QStringLiteral("01.04.2025 00:00:00|Start")];
        const QStringList older = all.mid(all.size() / 3), newer = all.mid(0, all.size() * 2 / 3);
        int go[2];
        QVERIFY(pipe(go) == 0);
        QList<pid_t> children;
        for (const QStringList* load : {&older, &newer}) {
            const pid_t child = fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                ::close(go[1]);
                char c;
                if (::read(go[0], &c, 1) != 0) _exit(3);
                try {
                    for (int round = 0; round < 3; ++round) {
                        Archive archive(fileTarget(file));
                        archive.merge(sessionWith(*load, int(load->size())), at("02.04.2025 10:00"));
                    }
                } catch (const ZelkError& e) {
                    fprintf(stderr, "%s\n", qPrintable(e.message()));
                    _exit(1);
                }
                _exit(0);
            }
            children << child;
        }
        ::close(go[0]);
        ::close(go[1]); // both start now
        for (const pid_t child : children) {
            int status = 0;
            QCOMPARE(waitpid(child, &status, 0), child);
            QVERIFY(WIFEXITED(status));
            QCOMPARE(WEXITSTATUS(status), 0);
        }
        QHash<QString, int> archived;
        {
            QSqlDatabase db = openDb(file, QStringLiteral("multiset"));
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT time_text, message, COUNT(*) FROM zelk_event GROUP BY "
                                          "time_text, message")));
            while (q.next())
                archived[q.value(0).toString() + QLatin1Char('|') + q.value(1).toString()] =
                    q.value(2).toInt();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("multiset"));
        QCOMPARE(archived.size(), expected.size());
        QCOMPARE(archived, expected);
        QCOMPARE(count(file, "SELECT COUNT(*) FROM zelk_controller"), 1);
        QCOMPARE(count(file, "SELECT COUNT(*) FROM zelk_gap"), 0);
#endif
    }

    // A writer that waits longer than it may gives up with a clear message and changes nothing.
    void secondWriterGivesUp() {
        const QString file = freshFile();
        { Archive(fileTarget(file)).merge(sessionWith({"01.03.2025 10:00:01|A"}), at("02.04.2025 10:00")); }
        const QStringList before = dump(file);
        {
            QSqlDatabase holder = openDb(file, QStringLiteral("holder"));
            QVERIFY(holder.isOpen());
            QSqlQuery q(holder);
            if (holder.driverName() == QLatin1String("QSQLITE")) {
                QVERIFY2(q.exec(QStringLiteral("BEGIN IMMEDIATE")), qPrintable(q.lastError().text()));
            } else {
                QVERIFY(q.exec(QStringLiteral("BEGIN")));
                QVERIFY2(q.exec(QStringLiteral("SELECT id FROM zelk_controller FOR UPDATE")),
                         qPrintable(q.lastError().text()));
            }
            try {
                Archive archive(fileTarget(file), 300);
                archive.merge(sessionWith({"01.03.2025 10:00:02|B", "01.03.2025 10:00:01|A"}),
                              at("02.04.2025 10:00"));
                QFAIL("merged while another program held the archive");
            } catch (const ZelkError& e) {
                QVERIFY2(e.message().contains(QStringLiteral("Ein anderes Programm schreibt gerade in das "
                                                             "Archiv; nach 0,3 s Warten aufgegeben")),
                         qPrintable(e.message()));
            }
            QVERIFY(q.exec(QStringLiteral("ROLLBACK")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        QCOMPARE(dump(file), before);
    }

    // A server whose processes all stop answering, while the archive opens, before a merge or
    // inside its transaction: the step gives up with a German message instead of waiting for good,
    // and once the server runs again, nothing of the merge is in the archive. A COMMIT already
    // sent may still be carried out: the message says so, and the next merge completes it.
    void frozenServer_data() {
        QTest::addColumn<QString>("when");
        for (const char* when : {"opening", "before the merge", "events", "rinse", "commit"})
            QTest::newRow(when) << when;
    }
    void frozenServer() {
#ifdef _WIN32
        QSKIP("PostgreSQL-Server nur unter Linux");
#else
        const QString tcp = qEnvironmentVariable("ZELK_TEST_POSTGRES_TCP");
        if (m_postgres.isEmpty() || tcp.isEmpty())
            QSKIP("nur mit dem eigenen PostgreSQL-Server (postgres.sh)");
        QFETCH(QString, when);
        freshFile();
        // libpq's shortest connection time-out, so the opening gives up soon as well.
        const QString target = tcp + QStringLiteral("?connect_timeout=2");
        Session first = dayLoad({"28.02.", "01.03."}, {2, 3}, {"09:00"}, {21});
        first.data.log = logFrom({"01.03.2025 09:00:00|A"});
        { Archive(fileTarget(target)).merge(first, at("01.03.2025 09:30")); }
        const QStringList before = dump(target);
        Session second = dayLoad({"28.02.", "01.03."}, {2, 5}, {"09:00", "10:00"}, {22, 23});
        second.data.log = logFrom({"01.03.2025 10:00:00|B", "01.03.2025 09:00:00|A"});

        FrozenServer server(qEnvironmentVariable("ZELK_TEST_POSTGRES_DATA"));
        QVERIFY(server.found());
        const ArchiveLimits limits{1000, kArchiveStepMs, {}, 2000};
        std::promise<QString> message;
        std::thread merging([&] {
            try {
                if (when == QLatin1String("opening")) server.freeze();
                Archive archive(fileTarget(target), limits);
                if (when == QLatin1String("before the merge")) server.freeze();
                archive.setStepHook([&](const char* step) {
                    if (when == QLatin1String(step)) server.freeze();
                });
                archive.merge(second, at("01.03.2025 10:30"));
                message.set_value(QStringLiteral("merged"));
            } catch (const ZelkError& e) {
                message.set_value(e.message());
            }
        });
        std::future<QString> said = message.get_future();
        // Generous: a wait for good is what fails here, not a slow machine.
        const bool returned = said.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        server.thaw();
        merging.join();
        QVERIFY2(returned, "still waiting for the frozen server after 60 s");
        const QString text = said.get();
        QVERIFY2(text.contains(QStringLiteral("Der Archiv-Server „127.0.0.1:")) &&
                     text.contains(QStringLiteral("antwortet nicht")),
                 qPrintable(text));
        QVERIFY2(!text.contains(QLatin1String("server closed")), qPrintable(text));
        const bool committing = when == QLatin1String("commit");
        QCOMPARE(text.contains(QStringLiteral("Ob er sie noch gespeichert hat")), committing);
        const QStringList after = dump(target);
        if (!committing) QCOMPARE(after, before);
        // The server let go of the cut connection's locks: the same merge goes through now.
        const MergeResult r = Archive(fileTarget(target)).merge(second, at("01.03.2025 10:30"));
        QCOMPARE(r.events, after == before ? 1 : 0);
        QCOMPARE(count(target, "SELECT COUNT(*) FROM zelk_event"), 2);
        QCOMPARE(count(target, "SELECT COUNT(*) FROM zelk_temperature"), 2);
#endif
    }

    // How fine a period is read back: what an operator expects for its length.
    void grainChoice_data() {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("rinse");
        QTest::addColumn<bool>("hourly");
        QTest::newRow("one day") << QDate(2025, 3, 1) << QDate(2025, 3, 1) << "d" << true;
        QTest::newRow("62 days") << QDate(2025, 1, 1) << QDate(2025, 3, 3) << "d" << true;
        QTest::newRow("63 days") << QDate(2025, 1, 1) << QDate(2025, 3, 4) << "m" << false;
        QTest::newRow("a leap year") << QDate(2024, 1, 1) << QDate(2024, 12, 31) << "m" << false;
        QTest::newRow("three years") << QDate(2022, 1, 1) << QDate(2024, 12, 31) << "m" << false;
        QTest::newRow("ten years") << QDate(2015, 1, 1) << QDate(2024, 12, 31) << "y" << false;
    }
    void grainChoice() {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, rinse);
        QFETCH(bool, hourly);
        const ArchiveGrain g = grainFor(from, to);
        QCOMPARE(periodLetter(g.rinse), rinse);
        QCOMPARE(g.hourlyTemps, hourly);
    }

    // Rows as the archive holds them, read back for a period: summed by the database, labelled as
    // a controller labels that period, absent readings absent in the means.
    void readsBack_data() {
        QTest::addColumn<QStringList>("rinseRows"); // "yyyy-MM-dd=count"
        QTest::addColumn<QStringList>("tempRows");  // "yyyy-MM-dd HH:mm:ss=value", empty value: absent
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QStringList>("rinseLabels");
        QTest::addColumn<QList<double>>("counts");
        QTest::addColumn<QStringList>("tempLabels");
        QTest::addColumn<QList<double>>("temps"); // means; -127 absent
        QTest::addColumn<QList<double>>("mins");  // daily means only
        QTest::addColumn<QList<double>>("maxs");
        // Behind daily means: "label=value@day" per hour, for the limit checks.
        QTest::addColumn<QString>("hours");
        const QStringList rinse = {"2023-12-31=1", "2024-01-01=2", "2024-02-28=3", "2024-02-29=4",
                                   "2024-03-01=5", "2024-12-31=6", "2025-01-01=7", "2025-01-02=8"};
        QTest::newRow("days across the year")
            << rinse << QStringList() << QDate(2024, 12, 31) << QDate(2025, 1, 1)
            << QStringList{"31.12.", "01.01."} << QList<double>{6, 7} << QStringList() << QList<double>()
            << QList<double>() << QList<double>() << QString();
        QTest::newRow("days around the leap day")
            << rinse << QStringList() << QDate(2024, 2, 28) << QDate(2024, 3, 1)
            << QStringList{"28.02.", "29.02.", "01.03."} << QList<double>{3, 4, 5} << QStringList()
            << QList<double>() << QList<double>() << QList<double>() << QString();
        QTest::newRow("months of a leap year")
            << rinse << QStringList() << QDate(2024, 1, 1) << QDate(2024, 12, 31)
            << QStringList{"01.2024", "02.2024", "03.2024", "12.2024"} << QList<double>{2, 7, 5, 6}
            << QStringList() << QList<double>() << QList<double>() << QList<double>() << QString();
        QTest::newRow("years") << rinse << QStringList() << QDate(2015, 1, 1) << QDate(2025, 1, 1)
                               << QStringList{"2023", "2024", "2025"} << QList<double>{1, 20, 7}
                               << QStringList() << QList<double>() << QList<double>() << QList<double>()
                               << QString();
        const QStringList temps = {
            "2024-02-28 23:00:00=20", "2024-02-29 10:00:00=20", "2024-02-29 10:30:00=23",
            "2024-02-29 11:00:00=",   "2024-02-29 12:00:00=26", "2024-03-01 00:00:00=",
            "2024-03-02 00:00:00=30"};
        QTest::newRow("temperatures per hour")
            << QStringList() << temps << QDate(2024, 2, 29) << QDate(2024, 3, 1) << QStringList()
            << QList<double>() << QStringList{"29.02. 10:00", "29.02. 11:00", "29.02. 12:00", "01.03. 00:00"}
            << QList<double>{21.5, -127, 26, -127} << QList<double>() << QList<double>() << QString();
        QTest::newRow("daily means") << QStringList() << temps << QDate(2024, 1, 1) << QDate(2024, 12, 31)
                                     << QStringList() << QList<double>()
                                     << QStringList{"28.02.2024", "29.02.2024", "01.03.2024", "02.03.2024"}
                                     << QList<double>{20, 23, -127, 30} << QList<double>{20, 20, -127, 30}
                                     << QList<double>{20, 26, -127, 30}
                                     << "28.02. 23:00=20@0|29.02. 10:00=21.5@1|29.02. 11:00=-127@1|29.02. "
                                        "12:00=26@1|01.03. 00:00=-127@2|02.03. 00:00=30@3";
    }
    void readsBack() {
        QFETCH(QStringList, rinseRows);
        QFETCH(QStringList, tempRows);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QStringList, rinseLabels);
        QFETCH(QList<double>, counts);
        QFETCH(QStringList, tempLabels);
        QFETCH(QList<double>, temps);
        QFETCH(QList<double>, mins);
        QFETCH(QList<double>, maxs);
        QFETCH(QString, hours);
        const QString file = freshFile();
        { Archive(fileTarget(file)).merge(sessionWith({"01.03.2025 10:00:01|A"}), at("02.04.2025 10:00")); }
        {
            QSqlDatabase db = openDb(file, QStringLiteral("fill"));
            QSqlQuery q(db);
            for (const QString& row : rinseRows) {
                const QStringList kv = row.split('=');
                q.prepare(
                    "INSERT INTO zelk_rinse_day (controller_id, day, count, secs, fetched) VALUES (1, ?, ?, "
                    "?, '2025-04-02 10:00:00')");
                q.addBindValue(kv[0]);
                q.addBindValue(kv[1].toDouble());
                q.addBindValue(kv[1].toDouble() * 10);
                QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
            }
            for (const QString& row : tempRows) {
                const QStringList kv = row.split('=');
                q.prepare(
                    "INSERT INTO zelk_temperature (controller_id, stamp, value, fetched) VALUES (1, ?, ?, "
                    "'2025-04-02 10:00:00')");
                q.addBindValue(kv[0]);
                q.addBindValue(kv[1].isEmpty() ? QVariant(QMetaType::fromType<double>())
                                               : QVariant(kv[1].toDouble()));
                QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fill"));
        const Archive::Loaded loaded =
            Archive(fileTarget(file)).load(QStringLiteral("Keller Nord"), from, to);
        const DataSet& d = loaded.session.data;
        QCOMPARE(loaded.session.name, QStringLiteral("Keller Nord"));
        QCOMPARE(loaded.session.host, QStringLiteral("127.0.0.1:8080"));
        QCOMPARE(d.spuel.has_value(), !rinseLabels.isEmpty());
        if (d.spuel) {
            QCOMPARE(d.spuel->mode, periodLetter(grainFor(from, to).rinse));
            QCOMPARE(d.spuel->labels, rinseLabels);
            QCOMPARE(QList<double>(d.spuel->counts.begin(), d.spuel->counts.end()), counts);
            QList<double> secs;
            for (double c : counts)
                secs << c * 10;
            QCOMPARE(QList<double>(d.spuel->secs.begin(), d.spuel->secs.end()), secs);
        }
        QCOMPARE(d.temp.has_value(), !tempLabels.isEmpty());
        if (d.temp) {
            QCOMPARE(d.temp->labels, tempLabels);
            QCOMPARE(QList<double>(d.temp->values.begin(), d.temp->values.end()), temps);
            QCOMPARE(QList<double>(d.temp->mins.begin(), d.temp->mins.end()), mins);
            QCOMPARE(QList<double>(d.temp->maxs.begin(), d.temp->maxs.end()), maxs);
            QStringList got;
            for (qsizetype i = 0; i < d.temp->hourLabels.size(); ++i)
                got << QStringLiteral("%1=%2@%3")
                           .arg(d.temp->hourLabels.at(i))
                           .arg(d.temp->hourValues.at(size_t(i)))
                           .arg(d.temp->hourDay.at(size_t(i)));
            QCOMPARE(got.join('|'), hours);
            // The limit check runs on those hours, not on the means.
            const LimitCheck c = checkTempLimit(*d.temp, TempLimit{LimitKind::Cold, {}, {}});
            QCOMPARE(c.onHourlyReadings, !hours.isEmpty());
            // 26 °C (hidden in the daily mean of 23 °C) and 30 °C; the period of hours has only 26 °C.
            QCOMPARE(c.beyond, hours.isEmpty() ? 1 : 2);
        }
    }

    // Events of the period newest first, timeless ones left out, and the gaps that touch it.
    void readsEventsAndGaps() {
        const QString file = freshFile();
        {
            Archive a(fileTarget(file));
            a.merge(sessionWith({"01.03.2025 10:00:02|B", "01.03.2025 10:00:02|B", "28.02.2025 23:59:59|A",
                                 "?|Neustart"}),
                    at("01.03.2025 11:00"));
            a.merge(sessionWith({"05.03.2025 08:00:00|C"}, 4), at("05.03.2025 09:00"));
        }
        const Archive::Loaded l =
            Archive(fileTarget(file))
                .load(QStringLiteral("Keller Nord"), QDate(2025, 3, 1), QDate(2025, 3, 31));
        QVERIFY(l.session.data.log);
        QStringList got;
        for (const EventRecord& e : l.session.data.log->events)
            got << e.ZeitText + QLatin1Char('|') + e.Text + QLatin1Char('|') + e.Kat;
        QCOMPARE(got, (QStringList{"05.03.2025 08:00:00|C|" + eventCategory("C"),
                                   "01.03.2025 10:00:02|B|" + eventCategory("B"),
                                   "01.03.2025 10:00:02|B|" + eventCategory("B")}));
        QCOMPARE(l.session.data.log->total, 3);
        QCOMPARE(l.gaps.size(), size_t(1));
        QCOMPARE(l.gaps[0], (ArchiveGap{at("01.03.2025 10:00").addSecs(2), at("05.03.2025 08:00")}));
        QVERIFY(Archive(fileTarget(file))
                    .load("Keller Nord", QDate(2025, 3, 6), QDate(2025, 3, 31))
                    .gaps.empty());
    }

    // The text mode's tally of a period is what the same period's every event gives: the same
    // number, each category as spelled with its count, in the order the newest-first log names
    // them first, also where two categories share a second and across the clock changes and a
    // year's end; events without a time and outside the period are in neither.
    void tallyFollowsEveryEvent_data() {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<int>("events");
        QTest::newRow("all three years") << QDate(2023, 1, 1) << QDate(2025, 12, 31) << 15;
        QTest::newRow("over the year's end") << QDate(2023, 12, 31) << QDate(2024, 1, 1) << 6;
        QTest::newRow("the autumn change") << QDate(2023, 10, 29) << QDate(2023, 10, 29) << 4;
        QTest::newRow("the spring change") << QDate(2024, 3, 31) << QDate(2024, 3, 31) << 2;
        QTest::newRow("nothing") << QDate(2021, 1, 1) << QDate(2021, 12, 31) << 0;
    }
    void tallyFollowsEveryEvent() {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(int, events);
        const QString file = freshFile();
        {
            Archive(fileTarget(file))
                .merge(
                    sessionWith(
                        {"02.01.2026 08:00:00|Nach dem Zeitraum", "15.06.2025 12:00:00|spülung: Dauer 45 s",
                         "31.03.2024 03:00:01|Info: Sommerzeit", "31.03.2024 01:59:59|Spülung (Intervall)",
                         "01.01.2024 00:00:00|Störung Durchfluss", "01.01.2024 00:00:00|INFO: Neujahr",
                         "01.01.2024 00:00:00|Spülung (Intervall)", "31.12.2023 23:59:59|Info: Silvester",
                         "31.12.2023 23:59:59|Störung Durchfluss", "31.12.2023 12:00:00|Spülung (Intervall)",
                         "29.10.2023 02:30:00|Info: zweites Mal", "29.10.2023 02:30:00|Spülung (Intervall)",
                         "29.10.2023 02:10:00|Info: erstes Mal", "29.10.2023 01:00:00|STÖRUNG Durchfluss",
                         "?|Neustart", "26.03.2023 03:00:00|Info: Sommerzeit",
                         "01.01.2023 00:00:00|Netzwerk verbunden", "31.12.2022 23:59:59|Vor dem Zeitraum"}),
                    at("02.01.2026 09:00"));
        }
        const Archive archive(fileTarget(file));
        const Archive::Loaded every = archive.load(QStringLiteral("Keller Nord"), from, to);
        Archive::Reading reading;
        reading.events = Archive::Events::Tally;
        const Archive::Loaded tally = archive.load(QStringLiteral("Keller Nord"), from, to, reading);
        QVERIFY(every.session.data.log);
        QVERIFY(!tally.session.data.log);
        QStringList expected;
        for (const EventRecord& e : every.session.data.log->events) {
            const auto same = [&e](const QString& t) { return t.startsWith(e.Kat + QLatin1Char('=')); };
            const auto it = std::find_if(expected.begin(), expected.end(), same);
            if (it == expected.end())
                expected << e.Kat + QStringLiteral("=1");
            else
                *it =
                    e.Kat + QLatin1Char('=') + QString::number(it->section(QLatin1Char('='), 1).toInt() + 1);
        }
        QStringList got;
        for (const auto& [category, count] : tally.tally.categories)
            got << category + QLatin1Char('=') + QString::number(count);
        QCOMPARE(got, expected);
        QCOMPARE(tally.tally.count, qint64(events));
        QCOMPARE(qint64(every.session.data.log->events.size()), qint64(events));
    }

    void loadRefusesBadRequests_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown name")
            << "Keller Süd" << QDate(2025, 3, 1) << QDate(2025, 3, 2)
            << "Im Archiv gibt es keine Steuerung „Keller Süd“.\nBekannt: „Keller Nord“";
        QTest::newRow("from after to")
            << "Keller Nord" << QDate(2025, 3, 2) << QDate(2025, 3, 1) << "der Anfang nicht nach dem Ende";
    }
    void loadRefusesBadRequests() {
        QFETCH(QString, name);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, message);
        const QString file = freshFile();
        { Archive(fileTarget(file)).merge(sessionWith({"01.03.2025 10:00:01|A"}), at("02.04.2025 10:00")); }
        try {
            Archive(fileTarget(file)).load(name, from, to);
            QFAIL("loaded");
        } catch (const ZelkError& e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
    }
};

ZELK_TEST_GUILESS_MAIN(TestArchive)
#include "test_archive.moc"
