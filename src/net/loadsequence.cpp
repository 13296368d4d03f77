/*
 * Runs connect, rinse, temperature and log loading in a fixed order against one controller,
 * announcing each step to the observer's optional hooks before it starts; an exception from any
 * step ends the run.
 */
#include "net/loadsequence.h"

namespace zelk {

QString loadAll(ControllerClient& client, Session& session, const QString& address,
                const LoadChoices& choices, const LoadObserver& observer) {
    const auto step = [&](LoadStep s) {
        if (observer.stepStarts) observer.stepStarts(s);
    };
    step(LoadStep::Connect);
    QString name = connectHost(client, session, address);
    if (observer.connected) observer.connected(name);
    step(LoadStep::Rinse);
    loadSpuel(client, session, choices.rinsePeriod);
    step(LoadStep::Temperature);
    loadTemp(client, session, choices.tempRange);
    step(LoadStep::Log);
    loadLog(client, session, choices.maxLog, observer.logProgress);
    return name;
}

} // namespace zelk
