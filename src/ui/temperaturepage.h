#pragma once
#include "charts/tabs.h"
#include "core/session.h"

#include <QWidget>
#include <functional>

class QComboBox;

namespace zelk {

class ChartPanel;

// The temperature statistics tab: range above the chart.
class TemperaturePage : public QWidget {
    Q_OBJECT
public:
    explicit TemperaturePage(const Session& session, std::function<ChartChoices()> choices,
                             QWidget* parent = nullptr);

    QComboBox* rangeBox() const { return m_rangeBox; }
    TempRange range() const;
    // The program's own selection: no rangePicked.
    void setRange(TempRange range);
    ChartPanel* chart() const { return m_chart; }

signals:
    // The user picked a range (the program's own selections do not count).
    void rangePicked(TempRange range);

private:
    QComboBox* m_rangeBox = nullptr;
    ChartPanel* m_chart = nullptr;
};

} // namespace zelk
