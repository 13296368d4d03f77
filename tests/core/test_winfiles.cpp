// Files on Windows: the German reasons for Windows error codes, the checked writer against a
// file that another program holds open, links at the target name, device names, names Windows
// refuses, and the folders of the program's own files.
#include "core/errors.h"
#include "core/filewrite.h"
#include "core/folders.h"
#include "core/sysreason.h"
#include "core/textdecode.h"
#include "platform/tempdir.h"
#include "support/filetest.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <windows.h>

using namespace zelk;
using zelk::test::readBytes;
using zelk::test::readFailure;
using zelk::test::writeBytes;

namespace {

// The folder's entries apart from . and ..: what a failed write may have left behind.
QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

class TestWinFiles : public QObject {
    Q_OBJECT
    QTemporaryDir m_tmp;

private slots:
    void reasons_data() {
        QTest::addColumn<uint>("code");
        QTest::addColumn<QString>("german");
        QTest::newRow("file not found") << uint(ERROR_FILE_NOT_FOUND) << "Datei nicht gefunden";
        QTest::newRow("path not found") << uint(ERROR_PATH_NOT_FOUND) << "Pfad nicht gefunden";
        QTest::newRow("access denied") << uint(ERROR_ACCESS_DENIED) << "Zugriff verweigert";
        QTest::newRow("sharing violation")
            << uint(ERROR_SHARING_VIOLATION) << "die Datei ist in einem anderen Programm geöffnet";
        QTest::newRow("lock violation")
            << uint(ERROR_LOCK_VIOLATION) << "die Datei ist von einem anderen Programm gesperrt";
        QTest::newRow("disk full") << uint(ERROR_DISK_FULL) << "Datenträger voll";
        QTest::newRow("handle disk full") << uint(ERROR_HANDLE_DISK_FULL) << "Datenträger voll";
        QTest::newRow("write protect") << uint(ERROR_WRITE_PROTECT) << "Datenträger ist schreibgeschützt";
        QTest::newRow("network path") << uint(ERROR_BAD_NETPATH) << "Netzwerkpfad nicht gefunden";
        QTest::newRow("network name") << uint(ERROR_BAD_NET_NAME) << "Netzwerkname nicht gefunden";
        QTest::newRow("invalid name")
            << uint(ERROR_INVALID_NAME) << "Name oder Pfad ist unter Windows ungültig";
        QTest::newRow("name too long") << uint(ERROR_FILENAME_EXCED_RANGE) << "Name zu lang";
        QTest::newRow("exists") << uint(ERROR_ALREADY_EXISTS) << "ist bereits vorhanden";
    }
    void reasons() {
        QFETCH(uint, code);
        QFETCH(QString, german);
        QCOMPARE(windowsReason(code), german);
    }

    // Rare codes keep the system's own text rather than a guess, and never an empty one.
    void rareReasonKeepsSystemText() {
        const QString text = windowsReason(ERROR_INVALID_FUNCTION);
        QVERIFY(!text.isEmpty());
        QVERIFY(!text.endsWith(QLatin1Char('\n')));
    }

    // Excel keeps an open CSV without letting others write or replace it: the writer says so in
    // its own sentence, and the file keeps what it had.
    void fileHeldByAnotherProgram() {
        const QString path = m_tmp.filePath(QStringLiteral("offen in Excel.csv"));
        writeBytes(path, "alt");
        const QString flag = m_tmp.filePath(QStringLiteral("hold.flag"));
        QProcess holder;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZELK_PAYLOAD_MODE"), QStringLiteral("hold"));
        env.insert(QStringLiteral("ZELK_PAYLOAD_FILE"), QDir::toNativeSeparators(path));
        env.insert(QStringLiteral("ZELK_PAYLOAD_FLAG"), QDir::toNativeSeparators(flag));
        holder.setProcessEnvironment(env);
        holder.start(QStringLiteral(ZELK_TEST_HOLDER), {});
        QVERIFY(holder.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(flag + QStringLiteral(".started")), 20000);
        const QStringList before = entries(m_tmp.path());

        const QString reason = replaceFile(path, {QByteArrayView("neu")});
        QCOMPARE(reason,
                 QStringLiteral("Die Datei „%1“ ist in einem anderen Programm geöffnet (z. B. Excel). "
                                "Bitte dort schließen und erneut speichern.")
                     .arg(QDir::toNativeSeparators(path)));
        QCOMPARE(writeFailureText(reason, QStringLiteral("eigener Satz")), reason);
        QCOMPARE(entries(m_tmp.path()), before);

        writeBytes(flag, "");
        QVERIFY(holder.waitForFinished(20000));
        QCOMPARE(holder.exitCode(), 0);
        QCOMPARE(readBytes(path), QByteArray("alt"));
        // Closed there, saved again: now it goes through.
        QCOMPARE(replaceFile(path, {QByteArrayView("neu")}), QString());
        QCOMPARE(readBytes(path), QByteArray("neu"));
    }

