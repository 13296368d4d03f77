#include "archive/archive.h"

#include "core/errors.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <utility>

namespace zelk {

namespace {

const QString kVersionTable = QStringLiteral("zelk_archiv");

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
};

QAtomicInt g_connections;

// Rows of one INSERT on PostgreSQL: 2,500 bound values, far below its limit of 65,535.
constexpr size_t kEventRowsPerInsert = 500;

QVariant nullText() {
    return QVariant(QMetaType::fromType<QString>());
}

} // namespace

int currentArchiveVersion() {
    return int(kMigrations.size());
}

void Archive::fail(const QString& what, const QString& detail) const {
    QString text = QStringLiteral("Archiv „%1“: %2").arg(m_target.display(), what);
    if (!detail.trimmed().isEmpty()) text += QLatin1Char('\n') + detail.trimmed();
    ZELK_FAIL(text);
}

namespace {

// Every value goes in as a bound parameter.
QSqlQuery run(const QSqlDatabase& db, const QString& sql, const QVariantList& values,
              const std::function<void(const QSqlError&)>& onError) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // PostgreSQL prepares no DDL; a text without values has nothing to bind.
    if (values.isEmpty()) {
        if (!q.exec(sql)) onError(q.lastError());
        return q;
    }
    if (!q.prepare(sql)) onError(q.lastError());
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values.at(i));
    if (!q.exec()) onError(q.lastError());
    return q;
}

// Another writer held its lock longer than this one waits: SQLITE_BUSY, or PostgreSQL's
// lock_not_available after lock_timeout.
bool isBusy(const QSqlError& e) {
    const QString code = e.nativeErrorCode();
    return code == QLatin1String("5") || code == QLatin1String("55P03");
}

// BEGIN, COMMIT: statements PostgreSQL does not prepare.
void control(const QSqlDatabase& db, const QString& sql,
             const std::function<void(const QSqlError&)>& onError) {
    QSqlQuery q(db);
    if (!q.exec(sql)) onError(q.lastError());
}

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
    : m_target(target), m_waitMs(waitMs),
      m_connection(QStringLiteral("zelk-archiv-%1").arg(g_connections.fetchAndAddOrdered(1))) {
    const bool sqlite = m_target.engine == ArchiveTarget::Engine::Sqlite;
    const QString driver = sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
    if (!QSqlDatabase::isDriverAvailable(driver))
        fail(QStringLiteral("Der Datenbanktreiber %1 fehlt (Debian-Paket %2).")
                 .arg(driver,
                      sqlite ? QStringLiteral("libqt6sql6-sqlite") : QStringLiteral("libqt6sql6-psql")),
             QString());
    if (sqlite) checkSqliteFile();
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
        db.setConnectOptions(QStringLiteral("connect_timeout=10"));
    }
    if (!db.open()) fail(QStringLiteral("Das Archiv lässt sich nicht öffnen."), db.lastError().text());
    if (!sqlite)
        control(db, QStringLiteral("SET lock_timeout = %1").arg(m_waitMs), [this](const QSqlError& e) {
            fail(QStringLiteral("Das Archiv lässt sich nicht öffnen."), e.text());
        });
    migrate();
}

