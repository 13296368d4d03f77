/*
 * Keeps the plant list as table rows and renders it for a view. Each row holds a controller
 * summary, a RowState and optional chosen hygiene settings. A hash from key(address) to row index
 * is kept in step with the rows: setEntries and remove rebuild it, appendNew and replace patch it,
 * and rowOf reads it. A check run goes beginCheck, then setChecking and setSummary for each
 * controller, then endCheck for those not reached. The RowState they leave decides the status
 * text, the grey foreground, the status mark and the "earlier result" line in every tooltip, all
 * built by the free helpers below.
 */
#include "ui/plantmodel.h"

#include "core/console.h"
#include "core/numfmt.h"
#include "files/settings.h"

#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSet>

namespace zelk {

namespace {

// A dash marks a value that is known to be missing. An empty cell means there is nothing to show
// at all.
const QString kDash = QStringLiteral("–");

// NotChecked is the marker that checked() tests: a row built here counts as having no result.
ControllerSummary unchecked(const PlantEntry& e) {
    ControllerSummary s;
    s.entry = e;
    s.status = FleetStatus::NotChecked;
    return s;
}

bool checked(const ControllerSummary& s) {
    return s.status != FleetStatus::NotChecked;
}

// An invalid time gives an empty cell rather than a formatted stamp.
QString stamp(const QDateTime& t) {
    return t.isValid() ? overviewStamp(t) : QString();
}

// Left out for data that is not current: a dash, its reason in the tooltip.
QString count(const ControllerSummary& s, int n) {
    // A negative n means the value is absent. Example: n = -1 from a controller that answered with
    // a stale reason gives "–", but with no stale reason gives empty; n = 3 gives "3".
    if (n < 0) return s.answered() && !s.staleReason.isEmpty() ? kDash : QString();
    return QString::number(n);
}

bool showsStaleReason(const ControllerSummary& s, int col) {
    // Only these four columns carry the stale reason, and only for a controller that answered.
    return !s.staleReason.isEmpty() && s.answered() &&
           (col == PlantTableModel::Status || col == PlantTableModel::Rinses24h ||
            col == PlantTableModel::Temperature24h || col == PlantTableModel::Errors7d);
}

QString temperatures(const ControllerSummary& s) {
    // If either bound is missing: a dash when the row was checked without error, otherwise empty.
    // With both bounds, each is shown with one decimal, min before max.
    if (!s.tempMin24h || !s.tempMax24h) return s.error.isEmpty() && checked(s) ? kDash : QString();
    return QStringLiteral("%1 / %2 °C").arg(formatOneDecimal(*s.tempMin24h), formatOneDecimal(*s.tempMax24h));
}

// A tooltip has no plain-text mode and a controller chooses its error texts (an HTTP reason
// phrase): escaped inside a paragraph it shows them as they are, never as markup or images.
QString plainToolTip(const QString& text) {
    return QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(text.toHtmlEscaped());
}

QIcon statusMark(FleetStatus status) {
    // The circle is inset by half a pixel inside the 12 px pixmap, so its antialiased outline
    // stays within the edges.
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
    // NotChecked and any value not listed fall through to the grey after the switch.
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
    // rowOf still reads the old index here; reindex must come only after m_rows is replaced.
    // Listed addresses keep their result, state and chosen settings, while new ones start
    // unchecked. The given entry then overwrites name and location. If one address appears twice
    // in entries, both become rows and the index points at the later one.
    beginResetModel();
    QList<Row> rows;
    rows.reserve(entries.size());
    for (const PlantEntry& e : entries) {
        const int kept = rowOf(e.address);
        rows.append(kept >= 0 ? m_rows.at(kept) : Row{unchecked(e), RowState::Current, std::nullopt});
        rows.last().summary.entry = e;
    }
    m_rows = std::move(rows);
    reindex();
    endResetModel();
}

void PlantTableModel::reindex() {
    // Every row's index is rebuilt. It is needed after any change that shifts rows.
    m_rowOf.clear();
    m_rowOf.reserve(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i)
        m_rowOf.insert(key(m_rows.at(i).summary.entry.address), i);
}

PlantList PlantTableModel::entries() const {
    PlantList list;
    list.reserve(m_rows.size());
    for (const Row& r : m_rows)
        list.append(r.summary.entry);
    return list;
}

int PlantTableModel::rowOf(const QString& address) const {
    // Gives -1 for an address that is not listed. Addresses are compared through key(), not as
    // typed.
    return m_rowOf.value(key(address), -1);
}

void PlantTableModel::append(const PlantEntry& entry) {
    appendNew({entry});
}

int PlantTableModel::appendNew(const PlantList& entries) {
    // Skips addresses already listed, and repeats within this batch, where the first one wins.
    // Example: with 4 rows and two new addresses, rows 4 and 5 are inserted in one block. Only
    // their keys are added, because earlier indices do not move. Returns 0, with no signals, when
    // nothing is new.
    QList<Row> added;
    QSet<QString> seen;
    for (const PlantEntry& e : entries) {
        const QString k = key(e.address);
        if (m_rowOf.contains(k) || seen.contains(k)) continue;
        seen.insert(k);
        added.append({unchecked(e), RowState::Current, std::nullopt});
    }
    if (added.isEmpty()) return 0;
    const int first = int(m_rows.size());
    beginInsertRows({}, first, first + int(added.size()) - 1);
    m_rows.append(added);
    for (int i = first; i < m_rows.size(); ++i)
        m_rowOf.insert(key(m_rows.at(i).summary.entry.address), i);
    endInsertRows();
    return int(added.size());
}

PlantTableModel::Merged PlantTableModel::importEntries(const PlantList& entries) {
    // A listed address takes only the non-empty name and location from the file; its address and
    // result stay. The set counts each changed row once, even if the file lists it twice. Unknown
    // addresses go through appendNew, which also drops repeats among them.
    Merged merged;
    PlantList fresh;
    QSet<int> updated;
    for (const PlantEntry& e : entries) {
        const int row = rowOf(e.address);
        if (row < 0) {
            fresh.append(e);
            continue;
        }
        PlantEntry& listed = m_rows[row].summary.entry;
        const PlantEntry before = listed;
        if (!e.name.isEmpty()) listed.name = e.name;
        if (!e.location.isEmpty()) listed.location = e.location;
        if (!(listed == before)) updated.insert(row);
    }
    for (const int row : std::as_const(updated))
        changed(row);
    merged.updated = int(updated.size());
    merged.added = appendNew(fresh);
    return merged;
}

void PlantTableModel::replace(int row, const PlantEntry& entry) {
    // Precondition: row is a valid index. A new address is a different controller, so its result,
    // state and chosen settings are dropped.
    ControllerSummary& s = m_rows[row].summary;
    // Another address is another controller: what was checked no longer applies.
    if (s.entry.address.compare(entry.address, Qt::CaseInsensitive) != 0) {
        m_rowOf.remove(key(s.entry.address));
        m_rowOf.insert(key(entry.address), row);
        m_rows[row] = {unchecked(entry), RowState::Current, std::nullopt};
    }
    m_rows[row].summary.entry = entry;
    changed(row);
}

void PlantTableModel::changed(int row) {
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void PlantTableModel::remove(int row) {
    // Removing shifts every later row up by one, so the whole index is rebuilt.
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    reindex();
    endRemoveRows();
}

void PlantTableModel::setSummary(const ControllerSummary& s) {
    // Results for addresses that are no longer listed are ignored. The row becomes Current, and
    // endCheck relies on that to tell it came in during this run.
    const int row = rowOf(s.entry.address);
    if (row < 0) return;
    const PlantEntry listed = m_rows.at(row).summary.entry;
    m_rows[row].summary = s;
    m_rows[row].state = RowState::Current;
    // The location is the user's; the name is the controller's, as last seen.
    m_rows[row].summary.entry = listed;
    if (!s.entry.name.isEmpty()) m_rows[row].summary.entry.name = s.entry.name;
    changed(row);
}

void PlantTableModel::setEarlierResults(const FleetSummaries& results) {
    for (const ControllerSummary& s : results) {
        const int row = rowOf(s.entry.address);
        // Unlisted addresses and results that were never checked are skipped. Loaded rows are
        // marked Earlier, so they show grey with their date.
        if (row < 0 || !checked(s)) continue;
        // The list's name and location stay: they may have been edited since.
        const PlantEntry listed = m_rows.at(row).summary.entry;
        m_rows[row].summary = s;
        m_rows[row].state = RowState::Earlier;
        m_rows[row].summary.entry = listed;
        changed(row);
    }
}

FleetSummaries PlantTableModel::results() const {
    // Unlike the overview's shownResults, this leaves out rows that have no result.
    FleetSummaries out;
    for (const Row& r : m_rows)
        if (checked(r.summary)) out.append(r.summary);
    return out;
}

void PlantTableModel::setChosenSettings(const QHash<QString, HygieneSettings>& remembered) {
    // Only named rows get settings, because the settings key needs the name. A named row with
    // nothing remembered gets default HygieneSettings and shows their text; a nameless row shows
    // an empty cell. Only the Chosen column is signalled.
    for (Row& r : m_rows) {
        const PlantEntry& e = r.summary.entry;
        r.chosen.reset();
        if (!e.name.isEmpty())
            r.chosen = remembered.value(hygieneSettingsKey(e.name, e.address), HygieneSettings());
    }
    if (!m_rows.isEmpty()) emit dataChanged(index(0, Chosen), index(rowCount() - 1, Chosen));
}

QString chosenSettingsText(const HygieneSettings& s) {
    QString limit = limitChoiceText(s.limit.kind);
    const auto& lo = s.limit.customMin;
    const auto& hi = s.limit.customMax;
    // Bounds are appended only for Custom. Example: Custom with 45 and 60 gives the kind's text,
    // ": ", both values with one decimal joined by " – ", then " °C"; with only 45 it gives
    // "mindestens" and the value.
    if (s.limit.kind == LimitKind::Custom && lo && hi)
        limit += QStringLiteral(": %1 – %2 °C").arg(formatOneDecimal(*lo), formatOneDecimal(*hi));
    else if (s.limit.kind == LimitKind::Custom && lo)
        limit += QStringLiteral(": mindestens %1 °C").arg(formatOneDecimal(*lo));
    else if (s.limit.kind == LimitKind::Custom && hi)
        limit += QStringLiteral(": höchstens %1 °C").arg(formatOneDecimal(*hi));
    return limit + QStringLiteral("; Stagnation ") + stagnationChoiceText(s.stagnationHours);
}

void PlantTableModel::beginCheck() {
    // Existing results turn Earlier, so they stay visible in grey until the new result replaces
    // them. Rows without a result are Current.
    for (int row = 0; row < m_rows.size(); ++row) {
        Row& r = m_rows[row];
        r.state = checked(r.summary) ? RowState::Earlier : RowState::Current;
    }
    if (!m_rows.isEmpty()) emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

void PlantTableModel::setChecking(const QString& address) {
    const int row = rowOf(address);
    if (row < 0) return;
    m_rows[row].state = RowState::Checking;
    changed(row);
}

void PlantTableModel::endCheck(const QStringList& notReached) {
    // Addresses that are not listed are skipped. A never-checked row, even one left in Checking,
    // becomes Aborted. A row with an older result goes back to Earlier.
    for (const QString& address : notReached) {
        const int row = rowOf(address);
        if (row < 0) continue;
        Row& r = m_rows[row];
        if (r.state == RowState::Current && checked(r.summary)) continue; // its result came in this run
        r.state = checked(r.summary) ? RowState::Earlier : RowState::Aborted;
        changed(row);
    }
}

int PlantTableModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: no index has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PlantTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

namespace {

QString displayText(const ControllerSummary& s, PlantTableModel::RowState state, int col) {
    switch (col) {
    // The name is wrapped by bidiIsolated for display only; ExportRole takes displayName
    // unwrapped.
    case PlantTableModel::Name:
        return bidiIsolated(s.displayName());
    case PlantTableModel::Location:
        return s.entry.location;
    case PlantTableModel::Address:
        return s.entry.address;
    case PlantTableModel::Status:
        return rowStatusText(s, state);
    case PlantTableModel::LastRinse:
        // If the controller answered but has no valid rinse time, a dash is shown; if it did not
        // answer, nothing is.
        return s.answered() ? (s.lastRinse.isValid() ? stamp(s.lastRinse) : kDash) : QString();
    case PlantTableModel::Rinses24h:
        return count(s, s.rinses24h);
    case PlantTableModel::Temperature24h:
        return temperatures(s);
    case PlantTableModel::Errors7d:
        return count(s, s.errors7d);
    case PlantTableModel::Stagnation:
        return stagnationColumnText(s);
    case PlantTableModel::Limit:
        return limitColumnText(s);
    case PlantTableModel::Retrieved:
        return stamp(s.retrieved);
    default:
        return {};
    }
}

QString displayText(const ControllerSummary& s, PlantTableModel::RowState state,
                    const std::optional<HygieneSettings>& chosen, int col) {
    // The chosen settings live beside the summary, so this overload handles Chosen before the
    // per-summary columns.
    if (col == PlantTableModel::Chosen) return chosen ? chosenSettingsText(*chosen) : QString();
    return displayText(s, state, col);
}

QVariant sortValue(const ControllerSummary& s, PlantTableModel::RowState state, int col) {
    // Times, counts and the status rank sort as values, not as text. Other columns sort by
    // lower-cased display text.
    switch (col) {
    case PlantTableModel::Status:
        return fleetStatusRank(s.status);
    case PlantTableModel::LastRinse:
        return s.lastRinse;
    case PlantTableModel::Retrieved:
        return s.retrieved;
    case PlantTableModel::Rinses24h:
        return s.rinses24h;
    case PlantTableModel::Errors7d:
        return s.errors7d;
    case PlantTableModel::Temperature24h:
        // The warmest first when sorted downwards; unknown below every reading.
        return s.tempMax24h.value_or(-1e9);
    default:
        return displayText(s, state, col).toLower(); // the chosen settings sort as their text
    }
}

// The cell's own explanation, as plain text; empty when it has none.
QString cellNote(const ControllerSummary& s, int col) {
    // The checks run in order and the first one that matches wins: error, failed parts, stale
    // reason (on Status followed by the note), stagnation line, limit line, then the Status note.
    if (col == PlantTableModel::Status && !s.error.isEmpty()) return s.error;
    if (col == PlantTableModel::Status && !s.failedParts.isEmpty()) return s.failedParts;
    if (showsStaleReason(s, col))
        return col == PlantTableModel::Status && !s.note.isEmpty()
                   ? s.staleReason + QLatin1Char('\n') + s.note
                   : s.staleReason;
    if (col == PlantTableModel::Stagnation) return s.stagnationLine;
    if (col == PlantTableModel::Limit) return s.limitLine;
    if (col == PlantTableModel::Status) return s.note;
    return {};
}

// A result from before this check says so on every cell, before the cell's own explanation.
QString rowNote(const ControllerSummary& s, PlantTableModel::RowState state, int col) {
    // Both Earlier and Checking rows show a result from a previous run, so both get the dated line
    // first. Example: "Früheres Ergebnis vom <stamp>", a newline, then the cell's own note.
    QString own = cellNote(s, col);
    if (state != PlantTableModel::RowState::Earlier && state != PlantTableModel::RowState::Checking)
        return own;
    const QString earlier = QStringLiteral("Früheres Ergebnis vom %1").arg(stamp(s.retrieved));
    return own.isEmpty() ? earlier : earlier + QLatin1Char('\n') + own;
}

} // namespace

QString rowStatusText(const ControllerSummary& s, PlantTableModel::RowState state) {
    // While a check runs or after an abort, the row's state wins over the stored status.
    if (state == PlantTableModel::RowState::Checking) return QStringLiteral("wird geprüft…");
    if (state == PlantTableModel::RowState::Aborted) return QStringLiteral("nicht geprüft (abgebrochen)");
    return fleetStatusText(s.status);
}

QVariant PlantTableModel::data(const QModelIndex& index, int role) const {
    // Rows past the end give an empty variant.
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const ControllerSummary& s = m_rows.at(index.row()).summary;
    const RowState state = m_rows.at(index.row()).state;
    const int col = index.column();
    const bool older = state == RowState::Earlier || state == RowState::Checking;
    switch (role) {
    case Qt::DisplayRole:
        return displayText(s, state, m_rows.at(index.row()).chosen, col);
    case SortRole:
        return sortValue(s, state, col);
    case ExportRole:
        return col == Name ? s.displayName() : displayText(s, state, m_rows.at(index.row()).chosen, col);
    case Qt::DecorationRole:
        // Being checked or never checked: the grey mark, not the colour of an older result.
        if (col != Status) return {};
        // Earlier rows keep their result's colour; only rows being checked or aborted get grey.
        return statusMark(state == RowState::Checking || state == RowState::Aborted ? FleetStatus::NotChecked
                                                                                    : s.status);
    case Qt::ToolTipRole: {
        // The tooltip gets the escaped HTML paragraph, while the accessible description below gets
        // the same text unescaped.
        const QString note = rowNote(s, state, col);
        return note.isEmpty() ? QVariant() : QVariant(plainToolTip(note));
    }
    case Qt::AccessibleDescriptionRole: {
        const QString note = rowNote(s, state, col);
        return note.isEmpty() ? QVariant() : QVariant(note);
    }
    case Qt::ForegroundRole:
        // Never shown as if fresh: an earlier result is grey (the row being checked says so in words).
        return older ? QVariant(QColor(0x80, 0x80, 0x80)) : QVariant();
    case Qt::TextAlignmentRole:
        return col == Rinses24h || col == Errors7d ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                                                   : QVariant();
    default:
        return {};
    }
}

QVariant PlantTableModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal && role == Qt::ToolTipRole && section == Rinses24h) return rinseCountNote();
    if (o == Qt::Horizontal && role == Qt::ToolTipRole && section == Chosen)
        return QStringLiteral(
            "Was „Alle prüfen“ bei dieser Steuerung prüft (je Steuerung gemerkt, wie im "
            "Hauptfenster); ändern mit „Grenzwert...“ und „Stagnation...“ für die gewählten "
            "Zeilen");
    if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // The order of these titles must match the column numbers, with ColumnCount entries. A section
    // outside that range gives an empty variant.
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
                                          "Abgerufen",
                                          "Grenzwert/Stagnation gewählt"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(kTitles[section]) : QVariant();
}

} // namespace zelk
