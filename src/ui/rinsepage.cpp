/*
 * Builds the rinse tab: an option bar with a period box and a metric box, above a ChartPanel that
 * stackPage places below the bar. Only a period picked by the user leaves the page, as
 * periodPicked. A metric change just repaints the chart.
 */
#include "ui/rinsepage.h"

#include "ui/controls.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QLabel>

namespace zelk {

RinsePage::RinsePage(const Session& session, std::function<ChartChoices()> choices, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("tpS"));
    QWidget* bar = optionBar(QStringLiteral("optS"));
    QLabel* periodLabel = autoLabel(QStringLiteral("l1"), QStringLiteral("Zeitraum:"), 8, 10, bar);
    m_periodBox = choice(QStringLiteral("cbSMode"),
                         {QStringLiteral("Stunden (24 Std)"), QStringLiteral("Tage (30 Tage)"),
                          QStringLiteral("Monate (12 Mon)"), QStringLiteral("Jahre (5 Jahre)")},
                         70, 6, 150, bar);
    // The period box starts on the second entry, "Tage (30 Tage)".
    m_periodBox->setCurrentIndex(1);
    labelFor(periodLabel, m_periodBox);
    QLabel* metricLabel = autoLabel(QStringLiteral("l2"), QStringLiteral("Anzeige:"), 240, 10, bar);
    m_metricBox = choice(QStringLiteral("cbMetric"),
                         {QStringLiteral("Anzahl Spülungen"), QStringLiteral("Dauer (Sekunden)"),
                          QStringLiteral("Dauer (Minuten)")},
                         300, 6, 150, bar);
    labelFor(metricLabel, m_metricBox);
    m_chart = new ChartPanel(Tab::Rinse, session, std::move(choices));
    stackPage(this, bar, m_chart);

    // Only a user's pick reloads; the program's own selections (file import) do not.
    connect(m_periodBox, &QComboBox::activated, this,
            [this](int i) { emit periodPicked(fromIndex<RinsePeriod>(i)); });
    // The metric has no signal of its own. currentIndexChanged repaints the chart on every change,
    // including changes made by the program.
    connect(m_metricBox, &QComboBox::currentIndexChanged, m_chart, qOverload<>(&QWidget::update));
}

// The box entries must keep RinsePeriod's order for fromIndex and toIndex to map each index to its
// period.
RinsePeriod RinsePage::period() const {
    return fromIndex<RinsePeriod>(m_periodBox->currentIndex());
}

void RinsePage::setPeriod(RinsePeriod period) {
    m_periodBox->setCurrentIndex(toIndex(period));
}

RinseMetric RinsePage::rinseMetric() const {
    return fromIndex<RinseMetric>(m_metricBox->currentIndex());
}

} // namespace zelk
