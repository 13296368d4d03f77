#pragma once
// The overview of the plant list: one row per listed controller with the summary of its last check.
#include "core/overview.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QSortFilterProxyModel>
#include <optional>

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
        Chosen, // the limit and stagnation the next check uses
        ColumnCount
    };
    // The value a column sorts by (a number, a time or a text).
    static constexpr int SortRole = Qt::UserRole;
    // The text a column gives to a file: as shown, the name without its isolation marks.
    static constexpr int ExportRole = Qt::UserRole + 1;

    // Where a row's result comes from. Earlier: a check before this one (another start, or before
    // the run under way), greyed with its date; Checking: being checked now ("wird geprüft…");
    // Aborted: never checked, and the run that was to check it was stopped.
    enum class RowState { Current, Earlier, Checking, Aborted };

    using QAbstractTableModel::QAbstractTableModel;

    // Replaces the list; every row starts "nicht geprüft", except where a summary of the same
    // address is kept.
    void setEntries(const PlantList& entries);
    PlantList entries() const;
    const ControllerSummary& summary(int row) const { return m_rows.at(row).summary; }
    RowState state(int row) const { return m_rows.at(row).state; }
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

    // Results of an earlier start: the rows of their addresses show them greyed, with their date.
    void setEarlierResults(const FleetSummaries& results);
    // The result of every row that has one, for keeping them.
    FleetSummaries results() const;
    // The settings each controller's next check uses, by hygieneSettingsKey (name and host); a
    // named controller missing there has the defaults, one without a name yet none shown.
    void setChosenSettings(const QHash<QString, HygieneSettings>& remembered);

    // A run begins: every result shown becomes an earlier one until its row is checked again.
    void beginCheck();
    void setChecking(const QString& address);
    // A run ended; the rows of `notReached` keep their earlier result or say they were not checked.
    void endCheck(const QStringList& notReached);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
    static QString key(const QString& address) { return address.trimmed().toLower(); }
    void reindex();

    struct Row {
        ControllerSummary summary;
        RowState state = RowState::Current;
        std::optional<HygieneSettings> chosen;
    };
    void changed(int row);

    QList<Row> m_rows;
    QHash<QString, int> m_rowOf; // address, lower case -> row; an import of thousands stays linear
};

// Sorts by any column, names and places in German order ("Ärztehaus" with the A); rows that tie,
// and the status column itself, in the order worst first. Shows the rows whose name, location or
// status holds the filter text (any case).
class PlantSortModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit PlantSortModel(QObject* parent = nullptr);
    void setFilterText(const QString& text);

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString m_filter;
};

// The table as a German CSV file, rows in the order of `shown` (the table model or a proxy of it):
// every column under its title, then "Meldung" with the reason behind the status (a failure, data
// that is not current, an earlier result). Header and rows end in CR LF; free texts guarded
// against formulas.
QString plantTableCsv(const QAbstractItemModel& shown);

// "Kaltwasser: höchstens 25 °C; Stagnation 72 h", a custom range with its bounds.
QString chosenSettingsText(const HygieneSettings& s);

// "wird geprüft…", "nicht geprüft (abgebrochen)" or the status of the row's result.
QString rowStatusText(const ControllerSummary& s, PlantTableModel::RowState state);

// The colour of a status mark.
QColor fleetStatusColor(FleetStatus status);

} // namespace zelk
