/*
 * Shows the search strip and the list of controllers found, and turns user actions on the list
 * into signals. The constructor builds the strip, the list and the empty-list hint, then fills the
 * network box and connects the list. The caller drives a scan through setScanning, setProgress,
 * addOrUpdateDevice, showNothingFound and selectAfterScan. Rows are keyed by the address kept in
 * Qt::UserRole, while kNameRole holds the name as received behind the cell's isolated text.
 * DeviceItem sorts rows so that addresses compare by their numbers.
 */
#include "ui/devicepanel.h"

#include "core/console.h"

#include "discovery/networks.h"
#include "ui/controls.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QHostAddress>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <tuple>

namespace zelk {

namespace {
// Used twice: as the hint label in the strip and as the list's accessible description.
const QString kListHint =
    QStringLiteral("Gerät in der Liste anklicken zum Auswählen, Doppelklick lädt die Statistik.");

// The name as the controller sent it; the cell shows it isolated.
constexpr int kNameRole = Qt::UserRole + 1;

// The address as numbers: 10.0.0.9 before 10.0.0.10; names and other addresses after IPv4 ones.
std::tuple<int, quint32, QString> addressOrder(const QString& address) {
    QString host = address;
    quint32 port = 0;
    if (const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
        colon > 0 && address.count(QLatin1Char(':')) == 1) {
        host = address.left(colon);
        port = address.mid(colon + 1).toUInt();
    }
    bool ok = false;
    const QHostAddress ip(host);
    const quint32 v4 = ip.toIPv4Address(&ok);
    // The protocol check keeps IPv6 addresses that toIPv4Address can still convert, such as
    // IPv4-mapped ones, in the second group.
    if (ok && ip.protocol() == QAbstractSocket::IPv4Protocol)
        return {0, v4, QStringLiteral("%1").arg(port, 5, 10, QLatin1Char('0'))};
    // Group 1 sorts after every IPv4 address in group 0; names compare without regard to case.
    return {1, 0, address.toLower()};
}

// A row of the device list: sorted by the numbers of its address or by its name as read.
class DeviceItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override {
        // An item that is not yet in a tree falls back to the address column.
        const int column = treeWidget() ? treeWidget()->sortColumn() : 1;
        if (column == 1) return addressOrder(text(1)) < addressOrder(other.text(1));
        if (column == 0)
            return compareNames(data(0, kNameRole).toString(), other.data(0, kNameRole).toString()) < 0;
        return compareNames(text(column), other.text(column)) < 0;
    }
};

QTreeWidgetItem* rowOf(QTreeWidget* list, const QString& ip) {
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* it = list->topLevelItem(i);
        // A linear scan over the top-level rows by the stored address, ignoring case, so a host
        // name matches however it was typed. The result is nullptr when no row has the address.
        if (it->data(0, Qt::UserRole).toString().compare(ip, Qt::CaseInsensitive) == 0) return it;
    }
    return nullptr;
}
} // namespace

DevicePanel::DevicePanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dev"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    QWidget* devTop = buildStrip();
    // buildEmptyHint must come after this call: it puts its label on m_deviceList's viewport.
    buildDeviceList();
    buildEmptyHint();
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(devTop);
    // Stretch 1: the list takes all the height below the 36-pixel strip.
    v->addWidget(m_deviceList, 1);

    // Filling and wiring happen only once every widget they touch exists.
    fillNetworks();
    wireDeviceList();
}

