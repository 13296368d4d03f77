#include "charts/kinds.h"
#include "charts/palette.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QtTest>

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
        QTest::addColumn<double>("slot");
        QTest::addColumn<double>("bw");
        QTest::addColumn<int>("every");
        QTest::newRow("5") << 5 << 242.0 << 169.4 << 1;
        QTest::newRow("12") << 12 << 100.83 << 70.58 << 1;
        QTest::newRow("24") << 24 << 50.42 << 35.29 << 1;
        QTest::newRow("30") << 30 << 40.33 << 28.23 << 2;
        QTest::newRow("60") << 60 << 20.17 << 14.12 << 3;
        QTest::newRow("1000: bar width floor 1") << 1000 << 1.21 << 1.0 << 40;
    }
    void vbarsSpacing() {
        QFETCH(int, n);
        QFETCH(double, slot);
        QFETCH(double, bw);
        QFETCH(int, every);
        const QStringList labels = names(n);
        const VBarsGeometry g = computeVBars(1280, 720, labels, ramp(n), QString());
        QVERIFY(g.plot);
        QVERIFY(qAbs(g.slot - slot) < 0.01);
        QVERIFY(qAbs(g.bw - bw) < 0.01);
        QCOMPARE(g.every, every);
        const QList<int> idx = labelled(g.labels, labels);
        QCOMPARE(idx.size(), (n + every - 1) / every);
        for (int k = 0; k < idx.size(); ++k)
            QCOMPARE(idx[k], k * every);
        // Labels hang from the slot centre 4 px below the plot; bars are centred in their slots.
        QCOMPARE(g.labels[1].origin, QPointF(55 + every * g.slot + g.slot / 2, 52 + 618 + 4));
        QCOMPARE(g.bars[0].center().x(), 55 + g.slot / 2);
        QCOMPARE(g.hits.size(), n);
        QCOMPARE(g.hits[n - 1].rect, QRectF(55 + (n - 1) * g.slot, 52, g.slot, 618));
    }

    void vbarsValues() {
        // Highest value on the scale maximum, a zero, a negative one, a value beyond the labels.
        const VBarsGeometry g =
            computeVBars(1280, 720, {QStringLiteral("07"), QStringLiteral("08"), QStringLiteral("09")},
                         {10, 0, -3, 5}, QStringLiteral("s"));
        QCOMPARE(g.scale.max, 10.0); // negatives do not lower the scale
        QCOMPARE(g.ticks.front().text, QStringLiteral("0"));
        QCOMPARE(g.bars.size(), size_t(2)); // neither the 0 nor the -3 bar
        QCOMPARE(g.bars[0].top(), 52.0);    // the maximum reaches the plot's top
        QCOMPARE(g.bars[0].bottom(), 670.0);
        QCOMPARE(g.bars[1].height(), 309.0);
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
        const int columns = w - 70; // plot width
        QStringList labels;
        labels.reserve(n);
        for (int i = 0; i < n; ++i)
            labels << QString::number(i);
        std::vector<double> vals(size_t(n), 1.0);
        const int peak = n / 2 + 1;
        vals[size_t(peak)] = 9;
        const VBarsGeometry g = computeVBars(w, 720, labels, vals, QStringLiteral("s"));
        QVERIFY(g.plot);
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
        QCOMPARE(tallest->height(), 0.9 * 618);
        const double peakX = 55 + (peak + 0.5) / n * columns;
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
        QVERIFY(qAbs(one.bars[0].width() - 0.7 * 1210) < 1e-9);
        QCOMPARE(one.bars[0].center().x(), 55 + 605.0);
        QCOMPARE(one.hits[0].rect, QRectF(55, 52, 1210, 618));

        const VBarsGeometry zero = computeVBars(1280, 720, {QStringLiteral("07")}, {0, 0}, QString());
        QVERIFY(zero.bars.empty());
        QCOMPARE(zero.scale.max, 1.0);
        QCOMPARE(zero.hits.size(), 2);
        QCOMPARE(zero.hits[0].text, QStringLiteral("07: 0"));
    }

    void degenerate_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("n");
        QTest::addColumn<bool>("plot");
        QTest::newRow("vbars no values") << 0 << 1280 << 720 << 0 << false;
        QTest::newRow("vbars 109 wide") << 0 << 109 << 720 << 3 << false;
        QTest::newRow("vbars 110x142") << 0 << 110 << 142 << 3 << true;
        QTest::newRow("vbars 141 high") << 0 << 110 << 141 << 3 << false;
        QTest::newRow("hbars 319 wide") << 1 << 319 << 720 << 3 << false;
        QTest::newRow("hbars 320x107") << 1 << 320 << 107 << 3 << true;
        QTest::newRow("hbars no values") << 1 << 1280 << 720 << 0 << false;
        QTest::newRow("line 114 wide") << 2 << 114 << 720 << 3 << false;
        QTest::newRow("line 115x142") << 2 << 115 << 142 << 3 << true;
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
        if (kind == 0) {
            const auto g = computeVBars(w, h, l, v, QString());
            got = g.plot, hits = g.hits.size();
        } else if (kind == 1) {
            const auto g = computeHBars(w, h, l, v);
            got = g.plot, hits = g.hits.size();
        } else {
            const auto g = computeLine(w, h, l, v);
            got = g.plot, hits = g.hits.size();
        }
        QCOMPARE(got, plot);
        QCOMPARE(hits, plot ? qsizetype(n) : 0);
    }

    void hbars() {
        const HBarsGeometry g =
            computeHBars(1280, 720, {QStringLiteral("Spülung"), QStringLiteral("WLAN")}, {40, 8, 3});
        QCOMPARE(g.slot, 34.0);
        QCOMPARE(g.scale.max, 40.0);
        QCOMPARE(g.rows[0].bar, QRectF(230, 55, 1000, 28));
        QCOMPARE(g.rows[1].bar, QRectF(230, 86 + 3, 200, 28));
        QCOMPARE(g.rows[1].labelBox, QRectF(8, 86, 216, 34));
        QCOMPARE(g.rows[1].valuePos, QPointF(230 + 200 + 4, 86 + 17 - 8));
        QCOMPARE(g.rows[1].valueText, QStringLiteral("8"));
        QCOMPARE(g.rows[2].label, QString());
        QCOMPARE(g.hits[0].rect, QRectF(0, 52, 1280, 34));
        QCOMPARE(g.hits[0].text, QStringLiteral("Spülung: 40"));
        QCOMPARE(g.hits[2].text, QStringLiteral(": 3"));
        QCOMPARE(g.axis, QLineF(230, 52, 230, 52 + 3 * 34));
        // 25 rows share the height: 653 / 25 = 26.12.
        const HBarsGeometry many = computeHBars(1280, 720, names(25), ramp(25));
        QVERIFY(qAbs(many.slot - 26.12) < 1e-9);
        QVERIFY(qAbs(many.rows[24].labelBox.top() - (52 + 24 * 26.12)) < 1e-9);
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
        QCOMPARE(g.labels.back().origin, QPointF(g.points.back().x(), 52 + 618 + 4));
        QCOMPARE(g.points.front().x(), n > 1 ? 55.0 : 55 + 1205 / 2.0);
        QCOMPARE(g.points.back().x(), n > 1 ? 1260.0 : 55 + 1205 / 2.0);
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
        QTest::newRow("-127 gap") << std::vector<double>{21.5, -127, 22.0} << 50.0 << -150.0 << 50.0
                                  << "-150 -100 -50 0 50";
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
        QVERIFY(qAbs(flat.points[0].y() - (670 - 618 / 7.0)) < 1e-9);
        const LineGeometry g =
            computeLine(1280, 720, {QStringLiteral("14:00"), QStringLiteral("15:00")}, {21.45, 19, -127});
        QCOMPARE(g.hits[0].text, QStringLiteral("14:00: 21,5 °C"));
        QCOMPARE(g.hits[2].text, QStringLiteral(": -127,0 °C"));
        const double slot = 1205 / 2.0;
        QCOMPARE(g.hits[0].rect, QRectF(55 - slot / 2, 52, slot, 618));
        QCOMPARE(g.hits[2].rect, QRectF(1260 - slot / 2, 52, slot, 618));
        const LineGeometry one = computeLine(1280, 720, {QStringLiteral("x")}, {20});
        QCOMPARE(one.hits[0].rect, QRectF(55, 52, 1205, 618));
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
        const int w = 110, h = 200;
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
        QVERIFY(left > 0 && right < w - 1);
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
        QCOMPARE(img.pixelColor(QPoint(int(55 + 2.5 * g.slot), 400)), QColor(Qt::white));
        QCOMPARE(img.pixelColor(QPoint(int(g.bars[0].center().x()), 670)), QColor(120, 120, 120));
        QCOMPARE(img.pixelColor(QPoint(1279, 719)), QColor(Qt::white));
    }
};

QTEST_MAIN(TestKinds)
#include "test_kinds.moc"
