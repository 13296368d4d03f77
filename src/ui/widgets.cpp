#include "ui/widgets.h"

#include "charts/hits.h"
#include "ui/state.h"
#include "core/errors.h"

#include <QMouseEvent>
#include <QPainter>

namespace zelk {

ChartPanel::ChartPanel(const QString& tabKey, std::function<ChartChoices()> choices, QWidget* parent)
    : QWidget(parent), m_key(tabKey), m_choices(std::move(choices)) {
    setObjectName(tabKey == QLatin1String("spuel") ? QStringLiteral("pnS")
                  : tabKey == QLatin1String("temp") ? QStringLiteral("pnT")
                                                    : QStringLiteral("pnL"));
    setProperty("tabKey", tabKey);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

void ChartPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    try {
        QList<HitRegion>& hits = st().Hits[m_key];
        hits.clear(); // a failing paint leaves no stale regions
        hits = paintTab(m_key, st().session, p, width(), height(), m_choices());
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
    emit hover(hitText(st().Hits.value(m_key), e->position()));
    QWidget::mouseMoveEvent(e);
}

void EventTableModel::setEvents(const std::vector<const EventRecord*>& events, int maxRows) {
    beginResetModel();
    m_rows.clear();
    const size_t n = std::min(events.size(), size_t(std::max(0, maxRows)));
    m_rows.reserve(n);
    for (size_t i = 0; i < n; ++i) m_rows.push_back({events[i]->ZeitText, events[i]->Kat, events[i]->Text});
    endResetModel();
}

int EventTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int EventTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QVariant EventTableModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || size_t(index.row()) >= m_rows.size()) return {};
    const Row& r = m_rows[size_t(index.row())];
    switch (index.column()) {
    case 0: return r.zeit;
    case 1: return r.kat;
    case 2: return r.text;
    default: return {};
    }
}

QVariant EventTableModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const names[] = {"Zeit", "Ereignisart", "Text"};
    return (section >= 0 && section < 3) ? QString::fromUtf8(names[section]) : QVariant();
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
