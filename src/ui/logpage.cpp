#include "ui/logpage.h"

#include "charts/palette.h"
#include "core/eval.h"
#include "core/hygiene.h"
#include "ui/controls.h"
#include "ui/eventtablemodel.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>
#include <utility>

namespace zelk {

LogPage::LogPage(const Session& session, std::function<ChartChoices()> choices, QWidget* parent)
    : QWidget(parent), m_session(session), m_choices(std::move(choices)) {
    setObjectName(QStringLiteral("tpL"));
    QWidget* bar = buildOptionBar();
    QWidget* split = buildChartAndList();
    QWidget* stag = buildStagnationRow();
    auto* content = new QWidget;
    auto* cv = new QVBoxLayout(content);
    cv->setContentsMargins(0, 0, 0, 0);
    cv->setSpacing(0);
    cv->addWidget(stag);
    cv->addWidget(split, 1);
    stackPage(this, bar, content);
    showStagnation();
    connect(m_stagnationBox, &QComboBox::activated, this,
            [this](int i) { emit stagnationPicked(kStagnationChoices[i]); });
    connect(m_modeBox, &QComboBox::currentIndexChanged, m_chart, qOverload<>(&QWidget::update));
    connect(m_filterEdit, &QLineEdit::textChanged, this, [this] {
        m_chart->update();
        fillList();
    });
}

QWidget* LogPage::buildOptionBar() {
    QWidget* bar = optionBar(QStringLiteral("optL"));
    m_bar = bar;
    QLabel* modeLabel = autoLabel(QStringLiteral("l4"), QStringLiteral("Darstellung:"), 8, 10, bar);
    m_modeBox = choice(
        QStringLiteral("cbLogMode"),
        {QStringLiteral("Nach Ereignisart"), QStringLiteral("Pro Tag"), QStringLiteral("Nach Uhrzeit")}, 85,
        6, 150, bar);
    labelFor(modeLabel, m_modeBox);
    QLabel* filterLabel = autoLabel(QStringLiteral("l5"), QStringLiteral("Filter:"), 250, 10, bar);
    m_filterEdit = new QLineEdit(bar);
    m_filterEdit->setObjectName(QStringLiteral("tbFilter"));
    m_filterEdit->setGeometry(295, 6, 160, m_filterEdit->sizeHint().height());
    labelFor(filterLabel, m_filterEdit);
    QLabel* maxLabel = autoLabel(QStringLiteral("l6"), QStringLiteral("max. Einträge laden:"), 475, 10, bar);
    m_maxEntries = new QSpinBox(bar);
    m_maxEntries->setObjectName(QStringLiteral("nuLog"));
    m_maxEntries->setRange(100, 20000);
    m_maxEntries->setSingleStep(100);
    m_maxEntries->setValue(1000);
    m_maxEntries->setGeometry(600, 6, 80, m_maxEntries->sizeHint().height());
    labelFor(maxLabel, m_maxEntries);
    return bar;
}

QWidget* LogPage::buildChartAndList() {
    auto* split = new GripSplitter(Qt::Vertical);
    m_split = split;
    split->setObjectName(QStringLiteral("split"));
    m_chart = new ChartPanel(Tab::Log, m_session, m_choices);
    m_eventList = new QTreeView;
    m_eventList->setObjectName(QStringLiteral("lv"));
    m_eventList->setAccessibleName(QStringLiteral("Ereignisse des Logs"));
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
    // Right under the chart, only for data from the archive that has gaps: what it cannot show.
    m_archiveGaps = new QLabel;
    m_archiveGaps->setObjectName(QStringLiteral("lbArchivLuecken"));
    m_archiveGaps->setTextFormat(Qt::PlainText);
    m_archiveGaps->setWordWrap(true);
    m_archiveGaps->setContentsMargins(6, 3, 6, 3);
    m_archiveGaps->setStyleSheet(QStringLiteral("color: #b00000"));
    m_archiveGaps->hide();
    auto* listPane = new QWidget;
    auto* listBox = new QVBoxLayout(listPane);
    listBox->setContentsMargins(0, 0, 0, 0);
    listBox->setSpacing(0);
    listBox->addWidget(m_archiveGaps);
    listBox->addWidget(m_eventList, 1);
    listBox->addWidget(m_moreLabel);
    split->addWidget(m_chart);
    split->addWidget(listPane);
    split->setChildrenCollapsible(false);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    // Relative weights: without them the list's small size hint leaves it a handful of rows.
    split->setSizes({300, 200});
    return split;
}

QWidget* LogPage::buildStagnationRow() {
    auto* stag = new QWidget;
    m_stagnationRow = stag;
    stag->setObjectName(QStringLiteral("optStag"));
    auto* sh = new QHBoxLayout(stag);
    sh->setContentsMargins(8, 0, 8, 4);
    sh->setSpacing(6);
    auto* stagLabel = new QLabel(QStringLiteral("Stagnation:"));
    stagLabel->setObjectName(QStringLiteral("l7"));
    QStringList hours;
    for (int h : kStagnationChoices)
        hours << stagnationChoiceText(h);
    m_stagnationBox = new QComboBox;
    m_stagnationBox->setObjectName(QStringLiteral("cbStag"));
    m_stagnationBox->addItems(hours);
    m_stagnationBox->setCurrentIndex(1);
    m_stagnationBox->setFixedWidth(80);
    labelFor(stagLabel, m_stagnationBox);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    m_stagnationLabel = new QLabel;
    m_stagnationLabel->setObjectName(QStringLiteral("lbStag"));
    m_stagnationLabel->setTextFormat(Qt::PlainText);
    m_stagnationLabel->setWordWrap(true);
    m_stagnationNote = new QLabel(stagnationNote());
    m_stagnationNote->setObjectName(QStringLiteral("lbStagNote"));
    m_stagnationNote->setTextFormat(Qt::PlainText);
    m_stagnationNote->setWordWrap(true);
    m_stagnationNote->setStyleSheet(QStringLiteral("color: #606060"));
    // Small, so that it takes one line at the window's smallest width.
    m_stagnationNote->setFont(pal().smallFont);
    texts->addWidget(m_stagnationLabel);
    texts->addWidget(m_stagnationNote);
    // When the page is short the note gives way; it stays the line's tooltip.
    m_stagnationLabel->setToolTip(stagnationNote());
    sh->addWidget(stagLabel, 0, Qt::AlignTop);
    sh->addWidget(m_stagnationBox, 0, Qt::AlignTop);
    sh->addLayout(texts, 1);
    return stag;
}

void LogPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitStagnationRow();
}

void LogPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fitStagnationRow();
}

LogPage::RowHeights LogPage::stagnationRowHeights() const {
    // Before the first layout the texts' column has no width yet: the page's less the box's.
    const int textWidth =
        m_stagnationLabel->width() > 0 ? m_stagnationLabel->width() : std::max(200, width() - 180);
    const int box = m_stagnationBox->sizeHint().height();
    const int line = m_stagnationLabel->heightForWidth(textWidth);
    const int note = m_stagnationNote->heightForWidth(textWidth);
    const int margins = m_stagnationRow->layout()->contentsMargins().top() +
                        m_stagnationRow->layout()->contentsMargins().bottom();
    return {std::max(box, line + note) + margins, std::max(box, line) + margins};
}

// The split's minimum without the chart's: the list, its notes and the handle.
int LogPage::listMinimum() const {
    return m_split->minimumSizeHint().height() - m_chart->minimumHeight();
}

QSize LogPage::minimumSizeHint() const {
    // The stagnation line stays in any size: at the smallest the note under it gives way and the
    // chart gives up the line's height.
    QSize size = QWidget::minimumSizeHint();
    size.setHeight(m_bar->height() + listMinimum() + ChartPanel::kMinHeight);
    return size;
}

void LogPage::fitStagnationRow() {
    const RowHeights rows = stagnationRowHeights();
    const int room = height() - m_bar->height() - listMinimum();
    const bool full = room >= rows.fullRow + ChartPanel::kMinHeight;
    m_stagnationNote->setHidden(!full);
    // A short page: the finding keeps its line, the chart gives up what it needs.
    const int chart = full ? ChartPanel::kMinHeight
                           : std::clamp(room - rows.shortRow, kSmallestChart, ChartPanel::kMinHeight);
    if (m_chart->minimumHeight() != chart) m_chart->setMinimumHeight(chart);
}

LogMode LogPage::logMode() const {
    return fromIndex<LogMode>(m_modeBox->currentIndex());
}

QString LogPage::filter() const {
    return m_filterEdit->text().trimmed();
}

int LogPage::stagnationHours() const {
    return kStagnationChoices[std::clamp(m_stagnationBox->currentIndex(), 0, 2)];
}

void LogPage::setStagnationHours(int hours) {
    const auto* at = std::find(std::begin(kStagnationChoices), std::end(kStagnationChoices), hours);
    // Hours from elsewhere than the box (a hand-edited file) show as the nearest choice above.
    if (at == std::end(kStagnationChoices))
        at = std::lower_bound(std::begin(kStagnationChoices), std::end(kStagnationChoices) - 1, hours);
    m_stagnationBox->setCurrentIndex(int(at - std::begin(kStagnationChoices)));
}

void LogPage::showStagnation() {
    // Without a log the window's choices are not asked: the page shows this while it is built.
    if (!m_session.data.log) {
        m_stagnationLabel->setText(stagnationSummary(StagnationCheck(), stagnationHours()));
        m_stagnationLabel->setStyleSheet(QString());
        m_stagnationFinding.clear();
        return;
    }
    const ChartChoices c = m_choices();
    const int hours = c.hygiene.stagnationHours;
    const StagnationCheck st =
        checkStagnation(*m_session.data.log, c.hygiene.rinsePattern, hours, c.retrieval);
    m_stagnationLabel->setText(stagnationSummary(st, hours));
    m_stagnationLabel->setStyleSheet(st.finding() ? QStringLiteral("color: #b00000") : QString());
    m_stagnationFinding = st.finding() ? m_stagnationLabel->text() : QString();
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

void LogPage::showArchiveGaps(const QStringList& texts) {
    m_archiveGaps->setText(texts.join(QLatin1Char('\n')));
    m_archiveGaps->setVisible(!texts.isEmpty());
}

} // namespace zelk
