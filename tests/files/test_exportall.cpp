// Saving everything at once: which files, under which names, with what content.
#include "core/errors.h"
#include "core/filewrite.h"
#include "files/csv.h"
#include "files/exportall.h"
#include "files/session.h"
#include "support/filetest.h"
#include "support/testmain.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace zelk;
using namespace zelk::test;

namespace {

// The name holds a slash and an umlaut, so folder naming must keep the umlaut and replace the
// slash ("Keller_Süd" in the folder case). Only the rinse and log slots are set. The temperature
// slot stays empty, so no temperature file may appear.
Session rinseAndLog() {
    Session s;
    s.name = QStringLiteral("Keller/Süd");
    RinseRecord r;
    r.mode = QStringLiteral("m");
    r.labels << QStringLiteral("05.2024");
    r.counts = {3};
    r.secs = {90};
    s.data.spuel = r;
    // The events are listed newest first. The first case filters them with "pumpe" in lower case
    // and expects "Pumpe aus" to match, so the filter is expected to ignore case.
    s.data.log = logOf({{QStringLiteral("02.05.2024 09:00:00"), QStringLiteral("Pumpe aus")},
                        {QStringLiteral("01.05.2024 08:15:00"), QStringLiteral("Spülung (Intervall)")}});
    return s;
}

} // namespace

class TestExportAll : public QObject {
    Q_OBJECT
private slots:
    void writesLoadedSlotsAndSession() {
        const Session s = rinseAndLog();
        QTemporaryDir dir;
        QStringList alongside;
        // The callback gets each exported tab with its path minus the ".csv" suffix. The expected
        // list has the rinse tab before the log and no entry for the session file.
        exportAll(dir.path(), s, QStringLiteral("pumpe"),
                  [&](Tab tab, const QString& base) { alongside << tabKey(tab) + QLatin1Char('=') + base; });
        // Each loaded slot gets one CSV, plus "sitzung.json". The empty temperature slot yields no
        // file, so exactly three names appear, sorted by name.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
                 (QStringList{"logfile.csv", "sitzung.json", "spuelstatistik_m.csv"}));
        QCOMPARE(alongside, (QStringList{"spuel=" + dir.filePath("spuelstatistik_m"),
                                         "log=" + dir.filePath("logfile")}));
        // Every CSV is expected to start with the UTF-8 byte order mark. After it, the rinse file
        // must equal getCsv byte for byte, built with an empty filter.
        const QByteArray bom("\xEF\xBB\xBF");
        QCOMPARE(readBytes(dir.filePath("spuelstatistik_m.csv")),
                 bom + getCsv(tabFromKey(QStringLiteral("spuel")), s, QString()).toUtf8());
        // The log as filtered: only the matching event.
        QCOMPARE(readBytes(dir.filePath("logfile.csv")),
                 bom + QByteArray("Zeitstempel;Ereignis\r\n\"02.05.2024 09:00:00\";\"Pumpe aus\"\r\n"));
        // The session file holds the whole session, unfiltered.
        Session back;
        // Both events come back, although the log CSV kept only one. This shows the filter touches
        // the CSV only, not the session file.
        restoreSession(dir.filePath("sitzung.json"), back);
        QCOMPARE(back.name, s.name);
        QVERIFY(back.data.spuel && !back.data.temp && back.data.log);
        QCOMPARE(back.data.log->events.size(), size_t(2));
    }

    // The folder "fehlt" is never created, so the first write fails. The message must name
    // "spuelstatistik_m.csv", so the rinse file is the first file tried.
    void missingFolderFailsNamingTheFile() {
        QTemporaryDir dir;
        const QString folder = dir.filePath("fehlt");
        try {
            // This call passes no callback, so exportAll also works without one.
            exportAll(folder, rinseAndLog(), QString());
            QFAIL("no failure");
        } catch (const ZelkError& e) {
            QVERIFY2(e.message().contains("spuelstatistik_m.csv"), qPrintable(e.message()));
        }
    }

    void newFolderNamedAfterTheSession() {
        QTemporaryDir dir;
        const Session s = rinseAndLog();
        // The stamp is taken before and after the call. If the minute rolls over in between, the
        // expected name cannot be known and the case is skipped.
        const QString before = stamp();
        const QString made = createExportFolder(dir.path(), s);
        if (stamp() != before) QSKIP("the minute changed during the case");
        // The expected name is "Zelk_", then the session name with its slash replaced by "_", then
        // "_" and the stamp of this minute.
        QCOMPARE(made, dir.filePath("Zelk_Keller_Süd_" + before));
        QVERIFY(QFileInfo(made).isDir());
        // The same minute again: the folder exists and is not reused.
        try {
            // A second call in the same minute builds the same name. It must throw, not reuse the
            // folder; the minute check again guards against a rollover.
            createExportFolder(dir.path(), s);
            if (stamp() != before) QSKIP("the minute changed during the case");
            QFAIL("no failure");
        } catch (const ZelkError& e) {
            QCOMPARE(e.message(), "Der Ordner existiert bereits: " + made);
        }
    }

    // A controller name longer than any file system takes becomes a shorter folder name instead
    // of a failure; on Windows without long paths, short enough for the files inside it.
    void longNameIsCut() {
        QTemporaryDir dir;
        Session s = rinseAndLog();
        // Each "ü" takes two bytes in UTF-8, so 200 of them make 400 bytes, beyond the 255-byte
        // name limit checked below.
        s.name = QString(200, QChar(0x00FC)); // 400 bytes of "ü"
        const QString made = createExportFolder(dir.path(), s);
        QVERIFY(QFileInfo(made).isDir());
        QVERIFY(QFileInfo(made).fileName().toUtf8().size() <= 255);
        // The cut keeps at least the first 50 "ü" after the prefix. The result must stay within
        // 255 bytes.
        QVERIFY(QFileInfo(made).fileName().startsWith("Zelk_" + QString(50, QChar(0x00FC))));
        // Writing every file into the shortened folder must still succeed.
        exportAll(made, s, QString());
        // A zero limit means no limit applies, and the check is skipped. Otherwise the full native
        // path of the temperature file name must fit within the limit.
        if (const int limit = windowsPathLimit())
            QVERIFY(QDir::toNativeSeparators(made + "/temperaturstatistik_a.csv").size() <= limit);
    }
};

ZELK_TEST_GUILESS_MAIN(TestExportAll)
#include "test_exportall.moc"
