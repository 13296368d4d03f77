// Merging a 20,000-event load into an SQLite archive that already holds 1,000,000 events of that
// controller, then the same load again (0 rows). Goals: under 0.5 s and under 0.3 s.
// Usage: bench_archive [target]   (default: a temporary SQLite file; postgresql://… for a server)
#include "archive/archive.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

using namespace zelk;

namespace {

const QStringList kTexts = {QStringLiteral("Spülung Ventil 1 Start"), QStringLiteral("Spülung Ventil 1 Ende"),
                            QStringLiteral("Temperatur Fühler 2 über Grenzwert"),
                            QStringLiteral("Netzwerk verbunden"), QStringLiteral("Störung Durchfluss")};

// count events, one a minute, the newest at `newest`; newest first, as the log keeps them.
Session load(const QDateTime& newest, int count) {
    Session s;
    s.name = QStringLiteral("Bench");
    s.host = QStringLiteral("127.0.0.1");
    LogRecord log;
    log.total = count;
    log.events.reserve(size_t(count));
    KatPool pool;
    for (int i = 0; i < count; ++i) {
        const QDateTime t = newest.addSecs(-60LL * i);
        log.events.push_back(makeEvent(t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
                                       kTexts.at(i % kTexts.size()), &pool));
    }
    s.data.log = std::move(log);
    return s;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString given =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : dir.filePath(QStringLiteral("bench.sqlite"));
    const ArchiveTarget target = parseArchiveTarget(given);
    QDateTime start(QDate(2022, 1, 1), QTime(0, 0), Qt::UTC);
    constexpr int kChunk = 20000, kArchived = 1000000;
    QElapsedTimer fill;
    fill.start();
    Archive archive(target);
    for (int n = 0; n < kArchived; n += kChunk) {
        const QDateTime newest = start.addSecs(60LL * (n + kChunk - 1));
        archive.merge(load(newest, kChunk), newest);
    }
    std::printf("Archiv gefüllt: %d Ereignisse in %.1f s\n", kArchived, fill.elapsed() / 1000.0);

    // Half of the load is archived already, half is new: a daily fetch of a busy controller.
    const QDateTime newest = start.addSecs(60LL * (kArchived - 1 + kChunk / 2));
    const Session s = load(newest, kChunk);
    QElapsedTimer t;
    t.start();
    const MergeResult first = archive.merge(s, newest);
    const double firstMs = t.nsecsElapsed() / 1e6;
    t.restart();
    const MergeResult again = archive.merge(s, newest);
    const double againMs = t.nsecsElapsed() / 1e6;
    std::printf("20000 Ereignisse zusammenführen: %d neu in %.0f ms (Ziel < 500 ms)\n", first.events,
                firstMs);
    std::printf("dasselbe noch einmal: %d neu in %.0f ms (Ziel < 300 ms)\n", again.events, againMs);
    if (target.engine == ArchiveTarget::Engine::Sqlite) {
        const double mb = QFileInfo(target.file).size() / 1e6;
        std::printf("Dateigröße: %.1f MB für %d Ereignisse (%.0f Byte je Ereignis)\n", mb,
                    kArchived + first.events, mb * 1e6 / (kArchived + first.events));
    }
    return first.events == kChunk / 2 && again.events == 0 ? 0 : 1;
}
