// The window's archive: merged after a load off the window's thread, switched and aimed in its
// settings dialog, read back with "Aus Archiv laden..." like a load, gaps shown; scripted dialogs
// and a simulated controller on loopback.
#include "archive/archive.h"
#include "charts/logo.h"
#include "charts/palette.h"
#include "core/console.h"
#include "core/errors.h"
#include "files/archivesettings.h"
#include "files/session.h"
#include "net/client.h"
#include "support/testmain.h"
#include "support/userfolders.h"
#include "support/widgettest.h"
#include "tools/zelk-sim/simcontroller.h"
#include "ui/archivedialogs.h"
#include "ui/dialogs.h"
#include "ui/eventtablemodel.h"
#include "ui/loadcontroller.h"
#include "ui/logpage.h"
#include "ui/window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace zelk;
using sim::SimController;
using sim::SimOptions;
using test::child;
using test::text;

namespace {

struct Script : WindowDialogs {
    QStringList warnings, savePaths;
    std::optional<ArchiveSettings> settingsAnswer;
    std::optional<ArchivePick> pickAnswer;
    std::vector<ArchiveChoice> offered;
    int picks = 0;
    QString askSavePath(const QString&, const QString&, const QString&) override {
        return savePaths.isEmpty() ? QString() : savePaths.takeFirst();
    }
    QStringList askOpenPaths(const QString&, const QString&) override { return {}; }
    QString askFolder(const QString&) override { return {}; }
    void warn(const QString& t) override { warnings << t; }
    void plain(const QString& t) override { warnings << t; }
    std::optional<TempLimit> askCustomLimit(const TempLimit&) override { return std::nullopt; }
    void printPreview(const std::function<void(QPrinter&)>&) override {}
    std::optional<ArchiveSettings> askArchiveSettings(const ArchiveSettings&) override {
        return settingsAnswer;
    }
    std::optional<ArchivePick> askArchivePeriod(const std::vector<ArchiveChoice>& known) override {
        offered = known;
        ++picks;
        return pickAnswer;
    }
    std::optional<PlantEntry> askPlantEntry(const QString&, const PlantEntry&) override {
        return std::nullopt;
    }
    bool confirm(const QString&, const QString&) override { return false; }
};

QDateTime at(const QString& t) {
    QDateTime d = QDateTime::fromString(t, QStringLiteral("dd.MM.yyyy HH:mm"));
    d.setTimeSpec(Qt::UTC);
    return d;
}

Session logSession(const QString& name, const QStringList& events, int total) {
    Session s;
    s.name = name;
    s.host = QStringLiteral("127.0.0.1:8080");
    LogRecord log;
    for (const QString& e : events)
        log.events.push_back(makeEvent(e.section('|', 0, 0), e.section('|', 1)));
    log.total = total;
    s.data.log = log;
    return s;
}

int eventsIn(const QString& file, const QString& name) {
    Archive a(parseArchiveTarget(file));
    const auto l = a.load(name, QDate(2000, 1, 1), QDate(2100, 1, 1));
    return l.session.data.log ? int(l.session.data.log->events.size()) : -1;
}

} // namespace

class TestArchiveWindow : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    ControllerClient m_http{3000};
    Script* m_dlg = nullptr;

    std::unique_ptr<MainWindow> makeWindow() {
        Params p;
        p.Netz = QStringLiteral("127.0.0.1/30");
        auto d = std::make_unique<Script>();
        m_dlg = d.get();
        auto w = std::make_unique<MainWindow>(p, m_http, std::move(d));
        w->setAutoStart(false);
        w->start();
        return w;
    }
    // A load runs beside the window: wait for its end and stop right there, before the
    // archive's line that follows it is shown.
    void loadFrom(MainWindow* w, const QString& host) {
        child<QLineEdit>(w, "tbHost")->setText(host);
        LoadController* loads = w->loadController();
        QEventLoop loop;
        QObject::connect(loads, &LoadController::busyChanged, &loop, [&loop](bool busy) {
            if (!busy) loop.quit();
        });
        QTimer::singleShot(15000, &loop, &QEventLoop::quit);
        child<QPushButton>(w, "btLoad")->click();
        if (loads->busy()) loop.exec();
        QVERIFY(!loads->busy());
    }
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QString defaultFile() const { return defaultArchiveFile(); }

