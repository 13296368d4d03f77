// make-assets <assets-folder>: draws the logo (logo.png), the program icon (zelk-statistik.ico)
// and the icon sizes for the desktop theme (icons/<size>.png).
#include "icofile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>

namespace {

// kBlue fills flat drops and the logo text, the light and dark shades end the detail-2 gradient,
// and kBlueDark outlines the drop.
const QColor kBlue(46, 117, 182);
const QColor kBlueDark(30, 84, 136);
const QColor kBlueLight(92, 160, 222);

// Returns Segoe UI when the font database lists it; otherwise DejaVu Sans is named without
// checking that it is installed.
QString family() {
    const QStringList fams = QFontDatabase::families();
    return fams.contains(QStringLiteral("Segoe UI")) ? QStringLiteral("Segoe UI")
                                                     : QStringLiteral("DejaVu Sans");
}

// A water drop whose round part has its centre at (cx, cy) and radius r; the tip is 1.75 r above.
QPainterPath dropPath(double cx, double cy, double r) {
    QPainterPath p;
    // The tip is 1.75 r above the centre, so the drop spans 2.75 r from tip to bottom; iconImage
    // sizes the drop by that height.
    const double tipY = cy - 1.75 * r;
    p.moveTo(cx, tipY);
    p.cubicTo(cx + 0.25 * r, tipY + 0.55 * r, cx + r, cy - 0.55 * r, cx + r, cy);
    // A sweep of -180 degrees from the 3 o'clock point runs clockwise through the bottom to (cx -
    // r, cy), where the mirrored left curve climbs back to the tip.
    p.arcTo(QRectF(cx - r, cy - r, 2 * r, 2 * r), 0, -180);
    p.cubicTo(cx - r, cy - 0.55 * r, cx - 0.25 * r, tipY + 0.55 * r, cx, tipY);
    p.closeSubpath();
    return p;
}

// The mark: a blue drop carrying a small rising bar chart. detail 0 is for 16/24 px (flat,
// two bars on whole pixels), 1 adds the third bar, 2 adds shading and a highlight.
void drawMark(QPainter& p, double cx, double cy, double r, int detail) {
    p.setRenderHint(QPainter::Antialiasing, true);
    const QPainterPath drop = dropPath(cx, cy, r);
    if (detail >= 2) {
        QLinearGradient g(cx - r, cy - 1.75 * r, cx + r, cy + r);
        g.setColorAt(0, kBlueLight);
        g.setColorAt(0.55, kBlue);
        g.setColorAt(1, kBlueDark);
        p.fillPath(drop, g);
        // The outline is 4 % of r but never thinner than one pixel; for the logo's r = 54 it is
        // 2.16.
        p.setPen(QPen(kBlueDark, std::max(1.0, r * 0.04)));
        p.drawPath(drop);
    } else {
        p.fillPath(drop, kBlue);
        if (detail == 1) {
            p.setPen(QPen(kBlueDark, 1));
            p.drawPath(drop);
        }
    }
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    if (detail == 0) {
        // Whole pixels only, so that the two bars stay sharp at 16 and 24 px.
        const int bw = std::max(2, int(r * 0.36 + 0.5));
        const int gap = std::max(1, bw / 2);
        const int base = int(cy + 0.5 * r + 0.5);
        const int x0 = int(cx - bw - gap / 2.0 + 0.5);
        // Antialiasing is switched off only for these rectangles so their edges fill whole pixels;
        // the drop itself was already painted smoothly.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.drawRect(QRect(x0, base - int(r * 0.55 + 0.5), bw, int(r * 0.55 + 0.5)));
        p.drawRect(QRect(x0 + bw + gap, base - int(r * 1.05 + 0.5), bw, int(r * 1.05 + 0.5)));
        return;
    }
    const double bw = 0.28 * r, gap = 0.14 * r, base = cy + 0.45 * r;
    const double hs[3] = {0.5 * r, 0.85 * r, 1.2 * r};
    const double rad = detail >= 2 ? bw * 0.18 : 0;
    for (int i = 0; i < 3; ++i) {
        // The first bar starts 1.5 bw + gap left of cx and the third ends as far to the right, so
        // the three bars are centred on the drop.
        const double x = cx - 1.5 * bw - gap + i * (bw + gap);
        QRectF bar(x, base - hs[i], bw, hs[i]);
        if (detail == 1) bar = QRectF(bar.toRect()); // whole pixels keep 32/48 px bars sharp
        p.drawRoundedRect(bar, rad, rad);
    }
    if (detail >= 2) {
        // Base line under the bars.
        p.drawRoundedRect(
            QRectF(cx - 1.5 * bw - gap - 0.08 * r, base + 0.06 * r, 3 * bw + 2 * gap + 0.16 * r, 0.07 * r),
            0.03 * r, 0.03 * r);
        // Highlight on the upper left of the drop.
        QPainterPath hl;
        hl.addEllipse(QRectF(cx - 0.62 * r, cy - 1.0 * r, 0.22 * r, 0.5 * r));
        p.fillPath(hl, QColor(255, 255, 255, 90));
    }
}

// Up to 24 px it draws two flat bars, up to 48 px three bars, and above that the shaded mark. The
// 2.75 r drop fits inside s minus both margins, and cy = margin + 1.75 r puts the tip on the top
// margin; for 256 px the margin is 10.24 and r ≈ 85.64.
QImage iconImage(int s) {
    QImage img(s, s, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    const int detail = s <= 24 ? 0 : s <= 48 ? 1 : 2;
    const double margin = s <= 24 ? 0.5 : s * 0.04;
    const double r = (s - 2 * margin) / 2.75;
    drawMark(p, s / 2.0, margin + 1.75 * r, r, detail);
    p.end();
    return img;
}

QImage logoImage() {
    // The canvas is opaque and is converted to RGB888 at the end, so logo.png has no alpha
    // channel.
    QImage img(300, 196, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // A drop with r = 54 at (78, 122) reaches from y = 27.5 at the tip to 176 at the bottom,
    // inside the 196 px height.
    drawMark(p, 78, 122, 54, 2);

    QFont big(family());
    big.setPixelSize(64);
    big.setBold(true);
    p.setFont(big);
    p.setPen(kBlue);
    p.drawText(QRectF(146, 40, 150, 76), Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("Zelk"));
    QFont small(family());
    small.setPixelSize(27);
    p.setFont(small);
    p.setPen(QColor(90, 90, 90));
    p.drawText(QRectF(148, 118, 150, 40), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Statistik"));
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawRect(QRectF(148, 114, 128, 3));
    p.end();
    return img.convertToFormat(QImage::Format_RGB888);
}

QByteArray png(const QImage& img) {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// Fails when the file cannot be opened or when fewer than data.size() bytes were written, and
// names the path on stderr.
bool writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // The offscreen platform has to be set before QGuiApplication is created, so drawing works
    // without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-assets <assets-folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral("icons"))) {
        std::fprintf(stderr, "cannot create %s/icons\n", argv[1]);
        return 1;
    }
    bool ok = writeFile(out.filePath(QStringLiteral("logo.png")), png(logoImage()));
    const QList<int> sizes{16, 24, 32, 48, 64, 128, 256};
    QList<QByteArray> pngs;
    for (int s : sizes) {
        pngs.append(png(iconImage(s)));
        // writeFile comes before && ok, so every file is still attempted after a failure, and ok
        // stays false once any write has failed.
        ok = writeFile(out.filePath(QStringLiteral("icons/%1.png").arg(s)), pngs.back()) && ok;
    }
    // The ICO uses the same PNG bytes and size list as the loose icons, so its entries match
    // icons/<size>.png one for one.
    ok = writeFile(out.filePath(QStringLiteral("zelk-statistik.ico")), makeIco(pngs, sizes)) && ok;
    return ok ? 0 : 1;
}
