#pragma once
// What the window tests share: a named control of a window, a label's text, a saved file's bytes.
#include "support/readall.h"

#include <QByteArray>
#include <QLabel>
#include <QString>
#include <QWidget>

namespace zelk::test {

// The control of that object name; the test program stops when there is none (a renamed control
// would otherwise pass checks on nothing).
template <class T> T* child(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    if (!c) qFatal("no control %s", name);
    return c;
}

// The text of the label of that object name.
inline QString text(QWidget* w, const char* name) {
    return child<QLabel>(w, name)->text();
}

// The whole file, or nothing when it cannot be read.
inline QByteArray fileBytes(const QString& path) {
    return readAll(path);
}

} // namespace zelk::test
