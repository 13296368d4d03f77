/*
 * Builds the window's fixed-position widgets. Each builder creates a Qt control on the given
 * parent, gives it an object name for lookup and places it at absolute coordinates, so the caller
 * writes no layout code. labelFor ties a label to its field for keyboard and screen-reader use.
 * GripSplitter swaps in GripHandle, which paints its own handle, and stackPage gives every tab the
 * same bar-over-content layout.
 */
#include "ui/controls.h"

#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelk {

QLabel* autoLabel(const QString& name, const QString& text, int x, int y, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->move(x, y);
    // Sized only after the text is set, so the width follows the text.
    l->adjustSize();
    return l;
}

QPushButton* button(const QString& name, const QString& text, int x, int y, int w, int h, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setGeometry(x, y, w, h);
    return b;
}

QComboBox* choice(const QString& name, const QStringList& items, int x, int y, int w, QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->addItems(items);
    // Only the width is fixed; the height comes from the combo box's own size hint, which follows
    // the font.
    c->setGeometry(x, y, w, c->sizeHint().height());
    return c;
}

void labelFor(QLabel* label, QWidget* field) {
    label->setBuddy(field);
    // The shortcut ampersand and a trailing colon are stripped: "&Netzwerk:" gives the accessible
    // name "Netzwerk".
    QString name = label->text().remove(QLatin1Char('&')).trimmed();
    if (name.endsWith(QLatin1Char(':'))) name.chop(1);
    field->setAccessibleName(name);
}

QWidget* optionBar(const QString& name) {
    auto* w = new QWidget;
    w->setObjectName(name);
    w->setFixedHeight(36);
    return w;
}

namespace {
class GripHandle : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRect r = rect();
        const QColor line = palette().color(QPalette::Mid);
        const bool across = orientation() == Qt::Vertical; // the handle lies across a vertical split
        p.fillRect(r, palette().color(QPalette::Button));
        p.setPen(line);
        if (across) {
            p.drawLine(r.left(), r.top(), r.right(), r.top());
            p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        } else {
            p.drawLine(r.left(), r.top(), r.left(), r.bottom());
            p.drawLine(r.right(), r.top(), r.right(), r.bottom());
        }
        p.setPen(Qt::NoPen);
        p.setBrush(palette().color(QPalette::Dark));
        const QPoint c = r.center();
        // Five dots 5 pixels apart along the handle, at offsets -10, -5, 0, 5 and 10 from the
        // centre.
        for (int i = -2; i <= 2; ++i) {
            const QPoint at = across ? QPoint(c.x() + i * 5, c.y()) : QPoint(c.x(), c.y() + i * 5);
            p.drawEllipse(at, 1, 1);
        }
    }
};
} // namespace

GripSplitter::GripSplitter(Qt::Orientation o, QWidget* parent) : QSplitter(o, parent) {
    // Seven pixels give GripHandle room for its two groove lines and the dots between them.
    setHandleWidth(7);
}

QSplitterHandle* GripSplitter::createHandle() {
    // QSplitter calls this for each new handle; the handle takes the splitter's current
    // orientation.
    return new GripHandle(orientation(), this);
}

void stackPage(QWidget* page, QWidget* bar, QWidget* content) {
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(bar);
    // Stretch 1 gives the content all the height the bar does not take.
    v->addWidget(content, 1);
}

} // namespace zelk
