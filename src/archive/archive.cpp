#include "archive/archive.h"

#include "archive/serverwatch.h"
#include "core/errors.h"

#include <QAtomicInt>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QThread>
#include <QVariant>
#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#ifdef ZELK_SQLITE_API
#include <sqlite3.h>
#ifdef Q_OS_WIN
#include <windows.h>
#endif
#endif

// SQLite's own connection and statement, called directly where ZELK_SQLITE_API builds its calls in.
struct sqlite3;
struct sqlite3_stmt;

namespace zelk {

namespace {

const QString kVersionTable = QStringLiteral("zelk_archiv");
const QString kVersionDdl = QStringLiteral("CREATE TABLE zelk_archiv (version INTEGER NOT NULL)");

// One entry per schema version, from the first on; a new version only appends.
const QList<QStringList> kMigrations = {
    {
        QStringLiteral("CREATE TABLE zelk_controller (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, "
                       "log_total INTEGER)"),
        QStringLiteral(
            "CREATE TABLE zelk_address (controller_id INTEGER NOT NULL REFERENCES zelk_controller(id), "
            "address TEXT NOT NULL, first_seen TEXT NOT NULL, last_seen TEXT NOT NULL, "
            "PRIMARY KEY (controller_id, address))"),
        // stamp is empty for an event without a time; time_text keeps what the controller sent.
        QStringLiteral(
            "CREATE TABLE zelk_event (controller_id INTEGER NOT NULL REFERENCES zelk_controller(id), "
            "stamp TEXT, time_text TEXT NOT NULL, message TEXT NOT NULL, category TEXT NOT NULL)"),
        QStringLiteral("CREATE INDEX zelk_event_stamp ON zelk_event (controller_id, stamp)"),
        QStringLiteral(
            "CREATE TABLE zelk_rinse_day (controller_id INTEGER NOT NULL REFERENCES zelk_controller(id), "
            "day TEXT NOT NULL, count DOUBLE PRECISION NOT NULL, secs DOUBLE PRECISION NOT NULL, "
            "fetched TEXT NOT NULL, PRIMARY KEY (controller_id, day))"),
        // value is empty where the controller had no reading.
        QStringLiteral(
            "CREATE TABLE zelk_temperature (controller_id INTEGER NOT NULL REFERENCES "
            "zelk_controller(id), stamp TEXT NOT NULL, value DOUBLE PRECISION, fetched TEXT NOT NULL, "
            "PRIMARY KEY (controller_id, stamp))"),
        QStringLiteral(
            "CREATE TABLE zelk_gap (controller_id INTEGER NOT NULL REFERENCES zelk_controller(id), "
            "after_stamp TEXT NOT NULL, before_stamp TEXT NOT NULL, found TEXT NOT NULL, "
            "PRIMARY KEY (controller_id, after_stamp, before_stamp))"),
    },
    {
        // closed: written after its day or hour was over, so it never changes again.
        QStringLiteral("ALTER TABLE zelk_rinse_day ADD COLUMN closed INTEGER NOT NULL DEFAULT 0"),
        QStringLiteral("ALTER TABLE zelk_temperature ADD COLUMN closed INTEGER NOT NULL DEFAULT 0"),
        // An event without a time is known by its place: the timed event just older than it.
        QStringLiteral("ALTER TABLE zelk_event ADD COLUMN after_stamp TEXT"),
        // Rows fetched on a later day or in a later hour than their own were written when it was over.
        QStringLiteral("UPDATE zelk_rinse_day SET closed = 1 WHERE substr(fetched, 1, 10) > day"),
        QStringLiteral(
            "UPDATE zelk_temperature SET closed = 1 WHERE substr(fetched, 1, 13) > substr(stamp, 1, 13)"),
        // Values that came later for a finished day or hour, kept aside instead of written.
        QStringLiteral(
            "CREATE TABLE zelk_conflict (controller_id INTEGER NOT NULL REFERENCES zelk_controller(id), "
            "kind TEXT NOT NULL, at TEXT NOT NULL, value DOUBLE PRECISION NOT NULL, secs DOUBLE PRECISION "
            "NOT NULL, fetched TEXT NOT NULL, PRIMARY KEY (controller_id, kind, at, value, secs))"),
    },
};

QAtomicInt g_connections;

// Rows of one INSERT on PostgreSQL: 2,500 bound values, far below its limit of 65,535.
constexpr size_t kEventRowsPerInsert = 500;
// On SQLite: 900 bound values, below the 999 that SQLite libraries before 3.32 allow.
constexpr size_t kEventRowsPerSqliteInsert = 150;

QVariant nullText() {
    return QVariant(QMetaType::fromType<QString>());
}

// One object of an SQLite schema as sqlite_master lists it.
struct SchemaObject {
    QString type, name, table, sql;
    bool operator==(const SchemaObject& o) const {
        return type == o.type && name == o.name && table == o.table && sql == o.sql;
    }
};

QString kindName(const QString& type) {
    if (type == QLatin1String("table")) return QStringLiteral("Tabelle");
    if (type == QLatin1String("view")) return QStringLiteral("Sicht");
    if (type == QLatin1String("trigger")) return QStringLiteral("Trigger");
    if (type == QLatin1String("index")) return QStringLiteral("Index");
    return QStringLiteral("Objekt");
}

// A name out of a foreign file, shown in one line and at a readable length.
QString shownName(const QString& name) {
    QString s;
    for (const QChar c : name.left(60))
        s += c.isPrint() ? c : QChar(u'?');
    return name.size() > 60 ? s + QChar(0x2026) : s;
}

QString objectText(const SchemaObject& o) {
    return QStringLiteral("%1 „%2“").arg(kindName(o.type), shownName(o.name));
}

// The schema of each version exactly as this program creates it, made once in memory, so the
// tables' own indexes come out with the names SQLite gives them.
std::vector<SchemaObject> sqliteSchema(int version) {
    static QMutex mutex;
    static QHash<int, std::vector<SchemaObject>> made;
    const QMutexLocker lock(&mutex);
    if (const auto it = made.constFind(version); it != made.constEnd()) return *it;
    std::vector<SchemaObject> objects;
    const QString name = QStringLiteral("zelk-schema-%1").arg(version);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(kVersionDdl);
            for (int v = 0; v < version; ++v)
                for (const QString& sql : kMigrations.at(v))
                    q.exec(sql);
            q.exec(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master"));
            while (q.next())
                objects.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                   q.value(3).toString()});
        }
    }
    QSqlDatabase::removeDatabase(name);
    made.insert(version, objects);
    return objects;
}

} // namespace

// Every statement gets its own deadline; a stop asked for from outside ends the next one. SQLite
// checks both while a statement runs (progress handler), PostgreSQL through statement_timeout and,
// for a server that does not answer at all, the watch on its connection.
struct Archive::Guard {
    const Archive* owner = nullptr;
    int stepMs = kArchiveStepMs;
    int waitMs = kArchiveWaitMs;
    std::shared_ptr<const ArchiveStop> stop;
    QDeadlineTimer deadline{QDeadlineTimer::Forever};
    bool armed = false; // not while rolling back: that must always finish
    enum class Why { None, TimedOut, Stopped } why = Why::None;
    QElapsedTimer lockWait;
    std::unique_ptr<ServerWatch> watch; // PostgreSQL
    const QSqlDriver* driver = nullptr; // the watched connection's, used on the archive's thread only
    sqlite3* sqlite = nullptr;          // the driver's SQLite connection, where it uses our library
    // SQLite: a merge's and a load's statements stay prepared between uses, by their text.
    // Parsing one costs about as much as running it.
    bool keepStatements = false;
    QHash<QString, QSqlQuery> statements;
    QHash<QString, sqlite3_stmt*> rowStatements; // RowWriter's, on SQLite itself
    bool committing = false; // COMMIT sent: cut off now, the server may still carry it out
    bool inTransaction = false;

    bool stopRequested() const { return stop && stop->requested(); }
    // A call to the server starts, or one of its rows arrives.
    void progress() {
        if (watch) watch->progress();
    }
    bool serverSilent() const { return watch && watch->fired(); }
    void arm() {
        progress();
        if (stopRequested()) {
            why = Why::Stopped;
            owner->fail(QString(), QString());
        }
        why = Why::None;
        deadline = QDeadlineTimer(stepMs);
        armed = true;
    }
    void disarm() {
        armed = false;
        progress();
    }
    bool breakOff() {
        if (!armed) return false;
        if (stopRequested())
            why = Why::Stopped;
        else if (deadline.hasExpired())
            why = Why::TimedOut;
        return why != Why::None;
    }
    // PostgreSQL ends a statement past statement_timeout with query_canceled.
    void noteError(const QSqlError& e) {
        if (why == Why::None && e.nativeErrorCode() == QLatin1String("57014")) why = Why::TimedOut;
    }
};

