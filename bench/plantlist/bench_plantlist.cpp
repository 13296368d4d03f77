// Time and peak memory of "Importieren..." in the plant overview: a CSV file of 20,000 and of
// 50,000 controllers added to an empty list, with the table shown and sorted as the user sees
// it. The time is that of the click, which runs on the window's thread.
// Run with QT_QPA_PLATFORM=offscreen:  bench_plantlist [rows...]
#include "files/plantlist.h"
#include "ui/dialogs.h"
#include "ui/plantmodel.h"
#include "ui/plantoverview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <string>

using namespace zelk;

namespace {

struct Dialogs : WindowDialogs {
    QString csv;
    QString askSavePath(const QString&, const QString&, const QString&) override { return {}; }
    QStringList askOpenPaths(const QString&, const QString&) override { return {csv}; }
    QString askFolder(const QString&) override { return {}; }
    void warn(const QString& t) override { std::fprintf(stderr, "Warnung: %s\n", qPrintable(t)); }
    void plain(const QString&) override {}
    std::optional<TempLimit> askCustomLimit(const TempLimit&) override { return std::nullopt; }
    void printPreview(const std::function<void(QPrinter&)>&) override {}
    std::optional<ArchiveSettings> askArchiveSettings(const ArchiveSettings&) override {
        return std::nullopt;
    }
    std::optional<ArchivePick> askArchivePeriod(const std::vector<ArchiveChoice>&) override {
        return std::nullopt;
    }
    std::optional<PlantEntry> askPlantEntry(const QString&, const PlantEntry&) override {
        return std::nullopt;
    }
    bool confirm(const QString&, const QString&) override { return false; }
};

long peakKb() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QString::fromLocal8Bit(argv[i]).toInt();
    if (sizes.isEmpty()) sizes = {20000, 50000};
    for (const int rows : sizes) {
        QTemporaryDir dir;
        Dialogs dialogs;
        dialogs.csv = dir.filePath(QStringLiteral("anlagen.csv"));
        {
            QByteArray csv = "Systemname;IP-Adresse;Standort\r\n";
            for (int i = 0; i < rows; ++i)
                csv += QStringLiteral("Anlage %1;10.%2.%3.%4;Haus %5\r\n")
                           .arg(i)
                           .arg(i / 65536)
                           .arg(i / 256 % 256)
                           .arg(i % 256)
                           .arg(i % 40)
                           .toUtf8();
            QFile f(dialogs.csv);
            if (!f.open(QIODevice::WriteOnly) || f.write(csv) != csv.size()) return 1;
        }
        PlantOverview overview(dialogs, dir.filePath(QStringLiteral("anlagenliste.json")));
        overview.resize(1000, 600);
        overview.show();
        QApplication::processEvents();
        auto* import = overview.findChild<QPushButton*>(QStringLiteral("btPlantImport"));
        if (!import) return 1;
        QElapsedTimer t;
        t.start();
        import->click();
        QApplication::processEvents();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        std::printf("%6d Zeilen importieren: %9.1f ms, in der Liste %d, Spitze bisher %ld KiB\n", rows, ms,
                    overview.model()->rowCount(), peakKb());
    }
    return 0;
}
