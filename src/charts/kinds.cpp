#include "charts/kinds.h"

#include "charts/palette.h"
#include "core/dataset.h"
#include "core/hygiene.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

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

// Metrics as the 96 dpi image draws them; deviceFont gives every canvas the same pixel sizes.
QFontMetricsF metrics(const QFont& f) {
    static QImage ref = [] {
        QImage img(1, 1, QImage::Format_RGB32);
        img.setDotsPerMeterX(3780);
        img.setDotsPerMeterY(3780);
        return img;
    }();
    return QFontMetricsF(deviceFont(f, &ref), &ref);
}

constexpr double kPlotTop = 74; // logo corner (14 + 52) and 8 px
constexpr double kAngle = 40.0 * 3.14159265358979323846 / 180.0;
const double kSin = std::sin(kAngle), kCos = std::cos(kAngle);

// Box of a text of size tw x th rotated by 40 degrees clockwise around its top-left corner.
QRectF rotatedBounds(const QPointF& origin, double tw, double th) {
    return QRectF(origin.x() - th * kSin, origin.y(), tw * kCos + th * kSin, tw * kSin + th * kCos);
}

void drawTicks(QPainter& p, const QRectF& area, const std::vector<Tick>& ticks) {
    const Palette& pl = pal();
    p.setPen(pl.gridPen);
    for (const Tick& t : ticks)
        hLine(p, area.left(), area.right(), t.py);
    useFont(p, pl.smallFont, pl.textBrush);
    for (const Tick& t : ticks)
        p.drawText(t.box, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, t.text);
}

