// Main window: layout defaults, load and scan actions, file and image actions; driven with a
// scripted dialog implementation and simulated controllers on loopback.
#include "archive/archive.h"
#include "charts/logo.h"
#include "charts/palette.h"
#include "core/console.h"
#include "core/dataset.h"
#include "files/address.h"
#include "files/archivesettings.h"
#include "files/plantlist.h"
#include "files/session.h"
#include "files/settings.h"
#include "net/client.h"
#include "support/hygienesample.h"
#include "support/pdftotext.h"
#include "support/testmain.h"
#include "support/userfolders.h"
#include "support/widgettest.h"
#include "tools/zelk-sim/simcontroller.h"
#include "tools/zelk-sim/simthread.h"
#include "ui/devicepanel.h"
#include "ui/dialogs.h"
#include "ui/eventtablemodel.h"
#include "ui/loadcontroller.h"
#include "ui/plantmodel.h"
#include "ui/plantoverview.h"
#include "ui/topbar.h"
#include "ui/translation.h"
#include "ui/widgets.h"
#include "ui/window.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <QTreeWidget>

using namespace zelk;
using sim::SimController;
using sim::SimOptions;
using test::child;
using test::fileBytes;
using test::text;

namespace {

// Answers every dialog the window asks for from queues that a test fills beforehand, and records
// each question in `asked` so a test can check which dialog appeared and with what. Each ask
// method takes the front entry of its queue. An empty queue answers as a cancelled dialog would:
// an empty path, an empty list, nullopt or false. Warnings and plain messages are only collected.
// The window owns the object, and tests reach it through m_dlg.
struct Script : WindowDialogs {
    // One entry per expected save or folder dialog, used up in order; queueing the same folder
    // twice, as saveAllTwice does, answers two dialogs with it.
    QStringList savePaths, folders;
    // Each entry is the whole multi-selection of one open dialog, so one entry may load several
    // files at once.
    QList<QStringList> openPaths;
    struct Ask {
        QString title, filter, proposed;
    };
    // Grows by one for every dialog in the order asked, except the two archive dialogs, which
    // record nothing; an empty list shows that no other dialog opened at all.
    QList<Ask> asked;
    QStringList warnings, plains;
    // Records title, filter and proposed file name, then answers with the next queued path, or
    // with an empty string when none is queued.
    QString askSavePath(const QString& t, const QString& f, const QString& p) override {
        asked.append({t, f, p});
        return savePaths.isEmpty() ? QString() : savePaths.takeFirst();
    }
    // Same pattern for opening files; the filter string holds description|pattern pairs that tests
    // compare literally.
    QStringList askOpenPaths(const QString& t, const QString& f) override {
        asked.append({t, f, {}});
        return openPaths.isEmpty() ? QStringList() : openPaths.takeFirst();
    }
    // A folder dialog has only one text; it goes into `title`, which is what saveAllTwice
    // compares.
    QString askFolder(const QString& d) override {
        asked.append({d, {}, {}});
        return folders.isEmpty() ? QString() : folders.takeFirst();
    }
    // Warnings and plain boxes are kept apart, so a test can require one kind and none of the
    // other; an unwritable file, for instance, must give a plain box and no warning.
    void warn(const QString& t) override { warnings << t; }
    void plain(const QString& t) override { plains << t; }
    // The front entry answers the next custom range request; nullopt or an empty queue both act as
    // a cancelled dialog, which limitChoice expects to set the limit box back.
    QList<std::optional<TempLimit>> customLimits; // answers of the custom range dialog
    // A fixed title is recorded because this dialog is handed only the current limit, no text.
    std::optional<TempLimit> askCustomLimit(const TempLimit&) override {
        asked.append({QStringLiteral("eigener Bereich"), {}, {}});
        return customLimits.isEmpty() ? std::nullopt : customLimits.takeFirst();
    }
    // The preview "prints" into this PDF file, as a printer set to PDF output would.
    QString printTo;
    // Counts calls of printPreview, so a test can tell that the print path ran although no dialog
    // is shown.
    int printed = 0;
    // Queued answers of the plant entry dialog, one per add or edit; nullopt cancels.
    QList<std::optional<PlantEntry>> plantAnswers; // answers of the plant entry dialog
    // The dialog's current entry is recorded as address and name, so an edit test can see which
    // row the window handed over.
    std::optional<PlantEntry> askPlantEntry(const QString& t, const PlantEntry& current) override {
        asked.append({t, current.address, current.name});
        return plantAnswers.isEmpty() ? std::nullopt : plantAnswers.takeFirst();
    }
    // Answers for confirm, one per question, in order.
    QList<bool> confirmAnswers;
    bool confirm(const QString& t, const QString& action) override {
        asked.append({t, action, {}});
        // An empty queue answers no, so a removal only happens when the test queued true.
        return !confirmAnswers.isEmpty() && confirmAnswers.takeFirst();
    }
    // Instead of showing a preview, paints straight into a high-resolution printer that writes a
    // PDF to printTo. Since paint runs before this returns, the file is complete when the print
    // action ends and pdfText can read it. printTo must be set before the print is triggered.
    void printPreview(const std::function<void(QPrinter&)>& paint) override {
        asked.append({QStringLiteral("Drucken"), {}, {}});
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printTo);
        paint(printer);
        ++printed;
    }
    // Both archive dialogs are always answered as cancelled and are not recorded in `asked`.
    std::optional<ArchiveSettings> askArchiveSettings(const ArchiveSettings&) override {
        return std::nullopt;
    }
    std::optional<ArchivePick> askArchivePeriod(const std::vector<ArchiveChoice>&) override {
        return std::nullopt;
    }
};

// The text of a PDF file as pdftotext gives it; empty when that fails.
QString pdfText(const QString& file) {
    // Runs the external pdftotext with -layout and "-" as its output, so the text arrives on
    // standard output. A tool that cannot start, runs past 60 s or exits with a non-zero code
    // gives an empty string, which reportButton reports with its own message.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {"-layout", file, "-"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return QString();
    // Standard output is read only after the process ended, so the whole text is there.
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A file name that a rich-text label would take for markup. Windows refuses '<' and '>' in
// names; an entity, which rich text would turn into them, stands in there.
#ifdef _WIN32
const QString kMarkupFileName = QStringLiteral("&lt;h1&gt;sitzung.json");
#else
// Used both as a file on disk and as the text the status line shows after opening it, so it must
// be a legal file name on every platform the test runs on.
const QString kMarkupFileName = QStringLiteral("<h1>sitzung.json");
#endif

// Collects every distinct status text while actions wait in their loops.
struct StatusTrail {
    // Only changes are kept: a text equal to the last one is not appended again, so a text shown
    // for many ticks appears once.
    QStringList seen;
    // A 1 ms timer fires only while an event loop runs, which here means while an action waits in
    // its own loop. Texts that change twice between two ticks are lost, so callers check expected
    // texts as an ordered subsequence, or add the final text by hand after stopping the timer.
    QTimer timer;
    explicit StatusTrail(QWidget* w) {
        // The label is looked up once and kept as a raw pointer in the lambda, so the trail's
        // timer must stop before the window is destroyed.
        QLabel* sl = child<QLabel>(w, "sl");
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this, sl] {
            if (seen.isEmpty() || seen.last() != sl->text()) seen << sl->text();
        });
        timer.start();
    }
};

