#pragma once
// The page layout both reports share: blocks of known height in points, laid out down A4 pages,
// a heading kept with what follows it. Internal to the report library.
#include "charts/logo.h"
#include "charts/palette.h"
#include "charts/tabs.h"
#include "core/session.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRectF>
#include <QStringList>
#include <QTextLayout>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace zelk::reportlayout {

// The layout works in points (1/72 inch) whatever the device's resolution.
constexpr double kFooterH = 30;
constexpr double kGap = 10;
constexpr double kCellPad = 3;
// Charts are laid out smaller than the PNG, so that their smallest text (8 pt at 96 dpi) is
// still 7.5 pt on A4 paper. They carry no logo here: the report shows it once, beside its title.
constexpr int kChartW = 700, kChartH = 394;
// A field that would fill most of a page (a name of many thousand characters) is cut here.
constexpr int kMaxFieldChars = 3000;
const QColor kRule(150, 150, 150);
const QColor kHeadFill(232, 236, 241);
const QColor kWarn(176, 32, 32);
const QColor kOk(30, 100, 40);
const QColor kNoStatement(150, 90, 0);

// Text from a controller, a file or the user, as it may stand among the report's own text: control
// characters shown as the text mode shows them ("?"), bidi isolated (U+2068 … U+2069). Longer
// than kMaxFieldChars: cut with "…".
QString shown(const QString& text);
// The same cut with "…" to one line of width points in font f (headers, footers, titles).
QString shownLine(const QString& text, const QFont& f, const QPaintDevice* dev, double width);

// Text laid out once: wrapped at word boundaries and, where one word is wider than the line,
// anywhere; line breaks of the text kept.
class TextBox {
public:
    TextBox(const QString& text, const QFont& f, const QPaintDevice* dev, double width);
    double height() const { return m_h; }
    void draw(QPainter& p, const QPointF& topLeft) const;

private:
    std::shared_ptr<QTextLayout> m_layout;
    double m_h = 0;
};

struct Block {
    double h = 0;
    std::function<void(QPainter&, const QRectF&)> paint;
    bool keepWithNext = false; // headings stay with what follows
    bool newPage = false;      // starts a page of its own
    // May wait for the top of the next page while the text after it fills this one (charts).
    bool floats = false;
    // Waiting blocks are placed before this one (the operator's fields close the report).
    bool barrier = false;
};

class Builder {
public:
    Builder(QPaintDevice* dev, double width) : m_dev(dev), m_w(width) {}

    QFont font(double pt, bool bold = false) const;
    double textHeight(const QFont& f, double w, const QString& text) const {
        return TextBox(text, f, m_dev, w).height();
    }
    const QPaintDevice* device() const { return m_dev; }

    void space(double h) { m_blocks.push_back({h, {}, false}); }
    // What follows starts on a new page.
    void pageBreak() { m_blocks.push_back({0, {}, false, true}); }

    void heading(const QString& text, bool floats = false);
    void paragraph(const QString& text, double pt = 9.5, bool bold = false, const QColor& color = Qt::black,
                   bool keepWithNext = false);
    // One table row; widths are fractions of the line. A header row is bold on a tint and
    // stays with the next row. colors: one per cell where given, else color.
    void row(const QStringList& cells, const std::vector<double>& widths, bool header = false,
             const QColor& color = Qt::black, const std::vector<QColor>& colors = {});
    // A chart as the window draws it, as vectors; it floats (see Block::floats).
    void chart(Tab tab, const Session& session, const ChartChoices& choices);
    // The title with the logo at its right, where no chart data can lie under it; both lines are
    // one line each, the subtitle cut with "…".
    void title(const QString& text, const QString& sub);
    // The empty box for remarks and the signature line, kept on one page.
    void operatorFields();

    std::vector<Block>& blocks() { return m_blocks; }
    double width() const { return m_w; }

private:
    QPaintDevice* m_dev;
    double m_w;
    std::vector<Block> m_blocks;
};

// Blocks laid out on pages of bodyH points: (block, top) per page. A heading moves on with the
// block it stands above; space at the top of a page is dropped. A floating block that does not fit
// waits for the next page while the blocks after it fill this one.
std::vector<std::vector<std::pair<const Block*, double>>> paginate(const std::vector<Block>& blocks,
                                                                   double bodyH);

// What the records cannot show: said in both reports.
QString legionellaNote();

// The footer of every page: first line left (cut with "…" where needed) and right, second line
// left and right, in a small font under a rule.
struct Footer {
    QString left, right, left2, right2;
};
void paintFooter(QPainter& p, const QPaintDevice* dev, const QRectF& area, const Footer& f);

// A PDF/A-1b document with this title, the pages painted by paint.
QByteArray pdfBytes(const QString& title, const std::function<void(QPdfWriter&)>& paint);

// Writes the PDF that makePdf gives through the checked writer; every failure throws ZelkError
// "<whatFailed> konnte nicht gespeichert werden: <path>" with its reason.
void writePdfFile(const QString& path, const QString& whatFailed, const char* where,
                  const std::function<QByteArray()>& makePdf);

} // namespace zelk::reportlayout
