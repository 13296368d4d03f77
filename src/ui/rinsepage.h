#pragma once
#include "charts/tabs.h"
#include "core/session.h"

#include <QWidget>
#include <functional>

class QComboBox;

namespace zelk {

class ChartPanel;

// The rinse statistics tab: period and metric above the chart.
class RinsePage : public QWidget {
    Q_OBJECT
public:
    explicit RinsePage(const Session& session, std::function<ChartChoices()> choices,
                       QWidget* parent = nullptr);

    QComboBox* periodBox() const { return m_periodBox; }
    RinsePeriod period() const;
    // The program's own selection: no periodPicked.
    void setPeriod(RinsePeriod period);
    RinseMetric rinseMetric() const;
    ChartPanel* chart() const { return m_chart; }

signals:
    // The user picked a period (the program's own selections do not count).
    void periodPicked(RinsePeriod period);

private:
    QComboBox* m_periodBox = nullptr;
    QComboBox* m_metricBox = nullptr;
    ChartPanel* m_chart = nullptr;
};

} // namespace zelk
