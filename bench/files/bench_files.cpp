// Import and export of 200,000-row log and rinse CSV files: time and peak memory.
// Peak memory: the high-water mark is reset before each step (/proc/self/clear_refs), so each
// figure is the growth above the resident size at the step's start.
#include "files/csv.h"
#include "files/import.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <string>
#include <sys/resource.h>

using namespace zelk;

namespace {

// Returns a /proc/self/status field in kB, or -1 if absent. The colon is part of the prefix, so
// the key cannot match a longer name. std::stol skips the spaces before the number and stops at "
// kB".
long statusKb(const char* key) {
    std::ifstream f("/proc/self/status");
    std::string line;
    const std::string k = std::string(key) + ":";
    while (std::getline(f, line))
        if (line.rfind(k, 0) == 0) return std::stol(line.substr(k.size()));
    return -1;
}

// User plus system CPU time of the whole process in milliseconds, with seconds and microseconds
// from getrusage added separately.
double cpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Measures one step: start() records the baselines and report() prints the growth against them, so
// each report() must follow its own start().
struct Probe {
    long baseKb = 0;
    size_t baseHeap = 0;
    double baseCpu = 0;
    QElapsedTimer timer;
    void start() {
        // Hands freed heap back first, so what the previous step left behind does not raise the
        // resident baseline.
        malloc_trim(0);
        // The reset comes after the trim and before baseKb is read, so the high-water mark and the
        // baseline describe the same moment.
        std::ofstream("/proc/self/clear_refs") << "5";
        baseKb = statusKb("VmRSS");
        // uordblks is the heap bytes currently allocated; the difference in report() shows what
        // the step still holds.
        baseHeap = mallinfo2().uordblks;
        baseCpu = cpuMs();
        timer.start();
    }
    // Wall and CPU time; peak = growth of the resident high-water mark; kept = heap still in use
    // afterwards (the loaded record).
    void report(const char* what, qint64 fileBytes) {
        const qint64 ms = timer.elapsed();
        const double cpu = cpuMs() - baseCpu;
        const long peak = statusKb("VmHWM") - baseKb;
        const double kept = (double(mallinfo2().uordblks) - double(baseHeap)) / 1048576.0;
        // peak*1024/fileBytes converts kB to bytes: a 20480 kB peak over a 10 MiB file prints
        // 2.0x.
        std::printf("%-13s wall %5lld ms  cpu %5.0f ms  file %5.1f MB  peak +%6.1f MB (%4.1fx file)  kept "
                    "heap %+6.1f MB\n",
                    what, (long long)ms, cpu, fileBytes / 1048576.0, peak / 1024.0,
                    peak * 1024.0 / double(fileBytes), kept);
    }
};

qint64 fileSize(const QString& p) {
    return QFile(p).size();
}

void writeRaw(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // Any open failure ends the benchmark with exit code 2.
    if (!f.open(QIODevice::WriteOnly)) std::exit(2);
    f.write(bytes);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // An optional first argument sets the row count; std::atoi yields 0 for text that is not a
    // number, which leaves only header lines.
    const int rows = argc > 1 ? std::atoi(argv[1]) : 200000;
    QTemporaryDir dir;

    // A controller-like log: one event every 37 seconds, a handful of event kinds with details.
    const char* texts[] = {"Spülung (Intervall)",
                           "Spülung (manuell): Taster",
                           "Neustart",
                           "Pumpe an",
                           "Pumpe aus",
                           "Temperatur zu hoch: 31,5 °C",
                           "Netzwerk: verbunden",
                           "Ventil \"A\"; Störung"};
    // Starts with the UTF-8 byte order mark and uses CRLF line endings, with both fields quoted
    // and separated by ';'.
    QByteArray log("\xEF\xBB\xBFZeitstempel;Ereignis\r\n");
    QDateTime t(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < rows; ++i) {
        log += '"' + t.addSecs(qint64(i) * 37).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")).toUtf8() +
               "\";\"";
        // Inner quotes are doubled as CSV quoting requires, and i%1000 is appended so the event
        // texts vary.
        log += QByteArray(texts[i % 8]).replace("\"", "\"\"") + ' ' + QByteArray::number(i % 1000) + "\"\r\n";
    }
    QByteArray rinse("\xEF\xBB\xBFZeitraum;Anzahl Spülungen;Spülzeit gesamt (s)\r\n");
    for (int i = 0; i < rows; ++i) {
        // Unquoted hourly periods; the time column ends in ",5" as a decimal comma, e.g. i=3 gives
        // "…;3;3,5".
        rinse += t.addSecs(qint64(i) * 3600).toString(QStringLiteral("dd.MM. HH:mm")).toUtf8() + ';' +
                 QByteArray::number(i % 50) + ';' + QByteArray::number(i % 700) + ",5\r\n";
    }
    const QString logPath = dir.filePath(QStringLiteral("logfile.csv"));
    const QString rinsePath = dir.filePath(QStringLiteral("spuelstatistik_h.csv"));
    writeRaw(logPath, log);
    writeRaw(rinsePath, rinse);
    // Freeing the generated buffers before any start() keeps them out of every baseline.
    log.clear();
    log.squeeze();
    rinse.clear();
    rinse.squeeze();
    std::printf("%d rows each\n", rows);

    Session session;
    Probe p;
    // Both imports load into the same session, and the exports below read what they loaded.
    p.start();
    importFile(logPath, session);
    p.report("import log", fileSize(logPath));
    p.start();
    importFile(rinsePath, session);
    p.report("import rinse", fileSize(rinsePath));

    const QString outLog = dir.filePath(QStringLiteral("out_log.csv"));
    p.start();
    // The measured step covers both building the CSV text and writing it to disk.
    writeUtf8(outLog, getCsv(Tab::Log, session, QString()));
    p.report("export log", fileSize(outLog));
    const QString outRinse = dir.filePath(QStringLiteral("out_rinse.csv"));
    p.start();
    writeUtf8(outRinse, getCsv(Tab::Rinse, session, QString()));
    p.report("export rinse", fileSize(outRinse));

    // The last start() reset the high-water mark, so this peak covers only the rinse export
    // onward.
    std::printf("log events %zu, rinse rows %lld, process peak %.1f MB\n", session.data.log->events.size(),
                (long long)session.data.spuel->labels.size(), statusKb("VmHWM") / 1024.0);
    return 0;
}
