// Paint times of each tab at 1280 x 720 and the time to write a PNG file.
// Data: 20,000 log events, 60 days of rinse statistics, 168 temperature readings.
#include "sample.h"

#include "app/charts/logo.h"
#include "app/charts/palette.h"
#include "app/charts/tabs.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace zelk;

namespace {

struct Case {
    const char* name;
    const char* tab;
    ChartChoices c;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    createPalette();
    loadLogo();
    sample::fillRinse(60);
    sample::fillTemp(168, 60, 40);
    sample::fillLog(20000, 120, 30);

    const Case cases[] = {
        {"spuel Anzahl", "spuel", {0, 0, {}}},
        {"spuel Minuten", "spuel", {2, 0, {}}},
        {"temp 168", "temp", {}},
        {"log kat", "log", {0, 0, {}}},
        {"log tag", "log", {0, 1, {}}},
        {"log std", "log", {0, 2, {}}},
        {"log kat Filter", "log", {0, 0, QStringLiteral("spül*ende")}},
    };
    QTemporaryDir dir;
    QImage canvas(kImageW, kImageH, QImage::Format_ARGB32_Premultiplied);
    const int rounds = 30;
    std::printf("%-16s %12s %12s %12s\n", "chart", "paint ms", "paint max", "PNG ms");
    double worstPaint = 0, worstPng = 0;
    for (const Case& k : cases) {
        const QString tab = QString::fromLatin1(k.tab);
        std::vector<double> paint, png;
        for (int i = 0; i < rounds + 2; ++i) {
            QElapsedTimer t;
            t.start();
            {
                QPainter p(&canvas);
                paintTab(tab, p, kImageW, kImageH, k.c, false);
            }
            const double ms = t.nsecsElapsed() / 1e6;
            if (i >= 2) paint.push_back(ms); // the first rounds warm the glyph caches
        }
        for (int i = 0; i < 10; ++i) {
            QElapsedTimer t;
            t.start();
            renderPng(tab, dir.filePath(QStringLiteral("bench.png")), k.c);
            png.push_back(t.nsecsElapsed() / 1e6);
        }
        const double pm = median(paint), px = *std::max_element(paint.begin(), paint.end()), gm = median(png);
        worstPaint = std::max(worstPaint, pm);
        worstPng = std::max(worstPng, gm);
        std::printf("%-16s %12.2f %12.2f %12.2f\n", k.name, pm, px, gm);
    }
    std::printf("worst median: paint %.2f ms (goal < 10), PNG %.2f ms (goal < 60)\n", worstPaint, worstPng);
    return 0;
}
