#pragma once
// Builders for the fixed-position controls that the window's parts are laid out with.
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

namespace zelk {

// Plain-text label at (x, y), as wide as its text.
QLabel* autoLabel(const QString& name, const QString& text, int x, int y, QWidget* parent);
QPushButton* button(const QString& name, const QString& text, int x, int y, int w, int h, QWidget* parent);
// Fixed-choice combo box at (x, y) with the font's height.
QComboBox* choice(const QString& name, const QStringList& items, int x, int y, int w, QWidget* parent);
// The strip of choices above a tab's chart.
QWidget* optionBar(const QString& name);
// Bar above, content below, no margins: the layout of every tab.
void stackPage(QWidget* page, QWidget* bar, QWidget* content);

} // namespace zelk
