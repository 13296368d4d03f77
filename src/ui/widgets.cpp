/*
 * Gives the chart panel its painting, hover and screen-reader behaviour, and gives the grid
 * delegates their cell lines and row heights. Each paint asks the tab painter for the chart and
 * keeps the hit regions it returns. Mouse moves look up the region under the pointer, emit its
 * text, place the tip and set a crosshair index that the next paint draws. The roomy delegate
 * bottom-aligns text and adds the height the umlaut dots need.
 */
#include "ui/widgets.h"

#include "charts/hits.h"
#include "core/errors.h"

#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace zelk {

namespace {

// A chart is a picture: its name and description come from what it shows.
class ChartAccessible : public QAccessibleWidget {
public:
    explicit ChartAccessible(ChartPanel* panel) : QAccessibleWidget(panel, QAccessible::Chart) {}
    QString text(QAccessible::Text t) const override {
        const auto* panel = static_cast<const ChartPanel*>(widget());
        if (t == QAccessible::Name) return panel->spokenName();
        if (t == QAccessible::Description) return panel->spokenDescription();
        return QAccessibleWidget::text(t);
    }
};

// Serves as the accessibility factory and answers only for objects whose class name is exactly
// ChartPanel; returning null leaves every other widget to Qt's other factories.
QAccessibleInterface* chartAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String(ChartPanel::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new ChartAccessible(static_cast<ChartPanel*>(object));
    return nullptr;
}

QString tabName(Tab tab) {
    return tab == Tab::Rinse         ? QStringLiteral("Spülstatistik")
           : tab == Tab::Temperature ? QStringLiteral("Temperaturstatistik")
                                     : QStringLiteral("Logstatistik");
}

} // namespace

ChartPanel::ChartPanel(Tab tab, const Session& session, std::function<ChartChoices()> choices,
                       QWidget* parent)
    : QWidget(parent), m_tab(tab), m_session(session), m_choices(std::move(choices)) {
    setObjectName(tab == Tab::Rinse         ? QStringLiteral("pnS")
                  : tab == Tab::Temperature ? QStringLiteral("pnT")
                                            : QStringLiteral("pnL"));
    setProperty("tabKey", tabKey(tab));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setMinimumHeight(kMinHeight);
    // A function-local static is initialised once per program, so only the first panel built
    // installs the factory, however many panels follow.
    static const bool accessible = [] {
        QAccessible::installFactory(chartAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
    m_tip = new QLabel(this);
    m_tip->setObjectName(QStringLiteral("tip"));
    m_tip->setTextFormat(Qt::PlainText);
    // Mouse events pass through the tip to the panel, so moving over the tip still updates the
    // hover.
    m_tip->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_tip->setStyleSheet(QStringLiteral("background: #fffff0; color: #323232; border: 1px solid #a0a0a0; "
                                        "padding: 1px 4px;"));
    m_tip->hide();
}

QString ChartPanel::spokenName() const {
    try {
        // Planned afresh on each call with the current choices; if planning throws, the tab's
        // fixed German name is used instead.
        const TabPlan plan = planTab(m_tab, m_session, m_choices());
        return plan.title.isEmpty() ? tabName(m_tab) : plan.title;
    } catch (const std::exception&) {
        return tabName(m_tab);
    }
}

QString ChartPanel::spokenDescription() const {
    try {
        const TabPlan plan = planTab(m_tab, m_session, m_choices());
        if (plan.kind == TabPlan::Empty) return plan.message;
        QStringList lines{plan.title};
        if (!plan.sub.isEmpty()) lines << plan.sub;
        return lines.join(QLatin1Char('\n'));
    } catch (const std::exception& e) {
        return errorText(e);
    }
}

void ChartPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    try {
        m_hits.clear(); // a failing paint leaves no stale regions
        m_hits = paintTab(m_tab, m_session, p, width(), height(), m_choices());
        // The crosshair index comes from an earlier hover, so it is checked against the new
        // regions, which may be fewer. Only regions that carry a point get a cross.
        if (m_cross >= 0 && m_cross < m_hits.size() && m_hits[m_cross].point) {
            // Thin lines through the reading, across the plot; regions of line points are
            // centred on their points, so the first and last give the plot's ends.
            const QPointF c = *m_hits[m_cross].point;
            const QRectF& r = m_hits[m_cross].rect;
            // With a single region there are no other points to span, so the horizontal line runs
            // between that region's own edges.
            const double left = m_hits.size() > 1 ? m_hits.front().rect.center().x() : r.left();
            const double right = m_hits.size() > 1 ? m_hits.back().rect.center().x() : r.right();
            // Antialiasing is turned off so the dashed guides stay crisp one-pixel lines, then
            // turned back on for the round marker.
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(QPen(QColor(90, 90, 90), 1, Qt::DashLine));
            p.drawLine(QPointF(c.x(), r.top()), QPointF(c.x(), r.bottom()));
            p.drawLine(QPointF(left, c.y()), QPointF(right, c.y()));
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(QPen(QColor(200, 60, 40), 2));
            p.setBrush(Qt::white);
            p.drawEllipse(c, 3.5, 3.5);
        }
    } catch (const std::exception& e) {
        // A failure must not escape through the event loop: show it in the panel instead.
        p.resetTransform();
        // Clipping is turned off too, so the white fill and the message cover the whole panel
        // whatever state the painter left behind.
        p.setClipping(false);
        p.fillRect(rect(), Qt::white);
        p.setPen(Qt::darkRed);
        p.drawText(rect().adjusted(10, 10, -10, -10), Qt::AlignCenter | Qt::TextWordWrap,
                   QStringLiteral("Diagramm kann nicht gezeichnet werden: ") + errorText(e));
    }
}

void ChartPanel::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The regions and the tip's position belong to the old size: the tip is hidden and the repaint
    // builds new regions.
    hideValue();
    update();
}

