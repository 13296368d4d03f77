/*
 * Turns report content into blocks of known height in points and lays them out on pages. Builder
 * measures every text with TextBox as it adds a block, so each height is fixed before paginate
 * runs. Each block keeps a paint closure that captures what it draws by value, except charts,
 * which keep a reference to their session. paginate gives each block a page and a top offset. The
 * caller then paints each page with a painter scaled to points and adds paintFooter. pdfBytes runs
 * that painting into a PDF/A-1b writer in memory, and writePdfFile checks the path, builds the
 * bytes and writes them through replaceFile.
 */
#include "report/layout.h"

#include "core/console.h"
#include "core/errors.h"
#include "core/filewrite.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QTextOption>
#include <algorithm>

namespace zelk::reportlayout {

namespace {

// Control characters as the text mode shows them, tabs as blanks; bidi controls go in
// bidiIsolated. Gives the text without the isolating pair.
QString printable(const QString& text) {
    QString t = text;
    t.replace(QLatin1Char('\t'), QLatin1Char(' '));
    t = bidiIsolated(terminalSafe(t));
    // bidiIsolated adds one character at each end. Dropping both lets shown() cut the text, and
    // shownLine elide it, without ever losing the closing U+2069; isolate() then adds the pair
    // back once, after the cut.
    return t.mid(1, t.size() - 2);
}

// U+2068 (first strong isolate) and U+2069 (pop directional isolate) keep right-to-left text from
// reordering the report's own words around it.
QString isolate(const QString& printableText) {
    return QChar(0x2068) + printableText + QChar(0x2069);
}

} // namespace

// The cut counts characters of the printable text, and the suffix gives that full length. A
// printable text of 5000 characters keeps its first 3000, followed by "… (gekürzt, 5000 Zeichen)",
// and is isolated only after that.
QString shown(const QString& text) {
    QString t = printable(text);
    if (t.size() > kMaxFieldChars)
        t = t.left(kMaxFieldChars) + QStringLiteral("… (gekürzt, %1 Zeichen)").arg(t.size());
    return isolate(t);
}

QString shownLine(const QString& text, const QFont& f, const QPaintDevice* dev, double width) {
    // The metrics are taken on the device so that widths match the painter's point scale. The
    // const_cast is needed only because QFontMetricsF takes a non-const device.
    const QFontMetricsF fm(f, const_cast<QPaintDevice*>(dev));
    // Long texts are cut first: elidedText measures every character it is given.
    const QString t = printable(text.left(2000));
    // When the measured part is shorter than the original, an ellipsis is added before eliding, so
    // the cut shows even if those characters fit the width. A negative width is clamped to 0.
    const QString cut =
        fm.elidedText(t.size() < text.size() ? t + QChar(0x2026) : t, Qt::ElideRight, std::max(0.0, width));
    return isolate(cut);
}

TextBox::TextBox(const QString& text, const QFont& f, const QPaintDevice* dev, double width) {
    QString t = text;
    // QTextLayout lays out a single paragraph and breaks lines at QChar::LineSeparator, so each
    // newline becomes one to keep the text's own line breaks.
    t.replace(QLatin1Char('\n'), QChar::LineSeparator);
    m_layout = std::make_shared<QTextLayout>(t, f, const_cast<QPaintDevice*>(dev));
    QTextOption o(Qt::AlignLeft | Qt::AlignTop);
    o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout->setTextOption(o);
    // The cache keeps the layout after endLayout, so draw() reuses the finished lines each time
    // the block is painted.
    m_layout->setCacheEnabled(true);
    m_layout->beginLayout();
    double y = 0;
    // Lines are stacked from y = 0 at their own heights until the layout has no text left. A width
    // below 1 is raised to 1, so a zero or negative cell width still gives lines.
    for (;;) {
        QTextLine line = m_layout->createLine();
        if (!line.isValid()) break;
        line.setLineWidth(std::max(1.0, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    m_layout->endLayout();
    // Empty text yields no line and a height of 0, so one line of the font is used instead; an
    // empty cell still gives its row a height.
    m_h = y > 0 ? y : QFontMetricsF(f, const_cast<QPaintDevice*>(dev)).height();
}

void TextBox::draw(QPainter& p, const QPointF& topLeft) const {
    m_layout->draw(&p, topLeft);
}

// The painter is scaled to points, so the point size is divided by the device's points-per-pixel
// factor. On a 600-dpi device, 9 pt becomes 9 × 72 / 600 = 1.08, which the painter's scale of 600
// / 72 brings back to 9 pt on paper.
QFont Builder::font(double pt, bool bold) const {
    QFont f(chartFamily());
    // Sized so that pt units of the scaled painter give pt points on paper.
    f.setPointSizeF(pt * 72.0 / m_dev->logicalDpiY());
    f.setBold(bold);
    return f;
}

void Builder::heading(const QString& text, bool floats) {
    // The heading block is its text height plus 6 points, and the rule is drawn 2 points above the
    // block's bottom. The space before it is dropped by paginate at the top of a page, and
    // keepWithNext (true) carries the heading onto the page of what follows.
    const QFont f = font(12.5, true);
    const TextBox box(text, f, m_dev, m_w);
    const double h = box.height() + 6;
    space(kGap);
    Block b{h,
            [box](QPainter& p, const QRectF& r) {
                p.setPen(Qt::black);
                box.draw(p, r.topLeft());
                p.setPen(QPen(kRule, 0.8));
                p.drawLine(r.bottomLeft() - QPointF(0, 2), r.bottomRight() - QPointF(0, 2));
            },
            true};
    b.floats = floats;
    m_blocks.push_back(std::move(b));
}

void Builder::paragraph(const QString& text, double pt, bool bold, const QColor& color, bool keepWithNext) {
    // Each paragraph block is 3 points taller than its text, which gives the gap under it.
    const TextBox box(text, font(pt, bold), m_dev, m_w);
    m_blocks.push_back({box.height() + 3,
                        [box, color](QPainter& p, const QRectF& r) {
                            p.setPen(color);
                            box.draw(p, r.topLeft());
                        },
                        keepWithNext});
}

void Builder::row(const QStringList& cells, const std::vector<double>& widths, bool header,
                  const QColor& color, const std::vector<QColor>& colors) {
    // Each cell wraps to its fraction of the line minus padding on both sides, and the row is as
    // tall as its tallest cell plus that padding. Widths 0.30 and 0.70 on a 500-point line give
    // boxes 144 and 344 points wide. widths needs one entry per cell. A header row is passed as
    // keepWithNext, so it never ends a page alone.
    const QFont f = font(header ? 8.5 : 9, header);
    std::vector<TextBox> boxes;
    boxes.reserve(size_t(cells.size()));
    double h = 0;
    for (int i = 0; i < cells.size(); ++i) {
        boxes.emplace_back(cells.at(i), f, m_dev, widths[size_t(i)] * m_w - 2 * kCellPad);
        h = std::max(h, boxes.back().height());
    }
    h += 2 * kCellPad;
    std::vector<QColor> pens;
    pens.reserve(size_t(cells.size()));
    for (int i = 0; i < cells.size(); ++i)
        pens.push_back(size_t(i) < colors.size() ? colors[size_t(i)] : color);
    m_blocks.push_back({h,
                        [boxes, widths, header, pens](QPainter& p, const QRectF& r) {
                            if (header) p.fillRect(r, kHeadFill);
                            double x = r.left();
                            for (size_t i = 0; i < boxes.size(); ++i) {
                                p.setPen(pens[i]);
                                boxes[i].draw(p, QPointF(x + kCellPad, r.top() + kCellPad));
                                x += widths[i] * r.width();
                            }
                            p.setPen(QPen(kRule, 0.4));
                            p.drawLine(r.bottomLeft(), r.bottomRight());
                        },
                        header});
}

void Builder::chart(Tab tab, const Session& session, const ChartChoices& choices) {
    // The height keeps the chart's 700 × 394 proportions: on a 500-point line it is about 281.4
    // points, plus 6 below the frame. session is captured by reference, so the session must
    // outlive the painting of the pages.
    const double h = m_w * kChartH / kChartW;
    Block b{h + 6, [tab, &session, choices](QPainter& p, const QRectF& area) {
                const QRectF r(area.topLeft(), QSizeF(area.width(), area.height() - 6));
                p.save();
                p.translate(r.topLeft());
                // The chart paints in its own 700 × 394 coordinate space. Scaling by k maps that
                // onto the frame's width, and the clip keeps any stray drawing inside the frame.
                const double k = r.width() / kChartW;
                p.scale(k, k);
                p.setClipRect(QRectF(0, 0, kChartW, kChartH));
                // The same drawing as the window and the PNG, here as vectors.
                paintTab(tab, session, p, kChartW, kChartH, choices);
                p.restore();
                // The frame is drawn after restore, in unscaled points, so its 0.5-point pen is
                // not scaled with the chart.
                p.setPen(QPen(kRule, 0.5));
                p.setBrush(Qt::NoBrush);
                p.drawRect(r);
            }};
    b.floats = true;
    m_blocks.push_back(std::move(b));
}

void Builder::title(const QString& text, const QString& sub) {
    const QFont big = font(18, true), small = font(12);
    const QFontMetricsF bm(big, m_dev), sm(small, m_dev);
    // The block is tall enough for one line of each font plus 6 points. The logo is 4 points
    // shorter than that, and its width follows the image's aspect ratio; max(1, …) avoids dividing
    // by zero. Both texts are elided to end 8 points before the logo.
    const double h = bm.height() + sm.height() + 6;
    // The logo keeps the room of a short title; the texts end before it.
    const double logoH = h - 4;
    const double logoW = logoImg().isNull() ? 0 : logoH * logoImg().width() / std::max(1, logoImg().height());
    const double textW = m_w - logoW - 8;
    const QString line1 = shownLine(text, big, m_dev, textW);
    const QString line2 = shownLine(sub, small, m_dev, textW);
    m_blocks.push_back({h, [=](QPainter& p, const QRectF& r) {
                            p.setPen(Qt::black);
                            p.setFont(big);
                            p.drawText(QRectF(r.left(), r.top(), textW, r.height()),
                                       Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, line1);
                            p.setFont(small);
                            p.drawText(QRectF(r.left(), r.top(), textW, r.height()),
                                       Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, line2);
                            if (logoImg().isNull()) return;
                            // Flattened on white: PDF/A-1b allows no transparency.
                            QImage logo(logoImg().size(), QImage::Format_RGB32);
                            logo.fill(Qt::white);
                            QPainter lp(&logo);
                            lp.drawImage(0, 0, logoImg());
                            lp.end();
                            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
                            p.drawImage(QRectF(r.right() - logoW, r.top(), logoW, logoH), logo);
                        }});
}

void Builder::operatorFields() {
    const QFont title = font(9.5, true), small = font(9);
    // The block holds the 130-point box, a 16-point gap and 48 points for the signature line and
    // its labels. It is one block, so it is never split across pages.
    const double boxH = 130, gap = 16;
    Block b{boxH + gap + 48, [=](QPainter& p, const QRectF& r) {
                const QRectF box(r.topLeft(), QSizeF(r.width(), boxH));
                p.setPen(QPen(Qt::black, 0.8));
                p.setBrush(Qt::NoBrush);
                p.drawRect(box);
                p.setFont(title);
                p.drawText(box.adjusted(6, 5, -6, -5), Qt::AlignLeft | Qt::AlignTop,
                           QStringLiteral("Bemerkungen / Maßnahmen"));
                p.setFont(small);
                const double y = box.bottom() + gap + 30;
                // The three lines run over 0–38 %, 38–58 % and 58–100 % of the width, each after
                // the first starting 10 points later. On a 500-point line the date line runs from
                // 200 to 290.
                const double parts[] = {0.0, 0.38, 0.58, 1.0};
                const QString labels[] = {QStringLiteral("Geprüft von"), QStringLiteral("Datum"),
                                          QStringLiteral("Unterschrift")};
                for (int i = 0; i < 3; ++i) {
                    const double x0 = r.left() + parts[i] * r.width() + (i ? 10 : 0);
                    const double x1 = r.left() + parts[i + 1] * r.width();
                    p.drawLine(QPointF(x0, y), QPointF(x1, y));
                    p.drawText(QRectF(x0, y + 2, x1 - x0, 14), Qt::AlignLeft | Qt::AlignTop, labels[i]);
                }
            }};
    // As a barrier, this block gets every chart still waiting placed before it, so the fields
    // close the report.
    b.barrier = true;
    m_blocks.push_back(std::move(b));
}

std::vector<std::vector<std::pair<const Block*, double>>> paginate(const std::vector<Block>& blocks,
                                                                   double bodyH) {
    // Units (a block plus the blocks it is kept with) go onto the current page while they fit. A
    // unit that does not fit starts a new page, unless the page is still empty. A unit taller than
    // bodyH therefore starts at the top of a page and is never split. y is the used height of the
    // last page.
    std::vector<std::vector<std::pair<const Block*, double>>> pages(1);
    double y = 0;
    // A unit: a block and those it is kept with.
    struct Unit {
        size_t first, last;
        double h;
    };
    std::vector<Unit> waiting;
    auto placeUnit = [&](const Unit& u) {
        if (y > 0 && y + u.h > bodyH) {
            pages.emplace_back();
            y = 0;
        }
        for (size_t k = u.first; k <= u.last; ++k) {
            const Block& bl = blocks[k];
            // Inside a unit, a space block is skipped only at the very top of a page; further down
            // it still adds its height.
            if (!bl.paint && y == 0) continue; // no space at the top of a page
            if (bl.paint) pages.back().emplace_back(&bl, y);
            y += bl.h;
        }
    };
    auto flush = [&] {
        for (const Unit& u : waiting)
            placeUnit(u);
        waiting.clear();
    };
    for (size_t i = 0; i < blocks.size();) {
        Unit u{i, i, blocks[i].h};
        // The chain of kept blocks stops at the last block even if that block asks to keep with a
        // next one.
        while (blocks[u.last].keepWithNext && u.last + 1 < blocks.size()) {
            ++u.last;
            u.h += blocks[u.last].h;
        }
        i = u.last + 1;
        const Block& head = blocks[u.first];
        // Both kinds place the waiting floats first. A page break is not placed itself; it opens a
        // page only when the current one has content, so a break at the top of a page, or two
        // breaks in a row, give no empty page. A barrier falls through and is placed like any
        // unit.
        if (head.newPage || head.barrier) {
            flush();
            if (head.newPage) {
                if (y > 0) {
                    pages.emplace_back();
                    y = 0;
                }
                continue;
            }
        }
        // A lone space is added only if the page has content and the whole space still fits.
        // Otherwise it is dropped, so no page starts or ends with blank room.
        if (!head.paint && u.first == u.last) {
            // Space: dropped where a page ends or begins.
            if (y > 0 && y + u.h <= bodyH) y += u.h;
            continue;
        }
        // An empty page always counts as fitting, so an oversized unit is not pushed on forever.
        const bool fits = y == 0 || y + u.h <= bodyH;
        // A float waits if it does not fit, or if another float is already waiting, which keeps
        // the charts in their order. A later unit that fits goes onto this page ahead of them.
        // Example: with bodyH 700 and y 500, a 290-point chart waits; a 40-point paragraph goes to
        // 500.
        if (head.floats && (!waiting.empty() || !fits)) {
            waiting.push_back(u);
            continue;
        }
        // A unit that does not fit while floats wait opens a new page with the floats at its top,
        // then follows them. In the example above, a 200-point paragraph at y 540 starts a page;
        // the chart goes to 0 and the paragraph to 290.
        if (!fits && !waiting.empty()) {
            pages.emplace_back();
            y = 0;
            flush();
        }
        placeUnit(u);
    }
    // Floats still waiting at the end follow the last block.
    flush();
    return pages;
}

QString legionellaNote() {
    return QStringLiteral("Temperatur- und Stagnationsaufzeichnungen ersetzen nicht die mikrobiologische "
                          "Untersuchung auf Legionellen, die die Trinkwasserverordnung vorschreibt.");
}

// The two fonts are sized as Builder::font sizes them, here 8 and 7 points. The rule is drawn 3
// points above the footer area.
void paintFooter(QPainter& p, const QPaintDevice* dev, const QRectF& area, const Footer& f) {
    QFont big(chartFamily()), small(chartFamily());
    big.setPointSizeF(8 * 72.0 / dev->logicalDpiY());
    small.setPointSizeF(7 * 72.0 / dev->logicalDpiY());
    const QFontMetricsF bm(big, const_cast<QPaintDevice*>(dev)), sm(small, const_cast<QPaintDevice*>(dev));
    p.setPen(QPen(kRule, 0.5));
    p.drawLine(area.topLeft() - QPointF(0, 3), area.topRight() - QPointF(0, 3));
    p.setPen(Qt::black);
    const QRectF line1(area.left(), area.top(), area.width(), bm.height());
    const QRectF line2(area.left(), line1.bottom() + 1, area.width(), sm.height());
    auto pair = [&](const QRectF& r, const QFont& font, const QFontMetricsF& fm, const QString& left,
                    const QString& right) {
        p.setFont(font);
        // The right text is drawn whole. The left one gets the width that remains, less 12 points
        // of gap, and is elided in the middle, so both of its ends stay readable.
        const double rightW = fm.horizontalAdvance(right);
        p.drawText(r, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, right);
        // The left text is ours except for names, which came through shown() already; only its
        // length is limited here, so that it never runs into the right one.
        const QString cut = fm.elidedText(left, Qt::ElideMiddle, std::max(0.0, r.width() - rightW - 12));
        p.drawText(QRectF(r.left(), r.top(), r.width() - rightW - 12, r.height()),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, cut);
    };
    pair(line1, big, bm, f.left, f.right);
    pair(line2, small, sm, f.left2, f.right2);
}

// The paint callback must draw all pages on the writer, beginning and ending its own painter. At
// 600 dpi, layout in points is scaled by 600 / 72 per point.
QByteArray pdfBytes(const QString& title, const std::function<void(QPdfWriter&)>& paint) {
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
        writer.setResolution(600);
        writer.setCreator(QStringLiteral("Zelk-Statistik ") + QStringLiteral(ZELK_VERSION));
        writer.setTitle(title);
        paint(writer);
    }
    buffer.close();
    return pdf;
}

void writePdfFile(const QString& path, const QString& whatFailed, const char* where,
                  const std::function<QByteArray()>& makePdf) {
    // The cheap checks come before makePdf, so a bad path fails without building the PDF. Every
    // failure throws, so no later step runs after one. The message names whatFailed and the path
    // in native separators, with the reason on its own line.
    const QString given = QDir::toNativeSeparators(path);
    auto fail = [&](const QString& reason) {
        throw ZelkError(
            QStringLiteral("%1 konnte nicht gespeichert werden: %2\n%3").arg(whatFailed, given, reason),
            where);
    };
    if (path.isEmpty()) fail(QStringLiteral("Kein Dateiname angegeben."));
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
        fail(QStringLiteral("Der Ordner existiert nicht."));
    if (QFileInfo(path).isDir()) fail(QStringLiteral("Unter diesem Namen besteht bereits ein Ordner."));
    const QByteArray pdf = makePdf();
    if (pdf.isEmpty()) fail(QStringLiteral("Das PDF konnte nicht erzeugt werden."));
    // replaceFile gives an empty string on success and otherwise a reason, which is put in
    // parentheses in the error.
    const QString reason = replaceFile(path, {pdf});
    if (!reason.isEmpty())
        fail(QStringLiteral("Die Datei konnte nicht geschrieben werden (%1).").arg(reason));
}

} // namespace zelk::reportlayout