namespace {

// The socket of the driver's connection, or -1 while there is none (the driver's handle, libpq's
// connection, exists once the connection is made). Read on the connection's own thread only.
int connectionSocket(const QSqlDriver* driver) {
    if (!driver) return -1;
    const QVariant handle = driver->handle();
    // The driver names libpq's connection by its struct: "pg_conn*" (the typedef PGconn*).
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return -1;
    return postgresSocket(*static_cast<void* const*>(handle.data()));
}

// One operation of the archive on its connection: the watch counts a silent server only meanwhile,
// so an archive that stays open between merges keeps its connection.
class Busy {
public:
    explicit Busy(Archive::Guard& guard) : m_watch(guard.watch.get()) {
        if (m_watch) m_watch->begin(connectionSocket(guard.driver));
    }
    ~Busy() {
        if (m_watch) m_watch->end();
    }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    ServerWatch* m_watch;
};

#ifdef ZELK_SQLITE_API
int progressHandler(void* guard) {
    return static_cast<Archive::Guard*>(guard)->breakOff() ? 1 : 0;
}

// Waits for another writer's lock as the busy timeout would, but gives up at once on a stop.
int busyHandler(void* p, int count) {
    auto* guard = static_cast<Archive::Guard*>(p);
    if (count == 0) guard->lockWait.start();
    if (guard->stopRequested()) {
        guard->why = Archive::Guard::Why::Stopped;
        return 0;
    }
    if (guard->lockWait.elapsed() >= guard->waitMs) return 0;
    QThread::msleep(qBound(1, int(guard->waitMs - guard->lockWait.elapsed()), 10));
    return 1;
}

// Our SQLite calls on the driver's connection are sound only when the driver uses this very
// library. On Windows Qt's own driver has a private copy; the one we ship beside sqlite3.dll
// tells which SQLite it calls.
bool driverSharesOurSqlite([[maybe_unused]] const QSqlDriver& driver) {
#ifdef Q_OS_WIN
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(driver.metaObject()), &module))
        return false;
    using Version = const char* (*)();
    const auto version =
        reinterpret_cast<Version>(reinterpret_cast<void*>(GetProcAddress(module, "zelk_sqlite3_libversion")));
    return version && version() == sqlite3_libversion();
#else
    return true;
#endif
}
#endif

// Before the connection closes: the statements kept prepared on it go.
void forgetStatements(Archive::Guard& guard) {
    guard.statements.clear();
#ifdef ZELK_SQLITE_API
    for (sqlite3_stmt* s : std::as_const(guard.rowStatements))
        sqlite3_finalize(s);
#endif
    guard.rowStatements.clear();
}

} // namespace

int currentArchiveVersion() {
    return int(kMigrations.size());
}

namespace {

// Always runs to its end, whatever broke the transaction off. A server that stopped answering is
// cut off by the watch and rolls back on its own.
void rollback(Archive::Guard& guard, const QSqlDatabase& db) {
    guard.disarm();
    if (!std::exchange(guard.inTransaction, false) || guard.serverSilent()) return;
    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
}

} // namespace

QString Archive::serverText() const {
    if (m_target.host.startsWith(QLatin1Char('/')))
        return QStringLiteral("„%1“ (Socket-Ordner, Port %2)").arg(m_target.host).arg(m_target.port);
    return QStringLiteral("„%1:%2“").arg(m_target.host).arg(m_target.port);
}

void Archive::fail(const QString& what, const QString& detail) const {
    QString reason = what, more = detail;
    // Whatever error the cut connection gave: the cause is the silent server.
    if (m_guard->serverSilent()) {
        const QString outcome =
            m_guard->committing
                ? QStringLiteral("Er schloss gerade die Übernahme ab: Ob er sie noch gespeichert hat, zeigt "
                                 "sich, wenn er wieder läuft; die nächste Übernahme ergänzt, was fehlt, "
                                 "ohne etwas doppelt zu schreiben.")
                : QStringLiteral(
                      "Die angefangene Übernahme verwirft der Server, das Archiv bleibt, wie es war.");
        reason =
            QStringLiteral("Der Archiv-Server %1 antwortet nicht (seit %2 s keine Antwort); abgebrochen. "
                           "%3 Bitte prüfen, ob der Server läuft und erreichbar ist, und es dann erneut "
                           "versuchen.")
                .arg(serverText(),
                     QString::number(m_guard->watch->limitMs() / 1000.0, 'g', 3)
                         .replace(QLatin1Char('.'), QLatin1Char(',')),
                     outcome);
        more.clear();
        m_guard->why = Guard::Why::None;
    }
    // A step broken off fails with whatever error its driver gives; the cause is this.
    switch (std::exchange(m_guard->why,
                          m_guard->why == Guard::Why::Stopped ? Guard::Why::Stopped : Guard::Why::None)) {
    case Guard::Why::Stopped:
        reason =
            QStringLiteral("Abgebrochen, weil das Programm beendet wird. Das Archiv bleibt, wie es war.");
        more.clear();
        break;
    case Guard::Why::TimedOut:
        reason =
            QStringLiteral("Das Archiv hat nicht innerhalb von %1 s geantwortet; abgebrochen. Es bleibt, "
                           "wie es war.")
                .arg(QString::number(m_guard->stepMs / 1000.0, 'g', 3)
                         .replace(QLatin1Char('.'), QLatin1Char(',')));
        more.clear();
        break;
    case Guard::Why::None:
        break;
    }
    QString text = QStringLiteral("Archiv „%1“: %2").arg(m_target.display(), reason);
    if (!more.trimmed().isEmpty()) text += QLatin1Char('\n') + more.trimmed();
    // PostgreSQL refuses everything in a failed transaction, also freeing the statements that are
    // still prepared: it ends here, before they go.
    if (m_target.engine == ArchiveTarget::Engine::Postgres)
        rollback(*m_guard, QSqlDatabase::database(m_connection, false));
    ZELK_FAIL(text);
}

namespace {

using OnError = std::function<void(const QSqlError&)>;

// Rows of a query: a read that breaks off midway (a deadline, a damaged page) is a failure, not
// the end of the rows. A statement kept prepared goes back to its connection's store once its
// rows are done with, unless it failed.
class Rows : public QSqlQuery {
public:
    Rows(QSqlQuery q, Archive::Guard& guard, OnError onError, QString keptAs = QString())
        : QSqlQuery(std::move(q)), m_guard(&guard), m_onError(std::move(onError)),
          m_keptAs(std::move(keptAs)) {}
    Rows(Rows&& o) noexcept
        : QSqlQuery(std::move(o)), m_guard(o.m_guard), m_onError(std::move(o.m_onError)),
          m_keptAs(std::exchange(o.m_keptAs, QString())) {}
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;
    Rows& operator=(Rows&&) = delete;
    ~Rows() {
        if (m_keptAs.isEmpty() || lastError().isValid()) return;
        finish();
        m_guard->statements.insert(m_keptAs, static_cast<QSqlQuery&&>(*this));
    }
    bool next() {
        m_guard->progress();
        if (QSqlQuery::next()) return true;
        if (lastError().isValid()) {
            m_guard->noteError(lastError());
            m_onError(lastError());
        }
        return false;
    }

private:
    Archive::Guard* m_guard;
    OnError m_onError;
    QString m_keptAs;
};

// A statement ready to run: the one kept from its last use, else freshly prepared. `keep` (on
// SQLite only) hands it back to the store after use.
Rows prepared(Archive::Guard& guard, const QSqlDatabase& db, const QString& sql, const OnError& onError,
              bool keep) {
    if (keep) {
        if (const auto it = guard.statements.find(sql); it != guard.statements.end()) {
            Rows q(std::move(*it), guard, onError, sql);
            guard.statements.erase(it);
            return q;
        }
    }
    Rows q(QSqlQuery(db), guard, onError, keep ? sql : QString());
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        guard.noteError(q.lastError());
        onError(q.lastError());
    }
    return q;
}

// Every value goes in as a bound parameter.
Rows run(Archive::Guard& guard, const QSqlDatabase& db, const QString& sql, const QVariantList& values,
         const OnError& onError, bool keep = false) {
    const auto failed = [&](const QSqlQuery& q) {
        guard.noteError(q.lastError());
        onError(q.lastError());
    };
    // PostgreSQL prepares no DDL; a text without values has nothing to bind.
    if (values.isEmpty() && !keep) {
        Rows q(QSqlQuery(db), guard, onError);
        q.setForwardOnly(true);
        guard.arm();
        if (!q.exec(sql)) failed(q);
        return q;
    }
    guard.arm();
    Rows q = prepared(guard, db, sql, onError, keep);
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values.at(i));
    if (!q.exec()) failed(q);
    return q;
}

// A prepared statement run once more with new values.
void exec(Archive::Guard& guard, QSqlQuery& q, const OnError& onError) {
    guard.arm();
    if (q.exec()) return;
    guard.noteError(q.lastError());
    onError(q.lastError());
}

