/*
 * Tests planTab, which turns a session's rinse, temperature or log data plus the box choices into
 * a chart plan (kind, title, subtitle, values, unit, axis), and the painting and PNG export built
 * on such plans. Helpers fill one record of the shared g_session at a time. init empties the
 * session and names it before each case, so no case sees another case's data. Cases check titles
 * and subtitles, empty states, that no text leaves the canvas even in the window's smallest
 * panels, hover regions, the pixels of rendered images including the logo, and the errors reported
 * when a PNG cannot be written.
 */
#include "charts/kinds.h"
#include "charts/logo.h"
#include "charts/palette.h"
#include "charts/tabs.h"
#include "core/errors.h"
#include "support/testmain.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>
#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace zelk;

namespace {

// The session the cases chart; cleared before every case.
Session g_session;

// Short names for the three tabs. Data columns store them as int, and the cases cast them back
// with Tab(...).
const Tab kSpuel = Tab::Rinse, kTemp = Tab::Temperature, kLog = Tab::Log;

// The choices as the boxes give them: metric and log mode by index.
ChartChoices boxes(int metric, int logMode, const QString& filter = {}) {
    // Indexes map to the enums through fromIndex; the last two members of ChartChoices are left
    // value-initialised.
    return {fromIndex<RinseMetric>(metric), fromIndex<LogMode>(logMode), filter, {}, {}};
}

// Builds a rinse record with one label per index of the longer of counts and secs, numbered from
// 10 upwards. Index 2 therefore gives the label that paintReturnsHitRegions expects. total and max
// end up in the subtitle's storage part.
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

// One zero-padded hour label per value, starting at hour 00.
void temps(std::vector<double> values) {
    TempRecord t;
    for (size_t i = 0; i < values.size(); ++i)
        t.labels << QStringLiteral("%1:00").arg(i, 2, 10, QLatin1Char('0'));
    t.values = std::move(values);
    g_session.data.temp = t;
}

// Newest first, as loaded.
void events(const QList<QPair<QString, QString>>& zeitText) {
    // total counts every event passed, including those whose time does not parse.
    LogRecord l;
    for (const auto& e : zeitText)
        l.events.push_back(makeEvent(e.first, e.second));
    l.total = qint32(l.events.size());
    g_session.data.log = l;
}

// Four events on two distinct days; the last one has a time that does not parse. logModes relies
// on its count of four, its two days and its two rinse entries.
void someEvents() {
    events({{QStringLiteral("14.05.2026 10:15:00"), QStringLiteral("Spülung beendet: 45 s")},
            {QStringLiteral("14.05.2026 08:00:00"), QStringLiteral("Spülung gestartet (Taster)")},
            {QStringLiteral("13.05.2026 23:59:59"), QStringLiteral("WLAN getrennt")},
            {QStringLiteral("kaputt"), QStringLiteral("Neustart (Watchdog)")}});
}

// Labels shaped like the controller's: rinse periods h, d, m, y and temperature ranges d, w,
// m, y, a, all ending at 01.05.2024 14:00.
QStringList periodLabels(const QString& period, bool temperature) {
    // Every series ends at the same fixed moment. Day-based series are anchored at noon of that
    // day, so whole-day steps keep one time of day. back() appends n labels, oldest first, step
    // seconds apart, ending at last.
    const QDateTime now(QDate(2024, 5, 1), QTime(14, 0), Qt::UTC);
    QStringList l;
    const auto back = [&](int n, qint64 step, const QString& fmt, const QDateTime& last) {
        for (int i = n - 1; i >= 0; --i)
            l << last.addSecs(-step * i).toString(fmt);
    };
    const QDateTime noon(now.date(), QTime(12, 0), Qt::UTC);
    // Rinse gives 24 hourly, 30 daily, 12 monthly or 5 yearly labels. Temperature gives 24 or 168
    // hourly, 30 daily, 52 weekly or 730 daily labels, the longest series the layout has to fit.
    if (!temperature) {
        if (period == "h") back(24, 3600, QStringLiteral("dd.MM. HH:00"), now);
        if (period == "d") back(30, 86400, QStringLiteral("dd.MM."), noon);
        if (period == "m")
            for (int i = 11; i >= 0; --i)
                l << now.date().addMonths(-i).toString(QStringLiteral("MM.yyyy"));
        if (period == "y")
            for (int i = 4; i >= 0; --i)
                l << QString::number(2024 - i);
    } else {
        if (period == "d") back(24, 3600, QStringLiteral("HH:00"), now);
        if (period == "w") back(168, 3600, QStringLiteral("dd.MM. HH:00"), now);
        if (period == "m") back(30, 86400, QStringLiteral("dd.MM."), noon);
        if (period == "y") back(52, 7 * 86400, QStringLiteral("dd.MM.yyyy"), noon);
        if (period == "a") back(730, 86400, QStringLiteral("dd.MM.yyyy"), noon);
    }
    return l;
}

// The chart panels at the window's minimum size of 840 x 520 (the log chart at its minimum
// height), measured on the window.
const QSize kSmallRinse(836, 222), kSmallTemp(836, 222), kSmallLog(836, 160);

} // namespace

