// The hygiene report for 30 days of rinses, 24 hours of temperatures and 20,000 log events, one in
// ten of them an error:
// time to lay out, paint and write the PDF, and its size. Goals: under 1 s, under 1 MB.
// Wall-clock and thread CPU times: the CPU time is what the work costs, the wall-clock time also
// counts waits for a busy machine.
#include "../charts/sample.h"

#include "core/numfmt.h"
#include "report/report.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace zelk;

namespace {

double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const int events = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;

    Session s;
    s.name = QStringLiteral("Keller Nord");
    s.host = QStringLiteral("192.168.178.50");
    sample::fillRinse(s, 30);
    sample::fillTemp(s, 24, 60, 0);
    sample::fillLog(s, events, 30, 30);
    // One event in ten an error, so the error list is full (200 rows and a count of the rest).
    for (size_t i = 0; i < s.data.log->events.size(); i += 10) {
        EventRecord& e = s.data.log->events[i];
        e = makeEvent(e.ZeitText, QStringLiteral("Fehler: Ventil klemmt (Kanal %1)").arg(i % 7));
    }
    ReportInput in;
    in.session = &s;
    in.settings.limit = *customLimit(std::nullopt, 22.0);
    in.retrieval = QDateTime(QDate(2026, 5, 14), QTime(12, 0), Qt::UTC);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bericht.pdf"));
    std::vector<double> wall, cpu;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        const double c0 = cpuMs();
        writeReport(path, in);
        wall.push_back(t.nsecsElapsed() / 1e6);
        cpu.push_back(cpuMs() - c0);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    const qint64 size = QFileInfo(path).size();
    std::printf("Bericht: %d Log-Einträge, 30 Tage Spülungen, 24 h Temperaturen, %d Läufe\n", events, rounds);
    std::printf("  Zeit (wall)  min %7.1f ms  median %7.1f ms  max %7.1f ms   Ziel < 1000 ms\n", wall.front(),
                wall[wall.size() / 2], wall.back());
    std::printf("  Zeit (CPU)   min %7.1f ms  median %7.1f ms  max %7.1f ms\n", cpu.front(),
                cpu[cpu.size() / 2], cpu.back());
    std::printf("  Datei        %lld Bytes (%.2f MB)   Ziel < 1 MB\n", (long long)size, size / 1048576.0);
    const bool ok = wall[wall.size() / 2] < 1000 && size < 1024 * 1024;
    std::printf("  %s\n", ok ? "Ziele erreicht" : "ZIEL VERFEHLT");
    return ok ? 0 : 1;
}