QWidget* DevicePanel::buildStrip() {
    auto* devTop = new QWidget(this);
    devTop->setObjectName(QStringLiteral("devTop"));
    devTop->setFixedHeight(36);

    QLabel* networkLabel = autoLabel(QStringLiteral("lbN"), QStringLiteral("Netzwerk:"), 10, 10, devTop);
    m_networkBox = new QComboBox(devTop);
    labelFor(networkLabel, m_networkBox);
    m_networkBox->setObjectName(QStringLiteral("cbNet"));
    // Editable so that a network this computer does not list can be typed; NoInsert keeps typed
    // text out of the item list.
    m_networkBox->setEditable(true);
    m_networkBox->setInsertPolicy(QComboBox::NoInsert);
    m_networkBox->setGeometry(75, 6, 170, m_networkBox->sizeHint().height());
    m_scanButton = button(QStringLiteral("btScan"), QStringLiteral("Geräte suchen"), 255, 4, 110, 28, devTop);
    m_stopButton = button(QStringLiteral("btStop"), QStringLiteral("Stopp"), 371, 4, 70, 28, devTop);
    // setScanning and setLoading enable Stop; it starts disabled.
    m_stopButton->setEnabled(false);
    m_plantsButton = button(QStringLiteral("btPlants"), QStringLiteral("Anlagen..."), 447, 4, 90, 28, devTop);
    m_plantsButton->setToolTip(QStringLiteral(
        "Anlagenübersicht: alle Steuerungen der Anlagenliste mit ihrem Zustand, „Alle prüfen“"));
    m_progress = new QProgressBar(devTop);
    m_progress->setObjectName(QStringLiteral("pbar"));
    // The range is only a starting point: setProgress replaces the maximum with the scan's total.
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_progress->setAccessibleName(QStringLiteral("Fortschritt der Gerätesuche"));
    m_progress->setGeometry(546, 9, 104, 18);
    // Only while a search runs: an empty bar reads as an input field.
    m_progress->hide();
    QLabel* hint = autoLabel(QStringLiteral("lbDev"), kListHint, 660, 10, devTop);
    QPalette gp = hint->palette();
    gp.setColor(QPalette::WindowText, Qt::gray);
    hint->setPalette(gp);
    return devTop;
}

void DevicePanel::buildDeviceList() {
    m_deviceList = new QTreeWidget(this);
    m_deviceList->setObjectName(QStringLiteral("lvDev"));
    m_deviceList->setColumnCount(4);
    m_deviceList->setHeaderLabels({QStringLiteral("Systemname"), QStringLiteral("IP-Adresse"),
                                   QStringLiteral("Webversion"), QStringLiteral("Firmware")});
    m_deviceList->setRootIsDecorated(false);
    // The list has no label of its own: the hint above it says what it is for.
    m_deviceList->setAccessibleName(QStringLiteral("Gefundene Steuerungen"));
    m_deviceList->setAccessibleDescription(kListHint);
    m_deviceList->setUniformRowHeights(true);
    m_deviceList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_deviceList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_deviceList->setItemDelegate(new RoomyGridDelegate(m_deviceList));
    // The last column keeps its set width instead of stretching to the edge.
    m_deviceList->header()->setStretchLastSection(false);
    // In address order as found; a click on a column's head sorts by it.
    m_deviceList->setSortingEnabled(true);
    m_deviceList->sortByColumn(1, Qt::AscendingOrder);
    // Pixel widths for name, address, web version and firmware, in column order.
    const int widths[] = {220, 130, 100, 100};
    for (int i = 0; i < 4; ++i)
        m_deviceList->setColumnWidth(i, widths[i]);
    // The selected device stays marked while another control has the focus.
    QPalette lp = m_deviceList->palette();
    lp.setColor(QPalette::Inactive, QPalette::Highlight, lp.color(QPalette::Active, QPalette::Highlight));
    lp.setColor(QPalette::Inactive, QPalette::HighlightedText,
                lp.color(QPalette::Active, QPalette::HighlightedText));
    m_deviceList->setPalette(lp);
}

void DevicePanel::buildEmptyHint() {
    // A label over the empty list's viewport rather than a row: it must wrap and never be
    // taken for a device.
    m_emptyHint = new QLabel(
        QStringLiteral("Keine Zelk-Control gefunden. Prüfen Sie, ob PC und Steuerung im selben Netz sind "
                       "(Feld „Netzwerk“), oder geben Sie die IP-Adresse oben bei „Zelk-Control (IP/Name)“ "
                       "ein. Gespeicherte Dateien öffnen Sie mit „Dateien laden…“. Eine Steuerung, die "
                       "erst nach mehr als 1 s antwortet, findet die Suche nicht: ihre Adresse eingeben "
                       "oder in die Anlagenübersicht eintragen – „Alle prüfen“ erreicht sie."),
        m_deviceList->viewport());
    m_emptyHint->setObjectName(QStringLiteral("lbNoDevice"));
    m_emptyHint->setTextFormat(Qt::PlainText);
    m_emptyHint->setWordWrap(true);
    m_emptyHint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_emptyHint->setContentsMargins(8, 6, 8, 6);
    m_emptyHint->hide();
    // The filter lets eventFilter keep the hint matching the viewport on every resize.
    m_deviceList->viewport()->installEventFilter(this);
}

