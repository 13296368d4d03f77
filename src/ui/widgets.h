#pragma once
// Small building blocks of the main window: chart panel, event list model, grid lines.
#include "charts/tabs.h"
#include "core/dataset.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>
#include <vector>

namespace zelk {

// A white panel that the tab painter draws; hover texts come from the tab's hit regions.
class ChartPanel : public QWidget {
    Q_OBJECT
public:
    ChartPanel(const QString& tabKey, std::function<ChartChoices()> choices, QWidget* parent = nullptr);
    const QString& tabKey() const { return m_key; }

signals:
    void hover(const QString& text);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    QString m_key;
    std::function<ChartChoices()> m_choices;
};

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

// Draws thin grid lines around each cell, like a details list with grid lines.
class GridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override;
};

} // namespace zelk
