#pragma once
#include "core/dataset.h"

#include <QAbstractTableModel>
#include <vector>

namespace zelk {

// Rows of the event list. Keeps its own copies of the three texts, so a data slot that is
// replaced behind the list's back (a failed multi-file import) never leaves it dangling.
class EventTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Row {
        QString zeit, kat, text;
    };
    using QAbstractTableModel::QAbstractTableModel;
    // Replaces all rows in one reset.
    void setEvents(const std::vector<const EventRecord*>& events, int maxRows);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    const Row& row(int i) const { return m_rows[size_t(i)]; }

private:
    std::vector<Row> m_rows;
};

} // namespace zelk