void drawAxisTitle(QPainter& p, const TextBox& t) {
    if (t.text.isEmpty()) return;
    const Palette& pl = pal();
    useFont(p, pl.smallFont, pl.greyBrush);
    textAt(p, t.rect.topLeft(), t.text);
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
// stroker slows down sharply for one long polyline with tall spikes. Steep segments are drawn
// alone; their sharp corners hide the joins.
void drawTrace(QPainter& p, const QPointF* pts, size_t n) {
    constexpr double kSteep = 40;
    size_t start = 0;
    for (size_t i = 1; i < n; ++i) {
        if (std::abs(pts[i].y() - pts[i - 1].y()) <= kSteep) continue;
        if (i - 1 > start) p.drawPolyline(pts + start, int(i - start));
        p.drawLine(pts[i - 1], pts[i]);
        start = i;
    }
    if (n - start > 1) p.drawPolyline(pts + start, int(n - start));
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

// The value axis: title above it, ticks from `from` in steps; the tick count follows the plot
// height so that labels never crowd.
int tickWish(double ph, double th, int most) {
    return std::clamp(int(ph / (2.5 * th)), 2, most);
}

TextBox axisTitleAt(double x, const ValueAxis& axis) {
    if (axis.title.isEmpty()) return {};
    const QFontMetricsF fm = metrics(pal().smallFont);
    return {QRectF(x, kPlotTop - 10 - fm.height(), fm.horizontalAdvance(axis.title), fm.height()),
            axis.title};
}

// Left margin: the widest tick label, 4 px to the axis and 8 px to the canvas edge; at most a
// third of the canvas, for absurd values from files.
double leftFor(const std::vector<QString>& texts, int w) {
    const QFontMetricsF fm = metrics(pal().smallFont);
    double widest = 0;
    for (const QString& t : texts)
        widest = std::max(widest, fm.horizontalAdvance(t));
    return std::max(55.0, std::min(std::ceil(widest) + 12, w / 3.0));
}

std::vector<Tick> placeTicks(const std::vector<double>& vals, const std::vector<QString>& texts, double L,
                             double bottom, double ph, double y0, double span) {
    const QFontMetricsF fm = metrics(pal().smallFont);
    std::vector<Tick> out;
    out.reserve(vals.size());
    for (size_t k = 0; k < vals.size(); ++k) {
        const double py = bottom - (vals[k] - y0) / span * ph;
        const double tw = fm.horizontalAdvance(texts[k]);
        out.push_back({py, QRectF(L - 4 - tw, py - fm.height() / 2, tw, fm.height()), texts[k]});
    }
    return out;
}

// Rotated labels hanging from their anchors below the plot's bottom edge.
std::vector<RotLabel> rotatedLabels(const std::vector<std::pair<double, QString>>& at, double bottom) {
    const QFontMetricsF fm = metrics(pal().smallFont);
    std::vector<RotLabel> out;
    out.reserve(at.size());
    for (const auto& [x, text] : at) {
        const QPointF origin(x, bottom + 4);
        out.push_back({origin, text, rotatedBounds(origin, fm.horizontalAdvance(text), fm.height())});
    }
    return out;
}

// Room below the plot for the rotated labels: the deepest one and 3 px.
double bottomFor(const std::vector<RotLabel>& labels, double bottom) {
    double need = 20;
    for (const RotLabel& l : labels)
        need = std::max(need, std::ceil(l.bounds.bottom() - bottom) + 3);
    return need;
}

// How far the rotated labels reach past the canvas's right edge (3 px kept free).
double overshoot(const std::vector<RotLabel>& labels, int w) {
    double over = 0;
    for (const RotLabel& l : labels)
        over = std::max(over, l.bounds.right() - (w - 3));
    return over;
}

std::vector<QString> tickTexts(const std::vector<double>& ticks, double step) {
    std::vector<QString> texts;
    texts.reserve(ticks.size());
    for (double y : ticks)
        texts.push_back(tickText(y, step));
    return texts;
}

// Widens the right margin R until the last rotated label ends inside the canvas (at most a third
// of it); anchors() lays the labels out for the current margins. Returns the labels of the last
// layout.
template <class Anchors> std::vector<RotLabel> fitRightMargin(double& R, int w, const Anchors& anchors) {
    std::vector<RotLabel> rot;
    for (int round = 0; round < 4; ++round) {
        rot = rotatedLabels(anchors(), 0);
        const double over = overshoot(rot, w);
        if (over <= 0 || R >= w / 3.0) break;
        R = std::min(w / 3.0, R + std::ceil(over) + 1);
    }
    return rot;
}

// The value axis as a kind scales it for a plot height: tick values and texts, the value at the
// bottom of the axis and its span.
struct ValueTicks {
    std::vector<double> values;
    std::vector<QString> texts;
    double low = 0, span = 1;
};

// The layout of the kinds with rotated axis labels: the bottom margin from the labels of a first
// layout, then the scale for that height, the left margin L for its tick labels, and the right
// margin R so that the last label ends inside. anchors() lays the labels out for the current
// margins and sets the plot width pw. Returns the plot height; g.plot stays false where the plot
// has no room.
template <class Anchors, class Scale>
double layoutAxes(ChartGeometry& g, int w, int h, double& L, double& R, const double& pw,
                  const Anchors& anchors, const Scale& scaleFor, const ValueAxis& axis) {
    const double T = kPlotTop;
    double B = std::min(bottomFor(rotatedLabels(anchors(), 0), 0), h * 0.4);
    const ValueTicks ticks = scaleFor(h - T - B);
    L = leftFor(ticks.texts, w);
    std::vector<RotLabel> rot = fitRightMargin(R, w, anchors);
    B = std::min(std::max(B, bottomFor(rot, 0)), h * 0.4);
    const double ph = h - T - B;
    g.area = QRectF(L, T, pw, ph);
    g.axisTitle = axisTitleAt(8, axis);
    if (pw < 40 || ph < 40) return ph;
    g.plot = true;
    g.ticks = placeTicks(ticks.values, ticks.texts, L, T + ph, ph, ticks.low, ticks.span);
    for (RotLabel& l : rot) {
        l.origin.ry() += T + ph;
        l.bounds.translate(0, T + ph);
    }
    g.labels = std::move(rot);
    return ph;
}

} // namespace

QRectF logoCorner(int w) {
    return QRectF(w - 116, 14, 80, 52);
}

FrameGeometry computeFrame(int w, const QString& title, const QString& sub) {
    const Palette& pl = pal();
    const double right = std::min(double(w) - 4, logoCorner(w).left() - 8);
    FrameGeometry g;
    const QFontMetricsF tf = metrics(pl.titleFont), sf = metrics(pl.smallFont);
    const QString t = tf.elidedText(title, Qt::ElideRight, std::max(0.0, right - 10));
    g.title = {QRectF(10, 8, tf.horizontalAdvance(t), tf.height()), t};
    if (!sub.isEmpty()) {
        const QString s = sf.elidedText(sub, Qt::ElideRight, std::max(0.0, right - 12));
        g.sub = {QRectF(12, 30, sf.horizontalAdvance(s), sf.height()), s};
    }
    return g;
}

std::vector<QRectF> ChartGeometry::textRects() const {
    std::vector<QRectF> out;
    if (!axisTitle.text.isEmpty()) out.push_back(axisTitle.rect);
    for (const Tick& t : ticks)
        out.push_back(t.box);
    for (const RotLabel& l : labels)
        out.push_back(l.bounds);
    return out;
}

std::vector<QRectF> HBarsGeometry::textRects() const {
    std::vector<QRectF> out = ChartGeometry::textRects();
    for (const HBarRow& r : rows) {
        if (!r.shown.text.isEmpty()) out.push_back(r.shown.rect);
        out.push_back(r.value.rect);
    }
    return out;
}

void drawFrame(QPainter& p, int w, int h, const QString& title, const QString& sub) {
    const Palette& pl = pal();
    p.fillRect(QRect(0, 0, w, h), pl.white);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const FrameGeometry g = computeFrame(w, title, sub);
    useFont(p, pl.titleFont, pl.textBrush);
    textAt(p, g.title.rect.topLeft(), g.title.text);
    if (!g.sub.text.isEmpty()) {
        // The controller's name: as dark as the other texts, it must read on paper too.
        useFont(p, pl.smallFont, pl.textBrush);
        textAt(p, g.sub.rect.topLeft(), g.sub.text);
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
                           const QString& unit, const ValueAxis& axis, const IndexRuns& marks) {
    VBarsGeometry g;
    const double T = kPlotTop;
    const size_t n = vals.size();
    const QFontMetricsF fm = metrics(pal().smallFont);
    double L = 55, R = 15, pw = 0;
    size_t m = 0;
    // Columns for the margins L and R: at most one bar per pixel column; millions of values
    // would otherwise cost seconds per paint and draw nothing more.
    const auto columns = [&] {
        pw = w - L - R;
        m = std::min(n, size_t(std::max(1.0, std::floor(pw))));
        g.slot = pw / double(std::max<size_t>(1, m));
        g.every = std::max(1, int(std::ceil(48.0 / g.slot)));
        std::vector<std::pair<double, QString>> at;
        for (size_t c = 0; c < m; c += size_t(g.every)) {
            const size_t first = c * n / m;
            if (first < size_t(labels.size()))
                at.emplace_back(L + double(c) * g.slot + g.slot / 2, labels[qsizetype(first)]);
        }
        return at;
    };
    g.area = QRectF(L, T, w - L - R, h - T - 20);
    if (n == 0 || g.area.width() < 40 || g.area.height() < 40) return g;

    const double ph = layoutAxes(
        g, w, h, L, R, pw, columns,
        [&](double plotHeight) {
            g.scale = getNice(largestFromZero(vals), tickWish(plotHeight, fm.height(), 5), axis.whole);
            ValueTicks t{tickValues(0, g.scale.max, g.scale.step), {}, 0, g.scale.max};
            t.texts = tickTexts(t.values, g.scale.step);
            return t;
        },
        axis);
    if (!g.plot) return g;
    const double mx = g.scale.max;
    g.bw = std::max(1.0, 0.7 * g.slot);
    // Whole columns, so that a marked stretch reads the same at any width.
    for (const auto& [first, last] : marks) {
        if (first > last || first >= n) continue;
        const size_t c0 = first * m / n, c1 = std::min(last, n - 1) * m / n;
        g.marked.emplace_back(L + double(c0) * g.slot, T, double(c1 - c0 + 1) * g.slot, ph);
    }
    g.hits.reserve(qsizetype(m));
    const auto withUnit = [&unit](double v) {
        return unit.isEmpty() ? fmtNum(v, 1) : fmtNum(v, 1) + QLatin1Char(' ') + unit;
    };
    // A column of several values is as high as the largest of them, so the axis still reads
    // per value and no peak vanishes; the hover gives the sum.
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
        const double bh = std::min(v / mx, 1.0) * ph;
        const double left = L + double(c) * g.slot;
        if (bh > 0) g.bars.emplace_back(left + (g.slot - g.bw) / 2, T + ph - bh, g.bw, bh);
        g.hits.append({QRectF(left, T, g.slot, ph), hit});
    }
    return g;
}

HBarsGeometry computeHBars(int w, int h, const QStringList& labels, const std::vector<double>& vals,
                           const ValueAxis& axis) {
    HBarsGeometry g;
    const double L = 230, T = kPlotTop, ph = h - T - 15.0;
    const size_t n = vals.size();
    const QFontMetricsF fm = metrics(pal().font);
    const double th = fm.height();
    g.area = QRectF(L, T, w - L - 50.0, ph);
    if (n == 0 || g.area.width() < 40 || ph < 40) return g;
    g.plot = true;

    // Rows of at least one text line: when the categories do not fit, the largest keep their
    // rows and the rest share the last one.
    std::vector<std::pair<QString, double>> shown;
    const double minRow = std::ceil(th) + 3;
    const size_t fit = std::max<size_t>(1, size_t(ph / minRow));
    if (n <= fit) {
        for (size_t i = 0; i < n; ++i)
            shown.emplace_back(labelAt(labels, i), vals[i]);
    } else {
        std::vector<size_t> order(n);
        std::iota(order.begin(), order.end(), size_t(0));
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return vals[a] > vals[b]; });
        for (size_t k = 0; k + 1 < fit; ++k)
            shown.emplace_back(labelAt(labels, order[k]), vals[order[k]]);
        double rest = 0;
        for (size_t k = fit - 1; k < n; ++k)
            if (std::isfinite(vals[order[k]])) rest += vals[order[k]];
        g.folded = int(n - (fit - 1));
        shown.emplace_back(QStringLiteral("weitere (%1)").arg(g.folded), rest);
    }
    double mxv = 0;
    std::vector<QString> valueTexts;
    double widest = 0;
    for (const auto& [label, v] : shown) {
        if (std::isfinite(v)) mxv = std::max(mxv, v);
        valueTexts.push_back(fmtNum(v, 1));
        widest = std::max(widest, fm.horizontalAdvance(valueTexts.back()));
    }
    // The value of a full bar stands right of it, inside the canvas.
    const double R = std::max(15.0, std::ceil(widest) + 4 + 6);
    const double pw = w - L - R;
    g.area = QRectF(L, T, pw, ph);
    g.axisTitle = axisTitleAt(L, axis);
    if (pw < 40) {
        g.plot = false;
        return g;
    }
    g.scale = getNice(mxv, 5, axis.whole);
    const size_t rows = shown.size();
    g.slot = std::min(34.0, ph / double(rows));
    g.hits.reserve(qsizetype(rows));
    for (size_t i = 0; i < rows; ++i) {
        const double y = T + double(i) * g.slot;
        const double v = shown[i].second;
        const double bl = std::isfinite(v) ? std::min(v / g.scale.max, 1.0) * pw : 0;
        HBarRow r;
        r.bar = QRectF(L, y + 3, bl, g.slot - 6);
        r.label = shown[i].first;
        r.labelBox = QRectF(8, y, L - 14, g.slot);
        const QString cut = fm.elidedText(r.label, Qt::ElideRight, r.labelBox.width());
        r.shown = {QRectF(8, y + g.slot / 2 - th / 2, fm.horizontalAdvance(cut), th), cut};
        const QString& text = valueTexts[i];
        r.value = {QRectF(L + std::max(0.0, bl) + 4, y + g.slot / 2 - th / 2, fm.horizontalAdvance(text), th),
                   text};
        g.hits.append({QRectF(0, y, w, g.slot), QStringLiteral("%1: %2").arg(r.label, text)});
        g.rows.push_back(std::move(r));
    }
    g.axis = QLineF(L, T, L, T + double(rows) * g.slot);
    return g;
}

