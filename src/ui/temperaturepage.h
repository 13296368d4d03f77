#pragma once
#include "charts/tabs.h"
#include "core/hygiene.h"
#include "core/session.h"

#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;

namespace zelk {

class ChartPanel;

// The temperature statistics tab: range and limit above the chart.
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

    QComboBox* limitBox() const { return m_limitBox; }
    const TempLimit& limit() const { return m_limit; }
    // The program's own selection (remembered settings): no limitPicked.
    void setLimit(const TempLimit& limit);
    // Asks for the custom range; nothing when cancelled.
    void setCustomLimitAsker(std::function<std::optional<TempLimit>(const TempLimit&)> ask) {
        m_askCustom = std::move(ask);
    }

signals:
    // The user picked a range (the program's own selections do not count).
    void rangePicked(TempRange range);
    // The user picked a limit, or entered a custom range.
    void limitPicked(const TempLimit& limit);

private:
    void pickLimit(int index);
    void showLimitBounds();

    QComboBox* m_rangeBox = nullptr;
    QComboBox* m_limitBox = nullptr;
    TempLimit m_limit;
    std::function<std::optional<TempLimit>(const TempLimit&)> m_askCustom;
    ChartPanel* m_chart = nullptr;
};

} // namespace zelk
