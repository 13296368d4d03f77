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
    // Qt's own font database (Windows without Segoe UI, as under Wine) has the condensed cut
    // only as a width of DejaVu Sans, not as a family of its own.
    if (f.family() == QLatin1String("DejaVu Sans") &&
        QFontDatabase::styles(f.family()).contains(QStringLiteral("Condensed")))
        f.setStretch(QFont::SemiCondensed);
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
        for (const QString& want : {QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans Condensed"),
                                    QStringLiteral("DejaVu Sans")})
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
    p.font = makeFont(9, false);
    p.titleFont = makeFont(11, true);
    p.smallFont = makeFont(8, false);
    p.textColor = QColor(50, 50, 50);
    p.gridColor = QColor(225, 225, 225);
    p.white = QColor(255, 255, 255);
    p.textBrush = QBrush(p.textColor);
    p.barBrush = QBrush(QColor(46, 117, 182));
    p.durationBrush = QBrush(QColor(237, 125, 49));
    p.logBrush = QBrush(QColor(84, 150, 80));
    // The line colour at 16 % on white, blended beforehand.
    p.areaBrush = QBrush(QColor(246, 224, 221));
    p.greyBrush = QBrush(QColor(128, 128, 128));
    p.gapBrush = QBrush(QColor(236, 236, 236));  // temperature stretches without a reading
    p.markBrush = QBrush(QColor(255, 234, 184)); // excursions beyond the limit, days of a long pause
    p.gridPen = QPen(p.gridColor, 1);
    p.axisPen = QPen(QColor(120, 120, 120), 1);
    p.linePen = QPen(QColor(200, 60, 40), 2);
    p.linePen.setJoinStyle(Qt::RoundJoin);
    p.linePen.setCapStyle(Qt::SquareCap); // closes the corners where the line is drawn in parts
    p.limitPen = QPen(QColor(150, 30, 130), 1.5, Qt::DashLine);
    slot() = std::move(p);
}

const Palette& pal() {
    if (!slot()) createPalette();
    return *slot();
}

} // namespace zelk
