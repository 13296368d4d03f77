#include "charts/kinds.h"
#include "charts/logo.h"
#include "charts/palette.h"
#include "charts/tabs.h"
#include "core/errors.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

using namespace zelk;

namespace {

// The session the cases chart; cleared before every case.
Session g_session;

const Tab kSpuel = Tab::Rinse, kTemp = Tab::Temperature, kLog = Tab::Log;

// The choices as the boxes give them: metric and log mode by index.
ChartChoices boxes(int metric, int logMode, const QString& filter = {}) {
    return {fromIndex<RinseMetric>(metric), fromIndex<LogMode>(logMode), filter};
}

void rinse(std::vector<double> counts, std::vector<double> secs, int total, int max) {
    RinseRecord r;
    for (size_t i = 0; i < std::max(counts.size(), secs.size()); ++i)
        r.labels << QStringLiteral("%1.05.").arg(i + 10);
    r.counts = std::move(counts);
    r.secs = std::move(secs);
    r.total = total;
    r.max = max;
    g_session.data.spuel = r;
}

void temps(std::vector<double> values) {
    TempRecord t;
    for (size_t i = 0; i < values.size(); ++i)
        t.labels << QStringLiteral("%1:00").arg(i, 2, 10, QLatin1Char('0'));
    t.values = std::move(values);
    g_session.data.temp = t;
}

// Newest first, as loaded.
void events(const QList<QPair<QString, QString>>& zeitText) {
    LogRecord l;
    for (const auto& e : zeitText)
        l.events.push_back(makeEvent(e.first, e.second));
    l.total = qint32(l.events.size());
    g_session.data.log = l;
}

void someEvents() {
    events({{QStringLiteral("14.05.2026 10:15:00"), QStringLiteral("Spülung beendet: 45 s")},
            {QStringLiteral("14.05.2026 08:00:00"), QStringLiteral("Spülung gestartet (Taster)")},
            {QStringLiteral("13.05.2026 23:59:59"), QStringLiteral("WLAN getrennt")},
            {QStringLiteral("kaputt"), QStringLiteral("Neustart (Watchdog)")}});
}

} // namespace

