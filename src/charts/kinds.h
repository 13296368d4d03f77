#pragma once
// The three chart kinds. Geometry is computed by plain functions; the draw functions only
// paint what the geometry says and return the hit regions.
#include "charts/hits.h"
#include "charts/scale.h"
#include <QBrush>
#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <vector>

class QPainter;

namespace zelk {

// Starts a chart: white background, antialiasing, title at (10, 8), subtitle at (12, 30).
void drawFrame(QPainter& p, int w, int h, const QString& title, const QString& sub);
// White background and the message centred in the whole canvas; no title.
void drawEmpty(QPainter& p, int w, int h, const QString& message);

// A value-axis tick: grid line at py, label right-aligned in box.
struct Tick {
    double py;
    QRectF box;
    QString text;
};
// A label rotated 40 degrees clockwise around origin, hanging down to the right.
struct RotLabel {
    QPointF origin;
    QString text;
};

// What the value axis shows.
struct ValueAxis {
    bool whole = false; // counts: ticks never fall between whole numbers
};

struct VBarsGeometry {
    bool plot = false; // false: frame only
    QRectF area;       // plot area L, T, pw, ph
    Nice scale{1.0, 0.25};
    double slot = 0, bw = 0;
    int every = 1;
    std::vector<Tick> ticks;
    std::vector<QRectF> bars; // only bars with a height above 0, in index order; one per pixel column at most
    std::vector<RotLabel> labels;
    QList<HitRegion> hits;
};
VBarsGeometry computeVBars(int w, int h, const QStringList& labels, const std::vector<double>& vals,
                           const QString& unit, const ValueAxis& axis = {});

struct HBarRow {
    QRectF bar; // may have zero or negative width/height: then nothing is filled
    QRectF labelBox;
    QString label;
    QPointF valuePos; // top-left of the value text
    QString valueText;
};
struct HBarsGeometry {
    bool plot = false;
    QRectF area;
    Nice scale{1.0, 0.25};
    double slot = 0;
    std::vector<HBarRow> rows;
    QLineF axis;
    QList<HitRegion> hits;
};
HBarsGeometry computeHBars(int w, int h, const QStringList& labels, const std::vector<double>& vals);

struct LineGeometry {
    bool plot = false;
    QRectF area;
    double step = 0, y0 = 0, y1 = 0;
    std::vector<Tick> ticks;
    std::vector<QPointF> points;
    std::vector<int> labelIndex;  // indices labelled on the axis (also beyond the labels list)
    std::vector<RotLabel> labels; // the ones drawn
    QList<HitRegion> hits;
};
LineGeometry computeLine(int w, int h, const QStringList& labels, const std::vector<double>& vals);

// Each returns the hover regions of what it drew; none when only the frame was drawn.
QList<HitRegion> drawVBars(QPainter& p, int w, int h, const QStringList& labels,
                           const std::vector<double>& vals, const QString& title, const QString& sub,
                           const QBrush& brush, const QString& unit, const ValueAxis& axis = {});
QList<HitRegion> drawHBars(QPainter& p, int w, int h, const QStringList& labels,
                           const std::vector<double>& vals, const QString& title, const QString& sub,
                           const QBrush& brush);
QList<HitRegion> drawLine(QPainter& p, int w, int h, const QStringList& labels,
                          const std::vector<double>& vals, const QString& title, const QString& sub);

} // namespace zelk
