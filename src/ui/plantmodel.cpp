#include "ui/plantmodel.h"

#include "core/console.h"
#include "core/numfmt.h"

#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSet>

namespace zelk {

namespace {

const QString kDash = QStringLiteral("–");

ControllerSummary unchecked(const PlantEntry& e) {
    ControllerSummary s;
    s.entry = e;
    s.status = FleetStatus::NotChecked;
    return s;
}

bool checked(const ControllerSummary& s) {
    return s.status != FleetStatus::NotChecked;
}

QString stamp(const QDateTime& t) {
    return t.isValid() ? overviewStamp(t) : QString();
}

// Left out for data that is not current: a dash, its reason in the tooltip.
QString count(const ControllerSummary& s, int n) {
    if (n < 0) return s.answered() && !s.staleReason.isEmpty() ? kDash : QString();
    return QString::number(n);
}

bool showsStaleReason(const ControllerSummary& s, int col) {
    return !s.staleReason.isEmpty() && s.answered() &&
           (col == PlantTableModel::Status || col == PlantTableModel::Rinses24h ||
            col == PlantTableModel::Temperature24h || col == PlantTableModel::Errors7d);
}

QString temperatures(const ControllerSummary& s) {
    if (!s.tempMin24h || !s.tempMax24h) return s.error.isEmpty() && checked(s) ? kDash : QString();
    return QStringLiteral("%1 / %2 °C").arg(formatOneDecimal(*s.tempMin24h), formatOneDecimal(*s.tempMax24h));
}

// A tooltip has no plain-text mode and a controller chooses its error texts (an HTTP reason
// phrase): escaped inside a paragraph it shows them as they are, never as markup or images.
QString plainToolTip(const QString& text) {
    return QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(text.toHtmlEscaped());
}

QIcon statusMark(FleetStatus status) {
    QPixmap px(12, 12);
    px.fill(Qt::transparent);
    QPainter p(&px);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0, 0, 0, 90));
    p.setBrush(fleetStatusColor(status));
    p.drawEllipse(QRectF(0.5, 0.5, 11, 11));
    return QIcon(px);
}

} // namespace

QColor fleetStatusColor(FleetStatus status) {
    switch (status) {
    case FleetStatus::Ok:
        return QColor(0x2e, 0x9d, 0x45);
    case FleetStatus::Hint:
        return QColor(0xf0, 0xa8, 0x00);
    case FleetStatus::Error:
        return QColor(0xd3, 0x2f, 0x2f);
    case FleetStatus::NotChecked:
        break;
    }
    return QColor(0xa0, 0xa0, 0xa0);
}

void PlantTableModel::setEntries(const PlantList& entries) {
    beginResetModel();
    QList<ControllerSummary> rows;
    rows.reserve(entries.size());
    for (const PlantEntry& e : entries) {
        const int kept = rowOf(e.address);
        rows.append(kept >= 0 ? m_rows.at(kept) : unchecked(e));
        rows.last().entry = e;
    }
    m_rows = std::move(rows);
    reindex();
    endResetModel();
}

void PlantTableModel::reindex() {
    m_rowOf.clear();
    m_rowOf.reserve(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i)
        m_rowOf.insert(key(m_rows.at(i).entry.address), i);
}

PlantList PlantTableModel::entries() const {
    PlantList list;
    list.reserve(m_rows.size());
    for (const auto& s : m_rows)
        list.append(s.entry);
    return list;
}

int PlantTableModel::rowOf(const QString& address) const {
    return m_rowOf.value(key(address), -1);
}

void PlantTableModel::append(const PlantEntry& entry) {
    appendNew({entry});
}

int PlantTableModel::appendNew(const PlantList& entries) {
    QList<ControllerSummary> added;
    QSet<QString> seen;
    for (const PlantEntry& e : entries) {
        const QString k = key(e.address);
        if (m_rowOf.contains(k) || seen.contains(k)) continue;
        seen.insert(k);
        added.append(unchecked(e));
    }
    if (added.isEmpty()) return 0;
    const int first = int(m_rows.size());
    beginInsertRows({}, first, first + int(added.size()) - 1);
    m_rows.append(added);
    for (int i = first; i < m_rows.size(); ++i)
        m_rowOf.insert(key(m_rows.at(i).entry.address), i);
    endInsertRows();
    return int(added.size());
}

PlantTableModel::Merged PlantTableModel::importEntries(const PlantList& entries) {
    Merged merged;
    PlantList fresh;
    QSet<int> changed;
    for (const PlantEntry& e : entries) {
        const int row = rowOf(e.address);
        if (row < 0) {
            fresh.append(e);
            continue;
        }
        PlantEntry& listed = m_rows[row].entry;
        const PlantEntry before = listed;
        if (!e.name.isEmpty()) listed.name = e.name;
        if (!e.location.isEmpty()) listed.location = e.location;
        if (!(listed == before)) changed.insert(row);
    }
    for (const int row : std::as_const(changed))
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    merged.updated = int(changed.size());
    merged.added = appendNew(fresh);
    return merged;
}

