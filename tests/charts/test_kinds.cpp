#include "charts/kinds.h"
#include "charts/palette.h"
#include "support/testmain.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QtTest>
#include <cmath>

using namespace zelk;

namespace {

std::vector<double> ramp(int n) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i)
        v.push_back(i + 1);
    return v;
}

QStringList names(int n) {
    QStringList l;
    for (int i = 0; i < n; ++i)
        l << QStringLiteral("L%1").arg(i);
    return l;
}

QList<int> labelled(const std::vector<RotLabel>& labels, const QStringList& all) {
    QList<int> idx;
    for (const RotLabel& l : labels)
        idx << int(all.indexOf(l.text));
    return idx;
}

} // namespace

class TestKinds : public QObject {
    Q_OBJECT
private slots:

    void vbarsSpacing_data() {
        QTest::addColumn<int>("n");
        QTest::newRow("5") << 5;
        QTest::newRow("12") << 12;
        QTest::newRow("24") << 24;
        QTest::newRow("30") << 30;
        QTest::newRow("60") << 60;
        QTest::newRow("1000: bar width floor 1") << 1000;
    }
    void vbarsSpacing() {
        QFETCH(int, n);
        const QStringList labels = names(n);
        const VBarsGeometry g = computeVBars(1280, 720, labels, ramp(n), QString());
        QVERIFY(g.plot);
        QCOMPARE(g.slot, g.area.width() / n);
        QCOMPARE(g.bw, std::max(1.0, 0.7 * g.slot));
        // Shown labels are at least 48 px apart.
        const int every = std::max(1, int(std::ceil(48 / g.slot)));
        QCOMPARE(g.every, every);
        const QList<int> idx = labelled(g.labels, labels);
        QCOMPARE(idx.size(), (n + every - 1) / every);
        for (int k = 0; k < idx.size(); ++k)
            QCOMPARE(idx[k], k * every);
        // Labels hang from the slot centre 4 px below the plot; bars are centred in their slots.
        const double L = g.area.left();
        QCOMPARE(g.labels[1].origin, QPointF(L + every * g.slot + g.slot / 2, g.area.bottom() + 4));
        QCOMPARE(g.bars[0].center().x(), L + g.slot / 2);
        QCOMPARE(g.hits.size(), n);
        QCOMPARE(g.hits[n - 1].rect, QRectF(L + (n - 1) * g.slot, g.area.top(), g.slot, g.area.height()));
    }

    void vbarsValues() {
        // Highest value on the scale maximum, a zero, a negative one, a value beyond the labels.
        const VBarsGeometry g =
            computeVBars(1280, 720, {QStringLiteral("07"), QStringLiteral("08"), QStringLiteral("09")},
                         {10, 0, -3, 5}, QStringLiteral("s"));
        QCOMPARE(g.scale.max, 10.0); // negatives do not lower the scale
        QCOMPARE(g.ticks.front().text, QStringLiteral("0"));
        QCOMPARE(g.bars.size(), size_t(2));      // neither the 0 nor the -3 bar
        QCOMPARE(g.bars[0].top(), g.area.top()); // the maximum reaches the plot's top
        QCOMPARE(g.bars[0].bottom(), g.area.bottom());
        QCOMPARE(g.bars[1].height(), g.area.height() / 2);
        QStringList texts;
        for (const HitRegion& h : g.hits)
            texts << h.text;
        QCOMPARE(texts, (QStringList{"07: 10 s", "08: 0 s", "09: -3 s", ": 5 s"}));
        QCOMPARE(g.labels.size(), size_t(3));
        // No unit: the text is trimmed, minutes show as whole numbers.
        const VBarsGeometry m =
            computeVBars(1280, 720, {QStringLiteral("12.05.")}, {340 / 60.0}, QStringLiteral("min"));
        QCOMPARE(m.hits[0].text, QStringLiteral("12.05.: 6 min"));
        const VBarsGeometry u = computeVBars(1280, 720, {}, {7}, QString());
        QCOMPARE(u.hits[0].text, QStringLiteral(": 7"));
    }