class TestTabs : public QObject {
    Q_OBJECT
private slots:
    // The logo is loaded once for all cases; pngDecoded and emptyImageKeepsLogo look for it in
    // rendered images.
    void initTestCase() { loadLogo(); }
    // Runs before every case, so each one starts from an empty session named Keller, the name the
    // expected subtitles contain.
    void init() {
        g_session.clear();
        g_session.name = QStringLiteral("Keller");
    }

    // Index 7 is outside the metric range and falls back to counts. Seconds and minutes share the
    // orange brush; for minutes each value is divided by 60.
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
        // Counts 3 and 4 sum to 7, and seconds 340 and 60 sum to 400. 120 and 5000 show up as the
        // stored and maximum counts at the end of the subtitle.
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
        // A maximum of 0 drops the storage part of the subtitle.
        rinse({3, 4}, {}, 9, 0); // max 0, as after a CSV import: short form
        QCOMPARE(planTab(kSpuel, g_session, {}).sub, QStringLiteral("Keller  |  Summe im Zeitraum: 7"));
        g_session.data.spuel->counts.clear(); // labels but no values: sum 0, frame only
        QCOMPARE(planTab(kSpuel, g_session, {}).sub, QStringLiteral("Keller  |  Summe im Zeitraum: 0"));
        QCOMPARE(planTab(kSpuel, g_session, {}).kind, TabPlan::VBars);

        // -127 is the gap value and counts as no reading. Min, max and mean use only 21.5 and
        // 19.04, so the mean of 20.27 is shown as 20,3 and the count is 2. The plan's values still
        // hold all three.
        temps({21.5, -127, 19.04});
        TabPlan t = planTab(kTemp, g_session, {});
        QCOMPARE(t.title, QStringLiteral("Temperaturverlauf"));
        QCOMPARE(t.sub, QStringLiteral("Keller  |  min 19,0 °C   max 21,5 °C   Mittel 20,3 °C   (2 Werte)"));
        QCOMPARE(t.vals.size(), size_t(3)); // the line still draws the gap value
        // Neither value of this pair counts as a reading, so the subtitle is the name alone, yet
        // the plan stays a line rather than an empty state.
        temps({-127, -100});
        QCOMPARE(planTab(kTemp, g_session, {}).sub, QStringLiteral("Keller"));
        QCOMPARE(planTab(kTemp, g_session, {}).kind, TabPlan::Line);

