#pragma once
// Loading everything from one controller: connect, rinse statistics, temperatures, log.
#include "core/session.h"
#include "net/client.h"
#include <QString>
#include <functional>

namespace zelk {

struct LoadChoices {
    RinsePeriod rinsePeriod = RinsePeriod::Day;
    TempRange tempRange = TempRange::Day;
    int maxLog = 0; // at most this many log events
};

enum class LoadStep { Connect, Rinse, Temperature, Log };

// Hooks of the caller; each may be left empty.
struct LoadObserver {
    std::function<void(LoadStep)> stepStarts;
    // The controller answered with its name; session.host and session.name are set.
    std::function<void(const QString& name)> connected;
    std::function<void(int received, int count)> logProgress;
};

// Connects to address and loads the three records into the session, in this order. A failing
// step throws and leaves what the steps before it loaded. Returns the controller's name.
QString loadAll(ControllerClient& client, Session& session, const QString& address,
                const LoadChoices& choices, const LoadObserver& observer = {});

} // namespace zelk