    // More values than pixel columns: one bar per column at most. A column stands for a run of
    // neighbouring values and is as high as the largest of them, so the axis keeps its meaning
    // and no peak disappears; the hover text names the run, its largest value and its sum.
    void vbarsOnePerColumn_data() {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("n");
        QTest::newRow("one more than the columns") << 1280 << 1211;
        QTest::newRow("three per column") << 1280 << 3630;
        QTest::newRow("uneven") << 640 << 100003;
        QTest::newRow("a million") << 1280 << 1000000;
    }
    void vbarsOnePerColumn() {
        QFETCH(int, w);
        QFETCH(int, n);

        QStringList labels;
        labels.reserve(n);
        for (int i = 0; i < n; ++i)
            labels << QString::number(i);
        std::vector<double> vals(size_t(n), 1.0);
        const int peak = n / 2 + 1;
        vals[size_t(peak)] = 9;
        const VBarsGeometry g = computeVBars(w, 720, labels, vals, QStringLiteral("s"));
        QVERIFY(g.plot);
        const int columns = int(g.area.width()); // one bar per pixel column at most
        QCOMPARE(g.scale.max, 10.0);
        QVERIFY2(g.bars.size() <= size_t(columns), qPrintable(QString::number(g.bars.size())));
        QVERIFY(g.hits.size() <= columns);
        QVERIFY(g.slot >= 1.0);
        for (size_t i = 1; i < g.bars.size(); ++i)
            QVERIFY(g.bars[i].left() >= g.bars[i - 1].right() - 1e-9);
        QCOMPARE(g.labels.front().text, QStringLiteral("0"));
        // The peak is kept at its full height, in the column under its place on the axis.
        const auto tallest = std::min_element(
            g.bars.begin(), g.bars.end(), [](const QRectF& a, const QRectF& b) { return a.top() < b.top(); });
        QCOMPARE(tallest->height(), 0.9 * g.area.height());
        const double peakX = g.area.left() + (peak + 0.5) / n * g.area.width();
        QVERIFY2(qAbs(tallest->center().x() - peakX) <= g.slot,
                 qPrintable(QString::number(tallest->center().x())));
        // Every value is in exactly one column: the runs follow each other without gaps. A column
        // of one value keeps the plain text.
        static const QRegularExpression run(
            QStringLiteral("^(\\d+) bis (\\d+): max\\. ([0-9,]+) s, Summe ([0-9,]+) s "
                           "\\((\\d+) Werte\\)$"));
        static const QRegularExpression one(QStringLiteral("^(\\d+): ([0-9,]+) s$"));
        const QLocale de(QLocale::German);
        int next = 0;
        double total = 0;
        for (const HitRegion& h : g.hits) {
            const QRegularExpressionMatch r = run.match(h.text), o = one.match(h.text);
            QVERIFY2(r.hasMatch() || o.hasMatch(), qPrintable(h.text));
            QCOMPARE((r.hasMatch() ? r : o).captured(1).toInt(), next);
            const int last = r.hasMatch() ? r.captured(2).toInt() : next;
            if (r.hasMatch()) QCOMPARE(r.captured(5).toInt(), last - next + 1);
            total += de.toDouble(r.hasMatch() ? r.captured(4) : o.captured(2));
            const bool holdsPeak = next <= peak && peak <= last;
            QCOMPARE(de.toDouble(r.hasMatch() ? r.captured(3) : o.captured(2)), holdsPeak ? 9.0 : 1.0);
            if (holdsPeak) QCOMPARE(h.rect.center().x(), tallest->center().x());
            next = last + 1;
        }
        QCOMPARE(next, n);
        QCOMPARE(total, double(n - 1 + 9));
    }

    void singleValueAndAllZero() {
        const VBarsGeometry one = computeVBars(1280, 720, {QStringLiteral("a")}, {4}, QString());
        QCOMPARE(one.bars.size(), size_t(1));
        QVERIFY(qAbs(one.bars[0].width() - 0.7 * one.area.width()) < 1e-9);
        QCOMPARE(one.bars[0].center().x(), one.area.center().x());
        QCOMPARE(one.hits[0].rect, one.area);

        const VBarsGeometry zero = computeVBars(1280, 720, {QStringLiteral("07")}, {0, 0}, QString());
        QVERIFY(zero.bars.empty());
        QCOMPARE(zero.scale.max, 1.0);
        QCOMPARE(zero.hits.size(), 2);
        QCOMPARE(zero.hits[0].text, QStringLiteral("07: 0"));
    }