        // Without a name the temperature subtitle is empty, while the rinse subtitle keeps its
        // leading separator.
        g_session.name.clear();
        QCOMPARE(planTab(kTemp, g_session, {}).sub, QString());
        rinse({1}, {}, 0, 0);
        QCOMPARE(planTab(kSpuel, g_session, {}).sub, QStringLiteral("  |  Summe im Zeitraum: 1"));
    }

    // Mode 0 groups by event kind into horizontal bars, mode 1 by day, and mode 2 by hour of day,
    // which always has 24 slots. Grouping by day yields 2 groups from the three parsable events,
    // while the subtitle still counts all four. The filter is trimmed, ignores case ("spül" finds
    // both Spülung entries), and counts as none when blank.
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
        // Every log mode uses the same green brush and no unit.
        QCOMPARE(t.brush.color(), QColor(84, 150, 80));
        QCOMPARE(t.unit, QString());
    }

    // setup 0 leaves the session empty, 1 gives a temperature record without values, 2 an empty
    // log, and 3 a log whose only event has no parsable time. A key that tabFromKey does not know
    // falls back to the log tab.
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
        // By day, an event without a valid time has no day to fall on, so nothing is left to
        // chart.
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

    // Every text of a chart lies inside the canvas, at the image size and in the smallest
    // panels the window allows: axis labels (the last one with its year), tick labels, the
    // unit, values, title and subtitle.
    void noClippedText_data() {
        // Each rinse period with each metric, each temperature range and each log mode is run once
        // at the 1280 x 720 image size and once at that tab's smallest panel. An invalid QSize
        // marks the small set.
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("period");
        QTest::addColumn<int>("choice"); // metric or log mode
        QTest::addColumn<QSize>("size");
        const QList<QPair<QString, QSize>> sizes{{"1280x720", QSize(1280, 720)}, {"small", QSize()}};
        for (const auto& [sizeName, size] : sizes) {
            for (const char* period : {"h", "d", "m", "y"})
                for (int metric : {0, 1, 2})
                    QTest::addRow("rinse %s metric %d %s", period, metric, qPrintable(sizeName))
                        << int(kSpuel) << QString::fromLatin1(period) << metric
                        << (size.isValid() ? size : kSmallRinse);
            for (const char* range : {"d", "w", "m", "y", "a"})
                QTest::addRow("temp %s %s", range, qPrintable(sizeName))
                    << int(kTemp) << QString::fromLatin1(range) << 0 << (size.isValid() ? size : kSmallTemp);
            for (int mode : {0, 1, 2})
                QTest::addRow("log mode %d %s", mode, qPrintable(sizeName))
                    << int(kLog) << QString() << mode << (size.isValid() ? size : kSmallLog);
        }
    }
    void noClippedText() {
        QFETCH(int, tab);
        QFETCH(QString, period);
        QFETCH(int, choice);
        QFETCH(QSize, size);
        // A long session name stresses the subtitle width.
        g_session.name = QStringLiteral("Zelk-Control Keller Ost");
        if (Tab(tab) == kSpuel) {
            RinseRecord r;
            r.labels = periodLabels(period, false);
            for (int i = 0; i < r.labels.size(); ++i) {
                // Yearly counts near 3000 give wide four-digit values; the other periods cycle
                // between 3 and 13. Seconds are 47 per rinse.
                r.counts.push_back(period == "y" ? 2900 + 7 * i : 3 + (i * 5) % 11);
                r.secs.push_back(r.counts.back() * 47.0);
            }
            r.total = 4123;
            r.max = 5000;
            g_session.data.spuel = r;
        } else if (Tab(tab) == kTemp) {
            TempRecord t;
            t.labels = periodLabels(period, true);
            for (int i = 0; i < t.labels.size(); ++i)
                t.values.push_back(i == t.labels.size() / 3 ? -127 : 13 + (i * 7) % 10 + 0.35);
            g_session.data.temp = t;
        } else {
            QList<QPair<QString, QString>> list;
            const QDateTime start(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC);
            // Kind k occurs k+1 times, giving 30 long kind names with counts 1 to 30 at times 5011
            // s apart. The 753 identical rinse events then make one kind far larger than the rest,
            // which widens the value labels.
            for (int k = 0; k < 30; ++k)
                for (int j = 0; j <= k; ++j)
                    list.append({start.addSecs(qint64(k * 97 + j) * 5011).toString("dd.MM.yyyy HH:mm:ss"),
                                 QStringLiteral("Sehr lange Ereignisart Nummer %1 (Zusatz)").arg(k)});
            for (int j = 0; j < 753; ++j)
                list.append({QStringLiteral("01.05.2024 13:00:00"), QStringLiteral("Spülung beendet: 45 s")});
            events(list);
        }
        // The row's index is passed as both metric and log mode, so a single column serves all
        // three tabs.
        const TabPlan t = planTab(Tab(tab), g_session, boxes(choice, choice));
        const int w = size.width(), h = size.height();
        std::vector<QRectF> texts;
        QString lastLabel;
        bool plot = false;
        // Each plan kind is laid out by its own geometry function, which supplies its text
        // rectangles; for bar and line charts the last axis label is kept as well.
        if (t.kind == TabPlan::VBars) {
            const VBarsGeometry g = computeVBars(w, h, t.labels, t.vals, t.unit, t.axis);
            texts = g.textRects();
            plot = g.plot;
            if (!g.labels.empty()) lastLabel = g.labels.back().text;
        } else if (t.kind == TabPlan::HBars) {
            const HBarsGeometry g = computeHBars(w, h, t.labels, t.vals, t.axis);
            texts = g.textRects();
            plot = g.plot;
            // In horizontal bars, each row's shown label must end inside its label box, allowing
            // 0.01 for rounding.
            for (const HBarRow& r : g.rows)
                QVERIFY(r.shown.rect.right() <= r.labelBox.right() + 0.01);
        } else {
            QCOMPARE(t.kind, TabPlan::Line);
            const LineGeometry g = computeLine(w, h, t.labels, t.vals);
            texts = g.textRects();
            plot = g.plot;
            lastLabel = g.labels.back().text;
            QCOMPARE(lastLabel, t.labels.last()); // the last reading is always labelled, in full
        }
        // Each layout must have found room for a plot area.
        QVERIFY(plot);
        // Title and subtitle rectangles come from the frame layout and are checked against the
        // canvas along with the chart's texts.
        const FrameGeometry f = computeFrame(w, t.title, t.sub);
        texts.push_back(f.title.rect);
        texts.push_back(f.sub.rect);
        const QRectF canvas(0, 0, w, h);
        for (const QRectF& r : texts)
            QVERIFY2(canvas.contains(r), qPrintable(QStringLiteral("%1,%2 %3x%4 outside %5x%6")
                                                        .arg(r.x())
                                                        .arg(r.y())
                                                        .arg(r.width())
                                                        .arg(r.height())
                                                        .arg(w)
                                                        .arg(h)));
    }

    // The unit of the value axis follows the chart.
    void valueAxisUnits_data() {
        // Counts, seconds and every log mode get whole-number axes; minutes are fractions of
        // counts and do not.
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<bool>("whole");
        QTest::newRow("counts") << int(kSpuel) << 0 << "Spülungen" << true;
        QTest::newRow("seconds") << int(kSpuel) << 1 << "s" << true;
        QTest::newRow("minutes") << int(kSpuel) << 2 << "min" << false;
        QTest::newRow("log kat") << int(kLog) << 0 << "Ereignisse" << true;
        QTest::newRow("log tag") << int(kLog) << 1 << "Ereignisse" << true;
        QTest::newRow("log std") << int(kLog) << 2 << "Ereignisse" << true;
    }
    void valueAxisUnits() {
        QFETCH(int, tab);
        QFETCH(int, choice);
        QFETCH(QString, unit);
        QFETCH(bool, whole);
        // Both records are filled so that every row finds data for its tab.
        rinse({3, 4}, {340, 60}, 0, 0);
        someEvents();
        const TabPlan t = planTab(Tab(tab), g_session, boxes(choice, choice));
        QCOMPARE(t.axis.title, unit);
        QCOMPARE(t.axis.whole, whole);
        // And the chart draws it.
        QImage img(1280, 720, QImage::Format_RGB32);
        img.fill(Qt::black);
        QPainter p(&img);
        paintTab(Tab(tab), g_session, p, 1280, 720, boxes(choice, choice));
        p.end();
        // The axis title's rectangle comes from the same geometry the painter uses, and at least
        // one pixel inside it must differ from white.
        const QRectF title = t.kind == TabPlan::HBars
                                 ? computeHBars(1280, 720, t.labels, t.vals, t.axis).axisTitle.rect
                                 : computeVBars(1280, 720, t.labels, t.vals, t.unit, t.axis).axisTitle.rect;
        const QRect box = title.toAlignedRect();
        bool ink = false;
        for (int y = box.top(); y <= box.bottom() && !ink; ++y)
            for (int x = box.left(); x <= box.right() && !ink; ++x)
                ink = img.pixelColor(x, y) != QColor(Qt::white);
        QVERIFY(ink);
    }

    // paintTab returns one hover region per bar, with the text "label: value". An empty state
    // returns none.
    void paintReturnsHitRegions() {
        QImage img(640, 400, QImage::Format_ARGB32_Premultiplied);
        rinse({3, 4, 5}, {}, 0, 0);
        // The chart's regions, or none for an empty state.
        QPainter p(&img);
        const QList<HitRegion> rinseHits = paintTab(kSpuel, g_session, p, 640, 400, {});
        QCOMPARE(rinseHits.size(), 3);
        QCOMPARE(rinseHits[2].text, QStringLiteral("12.05.: 5"));
        // The session holds no temperature record here, so this paint is an empty state.
        QVERIFY(paintTab(kTemp, g_session, p, 640, 400, {}).isEmpty());
    }

    // Daily means read from the archive show the day's lowest and highest reading on hover.
    void dailyMeansTellTheirRange() {
        QImage img(640, 400, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&img);
        Session s;
        s.name = QStringLiteral("Keller Nord");
        // -127 marks a day without a reading, on the mean and on its min and max. That day's hover
        // says keine Messung, and 26.04 appears with one decimal as 26,0.
        s.data.temp = TempRecord{
            QStringLiteral("a"), {"28.02.2024", "29.02.2024"}, {23, -127}, 2, 0, {}, {}, {}, {}, {}};
        s.data.temp->mins = {20, -127};
        s.data.temp->maxs = {26.04, -127};
        const QList<HitRegion> hits = paintTab(kTemp, s, p, 640, 400, {});
        QCOMPARE(hits.size(), 2);
        QCOMPARE(hits[0].text, QStringLiteral("28.02.2024: 23,0 °C (min 20,0 °C, max 26,0 °C)"));
        QCOMPARE(hits[1].text, QStringLiteral("29.02.2024: keine Messung"));
    }

    void pngDecoded() {
        // The logo resource must decode to 300 x 196.
        QVERIFY2(!logoImg().isNull(), "the logo resource decodes");
        QCOMPARE(logoImg().size(), QSize(300, 196));
        rinse({3, 1, 4, 1, 5}, {}, 0, 0);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("spuel.png"));
        // A file with other content is written at the target first. The later checks then show
        // that renderPng replaces an existing file with a full 1280 x 720 PNG.
        QFile::remove(path);
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("alter Inhalt");
        old.close();
        renderPng(kSpuel, g_session, path, {});
        const QImage png(path, "PNG");
        QCOMPARE(png.size(), QSize(1280, 720));
        const QImage argb = png.convertToFormat(QImage::Format_ARGB32);
        // Every pixel of the export must be fully opaque.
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
        // With no temperature data, tabImage still gives a full-size opaque image that carries the
        // logo.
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
        // Neither path can be written: one lies in a folder that does not exist, the other names
        // an existing folder.
        QTest::addColumn<QString>("relative");
        QTest::newRow("missing folder") << "fehlt/bild.png";
        QTest::newRow("a folder of that name") << "ordner";
    }
    void renderFailures() {
        QFETCH(QString, relative);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("ordner")));
        const QString path = dir.filePath(relative);
        // The message must start with the fixed prefix and contain the path in native separators.
        try {
            renderPng(kSpuel, g_session, path, {});
            QFAIL("no failure reported");
        } catch (const ZelkError& e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Das Bild konnte nicht gespeichert werden: ")),
                     qPrintable(e.message()));
            QVERIFY2(e.message().contains(QDir::toNativeSeparators(path)), qPrintable(e.message()));
        }
        // Nothing but the folder is left behind (no temporary file).
        QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                 QStringList{QStringLiteral("ordner")});
    }

    // On POSIX, a symbolic link sits at the target name inside a world-writable folder with the
    // sticky bit set. renderPng must refuse with a message that names the link and mentions the
    // symbolic link, and the file the link points to must keep its content.
    void renderRefusesLinkInSharedFolder() {
#ifdef _WIN32
        QSKIP("braucht POSIX-Rechte an Ordnern (geteilte Ordner mit Sticky-Bit)");
#else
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
        // Mode 01777 is read, write and execute for everyone plus the sticky bit, the mode shared
        // folders use.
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
        // The linked-to file is read back to show that it was not overwritten.
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("geheim"));
#endif
    }
};

ZELK_TEST_MAIN(TestTabs)
#include "test_tabs.moc"
