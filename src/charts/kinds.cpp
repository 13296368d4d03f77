#include "charts/kinds.h"

#include "charts/palette.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <limits>

namespace zelk {
namespace {

constexpr double kTickAllowance = 1e-9;

void useFont(QPainter& p, const QFont& f, const QBrush& b) {
    p.setFont(deviceFont(f, p.device()));
    p.setPen(QPen(b, 1));
}

// Text at a point: the point is the top-left corner of the line, nothing is wrapped or clipped.
void textAt(QPainter& p, const QPointF& at, const QString& text) {
    const QFontMetricsF fm(p.font(), p.device());
    p.drawText(QPointF(at.x(), at.y() + fm.ascent()), text);
}

// Right-aligned at the top of the box, clipped to it.
void textRight(QPainter& p, const QRectF& box, const QString& text) {
    p.drawText(box, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, text);
}

// Left-aligned, vertically centred, one line, cut with an ellipsis when too long.
void textLeftElided(QPainter& p, const QRectF& box, const QString& text) {
    const QFontMetricsF fm(p.font(), p.device());
    const QString shown = fm.elidedText(text, Qt::ElideRight, std::max(0.0, box.width()));
    // Not clipped: in low rows the descenders may reach past the row.
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, shown);
}

// One-pixel lines parallel to an axis sit on pixel centres so that they stay crisp
// under antialiasing.
double crisp(double v) {
    return std::floor(v) + 0.5;
}

void hLine(QPainter& p, double x1, double x2, double y) {
    const double c = crisp(y);
    p.drawLine(QPointF(x1, c), QPointF(x2, c));
}

void vLine(QPainter& p, double x, double y1, double y2) {
    const double c = crisp(x);
    p.drawLine(QPointF(c, y1), QPointF(c, y2));
}

void drawTicks(QPainter& p, const QRectF& area, const std::vector<Tick>& ticks) {
    const Palette& pl = pal();
    p.setPen(pl.gridPen);
    for (const Tick& t : ticks)
        hLine(p, area.left(), area.right(), t.py);
    useFont(p, pl.smallFont, pl.textBrush);
    for (const Tick& t : ticks)
        textRight(p, t.box, t.text);
}

void drawRotated(QPainter& p, const std::vector<RotLabel>& labels) {
    const Palette& pl = pal();
    useFont(p, pl.smallFont, pl.textBrush);
    for (const RotLabel& l : labels) {
        p.save();
        p.translate(l.origin);
        p.rotate(40);
        textAt(p, QPointF(0, 0), l.text);
        p.restore();
    }
}

void drawAxes(QPainter& p, const QRectF& a) {
    p.setPen(pal().axisPen);
    hLine(p, a.left(), a.right(), a.bottom());
    vLine(p, a.left(), a.top(), a.bottom());
}

// The temperature line. One polyline per run of gentle segments: separate segments would
// blend their antialiased ends twice and leave darker dots on straight stretches, while the
// stroker slows down sharply for one long polyline with tall spikes (the -127 gaps). Steep
// segments are drawn alone; their sharp corners hide the joins.
void drawTrace(QPainter& p, const std::vector<QPointF>& pts) {
    constexpr double kSteep = 40;
    size_t start = 0;
    for (size_t i = 1; i < pts.size(); ++i) {
        if (std::abs(pts[i].y() - pts[i - 1].y()) <= kSteep) continue;
        if (i - 1 > start) p.drawPolyline(pts.data() + start, int(i - start));
        p.drawLine(pts[i - 1], pts[i]);
        start = i;
    }
    if (pts.size() - start > 1) p.drawPolyline(pts.data() + start, int(pts.size() - start));
}

QString labelAt(const QStringList& labels, size_t i) {
    return i < size_t(labels.size()) ? labels[qsizetype(i)] : QString();
}

// Values from imported files may be huge or not finite; they must never stall a paint.
double largestFromZero(const std::vector<double>& vals) {
    double mx = 0;
    for (double v : vals)
        if (std::isfinite(v)) mx = std::max(mx, v);
    return mx;
}

// Tick values from start to end, each k x step from start (no drift from repeated addition).
// Ends where the values leave the finite range or stop moving, so extreme data gives fewer
// ticks instead of an endless loop.
std::vector<double> tickValues(double start, double end, double step) {
    std::vector<double> out;
    for (int k = 0; k < 1000; ++k) {
        const double y = start + k * step;
        if (!std::isfinite(y) || y > end + std::abs(step) * 1e-6 + kTickAllowance) break;
        if (!out.empty() && !(y > out.back())) break;
        out.push_back(y);
    }
    return out;
}

} // namespace

void drawFrame(QPainter& p, int w, int h, const QString& title, const QString& sub) {
    const Palette& pl = pal();
    p.fillRect(QRect(0, 0, w, h), pl.white);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    useFont(p, pl.titleFont, pl.textBrush);
    textAt(p, QPointF(10, 8), title);
    if (!sub.isEmpty()) {
        useFont(p, pl.smallFont, pl.greyBrush);
        textAt(p, QPointF(12, 30), sub);
    }
}