private slots:
    void initTestCase() {
        // Never the real home: settings and the default archive below this folder.
        const test::UserFolders folders =
            test::useOwnUserFolders(m_home.filePath("config"), m_home.filePath("data"));
        QVERIFY(defaultArchiveFile().startsWith(folders.data + '/'));
        createPalette();
        loadLogo();
    }
    void init() {
        m_http.resetQuitting();
        QFile::remove(archiveSettingsFile());
        QFile::remove(defaultFile());
    }

    // After every controller load the session goes into the archive unless it is switched off;
    // a broken archive or settings file never fails the load, the status line says what happened.
    void archivesAfterLoad_data() {
        QTest::addColumn<QByteArray>("settings"); // archiv.json; empty: none
        QTest::addColumn<QByteArray>("foreign");  // bytes of the target file before the load
        QTest::addColumn<QString>("atStart");     // status line before any load
        QTest::addColumn<QString>("first");       // status line after the first load's merge
        QTest::addColumn<QString>("second");      // ... and after loading again
        QTest::addColumn<int>("archived");        // events in the default file afterwards (-1: no file)
        QTest::newRow("on by default") << QByteArray() << QByteArray() << "Bereit."
                                       << "Archiv: 1000 neue Einträge"
                                       << "Archiv: 0 neue Einträge" << 1000;
        QTest::newRow("switched off") << QByteArray(R"({"archivieren": false})") << QByteArray() << "Bereit."
                                      << "Zelk-Control Sim: Daten geladen (1000 Log-Einträge)"
                                      << "Zelk-Control Sim: Daten geladen (1000 Log-Einträge)" << -1;
        QTest::newRow("broken settings file")
            << QByteArray("{\"archivieren\": ") << QByteArray()
            << "Archiv-Einstellungen nicht lesbar (kein gültiges JSON), Vorgaben gelten"
            << "Archiv: 1000 neue Einträge"
            << "Archiv: 0 neue Einträge" << 1000;
        QTest::newRow("foreign file as archive")
            << QByteArray() << QByteArray("name;wert\n") << "Bereit."
            << "Die Datei ist keine SQLite-Datenbank, also kein Archiv von Zelk-Statistik"
            << "Die Datei ist keine SQLite-Datenbank, also kein Archiv von Zelk-Statistik" << -2;
    }
    void archivesAfterLoad() {
        QFETCH(QByteArray, settings);
        QFETCH(QByteArray, foreign);
        QFETCH(QString, atStart);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(int, archived);
        if (!settings.isEmpty()) writeFile(archiveSettingsFile(), settings);
        if (!foreign.isEmpty()) writeFile(defaultFile(), foreign);
        SimController sim;
        QVERIFY(sim.listen());
        auto w = makeWindow();
        QVERIFY2(text(w.get(), "sl").startsWith(atStart), qPrintable(text(w.get(), "sl")));
        for (const QString& want : {first, second}) {
            loadFrom(w.get(), sim.hostPort());
            // The load shows whatever the archive does.
            QCOMPARE(w->eventModel()->rowCount(), 1000);
            w->waitForArchive();
            QVERIFY2(text(w.get(), "sl").contains(want), qPrintable(text(w.get(), "sl")));
        }
        QVERIFY(m_dlg->warnings.isEmpty());
        if (archived == -1) QVERIFY(!QFile::exists(defaultFile()));
        if (archived >= 0) QCOMPARE(eventsIn(defaultFile(), "Zelk-Control Sim"), archived);
        if (!foreign.isEmpty()) {
            // never overwritten
            QFile f(defaultFile());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), foreign);
        }
    }

    // Closing the window right after a load waits for its merge: the archive holds it all. (The
    // wait is made long here: a slow test machine must not turn it into a stop.)
    void closeWaitsForMerge() {
        SimOptions o;
        o.logSize = 5000;
        SimController sim(o);
        QVERIFY(sim.listen());
        auto w = makeWindow();
        w->setQuitHook([] {});
        w->setArchiveCloseWait(120 * 1000);
        child<QSpinBox>(w.get(), "nuLog")->setValue(5000);
        loadFrom(w.get(), sim.hostPort());
        QCOMPARE(w->eventModel()->rowCount(), 5000);
        w->close();
        w.reset();
        QCOMPARE(eventsIn(defaultFile(), "Zelk-Control Sim"), 5000);
    }

    // A merge that cannot go on (another program holds the archive) does not hold the close up
    // for its whole wait: after a few seconds it is asked to stop and rolls back.
    void closeBreaksOffAWaitingMerge() {
        {
            Archive a(parseArchiveTarget(defaultFile()));
            a.merge(logSession("Zelk-Control Sim", {"12.03.2020 10:00:00|Alt"}, 1), at("12.03.2020 11:00"));
        }
        SimController sim;
        QVERIFY(sim.listen());
        auto w = makeWindow();
        w->setQuitHook([] {});
        // Well within the merge's own wait for the lock, also on a slow machine.
        w->setArchiveCloseWait(500);
        {
            QSqlDatabase holder =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
            holder.setDatabaseName(defaultFile());
            QVERIFY(holder.open());
            QSqlQuery q(holder);
            QVERIFY(q.exec(QStringLiteral("BEGIN IMMEDIATE")));
            loadFrom(w.get(), sim.hostPort());
            w->close();
            w->waitForArchive();
            QVERIFY(q.exec(QStringLiteral("ROLLBACK")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        QVERIFY2(text(w.get(), "sl")
                     .contains("Abgebrochen, weil das Programm beendet wird. Das Archiv bleibt, wie "
                               "es war."),
                 qPrintable(text(w.get(), "sl")));
        QCOMPARE(eventsIn(defaultFile(), "Zelk-Control Sim"), 1);
    }

    // A load whose oldest event is newer than the archive's newest, with entries dropped: the
    // gap shows in the status line, in red, without a box.
    void gapAfterLoad() {
        {
            Archive a(parseArchiveTarget(defaultFile()));
            a.merge(logSession("Zelk-Control Sim", {"12.03.2020 10:00:00|Alt"}, 1), at("12.03.2020 11:00"));
        }
        SimController sim;
        QVERIFY(sim.listen());
        auto w = makeWindow();
        loadFrom(w.get(), sim.hostPort());
        w->waitForArchive();
        const QString status = text(w.get(), "sl");
        QVERIFY2(status.startsWith("Archiv: 1000 neue Einträge – Lücke im Archiv: Einträge zwischen "
                                   "12.03.2020 10:00 und "),
                 qPrintable(status));
        QVERIFY(status.endsWith(" fehlen – Log übergelaufen oder zu selten abgerufen"));
        QVERIFY(child<QLabel>(w.get(), "sl")->styleSheet().contains("#b00000"));
        QVERIFY(m_dlg->warnings.isEmpty());
    }

    // "Aus Archiv laden...": the controllers of the archive to pick from, then the period fills
    // the window like a load; the header and the report name the archive, the gaps show under
    // the log chart; the tab's period and range do not call any controller.
    void loadFromArchive_data() {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<int>("events");
        QTest::addColumn<QString>("gap"); // empty: no gap in the period
        QTest::newRow("period with a gap")
            << QDate(2025, 3, 1) << QDate(2025, 3, 31) << 5
            << "Lücke im Archiv: Einträge zwischen 01.03.2025 10:00 und 04.03.2025 08:00 fehlen – Log "
               "übergelaufen oder zu selten abgerufen";
        QTest::newRow("period after it") << QDate(2025, 3, 6) << QDate(2025, 3, 31) << 1 << QString();
    }
    void loadFromArchive() {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(int, events);
        QFETCH(QString, gap);
        {
            Archive a(parseArchiveTarget(defaultFile()));
            a.merge(logSession("Keller Nord", {"01.03.2025 10:00:02|B", "01.03.2025 10:00:01|A"}, 2),
                    at("01.03.2025 11:00"));
            a.merge(logSession("Keller Nord", {"05.03.2025 08:00:00|C", "04.03.2025 08:00:00|Spülung"}, 4),
                    at("05.03.2025 09:00"));
            // The log cleared in between: no gap.
            a.merge(logSession("Keller Nord", {"10.03.2025 09:00:00|D"}, 1), at("10.03.2025 10:00"));
            a.merge(logSession("Keller Süd", {"02.02.2025 08:00:00|X"}, 1), at("02.02.2025 09:00"));
        }
        SimController sim;
        QVERIFY(sim.listen());
        auto w = makeWindow();
        m_dlg->pickAnswer = ArchivePick{"Keller Nord", from, to};
        w->loadFromArchive();
        QCOMPARE(m_dlg->offered.size(), size_t(2));
        QCOMPARE(m_dlg->offered[0].name, QString("Keller Nord"));
        QCOMPARE(m_dlg->offered[0].first, QDate(2025, 3, 1));
        QCOMPARE(m_dlg->offered[0].last, QDate(2025, 3, 10));
        QCOMPARE(m_dlg->offered[1].name, QString("Keller Süd"));
        QVERIFY2(m_dlg->warnings.isEmpty(), qPrintable(m_dlg->warnings.join('\n')));
        QCOMPARE(w->eventModel()->rowCount(), events);
        QCOMPARE(
            child<QLabel>(w.get(), "lbName")->property("fullText").toString(),
            QString("%1  (Archiv, %2 bis %3)")
                .arg(bidiIsolated("Keller Nord"), from.toString("dd.MM.yyyy"), to.toString("dd.MM.yyyy")));
        QLabel* gaps = child<QLabel>(w.get(), "lbArchivLuecken");
        QCOMPARE(!gaps->isHidden(), !gap.isEmpty());
        QCOMPARE(gaps->text(), gap);
        const ReportInput in = w->reportInput();
        QCOMPARE(in.archivePeriod, from.toString("dd.MM.yyyy") + " bis " + to.toString("dd.MM.yyyy"));
        QCOMPARE(in.archiveGaps, gap.isEmpty() ? QStringList() : QStringList{gap});
        // A new period of a tab: nothing goes to the controller whose address the archive knows.
        child<QComboBox>(w.get(), "cbSMode")->activated(2);
        QVERIFY(sim.requestLog().isEmpty());
        QCOMPARE(w->eventModel()->rowCount(), events);
        // Archive data is not merged back; a load leaves the archive view.
        loadFrom(w.get(), sim.hostPort());
        w->waitForArchive();
        QVERIFY(!w->archiveView());
        QVERIFY(gaps->isHidden());
        QVERIFY(w->reportInput().archivePeriod.isEmpty());
    }

    // A failing read shows its message and keeps the data on screen whole; a cancelled pick
    // changes nothing.
    void loadFromArchiveFails_data() {
        QTest::addColumn<QByteArray>("file"); // "" no file, "-" an archive of one controller
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("message");
        QTest::newRow("no archive yet") << QByteArray() << false << "Die Datei gibt es noch nicht.";
        QTest::newRow("foreign file")
            << QByteArray("kein Archiv") << false << "Die Datei ist keine SQLite-Datenbank";
        QTest::newRow("cancelled") << QByteArray("-") << true << QString();
    }
    void loadFromArchiveFails() {
        QFETCH(QByteArray, file);
        QFETCH(bool, cancel);
        QFETCH(QString, message);
        // The load before does not archive: no file unless the row makes one.
        writeFile(archiveSettingsFile(), R"({"archivieren": false})");
        if (file == "-") {
            Archive a(parseArchiveTarget(defaultFile()));
            a.merge(logSession("Keller Nord", {"01.03.2025 10:00:02|B"}, 1), at("01.03.2025 11:00"));
        } else if (!file.isEmpty()) {
            writeFile(defaultFile(), file);
        }
        SimController sim;
        QVERIFY(sim.listen());
        auto w = makeWindow();
        loadFrom(w.get(), sim.hostPort());
        w->waitForArchive();
        const QString header = child<QLabel>(w.get(), "lbName")->property("fullText").toString();
        if (!cancel) m_dlg->pickAnswer = ArchivePick{"Keller Nord", QDate(2025, 3, 1), QDate(2025, 3, 2)};
        w->loadFromArchive();
        QCOMPARE(m_dlg->picks, cancel ? 1 : 0);
        if (message.isEmpty()) {
            QVERIFY(m_dlg->warnings.isEmpty());
        } else {
            QCOMPARE(m_dlg->warnings.size(), 1);
            QVERIFY2(m_dlg->warnings[0].contains(message), qPrintable(m_dlg->warnings[0]));
        }
        QCOMPARE(w->eventModel()->rowCount(), 1000);
        QCOMPARE(w->session().name, QString("Zelk-Control Sim"));
        QCOMPARE(child<QLabel>(w.get(), "lbName")->property("fullText").toString(), header);
        QVERIFY(!w->archiveView());
    }

    // The settings dialog: a connection text with a password is refused (and never kept), the
    // file chooser fills the other file; OK keeps a wrong entry open with its reason.
    void settingsDialog_data() {
        QTest::addColumn<QString>("where"); // radio button to pick
        QTest::addColumn<QString>("connection");
        QTest::addColumn<QString>("chosenFile"); // what the file chooser answers
        QTest::addColumn<QString>("error");      // empty: accepted
        QTest::addColumn<QString>("target");     // targetText() of the result
        QTest::newRow("default file") << "rbArchivStandard"
                                      << ""
                                      << ""
                                      << ""
                                      << "";
        QTest::newRow("other file chosen") << "rbArchivStandard"
                                           << ""
                                           << "/tmp/x/archiv.sqlite"
                                           << ""
                                           << "/tmp/x/archiv.sqlite";
        QTest::newRow("other file empty") << "rbArchivDatei"
                                          << ""
                                          << ""
                                          << "Bitte eine SQLite-Datei angeben"
                                          << "";
        QTest::newRow("postgresql") << "rbArchivPostgres"
                                    << "postgresql://zelk@db.local:5432/zelk"
                                    << ""
                                    << ""
                                    << "postgresql://zelk@db.local:5432/zelk";
        QTest::newRow("password refused") << "rbArchivPostgres"
                                          << "postgresql://zelk:geheim@db.local/zelk"
                                          << ""
                                          << "Das Passwort gehört nicht in die Archiv-Angabe"
                                          << "";
        QTest::newRow("password refused also unchosen") << "rbArchivStandard"
                                                        << "postgresql://zelk:geheim@db.local/zelk"
                                                        << ""
                                                        << "Das Passwort gehört nicht in die Archiv-Angabe"
                                                        << "";
        QTest::newRow("password as a parameter") << "rbArchivPostgres"
                                                 << "postgresql://zelk@db.local/zelk?password=geheim"
                                                 << ""
                                                 << "Das Passwort gehört nicht in die Archiv-Angabe"
                                                 << "";
        QTest::newRow("password while a file is chosen") << "rbArchivStandard"
                                                         << "postgresql://zelk@db.local/zelk?password=geheim"
                                                         << ""
                                                         << "Das Passwort gehört nicht in die Archiv-Angabe"
                                                         << "";
        QTest::newRow("unknown parameter") << "rbArchivPostgres"
                                           << "postgresql://zelk@db.local/zelk?sslkey=/home/x/k.pem"
                                           << ""
                                           << "Der Parameter „sslkey“ ist in der Archiv-Angabe nicht erlaubt"
                                           << "";
        QTest::newRow("not a connection text") << "rbArchivPostgres"
                                               << "db.local:5432"
                                               << ""
                                               << "Die Verbindungsangabe beginnt mit postgresql://"
                                               << "";
    }
    void settingsDialog() {
        QFETCH(QString, where);
        QFETCH(QString, connection);
        QFETCH(QString, chosenFile);
        QFETCH(QString, error);
        QFETCH(QString, target);
        Script files;
        ArchiveSettingsDialog d(ArchiveSettings(), files);
        QVERIFY(child<QLabel>(&d, "lbArchivStandard")->text().contains("archiv.sqlite"));
        child<QRadioButton>(&d, where.toLatin1())->setChecked(true);
        child<QLineEdit>(&d, "tbArchivVerbindung")->setText(connection);
        if (!chosenFile.isEmpty()) {
            files.savePaths << chosenFile;
            child<QPushButton>(&d, "btArchivDatei")->click();
            QVERIFY(child<QRadioButton>(&d, "rbArchivDatei")->isChecked());
        }
        QString reason;
        const auto s = d.settings(&reason);
        QCOMPARE(s.has_value(), error.isEmpty());
        if (s) {
            QCOMPARE(s->targetText(), target);
            QVERIFY(s->enabled);
            QVERIFY(!s->connection.contains("geheim"));
        } else {
            QVERIFY2(reason.contains(error), qPrintable(reason));
            // OK shows the reason and keeps the dialog open
            d.show();
            child<QDialogButtonBox>(&d, "")->button(QDialogButtonBox::Ok)->click();
            QVERIFY(d.isVisible());
            QVERIFY(child<QLabel>(&d, "lbArchivFehler")->text().contains(error));
        }
    }

    // Beside the connection text the dialog shows what takes effect, libpq's defaults included;
    // for a refused text its reason, never the text.
    void settingsDialogShowsEffect_data() {
        QTest::addColumn<QString>("connection");
        QTest::addColumn<QString>("shown");
        QTest::newRow("defaults") << "postgresql://zelk@db.local/zelk"
                                  << "Wirksam: Server db.local, Port 5432, Datenbank zelk, Benutzer zelk, "
                                     "sslmode=prefer (unverschlüsselt, wenn der Server es nicht anbietet), "
                                     "connect_timeout=10 s, application_name=Zelk-Statistik";
        QTest::newRow("verified")
            << "postgresql://zelk@db.local:5433/zelk?sslmode=verify-full&sslrootcert=/etc/ca.pem"
            << "Wirksam: Server db.local, Port 5433, Datenbank zelk, Benutzer zelk, "
               "sslmode=verify-full, sslrootcert=/etc/ca.pem, connect_timeout=10 s, "
               "application_name=Zelk-Statistik";
        QTest::newRow("password")
            << "postgresql://zelk:geheim@db.local/zelk"
            << "Das Passwort gehört nicht in die Archiv-Angabe. Es kommt aus PGPASSWORD oder "
               "~/.pgpass.";
    }
    void settingsDialogShowsEffect() {
        QFETCH(QString, connection);
        QFETCH(QString, shown);
        const QByteArray envMode = qgetenv("PGSSLMODE");
        qunsetenv("PGSSLMODE");
        Script files;
        ArchiveSettingsDialog d(ArchiveSettings(), files);
        child<QRadioButton>(&d, "rbArchivPostgres")->setChecked(true);
        child<QLineEdit>(&d, "tbArchivVerbindung")->setText(connection);
        if (!envMode.isNull()) qputenv("PGSSLMODE", envMode);
        QCOMPARE(child<QLabel>(&d, "lbArchivWirksam")->text(), shown);
    }

    // Archive settings can name a server and its user: only their owner may read the file.
    void settingsFileOwnerOnly() {
        writeFile(archiveSettingsFile(), "{}");
        QFile::setPermissions(archiveSettingsFile(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        ArchiveSettings s;
        s.where = ArchiveSettings::Where::Postgres;
        s.connection = QStringLiteral("postgresql://zelk@db.local/zelk?sslmode=require");
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(saveArchiveSettings(s).problem(), QString());
#ifndef _WIN32
            // POSIX modes; on Windows the writer gives the file an owner-only access list instead.
            QCOMPARE(QFile::permissions(archiveSettingsFile()) & ~(QFile::ReadUser | QFile::WriteUser),
                     QFile::ReadOwner | QFile::WriteOwner);
#endif
            QFile::remove(archiveSettingsFile());
        }
        QCOMPARE(readArchiveSettings().value(), ArchiveSettings());
    }

    // What the dialog gives is saved beside einstellungen.json and read by the next window.
    void settingsPersist() {
        auto w = makeWindow();
        ArchiveSettings s;
        s.enabled = false;
        s.where = ArchiveSettings::Where::OtherFile;
        s.file = m_home.filePath("anderes.sqlite");
        m_dlg->settingsAnswer = s;
        w->editArchiveSettings();
        QCOMPARE(text(w.get(), "sl"),
                 QString("Archiv ausgeschaltet: Geladene Daten werden nicht archiviert."));
        QCOMPARE(QFileInfo(archiveSettingsFile()).fileName(), QString("archiv.json"));
        auto again = makeWindow();
        QCOMPARE(again->archiveSettings(), s);
        QCOMPARE(readArchiveSettings().value(), s);
    }

    // The period the dialog proposes: the last 30 days that hold data of the controller picked.
    void periodProposal_data() {
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<QDate>("from");
        QTest::newRow("long history") << QDate(2024, 1, 1) << QDate(2025, 3, 15) << QDate(2025, 2, 14);
        QTest::newRow("short history") << QDate(2025, 3, 10) << QDate(2025, 3, 15) << QDate(2025, 3, 10);
    }
    void periodProposal() {
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        QFETCH(QDate, from);
        ArchivePeriodDialog d(
            {{"Keller Süd", QDate(2020, 1, 1), QDate(2020, 2, 1)}, {"Keller Nord", first, last}});
        auto* box = child<QComboBox>(&d, "cbArchivSteuerung");
        box->setCurrentIndex(1);
        QCOMPARE(child<QDateEdit>(&d, "deVon")->date(), from);
        QCOMPARE(child<QDateEdit>(&d, "deBis")->date(), last);
        QCOMPARE(child<QDateEdit>(&d, "deVon")->displayFormat(), QString("dd.MM.yyyy"));
        QVERIFY(child<QDateEdit>(&d, "deVon")->calendarPopup());
        QString reason;
        const auto pick = d.pick(&reason);
        QVERIFY(pick);
        QCOMPARE(pick->name, QString("Keller Nord"));
        child<QDateEdit>(&d, "deVon")->setDate(last.addDays(1));
        QVERIFY(!d.pick(&reason));
        QVERIFY(reason.contains("„Von“ liegt nach „Bis“"));
    }
};

ZELK_TEST_MAIN(TestArchiveWindow)
#include "test_archivewindow.moc"