// Another writer held its lock longer than this one waits: SQLITE_BUSY, or PostgreSQL's
// lock_not_available after lock_timeout.
bool isBusy(const QSqlError& e) {
    const QString code = e.nativeErrorCode();
    return code == QLatin1String("5") || code == QLatin1String("55P03");
}

// BEGIN, COMMIT: statements PostgreSQL does not prepare.
void control(Archive::Guard& guard, const QSqlDatabase& db, const QString& sql, const OnError& onError) {
    QSqlQuery q(db);
    guard.arm();
    if (q.exec(sql)) return;
    guard.noteError(q.lastError());
    onError(q.lastError());
}

void begin(Archive::Guard& guard, const QSqlDatabase& db, bool sqlite, const OnError& onError) {
    // SQLite takes the write lock at once, so two writers queue instead of failing midway.
    control(guard, db, sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"), onError);
    guard.inTransaction = true;
}

// A COMMIT ends the transaction whether it succeeds or not.
void commit(Archive::Guard& guard, const QSqlDatabase& db, const OnError& onError) {
    guard.inTransaction = false;
    control(guard, db, QStringLiteral("COMMIT"), onError);
}

// Always runs to its end, whatever broke the transaction off.
// The lowest and highest archive key of a non-empty list, to read back only that stretch.
template <class List, class Key> std::pair<QString, QString> keySpan(const List& list, const Key& key) {
    QString first = key(list.front()), last = first;
    for (const auto& item : list) {
        const QString k = key(item);
        first = std::min(first, k);
        last = std::max(last, k);
    }
    return {first, last};
}

} // namespace

Archive::Archive(const ArchiveTarget& target, int waitMs)
    : Archive(target, ArchiveLimits{waitMs, kArchiveStepMs, {}}) {}

QString postgresUnavailableText() {
    if (QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) return QString();
#ifdef _WIN32
    // The Windows build carries no libpq and no QPSQL plugin.
    return QStringLiteral("PostgreSQL ist in dieser Windows-Version nicht verfügbar.");
#else
    return QStringLiteral("Der Datenbanktreiber QPSQL fehlt (Debian-Paket libqt6sql6-psql).");
#endif
}

Archive::Archive(const ArchiveTarget& target, const ArchiveLimits& limits)
    : m_target(target), m_waitMs(limits.waitMs),
      m_connection(QStringLiteral("zelk-archiv-%1").arg(g_connections.fetchAndAddOrdered(1))),
      m_guard(std::make_unique<Guard>()) {
    m_guard->owner = this;
    m_guard->stepMs = std::max(0, limits.stepMs);
    m_guard->waitMs = m_waitMs;
    m_guard->stop = limits.stop;
    const bool sqlite = m_target.engine == ArchiveTarget::Engine::Sqlite;
    const QString driver = sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
    if (!sqlite) {
        if (const QString why = postgresUnavailableText(); !why.isEmpty()) fail(why, QString());
        // A server that does not answer for this long is not waited for any longer.
        m_guard->stepMs = std::min(m_guard->stepMs, std::max(1, limits.answerMs));
    } else if (!QSqlDatabase::isDriverAvailable(driver)) {
        fail(QStringLiteral("Der Datenbanktreiber QSQLITE fehlt (Debian-Paket libqt6sql6-sqlite)."),
             QString());
    }
    if (sqlite) checkSqliteFile();
    // A failed opening leaves no connection behind: the destructor does not run for it.
    try {
        open(driver, limits.answerMs);
        const Busy busy(*m_guard);
        const auto onOpenError = [this](const QSqlError& e) {
            fail(QStringLiteral("Das Archiv lässt sich nicht öffnen."), e.text());
        };
        const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (sqlite) {
            // Functions and virtual tables named in a file's schema never run.
            control(*m_guard, db, QStringLiteral("PRAGMA trusted_schema = OFF"), onOpenError);
        } else {
            control(*m_guard, db, QStringLiteral("SET lock_timeout = %1").arg(m_waitMs), onOpenError);
            control(*m_guard, db,
                    QStringLiteral("SET statement_timeout = %1").arg(std::max(1, m_guard->stepMs)),
                    onOpenError);
        }
        migrate();
    } catch (...) {
        m_guard->watch.reset();
        m_guard->driver = nullptr;
        forgetStatements(*m_guard);
        {
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            if (db.isOpen()) db.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
        throw;
    }
}

// Adds the connection and opens it; on SQLite with the deadline and stop checked inside SQLite.
void Archive::open(const QString& driver, int answerMs) {
    const bool sqlite = m_target.engine == ArchiveTarget::Engine::Sqlite;
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, m_connection);
    if (sqlite) {
        db.setDatabaseName(m_target.file);
        // A second writer waits this long for the first, then fails clearly.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_waitMs));
    } else {
        // No password: libpq takes it from PGPASSWORD or ~/.pgpass.
        db.setHostName(m_target.host);
        db.setPort(m_target.port);
        db.setUserName(m_target.user);
        db.setDatabaseName(m_target.database);
        // A machine that is gone, or a network that cut the line, ends the wait through TCP itself.
        db.setConnectOptions(m_target.connectOptions() +
                             QStringLiteral(";keepalives=1;keepalives_idle=5;keepalives_interval=2;"
                                            "keepalives_count=3;tcp_user_timeout=%1")
                                 .arg(kArchiveAnswerMs));
    }
    if (m_guard->stopRequested()) m_guard->arm();
    // The driver's own statements after the connection is made wait for the server as well.
    if (!sqlite) watchServer(db.driver(), answerMs);
    const Busy busy(*m_guard);
    if (!db.open()) {
        const QString error = db.lastError().text();
        if (!sqlite && m_target.requiresEncryption() &&
            error.contains(QLatin1String("SSL"), Qt::CaseInsensitive))
            fail(QStringLiteral("Der Server bietet keine verschlüsselte Verbindung an (sslmode=%1). Es wurde "
                                "nichts gesendet, auch kein Passwort.")
                     .arg(m_target.sslmode),
                 error);
        // libpq's connect_timeout ran out: the server took the connection but never answered.
        if (!sqlite && error.contains(QLatin1String("timeout expired")))
            fail(QStringLiteral("Der Archiv-Server %1 antwortet nicht (keine Antwort innerhalb von %2 s beim "
                                "Verbinden). Es wurde nichts geschrieben. Bitte prüfen, ob der Server läuft "
                                "und erreichbar ist, und es dann erneut versuchen.")
                     .arg(serverText())
                     .arg(m_target.connectTimeout),
                 QString());
        fail(QStringLiteral("Das Archiv lässt sich nicht öffnen."), error);
    }
#ifdef ZELK_SQLITE_API
    const QVariant handle = db.driver()->handle();
    if (sqlite && handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0 &&
        driverSharesOurSqlite(*db.driver())) {
        if (auto* h = *static_cast<sqlite3* const*>(handle.data())) {
            sqlite3_progress_handler(h, 1000, progressHandler, m_guard.get());
            sqlite3_busy_handler(h, busyHandler, m_guard.get());
            m_guard->sqlite = h;
        }
    }
#endif
    m_guard->keepStatements = sqlite;
}

// The watch on the server's connection. Each operation hands it the connection's socket as it
// starts; while the connection is being made there is none yet, and libpq's connect_timeout holds.
void Archive::watchServer(QSqlDriver* driver, int answerMs) {
    m_guard->driver = driver;
    m_guard->watch = std::make_unique<ServerWatch>(answerMs);
}

