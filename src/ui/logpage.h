#pragma once
#include "charts/tabs.h"
#include "core/session.h"

#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QSplitter;
class QTreeView;

namespace zelk {

class ChartPanel;
class EventTableModel;

// The log tab: presentation, filter and log size above; the chart over the event list.
class LogPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxListRows = 5000;

    explicit LogPage(const Session& session, std::function<ChartChoices()> choices,
                     QWidget* parent = nullptr);

    LogMode logMode() const;
    // The filter text as the chart, the list and the CSV use it.
    QString filter() const;
    // How many events a load asks for.
    int maxEntries() const;
    ChartPanel* chart() const { return m_chart; }
    EventTableModel* model() const { return m_model; }
    // Refills the event list from the loaded log and the filter.
    void fillList();

    QComboBox* stagnationBox() const { return m_stagnationBox; }
    int stagnationHours() const;
    // The program's own selection (remembered settings): no stagnationPicked.
    void setStagnationHours(int hours);
    // The stagnation line from the loaded log and the window's checks.
    void showStagnation();
    // The stagnation line when it holds a finding; empty otherwise.
    const QString& stagnationFinding() const { return m_stagnationFinding; }

    // The archive's gaps in the period on screen, one text each, under the chart; none hides it.
    void showArchiveGaps(const QStringList& texts);
    QLabel* archiveGapLabel() const { return m_archiveGaps; }

    // The stagnation line in one row and the chart that much lower: the window's minimum size.
    QSize minimumSizeHint() const override;

signals:
    void stagnationPicked(int hours);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Presentation, filter and log size.
    QWidget* buildOptionBar();
    // The chart over the event list, with the list's notes above and below it.
    QWidget* buildChartAndList();
    // Stagnation: limit, longest pause and the note on what the log cannot see.
    QWidget* buildStagnationRow();
    // The stagnation line never gives way: below the height where the chart and the list keep
    // their minimum, the note under the line is hidden (it stays the line's tooltip) and the
    // chart gets lower, down to kSmallestChart.
    void fitStagnationRow();
    struct RowHeights {
        int fullRow = 0, shortRow = 0; // with and without the note
    };
    RowHeights stagnationRowHeights() const;
    int listMinimum() const;
    static constexpr int kSmallestChart = 80;

    const Session& m_session;
    std::function<ChartChoices()> m_choices;
    QComboBox* m_stagnationBox = nullptr;
    QLabel* m_stagnationLabel = nullptr;
    QString m_stagnationFinding;
    QLabel* m_stagnationNote = nullptr;
    QComboBox* m_modeBox = nullptr;
    QLineEdit* m_filterEdit = nullptr;
    QSpinBox* m_maxEntries = nullptr;
    ChartPanel* m_chart = nullptr;
    QTreeView* m_eventList = nullptr;
    EventTableModel* m_model = nullptr;
    QLabel* m_moreLabel = nullptr;
    QLabel* m_archiveGaps = nullptr;
    QWidget* m_bar = nullptr;
    QWidget* m_stagnationRow = nullptr;
    QSplitter* m_split = nullptr;
};

} // namespace zelk
