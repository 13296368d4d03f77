// Loads 20,000 log entries (200 pages) from the simulated controller on loopback with loadLog,
// against curl fetching the same 200 URLs over one keep-alive connection as the floor; then
// times the event filter and grouping over those 20,000 events.
// The simulator runs on a thread of its own, so loadLog and curl both meet a server that works
// beside them, as a real controller does.
// Run inside a network namespace with only loopback: unshare -n, ip link set lo up.
#include "core/errors.h"
#include "core/eval.h"
#include "net/client.h"
#include "tools/zelk-sim/simcontroller.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace zelk;

namespace {

constexpr int kEvents = 20000;
constexpr int kRuns = 7;

// CPU time of this thread: the machine is shared, so wall time alone says little about our code.
double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double g_loadCpu = 0;

// Runs f on the simulator's thread and waits for it.
QObject* g_simContext = nullptr;
void onSim(const std::function<void()>& f) {
    QMetaObject::invokeMethod(g_simContext, f, Qt::BlockingQueuedConnection);
}
qsizetype requestCount(sim::SimController& sim) {
    qsizetype n = 0;
    onSim([&] { n = sim.requestLog().size(); });
    return n;
}

double loadOnce(ControllerClient& http, Session& session, sim::SimController& sim) {
    onSim([&] { sim.clearRequestLog(); });
    QElapsedTimer t;
    t.start();
    const double c = cpuMs();
    loadLog(http, session, kEvents);
    g_loadCpu = cpuMs() - c;
    const double ms = t.nsecsElapsed() / 1e6;
    if (session.data.log->events.size() != size_t(kEvents) || requestCount(sim) != kEvents / 100) {
        std::fprintf(stderr, "loadLog lud %zu Einträge mit %lld Anfragen\n", session.data.log->events.size(),
                     static_cast<long long>(requestCount(sim)));
        std::exit(1);
    }
    return ms;
}

// One curl process, one keep-alive connection, 200 URLs.
double curlOnce(sim::SimController& sim) {
    QStringList args{QStringLiteral("-s"), QStringLiteral("--fail"), QStringLiteral("--noproxy"),
                     QStringLiteral("*")};
    for (int off = 0; off < kEvents; off += 100) {
        args << QStringLiteral("-o") << QStringLiteral("/dev/null")
             << QStringLiteral("http://%1/eventlog?off=%2&n=100").arg(sim.hostPort()).arg(off);
    }
    onSim([&] { sim.clearRequestLog(); });
    QProcess p;
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("curl"), args);
    if (!p.waitForStarted(5000)) {
        std::fprintf(stderr, "curl startet nicht (Debian-Paket curl)\n");
        std::exit(1);
    }
    loop.exec();
    const double ms = t.nsecsElapsed() / 1e6;
    if (p.exitCode() != 0 || requestCount(sim) != kEvents / 100) {
        std::fprintf(stderr, "curl: Exit-Code %d, %lld Anfragen\n", p.exitCode(),
                     static_cast<long long>(requestCount(sim)));
        std::exit(1);
    }
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    sim::SimOptions opts;
    opts.logSize = kEvents;
    QThread simThread;
    simThread.start();
    QObject context;
    context.moveToThread(&simThread);
    g_simContext = &context;
    sim::SimController* simPtr = nullptr;
    bool listening = false;
    onSim([&] {
        simPtr = new sim::SimController(opts);
        listening = simPtr->listen(QHostAddress::LocalHost, 0) != 0;
    });
    if (!listening) {
        std::fprintf(stderr, "Simulator lauscht nicht\n");
        return 1;
    }
    sim::SimController& sim = *simPtr;
    struct Stop {
        QThread& t;
        sim::SimController* s;
        ~Stop() {
            QMetaObject::invokeMethod(
                g_simContext, [this] { delete s; }, Qt::BlockingQueuedConnection);
            t.quit();
            t.wait();
        }
    } stop{simThread, simPtr};
    ControllerClient http;
    http.setProcessUserInput(false);
    Session session;
    session.host = sim.hostPort();

    try {
        // Warm-up: the sim builds its log, both sides open their first connections.
        loadOnce(http, session, sim);
        curlOnce(sim);
        std::vector<double> ours, floor, oursCpu;
        for (int i = 0; i < kRuns; ++i) {
            ours.push_back(loadOnce(http, session, sim));
            oursCpu.push_back(g_loadCpu);
            floor.push_back(curlOnce(sim));
        }
        const double o = median(ours), f = median(floor);
        std::printf("loadLog %d Einträge / %d Seiten: Median %.1f ms (min %.1f)\n", kEvents, kEvents / 100, o,
                    *std::min_element(ours.begin(), ours.end()));
        std::printf("  davon CPU des Client-Threads: Median %.1f ms\n", median(oursCpu));
        std::printf("curl, 200 URLs, keep-alive:      Median %.1f ms (min %.1f)\n", f,
                    *std::min_element(floor.begin(), floor.end()));
        std::printf("Verhältnis loadLog / curl: %.2f (Ziel <= 2)\n", o / f);

        // Filter and grouping as the log tab does it on every keystroke.
        const QStringList filters{QString(), QStringLiteral("spül"), QStringLiteral("netz*getr"),
                                  QStringLiteral("f?hler*[a-k]"), QStringLiteral("gibtsnicht")};
        for (const QString& filter : filters) {
            for (const LogMode mode : kLogModes) {
                std::vector<double> wall, cpu;
                size_t hits = 0;
                for (int i = 0; i < 41; ++i) {
                    QElapsedTimer t;
                    t.start();
                    const double c = cpuMs();
                    const auto view = getLogView(*session.data.log, filter);
                    const LogGroups g = getLogGroups(*session.data.log, mode, filter);
                    cpu.push_back(cpuMs() - c);
                    wall.push_back(t.nsecsElapsed() / 1e6);
                    hits = view.size();
                    if (g.vals.empty() && mode == LogMode::Hour) std::exit(1);
                }
                std::printf(
                    "getLogView + getLogGroups(%s, \"%s\"): Median %.2f ms (CPU %.2f ms, %zu Treffer)\n",
                    qPrintable(logModeKey(mode)), qPrintable(filter), median(wall), median(cpu), hits);
            }
        }
    } catch (const ZelkError& e) {
        std::fprintf(stderr, "Fehler: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