class TestTabs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { loadLogo(); }
    void init() {
        g_session.clear();
        g_session.name = QStringLiteral("Keller");
    }

    void rinseMetrics_data() {
        QTest::addColumn<int>("metric");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("sum");
        QTest::addColumn<double>("first");
        QTest::newRow("counts") << 0 << "Spülstatistik - Anzahl Spülungen"
                                << "" << QColor(46, 117, 182) << "7" << 3.0;
        QTest::newRow("any other index") << 7 << "Spülstatistik - Anzahl Spülungen"
                                         << "" << QColor(46, 117, 182) << "7" << 3.0;
        QTest::newRow("seconds") << 1 << "Spülstatistik - Spüldauer (Sekunden)"
                                 << "s" << QColor(237, 125, 49) << "400" << 340.0;
        // 340 s + 60 s = 5.67 + 1 minutes: the sum keeps the fractions.
        QTest::newRow("minutes") << 2 << "Spülstatistik - Spüldauer (Minuten)"
                                 << "min" << QColor(237, 125, 49) << "7" << 340 / 60.0;
    }
    void rinseMetrics() {
        QFETCH(int, metric);
        QFETCH(QString, title);
        QFETCH(QString, unit);
        QFETCH(QColor, colour);
        QFETCH(QString, sum);
        QFETCH(double, first);
        rinse({3, 4}, {340, 60}, 120, 5000);
        const TabPlan t = planTab(kSpuel, g_session, boxes(metric, 0));
        QCOMPARE(t.kind, TabPlan::VBars);
        QCOMPARE(t.title, title);
        QCOMPARE(t.unit, unit);
        QCOMPARE(t.brush.color(), colour);
        QCOMPARE(t.vals.front(), first);
        QCOMPARE(t.sub, QStringLiteral(
                            "Keller  |  Summe im Zeitraum: %1  |  gespeicherte Spülungen: 120 von max. 5000")
                            .arg(sum));
    }

    void subtitles() {
        rinse({3, 4}, {}, 9, 0); // max 0, as after a CSV import: short form
        QCOMPARE(planTab(kSpuel, g_session, {}).sub, QStringLiteral("Keller  |  Summe im Zeitraum: 7"));
        g_session.data.spuel->counts.clear(); // labels but no values: sum 0, frame only
        QCOMPARE(planTab(kSpuel, g_session, {}).sub, QStringLiteral("Keller  |  Summe im Zeitraum: 0"));
        QCOMPARE(planTab(kSpuel, g_session, {}).kind, TabPlan::VBars);

        temps({21.5, -127, 19.04});
        TabPlan t = planTab(kTemp, g_session, {});
        QCOMPARE(t.title, QStringLiteral("Temperaturverlauf"));
        QCOMPARE(t.sub, QStringLiteral("Keller  |  min 19,0 °C   max 21,5 °C   Mittel 20,3 °C   (2 Werte)"));
        QCOMPARE(t.vals.size(), size_t(3)); // the line still draws the gap value
        temps({-127, -100});
        QCOMPARE(planTab(kTemp, g_session, {}).sub, QStringLiteral("Keller"));
        QCOMPARE(planTab(kTemp, g_session, {}).kind, TabPlan::Line);

        g_session.name.clear();
        QCOMPARE(planTab(kTemp, g_session, {}).sub, QString());
        rinse({1}, {}, 0, 0);
        QCOMPARE(planTab(kSpuel, g_session, {}).sub, QStringLiteral("  |  Summe im Zeitraum: 1"));
    }

    void logModes_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("sub");
        QTest::addColumn<int>("groups");
        QTest::newRow("kat") << 0 << "" << int(TabPlan::HBars) << "Log - Häufigkeit je Ereignisart"
                             << "Keller  |  4 Einträge" << 4;
        QTest::newRow("tag") << 1 << "" << int(TabPlan::VBars) << "Log - Ereignisse pro Tag"
                             << "Keller  |  4 Einträge" << 2;
        QTest::newRow("std") << 2 << "" << int(TabPlan::VBars) << "Log - Ereignisse nach Uhrzeit (Stunde)"
                             << "Keller  |  4 Einträge" << 24;
        QTest::newRow("filter trimmed")
            << 0 << "  spül " << int(TabPlan::HBars) << "Log - Häufigkeit je Ereignisart"
            << "Keller  |  2 Einträge (Filter: spül)" << 2;
        QTest::newRow("blank filter is none")
            << 0 << "   " << int(TabPlan::HBars) << "Log - Häufigkeit je Ereignisart"
            << "Keller  |  4 Einträge" << 4;
        QTest::newRow("std no match: 24 empty slots")
            << 2 << "gibtsnicht" << int(TabPlan::VBars) << "Log - Ereignisse nach Uhrzeit (Stunde)"
            << "Keller  |  0 Einträge (Filter: gibtsnicht)" << 24;
        QTest::newRow("events without time count in the subtitle")
            << 0 << "Neustart" << int(TabPlan::HBars) << "Log - Häufigkeit je Ereignisart"
            << "Keller  |  1 Einträge (Filter: Neustart)" << 1;
    }
    void logModes() {
        QFETCH(int, mode);
        QFETCH(QString, filter);
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, sub);
        QFETCH(int, groups);
        someEvents();
        const TabPlan t = planTab(kLog, g_session, boxes(0, mode, filter));
        QCOMPARE(int(t.kind), kind);
        QCOMPARE(t.title, title);
        QCOMPARE(t.sub, sub);
        QCOMPARE(int(t.vals.size()), groups);
        QCOMPARE(t.brush.color(), QColor(84, 150, 80));
        QCOMPARE(t.unit, QString());
    }

    void emptyStates_data() {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<int>("setup");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("message");
        QTest::newRow("no rinse") << tabKey(kSpuel) << 0 << 0 << "Keine Spülstatistik geladen.";
        QTest::newRow("no temp") << tabKey(kTemp) << 0 << 0 << "Keine Temperaturdaten vorhanden.";
        QTest::newRow("temp without values") << tabKey(kTemp) << 1 << 0 << "Keine Temperaturdaten vorhanden.";
        QTest::newRow("no log") << tabKey(kLog) << 0 << 0 << "Kein Log geladen.";
        QTest::newRow("unknown key is the log") << "xyz" << 0 << 0 << "Kein Log geladen.";
        QTest::newRow("kat nothing matches") << tabKey(kLog) << 2 << 0 << "Keine passenden Log-Einträge.";
        QTest::newRow("tag without valid times") << tabKey(kLog) << 3 << 1 << "Keine passenden Log-Einträge.";
    }
    void emptyStates() {
        QFETCH(QString, tab);
        QFETCH(int, setup);
        QFETCH(int, mode);
        QFETCH(QString, message);
        if (setup == 1) temps({});
        if (setup == 2) events({});
        if (setup == 3) events({{QStringLiteral("gestern"), QStringLiteral("Neustart")}});
        const TabPlan t = planTab(tabFromKey(tab), g_session, boxes(0, mode));
        QCOMPARE(t.kind, TabPlan::Empty);
        QCOMPARE(t.message, message);
        // The same events still chart by category.
        if (setup == 3) QCOMPARE(planTab(tabFromKey(tab), g_session, boxes(0, 0)).kind, TabPlan::HBars);
    }

    void paintReturnsHitRegions() {
        QImage img(640, 400, QImage::Format_ARGB32_Premultiplied);
        rinse({3, 4, 5}, {}, 0, 0);
        // The chart's regions, or none for an empty state.
        QPainter p(&img);
        const QList<HitRegion> rinseHits = paintTab(kSpuel, g_session, p, 640, 400, {});
        QCOMPARE(rinseHits.size(), 3);
        QCOMPARE(rinseHits[2].text, QStringLiteral("12.05.: 5"));
        QVERIFY(paintTab(kTemp, g_session, p, 640, 400, {}).isEmpty());
    }

    void pngDecoded() {
        QVERIFY2(!logoImg().isNull(), "the logo resource decodes");
        QCOMPARE(logoImg().size(), QSize(300, 196));
        rinse({3, 1, 4, 1, 5}, {}, 0, 0);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("spuel.png"));
        QFile::remove(path);
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("alter Inhalt");
        old.close();
        renderPng(kSpuel, g_session, path, {});
        const QImage png(path, "PNG");
        QCOMPARE(png.size(), QSize(1280, 720));
        const QImage argb = png.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < argb.height(); ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            for (int x = 0; x < argb.width(); ++x)
                if (qAlpha(row[x]) != 255)
                    QFAIL(qPrintable(QStringLiteral("transparent pixel at %1,%2").arg(x).arg(y)));
        }
        // The logo: its scaled picture sits in (1164, 14, 80, 52), the chart around it is white.
        const QImage small = logoImg().scaled(80, 52, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        int logoPixels = 0;
        for (int y = 0; y < 52; ++y)
            for (int x = 0; x < 80; ++x)
                if (argb.pixelColor(1164 + x, 14 + y) != QColor(Qt::white)) ++logoPixels;
        QVERIFY2(logoPixels > 400, qPrintable(QString::number(logoPixels)));
        const QPoint inDrop(1164 + 20, 14 + 40);
        QVERIFY(qAbs(argb.pixelColor(inDrop).blue() - small.pixelColor(20, 40).blue()) < 40);
        QCOMPARE(argb.pixelColor(1160, 40), QColor(Qt::white));
        // A bar at the position the geometry computes.
        const VBarsGeometry g =
            computeVBars(1280, 720, g_session.data.spuel->labels, g_session.data.spuel->counts, QString());
        QCOMPARE(argb.pixelColor(g.bars[4].center().toPoint()), QColor(46, 117, 182));
    }

    void emptyImageKeepsLogo() {
        const QImage img = tabImage(kTemp, g_session, {});
        QCOMPARE(img.size(), QSize(1280, 720));
        QVERIFY(!img.hasAlphaChannel() || img.pixelColor(0, 0).alpha() == 255);
        QVERIFY(img.pixelColor(1164 + 20, 14 + 40) != QColor(Qt::white));
        // The message is centred: some grey text in the middle row band, nothing at the top left.
        bool text = false;
        for (int x = 500; x < 780 && !text; ++x)
            for (int y = 350; y < 370 && !text; ++y)
                text = img.pixelColor(x, y) != QColor(Qt::white);
        QVERIFY(text);
        QCOMPARE(img.pixelColor(20, 20), QColor(Qt::white));
    }

    void renderFailures_data() {
        QTest::addColumn<QString>("relative");
        QTest::newRow("missing folder") << "fehlt/bild.png";
        QTest::newRow("a folder of that name") << "ordner";
    }
    void renderFailures() {
        QFETCH(QString, relative);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("ordner")));
        const QString path = dir.filePath(relative);
        try {
            renderPng(kSpuel, g_session, path, {});
            QFAIL("no failure reported");
        } catch (const ZelkError& e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Das Bild konnte nicht gespeichert werden: ")),
                     qPrintable(e.message()));
            QVERIFY(e.message().contains(path));
        }
        // Nothing but the folder is left behind (no temporary file).
        QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                 QStringList{QStringLiteral("ordner")});
    }

    void renderRefusesLinkInSharedFolder() {
        rinse({3, 1, 4}, {}, 0, 0);
        QTemporaryDir base;
        const QString folder = base.filePath(QStringLiteral("s"));
        QVERIFY(QDir().mkdir(folder));
        const QString victim = base.filePath(QStringLiteral("profil"));
        QFile f(victim);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("geheim");
        f.close();
        const QString link = folder + QStringLiteral("/spuel.png");
        QVERIFY(QFile::link(victim, link));
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 01777), 0);
        try {
            renderPng(kSpuel, g_session, link, {});
            QFAIL("no failure reported");
        } catch (const ZelkError& e) {
            QVERIFY2(
                e.message().startsWith(QStringLiteral("Das Bild konnte nicht gespeichert werden: ") + link) &&
                    e.message().contains(QStringLiteral("symbolische Verknüpfung")),
                qPrintable(e.message()));
        }
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("geheim"));
    }
};

QTEST_MAIN(TestTabs)
#include "test_tabs.moc"
