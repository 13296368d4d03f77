#pragma once
// Builders for the fixed-position controls that the window's parts are laid out with.
#include <QString>
#include <QStringList>

#include <QSplitter>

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
// The label beside a field names it: a screen reader reads the label's text (without its colon)
// as the field's name, and the label's shortcut letter, if any, moves to the field.
void labelFor(QLabel* label, QWidget* field);
// The strip of choices above a tab's chart.
QWidget* optionBar(const QString& name);
// A splitter whose handle shows where to grab it: a groove with a grip in the middle (the
// platform styles draw nothing there).
class GripSplitter : public QSplitter {
public:
    explicit GripSplitter(Qt::Orientation o, QWidget* parent = nullptr);

protected:
    QSplitterHandle* createHandle() override;
};

// Bar above, content below, no margins: the layout of every tab.
void stackPage(QWidget* page, QWidget* bar, QWidget* content);

} // namespace zelk
