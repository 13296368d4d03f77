#pragma once
// Shared state of one run. Everything lives on the application's one thread.
#include "core/dataset.h"
#include <QHash>
#include <QList>
#include <QLocale>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace zelk {

class ControllerClient; // app/data/client.h

// One hover rectangle of a chart and its text.
struct HitRegion {
    QRectF R;
    QString T;
};

struct AppState {
    bool Con = false;            // text mode: waits process nothing but the network
    QLocale inv = QLocale::c();
    QLocale de = QLocale(QLocale::German, QLocale::Germany);
    QString ZelkHost;
    QString Name;
    bool Busy = false;
    bool Scanning = false;
    bool Cancel = false;
    // Set when the window closes while a wait runs: every wait ends at once.
    bool Quitting = false;
    DataSet Data;
    QHash<QString, QList<HitRegion>> Hits{{QStringLiteral("spuel"), {}}, {QStringLiteral("temp"), {}}, {QStringLiteral("log"), {}}};
    ControllerClient* Http = nullptr;
};

// The one shared state of the process.
AppState& st();
// Back to the start values (tests and start-up); keeps Http.
void resetState();

// The user's current culture: numbers that the text mode prints and the rinse CSV columns.
QLocale userLocale();

} // namespace zelk
