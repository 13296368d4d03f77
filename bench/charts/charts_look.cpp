// charts-look <folder>: renders every tab in every mode from realistic data and from edge
// cases into PNG files, for looking at them.
#include "sample.h"

#include "charts/logo.h"
#include "charts/palette.h"
#include "charts/tabs.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <cstdlib>

using namespace zelk;

namespace {

// The data the charts show.
Session g_session;

// Output folder for every PNG; main sets it from the first argument before any file is written,
// and each save goes to name + ".png" inside it.
QDir out;

// Renders one tab from whatever g_session holds at the moment of the call, so each save reflects
// the sample data last filled; value-initialized choices are used when none are given.
void save(const QString& name, const QString& tab, ChartChoices c = {}) {
    renderPng(tabFromKey(tab), g_session, out.filePath(name + QStringLiteral(".png")), c);
}

// A panel-sized drawing, as the window would paint it.
void savePanel(const QString& name, const QString& tab, int w, int h, ChartChoices c = {}) {
    // Unlike save, the size here is the caller's, so small and odd panel sizes can be looked at.
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    paintTab(tabFromKey(tab), g_session, p, w, h, c);
    // The painter is ended before saving so it no longer holds the image while it is written out.
    p.end();
    img.save(out.filePath(name + QStringLiteral(".png")));
}

// Builds icons.png from assets/icons/<size>.png: each size appears enlarged and at real size, once
// on the white upper half and once on the dark lower half, so both backgrounds can be compared.
void iconSheet(const QString& assets) {
    const int sizes[] = {16, 24, 32, 48, 64, 128, 256};
    // The sheet is made wider than the row of icons needs; it is cropped to the used width before
    // saving.
    QImage sheet(2 * (8 * 24 + 8 * 16 + 4 * 32 + 3 * 48 + 2 * 64 + 128 + 256) / 2 + 200, 2 * 300,
                 QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    p.fillRect(QRect(0, 300, sheet.width(), 300), QColor(45, 45, 48));
    int x = 10;
    for (int s : sizes) {
        const QImage ic(assets + QStringLiteral("/icons/%1.png").arg(s));
        // Small icons are enlarged more so their pixels stay visible: 16 px becomes 96, 48 px
        // becomes 144, 128 and 256 stay as they are.
        const int zoom = s <= 32 ? 6 : s <= 64 ? 3 : 1;
        const QImage big = ic.scaled(s * zoom, s * zoom, Qt::KeepAspectRatio, Qt::FastTransformation);
        p.drawImage(x, 10, big);
        p.drawImage(x, 310, big);
        // The real-size copy is bottom-aligned at y = 280 (580 in the dark half), e.g. a 32 px
        // icon starts at y = 248.
        p.drawImage(x, 280 - s, ic);
        p.drawImage(x, 580 - s, ic);
        // The next column starts after the enlarged copy plus a 12 px gap, e.g. 16 px icons
        // advance x by 16 * 6 + 12 = 108.
        x += s * zoom + 12;
    }
    p.end();
    sheet.copy(0, 0, x, sheet.height()).save(out.filePath(QStringLiteral("icons.png")));
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    // The zoom mode is taken only with exactly nine arguments: program, flag, input, x, y, width,
    // height, factor, output.
    if (argc == 9 && QString::fromLatin1(argv[1]) == QLatin1String("--zoom")) {
        // --zoom in.png x y w h factor out.png: an enlarged crop, pixels kept sharp.
        const QImage in(QString::fromLocal8Bit(argv[2]));
        const int f = std::atoi(argv[7]);
        const QImage crop =
            in.copy(std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]));
        // The exit code follows the result of saving: 0 when the file was written, 1 when not.
        return crop.scaled(crop.size() * f, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                       .save(QString::fromLocal8Bit(argv[8]))
                   ? 0
                   : 1;
    }
    // Exit code 2 marks a missing folder argument, apart from the zoom mode's 0 and 1.
    if (argc < 2) {
        std::fprintf(stderr, "usage: charts-look <folder> [assets-folder]\n");
        return 2;
    }
    out = QDir(QString::fromLocal8Bit(argv[1]));
    // Creates the folder, and any missing parents, when it does not exist yet.
    out.mkpath(QStringLiteral("."));
    createPalette();
    loadLogo();
    // The icon sheet is written only when an assets folder is given as the second argument.
    if (argc > 2) iconSheet(QString::fromLocal8Bit(argv[2]));

    g_session.name = QStringLiteral("Zelk-Control Keller (192.168.178.20)");
    // Each tab is rendered once before any data is filled.
    save(QStringLiteral("01-spuel-leer"), QStringLiteral("spuel"));
    save(QStringLiteral("02-temp-leer"), QStringLiteral("temp"));
    save(QStringLiteral("03-log-leer"), QStringLiteral("log"));

    sample::fillRinse(g_session, 30);
    save(QStringLiteral("10-spuel-anzahl-30"), QStringLiteral("spuel"),
         {RinseMetric::Count, LogMode::Category, {}, {}, {}});
    save(QStringLiteral("11-spuel-sekunden-30"), QStringLiteral("spuel"),
         {RinseMetric::Seconds, LogMode::Category, {}, {}, {}});
    save(QStringLiteral("12-spuel-minuten-30"), QStringLiteral("spuel"),
         {RinseMetric::Minutes, LogMode::Category, {}, {}, {}});
    sample::fillRinse(g_session, 60, false);
    save(QStringLiteral("13-spuel-anzahl-60"), QStringLiteral("spuel"));
    sample::fillRinse(g_session, 24);
    // The 24 generated labels are replaced by hour labels "00" to "23" to show the per-hour rinse
    // view.
    g_session.data.spuel->labels.clear();
    for (int h = 0; h < 24; ++h)
        g_session.data.spuel->labels << QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0'));
    save(QStringLiteral("14-spuel-24-stunden"), QStringLiteral("spuel"));
    sample::fillRinse(g_session, 1);
    save(QStringLiteral("15-spuel-ein-wert"), QStringLiteral("spuel"));
    sample::fillRinse(g_session, 12);
    // Edge case: every count is zero, so the chart has no height to scale by.
    std::fill(g_session.data.spuel->counts.begin(), g_session.data.spuel->counts.end(), 0.0);
    save(QStringLiteral("16-spuel-alles-null"), QStringLiteral("spuel"));
    // Edge case: the rinse record still exists, but it has no counts left.
    g_session.data.spuel->counts.clear();
    save(QStringLiteral("17-spuel-keine-werte"), QStringLiteral("spuel"));
    sample::fillRinse(g_session, 30);
    savePanel(QStringLiteral("18-spuel-panel-640x400"), QStringLiteral("spuel"), 640, 400);
    // A very small panel, to see how the rinse chart copes with little room.
    savePanel(QStringLiteral("19-spuel-panel-100x130"), QStringLiteral("spuel"), 100, 130);

    sample::fillTemp(g_session, 168, 60, 0);
    save(QStringLiteral("20-temp-168"), QStringLiteral("temp"));
    sample::fillTemp(g_session, 168, 60, 50);
    save(QStringLiteral("21-temp-168-luecken"), QStringLiteral("temp"));
    sample::fillTemp(g_session, 24, 60, 0);
    save(QStringLiteral("22-temp-24"), QStringLiteral("temp"));
    sample::fillTemp(g_session, 1, 60, 0);
    save(QStringLiteral("23-temp-ein-wert"), QStringLiteral("temp"));
    sample::fillTemp(g_session, 10, 60, 0);
    // All readings zero, then all set to -127.0 for the file named as gaps only.
    std::fill(g_session.data.temp->values.begin(), g_session.data.temp->values.end(), 0.0);
    save(QStringLiteral("24-temp-alles-null"), QStringLiteral("temp"));
    std::fill(g_session.data.temp->values.begin(), g_session.data.temp->values.end(), -127.0);
    save(QStringLiteral("25-temp-nur-luecken"), QStringLiteral("temp"));
    sample::fillTemp(g_session, 168, 60, 0);
    savePanel(QStringLiteral("26-temp-panel-640x400"), QStringLiteral("temp"), 640, 400);

    sample::fillLog(g_session, 2000, 45);
    save(QStringLiteral("30-log-kat"), QStringLiteral("log"),
         {RinseMetric::Count, LogMode::Category, {}, {}, {}});
    save(QStringLiteral("31-log-tag"), QStringLiteral("log"), {RinseMetric::Count, LogMode::Day, {}, {}, {}});
    save(QStringLiteral("32-log-std"), QStringLiteral("log"),
         {RinseMetric::Count, LogMode::Hour, {}, {}, {}});
    // A filter text with spaces around it that matches no event.
    save(QStringLiteral("33-log-std-filter-leer"), QStringLiteral("log"),
         {RinseMetric::Count, LogMode::Hour, QStringLiteral("  gibtsnicht "), {}, {}});
    save(QStringLiteral("34-log-tag-filter-leer"), QStringLiteral("log"),
         {RinseMetric::Count, LogMode::Day, QStringLiteral("gibtsnicht"), {}, {}});
    save(QStringLiteral("35-log-kat-filter"), QStringLiteral("log"),
         {RinseMetric::Count, LogMode::Category, QStringLiteral("spül"), {}, {}});
    sample::fillLog(g_session, 2000, 90, 30);
    save(QStringLiteral("36-log-kat-25"), QStringLiteral("log"),
         {RinseMetric::Count, LogMode::Category, {}, {}, {}});
    save(QStringLiteral("37-log-tag-60"), QStringLiteral("log"),
         {RinseMetric::Count, LogMode::Day, {}, {}, {}});
    savePanel(QStringLiteral("38-log-kat-panel-640x400"), QStringLiteral("log"), 640, 400);
    sample::fillLog(g_session, 3, 3, 2);
    save(QStringLiteral("39-log-kat-wenig"), QStringLiteral("log"),
         {RinseMetric::Count, LogMode::Category, {}, {}, {}});

    // A session name much longer than the image is wide, shown over 30 rinse days.
    g_session.name = QStringLiteral(
        "Datei: spuelstatistik_2026-05-14.csv, temperatur_2026-05-14.csv, eventlog_2026-05-14.csv, "
        "sitzung-keller-heizraum.json, spuelstatistik_2026-04-30.csv, temperatur_2026-04-30.csv");
    sample::fillRinse(g_session, 30);
    save(QStringLiteral("40-langer-untertitel"), QStringLiteral("spuel"));
    std::printf("written to %s\n", argv[1]);
    return 0;
}
