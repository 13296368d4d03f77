#pragma once
// The fixed fonts, colours, brushes and pens that every chart shares.
#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPen>

class QPaintDevice;

namespace zelk {

struct Palette {
    QFont font;      // 9 pt: empty state, category labels and values of horizontal bars, window controls
    QFont titleFont; // 11 pt bold: chart titles, controller name in the window
    QFont smallFont; // 8 pt: subtitles, tick labels, rotated labels
    QColor textColor, gridColor, white;
    // Fills are opaque: the PDF/A-1b report allows no transparency.
    QBrush textBrush, barBrush, durationBrush, logBrush, areaBrush, greyBrush, gapBrush, markBrush;
    QPen gridPen, axisPen, linePen, limitPen;
};

// Creates the palette once (window mode only; text mode draws nothing). Idempotent.
void createPalette();
// The palette; created on first use if createPalette() has not run yet.
const Palette& pal();

// Family of the chart fonts: "Segoe UI" where installed, else "DejaVu Sans Condensed"
// (closest in width), else "DejaVu Sans".
QString chartFamily();
// f with its point size made to give the same pixel height on dev as at 96 dpi
// (9 pt = 12 px), whatever dpi the device reports.
QFont deviceFont(const QFont& f, const QPaintDevice* dev);

} // namespace zelk
