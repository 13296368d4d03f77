// The system's reasons for failed file operations, in German where users meet them.
#include "core/errors.h"
#include "core/filewrite.h"
#include "core/sysreason.h"
#include "core/textdecode.h"
#include "support/filetest.h"
#include "support/testmain.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace zelk;
using namespace zelk::test;

// Checks the German reasons given for failed file operations. First, a table of error numbers is
// compared against systemReason. Then real failures are provoked in a temporary folder through the
// reader, the checked writer and makeFolder. Denied permissions are tested in a child process, and
// a last test checks that makeFolder creates parents. The one temporary folder lives as long as
// the test object, so every row and slot shares it and must cope with what earlier ones left
// there.
class TestSysReason : public QObject {
    Q_OBJECT
    QTemporaryDir m_tmp;

private slots:
    void mapping_data() {
        QTest::addColumn<int>("err");
        QTest::addColumn<QString>("german"); // "" = the system's own text
        QTest::newRow("ENOENT") << ENOENT << "Datei nicht gefunden";
        QTest::newRow("EACCES") << EACCES << "Zugriff verweigert";
        // EPERM and EACCES share one wording, so the user sees no difference between the two kinds
        // of refusal.
        QTest::newRow("EPERM") << EPERM << "Zugriff verweigert";
        QTest::newRow("ENOTDIR") << ENOTDIR << "ein Teil des Pfads ist kein Ordner";
        QTest::newRow("EISDIR") << EISDIR << "das ist ein Ordner, keine Datei";
        QTest::newRow("ENOSPC") << ENOSPC << "Datenträger voll";
#ifdef EDQUOT // not in Windows' C library
        QTest::newRow("EDQUOT") << EDQUOT << "Speicherkontingent erschöpft";
#endif
        QTest::newRow("EROFS") << EROFS << "Datenträger ist schreibgeschützt";
        QTest::newRow("EFBIG") << EFBIG << "Datei zu groß";
        QTest::newRow("ENAMETOOLONG") << ENAMETOOLONG << "Name zu lang";
        QTest::newRow("EIO") << EIO << "Lese- oder Schreibfehler des Datenträgers";
        // Rare ones keep the system's text rather than a guess.
        QTest::newRow("EXDEV, rare") << EXDEV << "";
#ifdef ESTALE
        QTest::newRow("ESTALE, rare") << ESTALE << "";
#endif
    }
    void mapping() {
        QFETCH(int, err);
        QFETCH(QString, german);
        // An empty expected text means the error number must pass unchanged to qt_error_string, so
        // rare rows compare against whatever that gives on this platform rather than a fixed
        // German string.
        QCOMPARE(systemReason(err), german.isEmpty() ? qt_error_string(err) : german);
    }

