/*
 * Flat three-column table model for the event list: setEvents copies time, category and text out
 * of the given records into its own rows. rowCount, data and headerData serve those copies to the
 * view, for the display role only.
 */
#include "ui/eventtablemodel.h"

namespace zelk {

void EventTableModel::setEvents(const std::vector<const EventRecord*>& events, int maxRows) {
    beginResetModel();
    m_rows.clear();
    // A negative maxRows counts as zero, and only the first maxRows events are taken; for example,
    // 500 events with maxRows 200 give rows 0 to 199.
    const size_t n = std::min(events.size(), size_t(std::max(0, maxRows)));
    m_rows.reserve(n);
    for (size_t i = 0; i < n; ++i)
        m_rows.push_back({events[i]->ZeitText, events[i]->Kat, events[i]->Text});
    endResetModel();
}

int EventTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int EventTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant EventTableModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || size_t(index.row()) >= m_rows.size()) return {};
    const Row& r = m_rows[size_t(index.row())];
    switch (index.column()) {
    case 0:
        return r.zeit;
    case 1:
        return r.kat;
    case 2:
        return r.text;
    default:
        return {};
    }
}

QVariant EventTableModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const names[] = {"Zeit", "Ereignisart", "Text"};
    return (section >= 0 && section < 3) ? QString::fromUtf8(names[section]) : QVariant();
}

} // namespace zelk
