// Paint times of each tab at 1280 x 720 and the time to write a PNG file.
// Data: 20,000 log events, 60 days of rinse statistics, 168 temperature readings; then one
// rinse reply of 5 million rows.
// Both wall-clock and thread CPU times are shown: the CPU time is what the work costs, the
// wall-clock time also counts waits for a busy machine.
#include "sample.h"

#include "charts/logo.h"
#include "charts/palette.h"
#include "charts/tabs.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace zelk;

namespace {

// The data the charts show.
Session g_session;

struct Case {
    const char* name;
    const char* tab;
    ChartChoices c;
};

double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Timing {
    double wall, cpu;
};

// Median wall and CPU time of `rounds` runs after `warm` unmeasured ones.
Timing measure(int warm, int rounds, const std::function<void()>& f) {
    for (int i = 0; i < warm; ++i)
        f();
    std::vector<double> wall, cpu;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        const double c0 = cpuMs();
        t.start();
        f();
        wall.push_back(t.nsecsElapsed() / 1e6);
        cpu.push_back(cpuMs() - c0);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    createPalette();
    loadLogo();
    sample::fillRinse(g_session, 60);
    sample::fillTemp(g_session, 168, 60, 40);
    sample::fillLog(g_session, 20000, 120, 30);

    HygieneSettings coldWater;
    coldWater.limit.kind = LimitKind::Cold;
    HygieneSettings hourly;
    hourly.stagnationHours = 1;
    const Case cases[] = {
        {"spuel Anzahl", "spuel", {RinseMetric::Count, LogMode::Category, {}, {}, {}}},
        {"spuel Minuten", "spuel", {RinseMetric::Minutes, LogMode::Category, {}, {}, {}}},
        {"temp 168", "temp", {}},
        {"log kat", "log", {RinseMetric::Count, LogMode::Category, {}, {}, {}}},
        {"log tag", "log", {RinseMetric::Count, LogMode::Day, {}, {}, {}}},
        {"log std", "log", {RinseMetric::Count, LogMode::Hour, {}, {}, {}}},
        {"log kat Filter",
         "log",
         {RinseMetric::Count, LogMode::Category, QStringLiteral("spül*ende"), {}, {}}},
        // The checks: limit line and excursion bands; stagnation over the whole log per day.
        {"temp Grenzwert", "temp", {RinseMetric::Count, LogMode::Category, {}, coldWater, {}}},
        {"log tag Stagn.", "log", {RinseMetric::Count, LogMode::Day, {}, hourly, {}}},
    };
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bench.png"));
    QImage canvas(kImageW, kImageH, QImage::Format_RGB32);
    std::printf("median of 30 paints, 10 PNG files; ms wall / ms CPU\n");
    std::printf("%-16s %16s %16s %16s\n", "chart", "data only", "paint", "PNG file");
    double worstPaint = 0, worstPng = 0;
    for (const Case& k : cases) {
        const Tab tab = tabFromKey(QString::fromLatin1(k.tab));
        const Timing plan = measure(2, 30, [&] { planTab(tab, g_session, k.c); });
        const Timing paint = measure(2, 30, [&] {
            QPainter p(&canvas);
            paintTab(tab, g_session, p, kImageW, kImageH, k.c);
        });
        const Timing png = measure(1, 10, [&] { renderPng(tab, g_session, file, k.c); });
        worstPaint = std::max(worstPaint, paint.cpu);
        worstPng = std::max(worstPng, png.cpu);
        std::printf("%-16s %7.2f / %6.2f %7.2f / %6.2f %7.2f / %6.2f\n", k.name, plan.wall, plan.cpu,
                    paint.wall, paint.cpu, png.wall, png.cpu);
    }
    std::printf("slowest (CPU): paint %.2f ms (goal < 10), PNG file %.2f ms (goal < 60)\n", worstPaint,
                worstPng);

    // A controller that answers with millions of rinse rows: one repaint of the panel.
    sample::fillRinse(g_session, 5000000);
    const Timing huge = measure(0, 3, [&] {
        QPainter p(&canvas);
        paintTab(Tab::Rinse, g_session, p, kImageW, kImageH,
                 {RinseMetric::Count, LogMode::Category, {}, {}, {}});
    });
    std::printf("spuel 5 Mio. Zeilen: paint %.0f ms wall / %.0f ms CPU (median of 3)\n", huge.wall, huge.cpu);
    return 0;
}