void PlantTableModel::replace(int row, const PlantEntry& entry) {
    ControllerSummary& s = m_rows[row];
    // Another address is another controller: what was checked no longer applies.
    if (s.entry.address.compare(entry.address, Qt::CaseInsensitive) != 0) {
        m_rowOf.remove(key(s.entry.address));
        m_rowOf.insert(key(entry.address), row);
        s = unchecked(entry);
    }
    s.entry = entry;
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void PlantTableModel::remove(int row) {
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    reindex();
    endRemoveRows();
}

void PlantTableModel::setSummary(const ControllerSummary& s) {
    const int row = rowOf(s.entry.address);
    if (row < 0) return;
    const PlantEntry listed = m_rows.at(row).entry;
    m_rows[row] = s;
    // The location is the user's; the name is the controller's, as last seen.
    m_rows[row].entry = listed;
    if (!s.entry.name.isEmpty()) m_rows[row].entry.name = s.entry.name;
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

int PlantTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PlantTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PlantTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const ControllerSummary& s = m_rows.at(index.row());
    const int col = index.column();
    if (role == Qt::DisplayRole) {
        switch (col) {
        case Name:
            return bidiIsolated(s.displayName());
        case Location:
            return s.entry.location;
        case Address:
            return s.entry.address;
        case Status:
            return fleetStatusText(s.status);
        case LastRinse:
            return s.answered() ? (s.lastRinse.isValid() ? stamp(s.lastRinse) : kDash) : QString();
        case Rinses24h:
            return count(s, s.rinses24h);
        case Temperature24h:
            return temperatures(s);
        case Errors7d:
            return count(s, s.errors7d);
        case Stagnation:
            return stagnationColumnText(s);
        case Limit:
            return limitColumnText(s);
        case Retrieved:
            return stamp(s.retrieved);
        default:
            return {};
        }
    }
    if (role == SortRole) {
        switch (col) {
        case Status:
            return fleetStatusRank(s.status);
        case LastRinse:
            return s.lastRinse;
        case Retrieved:
            return s.retrieved;
        case Rinses24h:
            return s.rinses24h;
        case Errors7d:
            return s.errors7d;
        case Temperature24h:
            // The warmest first when sorted downwards; unknown below every reading.
            return s.tempMax24h.value_or(-1e9);
        default:
            return data(index, Qt::DisplayRole).toString().toLower();
        }
    }
    if (role == Qt::DecorationRole && col == Status) return statusMark(s.status);
    if (role == Qt::ToolTipRole) {
        if (col == Status && !s.error.isEmpty()) return plainToolTip(s.error);
        if (col == Status && !s.failedParts.isEmpty()) return plainToolTip(s.failedParts);
        if (showsStaleReason(s, col))
            return plainToolTip(col == Status && !s.note.isEmpty()
                                    ? s.staleReason + QLatin1Char('\n') + s.note
                                    : s.staleReason);
        if (col == Stagnation && !s.stagnationLine.isEmpty()) return plainToolTip(s.stagnationLine);
        if (col == Limit && !s.limitLine.isEmpty()) return plainToolTip(s.limitLine);
        if (col == Status && !s.note.isEmpty()) return plainToolTip(s.note);
    }
    if (role == Qt::TextAlignmentRole && (col == Rinses24h || col == Errors7d))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant PlantTableModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal && role == Qt::ToolTipRole && section == Rinses24h) return rinseCountNote();
    if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const kTitles[] = {"Systemname",
                                          "Standort",
                                          "IP-Adresse",
                                          "Status",
                                          "Letzte Spülung",
                                          "Spülungen 24 h",
                                          "Temperatur min/max 24 h",
                                          "Fehler 7 Tage",
                                          "Stagnation",
                                          "Grenzwert",
                                          "Abgerufen"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(kTitles[section]) : QVariant();
}

bool PlantSortModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const auto* m = qobject_cast<const PlantTableModel*>(sourceModel());
    const ControllerSummary& a = m->summary(left.row());
    const ControllerSummary& b = m->summary(right.row());
    if (left.column() == PlantTableModel::Status) return fleetLess(a, b);
    const QVariant va = left.data(PlantTableModel::SortRole), vb = right.data(PlantTableModel::SortRole);
    if (QVariant::compare(va, vb) != QPartialOrdering::Equivalent)
        return QVariant::compare(va, vb) == QPartialOrdering::Less;
    // Ties keep the worst first whichever way the column is sorted (downwards Qt asks the other way round).
    return sortOrder() == Qt::AscendingOrder ? fleetLess(a, b) : fleetLess(b, a);
}

} // namespace zelk
