#pragma once
// The window's status strip `status`: the status line `sl` and the chart's hover text `sh`.
#include <QStatusBar>

class QLabel;

namespace zelk {

class StatusStrip : public QStatusBar {
    Q_OBJECT
public:
    StatusStrip();
    QLabel* statusLabel() const { return m_statusLabel; }
    QLabel* hoverLabel() const { return m_hoverLabel; }

    void setStatus(const QString& text);
    // A status the user must notice: in red, the whole text as its tooltip.
    void setAlert(const QString& text);
    void setStatusToolTip(const QString& text);

private:
    QLabel* m_statusLabel = nullptr;
    QLabel* m_hoverLabel = nullptr;
};

} // namespace zelk
