#pragma once
// The three chart kinds. Geometry is computed by plain functions from the canvas size, the data
// and the real font metrics; the draw functions only paint what the geometry says and return
// the hit regions.
#include "charts/hits.h"
#include "charts/scale.h"
#include <QBrush>
#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

class QPainter;

namespace zelk {

// A text as drawn: the box its line takes (full advance, ascent to descent) and the text.
struct TextBox {
    QRectF rect;
    QString text;
};

// The upper right corner that the tab image keeps for its logo. Every canvas keeps it, so a
// panel shows the chart exactly as its image does; no data and no frame text reach into it.
QRectF logoCorner(int w);

// Title at (10, 8) and subtitle at (12, 30), each cut with an ellipsis where it would run into
// the logo corner or past the canvas.
struct FrameGeometry {
    TextBox title, sub;
};
FrameGeometry computeFrame(int w, const QString& title, const QString& sub);

// Starts a chart: white background, antialiasing, title and subtitle as computeFrame places them.
void drawFrame(QPainter& p, int w, int h, const QString& title, const QString& sub);
// White background and the message centred in the whole canvas; no title.
void drawEmpty(QPainter& p, int w, int h, const QString& message);

// What the value axis shows.
struct ValueAxis {
    QString title;      // the unit over the value axis: "Spülungen", "s", "min", "Ereignisse", "°C"
    bool whole = false; // counts: ticks never fall between whole numbers
};

// A value-axis tick: grid line at py, label right-aligned against the axis in box.
struct Tick {
    double py;
    QRectF box;
    QString text;
};
// A label rotated 40 degrees clockwise around origin, hanging down to the right; bounds is the
// box the rotated text covers.
struct RotLabel {
    QPointF origin;
    QString text;
    QRectF bounds;
};

// What all kinds share: plot area, frame texts, value axis, axis labels and hover regions.
struct ChartGeometry {
    bool plot = false; // false: frame only
    QRectF area;       // plot area
    TextBox axisTitle; // empty text: none
    std::vector<Tick> ticks;
    std::vector<RotLabel> labels;
    QList<HitRegion> hits;
    // Every text the chart draws besides the frame (axis title, tick labels, axis labels).
    std::vector<QRectF> textRects() const;
};

// First and last index of each stretch of values a chart marks.
using IndexRuns = std::vector<std::pair<size_t, size_t>>;

struct VBarsGeometry : ChartGeometry {
    Nice scale{1.0, 0.2};
    double slot = 0, bw = 0;
    int every = 1;
    std::vector<QRectF> bars; // only bars with a height above 0, in index order; one per pixel column at most
    std::vector<QRectF> marked; // tinted bands behind the bars of the marked stretches
};
VBarsGeometry computeVBars(int w, int h, const QStringList& labels, const std::vector<double>& vals,
                           const QString& unit, const ValueAxis& axis = {}, const IndexRuns& marks = {});

struct HBarRow {
    QRectF bar; // may have zero or negative width/height: then nothing is filled
    QRectF labelBox;
    QString label; // the category, or "weitere (n)" for the categories that did not fit
    TextBox shown; // the label as drawn: cut with an ellipsis to its box
    TextBox value; // the value text right of the bar
};
struct HBarsGeometry : ChartGeometry {
    Nice scale{1.0, 0.2};
    double slot = 0;
    int folded = 0; // categories summed in the last row "weitere (n)"; 0: every category has its row
    std::vector<HBarRow> rows;
    QLineF axis;
    std::vector<QRectF> textRects() const; // also category labels and values
};
// Rows are at least one line of text high; categories that do not fit are summed, the largest
// ones keep their rows.
HBarsGeometry computeHBars(int w, int h, const QStringList& labels, const std::vector<double>& vals,
                           const ValueAxis& axis = {});

// The temperature limit drawn over the readings: its lines and the excursions beyond it.
struct LineLimit {
    std::optional<double> lower, upper;
    IndexRuns beyond; // excursions: first and last index of each run beyond the limit
};

// A dashed limit line across the plot and its label ("max. 25,0 °C"), inside the plot.
struct LimitMark {
    double y = 0;
    TextBox label;
};

struct LineGeometry : ChartGeometry {
    double step = 0, y0 = 0, y1 = 0;
    std::vector<QPointF> points;           // one per value; absent values have a NaN y
    std::vector<int> labelIndex;           // indices labelled on the axis (also beyond the labels list)
    IndexRuns runs;                        // first and last index of each stretch of readings
    std::vector<QRectF> gaps;              // pale bands over the stretches without a reading
    std::vector<LimitMark> limits;         // the limit's lines, lower first
    std::vector<QRectF> excursions;        // tinted bands over the runs beyond the limit
    std::vector<QRectF> textRects() const; // also the limit labels
};
// The scale takes in the limit, so that its line is always inside the plot.
LineGeometry computeLine(int w, int h, const QStringList& labels, const std::vector<double>& vals,
                         const LineLimit& limit = {});

// Each returns the hover regions of what it drew; none when only the frame was drawn.
QList<HitRegion> drawVBars(QPainter& p, int w, int h, const QStringList& labels,
                           const std::vector<double>& vals, const QString& title, const QString& sub,
                           const QBrush& brush, const QString& unit, const ValueAxis& axis = {},
                           const IndexRuns& marks = {});
QList<HitRegion> drawHBars(QPainter& p, int w, int h, const QStringList& labels,
                           const std::vector<double>& vals, const QString& title, const QString& sub,
                           const QBrush& brush, const ValueAxis& axis = {});
QList<HitRegion> drawLine(QPainter& p, int w, int h, const QStringList& labels,
                          const std::vector<double>& vals, const QString& title, const QString& sub,
                          const LineLimit& limit = {});

} // namespace zelk