std::vector<QRectF> LineGeometry::textRects() const {
    std::vector<QRectF> out = ChartGeometry::textRects();
    for (const LimitMark& m : limits)
        out.push_back(m.label.rect);
    return out;
}

namespace {

// The values the temperature axis spans, padded by 8 %. The scale comes from real readings only:
// one -127 would squeeze the curve into a sliver.
std::pair<double, double> lineValueRange(const std::vector<double>& vals, const LineLimit& limit) {
    double mn = 0, mx = 0;
    bool any = false;
    const auto take = [&](double v) {
        mn = any ? std::min(mn, v) : v;
        mx = any ? std::max(mx, v) : v;
        any = true;
    };
    for (double v : vals)
        if (isTemperatureReading(v)) take(v);
    for (const std::optional<double>& l : {limit.lower, limit.upper})
        if (l && std::isfinite(*l)) take(*l);
    if (mx - mn < 1) mx = mn + 1;
    const double pad = (mx - mn) * 0.08;
    return {mn - pad, mx + pad};
}

// Each limit line's label sits at the right end, on the side of the allowed readings, and turns
// to the other side where the plot ends.
std::vector<LimitMark> limitMarks(const LineLimit& limit, const QRectF& plot, double y0, double span) {
    const double T = plot.top(), ph = plot.height(), L = plot.left(), pw = plot.width();
    const QFontMetricsF lf = metrics(pal().smallFont);
    std::vector<LimitMark> out;
    for (const auto& [value, upper] : {std::pair{limit.lower, false}, std::pair{limit.upper, true}}) {
        if (!value || !std::isfinite(*value)) continue;
        LimitMark mk;
        mk.y = T + ph - (*value - y0) / span * ph;
        const QString text = (upper ? QStringLiteral("max. ") : QStringLiteral("min. ")) +
                             fmtNum(*value, 0.1) + QStringLiteral(" °C");
        const double tw = lf.horizontalAdvance(text), th = lf.height();
        double top = upper ? mk.y + 3 : mk.y - 3 - th;
        if (top < T + 1 || top + th > T + ph - 1) top = upper ? mk.y - 3 - th : mk.y + 3;
        top = std::clamp(top, T + 1, T + ph - 1 - th);
        mk.label = {QRectF(std::max(L + 2, L + pw - 6 - tw), top, tw, th), text};
        out.push_back(mk);
    }
    return out;
}

// A reading as its hover shows it. Never rounded onto or across the limit: 25,04 °C reads as
// over 25,0 °C.
QString readingHoverText(double v, const LineLimit& limit) {
    if (!isTemperatureReading(v)) return QStringLiteral("keine Messung");
    QString value = formatReading(v, limit.lower, limit.upper) + QStringLiteral(" °C");
    if (limit.upper && v > *limit.upper)
        value +=
            QStringLiteral(" – %1 K über Grenzwert").arg(formatReading(v - *limit.upper, std::nullopt, 0.0));
    else if (limit.lower && v < *limit.lower)
        value +=
            QStringLiteral(" – %1 K unter Grenzwert").arg(formatReading(*limit.lower - v, std::nullopt, 0.0));
    return value;
}

} // namespace