Archive::~Archive() {
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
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

int Archive::schemaVersion() const {
    const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q = run(db, QStringLiteral("SELECT version FROM zelk_archiv"), {}, [this](const QSqlError& e) {
        fail(QStringLiteral("Die Version des Archivs lässt sich nicht lesen."), e.text());
    });
    return q.next() ? q.value(0).toInt() : 0;
}

void Archive::migrate() {
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const bool sqlite = m_target.engine == ArchiveTarget::Engine::Sqlite;
    // Only reads until the file has shown that it is an archive, or an empty database.
    const QString listTables =
        sqlite ? QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")
               : QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = "
                                "current_schema()");
    QStringList tables;
    {
        QSqlQuery q = run(db, listTables, {}, [this, sqlite](const QSqlError& e) {
            fail(sqlite ? QStringLiteral("Die Datei ist beschädigt oder keine SQLite-Datenbank. Sie bleibt "
                                         "unverändert; bitte eine andere Datei angeben.")
                        : QStringLiteral("Die Tabellen der Datenbank lassen sich nicht lesen."),
                 e.text());
        });
        while (q.next())
            tables << q.value(0).toString();
    }
    int version = 0;
    if (tables.contains(kVersionTable)) {
        version = schemaVersion();
        if (version > currentArchiveVersion())
            fail(QStringLiteral("Das Archiv hat Version %1; dieses Programm kennt nur bis Version %2. Bitte "
                                "Zelk-Statistik aktualisieren.")
                     .arg(version)
                     .arg(currentArchiveVersion()),
                 QString());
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
    control(db, sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"), onError);
    try {
        // Two programs meeting a new archive: the second waits here, then sees the first one's tables.
        if (!sqlite)
            run(db, QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {qint64(0x5a656c6b)}, onError);
        {
            QSqlQuery q = run(db, listTables, {}, onError);
            tables.clear();
            while (q.next())
                tables << q.value(0).toString();
        }
        if (!tables.contains(kVersionTable)) {
            run(db, QStringLiteral("CREATE TABLE zelk_archiv (version INTEGER NOT NULL)"), {}, onError);
            run(db, QStringLiteral("INSERT INTO zelk_archiv (version) VALUES (0)"), {}, onError);
        } else {
            version = schemaVersion();
        }
        for (int v = version; v < currentArchiveVersion(); ++v) {
            for (const QString& sql : kMigrations.at(v))
                run(db, sql, {}, onError);
            run(db, QStringLiteral("UPDATE zelk_archiv SET version = ?"), {v + 1}, onError);
        }
        control(db, QStringLiteral("COMMIT"), onError);
    } catch (...) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

MergeResult Archive::merge(const Session& session, const QDateTime& retrieval) {
    if (session.name.trimmed().isEmpty())
        fail(QStringLiteral("Ohne Namen der Steuerung kann nichts archiviert werden."), QString());
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const bool sqlite = m_target.engine == ArchiveTarget::Engine::Sqlite;
    const auto onError = [this](const QSqlError& e) {
        if (isBusy(e))
            fail(QStringLiteral("Ein anderes Programm schreibt gerade in das Archiv; nach %1 s Warten "
                                "aufgegeben. Das Archiv bleibt, wie es war; bitte später erneut versuchen.")
                     .arg(QString::number(m_waitMs / 1000.0, 'g', 3)
                              .replace(QLatin1Char('.'), QLatin1Char(','))),
                 e.text());
        fail(QStringLiteral("Das Archiv lässt sich nicht schreiben; es bleibt, wie es war."), e.text());
    };
    const auto step = [this](const char* name) {
        if (m_hook) m_hook(name);
    };
    const QString fetched = archiveStamp(retrieval);
    const PlacedLoad placed = placeLoad(session.data, retrieval);
    MergeResult result;
    result.notArchived = placed.notArchived;

    // SQLite takes the write lock at once, so two writers queue instead of failing midway.
    control(db, sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"), onError);
    try {
        step("controller");
        qint64 id = 0;
        std::optional<int> previousTotal;
        {
            QSqlQuery q = run(db, QStringLiteral("SELECT id, log_total FROM zelk_controller WHERE name = ?"),
                              {session.name}, onError);
            if (q.next()) {
                id = q.value(0).toLongLong();
                if (!q.value(1).isNull()) previousTotal = q.value(1).toInt();
            }
        }
        if (id == 0 && !sqlite) {
            // Two programs adding the same new controller would pick the same id: the second
            // waits for the first one's commit here and then finds its row.
            run(db, QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {qint64(0x5a656c6c)}, onError);
            QSqlQuery q = run(db, QStringLiteral("SELECT id, log_total FROM zelk_controller WHERE name = ?"),
                              {session.name}, onError);
            if (q.next()) {
                id = q.value(0).toLongLong();
                if (!q.value(1).isNull()) previousTotal = q.value(1).toInt();
            }
        }
        if (id == 0) {
            QSqlQuery q =
                run(db, QStringLiteral("SELECT COALESCE(MAX(id), 0) + 1 FROM zelk_controller"), {}, onError);
            id = q.next() ? q.value(0).toLongLong() : 1;
            run(db, QStringLiteral("INSERT INTO zelk_controller (id, name) VALUES (?, ?)"),
                {id, session.name}, onError);
        }
        if (!sqlite) {
            // Merges of one controller take turns.
            run(db, QStringLiteral("SELECT id FROM zelk_controller WHERE id = ? FOR UPDATE"), {id}, onError);
        }
        if (!session.host.isEmpty())
            run(db,
                QStringLiteral(
                    "INSERT INTO zelk_address (controller_id, address, first_seen, last_seen) VALUES "
                    "(?, ?, ?, ?) ON CONFLICT (controller_id, address) DO UPDATE SET last_seen = "
                    "excluded.last_seen"),
                {id, session.host, fetched, fetched}, onError);

        if (const auto& log = session.data.log) {
            step("events");
            std::optional<QDateTime> newest;
            {
                QSqlQuery q =
                    run(db, QStringLiteral("SELECT MAX(stamp) FROM zelk_event WHERE controller_id = ?"), {id},
                        onError);
                if (q.next() && !q.value(0).isNull()) newest = fromArchiveStamp(q.value(0).toString());
            }
            if (const auto gap = findGap(*log, newest, previousTotal)) {
                run(db,
                    QStringLiteral(
                        "INSERT INTO zelk_gap (controller_id, after_stamp, before_stamp, found) VALUES "
                        "(?, ?, ?, ?) ON CONFLICT DO NOTHING"),
                    {id, archiveStamp(gap->after), archiveStamp(gap->before), fetched}, onError);
                result.gaps.push_back(*gap);
            }
            // Only the archived events the load could repeat: its time span and those without time.
            QString first, last;
            for (const EventRecord& e : log->events) {
                if (!e.hasTime()) continue;
                const QString s = archiveStamp(e.Zeit);
                if (first.isEmpty() || s < first) first = s;
                if (last.isEmpty() || s > last) last = s;
            }
            QHash<EventKey, int> archived;
            if (!first.isEmpty()) {
                QSqlQuery q =
                    run(db,
                        QStringLiteral("SELECT stamp, message FROM zelk_event WHERE controller_id = ? AND "
                                       "stamp >= ? AND stamp <= ?"),
                        {id, first, last}, onError);
                while (q.next())
                    ++archived[EventKey(q.value(0).toString(), q.value(1).toString())];
            }
            {
                QSqlQuery q =
                    run(db,
                        QStringLiteral("SELECT time_text, message FROM zelk_event WHERE controller_id = ? "
                                       "AND stamp IS NULL"),
                        {id}, onError);
                while (q.next())
                    ++archived[EventKey(QLatin1Char('?') + q.value(0).toString(), q.value(1).toString())];
            }
            const auto fresh = newEvents(log->events, archived);
            // SQLite writes a prepared row in microseconds; a server pays a round trip per
            // statement, so it gets many rows per statement, still every value bound.
            const size_t perStatement = sqlite ? 1 : kEventRowsPerInsert;
            QSqlQuery insert(db);
            size_t prepared = 0;
            for (size_t at = 0; at < fresh.size(); at += perStatement) {
                const size_t rows = std::min(perStatement, fresh.size() - at);
                if (rows != prepared) {
                    QStringList tuples;
                    for (size_t i = 0; i < rows; ++i)
                        tuples << QStringLiteral("(?, ?, ?, ?, ?)");
                    if (!insert.prepare(
                            QStringLiteral("INSERT INTO zelk_event (controller_id, stamp, time_text, "
                                           "message, category) VALUES ") +
                            tuples.join(QStringLiteral(", "))))
                        onError(insert.lastError());
                    prepared = rows;
                }
                int col = 0;
                for (size_t i = at; i < at + rows; ++i) {
                    const EventRecord* e = fresh[i];
                    insert.bindValue(col++, id);
                    insert.bindValue(col++, e->hasTime() ? QVariant(archiveStamp(e->Zeit)) : nullText());
                    insert.bindValue(col++, e->ZeitText);
                    insert.bindValue(col++, e->Text);
                    insert.bindValue(col++, e->Kat);
                }
                if (!insert.exec()) onError(insert.lastError());
            }
            result.events = int(fresh.size());
            run(db, QStringLiteral("UPDATE zelk_controller SET log_total = ? WHERE id = ?"), {log->total, id},
                onError);
        }

        if (!placed.rinse.empty()) {
            step("rinse");
            const auto [first, last] =
                keySpan(placed.rinse, [](const RinseDay& d) { return archiveDay(d.day); });
            QHash<QString, Stored> stored;
            QSqlQuery q = run(db,
                              QStringLiteral("SELECT day, count, secs, fetched FROM zelk_rinse_day WHERE "
                                             "controller_id = ? AND day >= ? AND day <= ?"),
                              {id, first, last}, onError);
            while (q.next())
                stored.insert(q.value(0).toString(), Stored{q.value(3).toString(), q.value(1).toDouble(),
                                                            q.value(2).toDouble(), true});
            const auto write = rinseToWrite(placed.rinse, stored, fetched);
            QSqlQuery upsert(db);
            if (!upsert.prepare(
                    QStringLiteral("INSERT INTO zelk_rinse_day (controller_id, day, count, secs, fetched) "
                                   "VALUES (?, ?, ?, ?, ?) ON CONFLICT (controller_id, day) DO UPDATE "
                                   "SET count = excluded.count, secs = excluded.secs, fetched = "
                                   "excluded.fetched")))
                onError(upsert.lastError());
            for (const RinseDay& d : write) {
                upsert.bindValue(0, id);
                upsert.bindValue(1, archiveDay(d.day));
                upsert.bindValue(2, d.count);
                upsert.bindValue(3, d.secs);
                upsert.bindValue(4, fetched);
                if (!upsert.exec()) onError(upsert.lastError());
            }
            result.rinseDays = int(write.size());
        }

        if (!placed.temps.empty()) {
            step("temperatures");
            const auto [first, last] =
                keySpan(placed.temps, [](const TempReading& t) { return archiveStamp(t.at); });
            QHash<QString, Stored> stored;
            QSqlQuery q = run(db,
                              QStringLiteral("SELECT stamp, value, fetched FROM zelk_temperature WHERE "
                                             "controller_id = ? AND stamp >= ? AND stamp <= ?"),
                              {id, first, last}, onError);
            while (q.next())
                stored.insert(q.value(0).toString(),
                              Stored{q.value(2).toString(), q.value(1).toDouble(), 0, !q.value(1).isNull()});
            const auto write = tempsToWrite(placed.temps, stored, fetched);
            QSqlQuery upsert(db);
            if (!upsert.prepare(
                    QStringLiteral("INSERT INTO zelk_temperature (controller_id, stamp, value, fetched) "
                                   "VALUES (?, ?, ?, ?) ON CONFLICT (controller_id, stamp) DO UPDATE SET "
                                   "value = excluded.value, fetched = excluded.fetched")))
                onError(upsert.lastError());
            for (const TempReading& t : write) {
                upsert.bindValue(0, id);
                upsert.bindValue(1, archiveStamp(t.at));
                upsert.bindValue(2, t.value ? QVariant(*t.value) : QVariant(QMetaType::fromType<double>()));
                upsert.bindValue(3, fetched);
                if (!upsert.exec()) onError(upsert.lastError());
            }
            result.temperatures = int(write.size());
        }
        step("commit");
        control(db, QStringLiteral("COMMIT"), onError);
    } catch (...) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
    return result;
}

std::vector<Archive::Known> Archive::controllers() const {
    const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const auto onError = [this](const QSqlError& e) {
        fail(QStringLiteral("Das Archiv lässt sich nicht lesen."), e.text());
    };
    std::vector<Known> out;
    QHash<qint64, size_t> at;
    {
        QSqlQuery q =
            run(db, QStringLiteral("SELECT id, name FROM zelk_controller ORDER BY name"), {}, onError);
        while (q.next()) {
            at.insert(q.value(0).toLongLong(), out.size());
            out.push_back({q.value(1).toString(), {}, {}});
        }
    }
    // Days of the stamps ("yyyy-MM-dd ...") and day keys alike: their first ten characters.
    const QString spans[] = {
        QStringLiteral("SELECT controller_id, MIN(stamp), MAX(stamp) FROM zelk_event WHERE stamp IS NOT "
                       "NULL GROUP BY controller_id"),
        QStringLiteral("SELECT controller_id, MIN(day), MAX(day) FROM zelk_rinse_day GROUP BY controller_id"),
        QStringLiteral("SELECT controller_id, MIN(stamp), MAX(stamp) FROM zelk_temperature GROUP BY "
                       "controller_id"),
    };
    for (const QString& sql : spans) {
        QSqlQuery q = run(db, sql, {}, onError);
        while (q.next()) {
            const auto it = at.constFind(q.value(0).toLongLong());
            if (it == at.constEnd()) continue;
            Known& k = out[*it];
            const QDate first = QDate::fromString(q.value(1).toString().left(10), Qt::ISODate);
            const QDate last = QDate::fromString(q.value(2).toString().left(10), Qt::ISODate);
            if (first.isValid() && (!k.first.isValid() || first < k.first)) k.first = first;
            if (last.isValid() && (!k.last.isValid() || last > k.last)) k.last = last;
        }
    }
    return out;
}

Archive::Loaded Archive::load(const QString& name, const QDate& from, const QDate& to) const {
    if (!from.isValid() || !to.isValid() || from > to)
        fail(QStringLiteral("Der Zeitraum muss ein gültiges Anfangs- und Enddatum haben, der Anfang nicht "
                            "nach dem Ende."),
             QString());
    const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const auto onError = [this](const QSqlError& e) {
        fail(QStringLiteral("Das Archiv lässt sich nicht lesen."), e.text());
    };
    Loaded out;
    out.grain = grainFor(from, to);
    qint64 id = 0;
    {
        QSqlQuery q =
            run(db, QStringLiteral("SELECT id, name FROM zelk_controller WHERE name = ?"), {name}, onError);
        if (!q.next()) {
            QStringList known;
            QSqlQuery all =
                run(db, QStringLiteral("SELECT name FROM zelk_controller ORDER BY name"), {}, onError);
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
        QSqlQuery q = run(db,
                          QStringLiteral("SELECT address FROM zelk_address WHERE controller_id = ? ORDER BY "
                                         "last_seen DESC, address"),
                          {id}, onError);
        if (q.next()) out.session.host = q.value(0).toString();
    }
    const QString firstDay = archiveDay(from), lastDay = archiveDay(to);
    const QString firstStamp = firstDay + QStringLiteral(" 00:00:00"),
                  lastStamp = lastDay + QStringLiteral(" 23:59:59");

    // Rinses: the day key cut to the month or the year, summed by the database.
    {
        const int keyLength = out.grain.rinse == RinsePeriod::Year    ? 4
                              : out.grain.rinse == RinsePeriod::Month ? 7
                                                                      : 10;
        QSqlQuery q = run(db,
                          QStringLiteral("SELECT substr(day, 1, %1) AS k, SUM(count), SUM(secs) FROM "
                                         "zelk_rinse_day WHERE controller_id = ? AND day >= ? AND day <= ? "
                                         "GROUP BY k ORDER BY k")
                              .arg(keyLength),
                          {id, firstDay, lastDay}, onError);
        RinseRecord r;
        r.mode = periodLetter(out.grain.rinse);
        while (q.next()) {
            r.labels << rinseLabel(q.value(0).toString(), out.grain.rinse);
            r.counts.push_back(q.value(1).toDouble());
            r.secs.push_back(q.value(2).toDouble());
        }
        r.total = qint32(r.labels.size());
        if (!r.labels.isEmpty()) out.session.data.spuel = std::move(r);
    }
    // Temperatures: per hour or per day; an hour or day without any reading stays absent.
    {
        const bool hourly = out.grain.hourlyTemps;
        QSqlQuery q =
            run(db,
                QStringLiteral("SELECT substr(stamp, 1, %1) AS k, AVG(value), MIN(value), MAX(value) "
                               "FROM zelk_temperature WHERE controller_id = ? AND stamp >= ? AND "
                               "stamp <= ? GROUP BY k ORDER BY k")
                    .arg(hourly ? 13 : 10),
                {id, firstStamp, lastStamp}, onError);
        TempRecord t;
        t.range = tempRangeLetter(hourly);
        QHash<QString, int> dayIndex; // day key -> index of its mean
        while (q.next()) {
            if (!hourly) dayIndex.insert(q.value(0).toString(), int(t.values.size()));
            t.labels << tempLabel(q.value(0).toString(), hourly);
            const auto value = [&](int col) {
                return q.value(col).isNull() ? kAbsentTemp : q.value(col).toDouble();
            };
            t.values.push_back(value(1));
            if (!hourly) {
                t.mins.push_back(value(2));
                t.maxs.push_back(value(3));
            }
        }
        // Daily means hide short excursions: the limit checks get the hourly readings behind them.
        if (!hourly && !t.labels.isEmpty()) {
            QSqlQuery h =
                run(db,
                    QStringLiteral("SELECT substr(stamp, 1, 13) AS k, AVG(value) FROM zelk_temperature "
                                   "WHERE controller_id = ? AND stamp >= ? AND stamp <= ? GROUP BY k "
                                   "ORDER BY k"),
                    {id, firstStamp, lastStamp}, onError);
            while (h.next()) {
                const QString key = h.value(0).toString();
                t.hourLabels << tempLabel(key, true);
                t.hourValues.push_back(h.value(1).isNull() ? kAbsentTemp : h.value(1).toDouble());
                t.hourDay.push_back(dayIndex.value(key.left(10), 0));
            }
        }
        t.total = qint32(t.labels.size());
        if (!t.labels.isEmpty()) out.session.data.temp = std::move(t);
    }
    // Events newest first, as the log keeps them; those without a time belong to no period.
    {
        QSqlQuery q =
            run(db,
                QStringLiteral("SELECT stamp, time_text, message, category FROM zelk_event WHERE "
                               "controller_id = ? AND stamp >= ? AND stamp <= ? ORDER BY stamp DESC"),
                {id, firstStamp, lastStamp}, onError);
        LogRecord log;
        KatPool pool;
        while (q.next()) {
            EventRecord e;
            e.Zeit = fromArchiveStamp(q.value(0).toString());
            e.ZeitText = q.value(1).toString();
            e.Text = q.value(2).toString();
            e.Kat = pool.intern(q.value(3).toString());
            log.events.push_back(std::move(e));
        }
        log.total = qint32(log.events.size());
        out.session.data.log = std::move(log);
    }
    {
        QSqlQuery q =
            run(db,
                QStringLiteral("SELECT after_stamp, before_stamp FROM zelk_gap WHERE controller_id = ? "
                               "AND before_stamp >= ? AND after_stamp <= ? ORDER BY after_stamp"),
                {id, firstStamp, lastStamp}, onError);
        while (q.next())
            out.gaps.push_back(
                ArchiveGap{fromArchiveStamp(q.value(0).toString()), fromArchiveStamp(q.value(1).toString())});
    }
    return out;
}

} // namespace zelk
