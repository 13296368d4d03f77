// Measures what a user feels in the window: one keystroke in the log filter with 20,000
// events loaded (log chart repaint + event list refill), a tab switch, and the start-up
// to the first painted window. Run with QT_QPA_PLATFORM=offscreen or under Xvfb.
#include "charts/logo.h"
#include "charts/palette.h"
#include "net/client.h"
#include "ui/logpage.h"
#include "ui/widgets.h"
#include "ui/window.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabWidget>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace zelk;

namespace {

QElapsedTimer g_sinceStart;

struct FirstPaint : QObject {
    qint64 at = -1;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && at < 0) at = g_sinceStart.nsecsElapsed();
        return false;
    }
};

void report(const char* what, std::vector<qint64> ns) {
    std::sort(ns.begin(), ns.end());
    const auto ms = [](qint64 v) { return double(v) / 1e6; };
    std::printf("%-34s n=%3zu  median %7.2f ms  p95 %7.2f ms  max %7.2f ms\n", what, ns.size(),
                ms(ns[ns.size() / 2]), ms(ns[std::min(ns.size() - 1, ns.size() * 95 / 100)]), ms(ns.back()));
}

void fillLog(Session& session, int n) {
    static const char* const texts[] = {"Spülung gestartet (manuell)",
                                        "Spülung beendet, Dauer %1 s",
                                        "Temperatur zu hoch: %1 °C",
                                        "Netzwerk verbunden",
                                        "Störung Ventil %1",
                                        "Zeit synchronisiert",
                                        "Neustart"};
    LogRecord log;
    log.total = n;
    log.events.reserve(size_t(n));
    QDateTime t(QDate(2024, 5, 1), QTime(14, 0));
    for (int i = 0; i < n; ++i) {
        t = t.addSecs(-(137 + (i * 7919) % 3600));
        QString text = QString::fromUtf8(texts[i % 7]);
        if (text.contains(QLatin1String("%1"))) text = text.arg(i % 97);
        log.events.push_back(makeEvent(t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), text));
    }
    session.data.log = std::move(log);
}

} // namespace

int main(int argc, char** argv) {
    g_sinceStart.start();
    QApplication app(argc, argv);
    createPalette();
    loadLogo();
    Params p;
    p.Netz = QStringLiteral("127.0.0.1/30");
    ControllerClient http;
    MainWindow w(p, http);
    w.setAutoStart(false);
    FirstPaint fp;
    ChartPanel* pnS = w.findChild<ChartPanel*>(QStringLiteral("pnS"));
    pnS->installEventFilter(&fp);
    w.start();
    while (fp.at < 0 && g_sinceStart.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::printf("start-up to first painted window   %7.2f ms (goal < 500 ms)\n", double(fp.at) / 1e6);

    fillLog(w.session(), 20000);
    w.refreshAll();
    auto* tabs = w.findChild<QTabWidget*>(QStringLiteral("tabs"));
    auto* filter = w.findChild<QLineEdit*>(QStringLiteral("tbFilter"));
    auto* pnL = w.findChild<ChartPanel*>(QStringLiteral("pnL"));
    auto* lv = w.findChild<QTreeView*>(QStringLiteral("lv"));
    tabs->setCurrentIndex(2);
    QCoreApplication::processEvents();

    // One keystroke: the key event (filter text changes, list refills) and the repaints it causes.
    const auto key = [&](int k, const QString& t) {
        QElapsedTimer e;
        e.start();
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, t);
        QApplication::sendEvent(filter, &press);
        pnL->repaint();
        lv->viewport()->repaint();
        return e.nsecsElapsed();
    };
    for (int mode = 0; mode < 3; ++mode) {
        w.findChild<QWidget*>(QStringLiteral("cbLogMode"))->setProperty("currentIndex", mode);
        std::vector<qint64> ks;
        for (int round = 0; round < 6; ++round) {
            for (QChar c : QStringLiteral("ventil"))
                ks.push_back(key(0, QString(c)));
            for (int i = 0; i < 6; ++i)
                ks.push_back(key(Qt::Key_Backspace, QString()));
        }
        const char* names[] = {"keystroke, mode Nach Ereignisart", "keystroke, mode Pro Tag",
                               "keystroke, mode Nach Uhrzeit"};
        report(names[mode], ks);
    }
    std::printf("  (event list rows without filter: %d)\n", lv->model()->rowCount());

    // The two halves of a keystroke, for the filter "v" (most events match).
    filter->setText(QStringLiteral("v"));
    std::vector<qint64> list, chart;
    for (int i = 0; i < 40; ++i) {
        QElapsedTimer e;
        e.start();
        w.logPage()->fillList();
        lv->viewport()->repaint();
        list.push_back(e.nsecsElapsed());
        e.restart();
        pnL->repaint();
        chart.push_back(e.nsecsElapsed());
    }
    report("  event list refill + paint", list);
    report("  log chart repaint", chart);
    filter->clear();

    std::vector<qint64> sw;
    for (int i = 0; i < 30; ++i) {
        QElapsedTimer e;
        e.start();
        tabs->setCurrentIndex((tabs->currentIndex() + 1) % 3);
        tabs->currentWidget()->repaint();
        sw.push_back(e.nsecsElapsed());
    }
    report("tab switch", sw);
    return 0;
}