LineGeometry computeLine(int w, int h, const QStringList& labels, const std::vector<double>& vals,
                         const LineLimit& limit) {
    LineGeometry g;
    const double T = kPlotTop;
    const size_t n = vals.size();
    const QFontMetricsF fm = metrics(pal().smallFont);
    g.area = QRectF(55, T, w - 75.0, h - T - 20.0);
    if (n == 0 || g.area.width() < 40 || g.area.height() < 40) return g;

    const std::pair<double, double> range = lineValueRange(vals, limit);
    const double lo = range.first, hi = range.second;

    // Label indices: up to 8, the first and the last always among them.
    const size_t c = std::min<size_t>(8, n);
    for (size_t k = 0; k < c; ++k)
        g.labelIndex.push_back(c > 1 ? int(std::lround(double(k) * double(n - 1) / double(c - 1))) : 0);
    double L = 55, R = 20, pw = 0;
    const auto xAt = [&](size_t i) { return n > 1 ? L + double(i) * pw / double(n - 1) : L + pw / 2; };
    const auto anchors = [&] {
        pw = w - L - R;
        std::vector<std::pair<double, QString>> at;
        for (int i : g.labelIndex)
            if (i < labels.size()) at.emplace_back(xAt(size_t(i)), labels[i]);
        return at;
    };
    const double ph = layoutAxes(
        g, w, h, L, R, pw, anchors,
        [&](double plotHeight) {
            g.step = getNice(hi - lo, tickWish(plotHeight, fm.height(), 6)).step;
            g.y0 = std::floor(lo / g.step) * g.step;
            g.y1 = g.y0 + std::ceil((hi - g.y0) / g.step - 1e-9) * g.step;
            ValueTicks t{tickValues(g.y0, g.y1, g.step), {}, g.y0, g.y1 - g.y0};
            t.texts = tickTexts(t.values, g.step);
            return t;
        },
        ValueAxis{QStringLiteral("°C"), false});
    if (!g.plot) return g;
    const double span = g.y1 - g.y0;

    g.points.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const double y = isTemperatureReading(vals[i]) ? T + ph - (vals[i] - g.y0) / span * ph : qQNaN();
        g.points.emplace_back(xAt(i), y);
    }
    const double slot = pw / double(std::max<size_t>(1, n - 1));
    const double half = n > 1 ? slot / 2 : pw / 2;
    for (size_t i = 0; i < n;) {
        size_t j = i;
        const bool absent = !isTemperatureReading(vals[i]);
        while (j + 1 < n && !isTemperatureReading(vals[j + 1]) == absent)
            ++j;
        if (absent) {
            const double left = std::max(L, g.points[i].x() - half);
            const double right = std::min(L + pw, g.points[j].x() + half);
            g.gaps.emplace_back(left, T, right - left, ph);
        } else {
            g.runs.emplace_back(i, j);
        }
        i = j + 1;
    }
    for (const auto& [first, last] : limit.beyond) {
        if (first > last || first >= n) continue;
        const double left = std::max(L, g.points[first].x() - half);
        const double right = std::min(L + pw, g.points[std::min(last, n - 1)].x() + half);
        g.excursions.emplace_back(left, T, right - left, ph);
    }
    g.limits = limitMarks(limit, g.area, g.y0, span);
    g.hits.reserve(qsizetype(n));
    for (size_t i = 0; i < n; ++i) {
        const bool absent = !isTemperatureReading(vals[i]);
        g.hits.append({QRectF(g.points[i].x() - half, T, 2 * half, ph),
                       QStringLiteral("%1: %2").arg(labelAt(labels, i), readingHoverText(vals[i], limit)),
                       absent ? std::nullopt : std::optional<QPointF>(g.points[i])});
    }
    return g;
}

