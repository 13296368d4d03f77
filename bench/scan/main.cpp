// Time of a network scan against its floor: a loopback /24 and /20 where every probe is refused
// at once, and (inside a private network namespace with only loopback) a /24 behind a veth pair
// where every probe runs into its 1 s deadline.
//   unshare -n bash -c 'ip link set lo up; ZELK_TEST_NETNS=1 ./bench_scan'
#include "discovery/scan.h"
#include "support/freeport.h"
#include "support/netns.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace zelk;

using zelk::test::freePort;

namespace {

// CPU time of the process (user + system): less dependent on other load than wall time.
double cpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

struct Result {
    double minMs, medianMs, cpuPerRunMs;
    int done;
    int total;
};

Result timeScan(const QString& spec, quint16 port, bool textMode, int runs) {
    std::vector<double> ms;
    int lastDone = 0, lastTotal = 0;
    const double cpu0 = cpuMs();
    for (int i = 0; i < runs; ++i) {
        ScanControl control;
        control.textMode = textMode;
        QElapsedTimer t;
        t.start();
        scanNetwork(
            spec, control, {},
            [&](int d, int n) {
                lastDone = d;
                lastTotal = n;
            },
            port);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2], (cpuMs() - cpu0) / runs, lastDone, lastTotal};
}

void print(const char* what, const Result& r, const char* floor) {
    std::printf("%-42s min %7.1f ms  median %7.1f ms  CPU %7.1f ms  (%d/%d Proben)  Untergrenze: %s\n", what,
                r.minMs, r.medianMs, r.cpuPerRunMs, r.done, r.total, floor);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const quint16 port = freePort();
    if (!port) {
        std::fprintf(stderr, "Kein freier Port auf Loopback.\n");
        return 1;
    }
    std::printf("Suche ohne Antworten (64 Proben gleichzeitig, Probe-Frist 1 s)\n");
    print("abgelehnt, /24, Textmodus (Pause 60 ms)", timeScan("127.0.0.1/24", port, true, 7),
          "wenige ms; Ziel < 300 ms");
    print("abgelehnt, /24, Fenster (Pause 20 ms)", timeScan("127.0.0.1/24", port, false, 7),
          "wenige ms; Ziel < 300 ms");
    print("abgelehnt, /20, Textmodus", timeScan("127.0.0.1/20", port, true, 3), "wenige ms");

    const QString problem = test::privateNamespaceProblem();
    if (!problem.isEmpty()) {
        std::printf("stumm, /24: übersprungen (%s)\n", qPrintable(problem));
        return 0;
    }
    test::VethPair veth;
    if (!veth.ok()) {
        std::printf("stumm, /24: übersprungen (veth-Paar nicht angelegt)\n");
        return 0;
    }
    const int waves = int(std::ceil(253.0 / 64.0));
    char floor[80];
    std::snprintf(floor, sizeof floor, "%d Wellen x 1 s = %d s; Ziel <= %.1f s", waves, waves, waves * 1.1);
    print("stumm, /24 (veth), Textmodus", timeScan("10.77.0.1/24", 80, true, 2), floor);
    print("stumm, /24 (veth), Fenster", timeScan("10.77.0.1/24", 80, false, 1), floor);
    return 0;
}
