// Checking 50 simulated controllers that each answer every request after 200 ms: the runner as
// the window uses it and the text mode (a separate process, as a script runs it) against the
// floor of ceil(50 / 4) x one controller's load time, measured here with the same runner; and
// the peak memory of the 50 against one.
// The simulators run on a thread of their own, on 127.0.0.10 ... 127.0.0.59.
// Run inside a network namespace with only loopback: unshare -rn, ip link set lo up.
#include "fleet/fleetrun.h"
#include "tools/zelk-sim/simcontroller.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

using namespace zelk;

namespace {

constexpr int kControllers = 50;
constexpr int kDelayMs = 200;
constexpr int kMaxLog = 1000;

// A field of /proc/<pid>/status in kB ("VmHWM", "VmRSS"); -1 when unreadable.
long statusKb(const QString& pid, const char* field) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith(field)) return l.mid(qstrlen(field) + 1).trimmed().split(' ').first().toLong();
    return -1;
}

// Resets the peak of this process to its present size (Linux 4.0 and later).
void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

struct Sims {
    QThread thread;
    QObject context;
    std::vector<std::unique_ptr<sim::SimController>> sims;
    PlantList entries;
    void onThread(const std::function<void()>& f) {
        QMetaObject::invokeMethod(&context, f, Qt::BlockingQueuedConnection);
    }
    Sims() {
        thread.start();
        context.moveToThread(&thread);
        onThread([this] {
            for (int i = 0; i < kControllers; ++i) {
                sim::SimOptions o;
                o.name = QStringLiteral("Anlage %1").arg(i + 1, 2, 10, QLatin1Char('0'));
                o.now = QDateTime::currentDateTime();
                o.faults.delayAllMs = kDelayMs;
                auto s = std::make_unique<sim::SimController>(o);
                if (!s->listen(QHostAddress(QStringLiteral("127.0.0.%1").arg(10 + i)), 0)) {
                    std::fprintf(stderr, "127.0.0.%d: kein Port\n", 10 + i);
                    std::exit(2);
                }
                entries << PlantEntry{QString(), s->hostPort(), QString()};
                sims.push_back(std::move(s));
            }
        });
    }
    ~Sims() {
        onThread([this] { sims.clear(); });
        thread.quit();
        thread.wait();
    }
    int requests() {
        int n = 0;
        onThread([this, &n] {
            for (auto& s : sims)
                n += int(s->requestLog().size());
        });
        return n;
    }
};

FleetOptions options() {
    FleetOptions o;
    o.choices.maxLog = kMaxLog;
    o.settings = [](const QString&, const QString&) { return HygieneSettings(); };
    return o;
}

// The runner from this thread's event loop, as the window drives it; milliseconds.
double runnerMs(const PlantList& entries, int* failed) {
    QElapsedTimer t;
    t.start();
    const FleetSummaries list = runFleet(entries, options());
    const double ms = double(t.elapsed());
    *failed = 0;
    for (const ControllerSummary& s : list)
        if (s.status == FleetStatus::Error) ++*failed;
    return ms;
}

// The text mode over all controllers; its peak memory polled from /proc while it runs.
double textModeMs(const QStringList& addresses, const QString& out, int* rc, long* peakKb) {
    QProcess p;
    QStringList args{"-Konsole", "-Adresse", addresses.join(','), "-MaxLog", QString::number(kMaxLog)};
    if (!out.isEmpty()) args << "-Ausgabe" << out;
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer poll;
    *peakKb = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (p.processId() > 0)
            *peakKb = std::max(*peakKb, statusKb(QString::number(p.processId()), "VmHWM:"));
    });
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral(ZELK_APP), args);
    poll.start(50);
    loop.exec();
    const double ms = double(t.elapsed());
    *rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Sims sims;
    const QString self = QStringLiteral("self");
    int failed = 0;

    // One controller, twice: the first warms up the simulator's log.
    runnerMs(sims.entries.mid(0, 1), &failed);
    const long baseKb = statusKb(self, "VmRSS:");
    resetPeak();
    const int before = sims.requests();
    const double one = runnerMs(sims.entries.mid(1, 1), &failed);
    const int perController = sims.requests() - before;
    const long peakOneKb = statusKb(self, "VmHWM:");
    const double floor = std::ceil(kControllers / double(FleetOptions::kParallel)) * one;
    std::printf("Eine Steuerung: %.0f ms (%d Anfragen zu je %d ms), Fehler %d\n", one, perController,
                kDelayMs, failed);
    std::printf("Untergrenze: ceil(%d/%d) x %.0f ms = %.0f ms; erlaubt 1,25 x = %.0f ms\n", kControllers,
                FleetOptions::kParallel, one, floor, 1.25 * floor);

    resetPeak();
    const double all = runnerMs(sims.entries, &failed);
    const long peakAllKb = statusKb(self, "VmHWM:");
    std::printf("Runner, %d Steuerungen: %.0f ms = %.3f x Untergrenze, Fehler %d\n", kControllers, all,
                all / floor, failed);
    std::printf("Speicher (Spitze, RSS): vor dem Lauf %ld kB; eine Steuerung %ld kB; %d Steuerungen %ld kB; "
                "Zuwachs %.1f MB\n",
                baseKb, peakOneKb, kControllers, peakAllKb, (peakAllKb - peakOneKb) / 1024.0);

    QStringList addresses;
    for (const PlantEntry& e : sims.entries)
        addresses << e.address;
    int rc = 0;
    long oneKb = 0, allKb = 0;
    const double textOne = textModeMs(addresses.mid(0, 2), QString(), &rc, &oneKb);
    std::printf("Textmodus, 2 Steuerungen: %.0f ms, Exit-Code %d, Spitze %ld kB\n", textOne, rc, oneKb);
    const double text = textModeMs(addresses, QString(), &rc, &allKb);
    std::printf("Textmodus, %d Steuerungen: %.0f ms = %.3f x Untergrenze, Exit-Code %d, Spitze %ld kB "
                "(Zuwachs gegen 2: %.1f MB)\n",
                kControllers, text, text / floor, rc, allKb, (allKb - oneKb) / 1024.0);
    QTemporaryDir tmp;
    long outKb = 0;
    const double textOut = textModeMs(addresses, tmp.path() + QStringLiteral("/aus"), &rc, &outKb);
    std::printf("Textmodus mit -Ausgabe (Unterordner, sammelbericht.pdf): %.0f ms = %.3f x Untergrenze, "
                "Exit-Code %d, Spitze %ld kB\n",
                textOut, textOut / floor, rc, outKb);
    const bool ok = all <= 1.25 * floor && text <= 1.25 * floor && (peakAllKb - peakOneKb) < 50 * 1024;
    std::printf("%s\n", ok ? "Ziel erreicht" : "Ziel verfehlt");
    return ok ? 0 : 1;
}
