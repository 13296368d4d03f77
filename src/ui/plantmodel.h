#pragma once
// The overview of the plant list: one row per listed controller with the summary of its last check.
#include "core/overview.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QSortFilterProxyModel>

namespace zelk {

class PlantTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        Name,
        Location,
        Address,
        Status,
        LastRinse,
        Rinses24h,
        Temperature24h,
        Errors7d,
        Stagnation,
        Limit,
        Retrieved,
        ColumnCount
    };
    // The value a column sorts by (a number, a time or a text).
    static constexpr int SortRole = Qt::UserRole;

    using QAbstractTableModel::QAbstractTableModel;

    // Replaces the list; every row starts "nicht geprüft", except where a summary of the same
    // address is kept.
    void setEntries(const PlantList& entries);
    PlantList entries() const;
    const ControllerSummary& summary(int row) const { return m_rows.at(row); }
    // Row of this address (any case), or -1.
    int rowOf(const QString& address) const;

    void append(const PlantEntry& entry);
    // Appends, in one step, every entry whose address is not listed yet (nor earlier in
    // `entries`); gives how many were added.
    int appendNew(const PlantList& entries);
    // An import: entries of listed addresses take the file's name and location where the file has
    // one (what was typed into a spreadsheet wins; an empty cell erases nothing), the others are
    // appended as appendNew() does.
    struct Merged {
        int added = 0;
        int updated = 0;
    };
    Merged importEntries(const PlantList& entries);
    void replace(int row, const PlantEntry& entry);
    void remove(int row);
    // The result of a check: the row of its address shows it; its name is kept in the entry.
    void setSummary(const ControllerSummary& s);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
    static QString key(const QString& address) { return address.trimmed().toLower(); }
    void reindex();

    QList<ControllerSummary> m_rows;
    QHash<QString, int> m_rowOf; // address, lower case -> row; an import of thousands stays linear
};

// Sorts by any column; rows that tie, and the status column itself, in the order worst first.
class PlantSortModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

// The colour of a status mark.
QColor fleetStatusColor(FleetStatus status);

} // namespace zelk
