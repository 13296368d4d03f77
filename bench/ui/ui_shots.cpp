// Screenshots of the main window against simulated controllers on loopback.
// Usage (as root, so the sims may take port 80 on 127.0.0.11 and 127.0.0.23):
//   unshare -n bash -c 'ip link set lo up; xvfb-run -a -s "-screen 0 1280x1024x24" ui_shots OUTDIR'
#include "archive/archive.h"
#include "charts/logo.h"
#include "charts/palette.h"
#include "files/session.h"
#include "net/client.h"
#include "report/report.h"
#include "tools/zelk-sim/simcontroller.h"
#include "tools/zelk-sim/simthread.h"
#include "ui/dialogs.h"
#include "ui/loadcontroller.h"
#include "ui/plantoverview.h"
#include "ui/window.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace zelk;

namespace {

QString g_out;
MainWindow* g_win = nullptr;

void settle(int ms = 150) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

void shot(QWidget* w, const QString& name, QWidget* box = nullptr) {
    settle();
    QPixmap pm = w->grab();
    if (box) {
        // the message box over the middle of the window, as the user sees it
        const QPixmap b = box->grab();
        QPainter p(&pm);
        p.setPen(Qt::darkGray);
        const QPoint at((pm.width() - b.width()) / 2, (pm.height() - b.height()) / 2);
        p.drawPixmap(at, b);
        p.drawRect(QRect(at, b.size()).adjusted(-1, -1, 0, 0));
    }
    const QString path = QDir(g_out).filePath(name);
    pm.save(path);
    std::printf("%s\n", qPrintable(path));
}

// Message boxes are shown without blocking and photographed over the window.
struct ShotDialogs : QtWindowDialogs {
    using QtWindowDialogs::QtWindowDialogs;
    QString boxName = QStringLiteral("fehler.png");
    void warn(const QString& text) override {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Zelk-Statistik"), QString(), QMessageBox::Ok);
        setMessageText(box, text);
        box.show();
        settle();
        shot(g_win, boxName, &box);
    }
    std::optional<TempLimit> limitAnswer;
    std::optional<TempLimit> askCustomLimit(const TempLimit&) override { return limitAnswer; }
    std::optional<ArchivePick> pickAnswer;
    std::optional<ArchivePick> askArchivePeriod(const std::vector<ArchiveChoice>&) override {
        return pickAnswer;
    }
};

// Two loads of one controller into the archive, with twelve days between them that its log
// dropped: hourly events, a rinse every twelve hours.
void archiveWithGap() {
    const auto load = [](const QDateTime& from, const QDateTime& to) {
        Session s;
        s.name = QStringLiteral("Zelk-Control Keller Nord");
        s.host = QStringLiteral("127.0.0.42");
        LogRecord log;
        for (QDateTime t = to; t >= from; t = t.addSecs(-3600)) {
            const QString stamp = t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
            log.events.push_back(makeEvent(stamp, t.time().hour() % 12 == 6
                                                      ? QStringLiteral("Spülung (Intervall)")
                                                      : QStringLiteral("Temperatur gemessen")));
        }
        log.total = 500;
        s.data.log = log;
        return s;
    };
    const QDateTime start(QDate(2025, 3, 1), QTime(0, 0), Qt::UTC);
    Archive a(parseArchiveTarget(QString()));
    a.merge(load(start, start.addDays(11).addSecs(10 * 3600)), start.addDays(11).addSecs(11 * 3600));
    a.merge(load(start.addDays(19).addSecs(8 * 3600), start.addDays(31).addSecs(-3600)), start.addDays(31));
}

// A saved session with a five-day pause between rinses and an hour above 25 °C every afternoon.
QString stagnationSession(const QString& dir) {
    Session s;
    s.name = QStringLiteral("Zelk-Control Keller Nord");
    s.host = QStringLiteral("127.0.0.42");
    const QDateTime newest(QDate(2024, 3, 20), QTime(12, 0), Qt::UTC);
    LogRecord log;
    for (int i = 0; i < 400; ++i) {
        const QDateTime t = newest.addSecs(-3600LL * i);
        const QString stamp = t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        log.events.push_back(makeEvent(stamp, i % 7 ? QStringLiteral("Temperatur gemessen")
                                                    : QStringLiteral("Fehler: Ventil klemmt")));
        if (i % 12 == 0 && (i < 24 || i > 120))
            log.events.push_back(makeEvent(t.addSecs(-60).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
                                           QStringLiteral("Spülung (Intervall)")));
    }
    s.data.log = log;
    const QString path = QDir(dir).filePath(QStringLiteral("keller-nord.json"));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(getSessionJson(s).toUtf8());
    return path;
}

} // namespace

