#include "charts/palette.h"

#include <QFontDatabase>
#include <QPaintDevice>
#include <optional>

namespace zelk {
namespace {

std::optional<Palette>& slot() {
    static std::optional<Palette> p;
    return p;
}

QFont makeFont(double pt, bool bold) {
    QFont f(chartFamily());
    f.setPointSizeF(pt);
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

} // namespace

QString chartFamily() {
    static const QString fam = [] {
        const QStringList fams = QFontDatabase::families();
        // The condensed cut of DejaVu Sans comes closest to Segoe UI's widths, so that rotated
        // labels and long subtitles take about the room they were laid out for.
        for (const QString& want :
             {QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")})
            if (fams.contains(want, Qt::CaseInsensitive)) return want;
        return QStringLiteral("Sans Serif");
    }();
    return fam;
}

QFont deviceFont(const QFont& f, const QPaintDevice* dev) {
    const int dpi = dev ? dev->logicalDpiY() : 96;
    if (dpi <= 0 || dpi == 96 || f.pointSizeF() <= 0) return f;
    QFont g(f);
    g.setPointSizeF(f.pointSizeF() * 96.0 / dpi);
    return g;
}

void createPalette() {
    if (slot()) return;
    Palette p;
    p.Font = makeFont(9, false);
    p.FontB = makeFont(11, true);
    p.FontS = makeFont(8, false);
    p.cText = QColor(50, 50, 50);
    p.cGrid = QColor(225, 225, 225);
    p.white = QColor(255, 255, 255);
    p.bText = QBrush(p.cText);
    p.bBar = QBrush(QColor(46, 117, 182));
    p.bBar2 = QBrush(QColor(237, 125, 49));
    p.bGreen = QBrush(QColor(84, 150, 80));
    p.bFill = QBrush(QColor(200, 60, 40, 40));
    p.grey = QBrush(QColor(128, 128, 128));
    p.pGrid = QPen(p.cGrid, 1);
    p.pAxis = QPen(QColor(120, 120, 120), 1);
    p.pLine = QPen(QColor(200, 60, 40), 2);
    p.pLine.setJoinStyle(Qt::RoundJoin);
    p.pLine.setCapStyle(Qt::SquareCap); // closes the corners where the line is drawn in parts
    slot() = std::move(p);
}

const Palette& pal() {
    if (!slot()) createPalette();
    return *slot();
}

} // namespace zelk
