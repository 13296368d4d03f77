#pragma once
// The page layout both reports share: blocks of known height in points, laid out down A4 pages,
// a heading kept with what follows it. Internal to the report library.
#include "charts/logo.h"
#include "charts/palette.h"
#include "charts/tabs.h"
#include "core/session.h"

#include <QByteArray>
#include <QColor>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRectF>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace zelk::reportlayout {

// The layout works in points (1/72 inch) whatever the device's resolution.
constexpr double kFooterH = 22;
constexpr double kGap = 10;
constexpr double kCellPad = 3;
// Charts are laid out smaller than the PNG, so that their text stays readable on A4. They carry
// no logo here: the report shows it once, beside its title.
constexpr int kChartW = 900, kChartH = 506;
const QColor kRule(150, 150, 150);
const QColor kHeadFill(232, 236, 241);
const QColor kWarn(176, 32, 32);

struct Block {
    double h = 0;
    std::function<void(QPainter&, const QRectF&)> paint;
    bool keepWithNext = false; // headings stay with what follows
    bool newPage = false;      // starts a page of its own
};

class Builder {
public:
    Builder(QPaintDevice* dev, double width) : m_dev(dev), m_w(width) {}

    QFont font(double pt, bool bold = false) const {
        QFont f(chartFamily());
        // Sized so that pt units of the scaled painter give pt points on paper.
        f.setPointSizeF(pt * 72.0 / m_dev->logicalDpiY());
        f.setBold(bold);
        return f;
    }
    double textHeight(const QFont& f, double w, const QString& text) const {
        const QFontMetricsF fm(f, m_dev);
        if (text.isEmpty()) return fm.height();
        return fm.boundingRect(QRectF(0, 0, w, 1e6), Qt::TextWordWrap, text).height();
    }

    void space(double h) { m_blocks.push_back({h, {}, false}); }
    // What follows starts on a new page.
    void pageBreak() { m_blocks.push_back({0, {}, false, true}); }

    void heading(const QString& text) {
        const QFont f = font(12.5, true);
        const double h = textHeight(f, m_w, text) + 6;
        space(kGap);
        m_blocks.push_back({h,
                            [f, text](QPainter& p, const QRectF& r) {
                                p.setFont(f);
                                p.setPen(Qt::black);
                                p.drawText(r.adjusted(0, 0, 0, -4), Qt::TextWordWrap, text);
                                p.setPen(QPen(kRule, 0.8));
                                p.drawLine(r.bottomLeft() - QPointF(0, 2), r.bottomRight() - QPointF(0, 2));
                            },
                            true});
    }

    void paragraph(const QString& text, double pt = 9.5, bool bold = false, const QColor& color = Qt::black,
                   bool keepWithNext = false) {
        const QFont f = font(pt, bold);
        const double h = textHeight(f, m_w, text) + 3;
        m_blocks.push_back({h,
                            [f, text, color](QPainter& p, const QRectF& r) {
                                p.setFont(f);
                                p.setPen(color);
                                p.drawText(r, Qt::TextWordWrap, text);
                            },
                            keepWithNext});
    }

    // One table row; widths are fractions of the line. A header row is bold on a tint and
    // stays with the next row.
    void row(const QStringList& cells, const std::vector<double>& widths, bool header = false,
             const QColor& color = Qt::black) {
        const QFont f = font(header ? 8.5 : 9, header);
        double h = 0;
        for (int i = 0; i < cells.size(); ++i)
            h = std::max(h, textHeight(f, widths[size_t(i)] * m_w - 2 * kCellPad, cells.at(i)));
        h += 2 * kCellPad;
        m_blocks.push_back({h,
                            [f, cells, widths, header, color](QPainter& p, const QRectF& r) {
                                if (header) p.fillRect(r, kHeadFill);
                                p.setFont(f);
                                p.setPen(color);
                                double x = r.left();
                                for (int i = 0; i < cells.size(); ++i) {
                                    const double w = widths[size_t(i)] * r.width();
                                    p.drawText(QRectF(x + kCellPad, r.top() + kCellPad, w - 2 * kCellPad,
                                                      r.height() - 2 * kCellPad),
                                               Qt::TextWordWrap, cells.at(i));
                                    x += w;
                                }
                                p.setPen(QPen(kRule, 0.4));
                                p.drawLine(r.bottomLeft(), r.bottomRight());
                            },
                            header});
    }