    // Where the reasons come from: the reader and the writer of files, on real failures.
    void atTheSource_data() {
        QTest::addColumn<QString>("op"); // read, write, folder
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message"); // %1 the temporary folder
        QTest::newRow("read a missing file")
            << "read"
            << "%1/fehlt.csv"
            << "Die Datei „%1/fehlt.csv“ kann nicht gelesen werden: Datei nicht gefunden";
        // The file datei is made by atTheSource itself, so a path through it must fail. Windows
        // reports this as path not found, while POSIX gives ENOTDIR, hence the two expected texts.
        QTest::newRow("read below a file")
            << "read"
            << "%1/datei/a.csv"
#ifdef _WIN32
            << "Die Datei „%1/datei/a.csv“ kann nicht gelesen werden: Pfad nicht gefunden";
#else
            << "Die Datei „%1/datei/a.csv“ kann nicht gelesen werden: ein Teil des Pfads ist kein Ordner";
#endif
        // Unlike the reader's message, the writer's names the missing parent folder rather than
        // the file and carries no sentence around it.
        QTest::newRow("write into a missing folder") << "write"
                                                     << "%1/fehlt/a.csv"
                                                     << "Ordner „%1/fehlt“ nicht gefunden";
        QTest::newRow("write over a folder") << "write"
                                             << "%1/ordner"
                                             << "das ist ein Ordner, keine Datei";
        QTest::newRow("folder below a file") << "folder"
                                             << "%1/datei/neu"
                                             << "ein Teil des Pfads ist kein Ordner";
        // makeFolder on a name held by a plain file gives the same reason as a path through a
        // file, not "ist bereits vorhanden".
        QTest::newRow("folder where a file is") << "folder"
                                                << "%1/datei"
                                                << "ein Teil des Pfads ist kein Ordner";
    }
    void atTheSource() {
        QFETCH(QString, op);
        QFETCH(QString, path);
        QFETCH(QString, message);
        const QString base = m_tmp.path();
        // Every row sets up the same obstacles: a plain file datei and a folder ordner that the
        // paths collide with.
        writeBytes(base + "/datei", "x");
        QVERIFY(QDir(base).mkpath("ordner"));
        // %1 stands for the temporary folder in both columns, so with base /tmp/x the path
        // %1/fehlt.csv becomes /tmp/x/fehlt.csv.
        path = path.arg(base);
        // Paths in messages are written as the system writes them (backslashes on Windows).
        message = QDir::toNativeSeparators(message.arg(base));
        // Each call returns an empty string on success or the reason text. Any op other than read
        // or write falls to makeFolder with parents allowed.
        QString got;
        if (op == "read")
            got = readFailure(path);
        else if (op == "write")
            got = replaceFile(path, {QByteArrayView("neu")});
        else
            got = makeFolder(path, true);
        QCOMPARE(got, message);
    }

    // Permissions hold for root only without its capabilities: checked in a child.
    void permissionDenied() {
#ifdef _WIN32
        QSKIP("braucht POSIX-Rechte (chmod) und einen Kindprozess ohne Capabilities");
#else
        const QString locked = m_tmp.path() + "/gesperrt";
        // The file is written before the folder is locked with mode 0. The mode is set back to
        // 0700 before any check, so a failing QVERIFY does not leave behind a folder that cannot
        // be removed.
        QVERIFY(QDir().mkpath(locked));
        writeBytes(locked + "/a.csv", "x");
        ::chmod(QFile::encodeName(locked).constData(), 0);
        // Capabilities are dropped only inside the child, so the test process keeps them. The
        // three reasons travel back as one UTF-8 text joined by newlines.
        const auto got = inChild([&]() -> std::optional<QByteArray> {
            dropCapabilities();
            return (readFailure(locked + "/a.csv") + '\n' + replaceFile(locked + "/b.csv", {}) + '\n' +
                    makeFolder(locked + "/neu/tiefer", true))
                .toUtf8();
        });
        ::chmod(QFile::encodeName(locked).constData(), 0700);
        QVERIFY(got);
        // Only the reader wraps its reason in a sentence naming the file; replaceFile and
        // makeFolder return the bare reason.
        QCOMPARE(
            QString::fromUtf8(*got).split('\n'),
            (QStringList{"Die Datei „" + locked + "/a.csv“ kann nicht gelesen werden: Zugriff verweigert",
                         "Zugriff verweigert", "Zugriff verweigert"}));
#endif
    }

    void makeFolderCreatesParents() {
        const QString deep = m_tmp.path() + "/a/b/c";
        QCOMPARE(makeFolder(deep, true), QString());
        QVERIFY(QFileInfo(deep).isDir());
        QCOMPARE(makeFolder(deep, true), QString()); // an existing folder is fine
        // With the second argument false, an existing folder counts as a failure, and only the
        // bare reason comes back.
        QCOMPARE(makeFolder(deep, false), QStringLiteral("ist bereits vorhanden"));
    }
};

ZELK_TEST_GUILESS_MAIN(TestSysReason)
#include "test_sysreason.moc"
