#pragma once
// State of the window, shared by its parts until each part holds its own. Everything lives on
// the application's one thread.
#include "charts/hits.h"
#include "core/session.h"
#include "discovery/scan.h"
#include <QHash>
#include <QList>
#include <QString>

namespace zelk {

class ControllerClient;

struct AppState {
    AppState() = default;
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    Session session;
    ScanControl scan;
    // The window's former names for the parts above.
    QString& ZelkHost = session.host;
    QString& Name = session.name;
    DataSet& Data = session.data;
    bool& Cancel = scan.cancel;
    // Set when the window closes while a wait runs: every wait ends at once.
    bool& Quitting = scan.quitting;
    bool Busy = false;
    bool Scanning = false;
    QHash<QString, QList<HitRegion>> Hits{{QStringLiteral("spuel"), {}}, {QStringLiteral("temp"), {}}, {QStringLiteral("log"), {}}};
    ControllerClient* Http = nullptr;
};

// The one shared state of the window.
AppState& st();
// Back to the start values (tests); keeps Http and lets it send again.
void resetState();

} // namespace zelk
