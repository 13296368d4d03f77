// Any bytes as an archive file: opened and read back (the controllers it knows, each one's whole
// period) or refused with a ZelkError, never a crash or a hang; nothing of the file runs.
// With ZELK_FUZZ_SEED_DIR set, writes a small archive of this program there first, as a seed.
#include "archive/archive.h"
#include "core/dataset.h"
#include "core/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

namespace {

QTemporaryDir* g_dir = nullptr;

void writeSeed(const QString& dir) {
    QDir().mkpath(dir);
    const QString file = dir + QStringLiteral("/archiv.sqlite");
    QFile::remove(file);
    zelk::Session s;
    s.name = QStringLiteral("Keller Nord");
    s.host = QStringLiteral("127.0.0.1:8080");
    zelk::LogRecord log;
    log.events.push_back(
        zelk::makeEvent(QStringLiteral("01.03.2025 10:00:00"), QStringLiteral("Spülung Ventil 1")));
    log.events.push_back(zelk::makeEvent(QStringLiteral("?"), QStringLiteral("Neustart")));
    log.total = 2;
    s.data.log = log;
    s.data.spuel = zelk::RinseRecord{QStringLiteral("d"), {QStringLiteral("01.03.")}, {3}, {90}, 1, 0};
    s.data.temp =
        zelk::TempRecord{QStringLiteral("d"), {QStringLiteral("09:00")}, {21.5}, 1, 0, {}, {}, {}, {}, {}};
    zelk::Archive(zelk::parseArchiveTarget(file))
        .merge(s, QDateTime(QDate(2025, 3, 1), QTime(10, 30), Qt::UTC));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    g_dir = new QTemporaryDir;
    if (qEnvironmentVariableIsSet("ZELK_FUZZ_SEED_DIR"))
        writeSeed(qEnvironmentVariable("ZELK_FUZZ_SEED_DIR"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString file = g_dir->filePath(QStringLiteral("archiv.sqlite"));
    QFile::remove(file);
    QFile::remove(file + QStringLiteral("-journal"));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly)) std::abort();
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    try {
        zelk::ArchiveLimits limits;
        limits.waitMs = 100;
        limits.stepMs = 2000;
        const zelk::Archive archive(zelk::parseArchiveTarget(file), limits);
        for (const zelk::Archive::Known& k : archive.controllers()) {
            try {
                const QDate from = k.first.isValid() ? k.first : QDate(2025, 1, 1);
                const QDate to = k.last.isValid() && k.last >= from ? k.last : from;
                archive.load(k.name, from, to);
            } catch (const zelk::ZelkError& e) {
                if (e.message().isEmpty()) std::abort();
            }
        }
    } catch (const zelk::ZelkError& e) {
        if (e.message().isEmpty()) std::abort(); // every failure tells the user something
    }
    return 0;
}