Archive::~Archive() {
    m_guard->watch.reset();
    forgetStatements(*m_guard);
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

bool Archive::looksDamaged(const QSqlError& e) const {
    // SQLITE_CORRUPT, SQLITE_NOTADB
    if (e.nativeErrorCode() == QLatin1String("11") || e.nativeErrorCode() == QLatin1String("26")) return true;
    if (m_guard->stopRequested() || m_guard->why != Guard::Why::None) return false;
    m_guard->deadline = QDeadlineTimer(m_guard->stepMs);
    m_guard->armed = true;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    const bool damaged = !q.exec(QStringLiteral("PRAGMA quick_check(1)"))
                             ? q.lastError().nativeErrorCode() == QLatin1String("11")
                             : q.next() && q.value(0).toString() != QLatin1String("ok");
    m_guard->disarm();
    m_guard->why = Guard::Why::None;
    return damaged;
}

QString Archive::failureReason(const QString& what, const QSqlError& e) const {
    const QString text = e.text();
    // SQLITE_FULL; PostgreSQL's disk_full
    if (e.nativeErrorCode() == QLatin1String("13") || e.nativeErrorCode() == QLatin1String("53100") ||
        text.contains(QLatin1String("database or disk is full")) ||
        text.contains(QLatin1String("No space left on device")))
        return QStringLiteral(
            "Auf dem Datenträger des Archivs ist kein Platz mehr; es wurde nichts geschrieben, "
            "das Archiv bleibt, wie es war. Bitte Platz schaffen und erneut versuchen.");
    if (m_target.engine == ArchiveTarget::Engine::Sqlite && looksDamaged(e))
        return QStringLiteral(
            "Das Archiv ist beschädigt und wird nicht benutzt; es bleibt, wie es war. Bitte "
            "die letzte Sicherung der Datei zurückspielen oder die Datei umbenennen – dann "
            "wird ein neues Archiv angelegt.");
    return what;
}

void Archive::failOn(const QString& what, const QSqlError& e) const {
    const QString reason = failureReason(what, e);
    // A cause of its own says it all in German; the driver's English text only where none is known.
    fail(reason, reason == what ? e.text() : QString());
}

void Archive::setStepLimit(int ms) {
    const Busy busy(*m_guard);
    m_guard->stepMs = std::max(0, ms);
    if (m_target.engine == ArchiveTarget::Engine::Postgres)
        control(*m_guard, QSqlDatabase::database(m_connection, false),
                QStringLiteral("SET statement_timeout = %1").arg(std::max(1, m_guard->stepMs)),
                [this](const QSqlError& e) {
                    fail(QStringLiteral("Das Archiv lässt sich nicht einstellen."), e.text());
                });
}

void Archive::checkSqliteFile() {
    const QFileInfo info(m_target.file);
    if (info.exists() && !info.isFile())
        fail(QStringLiteral("Das ist keine Datei; das Archiv braucht einen Dateinamen."), QString());
    if (!info.exists()) {
        if (!QDir().mkpath(info.absolutePath()))
            fail(QStringLiteral("Der Ordner „%1“ kann nicht angelegt werden.").arg(info.absolutePath()),
                 QString());
        return;
    }
    QFile f(m_target.file);
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Die Datei lässt sich nicht lesen."), f.errorString());
    // An empty file is an empty database; anything else must start as SQLite files do.
    const QByteArray head = f.read(16);
    if (!head.isEmpty() && head != QByteArray("SQLite format 3\0", 16))
        fail(QStringLiteral("Die Datei ist keine SQLite-Datenbank, also kein Archiv von Zelk-Statistik. Sie "
                            "bleibt unverändert; bitte eine andere Datei angeben."),
             QString());
}

// The version the archive names, checked to be one this program knows; only read once the
// version table has shown to be the program's own.
int Archive::schemaVersion() const {
    const Busy busy(*m_guard);
    const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const bool sqlite = m_target.engine == ArchiveTarget::Engine::Sqlite;
    Rows q = run(*m_guard, db,
                 sqlite ? QStringLiteral("SELECT CASE WHEN typeof(version) = 'integer' THEN version END "
                                         "FROM zelk_archiv LIMIT 2")
                        : QStringLiteral("SELECT version FROM zelk_archiv LIMIT 2"),
                 {}, [this](const QSqlError& e) {
                     fail(QStringLiteral("Die Version des Archivs lässt sich nicht lesen."), e.text());
                 });
    std::optional<qint64> version;
    if (q.next() && !q.value(0).isNull()) version = q.value(0).toLongLong();
    // One row with one whole number, or it is no archive of this program.
    if (q.next()) version.reset();
    const QString untouched = QStringLiteral("Es bleibt unverändert; bitte eine andere Datei angeben.");
    if (!version)
        fail(QStringLiteral(
                 "Das Archiv hat keine gültige Versionsangabe, ist also kein Archiv dieses Programms. ") +
                 untouched,
             QString());
    if (*version > currentArchiveVersion())
        fail(QStringLiteral("Das Archiv hat Version %1; dieses Programm kennt nur bis Version %2. Bitte "
                            "Zelk-Statistik aktualisieren.")
                 .arg(*version)
                 .arg(currentArchiveVersion()),
             QString());
    if (*version < 1)
        fail(QStringLiteral("Das Archiv hat Version %1, ist also kein Archiv dieses Programms (es kennt die "
                            "Versionen 1 bis %2). ")
                     .arg(*version)
                     .arg(currentArchiveVersion()) +
                 untouched,
             QString());
    return int(*version);
}

// Nothing runs that the file brings along: its objects must be exactly those this program creates
// for its version. A trigger could rewrite what is archived, a view stand in for a table.
void Archive::checkSchema(int version) const {
    const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const auto onError = [this](const QSqlError& e) {
        fail(QStringLiteral(
                 "Die Datei ist beschädigt oder keine SQLite-Datenbank. Sie bleibt unverändert; bitte "
                 "eine andere Datei angeben."),
             e.text());
    };
    QStringList foreign, missing;
    if (m_target.engine == ArchiveTarget::Engine::Sqlite) {
        const std::vector<SchemaObject> expected = sqliteSchema(version);
        std::vector<SchemaObject> found;
        Rows q = run(*m_guard, db, QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master"), {},
                     onError);
        while (q.next())
            found.push_back(
                {q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()});
        const auto sameName = [](const SchemaObject& a) {
            return [&a](const SchemaObject& b) { return a.type == b.type && a.name == b.name; };
        };
        for (const SchemaObject& o : found) {
            if (std::find(expected.begin(), expected.end(), o) != expected.end()) continue;
            foreign << (std::any_of(expected.begin(), expected.end(), sameName(o))
                            ? objectText(o) + QStringLiteral(" mit anderem Aufbau")
                            : objectText(o));
        }
        for (const SchemaObject& o : expected)
            if (std::none_of(found.begin(), found.end(), sameName(o))) missing << objectText(o);
    } else {
        // A shared database holds other programs' tables; in this program's names only its own.
        const auto pgError = [this](const QSqlError& e) {
            fail(QStringLiteral("Die Tabellen der Datenbank lassen sich nicht lesen."), e.text());
        };
        QStringList ours = {kVersionTable};
        for (int v = 0; v < version; ++v)
            for (const QString& sql : kMigrations.at(v))
                if (sql.startsWith(QLatin1String("CREATE TABLE ")))
                    ours << sql.section(QLatin1Char(' '), 2, 2);
        Rows q = run(*m_guard, db,
                     QStringLiteral("SELECT table_name, table_type FROM information_schema.tables WHERE "
                                    "table_schema = current_schema() AND table_name LIKE 'zelk\\_%'"),
                     {}, pgError);
        QStringList tables;
        while (q.next()) {
            const QString name = q.value(0).toString();
            const bool table = q.value(1).toString() == QLatin1String("BASE TABLE");
            if (table && ours.contains(name))
                tables << name;
            else
                foreign << objectText(
                    {table ? QStringLiteral("table") : QStringLiteral("view"), name, {}, {}});
        }
        for (const QString& t : std::as_const(ours))
            if (!tables.contains(t)) missing << objectText({QStringLiteral("table"), t, {}, {}});
        Rows t = run(*m_guard, db,
                     QStringLiteral("SELECT DISTINCT trigger_name FROM information_schema.triggers WHERE "
                                    "event_object_schema = current_schema() AND event_object_table LIKE "
                                    "'zelk\\_%' UNION SELECT rulename FROM pg_rules WHERE schemaname = "
                                    "current_schema() AND tablename LIKE 'zelk\\_%'"),
                     {}, pgError);
        while (t.next())
            foreign << objectText({QStringLiteral("trigger"), t.value(0).toString(), {}, {}});
    }
    const auto some = [](QStringList list) {
        if (list.size() > 3) {
            const qsizetype more = list.size() - 3;
            list = list.mid(0, 3);
            list << QStringLiteral("%1 weitere").arg(more);
        }
        return list.join(QStringLiteral(", "));
    };
    if (!foreign.isEmpty())
        fail(QStringLiteral("Das Archiv enthält fremde Objekte (%1) und wird nicht benutzt.")
                 .arg(some(foreign)),
             QString());
    if (!missing.isEmpty())
        fail(QStringLiteral("Dem Archiv fehlen Teile (%1); es wird nicht benutzt.").arg(some(missing)),
             QString());
}

namespace {

// The names of the database's tables and, in an SQLite file, the version table as sqlite_master
// shows it. Only reads until the file has shown that it is an archive, or an empty database.
// sqlite_master names every object; a view or trigger alone is no archive either.
std::pair<QStringList, SchemaObject> readTables(Archive::Guard& guard, const QSqlDatabase& db, bool sqlite,
                                                const OnError& onError) {
    const QString listTables =
        sqlite ? QStringLiteral("SELECT name, type, sql FROM sqlite_master")
               : QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = "
                                "current_schema()");
    QStringList tables;
    SchemaObject versionTable{QStringLiteral("table"), kVersionTable, kVersionTable, kVersionDdl};
    Rows q = run(guard, db, listTables, {}, onError);
    while (q.next()) {
        tables << q.value(0).toString();
        if (sqlite && q.value(0).toString() == kVersionTable) {
            versionTable.type = q.value(1).toString();
            versionTable.sql = q.value(2).toString();
        }
    }
    return {tables, versionTable};
}

} // namespace