    void replacesAndCreates() {
        const QString path = m_tmp.filePath(QStringLiteral("Zählerraum.csv"));
        QCOMPARE(replaceFile(path, {QByteArrayView("eins")}), QString());
        QCOMPARE(replaceFile(path, {QByteArrayView("zwei"), QByteArrayView("drei")}), QString());
        QCOMPARE(readBytes(path), QByteArray("zweidrei"));
        QCOMPARE(entries(m_tmp.path()).filter(QStringLiteral(".tmp")), QStringList());
    }

    // A symbolic link at the target name is never written through, and stays as it was.
    void linkAtTargetIsRefused() {
        const QString real = m_tmp.filePath(QStringLiteral("ziel.csv"));
        const QString link = m_tmp.filePath(QStringLiteral("link.csv"));
        writeBytes(real, "geschützt");
        if (!CreateSymbolicLinkW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(link).utf16()),
                                 reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(real).utf16()),
                                 SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
            QSKIP("No symbolic links here (Windows without developer mode, or Wine).");
        const DWORD attr =
            GetFileAttributesW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(link).utf16()));
        if (attr == INVALID_FILE_ATTRIBUTES || !(attr & FILE_ATTRIBUTE_REPARSE_POINT))
            QSKIP("The link made here is no reparse point (Wine makes a host link).");
        const QString reason = replaceFile(link, {QByteArrayView("fremd")});
        QVERIFY2(reason.contains(QStringLiteral("Verknüpfung")), qPrintable(reason));
        QCOMPARE(readBytes(real), QByteArray("geschützt"));
    }

    void windowsRefusesName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("part");
        QTest::newRow("CON") << "CON"
                             << "Name eines Geräts";
        QTest::newRow("aux.csv") << "aux.csv"
                                 << "Name eines Geräts";
        QTest::newRow("lpt1.txt") << "lpt1.txt"
                                  << "Name eines Geräts";
        QTest::newRow("dot at the end") << "daten.csv."
                                        << "am Ende";
        QTest::newRow("blank at the end") << "daten.csv "
                                          << "am Ende";
        QTest::newRow("question mark") << "was?.csv"
                                       << "„?“";
        QTest::newRow("colon") << "a:b.csv"
                               << "„:“";
    }
    // Nothing is written, and the reason says why in German.
    void windowsRefusesName() {
        QFETCH(QString, name);
        QFETCH(QString, part);
        QTemporaryDir dir;
        // Joined by hand: QDir::filePath takes "a:b.csv" for a path on drive A.
        const QString reason = replaceFile(dir.path() + QLatin1Char('/') + name, {QByteArrayView("x")});
        QVERIFY2(reason.contains(part), qPrintable(reason));
        QCOMPARE(entries(dir.path()), QStringList());
    }

    void devicesAreNoFiles_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("CON") << "CON";
        QTest::newRow("NUL") << "NUL";
        QTest::newRow("nul in a folder") << "C:\\Daten\\nul.csv";
        QTest::newRow("pipe") << "\\\\.\\pipe\\zelk-test";
        QTest::newRow("conin") << "CONIN$";
    }
    // Never opened: the reader refuses at once with its message.
    void devicesAreNoFiles() {
        QFETCH(QString, path);
        QCOMPARE(readFailure(path),
                 QStringLiteral("„%1“ ist keine reguläre Datei.").arg(QDir::toNativeSeparators(path)));
    }

    void readsFileOthersHoldOpen() {
        const QString path = m_tmp.filePath(QStringLiteral("lesen.csv"));
        writeBytes(path, "Zeit;Wert\r\n");
        // Another program has it open for writing but lets others read.
        const HANDLE h = CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
                                     GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
        QVERIFY(h != INVALID_HANDLE_VALUE);
        QCOMPARE(readWholeFile(path), QByteArray("Zeit;Wert\r\n"));
        CloseHandle(h);
        QCOMPARE(readFailure(m_tmp.filePath(QStringLiteral("fehlt.csv"))).section(QStringLiteral(": "), -1),
                 QStringLiteral("Datei nicht gefunden"));
    }

    // Settings roam with the user (%APPDATA%), the archive and the kept report stay on this
    // computer (%LOCALAPPDATA%), the working folder lies in the temporary folder.
    void folders() {
        const QString roaming = m_tmp.filePath(QStringLiteral("Roaming"));
        const QByteArray old = qgetenv("APPDATA");
        qputenv("APPDATA", QDir::toNativeSeparators(roaming).toUtf8());
        QCOMPARE(settingsFolder(), roaming + QStringLiteral("/Zelk-Statistik"));
        qputenv("APPDATA", old);
        QVERIFY2(localDataFolder().endsWith(QStringLiteral("/Zelk-Statistik")),
                 qPrintable(localDataFolder()));
        const QString local = QDir::fromNativeSeparators(qEnvironmentVariable("LOCALAPPDATA"));
        if (!local.isEmpty()) QCOMPARE(localDataFolder(), local + QStringLiteral("/Zelk-Statistik"));

        wchar_t buf[MAX_PATH + 1];
        QString temp = QString::fromWCharArray(buf, int(GetTempPathW(MAX_PATH + 1, buf)));
        if (temp.size() > 3 && temp.endsWith(QLatin1Char('\\'))) temp.chop(1);
        QCOMPARE(QString::fromStdString(platform::tempRoot()), temp);
        QCOMPARE(QString::fromStdString(platform::workDirPath()), temp + QStringLiteral("\\Zelk-Statistik"));
    }

    // A file in place of the working folder: the system's message for a path not found.
    void workFolderBlockedByFile() {
        const QString root = m_tmp.filePath(QStringLiteral("temp"));
        QVERIFY(QDir().mkpath(root));
        writeBytes(root + QStringLiteral("/Zelk-Statistik"), "kein Ordner");
        const QByteArray old = qgetenv("TMP");
        qputenv("TMP", QDir::toNativeSeparators(root).toUtf8());
        std::string path, error;
        const bool ok = platform::ensureWorkDir(path, error);
        qputenv("TMP", old);
        if (QString::fromStdString(path) !=
            QDir::toNativeSeparators(root) + QStringLiteral("\\Zelk-Statistik"))
            QSKIP("GetTempPath2W does not follow TMP here.");
        QVERIFY(!ok);
        QVERIFY2(QString::fromStdString(error).startsWith(
                     QStringLiteral("mkdir ") + QString::fromStdString(path) + QStringLiteral(": ")),
                 error.c_str());
    }

    void tooLongForWindows() {
        if (windowsPathLimit() == 0) QSKIP("Long paths are switched on here.");
        // Every name is short: only the whole path is too long.
        const QString folders = QStringList(5, QString(60, QLatin1Char('a'))).join(QLatin1Char('/'));
        const QString path = m_tmp.filePath(folders + QStringLiteral("/a.csv"));
        const QString reason = replaceFile(path, {QByteArrayView("x")});
        QVERIFY2(reason.startsWith(QStringLiteral("Pfad zu lang für Windows")), qPrintable(reason));
    }
};

ZELK_TEST_GUILESS_MAIN(TestWinFiles)
#include "test_winfiles.moc"
