// The overview's order, filter and CSV file: what the table shows, as it shows it.
#include "ui/plantmodel.h"

#include "core/console.h"
#include "files/csv.h"

namespace zelk {

// Builds the CSV text of whatever model it is given; passed the sort proxy, the rows follow the
// current filter and order. The header row uses the display titles plus a trailing "Meldung". Each
// row gives every column's ExportRole text, then the Status column's AccessibleDescriptionRole as
// that extra field. Fields are separated by ';', lines end in CRLF, and csvTextField prepares each
// field.
QString plantTableCsv(const QAbstractItemModel& shown) {
    const QLatin1String eol("\r\n");
    QStringList titles;
    for (int c = 0; c < PlantTableModel::ColumnCount; ++c)
        titles << csvTextField(shown.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
    QString out = titles.join(QLatin1Char(';')) + QStringLiteral(";Meldung") + eol;
    for (int r = 0; r < shown.rowCount(); ++r) {
        for (int c = 0; c < PlantTableModel::ColumnCount; ++c)
            out += csvTextField(shown.index(r, c).data(PlantTableModel::ExportRole).toString()) +
                   QLatin1Char(';');
        out += csvTextField(
                   shown.index(r, PlantTableModel::Status).data(Qt::AccessibleDescriptionRole).toString()) +
               eol;
    }
    return out;
}

PlantSortModel::PlantSortModel(QObject* parent) : QSortFilterProxyModel(parent) {}

void PlantSortModel::setFilterText(const QString& text) {
    // The text is trimmed so that stray spaces do not hide every row. invalidateFilter runs
    // filterAcceptsRow again for all rows.
    m_filter = text.trimmed();
    invalidateFilter();
}

bool PlantSortModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    // An empty filter keeps every row. Otherwise a row stays when its name, location or status
    // text contains the filter, ignoring case; for example "keller" keeps a row whose location is
    // "Keller Nord".
    if (m_filter.isEmpty()) return true;
    for (int col :
         {int(PlantTableModel::Name), int(PlantTableModel::Location), int(PlantTableModel::Status)}) {
        const QString text =
            sourceModel()->index(sourceRow, col, sourceParent).data(PlantTableModel::ExportRole).toString();
        if (text.contains(m_filter, Qt::CaseInsensitive)) return true;
    }
    return false;
}

bool PlantSortModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    // The indices here belong to the source model, so their rows address summaries directly; this
    // requires the source to be a PlantTableModel.
    const auto* m = qobject_cast<const PlantTableModel*>(sourceModel());
    const ControllerSummary& a = m->summary(left.row());
    const ControllerSummary& b = m->summary(right.row());
    if (left.column() == PlantTableModel::Status) return fleetLess(a, b);
    // Name and location sort by compareNames on their export text. Equal names fall back to
    // fleetLess, with its operands swapped when sorting descending, so the worst stays first
    // either way.
    if (left.column() == PlantTableModel::Name || left.column() == PlantTableModel::Location) {
        const int c = compareNames(left.data(PlantTableModel::ExportRole).toString(),
                                   right.data(PlantTableModel::ExportRole).toString());
        if (c != 0) return c < 0;
        return sortOrder() == Qt::AscendingOrder ? fleetLess(a, b) : fleetLess(b, a);
    }
    const QVariant va = left.data(PlantTableModel::SortRole), vb = right.data(PlantTableModel::SortRole);
    // A pair that is Unordered (for example values of different types) is neither Equivalent nor
    // Less, so it returns false without a tie-break.
    if (QVariant::compare(va, vb) != QPartialOrdering::Equivalent)
        return QVariant::compare(va, vb) == QPartialOrdering::Less;
    // Ties keep the worst first whichever way the column is sorted (downwards Qt asks the other way round).
    return sortOrder() == Qt::AscendingOrder ? fleetLess(a, b) : fleetLess(b, a);
}

} // namespace zelk