void Archive::migrate() {
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const bool sqlite = m_target.engine == ArchiveTarget::Engine::Sqlite;
    // The version table itself must be this program's before its rows are read.
    const auto checkedVersion = [&](const SchemaObject& versionTable) {
        if (versionTable.type != QLatin1String("table"))
            fail(QStringLiteral("Das Archiv enthält fremde Objekte (%1) und wird nicht benutzt.")
                     .arg(objectText(versionTable)),
                 QString());
        if (versionTable.sql != kVersionDdl)
            fail(QStringLiteral(
                     "Das Archiv enthält fremde Objekte (%1 mit anderem Aufbau) und wird nicht benutzt.")
                     .arg(objectText(versionTable)),
                 QString());
        const int version = schemaVersion();
        checkSchema(version);
        return version;
    };
    auto [tables, versionTable] = readTables(*m_guard, db, sqlite, [this, sqlite](const QSqlError& e) {
        fail(sqlite ? QStringLiteral("Die Datei ist beschädigt oder keine SQLite-Datenbank. Sie bleibt "
                                     "unverändert; bitte eine andere Datei angeben.")
                    : QStringLiteral("Die Tabellen der Datenbank lassen sich nicht lesen."),
             e.text());
    });
    int version = 0;
    if (tables.contains(kVersionTable)) {
        version = checkedVersion(versionTable);
        if (version == currentArchiveVersion()) return;
    } else if (sqlite && !tables.isEmpty()) {
        // A shared PostgreSQL database holds other tables; an SQLite file with others is not ours.
        fail(QStringLiteral("Die Datei ist eine SQLite-Datenbank, aber kein Archiv von Zelk-Statistik. Sie "
                            "bleibt unverändert; bitte eine andere Datei angeben."),
             QString());
    }
    const auto onError = [this](const QSqlError& e) {
        fail(QStringLiteral("Das Archiv lässt sich nicht anlegen oder aktualisieren."), e.text());
    };
    // The whole migration is one transaction on both engines.
    begin(*m_guard, db, sqlite, onError);
    try {
        // Two programs meeting a new archive: the second waits here, then sees the first one's tables.
        if (!sqlite)
            run(*m_guard, db, QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {qint64(0x5a656c6b)},
                onError);
        std::tie(tables, versionTable) = readTables(*m_guard, db, sqlite, onError);
        if (!tables.contains(kVersionTable)) {
            if (sqlite && !tables.isEmpty())
                fail(QStringLiteral(
                         "Die Datei ist eine SQLite-Datenbank, aber kein Archiv von Zelk-Statistik. "
                         "Sie bleibt unverändert; bitte eine andere Datei angeben."),
                     QString());
            run(*m_guard, db, kVersionDdl, {}, onError);
            run(*m_guard, db, QStringLiteral("INSERT INTO zelk_archiv (version) VALUES (0)"), {}, onError);
            version = 0;
        } else {
            version = checkedVersion(versionTable);
        }
        for (int v = version; v < currentArchiveVersion(); ++v) {
            for (const QString& sql : kMigrations.at(v))
                run(*m_guard, db, sql, {}, onError);
            run(*m_guard, db, QStringLiteral("UPDATE zelk_archiv SET version = ?"), {v + 1}, onError);
        }
        commit(*m_guard, db, onError);
    } catch (...) {
        rollback(*m_guard, db);
        throw;
    }
}

namespace {

// One transaction's connection, its guard and how it reports a failure.
struct Txn {
    Archive::Guard& guard;
    const QSqlDatabase& db;
    const OnError& onError;
    bool sqlite = true;

    Rows query(const QString& sql, const QVariantList& values = {}) const {
        return run(guard, db, sql, values, onError, guard.keepStatements);
    }
    // Whether RowWriter goes through SQLite itself.
    bool writesDirectly() const { return guard.sqlite != nullptr; }
    // For a statement run many times with new values.
    Rows statement(const QString& sql) const {
        guard.arm();
        return prepared(guard, db, sql, onError, guard.keepStatements);
    }
};

// SQLite's count of changes to the file's schema (its schema cookie); none where it cannot be read.
std::optional<qint64> schemaChanges(const Txn& t) {
    Rows q = t.query(QStringLiteral("PRAGMA schema_version"));
    if (!q.next() || q.value(0).isNull()) return std::nullopt;
    return q.value(0).toLongLong();
}

struct ControllerRow {
    qint64 id = 0;
    std::optional<int> logTotal;
};

std::optional<ControllerRow> findController(const Txn& t, const QString& name) {
    Rows q = t.query(QStringLiteral("SELECT id, log_total FROM zelk_controller WHERE name = ?"), {name});
    if (!q.next()) return std::nullopt;
    ControllerRow row{q.value(0).toLongLong(), std::nullopt};
    if (!q.value(1).isNull()) row.logTotal = q.value(1).toInt();
    return row;
}

ControllerRow findOrAddController(const Txn& t, const QString& name) {
    if (auto row = findController(t, name)) return *row;
    if (!t.sqlite) {
        // Two programs adding the same new controller would pick the same id: the second
        // waits for the first one's commit here and then finds its row.
        t.query(QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {qint64(0x5a656c6c)});
        if (auto row = findController(t, name)) return *row;
    }
    Rows q = t.query(QStringLiteral("SELECT COALESCE(MAX(id), 0) + 1 FROM zelk_controller"));
    const qint64 id = q.next() ? q.value(0).toLongLong() : 1;
    t.query(QStringLiteral("INSERT INTO zelk_controller (id, name) VALUES (?, ?)"), {id, name});
    return ControllerRow{id, std::nullopt};
}

// Whether the load's log goes on from the archived one: its newest timed events are all in it.
bool continuesLog(const Txn& t, qint64 id, const std::optional<LogRecord>& log) {
    if (!log) return false;
    QSet<EventKey> loaded;
    for (const EventRecord& e : log->events)
        if (e.hasTime()) loaded.insert(eventKey(e));
    Rows q =
        t.query(QStringLiteral("SELECT stamp, message FROM zelk_event WHERE controller_id = ? AND stamp IS "
                               "NOT NULL ORDER BY stamp DESC LIMIT 3"),
                {id});
    bool any = false;
    while (q.next()) {
        if (!loaded.contains(EventKey(q.value(0).toString(), q.value(1).toString()))) return false;
        any = true;
    }
    return any;
}

// The machine of an address, without its port: a port forwarded anew is the same device.
QString machineOf(const QString& address) {
    if (address.startsWith(QLatin1Char('[')))
        return address.section(QLatin1Char(']'), 0, 0) + QLatin1Char(']');
    return address.count(QLatin1Char(':')) == 1 ? address.section(QLatin1Char(':'), 0, 0) : address;
}

// A controller is its name and its address. A known name at a new address is the same controller
// only when its log goes on from the archived one; otherwise it is another one of the same name,
// archived as "Name (address)".
ControllerRow resolveController(const Txn& t, const Session& session, QString& archivedAs) {
    const std::optional<ControllerRow> known = findController(t, session.name);
    if (!known || session.host.isEmpty()) return findOrAddController(t, session.name);
    QStringList machines;
    Rows q = t.query(QStringLiteral("SELECT address FROM zelk_address WHERE controller_id = ?"), {known->id});
    while (q.next())
        machines << machineOf(q.value(0).toString());
    if (machines.isEmpty() || machines.contains(machineOf(session.host)) ||
        continuesLog(t, known->id, session.data.log))
        return *known;
    archivedAs = QStringLiteral("%1 (%2)").arg(session.name, session.host);
    return findOrAddController(t, archivedAs);
}

// The stamps of the load's oldest and newest timed events; empty where none has a time.
std::pair<QString, QString> timedSpan(const LogRecord& log) {
    const EventRecord *oldest = nullptr, *newest = nullptr;
    for (const EventRecord& e : log.events) {
        if (!e.hasTime()) continue;
        if (!oldest || e.Zeit < oldest->Zeit) oldest = &e;
        if (!newest || e.Zeit > newest->Zeit) newest = &e;
    }
    if (!oldest) return {};
    return {archiveStamp(oldest->Zeit), archiveStamp(newest->Zeit)};
}

// Only the archived events the load could repeat: its time span (first..last) and those without time.
QHash<EventKey, int> archivedEvents(const Txn& t, qint64 id, const QString& first, const QString& last) {
    QHash<EventKey, int> archived;
    if (!first.isEmpty()) {
        Rows q = t.query(QStringLiteral("SELECT stamp, message FROM zelk_event WHERE controller_id = ? AND "
                                        "stamp >= ? AND stamp <= ?"),
                         {id, first, last});
        while (q.next())
            ++archived[EventKey(q.value(0).toString(), q.value(1).toString())];
    }
    Rows q =
        t.query(QStringLiteral("SELECT after_stamp, time_text, message FROM zelk_event WHERE controller_id = "
                               "? AND stamp IS NULL AND (after_stamp IS NULL OR (after_stamp >= ? AND "
                               "after_stamp <= ?))"),
                {id, first, last});
    while (q.next())
        ++archived[EventKey(QLatin1Char('?') + q.value(0).toString() + QLatin1Char('|') +
                                q.value(1).toString(),
                            q.value(2).toString())];
    return archived;
}

// A statement run row by row with new values. On SQLite it runs through SQLite itself on the
// driver's connection: Qt's driver turns every "?" into a named parameter and binds each value by
// its name, which costs more than writing the row. Failures are reported as the driver's are.
class RowWriter {
public:
    RowWriter(const Txn& t, const QString& sql) : m_t(t), m_sql(sql) {
#ifdef ZELK_SQLITE_API
        if (t.guard.sqlite) {
            // Kept prepared between merges, as the other statements are.
            m_stmt = t.guard.rowStatements.take(sql);
            if (m_stmt) return;
            const QByteArray utf8 = sql.toUtf8();
            const int rc =
                sqlite3_prepare_v2(t.guard.sqlite, utf8.constData(), int(utf8.size()), &m_stmt, nullptr);
            if (rc != SQLITE_OK) failed(rc);
            return;
        }
#endif
        m_query.emplace(t.statement(sql));
    }
    ~RowWriter() {
#ifdef ZELK_SQLITE_API
        if (!m_stmt) return;
        if (sqlite3_stmt* other = m_t.guard.rowStatements.take(m_sql)) sqlite3_finalize(other);
        m_t.guard.rowStatements.insert(m_sql, m_stmt);
#endif
    }
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;

