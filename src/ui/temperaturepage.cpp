#include "ui/temperaturepage.h"

#include "ui/controls.h"
#include "ui/widgets.h"

#include <QComboBox>

namespace zelk {

TemperaturePage::TemperaturePage(const Session& session, std::function<ChartChoices()> choices,
                                 QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("tpT"));
    QWidget* bar = optionBar(QStringLiteral("optT"));
    autoLabel(QStringLiteral("l3"), QStringLiteral("Zeitraum:"), 8, 10, bar);
    m_rangeBox = choice(QStringLiteral("cbTRange"),
                        {QStringLiteral("24 Stunden"), QStringLiteral("7 Tage"), QStringLiteral("30 Tage"),
                         QStringLiteral("1 Jahr"), QStringLiteral("Alles")},
                        70, 6, 150, bar);
    m_chart = new ChartPanel(Tab::Temperature, session, std::move(choices));
    stackPage(this, bar, m_chart);

    connect(m_rangeBox, &QComboBox::activated, this,
            [this](int i) { emit rangePicked(fromIndex<TempRange>(i)); });
}

TempRange TemperaturePage::range() const {
    return fromIndex<TempRange>(m_rangeBox->currentIndex());
}

void TemperaturePage::setRange(TempRange range) {
    m_rangeBox->setCurrentIndex(toIndex(range));
}

} // namespace zelk
