#include "ui/statusstrip.h"

#include <QApplication>
#include <QLabel>

namespace zelk {

StatusStrip::StatusStrip() {
    setObjectName(QStringLiteral("status"));
    // The status strip keeps the platform's font, not the window's.
    setFont(QApplication::font());
    m_statusLabel = new QLabel(QStringLiteral("Bereit."));
    m_statusLabel->setObjectName(QStringLiteral("sl"));
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_statusLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A long text (an archive's gap, an error) is cut, never widens the window; its tooltip has it all.
    m_statusLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_hoverLabel = new QLabel;
    m_hoverLabel->setObjectName(QStringLiteral("sh"));
    m_hoverLabel->setTextFormat(Qt::PlainText);
    addWidget(m_statusLabel, 1);
    addPermanentWidget(m_hoverLabel);
}

void StatusStrip::setStatus(const QString& text) {
    m_statusLabel->setStyleSheet(QString());
    m_statusLabel->setToolTip(QString());
    m_statusLabel->setText(text);
}

void StatusStrip::setAlert(const QString& text) {
    m_statusLabel->setText(text.section(QLatin1Char('\n'), 0, 0));
    m_statusLabel->setStyleSheet(QStringLiteral("color: #b00000"));
    // Escaped inside a paragraph: names and paths show as they are.
    m_statusLabel->setToolTip(
        QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(text.toHtmlEscaped()));
}

void StatusStrip::setStatusToolTip(const QString& text) {
    m_statusLabel->setToolTip(text);
}

} // namespace zelk
