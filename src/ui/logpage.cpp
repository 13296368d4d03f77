#include "ui/logpage.h"

#include "core/eval.h"
#include "ui/controls.h"
#include "ui/eventtablemodel.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

namespace zelk {

LogPage::LogPage(const Session& session, std::function<ChartChoices()> choices, QWidget* parent)
    : QWidget(parent), m_session(session) {
    setObjectName(QStringLiteral("tpL"));
    QWidget* bar = optionBar(QStringLiteral("optL"));
    autoLabel(QStringLiteral("l4"), QStringLiteral("Darstellung:"), 8, 10, bar);
    m_modeBox = choice(
        QStringLiteral("cbLogMode"),
        {QStringLiteral("Nach Ereignisart"), QStringLiteral("Pro Tag"), QStringLiteral("Nach Uhrzeit")}, 85,
        6, 150, bar);
    autoLabel(QStringLiteral("l5"), QStringLiteral("Filter:"), 250, 10, bar);
    m_filterEdit = new QLineEdit(bar);
    m_filterEdit->setObjectName(QStringLiteral("tbFilter"));
    m_filterEdit->setGeometry(295, 6, 160, m_filterEdit->sizeHint().height());
    autoLabel(QStringLiteral("l6"), QStringLiteral("max. Einträge laden:"), 475, 10, bar);
    m_maxEntries = new QSpinBox(bar);
    m_maxEntries->setObjectName(QStringLiteral("nuLog"));
    m_maxEntries->setRange(100, 20000);
    m_maxEntries->setSingleStep(100);
    m_maxEntries->setValue(1000);
    m_maxEntries->setGeometry(600, 6, 80, m_maxEntries->sizeHint().height());

    auto* split = new GripSplitter(Qt::Vertical);
    split->setObjectName(QStringLiteral("split"));
    m_chart = new ChartPanel(Tab::Log, session, std::move(choices));
    m_eventList = new QTreeView;
    m_eventList->setObjectName(QStringLiteral("lv"));
    m_model = new EventTableModel(m_eventList);
    m_eventList->setModel(m_model);
    m_eventList->setRootIsDecorated(false);
    m_eventList->setUniformRowHeights(true);
    m_eventList->setItemsExpandable(false);
    m_eventList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_eventList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_eventList->setItemDelegate(new GridDelegate(m_eventList));
    m_eventList->header()->setStretchLastSection(false);
    m_eventList->setColumnWidth(0, 150);
    m_eventList->setColumnWidth(1, 220);
    m_eventList->setColumnWidth(2, 520);
    // The list's own minimum (several rows) plus the chart's would not fit the window's minimum
    // size: the chart would slide under the splitter handle. Header, one row and the scroll bar
    // that the wide columns need at 840 px are enough there.
    m_eventList->setMinimumHeight(
        m_eventList->header()->sizeHint().height() + m_eventList->fontMetrics().height() + 4 +
        m_eventList->horizontalScrollBar()->sizeHint().height() + 2 * m_eventList->frameWidth());
    // Below the list, only when it stops at its limit: how many events it leaves out.
    m_moreLabel = new QLabel;
    m_moreLabel->setObjectName(QStringLiteral("lbMore"));
    m_moreLabel->setTextFormat(Qt::PlainText);
    m_moreLabel->setContentsMargins(6, 3, 6, 3);
    m_moreLabel->hide();
    auto* listPane = new QWidget;
    auto* listBox = new QVBoxLayout(listPane);
    listBox->setContentsMargins(0, 0, 0, 0);
    listBox->setSpacing(0);
    listBox->addWidget(m_eventList, 1);
    listBox->addWidget(m_moreLabel);
    split->addWidget(m_chart);
    split->addWidget(listPane);
    split->setChildrenCollapsible(false);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    // Relative weights: without them the list's small size hint leaves it a handful of rows.
    split->setSizes({300, 200});
    stackPage(this, bar, split);

    connect(m_modeBox, &QComboBox::currentIndexChanged, m_chart, qOverload<>(&QWidget::update));
    connect(m_filterEdit, &QLineEdit::textChanged, this, [this] {
        m_chart->update();
        fillList();
    });
}

LogMode LogPage::logMode() const {
    return fromIndex<LogMode>(m_modeBox->currentIndex());
}

QString LogPage::filter() const {
    return m_filterEdit->text().trimmed();
}

int LogPage::maxEntries() const {
    return m_maxEntries->value();
}

void LogPage::fillList() {
    m_eventList->setUpdatesEnabled(false);
    qsizetype matching = 0;
    if (m_session.data.log) {
        const auto view = getLogView(*m_session.data.log, filter());
        matching = qsizetype(view.size());
        m_model->setEvents(view, kMaxListRows);
    } else {
        m_model->setEvents({}, 0);
    }
    if (matching > kMaxListRows)
        m_moreLabel->setText(QStringLiteral("%1 von %2 Einträgen angezeigt – Filter eingrenzen")
                                 .arg(kMaxListRows)
                                 .arg(matching));
    m_moreLabel->setVisible(matching > kMaxListRows);
    m_eventList->setUpdatesEnabled(true);
}

} // namespace zelk