int main(int argc, char** argv) {
    // keep the user's remembered address out of the pictures and untouched
    QTemporaryDir cfg;
    qputenv("XDG_CONFIG_HOME", cfg.path().toUtf8());
    // and the archive the loads go into
    qputenv("XDG_DATA_HOME", cfg.filePath("data").toUtf8());
    QApplication app(argc, argv);
    ControllerClient http;
    g_out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(g_out);
    createPalette();
    loadLogo();

    sim::SimOptions a, b, c;
    a.name = QStringLiteral("Zelk-Control Halle 1");
    b.name = QStringLiteral("Zelk-Control Halle 2");
    c.name = QStringLiteral("Zelk-Control Werk Süd");
    c.logSize = 3000;
    sim::SimController simA(a), simB(b), simC(c);
    quint16 port = simA.listen(QHostAddress(QStringLiteral("127.0.0.11")), 80);
    if (!port) port = simA.listen(QHostAddress(QStringLiteral("127.0.0.11")), 0);
    simB.listen(QHostAddress(QStringLiteral("127.0.0.23")), port);
    simC.listen(QHostAddress::LocalHost, 0);

    Params p;
    p.Netz = QStringLiteral("127.0.0.0/27");
    auto* dlg = new ShotDialogs(nullptr);
    MainWindow w(p, http, std::unique_ptr<WindowDialogs>(dlg));
    g_win = &w;
    w.setScanPort(port);
    w.start(); // scans at start
    settle(300);
    while (w.loadController()->scanning())
        settle(50);
    shot(&w, QStringLiteral("start-scan.png"));

    // A search that finds nothing: a port on which nobody listens, the whole /24 of loopback.
    auto scanAndWait = [&] {
        w.findChild<QPushButton*>(QStringLiteral("btScan"))->click();
        while (w.loadController()->scanning())
            settle(50);
    };
    quint16 silent = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        silent = probe.serverPort();
    }
    auto* net = w.findChild<QComboBox*>(QStringLiteral("cbNet"));
    net->setEditText(QStringLiteral("127.0.0.1/24"));
    w.setScanPort(silent);
    scanAndWait();
    shot(&w, QStringLiteral("keine-steuerung.png"));
    w.resize(840, 520);
    shot(&w, QStringLiteral("keine-steuerung-klein.png"));
    w.resize(1100, 800);
    net->setEditText(p.Netz);
    w.setScanPort(port);
    scanAndWait();

    w.findChild<QLineEdit*>(QStringLiteral("tbHost"))->setText(simC.hostPort());
    // A load runs beside the window: wait for its end.
    auto loadAndWait = [&] {
        w.findChild<QPushButton*>(QStringLiteral("btLoad"))->click();
        while (w.loadController()->busy())
            settle(50);
    };
    loadAndWait();
    auto* tabs = w.findChild<QTabWidget*>(QStringLiteral("tabs"));
    const char* names[] = {"tab-spuel.png", "tab-temp.png", "tab-log.png"};
    for (int i = 0; i < 3; ++i) {
        tabs->setCurrentIndex(i);
        shot(&w, QString::fromLatin1(names[i]));
    }
    w.findChild<QLineEdit*>(QStringLiteral("tbFilter"))->setText(QStringLiteral("spülung"));
    w.findChild<QComboBox*>(QStringLiteral("cbLogMode"))->setCurrentIndex(2);
    shot(&w, QStringLiteral("log-filter.png"));

    w.resize(840, 520);
    shot(&w, QStringLiteral("min-size.png"));
    // The smallest chart panels, for the chart geometry checks.
    for (int i = 0; i < 3; ++i) {
        tabs->setCurrentIndex(i);
        settle(50);
        const char* panel[] = {"pnS", "pnT", "pnL"};
        QWidget* pn = tabs->currentWidget()->findChild<QWidget*>(QString::fromLatin1(panel[i]));
        std::printf("Diagramm %d bei %dx%d: %dx%d\n", i, w.width(), w.height(), pn->width(), pn->height());
        pn->grab().save(QDir(g_out).filePath(QStringLiteral("min-size-panel-%1.png").arg(i)));
    }
    shot(&w, QStringLiteral("min-size-log.png"));
    tabs->setCurrentIndex(0);

    w.resize(1100, 800);
    w.findChild<QLineEdit*>(QStringLiteral("tbHost"))->setText(QStringLiteral("127.0.0.1:1"));
    loadAndWait(); // -> fehler.png

    // A time-out message, and the event list stopping at its limit.
    dlg->boxName = QStringLiteral("fehler-lang.png");
    dlg->warn(QStringLiteral("Keine Antwort von 127.0.0.11/zelkid: Zeitüberschreitung nach 10 Sekunden"));
    w.findChild<QLineEdit*>(QStringLiteral("tbFilter"))->clear();
    w.findChild<QSpinBox*>(QStringLiteral("nuLog"))->setValue(6000);
    w.findChild<QLineEdit*>(QStringLiteral("tbHost"))->setText(simC.hostPort());
    c.logSize = 6000;
    simC.options().logSize = 6000;
    loadAndWait();
    shot(&w, QStringLiteral("log-limit.png"));

    // The checks: a limit below the warmest readings on the temperature tab.
    tabs->setCurrentIndex(1);
    if (const auto& temp = w.session().data.temp) {
        std::vector<double> v = temp->values;
        std::sort(v.begin(), v.end());
        dlg->limitAnswer = customLimit(std::nullopt, std::round(v[v.size() * 3 / 4] * 10) / 10);
    }
    auto* limitBox = w.findChild<QComboBox*>(QStringLiteral("cbLimit"));
    limitBox->setCurrentIndex(4);
    emit limitBox->activated(4);
    shot(&w, QStringLiteral("grenzwert.png"));
    w.resize(1280, 800);
    shot(&w, QStringLiteral("fenster-grenzwert.png"));
    w.resize(840, 520);
    shot(&w, QStringLiteral("grenzwert-klein.png"));
    // A long pause between rinses, on the per-day log chart.
    QTemporaryDir files;
    w.loadFiles({stagnationSession(files.path())});
    tabs->setCurrentIndex(2);
    w.findChild<QComboBox*>(QStringLiteral("cbLogMode"))->setCurrentIndex(1);
    shot(&w, QStringLiteral("stagnation-klein.png"));
    w.resize(1280, 800);
    shot(&w, QStringLiteral("stagnation.png"));

    // The plant overview: one controller of each status, during "Alle prüfen" and after it.
    {
        const auto live = [](const QString& name, int delayMs) {
            sim::SimOptions o;
            o.name = name;
            o.now = QDateTime::currentDateTime();
            o.noErrors = true;
            o.faults.delayAllMs = delayMs;
            return o;
        };
        sim::SimOptions stagnant = live(QStringLiteral("Zelk-Control Sporthalle"), 150);
        stagnant.noRinses = true;
        sim::SimThread ok1(live(QStringLiteral("Zelk-Control Haus A"), 100),
                           QHostAddress(QStringLiteral("127.0.0.51")));
        sim::SimThread ok2(live(QStringLiteral("Zelk-Control Haus B"), 900),
                           QHostAddress(QStringLiteral("127.0.0.52")));
        sim::SimThread hint(stagnant, QHostAddress(QStringLiteral("127.0.0.53")));
        PlantOverview* ov = w.plantOverview();
        ov->addEntries({{QString(), ok1.hostPort(), QStringLiteral("Haus A, Keller")},
                        {QString(), ok2.hostPort(), QStringLiteral("Haus B, Küche 2. OG")},
                        {QString(), hint.hostPort(), QStringLiteral("Sporthalle, Duschen")},
                        {QStringLiteral("Zelk-Control Mensa"),
                         QStringLiteral("127.0.0.54:%1").arg(ok1.port()), QStringLiteral("Mensa")}});
        w.findChild<QPushButton*>(QStringLiteral("btPlants"))->click();
        ov->findChild<QPushButton*>(QStringLiteral("btCheckAll"))->click();
        settle(1200);
        shot(ov, QStringLiteral("anlagen-pruefung.png"));
        while (ov->checking())
            settle(50);
        ov->addEntries({{QStringLiteral("Zelk-Control Verwaltung"), QStringLiteral("127.0.0.55"),
                         QStringLiteral("Verwaltung, Teeküche")}});
        shot(ov, QStringLiteral("anlagen.png"));
        ov->resize(840, 400);
        shot(ov, QStringLiteral("anlagen-klein.png"));
        ov->close();
    }

    // The custom range dialog with a wrong entry, photographed over the window.
    QTimer::singleShot(300, [&] {
        QWidget* d = QApplication::activeModalWidget();
        if (!d) return;
        d->findChild<QLineEdit*>(QStringLiteral("tbMin"))->setText(QStringLiteral("30"));
        d->findChild<QLineEdit*>(QStringLiteral("tbMax"))->setText(QStringLiteral("25,0"));
        d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        shot(&w, QStringLiteral("eigener-bereich.png"), d);
        static_cast<QDialog*>(d)->reject();
    });
    dlg->QtWindowDialogs::askCustomLimit(TempLimit{});

    // The archive's settings with a connection text that carries a password.
    QTimer::singleShot(300, [&] {
        QWidget* d = QApplication::activeModalWidget();
        if (!d) return;
        d->findChild<QRadioButton*>(QStringLiteral("rbArchivPostgres"))->setChecked(true);
        d->findChild<QLineEdit*>(QStringLiteral("tbArchivVerbindung"))
            ->setText(QStringLiteral("postgresql://zelk:geheim@db.local:5432/zelk"));
        d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        shot(&w, QStringLiteral("archiv-einstellungen.png"), d);
        static_cast<QDialog*>(d)->reject();
    });
    dlg->QtWindowDialogs::askArchiveSettings(ArchiveSettings());
    archiveWithGap();
    QTimer::singleShot(300, [&] {
        QWidget* d = QApplication::activeModalWidget();
        if (!d) return;
        shot(&w, QStringLiteral("aus-archiv-laden.png"), d);
        static_cast<QDialog*>(d)->reject();
    });
    dlg->QtWindowDialogs::askArchivePeriod(
        {{QStringLiteral("Zelk-Control Halle 1"), QDate(2025, 1, 7), QDate(2025, 6, 30)},
         {QStringLiteral("Zelk-Control Keller Nord"), QDate(2025, 3, 1), QDate(2025, 3, 31)}});
    // The period with the gap, on the log tab, and its report.
    dlg->pickAnswer =
        ArchivePick{QStringLiteral("Zelk-Control Keller Nord"), QDate(2025, 3, 1), QDate(2025, 3, 31)};
    w.loadFromArchive();
    tabs->setCurrentIndex(2);
    w.findChild<QComboBox*>(QStringLiteral("cbLogMode"))->setCurrentIndex(1);
    shot(&w, QStringLiteral("archiv-luecke.png"));
    writeReport(QDir(g_out).filePath(QStringLiteral("archiv-bericht.pdf")), w.reportInput());
    return 0;
}