QList<HitRegion> drawVBars(QPainter& p, int w, int h, const QStringList& labels,
                           const std::vector<double>& vals, const QString& title, const QString& sub,
                           const QBrush& brush, const QString& unit, const ValueAxis& axis,
                           const IndexRuns& marks) {
    drawFrame(p, w, h, title, sub);
    const VBarsGeometry g = computeVBars(w, h, labels, vals, unit, axis, marks);
    if (!g.plot) return {};
    p.setPen(Qt::NoPen);
    p.setBrush(pal().markBrush);
    for (const QRectF& r : g.marked)
        p.drawRect(r);
    drawAxisTitle(p, g.axisTitle);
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
                           const QBrush& brush, const ValueAxis& axis) {
    drawFrame(p, w, h, title, sub);
    const HBarsGeometry g = computeHBars(w, h, labels, vals, axis);
    if (!g.plot) return {};
    drawAxisTitle(p, g.axisTitle);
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
        textAt(p, r.shown.rect.topLeft(), r.shown.text);
        textAt(p, r.value.rect.topLeft(), r.value.text);
    }
    p.setPen(pl.axisPen);
    vLine(p, g.axis.x1(), g.axis.y1(), g.axis.y2());
    return g.hits;
}

QList<HitRegion> drawLine(QPainter& p, int w, int h, const QStringList& labels,
                          const std::vector<double>& vals, const QString& title, const QString& sub,
                          const LineLimit& limit) {
    drawFrame(p, w, h, title, sub);
    const LineGeometry g = computeLine(w, h, labels, vals, limit);
    if (!g.plot) return {};
    const Palette& pl = pal();
    // Stretches without a reading: a pale band behind everything.
    p.setPen(Qt::NoPen);
    p.setBrush(pl.gapBrush);
    for (const QRectF& gap : g.gaps)
        p.drawRect(gap);
    // Every fill is opaque and lies under the grid: a PDF/A-1b report allows no transparency.
    // The area's only slanted edge lies under the 2 px line, so it is filled without
    // antialiasing (a fifth of the cost, same look).
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(pl.areaBrush);
    for (const auto& [first, last] : g.runs) {
        const QPointF* pts = g.points.data() + first;
        const size_t count = last - first + 1;
        if (count < 2) continue;
        QPolygonF area(qsizetype(count + 2));
        std::copy(pts, pts + count, area.begin());
        area[qsizetype(count)] = QPointF(pts[count - 1].x(), g.area.bottom());
        area[qsizetype(count) + 1] = QPointF(pts[0].x(), g.area.bottom());
        p.drawPolygon(area);
    }
    p.setBrush(pl.markBrush);
    for (const QRectF& r : g.excursions)
        p.drawRect(r);
    p.setRenderHint(QPainter::Antialiasing, true);
    drawAxisTitle(p, g.axisTitle);
    drawTicks(p, g.area, g.ticks);
    for (const auto& [first, last] : g.runs) {
        const QPointF* pts = g.points.data() + first;
        const size_t count = last - first + 1;
        if (count > 1) {
            p.setPen(pl.linePen);
            p.setBrush(Qt::NoBrush);
            drawTrace(p, pts, count);
        } else {
            // A reading on its own between gaps (or the only one) is a dot.
            p.setPen(Qt::NoPen);
            p.setBrush(pl.durationBrush);
            p.drawEllipse(QRectF(pts->x() - 3, pts->y() - 3, 6, 6));
        }
    }
    if (!g.limits.empty()) {
        p.setPen(pl.limitPen);
        p.setBrush(Qt::NoBrush);
        for (const LimitMark& m : g.limits)
            hLine(p, g.area.left(), g.area.right(), m.y);
        useFont(p, pl.smallFont, pl.limitPen.brush());
        for (const LimitMark& m : g.limits)
            textAt(p, m.label.rect.topLeft(), m.label.text);
    }
    drawRotated(p, g.labels);
    drawAxes(p, g.area);
    return g.hits;
}

} // namespace zelk