void ChartPanel::mouseMoveEvent(QMouseEvent* e) {
    showAt(e->position());
    QWidget::mouseMoveEvent(e);
}

void ChartPanel::leaveEvent(QEvent* e) {
    hideValue();
    QWidget::leaveEvent(e);
}

void ChartPanel::showAt(const QPointF& pos) {
    // A negative index means no region lies under the pointer. An empty text is still emitted, so
    // the status label clears.
    const qsizetype i = hitIndex(m_hits, pos);
    const QString text = i < 0 ? QString() : m_hits[i].text;
    emit hover(text);
    const qsizetype cross = i >= 0 && m_hits[i].point ? i : -1;
    if (cross != m_cross) {
        m_cross = cross;
        update();
    }
    if (text.isEmpty()) {
        m_tip->hide();
        return;
    }
    m_tip->setText(text);
    m_tip->adjustSize();
    // Below right of the pointer; flipped to the other side near the panel's edges.
    const QPoint at = pos.toPoint();
    // For example, a pointer at (300, 100) in a 320-wide panel with an 80-wide tip gives 314 + 80
    // > 320, so x becomes 300 - 8 - 80 = 212.
    int x = at.x() + 14, y = at.y() + 18;
    if (x + m_tip->width() > width()) x = at.x() - 8 - m_tip->width();
    if (y + m_tip->height() > height()) y = at.y() - 8 - m_tip->height();
    // Clamped at 0, so a tip wider than the space left of the pointer starts at the panel's left
    // edge.
    m_tip->move(std::max(0, x), std::max(0, y));
    m_tip->show();
    m_tip->raise();
}

void ChartPanel::hideValue() {
    m_tip->hide();
    if (m_cross >= 0) {
        m_cross = -1;
        update();
    }
}

void GridDelegate::paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const {
    // The cell is drawn as usual first. Only its bottom and right edges are added, so neighbouring
    // cells share one line rather than doubling it.
    QStyledItemDelegate::paint(p, opt, index);
    p->save();
    p->setPen(QColor(0xd8, 0xd8, 0xd8));
    const QRect r = opt.rect;
    p->drawLine(r.bottomLeft(), r.bottomRight());
    p->drawLine(r.topRight(), r.bottomRight());
    p->restore();
}

namespace {
// How far the dots of capital umlauts stand above the font's ascent.
int dotsAboveAscent(const QFontMetrics& fm) {
    // For example, glyphs reaching 14 px above the baseline in a font with an ascent of 12 give 2,
    // and a font whose ascent already covers the dots gives 0.
    return std::max(0, -fm.boundingRect(QStringLiteral("ÄÖÜ")).top() - fm.ascent());
}
} // namespace

void RoomyGridDelegate::initStyleOption(QStyleOptionViewItem* opt, const QModelIndex& index) const {
    GridDelegate::initStyleOption(opt, index);
    // The text sits on the row's bottom, the room for the dots above it.
    opt->displayAlignment = (opt->displayAlignment & ~Qt::AlignVertical_Mask) | Qt::AlignBottom;
}

QSize RoomyGridDelegate::sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(opt, index);
    // Takes the larger of the default hint and the font height plus the dot room, so a row never
    // ends up below its standard height.
    size.setHeight(std::max(size.height(), opt.fontMetrics.height() + dotsAboveAscent(opt.fontMetrics)));
    return size;
}

} // namespace zelk
