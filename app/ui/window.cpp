/*
 * Shows an empty 1100 by 800 top-level widget titled "Zelk-Statistik", runs the event loop and
 * returns 0.
 */
#include "app/ui/window.h"

#include <QApplication>
#include <QWidget>

namespace zelk {

int runWindow(const Params& p) {
    Q_UNUSED(p);
    QWidget w;
    w.setWindowTitle(QStringLiteral("Zelk-Statistik"));
    w.resize(1100, 800);
    w.show();
    return QApplication::exec() == 0 ? 0 : 0;
}

} // namespace zelk
