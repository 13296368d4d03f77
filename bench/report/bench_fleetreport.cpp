// The collective report ("Sammelbericht (PDF)...", sammelbericht.pdf) of 50 controllers, each
// summarised from 30 days of rinses, 24 hours of temperatures and 1,000 log events; one in ten
// failed. Time to lay out, paint and write the PDF, and its size. Goal: under 2 s.
#include "../charts/sample.h"

#include "core/overview.h"
#include "report/fleetreport.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace zelk;

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const int controllers = argc > 1 ? std::atoi(argv[1]) : 50;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;

    Session s;
    sample::fillRinse(s, 30);
    sample::fillTemp(s, 24, 60, 0);
    sample::fillLog(s, 1000, 30, 12);
    const QDateTime retrieval(QDate(2026, 5, 14), QTime(12, 0), Qt::UTC);
    HygieneSettings settings;
    settings.limit = *customLimit(std::nullopt, 22.0);
    FleetSummaries list;
    for (int i = 0; i < controllers; ++i) {
        const PlantEntry entry{QStringLiteral("Anlage %1 Ärztehaus").arg(i + 1),
                               QStringLiteral("192.168.178.%1").arg(i + 10),
                               QStringLiteral("Keller, Raum %1").arg(i)};
        s.name = entry.name;
        s.host = entry.address;
        list << (i % 10 == 9
                     ? failedSummary(
                           entry,
                           QStringLiteral("Keine Antwort von %1: Zeitüberschreitung").arg(entry.address),
                           retrieval)
                     : summarize(entry, s, settings, retrieval));
    }
    std::sort(list.begin(), list.end(), fleetLess);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sammelbericht.pdf"));
    std::vector<double> wall;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        writeFleetReport(path, list, retrieval);
        wall.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(wall.begin(), wall.end());
    const qint64 size = QFileInfo(path).size();
    std::printf("Sammelbericht: %d Steuerungen, %d Läufe\n", controllers, rounds);
    std::printf("  Zeit (wall)  min %7.1f ms  median %7.1f ms  max %7.1f ms   Ziel < 2000 ms\n", wall.front(),
                wall[wall.size() / 2], wall.back());
    std::printf("  Datei        %lld Bytes (%.2f MB)\n", (long long)size, size / 1048576.0);
    const bool ok = wall[wall.size() / 2] < 2000;
    std::printf("  %s\n", ok ? "Ziel erreicht" : "ZIEL VERFEHLT");
    return ok ? 0 : 1;
}