void DevicePanel::fillNetworks() {
    // Any exception from the network query is caught so the panel still builds; the box stays
    // editable for typing a network.
    try {
        const QStringList nets = getLocalNetworks();
        m_networkBox->addItems(nets);
        // The first network listed becomes the default.
        if (!nets.isEmpty()) m_networkBox->setCurrentIndex(0);
    } catch (...) {
        // the box keeps what it got
    }
}

void DevicePanel::wireDeviceList() {
    connect(m_deviceList, &QTreeWidget::itemSelectionChanged, this, [this] {
        const auto sel = m_deviceList->selectedItems();
        // Only the address in column 1 is emitted; with single selection the first selected item
        // is the only one.
        if (!sel.isEmpty()) emit deviceSelected(sel.first()->text(1));
    });
    m_deviceList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_deviceList, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // An empty list gets no menu, since neither entry would have anything to offer.
        if (m_deviceList->topLevelItemCount() == 0) return;
        QMenu menu(this);
        menu.setObjectName(QStringLiteral("mnDev"));
        QAction* one = menu.addAction(QStringLiteral("Zur Anlagenliste hinzufügen"),
                                      [this] { emit plantsOffered(foundDevices(true)); });
        // Adding just the selection needs a selected row; taking every found device does not.
        one->setEnabled(!m_deviceList->selectedItems().isEmpty());
        menu.addAction(QStringLiteral("Alle gefundenen übernehmen"),
                       [this] { emit plantsOffered(foundDevices(false)); });
        // The requested point is in viewport coordinates, so it is mapped from the viewport.
        menu.exec(m_deviceList->viewport()->mapToGlobal(at));
    });
    const auto activate = [this] {
        const auto sel = m_deviceList->selectedItems();
        if (!sel.isEmpty()) emit deviceActivated(sel.first()->text(1));
    };
    connect(m_deviceList, &QTreeWidget::itemDoubleClicked, this, activate);
    // Enter loads the selected controller, as a double click does.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter})
        connect(new QShortcut(QKeySequence(key), m_deviceList, nullptr, nullptr, Qt::WidgetShortcut),
                &QShortcut::activated, this, activate);
}

QSize DevicePanel::minimumSizeHint() const {
    // Four rows fit the window's smallest size now that rows have room for the dots of "Ü".
    constexpr int kRows = 4;
    // The row is measured again only when nothing is cached yet or the list's font has changed;
    // both members are mutable so this const method can cache them.
    if (m_rowHeight <= 0 || m_rowFont != m_deviceList->font()) {
        m_rowFont = m_deviceList->font();
        if (m_deviceList->topLevelItemCount() > 0) {
            m_rowHeight = m_deviceList->sizeHintForRow(0);
        } else {
            // An empty list has no row to measure: measure one that is taken away again.
            auto* probe =
                new QTreeWidgetItem({QStringLiteral("Xg"), QStringLiteral("0"), QString(), QString()});
            m_deviceList->addTopLevelItem(probe);
            m_rowHeight = m_deviceList->sizeHintForRow(0);
            // Deleting the item takes it out of the tree again, so the list stays empty.
            delete probe;
        }
    }
    // For example, a 25-pixel header, 4 rows of 22 pixels and a 1-pixel frame give 25 + 88 + 2 =
    // 115.
    const int list =
        m_deviceList->header()->sizeHint().height() + kRows * m_rowHeight + 2 * m_deviceList->frameWidth();
    // 36 is the strip's fixed height from buildStrip, so the example above needs 151 pixels.
    return {QWidget::minimumSizeHint().width(), 36 + list};
}

