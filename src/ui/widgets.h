#pragma once
#include "charts/hits.h"
#include "core/session.h"
// Small building blocks of the main window: chart panel, grid lines.
#include "charts/tabs.h"

#include <QLabel>
#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>

namespace zelk {

// A white panel that the tab painter draws; hover texts come from the tab's hit regions.
class ChartPanel : public QWidget {
    Q_OBJECT
public:
    // Below this height a chart has no room for its axis labels and bars.
    static constexpr int kMinHeight = 160;

    ChartPanel(Tab tab, const Session& session, std::function<ChartChoices()> choices,
               QWidget* parent = nullptr);
    Tab tab() const { return m_tab; }
    // The hover regions of the last paint; tests may put their own.
    const QList<HitRegion>& hitRegions() const { return m_hits; }
    void setHitRegions(QList<HitRegion> hits) { m_hits = std::move(hits); }
    // What a screen reader says of the chart, worked out when asked, so it is never stale: its
    // title as the name; title, subtitle (with the check's line, "über 15,5 °C: 6 von 22 Werten")
    // or the empty state's text as the description.
    QString spokenName() const;
    QString spokenDescription() const;

signals:
    void hover(const QString& text);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    // The value beside the pointer, and the crosshair over a reading of the line chart.
    void showAt(const QPointF& pos);
    void hideValue();

    Tab m_tab;
    const Session& m_session;
    std::function<ChartChoices()> m_choices;
    QList<HitRegion> m_hits;
    QLabel* m_tip = nullptr; // "tip": the hover text beside the pointer
    qsizetype m_cross = -1;  // hit region under the crosshair
};

// Draws thin grid lines around each cell, like a details list with grid lines.
class GridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override;
};

// The grid with rows high enough for the dots of capital umlauts ("Ü", "Ö"), which stand above the
// font's ascent and were cut by the row above.
class RoomyGridDelegate : public GridDelegate {
public:
    using GridDelegate::GridDelegate;
    QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* opt, const QModelIndex& index) const override;
};

} // namespace zelk