    void chart(Tab tab, const Session& session, const ChartChoices& choices) {
        const double h = m_w * kChartH / kChartW;
        m_blocks.push_back({h + 6, [tab, &session, choices](QPainter& p, const QRectF& area) {
                                const QRectF r(area.topLeft(), QSizeF(area.width(), area.height() - 6));
                                p.save();
                                p.translate(r.topLeft());
                                const double k = r.width() / kChartW;
                                p.scale(k, k);
                                p.setClipRect(QRectF(0, 0, kChartW, kChartH));
                                // The same drawing as the window and the PNG, here as vectors.
                                paintTab(tab, session, p, kChartW, kChartH, choices);
                                p.restore();
                                p.setPen(QPen(kRule, 0.5));
                                p.setBrush(Qt::NoBrush);
                                p.drawRect(r);
                            }});
    }

    // The title with the logo at its right, where no chart data can lie under it.
    void title(const QString& text, const QString& sub) {
        const QFont big = font(18, true), small = font(12);
        const double h = textHeight(big, m_w, text) + textHeight(small, m_w, sub) + 6;
        m_blocks.push_back({h, [=](QPainter& p, const QRectF& r) {
                                p.setPen(Qt::black);
                                p.setFont(big);
                                p.drawText(r, Qt::AlignLeft | Qt::AlignTop, text);
                                p.setFont(small);
                                p.drawText(r, Qt::AlignLeft | Qt::AlignBottom, sub);
                                if (logoImg().isNull()) return;
                                // Flattened on white: PDF/A-1b allows no transparency.
                                QImage logo(logoImg().size(), QImage::Format_RGB32);
                                logo.fill(Qt::white);
                                QPainter lp(&logo);
                                lp.drawImage(0, 0, logoImg());
                                lp.end();
                                const double lh = r.height() - 4;
                                const double lw = lh * logo.width() / std::max(1, logo.height());
                                p.setRenderHint(QPainter::SmoothPixmapTransform, true);
                                p.drawImage(QRectF(r.right() - lw, r.top(), lw, lh), logo);
                            }});
    }

    // The empty box for remarks and the signature line, kept on one page.
    void operatorFields() {
        const QFont title = font(9.5, true), small = font(9);
        const double boxH = 130, gap = 16;
        m_blocks.push_back(
            {boxH + gap + 48, [=](QPainter& p, const QRectF& r) {
                 const QRectF box(r.topLeft(), QSizeF(r.width(), boxH));
                 p.setPen(QPen(Qt::black, 0.8));
                 p.setBrush(Qt::NoBrush);
                 p.drawRect(box);
                 p.setFont(title);
                 p.drawText(box.adjusted(6, 5, -6, -5), Qt::AlignLeft | Qt::AlignTop,
                            QStringLiteral("Bemerkungen / Maßnahmen"));
                 p.setFont(small);
                 const double y = box.bottom() + gap + 30;
                 const double parts[] = {0.0, 0.38, 0.58, 1.0};
                 const QString labels[] = {QStringLiteral("Geprüft von"), QStringLiteral("Datum"),
                                           QStringLiteral("Unterschrift")};
                 for (int i = 0; i < 3; ++i) {
                     const double x0 = r.left() + parts[i] * r.width() + (i ? 10 : 0);
                     const double x1 = r.left() + parts[i + 1] * r.width();
                     p.drawLine(QPointF(x0, y), QPointF(x1, y));
                     p.drawText(QRectF(x0, y + 2, x1 - x0, 14), Qt::AlignLeft | Qt::AlignTop, labels[i]);
                 }
             }});
    }

    std::vector<Block>& blocks() { return m_blocks; }
    double width() const { return m_w; }

private:
    QPaintDevice* m_dev;
    double m_w;
    std::vector<Block> m_blocks;
};

// Blocks laid out on pages of bodyH points: (block, top) per page. A heading moves on with the
// block it stands above; space at the top of a page is dropped.
inline std::vector<std::vector<std::pair<const Block*, double>>> paginate(const std::vector<Block>& blocks,
                                                                          double bodyH) {
    std::vector<std::vector<std::pair<const Block*, double>>> pages(1);
    double y = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const Block& bl = blocks[i];
        double need = bl.h;
        if (bl.keepWithNext && i + 1 < blocks.size()) need += blocks[i + 1].h;
        if (y > 0 && (y + need > bodyH || bl.newPage)) {
            pages.emplace_back();
            y = 0;
            if (!bl.paint) continue;
        }
        if (bl.paint) pages.back().emplace_back(&bl, y);
        y += bl.h;
    }
    return pages;
}

// A PDF/A-1b document with this title, the pages painted by paint.
QByteArray pdfBytes(const QString& title, const std::function<void(QPdfWriter&)>& paint);

// Writes the PDF that makePdf gives through the checked writer; every failure throws ZelkError
// "<whatFailed> konnte nicht gespeichert werden: <path>" with its reason.
void writePdfFile(const QString& path, const QString& whatFailed, const char* where,
                  const std::function<QByteArray()>& makePdf);

} // namespace zelk::reportlayout