QString DevicePanel::network() const {
    return m_networkBox->currentText();
}

void DevicePanel::setNetwork(const QString& text) {
    // setEditText shows the text even when it is not one of the listed networks.
    m_networkBox->setEditText(text);
}

void DevicePanel::setScanning(bool on) {
    m_scanButton->setEnabled(!on);
    m_stopButton->setEnabled(on);
    // The bar restarts at 0 both when a scan begins and when it ends.
    m_progress->setValue(0);
    m_progress->setVisible(on);
}

void DevicePanel::setLoading(bool on) {
    m_stopButton->setEnabled(on);
}

void DevicePanel::clearDevices() {
    m_deviceList->clear();
    // The hint goes with the rows, so a new scan starts with a bare list.
    m_emptyHint->hide();
}

void DevicePanel::showNothingFound() {
    // Does nothing once any row exists, for instance one that arrived late.
    if (m_deviceList->topLevelItemCount() > 0) return;
    // Sized to the viewport when shown; eventFilter keeps that size from then on.
    m_emptyHint->setGeometry(m_deviceList->viewport()->rect());
    m_emptyHint->show();
}

bool DevicePanel::nothingFoundShown() const {
    // isHidden rather than isVisible, so the answer holds even while the window itself is not on
    // screen.
    return !m_emptyHint->isHidden();
}

bool DevicePanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_deviceList->viewport() && event->type() == QEvent::Resize)
        m_emptyHint->setGeometry(m_deviceList->viewport()->rect());
    // The event is always passed on and never consumed, so the viewport still handles its own
    // resize.
    return QWidget::eventFilter(watched, event);
}

void DevicePanel::addOrUpdateDevice(const QString& name, const QString& ip, const QString& web,
                                    const QString& sw) {
    // A known address updates the name and versions in place; the address and its keys stay as
    // they are.
    if (QTreeWidgetItem* it = rowOf(m_deviceList, ip)) {
        it->setText(0, bidiIsolated(name));
        it->setData(0, kNameRole, name);
        it->setText(2, web);
        it->setText(3, sw);
        return;
    }
    // The first real row replaces the hint.
    m_emptyHint->hide();
    auto* it = new DeviceItem({bidiIsolated(name), ip, web, sw});
    it->setData(0, Qt::UserRole, ip);
    it->setData(0, kNameRole, name);
    m_deviceList->addTopLevelItem(it);
}

std::pair<QString, QString> DevicePanel::versionsOf(const QString& host) const {
    // host is trimmed so an address typed with blanks still matches; an unknown host gives two
    // empty strings.
    if (const QTreeWidgetItem* it = rowOf(m_deviceList, host.trimmed())) return {it->text(2), it->text(3)};
    return {};
}

PlantList DevicePanel::foundDevices(bool selectedOnly) const {
    PlantList list;
    for (int i = 0; i < m_deviceList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* it = m_deviceList->topLevelItem(i);
        if (!selectedOnly || it->isSelected())
            list.append({it->data(0, kNameRole).toString(), it->text(1), QString()});
    }
    return list;
}

int DevicePanel::deviceCount() const {
    return m_deviceList->topLevelItemCount();
}

void DevicePanel::setProgress(int done, int total) {
    // A total of zero or less is ignored, so the maximum never becomes 0. done is capped at total:
    // 260 of 254 shows 254.
    if (total <= 0) return;
    m_progress->setMaximum(total);
    m_progress->setValue(std::min(total, done));
}

void DevicePanel::selectAfterScan(const QString& currentHost) {
    // A single device is chosen whatever currentHost says. setCurrentItem also selects the row, so
    // deviceSelected is emitted.
    if (m_deviceList->topLevelItemCount() == 1) {
        m_deviceList->setCurrentItem(m_deviceList->topLevelItem(0));
    } else if (!currentHost.isEmpty()) {
        // Otherwise the row for currentHost is chosen if it is listed; if not, the selection stays
        // as it is.
        if (QTreeWidgetItem* it = rowOf(m_deviceList, currentHost)) m_deviceList->setCurrentItem(it);
    }
}

} // namespace zelk
