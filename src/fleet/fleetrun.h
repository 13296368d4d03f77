#pragma once
// Loads the controllers of a plant list in the background ("Alle prüfen", text mode with many
// addresses): a few controllers at once, one request at a time per controller, each load
// summarised and its session dropped.
#include "check/controllercheck.h"
#include "core/hygiene.h"
#include "core/overview.h"
#include "core/session.h"
#include "net/client.h"
#include "net/loadsequence.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zelk {

// One load while its session still exists; given to FleetOptions::withSession on the worker
// thread that loaded it.
struct FleetLoad {
    int index = 0; // into the run's entries
    const Session& session;
    QDateTime retrieval;
    ControllerSummary& summary;
    QString web, firmware;    // the controller's versions where asked for and known
    QStringList archiveLines; // what the archive merge said (its text-mode lines or its error)
    QStringList lines;        // handed back with the result (the text mode's output)
};

struct FleetOptions {
    static constexpr int kParallel = 4; // small embedded devices: not more at once
    LoadChoices choices{RinsePeriod::Day, TempRange::Day, 1000};
    int parallel = kParallel;
    int timeoutMs = ControllerClient::kDefaultTimeoutMs;
    // Each load is merged into this archive; nothing when unset. Through writer, else through a
    // writer of the run's own.
    std::optional<ArchiveDestination> archive;
    ArchiveWriter* writer = nullptr;
    // Ask each controller's "/version" too (the report's header).
    bool versions = false;
    // The checks of a controller once its name is known; runs on a worker thread. Unset: the
    // settings remembered for it (einstellungen.json).
    std::function<HygieneSettings(const QString& name, const QString& host)> settings;
    // Runs on the worker thread after the summary was made and before the session is dropped.
    // A failure it throws marks the controller as failed, with its message.
    std::function<void(FleetLoad&)> withSession;
};

// Runs from the thread that owns it (the window's GUI thread, or the text mode's event loop),
// which it never blocks: loads run on worker threads, results come back as queued signals.
class FleetRun : public QObject {
    Q_OBJECT
public:
    explicit FleetRun(FleetOptions options = {}, QObject* parent = nullptr);
    // Stops a run that is still going and waits for its workers.
    ~FleetRun() override;
    FleetRun(const FleetRun&) = delete;
    FleetRun& operator=(const FleetRun&) = delete;

    // Starts checking entries; false (and nothing happens) while a run is going.
    bool start(const PlantList& entries);
    // Ends the run: requests under way are aborted, entries not started stay unchecked.
    // finished() follows once the workers have let go.
    void stop();
    bool isRunning() const { return m_running; }
    bool wasStopped() const { return m_stopped; }
    int total() const { return int(m_summaries.size()); }
    int done() const { return m_done; }
    // In the order of the entries; "nicht geprüft" until loaded.
    const FleetSummaries& summaries() const { return m_summaries; }

signals:
    void controllerStarted(int index);
    // A controller's load ended (loaded or failed); lines are what withSession handed back.
    void controllerDone(int index, const zelk::ControllerSummary& summary, const QStringList& lines);
    void progress(int done, int total);
    void finished();

private:
    struct Worker;
    void schedule();
    void check(Worker* w, int index, const PlantEntry& entry);
    void onLoaded(Worker* w, int index, const zelk::ControllerSummary& summary, const QStringList& lines,
                  bool aborted);
    void finish();

    FleetOptions m_options;
    std::unique_ptr<ArchiveWriter> m_ownWriter;
    std::vector<std::unique_ptr<Worker>> m_workers;
    PlantList m_entries;
    FleetSummaries m_summaries;
    std::vector<int> m_pending; // entry indexes not started, in order
    int m_done = 0;
    bool m_running = false;
    bool m_stopped = false;
};

// "Prüfe 12 von 50...": the controller being checked (one after those done) of all.
QString fleetProgressText(int done, int total);

// Runs the entries to the end on a local event loop; onDone sees each controller as it ends.
FleetSummaries
runFleet(const PlantList& entries, const FleetOptions& options,
         const std::function<void(int index, const ControllerSummary&, const QStringList&)>& onDone = {});

} // namespace zelk