void drawEmpty(QPainter& p, int w, int h, const QString& message) {
    const Palette& pl = pal();
    p.fillRect(QRect(0, 0, w, h), pl.white);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    useFont(p, pl.font, pl.greyBrush);
    // Like any boxed text without a no-wrap format: broken at words in a narrow panel.
    p.drawText(QRectF(0, 0, w, h), Qt::AlignCenter | Qt::TextWordWrap, message);
}

VBarsGeometry computeVBars(int w, int h, const QStringList& labels, const std::vector<double>& vals,
                           const QString& unit, const ValueAxis& axis) {
    VBarsGeometry g;
    const double L = 55, T = 52, pw = w - 70.0, ph = h - 102.0;
    g.area = QRectF(L, T, pw, ph);
    const size_t n = vals.size();
    if (pw < 40 || ph < 40 || n == 0) return g;
    g.plot = true;
    g.scale = getNice(largestFromZero(vals), 5, axis.whole);
    const double mx = g.scale.max;
    for (double y : tickValues(0, mx, g.scale.step)) {
        const double py = T + ph - y / mx * ph;
        g.ticks.push_back({py, QRectF(0, py - 8, L - 4, 16), tickText(y, g.scale.step)});
    }
    // At most one bar per pixel column: millions of values would otherwise cost seconds per
    // paint and draw nothing more. A column of several values is as high as the largest of
    // them, so the axis still reads per value and no peak vanishes; the hover gives the sum.
    const size_t m = std::min(n, size_t(std::max(1.0, std::floor(pw))));
    g.slot = pw / double(m);
    g.bw = std::max(1.0, 0.7 * g.slot);
    g.every = std::max(1, int(std::ceil(48.0 / g.slot)));
    g.hits.reserve(qsizetype(m));
    const auto withUnit = [&unit](double v) {
        return unit.isEmpty() ? fmtNum(v, 1) : fmtNum(v, 1) + QLatin1Char(' ') + unit;
    };
    for (size_t c = 0; c < m; ++c) {
        const size_t first = c * n / m, last = (c + 1) * n / m; // the values [first, last)
        double v = vals[first];
        QString hit;
        if (last - first == 1) {
            hit = QStringLiteral("%1: %2 %3").arg(labelAt(labels, first), fmtNum(v, 1), unit).trimmed();
        } else {
            double top = -std::numeric_limits<double>::infinity(), total = 0;
            for (size_t i = first; i < last; ++i) {
                if (!std::isfinite(vals[i])) continue;
                top = std::max(top, vals[i]);
                total += vals[i];
            }
            v = std::isfinite(top) ? top : 0;
            hit = QStringLiteral("%1 bis %2: max. %3, Summe %4 (%5 Werte)")
                      .arg(labelAt(labels, first), labelAt(labels, last - 1), withUnit(v), withUnit(total),
                           QString::number(last - first));
        }
        const double bh = v / mx * ph;
        const double left = L + double(c) * g.slot;
        if (bh > 0) g.bars.emplace_back(left + (g.slot - g.bw) / 2, T + ph - bh, g.bw, bh);
        if (c % size_t(g.every) == 0 && first < size_t(labels.size()))
            g.labels.push_back({QPointF(left + g.slot / 2, T + ph + 4), labels[qsizetype(first)]});
        g.hits.append({QRectF(left, T, g.slot, ph), hit});
    }
    return g;
}

HBarsGeometry computeHBars(int w, int h, const QStringList& labels, const std::vector<double>& vals) {
    HBarsGeometry g;
    const double L = 230, T = 52, pw = w - 280.0, ph = h - 67.0;
    g.area = QRectF(L, T, pw, ph);
    const size_t n = vals.size();
    if (pw < 40 || ph < 40 || n == 0) return g;
    g.plot = true;
    g.scale = getNice(largestFromZero(vals), 5);
    g.slot = std::min(34.0, ph / double(n));
    g.hits.reserve(qsizetype(n));
    for (size_t i = 0; i < n; ++i) {
        const double y = T + double(i) * g.slot;
        const double bl = vals[i] / g.scale.max * pw;
        HBarRow r;
        r.bar = QRectF(L, y + 3, bl, g.slot - 6);
        r.label = labelAt(labels, i);
        r.labelBox = QRectF(8, y, L - 14, g.slot);
        r.valueText = fmtNum(vals[i], 1);
        r.valuePos = QPointF(L + bl + 4, y + g.slot / 2 - 8);
        g.hits.append({QRectF(0, y, w, g.slot), QStringLiteral("%1: %2").arg(r.label, r.valueText)});
        g.rows.push_back(std::move(r));
    }
    g.axis = QLineF(L, T, L, T + double(n) * g.slot);
    return g;
}

