// The Debian package built from this build tree: files, desktop entry and control fields.
#include "support/readall.h"
#include "support/testmain.h"
#include <QtTest>

using zelk::test::readAll;

namespace {

// Merging stderr into stdout puts a tool's complaints into the returned bytes, which the callers
// print on failure. A run still going after 240000 ms (4 minutes) is killed, and a killed or
// crashed process reports -1 through code instead of an exit code.
QByteArray run(const QString& program, const QStringList& args, int* code = nullptr) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(240000)) p.kill();
    if (code) *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAll();
}

} // namespace

class TestPackaging : public QObject {
    Q_OBJECT
    QTemporaryDir m_tmp;
    QString m_deb;
    QString m_root; // the package's files, extracted

    // Reads one control field of the built package with dpkg-deb -f; trimmed() drops the trailing
    // newline so that it compares equal to a bare value. It needs m_deb, which initTestCase sets.
    QByteArray field(const char* name) {
        return run("dpkg-deb", {"-f", m_deb, QString::fromLatin1(name)}).trimmed();
    }

private slots:
    // Runs once before the other slots: cpack builds the package into the temporary directory's
    // "out", exactly one .deb must come of it, and it is unpacked into "root" for the file checks.
    void initTestCase() {
#ifdef _WIN32
        // A skip in initTestCase skips every slot of the class, so on Windows no case of this file
        // runs.
        QSKIP("das Debian-Paket gibt es nur unter Linux; den Windows-Installer prüft "
              "scripts/windows/check-installer");
#endif
        QVERIFY(m_tmp.isValid());
        int code = 0;
        const QByteArray out =
            run("cpack",
                {"-G", "DEB", "--config", ZELK_BUILD_DIR "/CPackConfig.cmake", "-B", m_tmp.filePath("out")},
                &code);
        // On failure the merged cpack output is the message.
        QVERIFY2(code == 0, out.constData());
        const QStringList debs = QDir(m_tmp.filePath("out")).entryList({"*.deb"}, QDir::Files);
        // With more or fewer than one package, first() below would not name the package under
        // test.
        QCOMPARE(debs.size(), 1);
        m_deb = m_tmp.filePath("out/" + debs.first());
        m_root = m_tmp.filePath("root");
        QVERIFY2(run("dpkg-deb", {"-x", m_deb, m_root}, &code).isEmpty() || code == 0, "dpkg-deb -x");
        QCOMPARE(code, 0);
    }

    void controlFields() {
        QCOMPARE(field("Package"), QByteArray("zelk-statistik"));
        QVERIFY(!field("Version").isEmpty());
        // The package architecture must be the host's own, as dpkg reports it (for example amd64
        // on amd64).
        QCOMPARE(field("Architecture"), run("dpkg", {"--print-architecture"}).trimmed());
        const QByteArray depends = field("Depends");
        for (const char* need :
             {"libqt6widgets6", "libqt6printsupport6", "libqt6network6", "libqt6gui6", "libqt6core6", "libc6",
              "libstdc++6", "fonts-dejavu-core", "fonts-dejavu-extra",
              // without the platform plugins (only recommended by Qt) no window opens
              "qt6-qpa-plugins"})
            QVERIFY2(depends.contains(need), depends.constData());
        // zenity is checked only as a recommendation, not among the dependencies.
        QVERIFY(field("Recommends").contains("zenity"));
    }

    void files() {
        for (const char* bin : {"zelk-statistik", "zelk-statistik-launcher"}) {
            const QFileInfo fi(m_root + "/usr/bin/" + bin);
            QVERIFY2(fi.isFile() && fi.isExecutable(), bin);
        }
        const QByteArray desktop = readAll(m_root + "/usr/share/applications/zelk-statistik.desktop");
        // Each expected line is wrapped in newlines, so it must be a whole line:
        // "Name=Zelk-Statistik Beta" would not match "\nName=Zelk-Statistik\n".
        for (const char* line :
             {"\nName=Zelk-Statistik\n", "\nExec=zelk-statistik-launcher\n", "\nIcon=zelk-statistik\n",
              "\nCategories=Utility;Network;\n", "\nType=Application\n"})
            QVERIFY2(desktop.contains(line), line);

        // Every size that the art provides, under the name the desktop entry uses.
        for (int size : {16, 24, 32, 48, 64, 128, 256}) {
            const QString src = QStringLiteral(ZELK_SOURCE_DIR "/assets/icons/%1.png").arg(size);
            const QString dst =
                m_root + QStringLiteral("/usr/share/icons/hicolor/%1x%1/apps/zelk-statistik.png").arg(size);
            // A size the art lacks must be missing from the package too; a size it has must be
            // installed byte for byte.
            QCOMPARE(QFile::exists(dst), QFile::exists(src));
            if (QFile::exists(src)) QCOMPARE(readAll(dst), readAll(src));
        }
    }

    // The launcher links no Qt and carries the very application that the package installs.
    void launcher() {
        // readelf -d prints the dynamic section, whose NEEDED entries name the shared libraries
        // the launcher loads.
        const QByteArray dyn = run("readelf", {"-d", m_root + "/usr/bin/zelk-statistik-launcher"});
        // Without at least one NEEDED entry the output is not a real dynamic section, and the
        // missing "Qt" below would prove nothing.
        QVERIFY(dyn.contains("(NEEDED)"));
        QVERIFY2(!dyn.contains("Qt"), dyn.constData());
        const QByteArray app = readAll(m_root + "/usr/bin/zelk-statistik");
        QVERIFY(app.startsWith("\x7F"
                               "ELF"));
        // The whole installed application binary must appear inside the launcher's bytes, so both
        // come from the same build.
        QVERIFY(readAll(m_root + "/usr/bin/zelk-statistik-launcher").contains(app));
    }
};

ZELK_TEST_GUILESS_MAIN(TestPackaging)
#include "test_packaging.moc"