// The hygiene sample saved as a session file.
QString writeSessionFile(const QString& dir, const QString& name, const QString& host) {
    // Serialises the sample session from test::hygieneSample with getSessionJson and writes it as
    // name.json in dir. A file that cannot be opened gives an empty path. The data is flushed and
    // the file closed when f leaves scope at the return.
    const Session s = test::hygieneSample(name, host);
    const QString path = QDir(dir).filePath(name + QStringLiteral(".json"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return QString();
    f.write(getSessionJson(s).toUtf8());
    return path;
}

// Hover text of the reading at index i after a paint of the chart.
QString hoverAt(ChartPanel* pn, int i) {
    // grab() paints the panel into a pixmap, which rebuilds its hit regions for the current data,
    // so the regions match what is drawn now. An index past the end gives an empty string instead
    // of failing.
    pn->grab();
    const QList<HitRegion>& hits = pn->hitRegions();
    return i < hits.size() ? hits[i].text : QString();
}

} // namespace

// Each private slot is one Qt Test case; init runs before each of them and initTestCase once
// before all. Windows are made per test and destroyed at its end, while the HTTP client and the
// two temporary folders live for the whole run.
class TestWindow : public QObject {
    Q_OBJECT

    QTemporaryDir m_cfg, m_out;
    // One client is shared by every window the tests build and is passed by reference into each
    // MainWindow. Its quitting state is reset in init and again before the second window in
    // loadSeveralFiles, so state left by an earlier window does not carry over.
    ControllerClient m_http{3000};
    // Not owning: points to the Script inside the most recent window and is replaced by each
    // makeWindow or hand-built window; it dangles once that window is destroyed.
    Script* m_dlg = nullptr;

    std::unique_ptr<MainWindow> makeWindow(Params p = {}) {
        if (p.Netz.isEmpty()) p.Netz = QStringLiteral("127.0.0.1/30");
        auto d = std::make_unique<Script>();
        // The pointer is taken before the move, as the unique_ptr is empty afterwards.
        m_dlg = d.get();
        auto w = std::make_unique<MainWindow>(p, m_http, std::move(d));
        w->setAutoStart(false);
        w->start();
        return w;
    }
    // Writes raw bytes, encoding and line ends exactly as given, so hostBoxAtStart can feed BOMs,
    // UTF-16 and CR LF to the reader. The folder is created first because the temporary user
    // folders start empty. A failing QVERIFY here only leaves this helper; the calling test goes
    // on but is already marked failed.
    static void rememberForTest(const QByteArray& content) {
        QDir().mkpath(QFileInfo(rememberedAddressFile()).absolutePath());
        QFile f(rememberedAddressFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // A load runs beside the window: wait for its end and stop right there, before the
    // archive's line that follows it is shown.
    static bool settled(QWidget* w) {
        auto* mw = qobject_cast<MainWindow*>(w);
        if (!mw) return false;
        LoadController* loads = mw->loadController();
        if (!loads->busy()) return true;
        QEventLoop loop;
        QObject::connect(loads, &LoadController::busyChanged, &loop, [&loop](bool busy) {
            if (!busy) loop.quit();
        });
        QTimer::singleShot(15000, &loop, &QEventLoop::quit);
        loop.exec();
        return !loads->busy();
    }
    // The host text goes in unchanged, so callers can pass spaces, a scheme or a path and test the
    // window's own clean-up. A failing QVERIFY returns only from this helper.
    void loadFrom(QWidget* w, const QString& host) {
        child<QLineEdit>(w, "tbHost")->setText(host);
        child<QPushButton>(w, "btLoad")->click();
        QVERIFY(settled(w));
    }

private slots:
    // Runs once before all tests: the user folders are redirected into m_cfg, so the files the
    // window reads and writes there land in a temporary folder, and the QCOMPARE proves the
    // redirect reached rememberedAddressFile. Palette and logo are set up before any window is
    // made.
    void initTestCase() {
        // Loads go into the archive: never the real one.
        const test::UserFolders folders = test::useOwnUserFolders(m_cfg.path(), m_cfg.filePath("data"));
        QCOMPARE(rememberedAddressFile(), folders.config + "/Zelk-Statistik/adresse.txt");
        createPalette();
        loadLogo();
    }
    void init() {
        // Runs before each test. The client's quitting state is cleared, since tests close windows
        // while they wait, and the remembered address is removed so a load in one test does not
        // fill the host box in the next.
        m_http.resetQuitting();
        QFile::remove(rememberedAddressFile());
        // A load's archive line follows its own line at a time of the writer's choosing; these
        // tests read the load's line, so the archive is off unless a test wants it (the archive's
        // window behaviour has a test program of its own).
        ArchiveSettings off;
        // checkAll removes this file to get the window's default, archive on; every other test
        // runs with this saved "off".
        off.enabled = false;
        QVERIFY(saveArchiveSettings(off).ok());
    }

    // Checks the fixed layout of a fresh window without any load: title, minimum size, the
    // vertical order of the four areas, positions and texts of the top bar's buttons, default
    // choices of every box, the log limit box, column headers and widths, and a fair height for
    // the event list.
    void startState() {
        auto w = makeWindow();
        QWidget* f = w.get();
        QCOMPARE(f->windowTitle(), QString("Zelk-Statistik"));
        QCOMPARE(f->minimumSize(), QSize(840, 520));
        QVERIFY(!f->windowIcon().availableSizes().isEmpty()); // the built-in icon
        // top to bottom: top bar, device panel, tabs, status strip
        QWidget* top = child<QWidget>(f, "top");
        QWidget* dev = child<QWidget>(f, "dev");
        QWidget* tabs = child<QWidget>(f, "tabs");
        QWidget* status = child<QWidget>(f, "status");
        // QRect::bottom() is top + height - 1, so bottom() + 1 is the first row of the next area;
        // the comparisons demand that the areas touch with no gap and no overlap, e.g. top at 0
        // with height 82 puts the device panel at 82.
        QCOMPARE(top->geometry().top(), 0);
        QCOMPARE(top->height(), 82);
        QCOMPARE(dev->geometry().top(), 82);
        QCOMPARE(tabs->geometry().top(), dev->geometry().bottom() + 1);
        QCOMPARE(status->geometry().bottom(), f->height() - 1);
        QCOMPARE(tabs->geometry().bottom() + 1, status->geometry().top());

        auto* load = child<QPushButton>(f, "btLoad");
        // A single & in a button text marks a keyboard shortcut, so the text holds && to show one
        // ampersand, while the accessible name carries the single & a reader speaks.
        QCOMPARE(load->text(), QString("Verbinden && Laden"));
        QCOMPARE(QAccessible::queryAccessibleInterface(load)->text(QAccessible::Name),
                 QString("Verbinden & Laden"));
        // Exact pixel rectangles: a change of the top bar's layout has to be matched here as well
        // as in nameLabelWidth and topBarButtonsFit.
        QCOMPARE(load->geometry(), QRect(330, 8, 140, 28));
        QCOMPARE(child<QPushButton>(f, "btCopy")->geometry(), QRect(544, 44, 130, 28));
        QCOMPARE(text(f, "lbName"), QString("nicht verbunden"));
        QCOMPARE(text(f, "sl"), QString("Bereit."));
        QCOMPARE(text(f, "sh"), QString());
        QCOMPARE(child<QComboBox>(f, "cbSMode")->currentText(), QString("Tage (30 Tage)"));
        QCOMPARE(child<QComboBox>(f, "cbTRange")->currentText(), QString("24 Stunden"));
        QCOMPARE(child<QComboBox>(f, "cbMetric")->currentText(), QString("Anzahl Spülungen"));
        QCOMPARE(child<QComboBox>(f, "cbLogMode")->currentText(), QString("Nach Ereignisart"));
        // Five time ranges; other tests use indices 0 to 4 of this box, with 0 holding the d and 1
        // the w range.
        QCOMPARE(child<QComboBox>(f, "cbTRange")->count(), 5);
        auto* nu = child<QSpinBox>(f, "nuLog");
        // Log limit: 1000 by default, from 100 to 20000 in steps of 100, the same step the log
        // progress text counts in.
        QCOMPARE(nu->value(), 1000);
        QCOMPARE(nu->minimum(), 100);
        QCOMPARE(nu->maximum(), 20000);
        QCOMPARE(nu->singleStep(), 100);
        QCOMPARE(child<QTabWidget>(f, "tabs")->currentIndex(), 0);
        QCOMPARE(child<QTabWidget>(f, "tabs")->tabText(0), QString("Spülstatistik"));
        QVERIFY(!child<QPushButton>(f, "btStop")->isEnabled());
        QCOMPARE(child<QProgressBar>(f, "pbar")->value(), 0);
        QCOMPARE(child<QComboBox>(f, "cbNet")->currentText(), QString("127.0.0.1/30"));
        QCOMPARE(child<QWidget>(f, "status")->font().family(), QApplication::font().family());
        QCOMPARE(child<QWidget>(f, "status")->font().pointSizeF(), QApplication::font().pointSizeF());
        QCOMPARE(child<QWidget>(f, "lbName")->font(), pal().titleFont);

        auto* lvDev = child<QTreeWidget>(f, "lvDev");
        QCOMPARE(lvDev->headerItem()->text(3), QString("Firmware"));
        QCOMPARE(lvDev->columnWidth(0), 220);
        auto* lv = child<QTreeView>(f, "lv");
        QCOMPARE(lv->model()->headerData(1, Qt::Horizontal).toString(), QString("Ereignisart"));
        QCOMPARE(lv->columnWidth(2), 520);
        QCOMPARE(lv->model()->rowCount(), 0);
        // the event list starts with a fair share of the log tab, not a handful of rows
        child<QTabWidget>(f, "tabs")->setCurrentIndex(2);
        // Heights are only real once the window is exposed and the log tab, index 2, is current,
        // so the test waits for both before measuring.
        QVERIFY(QTest::qWaitForWindowExposed(f));
        QTRY_VERIFY(lv->isVisible());
        const int splitH = child<QWidget>(f, "split")->height();
        // At least a third of the splitter's height; on failure the message gives both heights.
        QVERIFY2(lv->height() >= splitH / 3, qPrintable(QString("%1 of %2").arg(lv->height()).arg(splitH)));
    }

    void hostBoxAtStart_data() {
        // Each row writes the remembered file unless it is "-", may pass -Adresse, and names what
        // the host box must show at start.
        QTest::addColumn<QString>("adresse");
        QTest::addColumn<QByteArray>("remembered"); // "-" = no file
        QTest::addColumn<QString>("host");
        // A UTF-8 BOM, spaces around the address, CR LF and a second line: only the trimmed first
        // line is used.
        QTest::newRow("remembered, BOM and CR LF")
            << "" << QByteArray("\xEF\xBB\xBF 10.0.0.5 \r\nzweite\r\n") << "10.0.0.5";
        QTest::newRow("remembered, UTF-16 with BOM")
            << ""
            << QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(u"10.0.0.7\r\n"), 20)
            << "10.0.0.7";
        // An empty file and no file both leave the box empty; "-" marks the second case, since an
        // empty QByteArray already means the first.
        QTest::newRow("empty file") << "" << QByteArray() << "";
        QTest::newRow("no file") << "" << QByteArray("-") << "";
        // A -Adresse parameter takes the box even when a different address is remembered.
        QTest::newRow("parameter wins") << "127.0.0.9" << QByteArray("10.0.0.5\r\n") << "127.0.0.9";
    }
    void hostBoxAtStart() {
        QFETCH(QString, adresse);
        QFETCH(QByteArray, remembered);
        QFETCH(QString, host);
        // init() has already removed the file, so the "-" row really starts without one.
        if (remembered != "-") rememberForTest(remembered);
        Params p;
        p.Adresse = adresse;
        auto w = makeWindow(p);
        QCOMPARE(child<QLineEdit>(w.get(), "tbHost")->text(), host);
    }

    // When first shown: load with -Adresse (no scan), else scan (also with a remembered address).
    void startAction_data() {
        QTest::addColumn<bool>("withAdresse");
        QTest::newRow("-Adresse loads") << true;
        QTest::newRow("otherwise a scan") << false;
    }
    void startAction() {
        QFETCH(bool, withAdresse);
        SimController sim;
        const quint16 port = sim.listen(QHostAddress("127.0.0.11"));
        QVERIFY(port);
        rememberForTest("127.0.0.99");
        Params p;
        p.Netz = "127.0.0.8/29";
        if (withAdresse) p.Adresse = sim.hostPort();
        auto d = std::make_unique<Script>();
        m_dlg = d.get();
        MainWindow w(p, m_http, std::move(d));
        // The scan port must be set before start(), which is what begins the start action.
        w.setScanPort(port);
        QCOMPARE(child<QLineEdit>(&w, "tbHost")->text(),
                 withAdresse ? sim.hostPort() : QString("127.0.0.99"));
        w.start();
        // The action runs while the test waits, so the status is polled until it reports the end
        // of the load or of the scan.
        QTRY_VERIFY(text(&w, "sl").contains(withAdresse ? "Daten geladen" : "Suche beendet"));
        const QStringList log = sim.requestLog();
        // Only the -Adresse row asks for the rinse statistics; only the scan row fills the device
        // list, with the one controller found.
        QCOMPARE(log.contains("/spuelstatistik?mode=d"), withAdresse);
        QCOMPARE(child<QTreeWidget>(&w, "lvDev")->topLevelItemCount(), withAdresse ? 0 : 1);
        QVERIFY(m_dlg->warnings.isEmpty());
    }

    // After a load, typed text goes to the host box: never into the network box, where an
    // address and Enter used to end up as "127.0.0.1/24127.0.0.23".
    void focusAfterLoad_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("fails");
        QTest::newRow("start with -Adresse") << "start" << false;
        QTest::newRow("Enter in the host box") << "enter" << false;
        QTest::newRow("load button") << "button" << false;
        // the device row names no port: nothing listens on port 80 there
        QTest::newRow("double click on a device") << "device" << true;
        QTest::newRow("failed load") << "button" << true;
        QTest::newRow("period change") << "period" << false;
    }
    void focusAfterLoad() {
        QFETCH(QString, how);
        QFETCH(bool, fails);
        SimController sim;
        const quint16 port = sim.listen(QHostAddress("127.0.0.11"));
        QVERIFY(port);
        Params p;
        p.Netz = "127.0.0.8/29";
        if (how == "start") p.Adresse = sim.hostPort();
        auto d = std::make_unique<Script>();
        m_dlg = d.get();
        MainWindow w(p, m_http, std::move(d));
        w.setScanPort(port);
        w.setAutoStart(how == "start");
        w.start();
        // Focus only moves within an active window, so the test waits for activation before it
        // acts.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto* host = child<QLineEdit>(&w, "tbHost");
        const QString target = fails ? QString("127.0.0.1:1") : sim.hostPort();
        if (how == "enter") {
            host->setText(target);
            host->setFocus();
            QTest::keyClick(host, Qt::Key_Return);
        } else if (how == "button") {
            host->setText(target);
            // A real mouse click can move the focus onto the button; the test then expects the
            // host box to have it again after the load.
            QTest::mouseClick(child<QPushButton>(&w, "btLoad"), Qt::LeftButton);
        } else if (how == "period") {
            // a reload returns the focus to the box it was picked in
            host->setText(target);
            child<QPushButton>(&w, "btLoad")->click();
            QVERIFY(settled(&w));
            auto* cb = child<QComboBox>(&w, "cbSMode");
            // The status is cleared before the pick, so the comparison reads the reload's own text
            // and not the earlier load's.
            child<QLabel>(&w, "sl")->clear();
            cb->setFocus();
            // Down on a focused combo box selects the next entry the way a user pick does, which
            // starts a reload; setCurrentIndex would not.
            QTest::keyClick(cb, Qt::Key_Down);
            QVERIFY(settled(&w));
            QCOMPARE(text(&w, "sl"), QString("Spülstatistik aktualisiert."));
            QCOMPARE(QApplication::focusWidget(), cb);
            return;
        } else if (how == "device") {
            // The scan has ended when startDevScan returns, since its row is counted right after;
            // a click selects the row and the double click then loads its address.
            w.startDevScan();
            auto* lvDev = child<QTreeWidget>(&w, "lvDev");
            QCOMPARE(lvDev->topLevelItemCount(), 1);
            const QRect r = lvDev->visualItemRect(lvDev->topLevelItem(0));
            QTest::mouseClick(lvDev->viewport(), Qt::LeftButton, {}, r.center());
            QTest::mouseDClick(lvDev->viewport(), Qt::LeftButton, {}, r.center());
        }
        // Read when the load ends: the archive's line follows it soon after.
        QVERIFY(settled(&w));
        QTRY_VERIFY(text(&w, "sl").contains(fails ? "Fehler" : "Daten geladen"));
        QVERIFY(!w.loadController()->busy());
        QCOMPARE(QApplication::focusWidget(), host);
        auto* net = child<QComboBox>(&w, "cbNet");
        const QString netBefore = net->currentText();
        // One character typed into whatever has the focus; had the network box kept it, its text
        // would change.
        QTest::keyClicks(QApplication::focusWidget(), "x");
        QCOMPARE(net->currentText(), netBefore);
    }

    void nameLabelWidth_data() {
        // From 824 to 1084 the bar gains 260 px and the label the same 260, 226 to 486; at 600 the
        // label stays at 40, more than the 2 that the same one-to-one step would leave.
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("label");
        QTest::newRow("824") << 824 << 226;
        QTest::newRow("1084") << 1084 << 486;
        QTest::newRow("narrow") << 600 << 40;
    }
    // The static rule is checked first, then that the window applies it on resize; the minimum
    // size is lifted so a width of 600 is not raised to the window's minimum of 840.
    void nameLabelWidth() {
        QFETCH(int, top);
        QFETCH(int, label);
        QCOMPARE(TopBar::nameLabelWidth(top), label);
        // the window applies the rule when its top bar changes size
        auto w = makeWindow();
        w->setMinimumSize(0, 0);
        w->resize(top, 600);
        QCOMPARE(child<QWidget>(w.get(), "top")->width(), top);
        QCOMPARE(child<QWidget>(w.get(), "lbName")->width(), label);
    }

    void longNameIsElided() {
        auto w = makeWindow();
        // An 80-character tail makes the name far wider than the label, which must elide it with
        // U+2026 and still fit its own width.
        w->session().name = QString("Zelk-Control ") + QString(80, QChar('X'));
        w->refreshAll();
        auto* lb = child<QLabel>(w.get(), "lbName");
        QVERIFY(lb->text().contains(QChar(0x2026)));
        QVERIFY(lb->fontMetrics().horizontalAdvance(lb->text()) <= lb->width());
        // The full name, bidi-isolated as in the label, stays in the fullText property for the
        // tooltip.
        QCOMPARE(lb->property("fullText").toString(), bidiIsolated(w->session().name));
        QVERIFY(lb->geometry().right() < child<QWidget>(w.get(), "top")->width() - 108);
    }

    // Follows one whole load against a simulator: the window's busy state, the order of status
    // texts, the requests sent, the final status, header and event list, and the remembered
    // address file.
    void fullLoad() {
        SimOptions o;
        // Small delays on two paths keep the window in the busy texts long enough for the 5 ms
        // probe and the 1 ms trail to see them.
        o.faults.delayMs.insert("/eventlog", 20);
        o.faults.delayMs.insert("/spuelstatistik", 40);
        SimController sim(o);
        QVERIFY(sim.listen());
        auto w = makeWindow();
        QWidget* f = w.get();
        StatusTrail trail(f);
        bool sawBusyState = false;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (text(f, "sl") == "Lade Spülstatistik...") {
                // Checked while the rinse statistics load: the load controller is busy, top bar
                // and tabs are disabled, the device panel stays enabled, and a wait cursor is set;
                // sawBusyState keeps the last such reading.
                sawBusyState = w->loadController()->busy() && !child<QWidget>(f, "top")->isEnabled() &&
                               !child<QWidget>(f, "tabs")->isEnabled() &&
                               child<QWidget>(f, "dev")->isEnabled() && QApplication::overrideCursor() &&
                               QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            }
        });
        probe.start(5);
        // Spaces, a scheme and a path around host:port; the remembered file below holds only
        // host:port, so the window reduced the text to that.
        loadFrom(f, " http://" + sim.hostPort() + "/index.html ");
        probe.stop();
        trail.timer.stop();

        QVERIFY(sawBusyState);
        // "100 von 1000" up to "900 von 1000" are the log progress texts in steps of 100 for the
        // default limit of 1000.
        const QStringList want{"Verbinde...", "Lade Spülstatistik...",    "Lade Temperaturstatistik...",
                               "Lade Log...", "Lade Log... 100 von 1000", "Lade Log... 900 von 1000"};
        // An ordered subsequence: `at` moves on only when the next expected text turns up, so
        // other texts may come in between, while a text seen out of order stalls the match.
        int at = 0;
        for (const QString& s : trail.seen)
            if (at < want.size() && s == want[at]) ++at;
        QVERIFY2(at == want.size(), qPrintable(trail.seen.join(" | ")));
        QVERIFY(sim.requestLog().contains("/spuelstatistik?mode=d"));
        QVERIFY(sim.requestLog().contains("/tempstatistik?range=d"));

        // The status ends with a time in two-digit groups; \D allows any separator, so the check
        // does not rest on the locale's time format.
        QVERIFY(QRegularExpression(
                    "^Zelk-Control Sim: Daten geladen \\(1000 Log-Einträge\\) - \\d\\d\\D\\d\\d\\D\\d\\d$")
                    .match(text(f, "sl"))
                    .hasMatch());
        QCOMPARE(text(f, "lbName"), bidiIsolated("Zelk-Control Sim") + "  (" + sim.hostPort() + ")");
        // All 1000 log events reach the model, in the order of the session's log.
        QCOMPARE(w->eventModel()->rowCount(), 1000);
        QCOMPARE(w->eventModel()->row(0).text, w->session().data.log->events.front().Text);
        QVERIFY(!w->loadController()->busy());
        QVERIFY(child<QWidget>(f, "top")->isEnabled() && child<QWidget>(f, "tabs")->isEnabled());
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(m_dlg->warnings.isEmpty());
        // Written after the load as a UTF-8 BOM, host:port and CR LF, the same form hostBoxAtStart
        // reads back.
        QCOMPARE(fileBytes(rememberedAddressFile()), "\xEF\xBB\xBF" + sim.hostPort().toUtf8() + "\r\n");
    }

    void failedLoad_data() {
        // failPath names the path that answers 500; when it is empty, the host column gives the
        // box text instead of the sim's address.
        QTest::addColumn<QString>("failPath"); // "" = no sim at all
        QTest::addColumn<QString>("host");     // host box text when no sim
        QTest::addColumn<QString>("message");  // start of the message
        QTest::addColumn<bool>("remembered");
        // Only spaces: the window refuses before connecting and asks for an address.
        QTest::newRow("empty host box") << ""
                                        << "  "
                                        << "Bitte IP-Adresse oder Name der Zelk-Control eingeben." << false;
        // Port 1 on loopback refuses the connection; the message adds a second line asking to
        // check the address.
        QTest::newRow("nobody listens")
            << ""
            << "127.0.0.1:1"
            << "Keine Antwort von 127.0.0.1:1/zelkid: Verbindung abgelehnt\nStimmt die IP-Adresse?" << false;
        // The controller answers but its temperatures fail with 500; the message start is empty
        // and so matches anything, and the address is remembered although the load as a whole
        // failed.
        QTest::newRow("temperature fails") << "/tempstatistik"
                                           << ""
                                           << "" << true;
    }
    void failedLoad() {
        QFETCH(QString, failPath);
        QFETCH(QString, host);
        QFETCH(QString, message);
        QFETCH(bool, remembered);
        SimOptions o;
        o.faults.status.insert(failPath, 500);
        SimController sim(o);
        QVERIFY(sim.listen());
        auto w = makeWindow();
        loadFrom(w.get(), failPath.isEmpty() ? host : sim.hostPort());

        // Every row ends with exactly one warning.
        QCOMPARE(m_dlg->warnings.size(), 1);
        QVERIFY2(m_dlg->warnings[0].startsWith(message), qPrintable(m_dlg->warnings[0]));
        // The status line takes the message's first line; the box has the hint below it too.
        QCOMPARE(text(w.get(), "sl"), "Fehler: " + m_dlg->warnings[0].section('\n', 0, 0));
        QVERIFY(!w->loadController()->busy());
        QVERIFY(child<QWidget>(w.get(), "top")->isEnabled() && child<QWidget>(w.get(), "tabs")->isEnabled());
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(QFile::exists(rememberedAddressFile()), remembered);
        // The failed load was the first one, so nothing is on screen: no rinse data, no host, and
        // the label still says not connected.
        if (remembered) {
            // a load replaces the shown data only as a whole; the name label is not refreshed
            QVERIFY(!w->session().data.spuel.has_value());
            QVERIFY(w->session().host.isEmpty());
            QCOMPARE(text(w.get(), "lbName"), QString("nicht verbunden"));
        }
    }

    // "Stopp" or Esc gives up a waiting load at once, without a warning box; the data on screen
    // stays whole, and the next load asks again.
    void stopLoad_data() {
        // path is held back 8 s on the slow controller, far longer than the 300 ms until Stopp or
        // Esc.
        QTest::addColumn<QString>("path");  // the request that hangs
        QTest::addColumn<bool>("trickles"); // headers at once, the body trickles in
        QTest::addColumn<bool>("esc");
        QTest::addColumn<bool>("reload"); // a period change instead of a whole load
        QTest::newRow("silent controller, Stopp") << "/zelkid" << false << false << false;
        QTest::newRow("silent controller, Esc") << "/zelkid" << false << true << false;
        QTest::newRow("temperatures trickle in") << "/tempstatistik" << true << false << false;
        QTest::newRow("log page hangs, Esc") << "/eventlog" << false << true << false;
        QTest::newRow("period reload hangs") << "/spuelstatistik" << false << false << true;
    }
    // simA is loaded first so that data is on screen; the stopped load goes to simB, whose 300 log
    // entries tell the two apart, except in the reload row, where the period change asks the shown
    // controller and simA is the slow one.
    void stopLoad() {
        QFETCH(QString, path);
        QFETCH(bool, trickles);
        QFETCH(bool, esc);
        QFETCH(bool, reload);
        SimOptions a, b;
        a.name = "Halle A";
        b.name = "Halle B";
        b.logSize = 300;
        SimController simA(a), simB(b);
        QVERIFY(simA.listen());
        QVERIFY(simB.listen());
        auto w = makeWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        loadFrom(w.get(), simA.hostPort());
        const QString shown = text(w.get(), "lbName");
        const auto spuelBefore = w->session().data.spuel->counts;

        SimController& slow = reload ? simA : simB;
        // slowBodyMs sends headers at once and trickles the body, while delayMs holds back the
        // whole answer; the stop must work in both phases.
        if (trickles)
            slow.options().faults.slowBodyMs.insert(path, 8000);
        else
            slow.options().faults.delayMs.insert(path, 8000);
        bool stopEnabled = false;
        // Fires inside the load's nested wait, 300 ms in; it records whether Stopp was enabled at
        // that moment and then stops by key or by click.
        QTimer::singleShot(300, w.get(), [&] {
            auto* stop = child<QPushButton>(w.get(), "btStop");
            stopEnabled = stop->isEnabled();
            if (esc)
                QTest::keyClick(w.get(), Qt::Key_Escape);
            else
                stop->click();
        });
        if (reload) {
            auto* cb = child<QComboBox>(w.get(), "cbSMode");
            cb->setFocus();
            QTest::keyClick(cb, Qt::Key_Down);
            QVERIFY(settled(w.get()));
        } else {
            loadFrom(w.get(), simB.hostPort());
        }
        QVERIFY(stopEnabled);
        QVERIFY2(m_dlg->warnings.isEmpty(), qPrintable(m_dlg->warnings.join("\n")));
        // Nothing of the stopped load reaches the screen: simA's header, host, rinse counts and
        // 1000 log events stay, and in the reload row the pick is set back to index 1, "d".
        QCOMPARE(text(w.get(), "sl"), QString("Laden abgebrochen."));
        QVERIFY(!w->loadController()->busy());
        QVERIFY(!child<QPushButton>(w.get(), "btStop")->isEnabled());
        QVERIFY(child<QWidget>(w.get(), "top")->isEnabled());
        QCOMPARE(text(w.get(), "lbName"), shown);
        QCOMPARE(w->session().host, simA.hostPort());
        QCOMPARE(w->session().data.spuel->counts, spuelBefore);
        QCOMPARE(int(w->session().data.log->events.size()), 1000);
        QCOMPARE(child<QComboBox>(w.get(), "cbSMode")->currentIndex(), 1);

        // Without faults the same load now runs through, so the stop left nothing behind that
        // blocks the next load; the 300 entries show it came from simB.
        slow.options().faults = {};
        loadFrom(w.get(), simB.hostPort());
        QVERIFY2(text(w.get(), "sl").contains("Daten geladen (300 Log-Einträge)"),
                 qPrintable(text(w.get(), "sl")));
    }

    void reloadOnUserPick_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("status");
        QTest::newRow("period") << "cbSMode"
                                << "/spuelstatistik?mode=m"
                                << "Spülstatistik aktualisiert.";
        QTest::newRow("range") << "cbTRange"
                               << "/tempstatistik?range=w"
                               << "Temperaturstatistik aktualisiert.";
    }
    // Each row checks one box. After a load, programmatic index changes send nothing, and one
    // Down-key pick sends exactly one request whose mode comes from the new entry. The start index
    // is 1 for the period box and 0 for the range box, so Down moves to index 2, mode=m, or to
    // index 1, range=w.
    void reloadOnUserPick() {
        QFETCH(QString, box);
        QFETCH(QString, request);
        QFETCH(QString, status);
        SimController sim;
        QVERIFY(sim.listen());
        auto w = makeWindow();
        loadFrom(w.get(), sim.hostPort());
        // The request log is cleared after the load so only requests caused by the box are
        // compared.
        sim.clearRequestLog();
        auto* cb = w->findChild<QComboBox*>(box);
        // a programmatic selection loads nothing
        cb->setCurrentIndex(3);
        QVERIFY(sim.requestLog().isEmpty());
        cb->setCurrentIndex(cb == child<QComboBox>(w.get(), "cbSMode") ? 1 : 0);
        // the user's pick with the keyboard does
        cb->setFocus();
        QTest::keyClick(cb, Qt::Key_Down);
        QVERIFY(settled(w.get()));
        QCOMPARE(sim.requestLog(), QStringList{request});
        QCOMPARE(text(w.get(), "sl"), status);
    }

    // The period and range boxes name the data on screen: a failed reload sets back the pick,
    // a session file sets the choices it holds; neither loads anything.
    void choicesShowDataOnScreen_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("failed period reload") << "period";
        QTest::newRow("failed range reload") << "range";
        QTest::newRow("session file") << "session";
    }
    // Three rows reach the same end state: after a successful load with both boxes at "d", a
    // failed reload or an opened session must leave period index 1 and range index 0, and the
    // session row must send no request at all.
    void choicesShowDataOnScreen() {
        QFETCH(QString, how);
        SimController sim;
        QVERIFY(sim.listen());
        auto w = makeWindow();
        loadFrom(w.get(), sim.hostPort());
        auto* period = child<QComboBox>(w.get(), "cbSMode");
        auto* range = child<QComboBox>(w.get(), "cbTRange");
        sim.clearRequestLog();
        if (how == "session") {
            QTemporaryDir dir;
            m_dlg->folders << dir.path();
            // Saving all writes one new subfolder into the temporary folder; its first and only
            // entry is where sitzung.json lies.
            child<QPushButton>(w.get(), "btAll")->click();
            const QDir saved(
                dir.filePath(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).value(0)));
            // Both boxes are moved programmatically, which loads nothing, so the session must set
            // them back itself.
            period->setCurrentIndex(3);
            range->setCurrentIndex(4);
            m_dlg->openPaths << QStringList{saved.filePath("sitzung.json")};
            child<QPushButton>(w.get(), "btOpen")->click();
            QVERIFY2(m_dlg->warnings.isEmpty(), qPrintable(m_dlg->warnings.join("\n")));
            QVERIFY(sim.requestLog().isEmpty());
        } else {
            QComboBox* cb = how == "period" ? period : range;
            // The reload's request fails with 500, so the pick is undone and one warning appears;
            // exactly one request shows that setting it back loaded nothing.
            sim.options().faults.status.insert(how == "period" ? "/spuelstatistik" : "/tempstatistik", 500);
            cb->setFocus();
            QTest::keyClick(cb, Qt::Key_Down);
            QVERIFY(settled(w.get()));
            QCOMPARE(m_dlg->warnings.size(), 1);
            QCOMPARE(sim.requestLog().size(), 1);
        }
        QCOMPARE(period->currentIndex(), 1); // "d", as loaded
        QCOMPARE(range->currentIndex(), 0);  // "d", as loaded
        QCOMPARE(sim.requestLog().size(), how == "session" ? 0 : 1);
    }

    // A load that fails leaves the controller on screen: the header names it, its data stays,
    // and the next period change asks it, not the address that failed.
    void failedLoadKeepsShownController_data() {
        QTest::addColumn<bool>("nobodyListens");
        QTest::newRow("connect fails") << true;
        QTest::newRow("temperatures fail") << false;
    }
    // simA is shown first; the second load fails either at connect, on port 1, or at simB's
    // temperatures with 500. Afterwards header, host, name, counts and log must still be simA's,
    // and the next period pick must go to simA only.
    void failedLoadKeepsShownController() {
        QFETCH(bool, nobodyListens);
        SimOptions a, b;
        a.name = "Halle A";
        b.name = "Halle B";
        b.logSize = 300;
        b.faults.status.insert("/tempstatistik", 500);
        SimController simA(a), simB(b);
        QVERIFY(simA.listen());
        QVERIFY(simB.listen());
        auto w = makeWindow();
        loadFrom(w.get(), simA.hostPort());
        const QString shown = text(w.get(), "lbName");
        QCOMPARE(shown, bidiIsolated("Halle A") + "  (" + simA.hostPort() + ")");
        const auto spuelBefore = w->session().data.spuel->counts;
        loadFrom(w.get(), nobodyListens ? QString("127.0.0.1:1") : simB.hostPort());
        QCOMPARE(m_dlg->warnings.size(), 1);
        QCOMPARE(text(w.get(), "lbName"), shown);
        QCOMPARE(w->session().host, simA.hostPort());
        QCOMPARE(w->session().name, QString("Halle A"));
        QCOMPARE(w->session().data.spuel->counts, spuelBefore);
        QCOMPARE(int(w->session().data.log->events.size()), 1000);

        // simA's log is cleared so the comparison sees only the reload, a single mode=m request.
        simA.clearRequestLog();
        auto* cb = child<QComboBox>(w.get(), "cbSMode");
        cb->setFocus();
        QTest::keyClick(cb, Qt::Key_Down);
        QVERIFY(settled(w.get()));
        QCOMPARE(simA.requestLog(), QStringList{"/spuelstatistik?mode=m"});
        QCOMPARE(text(w.get(), "sl"), QString("Spülstatistik aktualisiert."));
        // Still one warning: the successful reload added none.
        QCOMPARE(m_dlg->warnings.size(), 1);
    }

    // Opens a rinse CSV with a month letter in its name while a live load is shown: the file's
    // period must set the box to index 2 and the tab back to rinse statistics, and a later user
    // pick must load nothing.
    void noReloadAfterFileImport() {
        // a rinse file written by the tool itself, with the month letter in its name
        const QString path = m_out.filePath("spuelstatistik_m_import.csv");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // UTF-8 BOM, a semicolon header and two month rows, each line ending in CR LF.
            f.write("\xEF\xBB\xBFZeitraum;Anzahl;Dauer (s)\r\n05.2024;3;120\r\n06.2024;4;200\r\n");
        }
        SimController sim;
        QVERIFY(sim.listen());
        auto w = makeWindow();
        loadFrom(w.get(), sim.hostPort());
        sim.clearRequestLog();
        // The log tab is made current first, so the switch to tab 0 shows that opening the file
        // changed it.
        child<QTabWidget>(w.get(), "tabs")->setCurrentIndex(2);
        m_dlg->openPaths << QStringList{path};
        child<QPushButton>(w.get(), "btOpen")->click();
        QVERIFY2(m_dlg->warnings.isEmpty(), qPrintable(m_dlg->warnings.join("\n")));
        auto* cb = child<QComboBox>(w.get(), "cbSMode");
        QCOMPARE(cb->currentIndex(), 2);
        QCOMPARE(child<QTabWidget>(w.get(), "tabs")->currentIndex(), 0);
        QCOMPARE(text(w.get(), "lbName"), bidiIsolated("Datei: spuelstatistik_m_import.csv"));
        QCOMPARE(text(w.get(), "sl"), QString("Geladen (Offline-Ansicht): spuelstatistik_m_import.csv"));
        // the user's pick now loads nothing: the data came from a file
        cb->setFocus();
        QTest::keyClick(cb, Qt::Key_Down);
        QVERIFY(settled(w.get()));
        // The pick still moves the box to index 3, while the request log stays empty and the
        // status still names the file.
        QCOMPARE(cb->currentIndex(), 3);
        QVERIFY(sim.requestLog().isEmpty());
        QCOMPARE(text(w.get(), "sl"), QString("Geladen (Offline-Ansicht): spuelstatistik_m_import.csv"));
    }

    void scan_data() {
        // net is the scan range, current the session's host before the scan, rows the controllers
        // expected, and selected the address of the row that must end up selected, "" for none.
        QTest::addColumn<QString>("net");
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("selected");
        QTest::newRow("one found") << "127.0.0.8/29"
                                   << "" << 1 << "127.0.0.11";
        QTest::newRow("two, current among them") << "127.0.0.0/27"
                                                 << "127.0.0.23" << 2 << "127.0.0.23";
        // With two finds and no current host nothing is selected, and the host box keeps its text.
        QTest::newRow("two, none current") << "127.0.0.0/27"
                                           << "" << 2 << "";
    }
    void scan() {
        QFETCH(QString, net);
        QFETCH(QString, current);
        QFETCH(int, rows);
        QFETCH(QString, selected);
        SimOptions a, b;
        a.name = "Halle A";
        b.name = "Halle B";
        SimController simA(a), simB(b);
        const quint16 port = simA.listen(QHostAddress("127.0.0.11"));
        QVERIFY(port);
        // simB must listen on simA's port, as the scan probes one port on each address.
        QVERIFY(simB.listen(QHostAddress("127.0.0.23"), port));
        Params p;
        p.Netz = net;
        auto w = makeWindow(p);
        w->setScanPort(port);
        w->session().host = current;
        // A marker text: the box keeps it unless a row gets selected.
        child<QLineEdit>(w.get(), "tbHost")->setText("vorher");
        bool scanningState = false;
        QTimer probe;
        // Runs every 5 ms during the click, which returns only after the scan; while scanning it
        // checks the button states and that Return in the host box starts no load. A failing
        // QVERIFY inside the lambda only leaves the lambda.
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (!w->loadController()->scanning()) return;
            scanningState = !child<QPushButton>(w.get(), "btScan")->isEnabled() &&
                            child<QPushButton>(w.get(), "btStop")->isEnabled() &&
                            !child<QPushButton>(w.get(), "btLoad")->isEnabled() &&
                            child<QWidget>(w.get(), "top")->isEnabled();
            // Enter in the host box does nothing while the scan runs
            QTest::keyClick(child<QLineEdit>(w.get(), "tbHost"), Qt::Key_Return);
            QVERIFY(!w->loadController()->busy());
        });
        probe.start(5);
        child<QPushButton>(w.get(), "btScan")->click();
        probe.stop();

        QVERIFY(scanningState);
        auto* lvDev = child<QTreeWidget>(w.get(), "lvDev");
        QCOMPARE(lvDev->topLevelItemCount(), rows);
        // rows in the order the scan reported them; each row keeps its record's columns
        const auto rowOf = [lvDev](const QString& ip) {
            // Rows are found by exact match on column 1, the address.
            const auto found = lvDev->findItems(ip, Qt::MatchExactly, 1);
            return found.isEmpty() ? nullptr : found.first();
        };
        QVERIFY(rowOf("127.0.0.11"));
        QCOMPARE(rowOf("127.0.0.11")->text(0), bidiIsolated("Halle A"));
        // Columns 2 and 3 hold the two version strings the sim reports; the header names column 3
        // Firmware.
        QCOMPARE(rowOf("127.0.0.11")->text(2), QString("1.4.2"));
        QCOMPARE(rowOf("127.0.0.11")->text(3), QString("2.7.0"));
        if (rows == 2) QCOMPARE(rowOf("127.0.0.23")->text(0), bidiIsolated("Halle B"));
        QCOMPARE(text(w.get(), "sl"), QString("Suche beendet - %1 Steuerung(en) gefunden.").arg(rows));
        const auto sel = lvDev->selectedItems();
        QCOMPARE(sel.isEmpty() ? QString() : sel[0]->text(1), selected);
        QCOMPARE(child<QLineEdit>(w.get(), "tbHost")->text(),
                 selected.isEmpty() ? QString("vorher") : selected);
        QVERIFY(!w->loadController()->scanning());
        QVERIFY(child<QPushButton>(w.get(), "btScan")->isEnabled() &&
                child<QPushButton>(w.get(), "btLoad")->isEnabled());
        QVERIFY(!child<QPushButton>(w.get(), "btStop")->isEnabled());
        // The progress bar is back at 0 after the scan.
        QCOMPARE(child<QProgressBar>(w.get(), "pbar")->value(), 0);
        QVERIFY(m_dlg->warnings.isEmpty());

        // a double click copies the address and presses the load button (nothing listens on
        // the controller port there, so the load fails with that address)
        QTreeWidgetItem* last = lvDev->topLevelItem(rows - 1);
        // setCurrentItem and a single click select the row before the double click, which must put
        // its address into the host box and press load.
        lvDev->setCurrentItem(last);
        const QRect r = lvDev->visualItemRect(last);
        QTest::mouseClick(lvDev->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(lvDev->viewport(), Qt::LeftButton, {}, r.center());
        QVERIFY(settled(w.get()));
        QCOMPARE(child<QLineEdit>(w.get(), "tbHost")->text(), last->text(1));
        // No controller listens on that address's controller port, so the load fails and its one
        // warning names that address.
        QCOMPARE(m_dlg->warnings.size(), 1);
        QVERIFY2(m_dlg->warnings[0].startsWith("Keine Antwort von " + last->text(1)),
                 qPrintable(m_dlg->warnings[0]));
    }

    void scanStopAndBadNetwork() {
        Params p;
        p.Netz = "127.0.0.0/24";
        auto w = makeWindow(p);
        QTimer::singleShot(30, child<QPushButton>(w.get(), "btStop"), &QPushButton::click);
        child<QPushButton>(w.get(), "btScan")->click();
        QCOMPARE(text(w.get(), "sl"), QString("Suche abgebrochen."));
        QVERIFY(!w->loadController()->scanning());

        // An address without /prefix is no network: the scan is refused before it starts, with one
        // warning and the same text in the status line.
        child<QComboBox>(w.get(), "cbNet")->setEditText("127.0.0.23");
        child<QPushButton>(w.get(), "btScan")->click();
        QCOMPARE(m_dlg->warnings, QStringList{"Ungültiges Netz. Beispiel: 192.168.178.23/24"});
        QCOMPARE(text(w.get(), "sl"), QString("Fehler: Ungültiges Netz. Beispiel: 192.168.178.23/24"));
        QVERIFY(!w->loadController()->scanning() && child<QPushButton>(w.get(), "btScan")->isEnabled());
    }

    // A scan that finds nothing says inside the list what to try next; a row or a new scan
    // takes the text away, and a stopped scan does not show it.
    void nothingFound() {
        SimController sim;
        const quint16 port = sim.listen(QHostAddress("127.0.0.11"));
        QVERIFY(port);
        Params p;
        p.Netz = "127.0.0.200/30";
        auto w = makeWindow(p);
        w->setScanPort(port);
        auto* lvDev = child<QTreeWidget>(w.get(), "lvDev");
        auto* hint = child<QLabel>(w.get(), "lbNoDevice");
        // Hidden before any scan has run.
        QVERIFY(!hint->isVisible());
        child<QPushButton>(w.get(), "btScan")->click();
        QCOMPARE(text(w.get(), "sl"), QString("Suche beendet - 0 Steuerung(en) gefunden."));
        QVERIFY(hint->isVisible());
        QCOMPARE(hint->text(),
                 QString("Keine Zelk-Control gefunden. Prüfen Sie, ob PC und Steuerung im selben Netz sind "
                         "(Feld „Netzwerk“), oder geben Sie die IP-Adresse oben bei „Zelk-Control (IP/Name)“ "
                         "ein. Gespeicherte Dateien öffnen Sie mit „Dateien laden…“. Eine Steuerung, die "
                         "erst nach mehr als 1 s antwortet, findet die Suche nicht: ihre Adresse eingeben "
                         "oder in die Anlagenübersicht eintragen – „Alle prüfen“ erreicht sie."));
        QCOMPARE(lvDev->topLevelItemCount(), 0);
        // Inside the list, wrapped to its width and not cut off, at the usual and the smallest size.
        for (const QSize size : {QSize(1100, 800), QSize(840, 520)}) {
            w->resize(size);
            // A resize needs a pass of the event loop before geometries are final.
            QCoreApplication::processEvents();
            // The hint sits on the list's viewport and covers it exactly; its height for the
            // current width must not exceed its height, so the wrapped text is not cut, at both
            // sizes.
            QCOMPARE(hint->parentWidget(), lvDev->viewport());
            QVERIFY(hint->wordWrap());
            QCOMPARE(hint->geometry(), lvDev->viewport()->rect());
            QVERIFY2(
                hint->heightForWidth(hint->width()) <= hint->height(),
                qPrintable(QString("%1 > %2").arg(hint->heightForWidth(hint->width())).arg(hint->height())));
        }

        child<QComboBox>(w.get(), "cbNet")->setEditText("127.0.0.8/29");
        child<QPushButton>(w.get(), "btScan")->click();
        // A scan with a find hides the hint.
        QCOMPARE(lvDev->topLevelItemCount(), 1);
        QVERIFY(!hint->isVisible());

        child<QComboBox>(w.get(), "cbNet")->setEditText("127.0.0.200/30");
        // A zero-delay shot fires at the scan's first turn of the event loop, so the scan is
        // stopped before it can finish; the list is empty, and a stopped scan must not show the
        // hint.
        QTimer::singleShot(0, child<QPushButton>(w.get(), "btStop"), &QPushButton::click);
        child<QPushButton>(w.get(), "btScan")->click();
        QCOMPARE(text(w.get(), "sl"), QString("Suche abgebrochen."));
        QCOMPARE(lvDev->topLevelItemCount(), 0);
        QVERIFY(!hint->isVisible());
    }

    // After "Stopp" the status says the scan is ending until the probes in flight are done,
    // also when one of them still finds a controller.
    void scanStopShowsEnding() {
        // /zelkid is answered after 400 ms, so probes started before Stopp at 100 ms are still in
        // flight when it is pressed; the ending text must stay until they return, and only "Suche
        // abgebrochen." may follow it.
        SimOptions o;
        o.faults.delayMs.insert("/zelkid", 400);
        SimController sim(o);
        const quint16 port = sim.listen(QHostAddress("127.0.0.11"));
        QVERIFY(port);
        Params p;
        p.Netz = "127.0.0.0/24";
        auto w = makeWindow(p);
        w->setScanPort(port);
        StatusTrail trail(w.get());
        bool stopOffAfterPress = false;
        QTimer::singleShot(100, w.get(), [&] {
            child<QPushButton>(w.get(), "btStop")->click();
            // Read right after the click: the button must grey out at once, not when the scan
            // ends.
            stopOffAfterPress = !child<QPushButton>(w.get(), "btStop")->isEnabled();
        });
        child<QPushButton>(w.get(), "btScan")->click();
        trail.timer.stop();
        // The trail stopped with its timer, so the final text is added by hand in case no tick saw
        // it.
        trail.seen << text(w.get(), "sl");
        QVERIFY(stopOffAfterPress);
        const qsizetype at = trail.seen.indexOf("Suche wird beendet...");
        QVERIFY2(at >= 0, qPrintable(trail.seen.join(" | ")));
        QCOMPARE(trail.seen.mid(at + 1), QStringList{"Suche abgebrochen."});
        // A probe still in flight adds the sim at .11 to the list after Stopp.
        QCOMPARE(child<QTreeWidget>(w.get(), "lvDev")->topLevelItemCount(), 1);
        QVERIFY(!w->loadController()->scanning());
    }

    void filterRefillsList() {
        // 12000 events with hours cycling 00 to 23; every index i with i % 400 == 7 is a pump
        // fault, 30 of them (7, 407, ..., 11607), and all others are rinses.
        LogRecord log;
        for (int i = 0; i < 12000; ++i)
            log.events.push_back(
                makeEvent(QString("01.05.2024 %1:00:00").arg(i % 24, 2, 10, QChar('0')),
                          i % 400 == 7 ? QString("Störung Pumpe %1").arg(i) : QString("Spülung %1").arg(i)));
        auto w = makeWindow();
        w->session().data.log = std::move(log);
        w->refreshAll();
        // The model holds at most 5000 rows and takes the first 5000 events in order.
        QCOMPARE(w->eventModel()->rowCount(), 5000);
        QCOMPARE(w->eventModel()->row(0).text, QString("Spülung 0"));
        QCOMPARE(w->eventModel()->row(4999).text, QString("Spülung 4999"));
        auto* filter = child<QLineEdit>(w.get(), "tbFilter");
        // Leading spaces and lower case still match "Störung Pumpe": all 30 faults, the first
        // being index 7.
        QTest::keyClicks(filter, "  pumpe");
        QCOMPARE(w->eventModel()->rowCount(), 30);
        QCOMPARE(w->eventModel()->row(0).text, QString("Störung Pumpe 7"));
        // An empty filter brings back the full capped list.
        filter->clear();
        QCOMPARE(w->eventModel()->rowCount(), 5000);
    }

    // When the list stops at its 5000 rows, a line below it says how many it leaves out.
    void eventListNamesItsLimit_data() {
        // note is the text of the line below the list; it shows only when rows are left out.
        QTest::addColumn<int>("events");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("note"); // "" = no note shown
        // No filter: 5000 of the 12000 events shown.
        QTest::newRow("12000, no filter")
            << 12000 << "" << 5000 << "5000 von 12000 Einträgen angezeigt – Filter eingrenzen";
        // "spülung" matches every event but the 30 faults, 12000 - 30 = 11970, still above the
        // cap.
        QTest::newRow("filter still too wide")
            << 12000 << "spülung" << 5000 << "5000 von 11970 Einträgen angezeigt – Filter eingrenzen";
        QTest::newRow("filter narrow enough") << 12000 << "pumpe" << 30 << "";
        // Exactly 5000 fit without leaving any out, so no note.
        QTest::newRow("exactly 5000") << 5000 << "" << 5000 << "";
    }
    void eventListNamesItsLimit() {
        QFETCH(int, events);
        QFETCH(QString, filter);
        QFETCH(int, rows);
        QFETCH(QString, note);
        LogRecord log;
        for (int i = 0; i < events; ++i)
            log.events.push_back(
                makeEvent(QString("01.05.2024 %1:00:00").arg(i % 24, 2, 10, QChar('0')),
                          i % 400 == 7 ? QString("Störung Pumpe %1").arg(i) : QString("Spülung %1").arg(i)));
        auto w = makeWindow();
        // The log tab goes first: a label on a hidden tab page is not visible, so isVisible could
        // never show the note.
        child<QTabWidget>(w.get(), "tabs")->setCurrentIndex(2);
        w->session().data.log = std::move(log);
        w->refreshAll();
        child<QLineEdit>(w.get(), "tbFilter")->setText(filter);
        QCOMPARE(w->eventModel()->rowCount(), rows);
        auto* more = child<QLabel>(w.get(), "lbMore");
        QCOMPARE(more->isVisible(), !note.isEmpty());
        if (!note.isEmpty()) QCOMPARE(more->text(), note);
        // a narrower filter takes the note away again
        child<QLineEdit>(w.get(), "tbFilter")->setText("pumpe 7");
        // A narrower filter matches far fewer than 5000 rows, so the note must go.
        QVERIFY(!more->isVisible());
    }

    // "Lade Log... N von M": M is what will really come, the controller's count or the pages
    // the window's limit asks for, whichever is smaller.
    void logProgressNamesWhatComes_data() {
        // logSize is the sim's log, anzahl whether it sends its count, limit the spin box value,
        // and coming the total the progress must name.
        QTest::addColumn<int>("logSize");
        QTest::addColumn<bool>("anzahl");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("coming");
        // min(12000, 1000) = 1000.
        QTest::newRow("limit below the count") << 12000 << true << 1000 << 1000;
        // The count 600 is below the limit, so 600.
        QTest::newRow("count below the limit") << 600 << true << 1000 << 600;
        // 150 asks for two pages of 100, so 200 come.
        QTest::newRow("limit between pages") << 12000 << true << 150 << 200;
        // Without a count only the limit is known: 1000, although the sim has 500.
        QTest::newRow("no count sent") << 500 << false << 1000 << 1000;
    }
    void logProgressNamesWhatComes() {
        QFETCH(int, logSize);
        QFETCH(bool, anzahl);
        QFETCH(int, limit);
        QFETCH(int, coming);
        SimOptions o;
        o.logSize = logSize;
        o.sendAnzahl = anzahl;
        // A 10 ms delay per log request lets the trail see each step.
        o.faults.delayMs.insert("/eventlog", 10);
        SimController sim(o);
        QVERIFY(sim.listen());
        auto w = makeWindow();
        child<QSpinBox>(w.get(), "nuLog")->setValue(limit);
        StatusTrail trail(w.get());
        loadFrom(w.get(), sim.hostPort());
        trail.timer.stop();
        // "Lade Log... " with its trailing space keeps only texts with numbers, not the bare start
        // text.
        const QStringList progress = trail.seen.filter("Lade Log... ");
        QVERIFY2(!progress.isEmpty(), qPrintable(trail.seen.join(" | ")));
        QCOMPARE(progress.first(), QString("Lade Log... 100 von %1").arg(coming));
        for (const QString& t : progress)
            QVERIFY2(t.endsWith(QString(" von %1").arg(coming)), qPrintable(t));
        // Stored events are min(logSize, coming), e.g. 500 with no count sent gives min(500, 1000)
        // = 500.
        QCOMPARE(int(w->session().data.log->events.size()), std::min(logSize, coming));
    }

    // Runs the chart, CSV and clipboard actions on one window before and after a load, including a
    // cancelled dialog and two unwritable targets.
    void saveChartAndCsv() {
        auto w = makeWindow();
        // rinse CSV without data: message, no dialog
        child<QPushButton>(w.get(), "btCsv")->click();
        QCOMPARE(text(w.get(), "sl"), QString("Keine Daten zum Speichern."));
        QVERIFY(m_dlg->asked.isEmpty());

        // PNG without data: the empty state; an empty name gives two underscores in a row
        const QString png = m_out.filePath("leer.png");
        m_dlg->savePaths << png;
        child<QPushButton>(w.get(), "btPng")->click();
        QCOMPARE(m_dlg->asked.size(), 1);
        QCOMPARE(m_dlg->asked[0].filter, QString("PNG-Bild (*.png)|*.png"));
        // The proposed name is "Zelk_spuel_", an empty name, "_", eight digits, "_", four digits
        // and ".png".
        QVERIFY2(QRegularExpression("^Zelk_spuel__\\d{8}_\\d{4}\\.png$")
                     .match(m_dlg->asked[0].proposed)
                     .hasMatch(),
                 qPrintable(m_dlg->asked[0].proposed));
        // The image has the export size of 1280×720 even without data.
        QCOMPARE(QImage(png).size(), QSize(1280, 720));
        QCOMPARE(text(w.get(), "sl"), "Gespeichert: " + png);

        SimController sim;
        QVERIFY(sim.listen());
        loadFrom(w.get(), sim.hostPort());
        child<QTabWidget>(w.get(), "tabs")->setCurrentIndex(2);
        child<QLineEdit>(w.get(), "tbFilter")->setText(" Spülung ");
        const QString csv = m_out.filePath("log.csv");
        m_dlg->savePaths << csv;
        child<QPushButton>(w.get(), "btCsv")->click();
        QCOMPARE(m_dlg->asked.last().filter, QString("CSV (Excel, Semikolon) (*.csv)|*.csv"));
        QVERIFY(m_dlg->asked.last().proposed.endsWith(".csv"));
        QVERIFY(fileBytes(csv).startsWith("\xEF\xBB\xBF"));
        QCOMPARE(text(w.get(), "sl"), "Gespeichert: " + csv);

        // cancelled dialog: nothing happens
        child<QLabel>(w.get(), "sl")->setText("unverändert");
        // A marker text in the status line: the cancelled dialog, whose queue is empty now, must
        // leave it as it is.
        child<QPushButton>(w.get(), "btCsv")->click();
        QCOMPARE(text(w.get(), "sl"), QString("unverändert"));

        // unwritable targets: a plain box with the message, the status stays
        m_dlg->savePaths << m_out.filePath("fehlt/x.csv") << m_out.filePath("fehlt/x.png");
        // Neither path can be written, as no folder "fehlt" exists under m_out.
        child<QPushButton>(w.get(), "btCsv")->click();
        child<QPushButton>(w.get(), "btPng")->click();
        QCOMPARE(m_dlg->plains.size(), 2);
        // Both name the full path, not only the file name.
        QVERIFY2(m_dlg->plains[0].startsWith("Die Datei „" +
                                             QDir::toNativeSeparators(m_out.filePath("fehlt/x.csv")) +
                                             "“ kann nicht geschrieben werden: "),
                 qPrintable(m_dlg->plains[0]));
        QVERIFY2(m_dlg->plains[1].contains(QDir::toNativeSeparators(m_out.filePath("fehlt/x.png"))),
                 qPrintable(m_dlg->plains[1]));
        QVERIFY(m_dlg->warnings.isEmpty());
        QCOMPARE(text(w.get(), "sl"), QString("unverändert"));

        child<QPushButton>(w.get(), "btCopy")->click();
        // The clipboard gets an image of the same 1280×720 size as the saved PNG.
        QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(1280, 720));
        QCOMPARE(text(w.get(), "sl"), QString("Diagramm in die Zwischenablage kopiert."));
    }

    // Save-all needs data; with data it asks for a folder, makes one subfolder named after the
    // controller, writes seven files into it and, when asked again within the same minute, reports
    // that the folder exists.
    void saveAllTwice() {
        auto w = makeWindow();
        child<QPushButton>(w.get(), "btAll")->click();
        QCOMPARE(text(w.get(), "sl"), QString("Keine Daten zum Speichern."));
        QVERIFY(m_dlg->asked.isEmpty());

        SimController sim;
        QVERIFY(sim.listen());
        loadFrom(w.get(), sim.hostPort());
        QTemporaryDir dir;
        // Two answers for two save-all dialogs.
        m_dlg->folders << dir.path() << dir.path();
        child<QPushButton>(w.get(), "btAll")->click();
        QCOMPARE(m_dlg->asked.last().title, QString("Ordner für alle Dateien (CSV, PNG, JSON) wählen"));
        const QStringList made = QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(made.size(), 1);
        QVERIFY2(made[0].startsWith("Zelk_Zelk-Control"), qPrintable(made[0]));
        const QDir target(dir.filePath(made[0]));
        // Seven files, sorted by name: CSV and PNG of each of the three statistics plus the
        // session JSON.
        QCOMPARE(
            target.entryList(QDir::Files, QDir::Name),
            (QStringList{"logfile.csv", "logfile.png", "sitzung.json", "spuelstatistik_d.csv",
                         "spuelstatistik_d.png", "temperaturstatistik_d.csv", "temperaturstatistik_d.png"}));
        QCOMPARE(text(w.get(), "sl"), "Gespeichert in: " + QDir::toNativeSeparators(target.path()));

        // the same minute, the same folder: the target exists already
        child<QPushButton>(w.get(), "btAll")->click();
        // Compared only when both saves fell into the same minute; if the minute changed, a second
        // folder was made and nothing is checked.
        if (QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() == 1) {
            QCOMPARE(m_dlg->plains.size(), 1);
            QVERIFY2(m_dlg->plains[0].contains("existiert bereits"), qPrintable(m_dlg->plains[0]));
            QCOMPARE(text(w.get(), "sl"), "Gespeichert in: " + QDir::toNativeSeparators(target.path()));
        }
    }

    // The first window saves everything; a second window then opens two sets of those files, the
    // second of which includes an empty file.
    void loadSeveralFiles() {
        SimController sim;
        QVERIFY(sim.listen());
        auto w = makeWindow();
        loadFrom(w.get(), sim.hostPort());
        QTemporaryDir dir;
        m_dlg->folders << dir.path();
        child<QPushButton>(w.get(), "btAll")->click();
        const QDir saved(
            dir.filePath(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).value(0)));

        // The client is reset before the second window; makeWindow also points m_dlg at the new
        // window's Script, so the answers queued below go to v.
        m_http.resetQuitting();
        auto v = makeWindow();
        const QString bad = dir.filePath("leer.csv");
        // An empty file: opened for writing and closed again by the temporary QFile.
        QFile(bad).open(QIODevice::WriteOnly);
        m_dlg->openPaths << QStringList{saved.filePath("temperaturstatistik_d.csv"),
                                        saved.filePath("logfile.csv")}
                         << QStringList{saved.filePath("spuelstatistik_d.csv"), bad};
        // Nothing asked on v's Script yet.
        QCOMPARE(m_dlg->asked.size(), 0);
        child<QTabWidget>(v.get(), "tabs")->setCurrentIndex(2);
        // Range index 4 and tab 2 are set so the changes the open makes can be seen.
        child<QComboBox>(v.get(), "cbTRange")->setCurrentIndex(4);
        child<QPushButton>(v.get(), "btOpen")->click();
        QCOMPARE(m_dlg->asked[0].title,
                 QString("Exportierte Dateien oder CSV-Dateien aus der Zelk-Control laden"));
        QCOMPARE(m_dlg->asked[0].filter,
                 QString("Statistikdateien (*.csv;*.json)|*.csv;*.json|CSV (*.csv)|*.csv|"
                         "Zelk-Statistik Sitzung (*.json)|*.json|Alle Dateien (*.*)|*.*"));
        // Two files: the session name lists them, there is no host, the range goes back to 0 for
        // the d in the file name, the tab moves to temperatures, and the log file fills 1000 rows.
        QCOMPARE(v->session().name, QString("Dateien: temperaturstatistik_d.csv, logfile.csv"));
        QVERIFY(v->session().host.isEmpty());
        QCOMPARE(text(v.get(), "lbName"), bidiIsolated(v->session().name));
        QCOMPARE(child<QComboBox>(v.get(), "cbTRange")->currentIndex(), 0);
        QCOMPARE(child<QTabWidget>(v.get(), "tabs")->currentIndex(), 1);
        QCOMPARE(v->eventModel()->rowCount(), 1000);
        QCOMPARE(text(v.get(), "sl"),
                 QString("Geladen (Offline-Ansicht): temperaturstatistik_d.csv, logfile.csv"));

        // a failing second file: warning box, the first file stays loaded, no refresh, no tab switch
        child<QPushButton>(v.get(), "btOpen")->click();
        QCOMPARE(m_dlg->warnings.size(), 1);
        QVERIFY2(m_dlg->warnings[0].startsWith("Die Datei ist leer."), qPrintable(m_dlg->warnings[0]));
        // The second pick is spuelstatistik_d.csv and the empty file; the session's name already
        // names its first file, while tab, label and status keep the first pick's texts.
        QCOMPARE(v->session().name, QString("Datei: spuelstatistik_d.csv"));
        QCOMPARE(child<QTabWidget>(v.get(), "tabs")->currentIndex(), 1);
        QCOMPARE(text(v.get(), "lbName"), bidiIsolated("Dateien: temperaturstatistik_d.csv, logfile.csv"));
        QCOMPARE(text(v.get(), "sl"),
                 QString("Geladen (Offline-Ansicht): temperaturstatistik_d.csv, logfile.csv"));
        // A failing file gives a warning, not a plain box.
        QVERIFY(m_dlg->plains.isEmpty());
    }

    void dropLoadsFiles() {
        const QString path = m_out.filePath("temperaturstatistik_w_drop.csv");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The w in the file name picks range index 1; the content is one reading with a German
            // decimal comma.
            f.write("Zeit;Temperatur\r\n01.05. 10:00;21,5\r\n");
        }
        auto w = makeWindow();
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // The enter event must be accepted, or a real drag would never drop here.
        QApplication::sendEvent(w.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.get(), &drop);
        QVERIFY2(m_dlg->warnings.isEmpty(), qPrintable(m_dlg->warnings.join("\n")));
        // Range index 1, the temperature tab and the offline status all come from the dropped
        // file.
        QCOMPARE(child<QComboBox>(w.get(), "cbTRange")->currentIndex(), 1);
        QCOMPARE(child<QTabWidget>(w.get(), "tabs")->currentIndex(), 1);
        QCOMPARE(text(w.get(), "sl"), QString("Geladen (Offline-Ansicht): temperaturstatistik_w_drop.csv"));
    }

    // Hit regions are set by hand and mouse moves sent directly, so only the hit test and the
    // hover label are under test.
    void hoverText() {
        auto w = makeWindow();
        auto* pn = child<ChartPanel>(w.get(), "pnS");
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QCoreApplication::processEvents(); // the first paint clears the panel's regions
        // A marker text, so an empty label after the second move shows that the move wrote it.
        child<QLabel>(w.get(), "sh")->setText("alt");
        // A region from (10,10) to (30,30): its top-left corner counts as inside, its right edge
        // at x = 30 does not.
        pn->setHitRegions({{QRectF(10, 10, 20, 20), "Balken 1"}});
        const auto move = [pn](QPointF at) {
            QMouseEvent e(QEvent::MouseMove, at, pn->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
            QApplication::sendEvent(pn, &e);
        };
        move(QPointF(10, 10));
        QCOMPARE(text(w.get(), "sh"), QString("Balken 1"));
        move(QPointF(30, 15)); // the right edge is outside
        QCOMPARE(text(w.get(), "sh"), QString());
    }

    // A hover text belongs to its chart: switching tabs clears it.
    void hoverClearsOnTabChange() {
        auto w = makeWindow();
        auto* tabs = child<QTabWidget>(w.get(), "tabs");
        // Tab 2 is set first so the change to tab 0 is a real switch.
        tabs->setCurrentIndex(2);
        child<QLabel>(w.get(), "sh")->setText("Fehler: 32");
        tabs->setCurrentIndex(0);
        QCOMPARE(text(w.get(), "sh"), QString());
    }

    // Text from a controller, a file or the user is never read as markup: a name or label that
    // looks like HTML shows as it is, and Qt never loads what an <img> names.
    void hostileTextShownPlain_data() {
        // label names the widget checked; shows is the literal markup it must display.
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("shows");
        QTest::newRow("name label") << "lbName"
                                    << "<font color=red";
        QTest::newRow("status line") << "sl" << kMarkupFileName;
        QTest::newRow("hover label") << "sh"
                                     << "<img src=\"fehlt.png\">";
    }
    // Opens a session file whose name, file name and bar label are markup, then checks that the
    // header, the status line and the hover label each show their text literally.
    void hostileTextShownPlain() {
        QFETCH(QString, label);
        QFETCH(QString, shows);
        const QString name =
            "<font color=red size=6>ACHTUNG: Steuerung gesperrt</font><img src=\"fehlt.png\">";
        const QString path = m_out.filePath(kMarkupFileName);
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Rinse data with one bar whose label is an img tag, so its hover text is markup.
            QJsonObject spuel{{"mode", "d"},
                              {"labels", QJsonArray{"<img src=\"fehlt.png\">"}},
                              {"counts", QJsonArray{4}},
                              {"secs", QJsonArray{120}},
                              {"total", 4},
                              {"max", 4}};
            // Keys of a session file as this test writes it; temperatures and log are null.
            f.write(QJsonDocument(QJsonObject{{"format", "Zelk-Statistik"},
                                              {"version", 1},
                                              {"host", ""},
                                              {"name", name},
                                              {"spuel", spuel},
                                              {"temp", QJsonValue()},
                                              {"log", QJsonValue()}})
                        .toJson());
        }
        auto w = makeWindow();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        m_dlg->openPaths << QStringList{path};
        child<QPushButton>(w.get(), "btOpen")->click();
        QVERIFY2(m_dlg->warnings.isEmpty(), qPrintable(m_dlg->warnings.join("\n")));
        QCOMPARE(w->session().name, name);
        // the bar's hover text
        auto* pn = child<ChartPanel>(w.get(), "pnS");
        // repaint paints at once and fills the hit regions; QTRY waits in case they come later.
        pn->repaint();
        QTRY_VERIFY(!pn->hitRegions().isEmpty());
        // A move to the centre of the first bar's region puts its label into the hover line.
        const QPointF at = pn->hitRegions().first().rect.center();
        QMouseEvent move(QEvent::MouseMove, at, pn->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(pn, &move);

        auto* lb = child<QLabel>(w.get(), qPrintable(label));
        // PlainText format means Qt never parses the text, so no tag takes effect and no image is
        // loaded.
        QCOMPARE(lb->textFormat(), Qt::PlainText);
        QVERIFY2(lb->text().contains(shows), qPrintable(lb->text()));
        // The long name is cut; what its tooltip shows is the literal text too, whatever
        // format Qt picks for it.
        QCOMPARE(!lb->toolTip().isEmpty(), label == "lbName");
        if (!lb->toolTip().isEmpty()) {
            // The tooltip is rendered as Qt would render it, rich text when mightBeRichText says
            // so, and its visible text must equal the full name: any escaping the window adds must
            // vanish in rendering and leave the literal markup.
            QTextDocument doc;
            if (Qt::mightBeRichText(lb->toolTip()))
                doc.setHtml(lb->toolTip());
            else
                doc.setPlainText(lb->toolTip());
            QCOMPARE(doc.toPlainText(), lb->property("fullText").toString());
        }
    }

    // Message boxes show their text as it is; a failure report quotes controller texts.
    void messageBoxesPlain_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("warning") << 0;
        QTest::newRow("plain") << 1;
        QTest::newRow("failure report") << 2;
    }
    void messageBoxesPlain() {
        QFETCH(int, kind);
        const QString text = "Antwort: <img src=\"fehlt.png\"><font size=6>X</font>";
        Qt::TextFormat format = Qt::AutoText;
        QString shown;
        // A zero-delay shot fires inside the modal box's own event loop; it reads the format and
        // text of the active box and accepts it, so the call below returns.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            format = box->textFormat();
            shown = box->text();
            box->accept();
        });
        // No parent widget, so the box stands on its own.
        QtWindowDialogs dlg(nullptr);
        // kind 2 goes through showFailureBox, the report that quotes controller texts.
        if (kind == 0)
            dlg.warn(text);
        else if (kind == 1)
            dlg.plain(text);
        else
            showFailureBox(text);
        QCOMPARE(format, Qt::PlainText);
        // endsWith, since the box may put its own text before the message.
        QVERIFY2(shown.endsWith(text), qPrintable(shown));
    }

    // A long message breaks between its phrases, never inside one, and no line is wrapped
    // again by the box ("Zeitüberschreitung nach 10 / Sekunden").
    void messageBoxKeepsPhrasesTogether_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("whole");
        QTest::newRow("time-out")
            << "Keine Antwort von 127.0.0.11/zelkid: Zeitüberschreitung nach 10 Sekunden"
            << QStringList{"Zeitüberschreitung nach 10 Sekunden", "Keine Antwort von 127.0.0.11/zelkid:"};
        QTest::newRow("file") << "Die Datei „/home/anwender/Dokumente/Hygiene/Zelk_spuel_Halle_1.csv“ kann "
                                 "nicht geschrieben werden: Keine Berechtigung"
                              << QStringList{"Keine Berechtigung"};
        QTest::newRow("redirect")
            << "Keine Antwort von 127.0.0.11/spuelstatistik?mode=d: Weiterleitung abgelehnt: mehr als 5 "
               "Weiterleitungen hintereinander (Schleife)"
            << QStringList{"Weiterleitung abgelehnt:",
                           "mehr als 5 Weiterleitungen hintereinander (Schleife)"};
    }
    // Opens a warning with a long message and reads the box's label: each line is measured against
    // the label's content width, and non-breaking spaces are turned back into spaces. Joining the
    // lines with spaces must give the message again, so breaks fall only at spaces; each phrase
    // must then sit in one line that fits without being wrapped again.
    void messageBoxKeepsPhrasesTogether() {
        QFETCH(QString, message);
        QFETCH(QStringList, whole);
        QStringList lines;
        QList<bool> fits; // the box shows the line without wrapping it again
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            // qt_msgbox_label is the object name QMessageBox gives its text label.
            auto* label = box->findChild<QLabel*>("qt_msgbox_label");
            for (const QString& line : label->text().split('\n')) {
                // A line no wider than the content rectangle shows as one visual line; a wider one
                // would be wrapped by the box.
                fits << (label->fontMetrics().horizontalAdvance(line) <= label->contentsRect().width());
                lines << QString(line).replace(QChar(0x00A0), ' ');
            }
            box->accept();
        });
        QtWindowDialogs dlg(nullptr);
        dlg.warn(message);
        QCOMPARE(lines.join(' '), message);
        for (const QString& phrase : whole) {
            qsizetype at = -1;
            // The first line that holds the phrase; at stays -1 when the phrase was split over two
            // lines.
            for (qsizetype i = 0; i < lines.size() && at < 0; ++i)
                if (lines[i].contains(phrase)) at = i;
            QVERIFY2(at >= 0 && fits[at], qPrintable(phrase + " in: " + lines.join(" / ")));
        }
    }

    // While a load disables the top bar, the logo keeps its colours.
    void logoNotGreyedWhileBusy() {
        auto w = makeWindow();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto* pic = child<QLabel>(w.get(), "pic");
        // Reference image taken while enabled; disabling the top bar also disables the logo label,
        // and its pixels must stay the same.
        const QImage enabled = pic->grab().toImage();
        child<QWidget>(w.get(), "top")->setEnabled(false);
        QVERIFY(!pic->isEnabled());
        QCOMPARE(pic->grab().toImage(), enabled);
    }

    // The handle between the log chart and the event list can be seen.
    void splitterHandleVisible() {
        auto w = makeWindow();
        child<QTabWidget>(w.get(), "tabs")->setCurrentIndex(2);
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto* split = child<QSplitter>(w.get(), "split");
        QSplitterHandle* handle = split->handle(1);
        // At least 5 px high and at least three distinct colours in its pixels, so it is drawn and
        // not a flat strip.
        QVERIFY(handle->height() >= 5);
        const QImage img = handle->grab().toImage();
        QSet<QRgb> colours;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                colours.insert(img.pixel(x, y));
        QVERIFY2(colours.size() >= 3, qPrintable(QString::number(colours.size())));
    }

    // The device list shows four rows at least (rows with room for the dots of "Ü"), also at the
    // window's minimum size, and grows with the window.
    void deviceListRows() {
        auto w = makeWindow();
        auto* panel = child<DevicePanel>(w.get(), "dev");
        // Four rows are added to the panel directly, without a scan.
        for (int i = 1; i <= 4; ++i)
            panel->addOrUpdateDevice(QString("Halle %1").arg(i), QString("127.0.0.%1").arg(i), "1.4.2",
                                     "2.7.0");
        auto* lvDev = child<QTreeWidget>(w.get(), "lvDev");
        w->resize(840, 520);
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // The height is polled until the window has taken the new size.
        QTRY_COMPARE(w->height(), 520);
        QCoreApplication::processEvents();
        // The fourth row's rectangle must be valid and end inside the viewport, so all four rows
        // show at 840×520.
        const QRect fourth = lvDev->visualItemRect(lvDev->topLevelItem(3));
        QVERIFY2(fourth.isValid() && fourth.bottom() < lvDev->viewport()->height(),
                 qPrintable(QString("%1 of %2").arg(fourth.bottom()).arg(lvDev->viewport()->height())));
        const int small = lvDev->height();
        w->resize(1100, 1000);
        QTRY_COMPARE(w->height(), 1000);
        QCoreApplication::processEvents();
        // More than 40 px taller at 1100×1000 shows that the list takes part of the extra height.
        QVERIFY2(lvDev->height() > small + 40,
                 qPrintable(QString("%1 -> %2").arg(small).arg(lvDev->height())));
    }

    // At the minimum size every part gets at least its own minimum: nothing is pushed under a
    // neighbour (the log chart used to run under the splitter handle, its hour labels cut).
    // The plant list: from the scan, by hand, edited, removed after asking, CSV out and in; every
    // change is in the file at once.
    void plantListEdits() {
        // Starts without a list file, so the file holds only this test's changes.
        QFile::remove(plantListFile());
        SimOptions a, b;
        a.name = "Halle A";
        b.name = "Halle B";
        SimController simA(a), simB(b);
        const quint16 port = simA.listen(QHostAddress("127.0.0.11"));
        QVERIFY(port);
        QVERIFY(simB.listen(QHostAddress("127.0.0.23"), port));
        Params p;
        p.Netz = "127.0.0.0/27";
        auto w = makeWindow(p);
        w->setScanPort(port);
        // /27 reaches both sims, so the device list has two controllers to offer.
        child<QPushButton>(w.get(), "btScan")->click();
        child<QPushButton>(w.get(), "btPlants")->click();
        PlantOverview* ov = w->plantOverview();
        QVERIFY(ov->isVisible());
        QCOMPARE(ov->windowTitle(), QString("Anlagenübersicht"));
        // Reads the file on every call, so each check sees what is saved, not what the overview
        // holds.
        const auto listed = [] { return readPlantList(plantListFile()).value(); };

        QCOMPARE(text(ov, "lbAnlagenZahl"), QString("0 Steuerung(en)"));
        // The selected device from the list's menu, then all found; nothing twice.
        auto* panel = child<DevicePanel>(w.get(), "dev");
        auto* lvDev = child<QTreeWidget>(w.get(), "lvDev");
        // Selects the first row and emits plantsOffered with foundDevices(true), as the list's
        // menu would; the file must then hold just those devices, and the second offer adds
        // nothing.
        lvDev->setCurrentItem(lvDev->topLevelItem(0));
        emit panel->plantsOffered(panel->foundDevices(true));
        QCOMPARE(listed(), PlantList{panel->foundDevices(true)});
        QCOMPARE(text(w.get(), "sl"), QString("1 Steuerung(en) zur Anlagenliste hinzugefügt."));
        QCOMPARE(text(ov, "lbAnlagenZahl"), QString("1 Steuerung(en)"));
        emit panel->plantsOffered(panel->foundDevices(true));
        QCOMPARE(text(w.get(), "sl"), QString("Schon in der Anlagenliste."));
        // Taking all found: one new, one listed already.
        child<QPushButton>(ov, "btPlantFromScan")->click();
        QCOMPARE(text(ov, "lbAnlagen"), QString("1 Steuerung(en) übernommen, 1 schon in der Liste."));
        QCOMPARE(listed().size(), 2);
        QVERIFY(listed().contains(PlantEntry{"Halle A", "127.0.0.11", ""}));
        QVERIFY(listed().contains(PlantEntry{"Halle B", "127.0.0.23", ""}));

        m_dlg->plantAnswers = {PlantEntry{"", simB.hostPort(), "Turnhalle"},
                               PlantEntry{"x", "127.0.0.11", ""}};
        child<QPushButton>(ov, "btPlantAdd")->click();
        child<QPushButton>(ov, "btPlantAdd")->click(); // an address listed already
        QCOMPARE(listed().size(), 3);
        QCOMPARE(listed().last(), PlantEntry({"", simB.hostPort(), "Turnhalle"}));
        QCOMPARE(text(ov, "lbAnlagen"), QString("„127.0.0.11“ steht schon in der Anlagenliste."));

        auto* table = child<QTableView>(ov, "tvAnlagen");
        // The table shows a sorted proxy, so the source row from rowOf is mapped before selecting.
        const auto select = [&](const QString& address) {
            const int row = ov->model()->rowOf(address);
            table->selectRow(ov->sortModel()->mapFromSource(ov->model()->index(row, 0)).row());
        };
        select("127.0.0.23");
        m_dlg->plantAnswers = {PlantEntry{"Schule", "10.1.1.2", "Turnhalle Nord"}};
        child<QPushButton>(ov, "btPlantEdit")->click();
        QCOMPARE(m_dlg->asked.last().filter, QString("127.0.0.23")); // the dialog shows the entry
        QVERIFY(listed().contains(PlantEntry{"Schule", "10.1.1.2", "Turnhalle Nord"}));
        QVERIFY(!listed().contains(PlantEntry{"Halle B", "127.0.0.23", ""}));

        select("127.0.0.11");
        // The first question is answered no and nothing goes; its title names entry and address,
        // its action is "Entfernen". The second press is answered yes.
        m_dlg->confirmAnswers = {false, true};
        child<QPushButton>(ov, "btPlantRemove")->click();
        QCOMPARE(listed().size(), 3);
        QCOMPARE(m_dlg->asked.last().title,
                 QString("„Halle A (127.0.0.11)“ aus der Anlagenliste entfernen?"));
        QCOMPARE(m_dlg->asked.last().filter, QString("Entfernen"));
        child<QPushButton>(ov, "btPlantRemove")->click();
        QCOMPARE(listed(),
                 PlantList({{"Schule", "10.1.1.2", "Turnhalle Nord"}, {"", simB.hostPort(), "Turnhalle"}}));

        const QString csv = m_out.filePath("anlagen.csv");
        m_dlg->savePaths = {csv};
        child<QPushButton>(ov, "btPlantExport")->click();
        // The export holds the same bytes that plantListCsv gives for the saved list.
        QCOMPARE(fileBytes(csv), plantListCsv(listed()));
        QFile f(csv);
        QVERIFY(f.open(QIODevice::Append));
        // Appended: a new entry, a line without address, and a line whose address is listed
        // already.
        f.write("Dach;10.1.1.3;\r\n;;ohne Adresse\r\nSchule;10.1.1.2;\r\n");
        f.close();
        m_dlg->openPaths = {{csv}};
        child<QPushButton>(ov, "btPlantImport")->click();
        QCOMPARE(listed().size(), 3);
        // Worked count: the file holds the two exported rows plus three lines; Dach is added (1),
        // the two exported rows and Schule are there already (3), the line without address is
        // skipped (1), and the list grows to 3.
        QCOMPARE(text(ov, "lbAnlagen"),
                 QString("Anlagenliste importiert: 1 Steuerung(en) hinzugefügt, 3 schon vorhanden, "
                         "1 Zeile übersprungen."));
        // A file that is no plant list is refused whole.
        m_dlg->openPaths = {{writeSessionFile(m_out.path(), "Halle", "127.0.0.11")}};
        child<QPushButton>(ov, "btPlantImport")->click();
        QCOMPARE(m_dlg->warnings.size(), 1);
        QVERIFY2(m_dlg->warnings[0].contains("ist keine Anlagenliste"), qPrintable(m_dlg->warnings[0]));
        QCOMPARE(listed().size(), 3);

        // A double click loads that controller in the main window.
        select(simB.hostPort());
        const QModelIndex cell = table->selectionModel()->selectedRows().first();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(cell).center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(cell).center());
        // The double-clicked row's load ends while the test waits, so the host is polled; the
        // header then shows the name simB reports.
        QTRY_COMPARE(w->session().host, simB.hostPort());
        QCOMPARE(text(w.get(), "lbName"), bidiIsolated("Halle B") + "  (" + simB.hostPort() + ")");
    }

    // A broken list: the status says so, no box; the file stays until the list changes.
    void plantListBrokenAtStart() {
        QDir().mkpath(QFileInfo(plantListFile()).absolutePath());
        QFile f(plantListFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // JSON cut off in the middle of the list.
        f.write(R"({"anlagen":[{"host":"10.0.0.1")");
        f.close();
        auto w = makeWindow();
        // The problem goes to the status line and to the overview's label, never into a box; the
        // list stays empty and the file keeps its bytes.
        QVERIFY2(text(w.get(), "sl").startsWith("Die Anlagenliste „"), qPrintable(text(w.get(), "sl")));
        QCOMPARE(text(w->plantOverview(), "lbAnlagen"), text(w.get(), "sl"));
        QVERIFY(m_dlg->warnings.isEmpty());
        QCOMPARE(w->plantOverview()->model()->rowCount(), 0);
        QCOMPARE(fileBytes(plantListFile()), QByteArray(R"({"anlagen":[{"host":"10.0.0.1")"));
        QFile::remove(plantListFile());
    }

    // "Alle prüfen" runs beside the main window, which stays as it is and usable; each row
    // shows its controller's check as it ends, the worst first; "Stopp" leaves the rest as they were.
    void checkAll_data() {
        QTest::addColumn<bool>("stop");
        QTest::newRow("to the end") << false;
        QTest::newRow("Stopp") << true;
    }
    // Checks every plant of a saved list against sims on their own threads: in the normal row
    // three plants end as OK, hint and error, listed worst first; in the stop row six slow plants
    // are all left unchecked.
    void checkAll() {
        QFETCH(bool, stop);
        // Removing the file gives the window's default, archive on; init saved it off, so the file
        // must exist and the remove succeed.
        QVERIFY(QFile::remove(archiveSettingsFile())); // the window's default: archive on
        std::vector<std::unique_ptr<sim::SimThread>> sims;
        PlantList plants;
        // One sim per plant at 127.0.0.<octet>, with 300 log entries, no errors and the current
        // time, delayed per sim or, in the stop row, by 400 ms on every request; its list entry
        // has no name and a third field built from the octet.
        const auto add = [&](const QString& name, int octet, bool noRinses, int delayMs) {
            SimOptions o;
            o.name = name;
            o.now = QDateTime::currentDateTime();
            o.noErrors = true;
            o.noRinses = noRinses;
            o.logSize = 300;
            o.faults.delayAllMs = stop ? 400 : delayMs;
            sims.push_back(
                std::make_unique<sim::SimThread>(o, QHostAddress(QString("127.0.0.%1").arg(octet))));
            plants << PlantEntry{QString(), sims.back()->hostPort(), QString("Ort %1").arg(octet)};
        };
        // Ending one after the other, so that each step of the progress shows.
        add("Anlage Nord", 41, false, 100);
        add("Anlage Dach", 42, true, 300); // no rinse in the log: a stagnation finding
        if (stop) {
            // Four more slow plants at .44 to .47, six in all, so the check is still early when
            // stopped.
            for (int i = 44; i < 48; ++i)
                add(QString("Anlage %1").arg(i), i, false, 0);
        } else {
            plants << PlantEntry{"Weg", QString("127.0.0.43:%1").arg(sims[0]->port()), QString()}; // refused
        }
        // An empty problem text means the list was saved.
        QCOMPARE(savePlantList(plants).problem(), QString());

        auto w = makeWindow();
        PlantOverview* ov = w->plantOverview();
        child<QPushButton>(w.get(), "btPlants")->click();
        QCOMPARE(ov->model()->rowCount(), plants.size());
        QStringList seen;
        QTimer probe;
        bool windowUsable = true;
        // Records each distinct check text; windowUsable stays true only if the load button and
        // the tabs are enabled at every tick.
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const QString t = text(ov, "lbCheck");
            if (seen.isEmpty() || seen.last() != t) seen << t;
            windowUsable = windowUsable && child<QPushButton>(w.get(), "btLoad")->isEnabled() &&
                           child<QWidget>(w.get(), "tabs")->isEnabled();
        });
        probe.start(1);
        child<QPushButton>(ov, "btCheckAll")->click();
        QVERIFY(!child<QPushButton>(ov, "btCheckAll")->isEnabled());
        const int total = int(plants.size());
        // Read at once: the first controller may end before the probe's first look.
        QCOMPARE(text(ov, "lbCheck"), QString("Prüfe 1 von %1...").arg(total));
        if (stop) {
            // Stop once the first sim has received a request, so the check is underway.
            QTRY_VERIFY(!sims[0]->requestLog().isEmpty());
            child<QPushButton>(ov, "btCheckStop")->click();
        }
        QTRY_VERIFY_WITH_TIMEOUT(child<QPushButton>(ov, "btCheckAll")->isEnabled(), 30000);
        probe.stop();
        QVERIFY(windowUsable);
        QVERIFY(!child<QPushButton>(ov, "btCheckStop")->isEnabled());
        const auto status = [&](int i) {
            return ov->model()->summary(ov->model()->rowOf(plants[i].address)).status;
        };
        // Each answer takes 400 ms, so none finished: 0 of 6 checked, every row not checked, and
        // the last two sims never got a request.
        if (stop) {
            QCOMPARE(text(ov, "lbCheck"), QString("Prüfung gestoppt: 0 von %1 geprüft.").arg(total));
            for (int i = 0; i < total; ++i)
                QCOMPARE(status(i), FleetStatus::NotChecked);
            for (size_t i = 4; i < sims.size(); ++i)
                QVERIFY(sims[i]->requestLog().isEmpty());
            return;
        }
        // "Prüfe 3 von 3..." must have been seen; the summary counts 3 checked, Weg as error and
        // Dach as hint, and the main status repeats it.
        QVERIFY2(seen.contains("Prüfe 3 von 3..."), qPrintable(seen.join('|')));
        QCOMPARE(text(ov, "lbCheck"), QString("Prüfung beendet: 3 geprüft, 1 mit Fehler, 1 mit Hinweis."));
        QCOMPARE(text(w.get(), "sl"), text(ov, "lbCheck"));
        QCOMPARE(status(0), FleetStatus::Ok);
        QCOMPARE(status(1), FleetStatus::Hint);
        QCOMPARE(status(2), FleetStatus::Error);
        QStringList order;
        // The sorted view's rows, name and status, worst first: Fehler, Hinweis, OK.
        for (int r = 0; r < ov->sortModel()->rowCount(); ++r)
            order << ov->sortModel()->index(r, PlantTableModel::Name).data().toString() + ' ' +
                         ov->sortModel()->index(r, PlantTableModel::Status).data().toString();
        QCOMPARE(order,
                 QStringList({bidiIsolated("Weg") + " Fehler", bidiIsolated("Anlage Dach") + " Hinweis",
                              bidiIsolated("Anlage Nord") + " OK"}));
        // The main window still shows what it showed; the names the controllers gave are kept.
        QCOMPARE(w->session().host, QString());
        QCOMPARE(text(w.get(), "lbName"), QString("nicht verbunden"));
        QCOMPARE(readPlantList().value().first().name, QString("Anlage Nord"));
        QFile::remove(plantListFile());
        // The window's archive switch is on by default, and a check is a load like any other.
        QStringList archived;
        // Every controller the default archive knows, by name; both answering plants were stored.
        for (const Archive::Known& k : Archive(parseArchiveTarget(QString())).controllers())
            archived << k.name;
        QVERIFY2(archived.contains("Anlage Nord") && archived.contains("Anlage Dach"),
                 qPrintable(archived.join('|')));
    }

    // Controllers choose their names and the reason phrase of an error status. After a check
    // and a scan, every tooltip of every list and table shows them as sent: no markup, no
    // image (an image of /dev/zero would eat all memory).
    void hostileControllerTextsShownPlain() {
        // Markup both as controller name and as the reason phrase of a 500 on /tempstatistik.
        const QString markup = "<font size=7 color=red>ACHTUNG</font><img src=\"fehlt.png\">";
        SimOptions o;
        o.name = markup;
        o.now = QDateTime::currentDateTime();
        o.logSize = 100;
        o.faults.status.insert("/tempstatistik", 500);
        o.faults.reasonPhrase = markup.toUtf8();
        // The bad sim at .51 sends the markup reason; after the fault is cleared, the good one at
        // .52 on the same port answers normally with the same markup name.
        sim::SimThread bad(o, QHostAddress("127.0.0.51"));
        o.faults.status.clear();
        sim::SimThread good(o, QHostAddress("127.0.0.52"), bad.port());
        // Both go into the plant list, the bad one with the markup in its third field as well.
        QCOMPARE(savePlantList({PlantEntry{QString(), bad.hostPort(), markup},
                                PlantEntry{QString(), good.hostPort(), QString()}})
                     .problem(),
                 QString());
        Params p;
        // .48/29 covers .48 to .55 and so both sims; the scan port is theirs.
        p.Netz = "127.0.0.48/29";
        auto w = makeWindow(p);
        w->setScanPort(bad.port());
        child<QPushButton>(w.get(), "btScan")->click();
        // Up to 20 s for the scan to list both.
        QTRY_VERIFY_WITH_TIMEOUT(child<QTreeWidget>(w.get(), "lvDev")->topLevelItemCount() == 2, 20000);
        PlantOverview* ov = w->plantOverview();
        child<QPushButton>(w.get(), "btPlants")->click();
        child<QPushButton>(ov, "btCheckAll")->click();
        QTRY_VERIFY_WITH_TIMEOUT(child<QPushButton>(ov, "btCheckAll")->isEnabled(), 30000);
        const ControllerSummary& failed = ov->model()->summary(ov->model()->rowOf(bad.hostPort()));
        // It answered and only its temperatures failed: the row keeps what was read and names the
        // part, in brief and then with its message.
        QCOMPARE(failed.failedParts.section('\n', 0, 0), QStringLiteral("Temperatur: HTTP 500"));
        QVERIFY2(failed.failedParts.contains(markup), qPrintable(failed.failedParts));

        int tips = 0;
        // Every item view of the main window and of the overview.
        QList<QAbstractItemView*> views = w->findChildren<QAbstractItemView*>();
        views += ov->findChildren<QAbstractItemView*>();
        for (QAbstractItemView* view : views) {
            const QAbstractItemModel* m = view->model();
            if (!m) continue;
            // The lists' and tables' cells are painted by the styled delegate, which draws text
            // as text (combo boxes keep their own).
            if (qobject_cast<QTreeView*>(view) || qobject_cast<QTableView*>(view))
                QVERIFY(qobject_cast<QStyledItemDelegate*>(view->itemDelegate()));
            for (int r = 0; r < m->rowCount(); ++r)
                for (int c = 0; c < m->columnCount(); ++c)
                    for (int role : {int(Qt::ToolTipRole), int(Qt::WhatsThisRole), int(Qt::StatusTipRole)}) {
                        // Each of the three hint roles of each cell; only texts that hold the
                        // markup, literal or HTML-escaped, are checked.
                        const QString text = m->index(r, c).data(role).toString();
                        if (!text.contains(markup.toHtmlEscaped()) && !text.contains(markup)) continue;
                        ++tips;
                        // Rendered as Qt would show a tooltip, as HTML when mightBeRichText says
                        // so and plain otherwise; the visible text must still contain the literal
                        // markup.
                        QTextDocument doc;
                        if (Qt::mightBeRichText(text))
                            doc.setHtml(text);
                        else
                            doc.setPlainText(text);
                        QVERIFY2(doc.toPlainText().contains(markup), qPrintable(text));
                    }
        }
        // At least one such tip must exist, or the loop checked nothing.
        QVERIFY(tips > 0);
        // Names are shown isolated, as the controller sent them.
        const QString name = bidiIsolated(markup);
        QCOMPARE(
            ov->model()->index(ov->model()->rowOf(good.hostPort()), PlantTableModel::Name).data().toString(),
            name);
        QFile::remove(plantListFile());
    }

    // At 840×520 the window's minimum size hint must fit, and on the log tab chart, splitter and
    // stagnation row each get at least their minimum.
    void minimumSizeFitsEveryPart() {
        auto w = makeWindow();
        w->resize(840, 520);
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QTRY_COMPARE(w->height(), 520);
        QVERIFY2(w->minimumSizeHint().height() <= 520,
                 qPrintable(QString::number(w->minimumSizeHint().height())));
        auto* tabs = child<QTabWidget>(w.get(), "tabs");
        tabs->setCurrentIndex(2);
        QCoreApplication::processEvents();
        auto* split = child<QSplitter>(w.get(), "split");
        auto* chart = child<QWidget>(w.get(), "pnL");
        // The log's chart gives up the height of the stagnation line, no more.
        QVERIFY2(chart->height() >= ChartPanel::kMinHeight - child<QWidget>(w.get(), "optStag")->height(),
                 qPrintable(QString("%1").arg(chart->height())));
        QVERIFY(chart->height() >= chart->minimumHeight());
        QVERIFY2(split->height() >= split->minimumSizeHint().height(),
                 qPrintable(QString("%1 < %2").arg(split->height()).arg(split->minimumSizeHint().height())));
        // The chart ends above the splitter handle, not under it.
        QVERIFY(chart->geometry().bottom() < split->handle(1)->geometry().top());
        // The stagnation row stays: a finding is never hidden.
        QVERIFY(child<QWidget>(w.get(), "optStag")->isVisible());
    }

    // At the smallest size the stagnation line is on screen, whole; a finding of the stagnation or
    // the limit check marks the log tab itself, with the reason for a screen reader.
    void findingNeverHidden_data() {
        // stagnation and limit are indices of the two boxes; reason is the start of the log tab's
        // tooltip.
        QTest::addColumn<int>("stagnation"); // index of the box
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("reason"); // start of the tab's description; empty: no mark
        // Index 1 is 72 h; the sample's longest pause of 120 h exceeds it.
        QTest::newRow("stagnation") << 1 << 0 << "Stagnation (72 h): längste Pause 120 h";
        // Index 2 is 7 days, 168 h, longer than the 120 h pause, with no limit: nothing is marked.
        QTest::newRow("no finding") << 2 << 0 << "";
        // Limit index 1, cold water at most 25 °C; the sample has readings above it.
        QTest::newRow("limit") << 2 << 1 << "Grenzwert: über 25,0 °C";
    }
    void findingNeverHidden() {
        QFETCH(int, stagnation);
        QFETCH(int, limit);
        QFETCH(QString, reason);
        // No saved checks, so the boxes start at their defaults.
        QFile::remove(settingsFile());
        auto w = makeWindow();
        w->resize(840, 520);
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QTRY_COMPARE(w->height(), 520);
        w->loadFiles({writeSessionFile(m_out.path(), "Keller Nord", "10.0.0.5")});
        // setCurrentIndex alone counts as a programmatic change; activated is emitted as a user
        // pick would, which applies the choice.
        for (const auto& [name, index] : {std::pair{"cbStag", stagnation}, std::pair{"cbLimit", limit}}) {
            auto* box = child<QComboBox>(w.get(), name);
            box->setCurrentIndex(index);
            emit box->activated(index);
        }
        auto* tabs = child<QTabWidget>(w.get(), "tabs");
        // Another tab is current, so the mark must show on the log tab's icon and tooltip and
        // reach a screen reader as its description.
        tabs->setCurrentIndex(0);
        QCOMPARE(tabs->tabIcon(2).isNull(), reason.isEmpty());
        if (reason.isEmpty())
            QCOMPARE(tabs->tabToolTip(2), QString());
        else
            QVERIFY2(tabs->tabToolTip(2).startsWith(reason), qPrintable(tabs->tabToolTip(2)));
        QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(tabs->tabBar());
        QVERIFY(bar && bar->child(2));
        QCOMPARE(bar->child(2)->text(QAccessible::Description), tabs->tabToolTip(2));
        QVERIFY(bar->child(2)->text(QAccessible::Name).startsWith("Logstatistik"));

        // On the log tab the stagnation line must be visible, as tall as its wrapped text needs,
        // inside the page and above the chart.
        tabs->setCurrentIndex(2);
        QCoreApplication::processEvents();
        auto* line = child<QLabel>(w.get(), "lbStag");
        QWidget* page = child<QWidget>(w.get(), "tpL");
        QVERIFY(line->isVisible());
        QVERIFY(line->height() > 0);
        // Whole on the page: as high as its text needs, above the chart.
        QVERIFY2(line->height() >= line->heightForWidth(line->width()),
                 qPrintable(QString("%1 < %2").arg(line->height()).arg(line->heightForWidth(line->width()))));
        const QRect onPage(line->mapTo(page, QPoint(0, 0)), line->size());
        QVERIFY(page->rect().contains(onPage));
        QVERIFY(onPage.bottom() < child<QWidget>(w.get(), "pnL")->mapTo(page, QPoint(0, 0)).y());
        // With the stagnation finding the line ends by saying the pause is above the limit.
        if (!reason.isEmpty() && stagnation == 1) QVERIFY(line->text().endsWith("über dem Grenzwert"));
    }

    // Closing the window ends every wait; the application is told to quit.
    void closeWhileWaiting_data() {
        QTest::addColumn<bool>("scan");
        QTest::newRow("load") << false;
        QTest::newRow("scan") << true;
    }
    void closeWhileWaiting() {
        QFETCH(bool, scan);
        SimOptions o;
        o.faults.delayMs.insert("/zelkid", 8000);
        SimController sim(o);
        const quint16 port = sim.listen();
        QVERIFY(port);
        Params p;
        p.Netz = "127.0.0.0/22"; // long enough to be still running when the window closes
        auto w = makeWindow(p);
        w->setScanPort(port);
        int quits = 0;
        // Counts the calls that tell the application to quit.
        w->setQuitHook([&quits] { ++quits; });
        QElapsedTimer t;
        t.start();
        QTimer::singleShot(200, w.get(), [&w] { w->close(); });
        if (scan)
            child<QPushButton>(w.get(), "btScan")->click();
        else
            loadFrom(w.get(), sim.hostPort());
        // Far under the 8 s delay: closing ended the wait instead of waiting for the answer.
        QVERIFY2(t.elapsed() < 4000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(w->loadController()->quitting());
        QVERIFY(!w->loadController()->busy() && !w->loadController()->scanning());
        QVERIFY(m_dlg->warnings.isEmpty());
        QVERIFY(!w->isVisible());
        QVERIFY(quits >= 1);
        QVERIFY(w->closedWaiting());
    }

    // A close that comes before the start action has run: nothing starts any more, no box
    // opens, and the application is told to quit although no wait was running.
    void closeBeforeStartAction_data() {
        QTest::addColumn<bool>("withAdresse");
        QTest::newRow("-Adresse") << true;
        QTest::newRow("scan") << false;
    }
    // Built by hand with autostart on; close follows start at once, before the start action got a
    // turn of the event loop.
    void closeBeforeStartAction() {
        QFETCH(bool, withAdresse);
        SimController sim;
        const quint16 port = sim.listen(QHostAddress("127.0.0.11"));
        QVERIFY(port);
        Params p;
        p.Netz = "127.0.0.8/29";
        if (withAdresse) p.Adresse = sim.hostPort();
        auto d = std::make_unique<Script>();
        m_dlg = d.get();
        MainWindow w(p, m_http, std::move(d));
        w.setScanPort(port);
        int quits = 0;
        w.setQuitHook([&quits] { ++quits; });
        w.start();
        w.close();
        // 300 ms of event loop give a queued start action every chance to run; the checks show it
        // did nothing.
        QTest::qWait(300);
        // Exactly one quit request, with no wait closed, the status still "Bereit." and no request
        // at the sim.
        QCOMPARE(quits, 1);
        QVERIFY(!w.closedWaiting());
        QCOMPARE(text(&w, "sl"), QString("Bereit."));
        QVERIFY(sim.requestLog().isEmpty());
        QVERIFY(m_dlg->warnings.isEmpty());
        QVERIFY(!w.loadController()->busy() && !w.loadController()->scanning());
    }

    // The file dialogs open in the documents folder, not the working directory, and then
    // where the user last chose a file or folder.
    void dialogsStartWhereUserWent() {
        // Opens the real Qt file dialogs and answers each from a zero-delay shot inside its modal
        // loop, recording the folder each one opened in.
        QTemporaryDir home, other;
        QVERIFY(QDir(home.path()).mkpath("Documents") && QDir(other.path()).mkpath("ziel"));
        const QByteArray oldHome = qgetenv("HOME");
        // HOME points to a temporary folder with a Documents folder only while QtWindowDialogs is
        // built; it is restored before any dialog opens and the first dialogs still start there,
        // so the start folder is taken at construction.
        qputenv("HOME", home.path().toUtf8());
        QFile(other.filePath("a.csv")).open(QIODevice::WriteOnly);
        QtWindowDialogs dlg(nullptr);
        qputenv("HOME", oldHome);
        QStringList seen;
        // Answers the next modal file dialog: notes where it opened, picks `pick`.
        const auto answer = [&seen](const QString& pick) {
            QTimer::singleShot(0, [&seen, pick] {
                auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                if (!d) return;
                seen << d->directory().absolutePath();
                if (pick.isEmpty()) {
                    static_cast<QDialog*>(d)->reject();
                    return;
                }
                if (d->fileMode() == QFileDialog::Directory)
                    d->setDirectory(pick);
                else
                    d->selectFile(pick);
                static_cast<QDialog*>(d)->accept();
            });
        };
        // A cancelled open starts in Documents and leaves the start folder as it was.
        answer({});
        QVERIFY(dlg.askOpenPaths("t", "CSV (*.csv)|*.csv").isEmpty());
        // Opens in Documents again; choosing a.csv moves the start folder to `other`.
        answer(other.filePath("a.csv"));
        QCOMPARE(dlg.askOpenPaths("t", "CSV (*.csv)|*.csv"), QStringList{other.filePath("a.csv")});
        // The folder dialog starts in `other`; choosing ziel moves the start there, where the
        // cancelled save dialog then opens.
        answer(other.filePath("ziel"));
        QCOMPARE(dlg.askFolder("d"), other.filePath("ziel"));
        answer({});
        QVERIFY(dlg.askSavePath("t", "PNG-Bild (*.png)|*.png", "x.png").isEmpty());
#ifdef _WIN32
        // Windows' documents folder is a known folder that follows no variable.
        const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
#else
        const QString docs = home.filePath("Documents");
#endif
        // Four start folders in order: Documents, Documents, other, other/ziel.
        QCOMPARE(seen, (QStringList{docs, docs, other.path(), other.filePath("ziel")}));
    }

    // Qt's own dialog texts follow the German window.
    void qtTextsGerman() {
        // Skipped when no German Qt translation could be installed.
        if (!installQtGerman()) QSKIP("German Qt translation (qt6-translations-l10n) not installed");
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QString("Abbrechen"));
        QFileDialog d;
        // Not native, so the labels read below are Qt's own.
        d.setOption(QFileDialog::DontUseNativeDialog);
        QCOMPARE(d.labelText(QFileDialog::Reject), QString("Abbrechen"));
        QCOMPARE(d.labelText(QFileDialog::FileType), QString("Dateien des Typs:"));
        // Every translator is removed and deleted, so later tests see Qt's untranslated texts.
        for (QTranslator* t : qApp->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
    }

    // The limit box: the subtitle counts the readings beyond it, the hover tells how far.
    // Found controllers in address order, by name as German readers sort ("Ärztehaus" with A)
    // after a click on the head; no empty progress bar.
    void deviceListOrder() {
        // A bare panel with four devices: default order by address, octet by octet and with an
        // address before the same address with a port; then by name with Ä as A and Ü as U; then
        // by version as numbers.
        DevicePanel panel;
        panel.addOrUpdateDevice("Überlauf", "127.0.0.10", "1.4.2", "2.7.0");
        panel.addOrUpdateDevice("Bad", "127.0.0.9", "1.4.2", "2.7.0");
        panel.addOrUpdateDevice("Ärztehaus", "10.0.0.2:8080", "1.4.10", "2.7.0");
        panel.addOrUpdateDevice("ärztehaus 2", "10.0.0.2", "1.4.9", "2.7.0");
        auto* list = panel.findChild<QTreeWidget*>("lvDev");
        const auto names = [list] {
            QStringList out;
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                out << list->topLevelItem(i)->data(0, Qt::UserRole).toString();
            return out;
        };
        QCOMPARE(names(), (QStringList{"10.0.0.2", "10.0.0.2:8080", "127.0.0.9", "127.0.0.10"}));
        list->header()->setSortIndicator(0, Qt::AscendingOrder);
        // By name: "Ärztehaus", "ärztehaus 2", "Bad", "Überlauf"; the umlauts sort with their base
        // letters.
        QCOMPARE(names(), (QStringList{"10.0.0.2:8080", "10.0.0.2", "127.0.0.9", "127.0.0.10"}));
        list->header()->setSortIndicator(2, Qt::AscendingOrder); // versions as numbers
        // 1.4.10 is the highest version as numbers, though as text it would sort before 1.4.9.
        QCOMPARE(names().last(), "10.0.0.2:8080");
        // Rows high enough for the dots of "Ü" above the font's ascent.
        const QFontMetrics fm(list->font());
        // dots is how far "Ü" reaches above the baseline; a row must hold the font height plus
        // whatever the dots add above the ascent.
        const int dots = -fm.boundingRect(QStringLiteral("Ü")).top();
        QVERIFY(list->sizeHintForRow(0) >= fm.height() + (dots - fm.ascent()));
        // Enter loads the selected row, as a double click does.
        QSignalSpy activated(&panel, &DevicePanel::deviceActivated);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        list->setFocus();
        list->setCurrentItem(list->topLevelItem(0));
        // Return on the current row emits deviceActivated once with that row's address.
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated.first().first().toString(), list->topLevelItem(0)->text(1));
        auto* bar = panel.findChild<QProgressBar*>("pbar");
        // The bar stays hidden unless a scan runs.
        QVERIFY(bar->isHidden());
        panel.setScanning(true);
        QVERIFY(!bar->isHidden());
        panel.setScanning(false);
        QVERIFY(bar->isHidden());
    }

    // A screen reader hears every field by the label beside it, every list and the progress bar by
    // a name, and each chart by its title with the subtitle and the check's line.
    void accessibleNames() {
        // Loads a sample session and picks the cold-water limit, then checks the name a screen
        // reader gets for each field, that no input, list or progress bar goes without one, and
        // the temperature chart's title, description and role.
        QFile::remove(settingsFile());
        auto w = makeWindow();
        w->loadFiles({writeSessionFile(m_out.path(), "Keller Nord", "10.0.0.5")});
        auto* limit = child<QComboBox>(w.get(), "cbLimit");
        limit->setCurrentIndex(1);
        emit limit->activated(1);
        // What a screen reader takes as the name: on Linux a combo box's name is its value and its
        // label comes through the "labelled by" relation.
        const auto nameOf = [](QAccessibleInterface* a) {
            if (!a) return QString();
            // A combo box takes its name from its first label relation with a trailing colon cut,
            // and the loop returns on its first pass; every other widget gives its Name text.
            if (a->role() == QAccessible::ComboBox)
                for (const auto& [label, relation] : a->relations(QAccessible::Label)) {
                    QString text = label->text(QAccessible::Name);
                    if (text.endsWith(':')) text.chop(1);
                    return text;
                }
            return a->text(QAccessible::Name);
        };
        // The name goes through nameOf; other texts are read straight, and are empty when there is
        // no interface.
        const auto spoken = [&](const char* name, QAccessible::Text what = QAccessible::Name) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(child<QWidget>(w.get(), name));
            return what == QAccessible::Name ? nameOf(a) : a ? a->text(what) : QString();
        };
        // Both the period and the range box are expected to be called "Zeitraum".
        const QList<std::pair<const char*, QString>> names = {{"tbHost", "Zelk-Control (IP/Name)"},
                                                              {"cbNet", "Netzwerk"},
                                                              {"pbar", "Fortschritt der Gerätesuche"},
                                                              {"lvDev", "Gefundene Steuerungen"},
                                                              {"cbSMode", "Zeitraum"},
                                                              {"cbMetric", "Anzeige"},
                                                              {"cbTRange", "Zeitraum"},
                                                              {"cbLimit", "Grenzwert"},
                                                              {"cbLogMode", "Darstellung"},
                                                              {"tbFilter", "Filter"},
                                                              {"nuLog", "max. Einträge laden"},
                                                              {"lv", "Ereignisse des Logs"},
                                                              {"cbStag", "Stagnation"}};
        for (const auto& [object, name] : names)
            QVERIFY2(spoken(object) == name, qPrintable(QString(object) + ": " + spoken(object)));
        // Nothing a user can type into, choose from or read as a list goes without a name.
        for (QWidget* field : w->findChildren<QWidget*>()) {
            const bool named = qobject_cast<QComboBox*>(field) || qobject_cast<QLineEdit*>(field) ||
                               qobject_cast<QAbstractSpinBox*>(field) ||
                               qobject_cast<QAbstractItemView*>(field) || qobject_cast<QProgressBar*>(field);
            // Parts of a named widget (a combo box's popup, a table's header) go by its name.
            bool part = false;
            // A widget inside a combo box, spin box or item view belongs to it and is skipped.
            for (QWidget* up = field->parentWidget(); up; up = up->parentWidget())
                part = part || qobject_cast<QComboBox*>(up) || qobject_cast<QAbstractSpinBox*>(up) ||
                       qobject_cast<QAbstractItemView*>(up);
            if (!named || part) continue;
            QVERIFY2(!nameOf(QAccessible::queryAccessibleInterface(field)).isEmpty(),
                     qPrintable(field->objectName() + " " + field->metaObject()->className()));
        }
        QCOMPARE(spoken("pnT"), planTab(Tab::Temperature, w->session(), w->choices()).title);
        const QString described = spoken("pnT", QAccessible::Description);
        // The description names the limit finding, 3 of 24 readings over 25 °C, and the session's
        // name.
        QVERIFY2(described.contains("über 25,0 °C: 3 von 24 Werten") && described.contains("Keller Nord"),
                 qPrintable(described));
        QCOMPARE(QAccessible::queryAccessibleInterface(child<QWidget>(w.get(), "pnT"))->role(),
                 QAccessible::Chart);
    }

    void limitChoice_data() {
        // index is picked in the limit box; customMin and customMax fill the own-range dialog, "-"
        // leaving a field empty and two "-" queueing no answer at all; summary ends the
        // temperature subtitle; hover11 is the hover at 11:00; shownIndex the box index after the
        // pick; customText the own range's entry.
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("customMin"); // "-" none
        QTest::addColumn<QString>("customMax");
        QTest::addColumn<QString>("summary"); // empty: none in the subtitle
        QTest::addColumn<QString>("hover11");
        QTest::addColumn<int>("shownIndex");
        QTest::addColumn<QString>("customText"); // the own range's entry in the box
        // No limit: no summary and no deviation in the hover.
        QTest::newRow("kein Grenzwert") << 0 << "-"
                                        << "-"
                                        << ""
                                        << "11:00: 37,5 °C" << 0 << "eigener Bereich";
        // The 37,5 °C reading at 11:00 lies 37.5 - 25 = 12.5 K over the 25 °C cold-water limit.
        QTest::newRow("Kaltwasser") << 1 << "-"
                                    << "-"
                                    << "über 25,0 °C: 3 von 24 Werten, längste Phase 3 h"
                                    << "11:00: 37,5 °C – 12,5 K über Grenzwert" << 1 << "eigener Bereich";
        // Warm water needs at least 55 °C: 55 - 37.5 = 17.5 K under, and all 24 readings are under
        // it.
        QTest::newRow("Warmwasser") << 2 << "-"
                                    << "-"
                                    << "unter 55,0 °C: 24 von 24 Werten, längste Phase 24 h"
                                    << "11:00: 37,5 °C – 17,5 K unter Grenzwert" << 2 << "eigener Bereich";
        // Own range 20 to 37 °C: 37.5 - 37 = 0.5 K over, and the box entry shows both bounds.
        QTest::newRow("eigener Bereich")
            << 4 << "20"
            << "37"
            << "außerhalb 20,0 – 37,0 °C: 23 von 24 Werten, längste Phase 13 h"
            << "11:00: 37,5 °C – 0,5 K über Grenzwert" << 4 << "eigener Bereich: 20,0 – 37,0 °C";
        // Only a minimum of 19,5 °C: 37,5 °C is within it, so no deviation at 11:00.
        QTest::newRow("eigener Bereich, nur Minimum")
            << 4 << "19,5"
            << "-"
            << "unter 19,5 °C: 21 von 24 Werten, längste Phase 11 h"
            << "11:00: 37,5 °C" << 4 << "eigener Bereich: ab 19,5 °C";
        // cancelled: the box goes back to the limit the chart still shows
        QTest::newRow("eigener Bereich abgebrochen") << 4 << "-"
                                                     << "-"
                                                     << ""
                                                     << "11:00: 37,5 °C" << 0 << "eigener Bereich";
    }
    void limitChoice() {
        QFETCH(int, index);
        QFETCH(QString, customMin);
        QFETCH(QString, customMax);
        QFETCH(QString, summary);
        QFETCH(QString, hover11);
        QFETCH(int, shownIndex);
        QFETCH(QString, customText);
        // No saved checks, so the limit starts at none.
        QFile::remove(settingsFile());
        auto w = makeWindow();
        w->loadFiles({writeSessionFile(m_out.path(), "Keller Nord", "10.0.0.5")});
        auto* box = child<QComboBox>(w.get(), "cbLimit");
        // Five limits: none, cold water, warm water, index 3, and the own range at index 4.
        QCOMPARE(box->count(), 5);
        QCOMPARE(box->itemText(1), QString("Kaltwasser: höchstens 25 °C"));
        if (customMin != "-" || customMax != "-") {
            QString reason;
            // Fields in German notation such as "19,5"; limitFromFields must accept them, else its
            // reason is printed.
            m_dlg->customLimits << limitFromFields(customMin == "-" ? QString() : customMin,
                                                   customMax == "-" ? QString() : customMax, &reason);
            QVERIFY2(m_dlg->customLimits.last(), qPrintable(reason));
        }
        // The temperature tab is current while the limit changes.
        child<QTabWidget>(w.get(), "tabs")->setCurrentIndex(1);
        box->setCurrentIndex(index);
        emit box->activated(index);
        // A cancelled own range sets the box back to what the chart still shows, index 0 here.
        QCOMPARE(box->currentIndex(), shownIndex);
        QCOMPARE(box->itemText(4), customText);
        // Whole in the closed box, not cut off before the bounds.
        QVERIFY(box->fontMetrics().horizontalAdvance(box->currentText()) < box->width() - 24);
        const QString sub = planTab(Tab::Temperature, w->session(), w->choices()).sub;
        if (summary.isEmpty())
            QVERIFY2(!sub.contains("Werten"), qPrintable(sub));
        else
            QVERIFY2(sub.endsWith(summary), qPrintable(sub));
        // Of all chart panels the one for the temperature tab.
        auto* pn = w->findChild<ChartPanel*>();
        for (ChartPanel* c : w->findChildren<ChartPanel*>())
            if (c->tab() == Tab::Temperature) pn = c;
        QCOMPARE(hoverAt(pn, 11), hover11);
        // The 18,0 °C reading at 03:00: 55 - 18 = 37 K under warm water, 20 - 18 = 2 K under an
        // own minimum of 20, 19.5 - 18 = 1.5 K under 19,5; under cold water's 25 °C and with no
        // limit there is no deviation.
        QCOMPARE(hoverAt(pn, 3),
                 QString(index == 2                             ? "03:00: 18,0 °C – 37,0 K unter Grenzwert"
                         : shownIndex == 4 && customMin == "20" ? "03:00: 18,0 °C – 2,0 K unter Grenzwert"
                         : shownIndex == 4                      ? "03:00: 18,0 °C – 1,5 K unter Grenzwert"
                                                                : "03:00: 18,0 °C"));
        QVERIFY(m_dlg->warnings.isEmpty());
    }

    // The log tab names the longest pause between rinses against the chosen limit, with the
    // note on what the log cannot see, and marks the days of long pauses on the per-day chart.
    void stagnationLine_data() {
        // index in the stagnation box: 0 is 24 h, 1 is 72 h, 2 is 7 days.
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("marked");
        // The sample's longest pause, 14.03.2024 23:59 to 19.03.2024 23:59, is five days, 120 h,
        // above 72 h.
        QTest::newRow("72 h") << 1
                              << "Stagnation (72 h): längste Pause 120 h, 14.03.2024 23:59 – 19.03.2024 "
                                 "23:59 – über dem Grenzwert"
                              << true;
        // 120 h is under 168 h: no pause over 7 days and no marks.
        QTest::newRow("7 Tage")
            << 2
            << "Stagnation (7 Tage): längste Pause 120 h, 14.03.2024 23:59 – 19.03.2024 23:59 – "
               "keine Pause über 7 Tage"
            << false;
        QTest::newRow("24 h") << 0
                              << "Stagnation (24 h): längste Pause 120 h, 14.03.2024 23:59 – 19.03.2024 "
                                 "23:59 – über dem Grenzwert"
                              << true;
    }
    // Before any log the line says there is nothing to judge; after the sample it names the
    // longest pause against the picked limit, with the note from stagnationNote below it.
    void stagnationLine() {
        QFETCH(int, index);
        QFETCH(QString, line);
        QFETCH(bool, marked);
        QFile::remove(settingsFile());
        auto w = makeWindow();
        QCOMPARE(text(w.get(), "lbStag"),
                 QString("Stagnation (72 h): kein Log geladen – keine Aussage zur Stagnation"));
        w->loadFiles({writeSessionFile(m_out.path(), "Keller Nord", "10.0.0.5")});
        auto* box = child<QComboBox>(w.get(), "cbStag");
        QCOMPARE(box->itemText(2), QString("7 Tage"));
        box->setCurrentIndex(index);
        emit box->activated(index);
        QCOMPARE(text(w.get(), "lbStag"), line);
        QCOMPARE(text(w.get(), "lbStagNote"), stagnationNote());
        // Index 1 of the log mode is the per-day chart whose marks are checked.
        child<QComboBox>(w.get(), "cbLogMode")->setCurrentIndex(1);
        const TabPlan plan = planTab(Tab::Log, w->session(), w->choices());
        QCOMPARE(!plan.marks.empty(), marked);
        if (marked) {
            // 14.03. to 19.03.: the six day columns of the pause, one stretch
            QCOMPARE(plan.marks.size(), size_t(1));
            // marks hold the first and last column of a stretch; labels turn them into days,
            // 14.03. through 19.03.
            QCOMPARE(plan.labels[int(plan.marks[0].first)], QString("14.03."));
            QCOMPARE(plan.labels[int(plan.marks[0].second)], QString("19.03."));
        }
    }

    // The checks are remembered per controller (name and host) and set again after its load,
    // without loading anything; a failing save goes to the status strip, never a box.
    void settingsPerController() {
        // Checks are saved under name and host: two session files keep their own, a load from a
        // controller takes the checks saved for it without another request, several files at once
        // save nothing, and a failing save shows only in the status line.
        QFile::remove(settingsFile());
        SimController sim;
        QVERIFY(sim.listen(QHostAddress("127.0.0.1")));
        HygieneSettings simSettings;
        // Saved before any window exists: the storage limit and 168 h for the sim's name and
        // address.
        simSettings.limit.kind = LimitKind::Storage;
        simSettings.stagnationHours = 168;
        QCOMPARE(saveHygieneSettings(sim.options().name, sim.hostPort(), simSettings).problem(), QString());

        auto w = makeWindow();
        auto* limit = child<QComboBox>(w.get(), "cbLimit");
        auto* stag = child<QComboBox>(w.get(), "cbStag");
        const QString a = writeSessionFile(m_out.path(), "Keller Nord", "10.0.0.5");
        const QString b = writeSessionFile(m_out.path(), "Keller Süd", "10.0.0.6");
        w->loadFiles({a});
        // Data from a file has no retrieval time.
        QVERIFY(!w->retrieval().isValid());
        limit->setCurrentIndex(1);
        emit limit->activated(1);
        // File a gets limit index 1 and 24 h; b then starts from the defaults, none and 72 h, and
        // loading a again brings its choices back.
        stag->setCurrentIndex(0);
        emit stag->activated(0);
        w->loadFiles({b});
        QCOMPARE(limit->currentIndex(), 0);
        QCOMPARE(stag->currentText(), QString("72 h"));
        w->loadFiles({a});
        QCOMPARE(limit->currentIndex(), 1);
        QCOMPARE(stag->currentText(), QString("24 h"));
        QCOMPARE(w->hygiene().stagnationHours, 24);

        sim.clearRequestLog();
        loadFrom(w.get(), sim.hostPort());
        QTRY_VERIFY(text(w.get(), "sl").contains("Daten geladen"));
        // Index 3 and "7 Tage" are the storage limit and the 168 h saved for the sim.
        QCOMPARE(limit->currentIndex(), 3);
        QCOMPARE(stag->currentText(), QString("7 Tage"));
        QVERIFY(w->retrieval().isValid());
        // The retrieval time lies within a day and a minute of now, in UTC.
        QVERIFY(qAbs(w->retrieval().secsTo(QDateTime::currentDateTime().toUTC())) < 24 * 3600 + 60);
        // setting the boxes loaded nothing more than the one load
        QCOMPARE(sim.requestLog().filter("/tempstatistik").size(), 1);

        // several files at once name no controller: the checks stay, nothing is remembered for them
        const QByteArray before = fileBytes(settingsFile());
        // Two files at once: the boxes keep index 3, a new pick applies, and the settings file
        // keeps its bytes.
        w->loadFiles({a, b});
        QCOMPARE(limit->currentIndex(), 3);
        limit->setCurrentIndex(1);
        emit limit->activated(1);
        QCOMPARE(w->hygiene().limit.kind, LimitKind::Cold);
        QCOMPARE(fileBytes(settingsFile()), before);
        // Back to one file, so the next save has a controller to go under.
        w->loadFiles({a});

        // the settings file cannot be written: a folder stands in its place
        QFile::remove(settingsFile());
        // A folder at the settings path cannot be opened as a file, so the save fails; the pick
        // still applies and only the status line reports it.
        QVERIFY(QDir().mkpath(settingsFile()));
        limit->setCurrentIndex(2);
        emit limit->activated(2);
        QVERIFY2(text(w.get(), "sl").startsWith("Einstellungen nicht gespeichert: "),
                 qPrintable(text(w.get(), "sl")));
        QVERIFY(m_dlg->warnings.isEmpty());
        QCOMPARE(w->hygiene().limit.kind, LimitKind::Warm);
        QDir(settingsFile()).removeRecursively();
    }

    // The report of what the window shows, saved as PDF or printed: the key figures, the checks
    // and the versions from the device list appear as text.
    void reportButton_data() {
        // source decides what is loaded; print uses Ctrl+P and the print path instead of the
        // report button; expected lists the texts the PDF must hold, or the status text when
        // nothing is loaded.
        QTest::addColumn<QString>("source"); // "sim", "file", "none"
        QTest::addColumn<bool>("print");
        QTest::addColumn<QStringList>("expected"); // texts of the PDF, or the status text
        // From a controller; the device row added below gives the report its two versions.
        QTest::newRow("controller, PDF")
            << "sim" << false
            << QStringList{"Zelk-Control Sim",  "Web-Version",   "1.4.2",
                           "Firmware",          "2.7.0",         "Kaltwasser: höchstens 25 °C",
                           "Stagnation (72 h)", "längste Pause", "Seite 1 von"};
        QTest::newRow("files, PDF") << "file" << false
                                    << QStringList{
                                           "Keller Nord", "unbekannt (aus Dateien geladen)",
                                           "über 25,0 °C: 3 von 24 Werten, längste Phase 3 h",
                                           "längste Pause 120 h (14.03.2024 23:59 – 19.03.2024 23:59)",
                                           "Seite 1 von"};
        QTest::newRow("files, printed") << "file" << true
                                        << QStringList{"Keller Nord", "über 25,0 °C: 3 von 24 Werten",
                                                       "Bemerkungen / Maßnahmen", "Seite 1 von"};
        // The buttons are greyed out; the key says why nothing happens.
        QTest::newRow("nothing loaded") << "none" << false << QStringList{};
        // Ctrl+P with nothing loaded only says in the status line that there is no data.
        QTest::newRow("nothing loaded, Strg+P")
            << "none" << true << QStringList{"Keine Daten für einen Bericht."};
    }
    void reportButton() {
        QFETCH(QString, source);
        QFETCH(bool, print);
        QFETCH(QStringList, expected);
        QFile::remove(settingsFile());
        SimController sim;
        QVERIFY(sim.listen(QHostAddress("127.0.0.1")));
        auto w = makeWindow();
        if (source == "sim") {
            // The device row exists before the load, so the report finds the versions in the
            // device list.
            child<DevicePanel>(w.get(), "dev")
                ->addOrUpdateDevice("Zelk-Control Sim", sim.hostPort(), "1.4.2", "2.7.0");
            loadFrom(w.get(), sim.hostPort());
            QTRY_VERIFY(text(w.get(), "sl").contains("Daten geladen"));
        } else if (source == "file") {
            w->loadFiles({writeSessionFile(m_out.path(), "Keller Nord", "10.0.0.5")});
        }
        auto* limit = child<QComboBox>(w.get(), "cbLimit");
        // The cold-water limit is picked as a user would, so its text appears in the report.
        limit->setCurrentIndex(1);
        emit limit->activated(1);
        // One file per data row, named after the tag and removed first, so an old file cannot
        // pass.
        const QString pdf = m_out.filePath(QString("bericht-%1.pdf").arg(QTest::currentDataTag()));
        QFile::remove(pdf);
        if (print) {
            // The Script paints into this file when the print preview is called.
            m_dlg->printTo = pdf;
            QVERIFY(QTest::qWaitForWindowActive(w.get()));
            // The shortcut goes to the focused widget when there is one, as a real key press
            // would.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w.get(), Qt::Key_P,
                            Qt::ControlModifier);
        } else {
            // A save path is queued only when a report can be made, so the "none" rows can require
            // that no dialog was asked.
            if (source != "none") m_dlg->savePaths << pdf;
            QCOMPARE(child<QPushButton>(w.get(), "btReport")->isEnabled(), source != "none");
            QCOMPARE(child<QPushButton>(w.get(), "btPrint")->isEnabled(), source != "none");
            child<QPushButton>(w.get(), "btReport")->click();
        }
        QVERIFY2(m_dlg->plains.isEmpty(), qPrintable(m_dlg->plains.join('\n')));
        if (source == "none") {
            if (!expected.isEmpty()) QCOMPARE(text(w.get(), "sl"), expected.first());
            QVERIFY(m_dlg->asked.isEmpty());
            QVERIFY(!QFile::exists(pdf));
            return;
        }
        if (print) {
            QCOMPARE(m_dlg->printed, 1);
        } else {
            QCOMPARE(m_dlg->asked.last().filter, QString("PDF-Dokument (*.pdf)|*.pdf"));
            QVERIFY(m_dlg->asked.last().proposed.startsWith("Hygienebericht_"));
            QCOMPARE(text(w.get(), "sl"), "Bericht gespeichert: " + pdf);
            // The PDF carries a PDF/A identification.
            QVERIFY(fileBytes(pdf).contains("pdfaid:part"));
        }
        ZELK_NEEDS_PDFTOTEXT();
        // Text extraction through pdftotext; an empty text fails with its own message.
        const QString t = pdfText(pdf);
        QVERIFY2(!t.isEmpty(), "pdftotext (poppler-utils) fehlt oder scheitert");
        for (const QString& e : expected)
            QVERIFY2(t.contains(e), qPrintable(e + "\n---\n" + t.left(3000)));
    }

    // A report that cannot be written is shown like every other failed save, and nothing is left.
    void reportSaveFails() {
        auto w = makeWindow();
        w->loadFiles({writeSessionFile(m_out.path(), "Keller Nord", "10.0.0.5")});
        // The folder "fehlt" does not exist, so writing fails: one plain box, no file left and no
        // success status.
        const QString pdf = m_out.filePath("fehlt/bericht.pdf");
        m_dlg->savePaths << pdf;
        child<QPushButton>(w.get(), "btReport")->click();
        QCOMPARE(m_dlg->plains.size(), 1);
        QVERIFY2(m_dlg->plains.first().startsWith("Der Bericht konnte nicht gespeichert werden"),
                 qPrintable(m_dlg->plains.first()));
        QVERIFY(!QFile::exists(pdf));
        QVERIFY(!text(w.get(), "sl").startsWith("Bericht gespeichert"));
    }

    // The top bar at the window's narrowest: every button inside the bar, none under the logo or
    // over another; wide enough, report and print are buttons of their own.
    void topBarButtonsFit_data() {
        // At 840 the report and print buttons fold into one menu button; at 1100 and 1280 they
        // stand on their own.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("folded");
        QTest::newRow("840") << 840 << true;
        QTest::newRow("1100") << 1100 << false;
        QTest::newRow("1280") << 1280 << false;
    }
    void topBarButtonsFit() {
        QFETCH(int, width);
        QFETCH(bool, folded);
        auto w = makeWindow();
        // The width is polled until the window has taken it.
        w->resize(width, 600);
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QTRY_COMPARE(w->width(), width);
        QWidget* top = child<QWidget>(w.get(), "top");
        QCOMPARE(child<QPushButton>(w.get(), "btReportMenu")->isVisible(), folded);
        QCOMPARE(child<QPushButton>(w.get(), "btReport")->isVisible(), !folded);
        QCOMPARE(child<QPushButton>(w.get(), "btPrint")->isVisible(), !folded);
        const QRect logo = child<QWidget>(w.get(), "pic")->geometry();
        QList<QRect> seen;
        // Each visible button must lie inside the bar, clear of the logo and of every button
        // checked before it, and be wide enough for its text with the mnemonic ampersands removed.
        for (QPushButton* b : top->findChildren<QPushButton*>()) {
            if (!b->isVisible()) continue;
            const QRect r = b->geometry();
            QVERIFY2(top->rect().contains(r) && !r.intersects(logo), qPrintable(b->objectName()));
            // the whole text is shown
            QVERIFY2(r.width() >= b->fontMetrics().horizontalAdvance(b->text().remove('&')),
                     qPrintable(b->objectName()));
            for (const QRect& o : seen)
                QVERIFY2(!r.intersects(o), qPrintable(b->objectName()));
            seen << r;
        }
        if (folded) {
            // the menu offers both
            const QList<QAction*> acts = child<QPushButton>(w.get(), "btReportMenu")->menu()->actions();
            QCOMPARE(acts.size(), 2);
            QCOMPARE(acts[0]->text(), QString("Bericht (PDF)..."));
            QVERIFY(acts[1]->text().startsWith("Drucken..."));
        }
    }
};

ZELK_TEST_MAIN(TestWindow)
#include "test_window.moc"
