#include "ui/widgets.h"

#include "charts/hits.h"
#include "core/errors.h"

#include <QMouseEvent>
#include <QPainter>

namespace zelk {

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
}

void ChartPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    try {
        m_hits.clear(); // a failing paint leaves no stale regions
        m_hits = paintTab(m_tab, m_session, p, width(), height(), m_choices());
    } catch (const std::exception& e) {
        // A failure must not escape through the event loop: show it in the panel instead.
        p.resetTransform();
        p.setClipping(false);
        p.fillRect(rect(), Qt::white);
        p.setPen(Qt::darkRed);
        p.drawText(rect().adjusted(10, 10, -10, -10), Qt::AlignCenter | Qt::TextWordWrap,
                   QStringLiteral("Diagramm kann nicht gezeichnet werden: ") + errorText(e));
    }
}

void ChartPanel::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    update();
}

void ChartPanel::mouseMoveEvent(QMouseEvent* e) {
    emit hover(hitText(m_hits, e->position()));
    QWidget::mouseMoveEvent(e);
}

void GridDelegate::paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const {
    QStyledItemDelegate::paint(p, opt, index);
    p->save();
    p->setPen(QColor(0xd8, 0xd8, 0xd8));
    const QRect r = opt.rect;
    p->drawLine(r.bottomLeft(), r.bottomRight());
    p->drawLine(r.topRight(), r.bottomRight());
    p->restore();
}

} // namespace zelk