    // A plot needs 40 x 40 pixels inside the margins; smaller canvases show the frame alone.
    void degenerate_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("n");
        QTest::addColumn<bool>("plot");
        QTest::newRow("vbars no values") << 0 << 1280 << 720 << 0 << false;
        QTest::newRow("vbars 109 wide") << 0 << 109 << 720 << 3 << false;
        QTest::newRow("vbars 130 high") << 0 << 400 << 130 << 3 << false;
        QTest::newRow("vbars 200x200") << 0 << 200 << 200 << 3 << true;
        QTest::newRow("hbars 319 wide") << 1 << 319 << 720 << 3 << false;
        QTest::newRow("hbars 128 high") << 1 << 400 << 128 << 3 << false;
        QTest::newRow("hbars 340x170") << 1 << 340 << 170 << 3 << true;
        QTest::newRow("hbars no values") << 1 << 1280 << 720 << 0 << false;
        QTest::newRow("line 114 wide") << 2 << 114 << 720 << 3 << false;
        QTest::newRow("line 130 high") << 2 << 400 << 130 << 3 << false;
        QTest::newRow("line 200x200") << 2 << 200 << 200 << 3 << true;
        QTest::newRow("line no values") << 2 << 1280 << 720 << 0 << false;
    }
    void degenerate() {
        QFETCH(int, kind);
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(int, n);
        QFETCH(bool, plot);
        const QStringList l = names(n);
        const std::vector<double> v = ramp(n);
        bool got;
        qsizetype hits;
        QRectF area;
        if (kind == 0) {
            const auto g = computeVBars(w, h, l, v, QString());
            got = g.plot, hits = g.hits.size(), area = g.area;
        } else if (kind == 1) {
            const auto g = computeHBars(w, h, l, v);
            got = g.plot, hits = g.hits.size(), area = g.area;
        } else {
            const auto g = computeLine(w, h, l, v);
            got = g.plot, hits = g.hits.size(), area = g.area;
        }
        QCOMPARE(got, plot);
        QCOMPARE(got, n > 0 && area.width() >= 40 && area.height() >= 40);
        QCOMPARE(hits, plot ? qsizetype(n) : 0);
    }

    void hbars() {
        const HBarsGeometry g =
            computeHBars(1280, 720, {QStringLiteral("Spülung"), QStringLiteral("WLAN")}, {40, 8, 3});
        const double L = 230, T = g.area.top(), pw = g.area.width();
        QCOMPARE(g.slot, 34.0);
        QCOMPARE(g.scale.max, 40.0);
        QCOMPARE(g.rows[0].bar, QRectF(L, T + 3, pw, 28));
        QCOMPARE(g.rows[1].bar, QRectF(L, T + 34 + 3, pw / 5, 28));
        QCOMPARE(g.rows[1].labelBox, QRectF(8, T + 34, 216, 34));
        QCOMPARE(g.rows[1].value.rect.left(), L + pw / 5 + 4);
        QCOMPARE(g.rows[1].value.rect.center().y(), T + 34 + 17);
        QCOMPARE(g.rows[1].value.text, QStringLiteral("8"));
        QCOMPARE(g.rows[2].label, QString());
        QCOMPARE(g.hits[0].rect, QRectF(0, T, 1280, 34));
        QCOMPARE(g.hits[0].text, QStringLiteral("Spülung: 40"));
        QCOMPARE(g.hits[2].text, QStringLiteral(": 3"));
        QCOMPARE(g.axis, QLineF(L, T, L, T + 3 * 34));
        QCOMPARE(g.folded, 0);
        // 25 rows share the height when they fit.
        const HBarsGeometry many = computeHBars(1280, 720, names(25), ramp(25));
        QCOMPARE(many.rows.size(), size_t(25));
        QVERIFY(qAbs(many.slot - many.area.height() / 25) < 1e-9);
        QVERIFY(qAbs(many.rows[24].labelBox.top() - (T + 24 * many.slot)) < 1e-9);
    }

    // A low panel: rows stay one text line high; the largest categories keep their rows and
    // the rest are summed in "weitere (n)".
    void hbarsFoldWhatDoesNotFit_data() {
        QTest::addColumn<int>("h");
        QTest::newRow("log tab at its minimum") << 160;
        QTest::newRow("very low") << 130;
        QTest::newRow("middle") << 400;
    }
    void hbarsFoldWhatDoesNotFit() {
        QFETCH(int, h);
        const int n = 25;
        QStringList labels;
        std::vector<double> vals;
        for (int i = 0; i < n; ++i) {
            labels << QStringLiteral("Ereignis %1").arg(i);
            vals.push_back((i * 7) % 25 + 1); // unsorted on purpose: 1 .. 25
        }
        const HBarsGeometry g = computeHBars(1280, h, labels, vals);
        QVERIFY(g.plot);
        const double line = QFontMetricsF(pal().font).height();
        QVERIFY2(g.slot >= line + 2, qPrintable(QString::number(g.slot)));
        QVERIFY(g.rows.size() < size_t(n));
        QVERIFY(g.rows.back().bar.bottom() <= g.area.bottom());
        const int kept = int(g.rows.size()) - 1;
        QCOMPARE(g.folded, n - kept);
        QCOMPARE(g.rows.back().label, QStringLiteral("weitere (%1)").arg(n - kept));
        // The kept rows are the largest values, largest first; the last row sums the rest.
        double rest = 0;
        for (int v = 1; v <= n - kept; ++v)
            rest += v;
        for (int k = 0; k < kept; ++k)
            QCOMPARE(g.rows[size_t(k)].value.text, QString::number(n - k));
        QCOMPARE(g.rows.back().value.text, QString::number(rest));
        QCOMPARE(g.hits.back().text, QStringLiteral("weitere (%1): %2").arg(n - kept).arg(rest));
        // Labels never overlap.
        for (size_t i = 1; i < g.rows.size(); ++i)
            QVERIFY(g.rows[i].shown.rect.top() >= g.rows[i - 1].shown.rect.bottom() - 1e-9);
    }

    void lineLabels_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<QList<int>>("indices");
        QTest::newRow("1") << 1 << QList<int>{0};
        QTest::newRow("5") << 5 << QList<int>{0, 1, 2, 3, 4};
        QTest::newRow("10") << 10 << QList<int>{0, 1, 3, 4, 5, 6, 8, 9};
        QTest::newRow("24") << 24 << QList<int>{0, 3, 7, 10, 13, 16, 20, 23};
        QTest::newRow("31") << 31 << QList<int>{0, 4, 9, 13, 17, 21, 26, 30};
        QTest::newRow("168") << 168 << QList<int>{0, 24, 48, 72, 95, 119, 143, 167};
    }
    void lineLabels() {
        QFETCH(int, n);
        QFETCH(QList<int>, indices);
        const LineGeometry g = computeLine(1280, 720, names(n), ramp(n));
        QCOMPARE(QList<int>(g.labelIndex.begin(), g.labelIndex.end()), indices);
        QCOMPARE(g.labels.back().origin, QPointF(g.points.back().x(), g.area.bottom() + 4));
        QCOMPARE(g.points.front().x(), n > 1 ? g.area.left() : g.area.center().x());
        QCOMPARE(g.points.back().x(), n > 1 ? g.area.right() : g.area.center().x());
    }

    void lineScale_data() {
        QTest::addColumn<std::vector<double>>("vals");
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("y0");
        QTest::addColumn<double>("y1");
        QTest::addColumn<QString>("ticks");
        QTest::newRow("room") << std::vector<double>{18.2, 24.7, 21} << 2.0 << 16.0 << 26.0
                              << "16 18 20 22 24 26";
        QTest::newRow("20 alone") << std::vector<double>{20} << 0.2 << 19.8 << 21.2
                                  << "19,8 20,0 20,2 20,4 20,6 20,8 21,0 21,2";
        QTest::newRow("all 0") << std::vector<double>{0, 0, 0} << 0.2 << -0.2 << 1.2
                               << "-0,2 0,0 0,2 0,4 0,6 0,8 1,0 1,2";
        QTest::newRow("3.0 to 3.4") << std::vector<double>{3.0, 3.4} << 0.2 << 2.8 << 4.2
                                    << "2,8 3,0 3,2 3,4 3,6 3,8 4,0 4,2";
        // Absent readings do not count: the scale is that of 21.5 and 22.0 alone.
        QTest::newRow("-127 gap") << std::vector<double>{21.5, -127, 22.0} << 0.2 << 21.4 << 22.6
                                  << "21,4 21,6 21,8 22,0 22,2 22,4 22,6";
    }
    void lineScale() {
        QFETCH(std::vector<double>, vals);
        QFETCH(double, step);
        QFETCH(double, y0);
        QFETCH(double, y1);
        QFETCH(QString, ticks);
        const LineGeometry g = computeLine(1280, 720, {}, vals);
        QCOMPARE(g.step, step);
        QVERIFY(qAbs(g.y0 - y0) < 1e-9);
        QVERIFY(qAbs(g.y1 - y1) < 1e-9);
        QStringList texts;
        for (const Tick& t : g.ticks)
            texts << t.text;
        QCOMPARE(texts.join(QLatin1Char(' ')), ticks);
    }

    // Absent readings (-127 from a missing sensor, -100 and below, NaN) are gaps: the scale
    // comes from the real readings, the line and the area break, a pale band marks the gap.
    void gapsBreakTheLine() {
        const QStringList labels{"10:00", "11:00", "12:00", "13:00", "14:00", "15:00", "16:00"};
        const std::vector<double> vals{13.0, 16.5, -127, -100, 22.0, qQNaN(), 18.0};
        const LineGeometry g = computeLine(1280, 720, labels, vals);
        QVERIFY(g.plot);
        QVERIFY2(g.y0 >= 12 && g.y0 <= 13 && g.y1 >= 22 && g.y1 <= 24,
                 qPrintable(QStringLiteral("%1 .. %2").arg(g.y0).arg(g.y1)));
        // Real readings use most of the plot's height.
        QVERIFY(g.points[0].y() - g.points[4].y() > 0.7 * g.area.height());
        using Run = std::pair<size_t, size_t>;
        QCOMPARE(g.runs, (std::vector<Run>{{0, 1}, {4, 4}, {6, 6}}));
        for (size_t i : {2, 3, 5})
            QVERIFY(std::isnan(g.points[i].y()));
        for (const QPointF& p : g.points)
            if (!std::isnan(p.y())) QVERIFY(g.area.contains(p));
        QCOMPARE(g.gaps.size(), size_t(2));
        const double slot = g.area.width() / 6;
        QCOMPARE(g.gaps[0], QRectF(g.points[2].x() - slot / 2, g.area.top(), 2 * slot, g.area.height()));
        QCOMPARE(g.gaps[1].center().x(), g.points[5].x());
        QCOMPARE(g.hits[2].text, QStringLiteral("12:00: keine Messung"));
        QCOMPARE(g.hits[3].text, QStringLiteral("13:00: keine Messung"));
        QCOMPARE(g.hits[5].text, QStringLiteral("15:00: keine Messung"));
        QCOMPARE(g.hits[4].text, QStringLiteral("14:00: 22,0 °C"));

        // Drawn: the band's colour inside a gap, no line running down to the -127 value.
        QImage img(1280, 720, QImage::Format_RGB32);
        QPainter p(&img);
        drawLine(p, 1280, 720, labels, vals, QStringLiteral("T"), QString());
        p.end();
        const int gx = int(g.points[3].x());
        QCOMPARE(img.pixelColor(gx, int(g.area.bottom()) - 5), pal().gapBrush.color());
        for (int y = int(g.area.top()) + 2; y < int(g.area.bottom()) - 2; ++y) {
            const QColor c = img.pixelColor(gx, y);
            QVERIFY2(c == pal().gapBrush.color() || c == pal().gridColor,
                     qPrintable(QStringLiteral("%1 at y %2").arg(c.name()).arg(y)));
        }

        // Nothing but gaps: frame, axis and one band, every hover says so.
        const LineGeometry none = computeLine(1280, 720, labels.mid(0, 2), {-127, -127});
        QVERIFY(none.runs.empty());
        QCOMPARE(none.gaps, (std::vector<QRectF>{none.area}));
        QCOMPARE(none.hits[1].text, QStringLiteral("11:00: keine Messung"));
    }

    // The tab image's logo sits in the upper right corner; no bar, point or value reaches it,
    // even at the top of the scale.
    void nothingUnderTheLogo_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<std::vector<double>>("vals");
        QTest::newRow("vbars, last at full scale") << 0 << std::vector<double>{3, 5, 800};
        QTest::newRow("vbars, many, all at full scale") << 0 << std::vector<double>(60, 40);
        QTest::newRow("hbars 753 of 800") << 1 << std::vector<double>{753, 600, 12};
        QTest::newRow("hbars full scale") << 1 << std::vector<double>{800, 799, 1};
        QTest::newRow("hbars long value") << 1 << std::vector<double>{123456789, 5};
        QTest::newRow("line, peak at the right") << 2 << std::vector<double>{12, 13, 14, 24.5};
        QTest::newRow("line, one value") << 2 << std::vector<double>{24.5};
    }
    void nothingUnderTheLogo() {
        QFETCH(int, kind);
        QFETCH(std::vector<double>, vals);
        const QRectF logo = logoCorner(1280);
        QCOMPARE(logo, QRectF(1164, 14, 80, 52));
        std::vector<QRectF> data;
        const QStringList l = names(int(vals.size()));
        if (kind == 0) {
            const VBarsGeometry g = computeVBars(1280, 720, l, vals, QString());
            data = g.bars;
        } else if (kind == 1) {
            const HBarsGeometry g = computeHBars(1280, 720, l, vals);
            for (const HBarRow& r : g.rows)
                data.insert(data.end(), {r.bar, r.value.rect});
            QVERIFY(g.rows[0].value.rect.right() <= 1280);
        } else {
            const LineGeometry g = computeLine(1280, 720, l, vals);
            for (const QPointF& p : g.points)
                data.push_back(QRectF(p.x() - 3, p.y() - 3, 6, 6)); // dot and line width
            for (const Tick& t : g.ticks)
                data.push_back(t.box);
        }
        QVERIFY(!data.empty());
        for (const QRectF& r : data)
            QVERIFY2(!r.intersects(logo),
                     qPrintable(
                         QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
        // A subtitle long enough to reach the corner is cut before it.
        const FrameGeometry f = computeFrame(1280, QStringLiteral("Titel"), QString(300, QLatin1Char('x')));
        QVERIFY(f.sub.rect.right() < logo.left());
        QVERIFY(f.sub.text.endsWith(QChar(0x2026)));
    }

    // The value axis names its unit above the axis.
    void valueAxisTitle() {
        ValueAxis axis{QStringLiteral("Spülungen"), true};
        const VBarsGeometry v = computeVBars(1280, 720, names(3), ramp(3), QString(), axis);
        QCOMPARE(v.axisTitle.text, QStringLiteral("Spülungen"));
        QVERIFY(v.axisTitle.rect.bottom() < v.area.top());
        QVERIFY(v.axisTitle.rect.left() >= 0);
        const HBarsGeometry hb =
            computeHBars(1280, 720, names(3), ramp(3), {QStringLiteral("Ereignisse"), true});
        QCOMPARE(hb.axisTitle.text, QStringLiteral("Ereignisse"));
        QVERIFY(hb.axisTitle.rect.bottom() < hb.area.top());
        QCOMPARE(computeLine(1280, 720, names(3), ramp(3)).axisTitle.text, QStringLiteral("°C"));
        // Below the subtitle, clear of the logo corner.
        const FrameGeometry f = computeFrame(1280, QStringLiteral("T"), QStringLiteral("Untertitel"));
        QVERIFY(v.axisTitle.rect.top() >= f.sub.rect.bottom());
        QVERIFY(!v.axisTitle.rect.intersects(logoCorner(1280)));
    }

    // Values read from files can be extreme; a paint must always end.
    void extremeValuesEnd_data() {
        QTest::addColumn<std::vector<double>>("vals");
        QTest::newRow("huge equal values") << std::vector<double>{1e16, 1e16};
        QTest::newRow("near the top of double") << std::vector<double>{1.7e308, 1};
        QTest::newRow("infinities and NaN") << std::vector<double>{qInf(), 20, qQNaN(), -qInf()};
        QTest::newRow("only NaN") << std::vector<double>{qQNaN()};
    }
    void extremeValuesEnd() {
        QFETCH(std::vector<double>, vals);
        const VBarsGeometry b = computeVBars(1280, 720, {}, vals, QString());
        QVERIFY(b.ticks.size() <= 1000);
        QCOMPARE(b.hits.size(), qsizetype(vals.size()));
        const LineGeometry l = computeLine(1280, 720, {}, vals);
        QVERIFY(l.ticks.size() <= 1000);
        QCOMPARE(l.hits.size(), qsizetype(vals.size()));
        QImage img(320, 240, QImage::Format_RGB32);
        QPainter p(&img);
        drawVBars(p, 320, 240, {}, vals, QStringLiteral("t"), QString(), QBrush(Qt::blue), QString());
        drawLine(p, 320, 240, {}, vals, QStringLiteral("t"), QString());
    }

    void linePointsAndHits() {
        // All 0 draws a flat line one seventh of the way up (-0.2 .. 1.2).
        const LineGeometry flat = computeLine(1280, 720, {}, {0, 0});
        QVERIFY(qAbs(flat.points[0].y() - (flat.area.bottom() - flat.area.height() / 7.0)) < 1e-9);
        const LineGeometry g =
            computeLine(1280, 720, {QStringLiteral("14:00"), QStringLiteral("15:00")}, {21.45, 19, 20});
        QCOMPARE(g.hits[0].text, QStringLiteral("14:00: 21,5 °C"));
        QCOMPARE(g.hits[2].text, QStringLiteral(": 20,0 °C"));
        const QRectF a = g.area;
        const double slot = a.width() / 2.0;
        QCOMPARE(g.hits[0].rect, QRectF(a.left() - slot / 2, a.top(), slot, a.height()));
        QCOMPARE(g.hits[2].rect, QRectF(a.right() - slot / 2, a.top(), slot, a.height()));
        const LineGeometry one = computeLine(1280, 720, {QStringLiteral("x")}, {20});
        QCOMPARE(one.hits[0].rect, one.area);
    }

    void drawReturnsHitRegions() {
        QImage img(400, 300, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&img);
        QCOMPARE(drawVBars(p, 400, 300, names(3), ramp(3), QStringLiteral("T"), QString(), pal().logBrush,
                           QString())
                     .size(),
                 3);
        QVERIFY(drawLine(p, 400, 300, {}, {}, QStringLiteral("T"), QString())
                    .isEmpty()); // frame only: no regions
    }

    void fontsKeepTheirPixelSizeOnAnyDpi() {
        // 9 pt is 12 px on a 96 dpi image and must stay 12 px where a panel reports 120 dpi.
        QImage at96(10, 10, QImage::Format_RGB32), at120(10, 10, QImage::Format_RGB32);
        QCOMPARE(at96.logicalDpiY(), 96);
        at120.setDotsPerMeterX(4724);
        at120.setDotsPerMeterY(4724);
        QCOMPARE(at120.logicalDpiY(), 120);
        for (const QFont& f : {pal().font, pal().titleFont, pal().smallFont}) {
            const QFontMetricsF m96(deviceFont(f, &at96), &at96), m120(deviceFont(f, &at120), &at120);
            QVERIFY2(qAbs(m96.height() - m120.height()) < 0.6, qPrintable(f.toString()));
        }
    }

    void emptyStateWrapsInANarrowPanel() {
        // The message is broken at word boundaries to fit a narrow panel instead of being cut
        // at both edges; it stays centred.
        // Wide enough for the longest word, too narrow for two side by side, in whatever cut of
        // the font this machine has.
        const QImage probe(1, 1, QImage::Format_RGB32);
        const QFontMetricsF fm(deviceFont(pal().font, &probe), &probe);
        const int w = int(std::ceil(fm.horizontalAdvance(QStringLiteral("Spülstatistik")))) + 16, h = 200;
        QImage img(w, h, QImage::Format_RGB32);
        QPainter p(&img);
        drawEmpty(p, w, h, QStringLiteral("Keine Spülstatistik geladen."));
        p.end();
        int top = h, bottom = -1, left = w, right = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (img.pixelColor(x, y) != QColor(Qt::white)) {
                    top = std::min(top, y), bottom = std::max(bottom, y);
                    left = std::min(left, x), right = std::max(right, x);
                }
        const double line = QFontMetricsF(deviceFont(pal().font, &img), &img).height();
        QVERIFY2(bottom - top + 1 > 1.5 * line,
                 qPrintable(QStringLiteral("text %1 px high").arg(bottom - top + 1)));
        QVERIFY2(left > 0 && right < w - 1,
                 qPrintable(QStringLiteral("text from x %1 to %2 of %3 px").arg(left).arg(right).arg(w)));
        QVERIFY(qAbs((top + bottom) / 2.0 - h / 2.0) < 4);
        // A panel squeezed to nothing still paints and returns.
        QImage tiny(1, 1, QImage::Format_RGB32);
        QPainter q(&tiny);
        drawEmpty(q, 0, 0, QStringLiteral("Kein Log geladen."));
        drawEmpty(q, 1, 1, QStringLiteral("Kein Log geladen."));
    }

    void drawnPixels() {
        // The bar colour inside a computed bar, white beside it, the axis over the bar's foot.
        QImage img(1280, 720, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::black);
        QPainter p(&img);
        drawVBars(p, 1280, 720, names(4), {4, 2, 0, 1}, QStringLiteral("Titel"), QStringLiteral("Untertitel"),
                  pal().barBrush, QString());
        p.end();
        const VBarsGeometry g = computeVBars(1280, 720, names(4), {4, 2, 0, 1}, QString());
        QCOMPARE(img.pixelColor(g.bars[1].center().toPoint()), QColor(46, 117, 182));
        QCOMPARE(img.pixelColor(QPoint(int(g.area.left() + 2.5 * g.slot), 400)), QColor(Qt::white));
        QCOMPARE(img.pixelColor(QPoint(int(g.bars[0].center().x()), int(g.area.bottom()))),
                 QColor(120, 120, 120));
        QCOMPARE(img.pixelColor(QPoint(1279, 719)), QColor(Qt::white));
    }

    // The limit line lies inside the plot even where every reading is far from it; its label
    // stays inside the plot, clear of the logo corner and of every other text; the excursion
    // bands cover their readings.
    void limitLine_data() {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<std::vector<double>>("vals");
        QTest::addColumn<double>("lower"); // NaN: none
        QTest::addColumn<double>("upper");
        QTest::newRow("max above every reading")
            << 1280 << 720 << std::vector<double>{12, 14, 13, 15} << qQNaN() << 25.0;
        QTest::newRow("max at the top reading")
            << 1280 << 720 << std::vector<double>{12, 14, 30, 25} << qQNaN() << 30.0;
        QTest::newRow("min far below") << 1280 << 720 << std::vector<double>{60, 61, 62} << 5.0 << qQNaN();
        QTest::newRow("min at the bottom")
            << 1280 << 720 << std::vector<double>{55, 61, 62} << 55.0 << qQNaN();
        QTest::newRow("range, report size")
            << 900 << 506 << std::vector<double>{18, 19, 26, 27, -127, 17} << 18.5 << 25.0;
        QTest::newRow("range, small panel") << 420 << 200 << std::vector<double>{18, 30, 10} << 12.0 << 25.0;
        QTest::newRow("flat readings on the limit")
            << 1280 << 720 << std::vector<double>(48, 25.0) << qQNaN() << 25.0;
    }
    void limitLine() {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(std::vector<double>, vals);
        QFETCH(double, lower);
        QFETCH(double, upper);
        LineLimit limit;
        if (!std::isnan(lower)) limit.lower = lower;
        if (!std::isnan(upper)) limit.upper = upper;
        for (size_t i = 0; i < vals.size(); ++i)
            if (vals[i] > -100 &&
                ((limit.upper && vals[i] > *limit.upper) || (limit.lower && vals[i] < *limit.lower)))
                limit.beyond.emplace_back(i, i);
        const QStringList l = names(int(vals.size()));
        const LineGeometry g = computeLine(w, h, l, vals, limit);
        QVERIFY(g.plot);
        QCOMPARE(g.limits.size(), size_t(bool(limit.lower) + bool(limit.upper)));
        const QRectF logo = logoCorner(w);
        const std::vector<QRectF> others = g.ChartGeometry::textRects();
        for (const LimitMark& m : g.limits) {
            QVERIFY2(m.y >= g.area.top() && m.y <= g.area.bottom(), qPrintable(QString::number(m.y)));
            QVERIFY(!m.label.text.isEmpty());
            const QRectF r = m.label.rect;
            // the whole label as drawn, with the font's real advance
            QVERIFY(r.width() >= QFontMetricsF(pal().smallFont).horizontalAdvance(m.label.text) - 0.5);
            QVERIFY2(g.area.contains(r), qPrintable(QStringLiteral("%1,%2 %3x%4 in %5,%6 %7x%8")
                                                        .arg(r.x())
                                                        .arg(r.y())
                                                        .arg(r.width())
                                                        .arg(r.height())
                                                        .arg(g.area.x())
                                                        .arg(g.area.y())
                                                        .arg(g.area.width())
                                                        .arg(g.area.height())));
            QVERIFY(!r.intersects(logo));
            for (const QRectF& o : others)
                QVERIFY(!r.intersects(o));
            // the label does not sit on its own line
            QVERIFY(m.y < r.top() || m.y > r.bottom());
        }
        if (g.limits.size() == 2) {
            QVERIFY(g.limits[0].y > g.limits[1].y); // the minimum below the maximum
            QVERIFY(!g.limits[0].label.rect.intersects(g.limits[1].label.rect));
        }
        // the text list of the chart names the labels, so the frame checks see them too
        QCOMPARE(g.textRects().size(), others.size() + g.limits.size());
        QCOMPARE(g.excursions.size(), limit.beyond.size());
        for (size_t k = 0; k < g.excursions.size(); ++k) {
            QVERIFY(
                g.excursions[k].contains(QPointF(g.points[limit.beyond[k].first].x(), g.area.center().y())));
            QVERIFY(g.area.adjusted(-0.01, -0.01, 0.01, 0.01).contains(g.excursions[k]));
        }
    }

    // Marked day columns: one band per stretch, as wide as its columns, behind the bars.
    void vbarsMarks() {
        const std::vector<double> vals{3, 1, 4, 1, 5, 9};
        const VBarsGeometry g = computeVBars(1280, 720, names(6), vals, QString(), {}, {{1, 2}, {5, 5}});
        QCOMPARE(g.marked.size(), size_t(2));
        QCOMPARE(g.marked[0].left(), g.area.left() + g.slot);
        QCOMPARE(g.marked[0].width(), 2 * g.slot);
        QCOMPARE(g.marked[1].right(), g.area.right());
        QCOMPARE(g.marked[0].top(), g.area.top());
        QCOMPARE(g.marked[0].bottom(), g.area.bottom());
        QVERIFY(computeVBars(1280, 720, names(6), vals, QString()).marked.empty());
    }

    // Fills are opaque: a PDF/A-1b file keeps no transparency, and a translucent fill came
    // out solid there.
    void fillsAreOpaque() {
        const Palette& p = pal();
        for (const QBrush& b :
             {p.areaBrush, p.gapBrush, p.markBrush, p.barBrush, p.logBrush, p.durationBrush})
            QCOMPARE(b.color().alpha(), 255);
    }
};

ZELK_TEST_MAIN(TestKinds)
#include "test_kinds.moc"