    // One row, its values in column order; a null value is NULL.
    void run(std::initializer_list<QVariant> values) {
        runRow(values);
    }
    template <size_t N> void run(const std::array<QVariant, N>& values) {
        runRow(values);
    }

private:
    template <class Values> void runRow(const Values& values) {
#ifdef ZELK_SQLITE_API
        if (m_stmt) {
            int column = 1;
            for (const QVariant& v : values)
                bindDirectly(column++, v);
            m_t.guard.arm();
            const int rc = sqlite3_step(m_stmt);
            if (rc != SQLITE_DONE) failed(rc);
            sqlite3_reset(m_stmt);
            return;
        }
#endif
        int column = 0;
        for (const QVariant& v : values)
            m_query->bindValue(column++, v);
        exec(m_t.guard, *m_query, m_t.onError);
    }
#ifdef ZELK_SQLITE_API
    void bindDirectly(int column, const QVariant& v) {
        if (v.isNull()) {
            sqlite3_bind_null(m_stmt, column);
        } else if (v.typeId() == QMetaType::QString) {
            // SQLite keeps its own copy.
            const QByteArray utf8 = v.toString().toUtf8();
            sqlite3_bind_text(m_stmt, column, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        } else if (v.typeId() == QMetaType::Double) {
            sqlite3_bind_double(m_stmt, column, v.toDouble());
        } else {
            sqlite3_bind_int64(m_stmt, column, v.toLongLong());
        }
    }
    void failed(int rc) {
        const QSqlError e(
            QString(), QString::fromUtf16(static_cast<const char16_t*>(sqlite3_errmsg16(m_t.guard.sqlite))),
            QSqlError::StatementError, QString::number(rc & 0xff));
        if (m_stmt) sqlite3_reset(m_stmt);
        m_t.guard.noteError(e);
        m_t.onError(e);
    }
    sqlite3_stmt* m_stmt = nullptr;
#endif
    const Txn& m_t;
    QString m_sql;
    std::optional<Rows> m_query;
};

void insertEvents(const Txn& t, qint64 id, const std::vector<const EventRecord*>& fresh,
                  const LogRecord& log) {
    const std::vector<QString> after = olderTimedNeighbours(log.events);
    const auto older = [&](const EventRecord* e) {
        const QString& stamp = after[size_t(e - log.events.data())];
        return e->hasTime() || stamp.isEmpty() ? nullText() : QVariant(stamp);
    };
    if (t.writesDirectly()) {
        RowWriter insert(t,
                         QStringLiteral("INSERT INTO zelk_event (controller_id, stamp, time_text, message, "
                                        "category, after_stamp) VALUES (?, ?, ?, ?, ?, ?)"));
        for (const EventRecord* e : fresh)
            insert.run({id, e->hasTime() ? QVariant(archiveStamp(e->Zeit)) : nullText(), e->ZeitText, e->Text,
                        e->Kat, older(e)});
        return;
    }
    // A server pays a round trip per statement, SQLite the driver's work of a statement run
    // (binding, resetting) that is larger than writing the row itself: both get many rows per
    // statement, still every value bound.
    const size_t perStatement = t.sqlite ? kEventRowsPerSqliteInsert : kEventRowsPerInsert;
    std::optional<Rows> insert;
    size_t prepared = 0;
    for (size_t at = 0; at < fresh.size(); at += perStatement) {
        const size_t rows = std::min(perStatement, fresh.size() - at);
        if (rows != prepared) {
            QStringList tuples;
            for (size_t i = 0; i < rows; ++i)
                tuples << QStringLiteral("(?, ?, ?, ?, ?, ?)");
            insert.reset();
            insert.emplace(t.statement(QStringLiteral("INSERT INTO zelk_event (controller_id, stamp, "
                                                      "time_text, message, category, after_stamp) VALUES ") +
                                       tuples.join(QStringLiteral(", "))));
            prepared = rows;
        }
        int col = 0;
        for (size_t i = at; i < at + rows; ++i) {
            const EventRecord* e = fresh[i];
            insert->bindValue(col++, id);
            insert->bindValue(col++, e->hasTime() ? QVariant(archiveStamp(e->Zeit)) : nullText());
            insert->bindValue(col++, e->ZeitText);
            insert->bindValue(col++, e->Text);
            insert->bindValue(col++, e->Kat);
            insert->bindValue(col++, older(e));
        }
        exec(t.guard, *insert, t.onError);
    }
}

// The log's new events and the gap before them, if the log moved past the archive's newest.
int mergeEvents(const Txn& t, const ControllerRow& controller, const LogRecord& log, const QString& fetched,
                std::vector<ArchiveGap>& gaps) {
    std::optional<QDateTime> newest;
    {
        Rows q = t.query(QStringLiteral("SELECT MAX(stamp) FROM zelk_event WHERE controller_id = ?"),
                         {controller.id});
        if (q.next() && !q.value(0).isNull()) newest = fromArchiveStamp(q.value(0).toString());
    }
    if (const auto gap = findGap(log, newest, controller.logTotal)) {
        t.query(
            QStringLiteral("INSERT INTO zelk_gap (controller_id, after_stamp, before_stamp, found) VALUES "
                           "(?, ?, ?, ?) ON CONFLICT DO NOTHING"),
            {controller.id, archiveStamp(gap->after), archiveStamp(gap->before), fetched});
        gaps.push_back(*gap);
    }
    // Events without a time below the load's oldest timed one were seen by earlier loads where
    // the archive reaches further back.
    const auto [first, last] = timedSpan(log);
    bool archivedBelow = false;
    if (!first.isEmpty()) {
        Rows q =
            t.query(QStringLiteral("SELECT 1 FROM zelk_event WHERE controller_id = ? AND stamp < ? LIMIT 1"),
                    {controller.id, first});
        archivedBelow = q.next();
    }
    const auto fresh = newEvents(log.events, archivedEvents(t, controller.id, first, last), archivedBelow);
    insertEvents(t, controller.id, fresh, log);
    // An unchanged count is not written: each page written costs a merge more than its reads.
    if (controller.logTotal != log.total)
        t.query(QStringLiteral("UPDATE zelk_controller SET log_total = ? WHERE id = ?"),
                {log.total, controller.id});
    return int(fresh.size());
}

// Keeps each conflicting value once, with the first fetch that brought it.
void keepConflicts(const Txn& t, qint64 id, const std::vector<ArchiveConflict>& conflicts,
                   const QString& fetched) {
    for (const ArchiveConflict& c : conflicts)
        t.query(
            QStringLiteral("INSERT INTO zelk_conflict (controller_id, kind, at, value, secs, fetched) VALUES "
                           "(?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING"),
            {id, c.day ? QStringLiteral("day") : QStringLiteral("hour"),
             c.day ? archiveDay(c.at.date()) : archiveStamp(c.at), c.value, c.secs, fetched});
}

// Writes each row of `todo`; `values` gives a row's values from its item and whether it is over.
template <class T, class Values>
void writeRows(const Txn& t, const QString& sql, const ToWrite<T>& todo, Values values) {
    if (todo.write.empty()) return;
    RowWriter upsert(t, sql);
    for (size_t i = 0; i < todo.write.size(); ++i)
        upsert.run(values(todo.write[i], todo.closed[i] ? 1 : 0));
}

struct Merged {
    int written = 0;
    std::vector<ArchiveConflict> conflicts;
};

Merged mergeRinseDays(const Txn& t, qint64 id, const std::vector<RinseDay>& placed, const QString& fetched,
                      const QDateTime& finishedBefore) {
    const auto [first, last] = keySpan(placed, [](const RinseDay& d) { return archiveDay(d.day); });
    QHash<QString, Stored> stored;
    Rows q = t.query(QStringLiteral("SELECT day, count, secs, fetched, closed FROM zelk_rinse_day WHERE "
                                    "controller_id = ? AND day >= ? AND day <= ?"),
                     {id, first, last});
    while (q.next())
        stored.insert(q.value(0).toString(), Stored{q.value(3).toString(), q.value(1).toDouble(),
                                                    q.value(2).toDouble(), true, q.value(4).toInt() != 0});
    const auto todo = rinseToWrite(placed, stored, fetched, finishedBefore);
    writeRows(t,
              QStringLiteral("INSERT INTO zelk_rinse_day (controller_id, day, count, secs, fetched, closed) "
                             "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (controller_id, day) DO UPDATE SET count "
                             "= excluded.count, secs = excluded.secs, fetched = excluded.fetched, closed = "
                             "excluded.closed"),
              todo, [&](const RinseDay& d, int closed) {
                  return std::array<QVariant, 6>{id, archiveDay(d.day), d.count, d.secs, fetched, closed};
              });
    for (const RinseDay& d : todo.close)
        t.query(QStringLiteral("UPDATE zelk_rinse_day SET closed = 1 WHERE controller_id = ? AND day = ?"),
                {id, archiveDay(d.day)});
    keepConflicts(t, id, todo.conflicts, fetched);
    return {int(todo.write.size()), todo.conflicts};
}

Merged mergeTemperatures(const Txn& t, qint64 id, const std::vector<TempReading>& placed,
                         const QString& fetched, const QDateTime& finishedBefore) {
    const auto [first, last] = keySpan(placed, [](const TempReading& r) { return archiveStamp(r.at); });
    QHash<QString, Stored> stored;
    Rows q = t.query(QStringLiteral("SELECT stamp, value, fetched, closed FROM zelk_temperature WHERE "
                                    "controller_id = ? AND stamp >= ? AND stamp <= ?"),
                     {id, first, last});
    while (q.next())
        stored.insert(q.value(0).toString(), Stored{q.value(2).toString(), q.value(1).toDouble(), 0,
                                                    !q.value(1).isNull(), q.value(3).toInt() != 0});
    const auto todo = tempsToWrite(placed, stored, fetched, finishedBefore);
    writeRows(
        t,
        QStringLiteral("INSERT INTO zelk_temperature (controller_id, stamp, value, fetched, closed) "
                       "VALUES (?, ?, ?, ?, ?) ON CONFLICT (controller_id, stamp) DO UPDATE SET value = "
                       "excluded.value, fetched = excluded.fetched, closed = excluded.closed"),
        todo, [&](const TempReading& r, int closed) {
            const QVariant value = r.value ? QVariant(*r.value) : QVariant(QMetaType::fromType<double>());
            return std::array<QVariant, 5>{id, archiveStamp(r.at), value, fetched, closed};
        });
    for (const TempReading& r : todo.close)
        t.query(
            QStringLiteral("UPDATE zelk_temperature SET closed = 1 WHERE controller_id = ? AND stamp = ?"),
            {id, archiveStamp(r.at)});
    keepConflicts(t, id, todo.conflicts, fetched);
    return {int(todo.write.size()), todo.conflicts};
}

} // namespace

MergeResult Archive::merge(const Session& session, const QDateTime& retrieval) {
    if (session.name.trimmed().isEmpty())
        fail(QStringLiteral("Ohne Namen der Steuerung kann nichts archiviert werden."), QString());
    const Busy busy(*m_guard);
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const bool sqlite = m_target.engine == ArchiveTarget::Engine::Sqlite;
    const OnError onError = [this](const QSqlError& e) {
        if (isBusy(e))
            fail(QStringLiteral("Ein anderes Programm schreibt gerade in das Archiv; nach %1 s Warten "
                                "aufgegeben. Das Archiv bleibt, wie es war; bitte später erneut versuchen.")
                     .arg(QString::number(m_waitMs / 1000.0, 'g', 3)
                              .replace(QLatin1Char('.'), QLatin1Char(','))),
                 e.text());
        failOn(QStringLiteral("Das Archiv lässt sich nicht schreiben; es bleibt, wie es war."), e);
    };
    const auto step = [this](const char* name) {
        if (m_hook) m_hook(name);
    };
    const Txn t{*m_guard, db, onError, sqlite};
    const QString fetched = archiveStamp(retrieval);
    // Which fetch is the later one is a question of real time, not of the wall clock's text.
    const QString fetchedUtc = fetchedStamp(retrievalUtc(retrieval));
    const PlacedLoad placed = placeLoad(session.data, retrieval);
    MergeResult result;
    result.notArchived = placed.notArchived;
    result.clockOffsetSecs = placed.clock.offsetSecs();

    begin(*m_guard, db, sqlite, onError);
    try {
        // Whoever holds the file between the opening and this lock could have added to it. SQLite
        // counts every change of a file's schema: where the count is the one last checked,
        // nothing was added.
        const std::optional<qint64> schemaCount = sqlite ? schemaChanges(t) : std::nullopt;
        if (!schemaCount || schemaCount != m_checkedSchemaVersion) {
            checkSchema(currentArchiveVersion());
            m_checkedSchemaVersion = schemaCount;
        }
        step("controller");
        const ControllerRow controller = resolveController(t, session, result.archivedAs);
        // Merges of one controller take turns.
        if (!sqlite)
            t.query(QStringLiteral("SELECT id FROM zelk_controller WHERE id = ? FOR UPDATE"),
                    {controller.id});
        if (!session.host.isEmpty())
            t.query(QStringLiteral("INSERT INTO zelk_address (controller_id, address, first_seen, last_seen) "
                                   "VALUES (?, ?, ?, ?) ON CONFLICT (controller_id, address) DO UPDATE SET "
                                   "last_seen = excluded.last_seen"),
                    {controller.id, session.host, fetched, fetched});
        if (const auto& log = session.data.log) {
            step("events");
            result.events = mergeEvents(t, controller, *log, fetched, result.gaps);
        }
        const QDateTime over = placed.clock.finishedBefore();
        if (!placed.rinse.empty()) {
            step("rinse");
            Merged m = mergeRinseDays(t, controller.id, placed.rinse, fetchedUtc, over);
            result.rinseDays = m.written;
            result.conflicts = std::move(m.conflicts);
        }
        if (!placed.temps.empty()) {
            step("temperatures");
            Merged m = mergeTemperatures(t, controller.id, placed.temps, fetchedUtc, over);
            result.temperatures = m.written;
            result.conflicts.insert(result.conflicts.end(), m.conflicts.begin(), m.conflicts.end());
        }
        step("commit");
        m_guard->committing = true;
        commit(*m_guard, db, onError);
        m_guard->committing = false;
    } catch (...) {
        rollback(*m_guard, db);
        m_guard->committing = false;
        throw;
    }
    return result;
}
std::vector<Archive::Known> Archive::controllers() const {
    const Busy busy(*m_guard);
    const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const auto onError = [this](const QSqlError& e) {
        failOn(QStringLiteral("Das Archiv lässt sich nicht lesen."), e);
    };
    // Each first and last day is one step along an index (controller, stamp or day), so the list
    // takes as long for ten years as for ten days. Days of the stamps ("yyyy-MM-dd ...") and day
    // keys alike: their first ten characters.
    Rows q = run(*m_guard, db,
                 QStringLiteral(
                     "SELECT c.name, "
                     "(SELECT MIN(stamp) FROM zelk_event WHERE controller_id = c.id AND stamp IS NOT NULL), "
                     "(SELECT MAX(stamp) FROM zelk_event WHERE controller_id = c.id AND stamp IS NOT NULL), "
                     "(SELECT MIN(day) FROM zelk_rinse_day WHERE controller_id = c.id), "
                     "(SELECT MAX(day) FROM zelk_rinse_day WHERE controller_id = c.id), "
                     "(SELECT MIN(stamp) FROM zelk_temperature WHERE controller_id = c.id), "
                     "(SELECT MAX(stamp) FROM zelk_temperature WHERE controller_id = c.id) "
                     "FROM zelk_controller c ORDER BY c.name"),
                 {}, onError);
    std::vector<Known> out;
    while (q.next()) {
        Known k{q.value(0).toString(), {}, {}};
        for (int col = 1; col < 7; col += 2) {
            const QDate first = QDate::fromString(q.value(col).toString().left(10), Qt::ISODate);
            const QDate last = QDate::fromString(q.value(col + 1).toString().left(10), Qt::ISODate);
            if (first.isValid() && (!k.first.isValid() || first < k.first)) k.first = first;
            if (last.isValid() && (!k.last.isValid() || last > k.last)) k.last = last;
        }
        out.push_back(std::move(k));
    }
    return out;
}

namespace {

struct Period {
    QString firstDay, lastDay, firstStamp, lastStamp;
};

// Rinses: the day key cut to the month or the year, summed by the database.
std::optional<RinseRecord> loadRinses(const Txn& t, qint64 id, const Period& p, RinsePeriod grain) {
    const int keyLength = grain == RinsePeriod::Year ? 4 : grain == RinsePeriod::Month ? 7 : 10;
    Rows q = t.query(QStringLiteral("SELECT substr(day, 1, %1) AS k, SUM(count), SUM(secs) FROM "
                                    "zelk_rinse_day WHERE controller_id = ? AND day >= ? AND day <= ? "
                                    "GROUP BY k ORDER BY k")
                         .arg(keyLength),
                     {id, p.firstDay, p.lastDay});
    RinseRecord r;
    r.mode = periodLetter(grain);
    while (q.next()) {
        r.labels << rinseLabel(q.value(0).toString(), grain);
        r.counts.push_back(q.value(1).toDouble());
        r.secs.push_back(q.value(2).toDouble());
    }
    r.total = qint32(r.labels.size());
    if (r.labels.isEmpty()) return std::nullopt;
    return r;
}

// Daily means hide short excursions: the limit checks get the hourly readings behind them.
void loadHoursBehindDays(const Txn& t, qint64 id, const Period& p, const QHash<QString, int>& dayIndex,
                         TempRecord& r) {
    Rows q = t.query(QStringLiteral("SELECT substr(stamp, 1, 13) AS k, AVG(value) FROM zelk_temperature "
                                    "WHERE controller_id = ? AND stamp >= ? AND stamp <= ? GROUP BY k "
                                    "ORDER BY k"),
                     {id, p.firstStamp, p.lastStamp});
    while (q.next()) {
        const QString key = q.value(0).toString();
        r.hourLabels << tempLabel(key, true);
        r.hourValues.push_back(q.value(1).isNull() ? kAbsentTemp : q.value(1).toDouble());
        r.hourDay.push_back(dayIndex.value(key.left(10), 0));
    }
}

// Temperatures: per hour or per day; an hour or day without any reading stays absent.
std::optional<TempRecord> loadTemperatures(const Txn& t, qint64 id, const Period& p, bool hourly,
                                           bool hoursBehindDays) {
    Rows q = t.query(QStringLiteral("SELECT substr(stamp, 1, %1) AS k, AVG(value), MIN(value), MAX(value) "
                                    "FROM zelk_temperature WHERE controller_id = ? AND stamp >= ? AND "
                                    "stamp <= ? GROUP BY k ORDER BY k")
                         .arg(hourly ? 13 : 10),
                     {id, p.firstStamp, p.lastStamp});
    TempRecord r;
    r.range = tempRangeLetter(hourly);
    QHash<QString, int> dayIndex; // day key -> index of its mean
    while (q.next()) {
        if (!hourly) dayIndex.insert(q.value(0).toString(), int(r.values.size()));
        r.labels << tempLabel(q.value(0).toString(), hourly);
        const auto value = [&](int col) {
            return q.value(col).isNull() ? kAbsentTemp : q.value(col).toDouble();
        };
        r.values.push_back(value(1));
        if (!hourly) {
            r.mins.push_back(value(2));
            r.maxs.push_back(value(3));
        }
    }
    if (r.labels.isEmpty()) return std::nullopt;
    if (!hourly && hoursBehindDays) loadHoursBehindDays(t, id, p, dayIndex, r);
    r.total = qint32(r.labels.size());
    return r;
}

// Events newest first, as the log keeps them; those without a time belong to no period.
LogRecord loadEvents(const Txn& t, qint64 id, const Period& p) {
    LogRecord log;
    {
        // Room for all of them at once: growing by doubling would hold two copies at its peak.
        Rows n =
            t.query(QStringLiteral("SELECT COUNT(*) FROM zelk_event WHERE controller_id = ? AND stamp >= ? "
                                   "AND stamp <= ?"),
                    {id, p.firstStamp, p.lastStamp});
        if (n.next()) log.events.reserve(size_t(std::max<qint64>(0, n.value(0).toLongLong())));
    }
    Rows q = t.query(QStringLiteral("SELECT stamp, time_text, message, category FROM zelk_event WHERE "
                                    "controller_id = ? AND stamp >= ? AND stamp <= ? ORDER BY stamp DESC"),
                     {id, p.firstStamp, p.lastStamp});
    // A controller logs few different texts many times over: each is kept once.
    KatPool categories, texts;
    while (q.next()) {
        EventRecord e;
        e.Zeit = fromArchiveStamp(q.value(0).toString());
        e.ZeitText = q.value(1).toString();
        e.Text = texts.intern(q.value(2).toString());
        e.Kat = categories.intern(q.value(3).toString());
        log.events.push_back(std::move(e));
    }
    log.total = qint32(log.events.size());
    return log;
}

// The same rows in the same order as loadEvents, only their categories, none of them kept: a
// category's first row there is its first here. A row that repeats the category before it needs
// no lookup.
Archive::EventTally tallyEvents(const Txn& t, qint64 id, const Period& p) {
    Rows q = t.query(QStringLiteral("SELECT category FROM zelk_event WHERE controller_id = ? AND stamp >= ? "
                                    "AND stamp <= ? ORDER BY stamp DESC"),
                     {id, p.firstStamp, p.lastStamp});
    Archive::EventTally tally;
    QHash<QString, size_t> seen;
    QString previous;
    size_t at = 0;
    while (q.next()) {
        const QString category = q.value(0).toString();
        if (tally.count++ == 0 || category != previous) {
            const auto it = seen.constFind(category);
            if (it != seen.constEnd()) {
                at = it.value();
            } else {
                at = tally.categories.size();
                seen.insert(category, at);
                tally.categories.emplace_back(category, 0);
            }
            previous = category;
        }
        ++tally.categories[at].second;
    }
    return tally;
}

std::vector<ArchiveGap> loadGaps(const Txn& t, qint64 id, const Period& p) {
    Rows q = t.query(QStringLiteral("SELECT after_stamp, before_stamp FROM zelk_gap WHERE controller_id = ? "
                                    "AND before_stamp >= ? AND after_stamp <= ? ORDER BY after_stamp"),
                     {id, p.firstStamp, p.lastStamp});
    std::vector<ArchiveGap> gaps;
    while (q.next())
        gaps.push_back(
            ArchiveGap{fromArchiveStamp(q.value(0).toString()), fromArchiveStamp(q.value(1).toString())});
    return gaps;
}

} // namespace

Archive::Loaded Archive::load(const QString& name, const QDate& from, const QDate& to,
                              const Reading& reading) const {
    if (!from.isValid() || !to.isValid() || from > to)
        fail(QStringLiteral("Der Zeitraum muss ein gültiges Anfangs- und Enddatum haben, der Anfang nicht "
                            "nach dem Ende."),
             QString());
    const Busy busy(*m_guard);
    const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const OnError onError = [this](const QSqlError& e) {
        failOn(QStringLiteral("Das Archiv lässt sich nicht lesen."), e);
    };
    const Txn t{*m_guard, db, onError};
    Loaded out;
    out.grain = grainFor(from, to);
    qint64 id = 0;
    {
        Rows q = t.query(QStringLiteral("SELECT id, name FROM zelk_controller WHERE name = ?"), {name});
        if (!q.next()) {
            QStringList known;
            Rows all = t.query(QStringLiteral("SELECT name FROM zelk_controller ORDER BY name"));
            while (all.next())
                known << QStringLiteral("„%1“").arg(all.value(0).toString());
            fail(QStringLiteral("Im Archiv gibt es keine Steuerung „%1“.").arg(name),
                 known.isEmpty() ? QStringLiteral("Das Archiv ist leer.")
                                 : QStringLiteral("Bekannt: %1").arg(known.join(QStringLiteral(", "))));
        }
        id = q.value(0).toLongLong();
        out.session.name = q.value(1).toString();
    }
    {
        Rows q = t.query(QStringLiteral("SELECT address FROM zelk_address WHERE controller_id = ? ORDER BY "
                                        "last_seen DESC, address"),
                         {id});
        if (q.next()) out.session.host = q.value(0).toString();
    }
    Period p;
    p.firstDay = archiveDay(from);
    p.lastDay = archiveDay(to);
    p.firstStamp = p.firstDay + QStringLiteral(" 00:00:00");
    p.lastStamp = p.lastDay + QStringLiteral(" 23:59:59");
    out.session.data.spuel = loadRinses(t, id, p, out.grain.rinse);
    out.session.data.temp = loadTemperatures(t, id, p, out.grain.hourlyTemps, reading.hoursBehindDays);
    if (reading.events == Events::Tally)
        out.tally = tallyEvents(t, id, p);
    else
        out.session.data.log = loadEvents(t, id, p);
    out.gaps = loadGaps(t, id, p);
    return out;
}

} // namespace zelk
