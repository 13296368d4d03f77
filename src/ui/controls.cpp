#include "ui/controls.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelk {

QLabel* autoLabel(const QString& name, const QString& text, int x, int y, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->move(x, y);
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
    c->setGeometry(x, y, w, c->sizeHint().height());
    return c;
}

QWidget* optionBar(const QString& name) {
    auto* w = new QWidget;
    w->setObjectName(name);
    w->setFixedHeight(36);
    return w;
}

void stackPage(QWidget* page, QWidget* bar, QWidget* content) {
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(bar);
    v->addWidget(content, 1);
}

} // namespace zelk