LineGeometry computeLine(int w, int h, const QStringList& labels, const std::vector<double>& vals) {
    LineGeometry g;
    const double L = 55, T = 52, pw = w - 75.0, ph = h - 102.0;
    g.area = QRectF(L, T, pw, ph);
    const size_t n = vals.size();
    if (pw < 40 || ph < 40 || n == 0) return g;
    g.plot = true;
    double mn = 0, mx = 0;
    bool any = false;
    for (double v : vals) {
        if (!std::isfinite(v)) continue;
        mn = any ? std::min(mn, v) : v;
        mx = any ? std::max(mx, v) : v;
        any = true;
    }
    if (mx - mn < 1) mx = mn + 1;
    const double pad = (mx - mn) * 0.08;
    const double lo = mn - pad, hi = mx + pad;
    g.step = getNice(hi - lo, 6).step;
    g.y0 = std::floor(lo / g.step) * g.step;
    g.y1 = g.y0 + std::ceil((hi - g.y0) / g.step) * g.step;
    const double span = g.y1 - g.y0;
    for (double y : tickValues(g.y0, g.y1, g.step)) {
        const double py = T + ph - (y - g.y0) / span * ph;
        g.ticks.push_back({py, QRectF(0, py - 8, L - 4, 16), tickText(y, g.step)});
    }
    g.points.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const double x = n > 1 ? L + double(i) * pw / double(n - 1) : L + pw / 2;
        g.points.emplace_back(x, T + ph - (vals[i] - g.y0) / span * ph);
    }
    const size_t c = std::min<size_t>(8, n);
    for (size_t k = 0; k < c; ++k) {
        const size_t i = c > 1 ? size_t(std::lround(double(k) * double(n - 1) / double(c - 1))) : 0;
        g.labelIndex.push_back(int(i));
        if (i < size_t(labels.size()))
            g.labels.push_back({QPointF(g.points[i].x(), T + ph + 4), labels[qsizetype(i)]});
    }
    const double slot = pw / double(std::max<size_t>(1, n - 1));
    g.hits.reserve(qsizetype(n));
    for (size_t i = 0; i < n; ++i)
        g.hits.append({QRectF(g.points[i].x() - slot / 2, T, slot, ph),
                       QStringLiteral("%1: %2 °C").arg(labelAt(labels, i), fmtNum(vals[i], 0.1))});
    return g;
}

QList<HitRegion> drawVBars(QPainter& p, int w, int h, const QStringList& labels,
                           const std::vector<double>& vals, const QString& title, const QString& sub,
                           const QBrush& brush, const QString& unit, const ValueAxis& axis) {
    drawFrame(p, w, h, title, sub);
    const VBarsGeometry g = computeVBars(w, h, labels, vals, unit, axis);
    if (!g.plot) return {};
    drawTicks(p, g.area, g.ticks);
    p.setPen(Qt::NoPen);
    p.setBrush(brush);
    for (const QRectF& b : g.bars)
        p.drawRect(b);
    drawRotated(p, g.labels);
    drawAxes(p, g.area);
    return g.hits;
}

QList<HitRegion> drawHBars(QPainter& p, int w, int h, const QStringList& labels,
                           const std::vector<double>& vals, const QString& title, const QString& sub,
                           const QBrush& brush) {
    drawFrame(p, w, h, title, sub);
    const HBarsGeometry g = computeHBars(w, h, labels, vals);
    if (!g.plot) return {};
    const Palette& pl = pal();
    const QFont f = deviceFont(pl.font, p.device());
    for (const HBarRow& r : g.rows) {
        if (r.bar.width() > 0 && r.bar.height() > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(brush);
            p.drawRect(r.bar);
        }
        p.setFont(f);
        p.setPen(QPen(pl.textBrush, 1));
        textLeftElided(p, r.labelBox, r.label);
        textAt(p, r.valuePos, r.valueText);
    }
    p.setPen(pl.axisPen);
    vLine(p, g.axis.x1(), g.axis.y1(), g.axis.y2());
    return g.hits;
}

QList<HitRegion> drawLine(QPainter& p, int w, int h, const QStringList& labels,
                          const std::vector<double>& vals, const QString& title, const QString& sub) {
    drawFrame(p, w, h, title, sub);
    const LineGeometry g = computeLine(w, h, labels, vals);
    if (!g.plot) return {};
    const Palette& pl = pal();
    drawTicks(p, g.area, g.ticks);
    if (g.points.size() > 1) {
        QPolygonF area(qsizetype(g.points.size() + 2));
        std::copy(g.points.begin(), g.points.end(), area.begin());
        area[qsizetype(g.points.size())] = QPointF(g.points.back().x(), g.area.bottom());
        area[qsizetype(g.points.size()) + 1] = QPointF(g.points.front().x(), g.area.bottom());
        // The area's only slanted edge lies under the 2 px line, so it is filled without
        // antialiasing (a fifth of the cost, same look).
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(pl.areaBrush);
        p.drawPolygon(area);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(pl.linePen);
        p.setBrush(Qt::NoBrush);
        drawTrace(p, g.points);
    } else {
        const QPointF c = g.points.front();
        p.setPen(Qt::NoPen);
        p.setBrush(pl.durationBrush);
        p.drawEllipse(QRectF(c.x() - 3, c.y() - 3, 6, 6));
    }
    drawRotated(p, g.labels);
    drawAxes(p, g.area);
    return g.hits;
}

} // namespace zelk
