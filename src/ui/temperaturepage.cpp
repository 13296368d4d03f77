/*
 * Builds the temperature tab: a range box and a limit box above a ChartPanel. A range picked by
 * the user goes out as rangePicked. A limit pick goes through pickLimit, which asks through
 * m_askCustom for the custom entry and puts the box back on cancel. setLimit is the program's path
 * and sends no signal. Both paths refresh the custom entry's text and repaint the chart.
 */
#include "ui/temperaturepage.h"

#include "ui/controls.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QLabel>

namespace zelk {

TemperaturePage::TemperaturePage(const Session& session, std::function<ChartChoices()> choices,
                                 QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("tpT"));
    QWidget* bar = optionBar(QStringLiteral("optT"));
    QLabel* rangeLabel = autoLabel(QStringLiteral("l3"), QStringLiteral("Zeitraum:"), 8, 10, bar);
    m_rangeBox = choice(QStringLiteral("cbTRange"),
                        {QStringLiteral("24 Stunden"), QStringLiteral("7 Tage"), QStringLiteral("30 Tage"),
                         QStringLiteral("1 Jahr"), QStringLiteral("Alles")},
                        70, 6, 150, bar);
    labelFor(rangeLabel, m_rangeBox);
    QLabel* limitLabel = autoLabel(QStringLiteral("l3b"), QStringLiteral("Grenzwert:"), 240, 10, bar);
    QStringList limits;
    // The box gets one entry per LimitKind in enum order, so a box index converts straight to a
    // LimitKind and back.
    for (int i = 0; i < kValueCount<LimitKind>; ++i)
        limits << limitChoiceText(LimitKind(i));
    m_limitBox = choice(QStringLiteral("cbLimit"), limits, 310, 6, 210, bar);
    labelFor(limitLabel, m_limitBox);
    m_chart = new ChartPanel(Tab::Temperature, session, std::move(choices));
    stackPage(this, bar, m_chart);

    connect(m_rangeBox, &QComboBox::activated, this,
            [this](int i) { emit rangePicked(fromIndex<TempRange>(i)); });
    connect(m_limitBox, &QComboBox::activated, this, &TemperaturePage::pickLimit);
}

void TemperaturePage::pickLimit(int index) {
    const auto kind = LimitKind(index);
    // Kinds other than custom carry no bounds, so both bound members stay default-constructed.
    TempLimit next{kind, {}, {}};
    if (kind == LimitKind::Custom) {
        // With no asker set, choosing the custom entry behaves like a cancel.
        const std::optional<TempLimit> asked = m_askCustom ? m_askCustom(m_limit) : std::nullopt;
        if (!asked) {
            // Cancelled: the box names the limit the chart still shows.
            m_limitBox->setCurrentIndex(int(m_limit.kind));
            return;
        }
        next = *asked;
    }
    m_limit = next;
    showLimitBounds();
    m_chart->update();
    emit limitPicked(m_limit);
}

void TemperaturePage::setLimit(const TempLimit& limit) {
    m_limit = limit;
    // setCurrentIndex does not fire activated, so this does not re-enter pickLimit or emit
    // limitPicked.
    m_limitBox->setCurrentIndex(int(limit.kind));
    showLimitBounds();
    m_chart->update();
}

void TemperaturePage::showLimitBounds() {
    // The own range's entry names its bounds while it is the one chosen.
    const int custom = int(LimitKind::Custom);
    // While custom is chosen, its entry shows limitChoiceText(m_limit) with the bounds. Once
    // another kind is chosen, the entry goes back to the plain custom title.
    m_limitBox->setItemText(custom, m_limit.kind == LimitKind::Custom ? limitChoiceText(m_limit)
                                                                      : limitChoiceText(LimitKind::Custom));
}

TempRange TemperaturePage::range() const {
    return fromIndex<TempRange>(m_rangeBox->currentIndex());
}

void TemperaturePage::setRange(TempRange range) {
    m_rangeBox->setCurrentIndex(toIndex(range));
}

} // namespace zelk
