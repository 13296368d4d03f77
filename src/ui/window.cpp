#include "ui/window.h"

#include "charts/logo.h"
#include "charts/palette.h"
#include "net/client.h"
#include "core/eval.h"
#include "discovery/networks.h"
#include "discovery/scan.h"
#include "files/csv.h"
#include "files/import.h"
#include "files/session.h"
#include "core/errors.h"
#include "core/numfmt.h"
#include "ui/state.h"
#include "ui/widgets.h"

#include <QApplication>
#include <QCloseEvent>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTime>
#include <QTimer>
#include <QTreeView>
#include <QTranslator>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>

namespace zelk {

namespace {

const QString kAppTitle = QStringLiteral("Zelk-Statistik");

QLabel* autoLabel(const QString& name, const QString& text, int x, int y, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->move(x, y);
    l->adjustSize();
    return l;
}

QPushButton* button(const QString& name, const QString& text, int x, int y, int w, int h, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setGeometry(x, y, w, h);
    return b;
}

// Fixed-choice combo box at (x, y) with the font's height.
QComboBox* choice(const QString& name, const QStringList& items, int x, int y, int w, QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->addItems(items);
    c->setGeometry(x, y, w, c->sizeHint().height());
    return c;
}

QWidget* optBar(const QString& name) {
    auto* w = new QWidget;
    w->setObjectName(name);
    w->setFixedHeight(36);
    return w;
}

QWidget* page(const QString& name, QWidget* bar, QWidget* content) {
    auto* p = new QWidget;
    p->setObjectName(name);
    auto* v = new QVBoxLayout(p);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(bar);
    v->addWidget(content, 1);
    return p;
}

// hours, minutes, seconds with two digits each and the user's time separator
QString timeOfDay() {
    const QString fmt = userLocale().timeFormat(QLocale::LongFormat);
    QString sep = QStringLiteral(":");
    const int h = fmt.indexOf(QRegularExpression(QStringLiteral("[hH]")));
    if (h >= 0) {
        for (int i = h; i < fmt.size(); ++i) {
            const QChar c = fmt[i];
            if (c == QLatin1Char('h') || c == QLatin1Char('H')) continue;
            if (c.isLetter() || c.isSpace()) break;
            sep = c;
            break;
        }
    }
    return QTime::currentTime().toString(QStringLiteral("HH") + sep + QStringLiteral("mm") + sep + QStringLiteral("ss"));
}

void rememberAddress(const QString& host) {
    // Failures here never disturb the load.
    try {
        const QString file = MainWindow::cfgFile();
        QDir().mkpath(QFileInfo(file).absolutePath());
        writeUtf8(file, host + QStringLiteral("\r\n"));
    } catch (...) {
    }
}

QString readRememberedAddress() {
    QFile f(MainWindow::cfgFile());
    if (!f.exists() || !f.open(QIODevice::ReadOnly)) return {};
    QString text = QString::fromUtf8(f.readAll());
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    const int nl = text.indexOf(QLatin1Char('\n'));
    return (nl >= 0 ? text.left(nl) : text).trimmed();
}

} // namespace

QString MainWindow::cfgFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Zelk-Statistik/adresse.txt");
}

int MainWindow::nameLabelWidth(int topWidth) { return std::max(40, topWidth - 20 - 88 - 480 - 10); }

MainWindow::MainWindow(const Params& p, std::unique_ptr<WindowDialogs> dialogs, QWidget* parent)
    : QWidget(parent), m_params(p), m_dialogs(std::move(dialogs)) {
    if (!m_dialogs) m_dialogs = std::make_unique<QtWindowDialogs>(this);
    setObjectName(QStringLiteral("frm"));
    setWindowTitle(kAppTitle);
    setFont(pal().font);
    resize(1100, 800);
    setMinimumSize(840, 520);
    setAcceptDrops(true);

    // The icon beside the program, else the built-in one, else the platform's.
    const QString icoBeside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Zelk-Statistik.ico"));
    QIcon icon;
    if (QFileInfo::exists(icoBeside)) icon = QIcon(icoBeside);
    if (icon.isNull() && QFile::exists(QStringLiteral(":/zelk/zelk-statistik.ico")))
        icon = QIcon(QStringLiteral(":/zelk/zelk-statistik.ico"));
    if (!icon.isNull()) setWindowIcon(icon);

    buildTop();
    buildStatus();
    buildTabs();
    buildDev();

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(m_top);
    v->addWidget(m_dev);
    v->addWidget(m_tabs, 1);
    v->addWidget(m_status);

    wire();
    applyParams();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildTop() {
    m_top = new QWidget;
    m_top->setObjectName(QStringLiteral("top"));
    m_top->setFixedHeight(82);
    QPalette pl = m_top->palette();
    pl.setColor(QPalette::Window, Qt::white);
    m_top->setPalette(pl);
    m_top->setAutoFillBackground(true);

    m_lbH = autoLabel(QStringLiteral("lbH"), QStringLiteral("Zelk-Control (IP/Name):"), 10, 13, m_top);
    m_tbHost = new QLineEdit(m_top);
    m_tbHost->setObjectName(QStringLiteral("tbHost"));
    m_tbHost->setGeometry(150, 10, 170, m_tbHost->sizeHint().height());
    m_btLoad = button(QStringLiteral("btLoad"), QStringLiteral("Verbinden && Laden"), 330, 8, 140, 28, m_top);
    m_lbName = new QLabel(m_top);
    m_lbName->setObjectName(QStringLiteral("lbName"));
    // Names come from controllers and files: never read as markup (an <img> would be loaded).
    m_lbName->setTextFormat(Qt::PlainText);
    m_lbName->setFont(pal().titleFont);
    m_lbName->setGeometry(480, 13, 300, 24);
    setNameText(QStringLiteral("nicht verbunden"));
    m_btPng = button(QStringLiteral("btPng"), QStringLiteral("Diagramm als PNG..."), 10, 44, 140, 28, m_top);
    m_btCsv = button(QStringLiteral("btCsv"), QStringLiteral("Daten als CSV..."), 156, 44, 120, 28, m_top);
    m_btAll = button(QStringLiteral("btAll"), QStringLiteral("Alles speichern..."), 282, 44, 130, 28, m_top);
    m_btOpen = button(QStringLiteral("btOpen"), QStringLiteral("Dateien laden..."), 418, 44, 120, 28, m_top);
    m_btCopy = button(QStringLiteral("btCopy"), QStringLiteral("Diagramm kopieren"), 544, 44, 130, 28, m_top);
    m_btPng->setToolTip(QStringLiteral("Diagramm der aktuellen Registerkarte als PNG-Bild speichern"));
    m_btCsv->setToolTip(QStringLiteral("Daten der aktuellen Registerkarte als CSV-Datei speichern"));
    m_btAll->setToolTip(QStringLiteral("CSV-Dateien, Diagramme und Sitzung in einen neuen Ordner speichern (Strg+S)"));
    m_btOpen->setToolTip(QStringLiteral("Gespeicherte CSV- oder Sitzungsdateien laden (Strg+O); "
                                        "Dateien lassen sich auch auf das Fenster ziehen"));
    m_btCopy->setToolTip(QStringLiteral("Diagramm der aktuellen Registerkarte in die Zwischenablage kopieren "
                                        "(Strg+C im Diagramm)"));

    const QImage logo = logoImg();
    if (!logo.isNull()) {
        m_pic = new QLabel(m_top);
        m_pic->setObjectName(QStringLiteral("pic"));
        m_pic->setAlignment(Qt::AlignCenter);
        m_pic->setStyleSheet(QStringLiteral("background: white"));
        m_pic->setPixmap(QPixmap::fromImage(logo.scaled(88, 66, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        m_pic->setGeometry(m_top->width() - 20 - 88, 8, 88, 66);
    }
    m_top->installEventFilter(this);
}

void MainWindow::buildStatus() {
    m_status = new QStatusBar;
    m_status->setObjectName(QStringLiteral("status"));
    // The status strip keeps the platform's font, not the window's.
    m_status->setFont(QApplication::font());
    m_sl = new QLabel(QStringLiteral("Bereit."));
    m_sl->setObjectName(QStringLiteral("sl"));
    m_sl->setTextFormat(Qt::PlainText);
    m_sl->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_sh = new QLabel;
    m_sh->setObjectName(QStringLiteral("sh"));
    m_sh->setTextFormat(Qt::PlainText);
    m_status->addWidget(m_sl, 1);
    m_status->addPermanentWidget(m_sh);
}

void MainWindow::buildTabs() {
    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("tabs"));
    const auto ch = [this] { return choices(); };

    QWidget* optS = optBar(QStringLiteral("optS"));
    autoLabel(QStringLiteral("l1"), QStringLiteral("Zeitraum:"), 8, 10, optS);
    m_cbSMode = choice(QStringLiteral("cbSMode"),
                       {QStringLiteral("Stunden (24 Std)"), QStringLiteral("Tage (30 Tage)"), QStringLiteral("Monate (12 Mon)"),
                        QStringLiteral("Jahre (5 Jahre)")},
                       70, 6, 150, optS);
    m_cbSMode->setCurrentIndex(1);
    autoLabel(QStringLiteral("l2"), QStringLiteral("Anzeige:"), 240, 10, optS);
    m_cbMetric = choice(QStringLiteral("cbMetric"),
                        {QStringLiteral("Anzahl Spülungen"), QStringLiteral("Dauer (Sekunden)"), QStringLiteral("Dauer (Minuten)")},
                        300, 6, 150, optS);
    m_pnS = new ChartPanel(QStringLiteral("spuel"), ch);
    m_tabs->addTab(page(QStringLiteral("tpS"), optS, m_pnS), QStringLiteral("Spülstatistik"));

    QWidget* optT = optBar(QStringLiteral("optT"));
    autoLabel(QStringLiteral("l3"), QStringLiteral("Zeitraum:"), 8, 10, optT);
    m_cbTRange = choice(QStringLiteral("cbTRange"),
                        {QStringLiteral("24 Stunden"), QStringLiteral("7 Tage"), QStringLiteral("30 Tage"), QStringLiteral("1 Jahr"),
                         QStringLiteral("Alles")},
                        70, 6, 150, optT);
    m_pnT = new ChartPanel(QStringLiteral("temp"), ch);
    m_tabs->addTab(page(QStringLiteral("tpT"), optT, m_pnT), QStringLiteral("Temperaturstatistik"));

    QWidget* optL = optBar(QStringLiteral("optL"));
    autoLabel(QStringLiteral("l4"), QStringLiteral("Darstellung:"), 8, 10, optL);
    m_cbLogMode = choice(QStringLiteral("cbLogMode"),
                         {QStringLiteral("Nach Ereignisart"), QStringLiteral("Pro Tag"), QStringLiteral("Nach Uhrzeit")}, 85, 6,
                         150, optL);
    autoLabel(QStringLiteral("l5"), QStringLiteral("Filter:"), 250, 10, optL);
    m_tbFilter = new QLineEdit(optL);
    m_tbFilter->setObjectName(QStringLiteral("tbFilter"));
    m_tbFilter->setGeometry(295, 6, 160, m_tbFilter->sizeHint().height());
    autoLabel(QStringLiteral("l6"), QStringLiteral("max. Einträge laden:"), 475, 10, optL);
    m_nuLog = new QSpinBox(optL);
    m_nuLog->setObjectName(QStringLiteral("nuLog"));
    m_nuLog->setRange(100, 20000);
    m_nuLog->setSingleStep(100);
    m_nuLog->setValue(1000);
    m_nuLog->setGeometry(600, 6, 80, m_nuLog->sizeHint().height());

    auto* split = new QSplitter(Qt::Vertical);
    split->setObjectName(QStringLiteral("split"));
    m_pnL = new ChartPanel(QStringLiteral("log"), ch);
    m_lv = new QTreeView;
    m_lv->setObjectName(QStringLiteral("lv"));
    m_model = new EventTableModel(m_lv);
    m_lv->setModel(m_model);
    m_lv->setRootIsDecorated(false);
    m_lv->setUniformRowHeights(true);
    m_lv->setItemsExpandable(false);
    m_lv->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lv->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_lv->setItemDelegate(new GridDelegate(m_lv));
    m_lv->header()->setStretchLastSection(false);
    m_lv->setColumnWidth(0, 150);
    m_lv->setColumnWidth(1, 220);
    m_lv->setColumnWidth(2, 520);
    split->addWidget(m_pnL);
    split->addWidget(m_lv);
    split->setChildrenCollapsible(false);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    // Relative weights: without them the list's small size hint leaves it a handful of rows.
    split->setSizes({300, 200});
    m_tabs->addTab(page(QStringLiteral("tpL"), optL, split), QStringLiteral("Logstatistik"));
    m_tabs->setCurrentIndex(0);
}

void MainWindow::buildDev() {
    m_dev = new QWidget;
    m_dev->setObjectName(QStringLiteral("dev"));
    m_dev->setFixedHeight(130);
    auto* devTop = new QWidget(m_dev);
    devTop->setObjectName(QStringLiteral("devTop"));
    devTop->setFixedHeight(36);

    autoLabel(QStringLiteral("lbN"), QStringLiteral("Netzwerk:"), 10, 10, devTop);
    m_cbNet = new QComboBox(devTop);
    m_cbNet->setObjectName(QStringLiteral("cbNet"));
    m_cbNet->setEditable(true);
    m_cbNet->setInsertPolicy(QComboBox::NoInsert);
    m_cbNet->setGeometry(75, 6, 170, m_cbNet->sizeHint().height());
    m_btScan = button(QStringLiteral("btScan"), QStringLiteral("Geräte suchen"), 255, 4, 110, 28, devTop);
    m_btStop = button(QStringLiteral("btStop"), QStringLiteral("Stopp"), 371, 4, 70, 28, devTop);
    m_btStop->setEnabled(false);
    m_pbar = new QProgressBar(devTop);
    m_pbar->setObjectName(QStringLiteral("pbar"));
    m_pbar->setRange(0, 100);
    m_pbar->setValue(0);
    m_pbar->setTextVisible(false);
    m_pbar->setGeometry(450, 9, 200, 18);
    QLabel* lbDev = autoLabel(
        QStringLiteral("lbDev"),
        QStringLiteral("Gerät in der Liste anklicken zum Auswählen, Doppelklick lädt die Statistik."), 660, 10, devTop);
    QPalette gp = lbDev->palette();
    gp.setColor(QPalette::WindowText, Qt::gray);
    lbDev->setPalette(gp);

    m_lvDev = new QTreeWidget(m_dev);
    m_lvDev->setObjectName(QStringLiteral("lvDev"));
    m_lvDev->setColumnCount(4);
    m_lvDev->setHeaderLabels({QStringLiteral("Systemname"), QStringLiteral("IP-Adresse"), QStringLiteral("Webversion"),
                              QStringLiteral("Firmware")});
    m_lvDev->setRootIsDecorated(false);
    m_lvDev->setUniformRowHeights(true);
    m_lvDev->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lvDev->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lvDev->setItemDelegate(new GridDelegate(m_lvDev));
    m_lvDev->header()->setStretchLastSection(false);
    const int widths[] = {220, 130, 100, 100};
    for (int i = 0; i < 4; ++i) m_lvDev->setColumnWidth(i, widths[i]);
    // The selected device stays marked while another control has the focus.
    QPalette lp = m_lvDev->palette();
    lp.setColor(QPalette::Inactive, QPalette::Highlight, lp.color(QPalette::Active, QPalette::Highlight));
    lp.setColor(QPalette::Inactive, QPalette::HighlightedText, lp.color(QPalette::Active, QPalette::HighlightedText));
    m_lvDev->setPalette(lp);

    auto* v = new QVBoxLayout(m_dev);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(devTop);
    v->addWidget(m_lvDev, 1);

    try {
        const QStringList nets = getLocalNetworks();
        m_cbNet->addItems(nets);
        if (!nets.isEmpty()) m_cbNet->setCurrentIndex(0);
    } catch (...) {
        // the box keeps what it got
    }
}

void MainWindow::wire() {
    connect(m_btLoad, &QPushButton::clicked, this, [this] { runBusy([this] { loadSequence(); }); });
    m_tbHost->installEventFilter(this);
    connect(m_btScan, &QPushButton::clicked, this, [this] { startDevScan(); });
    connect(m_btStop, &QPushButton::clicked, this, [] { st().Cancel = true; });
    connect(m_lvDev, &QTreeWidget::itemSelectionChanged, this, [this] {
        const auto sel = m_lvDev->selectedItems();
        if (!sel.isEmpty()) m_tbHost->setText(sel.first()->text(1));
    });
    connect(m_lvDev, &QTreeWidget::itemDoubleClicked, this, [this] {
        const auto sel = m_lvDev->selectedItems();
        if (sel.isEmpty()) return;
        m_tbHost->setText(sel.first()->text(1));
        pressLoad();
    });
    // Only a user's pick reloads; the program's own selections (file import) do not.
    connect(m_cbSMode, &QComboBox::activated, this, [this](int i) { reloadSpuel(i); });
    connect(m_cbTRange, &QComboBox::activated, this, [this](int i) { reloadTemp(i); });
    connect(m_cbMetric, &QComboBox::currentIndexChanged, this, [this] { m_pnS->update(); });
    connect(m_cbLogMode, &QComboBox::currentIndexChanged, this, [this] { m_pnL->update(); });
    connect(m_tbFilter, &QLineEdit::textChanged, this, [this] {
        m_pnL->update();
        fillLogList();
    });
    for (ChartPanel* pn : {m_pnS, m_pnT, m_pnL}) {
        connect(pn, &ChartPanel::hover, m_sh, &QLabel::setText);
        auto* copy = new QShortcut(QKeySequence::Copy, pn, nullptr, nullptr, Qt::WidgetShortcut);
        connect(copy, &QShortcut::activated, m_btCopy, &QPushButton::click);
    }

    connect(m_btPng, &QPushButton::clicked, this, [this] { savePng(); });
    connect(m_btCopy, &QPushButton::clicked, this, [this] { copyChart(); });
    connect(m_btCsv, &QPushButton::clicked, this, [this] { saveCsv(); });
    connect(m_btAll, &QPushButton::clicked, this, [this] { saveAll(); });
    connect(m_btOpen, &QPushButton::clicked, this, [this] { openFiles(); });

    connect(new QShortcut(QKeySequence::Open, this), &QShortcut::activated, m_btOpen, &QPushButton::click);
    connect(new QShortcut(QKeySequence::Save, this), &QShortcut::activated, m_btAll, &QPushButton::click);
    connect(new QShortcut(QKeySequence(Qt::Key_F5), this), &QShortcut::activated, this, [this] {
        if (st().ZelkHost.isEmpty() || !m_btLoad->isEnabled()) return;
        m_tbHost->setText(st().ZelkHost);
        pressLoad();
    });
}

void MainWindow::applyParams() {
    if (!m_params.Adresse.isEmpty()) {
        m_tbHost->setText(m_params.Adresse);
    } else {
        try {
            m_tbHost->setText(readRememberedAddress());
        } catch (...) {
        }
    }
    if (!m_params.Netz.isEmpty()) m_cbNet->setEditText(m_params.Netz);
}

void MainWindow::start() {
    if (const QScreen* s = screen()) {
        const QRect avail = s->availableGeometry();
        move(avail.center() - QPoint(width() / 2, height() / 2));
    }
    show();
}

void MainWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (m_shown) return;
    m_shown = true;
    if (!m_autoStart) return;
    QTimer::singleShot(0, this, [this] {
        if (!m_params.Adresse.isEmpty())
            pressLoad();
        else
            startDevScan();
    });
}

void MainWindow::closeEvent(QCloseEvent* e) {
    // A load or scan waiting in its own loop must not keep the application alive:
    // every wait ends, the action unwinds without showing its failure.
    st().Quitting = true;
    if (st().Busy || st().Scanning) m_closedWaiting = true;
    if (st().Http) st().Http->abortAll();
    // Also when idle: the automatic quit after the last window is a posted event that a
    // newly entered wait loop would discard.
    requestQuit();
    e->accept();
}

void MainWindow::requestQuit() {
    if (m_quit)
        m_quit();
    else
        QCoreApplication::exit(0);
}

bool MainWindow::eventFilter(QObject* o, QEvent* e) {
    if (o == m_top && e->type() == QEvent::Resize) {
        layoutTopBar();
    } else if (o == m_tbHost && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            pressLoad();
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}

void MainWindow::layoutTopBar() {
    const int w = m_top->width();
    m_lbName->resize(nameLabelWidth(w), m_lbName->height());
    setNameText(m_nameFull);
    if (m_pic) m_pic->setGeometry(w - 20 - 88, 8, 88, 66);
}

void MainWindow::setNameText(const QString& text) {
    m_nameFull = text;
    m_lbName->setProperty("fullText", text);
    const QFontMetrics fm(m_lbName->font());
    const QString shown = fm.elidedText(text, Qt::ElideRight, m_lbName->width());
    m_lbName->setText(shown);
    // A tooltip has no plain-text mode; escaped inside a paragraph it shows the text as it is.
    m_lbName->setToolTip(shown == text ? QString()
                                       : QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped()));
}

void MainWindow::setStatus(const QString& text) { m_sl->setText(text); }

void MainWindow::showFailure(const QString& message) {
    setStatus(QStringLiteral("Fehler: ") + message);
    m_dialogs->warn(message);
}

QString MainWindow::currentTab() const {
    const int i = m_tabs->currentIndex();
    return kTabKeys.value(i < 0 ? 0 : i, QStringLiteral("log"));
}

ChartChoices MainWindow::choices() const {
    ChartChoices c;
    c.metric = m_cbMetric->currentIndex();
    c.logMode = m_cbLogMode->currentIndex();
    c.filter = m_tbFilter->text().trimmed();
    return c;
}

void MainWindow::fillLogList() {
    m_lv->setUpdatesEnabled(false);
    if (st().Data.log)
        m_model->setEvents(getLogView(*st().Data.log, m_tbFilter->text().trimmed()), kMaxListRows);
    else
        m_model->setEvents({}, 0);
    m_lv->setUpdatesEnabled(true);
}

void MainWindow::refreshAll() {
    if (!st().Name.isEmpty()) {
        setNameText(st().ZelkHost.isEmpty() ? st().Name
                                            : st().Name + QStringLiteral("  (") + st().ZelkHost + QLatin1Char(')'));
    }
    m_pnS->update();
    m_pnT->update();
    m_pnL->update();
    fillLogList();
}

void MainWindow::runBusy(const std::function<void()>& work) {
    if (st().Busy || st().Scanning || st().Quitting) return;
    st().Busy = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_top->setEnabled(false);
    m_tabs->setEnabled(false);
    try {
        work();
    } catch (const std::exception& e) {
        if (!st().Quitting) showFailure(errorText(e));
    } catch (...) {
        if (!st().Quitting) showFailure(QStringLiteral("Unbekannter Fehler."));
    }
    st().Busy = false;
    QApplication::restoreOverrideCursor();
    m_top->setEnabled(true);
    m_tabs->setEnabled(true);
    // The exit asked for inside the wait may not reach the outer loop: ask again from there.
    if (st().Quitting) requestQuit();
}

void MainWindow::pressLoad() {
    if (m_btLoad->isEnabled() && m_btLoad->isVisible()) m_btLoad->click();
}

void MainWindow::loadSequence() {
    setStatus(QStringLiteral("Verbinde..."));
    const QString name = connectHost(*st().Http, st().session, m_tbHost->text());
    rememberAddress(st().ZelkHost);
    setStatus(QStringLiteral("Lade Spülstatistik..."));
    loadSpuel(*st().Http, st().session, kPeriodLetters.value(m_cbSMode->currentIndex()));
    setStatus(QStringLiteral("Lade Temperaturstatistik..."));
    loadTemp(*st().Http, st().session, kRangeLetters.value(m_cbTRange->currentIndex()));
    setStatus(QStringLiteral("Lade Log..."));
    loadLog(*st().Http, st().session, m_nuLog->value(), [this](int received, int count) {
        setStatus(QStringLiteral("Lade Log... %1 von %2").arg(received).arg(count));
        QCoreApplication::processEvents();
    });
    refreshAll();
    const qsizetype n = st().Data.log ? qsizetype(st().Data.log->events.size()) : 0;
    setStatus(QStringLiteral("%1: Daten geladen (%2 Log-Einträge) - %3").arg(name).arg(n).arg(timeOfDay()));
}

void MainWindow::reloadSpuel(int index) {
    if (st().ZelkHost.isEmpty() || st().Busy) return;
    runBusy([this, index] {
        setStatus(QStringLiteral("Lade Spülstatistik..."));
        loadSpuel(*st().Http, st().session, kPeriodLetters.value(index));
        refreshAll();
        setStatus(QStringLiteral("Spülstatistik aktualisiert."));
    });
}

void MainWindow::reloadTemp(int index) {
    if (st().ZelkHost.isEmpty() || st().Busy) return;
    runBusy([this, index] {
        setStatus(QStringLiteral("Lade Temperaturstatistik..."));
        loadTemp(*st().Http, st().session, kRangeLetters.value(index));
        refreshAll();
        setStatus(QStringLiteral("Temperaturstatistik aktualisiert."));
    });
}

void MainWindow::updateDevItem(const QString& name, const QString& ip, const QString& web, const QString& sw) {
    for (int i = 0; i < m_lvDev->topLevelItemCount(); ++i) {
        QTreeWidgetItem* it = m_lvDev->topLevelItem(i);
        if (it->data(0, Qt::UserRole).toString().compare(ip, Qt::CaseInsensitive) == 0) {
            it->setText(0, name);
            it->setText(2, web);
            it->setText(3, sw);
            return;
        }
    }
    auto* it = new QTreeWidgetItem({name, ip, web, sw});
    it->setData(0, Qt::UserRole, ip);
    m_lvDev->addTopLevelItem(it);
}

void MainWindow::startDevScan() {
    if (st().Scanning || st().Busy || st().Quitting) return;
    st().Scanning = true;
    m_btScan->setEnabled(false);
    m_btStop->setEnabled(true);
    m_btLoad->setEnabled(false);
    m_lvDev->clear();
    m_pbar->setValue(0);
    setStatus(QStringLiteral("Suche Zelk-Control im Netzwerk..."));
    try {
        const QList<DevicePtr> found = scanNetwork(
            m_cbNet->currentText(), st().scan,
            [this](const DevicePtr& d) {
                updateDevItem(d->Name, d->Ip, d->Web, d->Sw);
                setStatus(QStringLiteral("%1 Steuerung(en) gefunden...").arg(m_lvDev->topLevelItemCount()));
            },
            [this](int done, int total) {
                if (total > 0) {
                    m_pbar->setMaximum(total);
                    m_pbar->setValue(std::min(total, done));
                }
            },
            m_scanPort);
        setStatus(st().Cancel ? QStringLiteral("Suche abgebrochen.")
                              : QStringLiteral("Suche beendet - %1 Steuerung(en) gefunden.").arg(found.size()));
        if (m_lvDev->topLevelItemCount() == 1) {
            m_lvDev->setCurrentItem(m_lvDev->topLevelItem(0));
        } else if (!st().ZelkHost.isEmpty()) {
            for (int i = 0; i < m_lvDev->topLevelItemCount(); ++i) {
                QTreeWidgetItem* it = m_lvDev->topLevelItem(i);
                if (it->data(0, Qt::UserRole).toString().compare(st().ZelkHost, Qt::CaseInsensitive) == 0) {
                    m_lvDev->setCurrentItem(it);
                    break;
                }
            }
        }
    } catch (const std::exception& e) {
        if (!st().Quitting) showFailure(errorText(e));
    } catch (...) {
        if (!st().Quitting) showFailure(QStringLiteral("Unbekannter Fehler."));
    }
    st().Scanning = false;
    m_btScan->setEnabled(true);
    m_btStop->setEnabled(false);
    m_btLoad->setEnabled(true);
    m_pbar->setValue(0);
    if (st().Quitting) requestQuit();
}

// --- file and image actions ---

void MainWindow::savePng() {
    try {
        const QString key = currentTab();
        const QString proposed = QStringLiteral("Zelk_%1_%2_%3.png").arg(key, safeName(st().Name), stamp());
        const QString path = m_dialogs->askSavePath(QStringLiteral("Speichern unter"),
                                                    QStringLiteral("PNG-Bild (*.png)|*.png"), proposed);
        if (path.isEmpty()) return;
        renderPng(key, st().session, path, choices());
        setStatus(QStringLiteral("Gespeichert: ") + path);
    } catch (const std::exception& e) {
        m_dialogs->plain(errorText(e));
    }
}

void MainWindow::copyChart() {
    try {
        const QImage img = tabImage(currentTab(), st().session, choices());
        if (img.isNull()) ZELK_FAIL(QStringLiteral("Das Diagramm konnte nicht gezeichnet werden."));
        QClipboard* cb = QGuiApplication::clipboard();
        if (!cb) ZELK_FAIL(QStringLiteral("Die Zwischenablage ist nicht verfügbar."));
        cb->setImage(img);
        setStatus(QStringLiteral("Diagramm in die Zwischenablage kopiert."));
    } catch (const std::exception& e) {
        m_dialogs->plain(errorText(e));
    }
}

namespace {
bool slotFilled(const QString& key) {
    const DataSet& d = st().Data;
    if (key == QLatin1String("spuel")) return d.spuel.has_value();
    if (key == QLatin1String("temp")) return d.temp.has_value();
    return d.log.has_value();
}
} // namespace

void MainWindow::saveCsv() {
    try {
        const QString key = currentTab();
        if (!slotFilled(key)) {
            setStatus(QStringLiteral("Keine Daten zum Speichern."));
            return;
        }
        const QString path = m_dialogs->askSavePath(QStringLiteral("Speichern unter"),
                                                    QStringLiteral("CSV (Excel, Semikolon) (*.csv)|*.csv"), csvName(key, st().session));
        if (path.isEmpty()) return;
        writeUtf8(path, getCsv(key, st().session, m_tbFilter->text().trimmed()));
        setStatus(QStringLiteral("Gespeichert: ") + path);
    } catch (const std::exception& e) {
        m_dialogs->plain(errorText(e));
    }
}

void MainWindow::saveAll() {
    try {
        const DataSet& d = st().Data;
        if (!d.spuel && !d.temp && !d.log) {
            setStatus(QStringLiteral("Keine Daten zum Speichern."));
            return;
        }
        const QString folder = m_dialogs->askFolder(QStringLiteral("Ordner für alle Dateien (CSV, PNG, JSON) wählen"));
        if (folder.isEmpty()) return;
        const QString target = QDir(folder).filePath(QStringLiteral("Zelk_") + safeName(st().Name) + QLatin1Char('_') + stamp());
        if (QFileInfo::exists(target)) ZELK_FAIL(QStringLiteral("Der Ordner existiert bereits: ") + target);
        if (!QDir().mkdir(target)) ZELK_FAIL(QStringLiteral("Der Ordner kann nicht angelegt werden: ") + target);
        const QDir dir(target);
        const QString filter = m_tbFilter->text().trimmed();
        const ChartChoices c = choices();
        const auto both = [&](const QString& key, const QString& base) {
            writeUtf8(dir.filePath(base + QStringLiteral(".csv")), getCsv(key, st().session, filter));
            renderPng(key, st().session, dir.filePath(base + QStringLiteral(".png")), c);
        };
        if (st().Data.spuel) both(QStringLiteral("spuel"), QStringLiteral("spuelstatistik_") + st().Data.spuel->mode);
        if (st().Data.temp) both(QStringLiteral("temp"), QStringLiteral("temperaturstatistik_") + st().Data.temp->range);
        if (st().Data.log) both(QStringLiteral("log"), QStringLiteral("logfile"));
        writeUtf8(dir.filePath(QStringLiteral("sitzung.json")), getSessionJson(st().session));
        setStatus(QStringLiteral("Gespeichert in: ") + QDir::toNativeSeparators(target));
    } catch (const std::exception& e) {
        m_dialogs->plain(errorText(e));
    }
}

void MainWindow::openFiles() {
    const QStringList paths = m_dialogs->askOpenPaths(
        QStringLiteral("Exportierte Dateien oder CSV-Dateien aus der Zelk-Control laden"),
        QStringLiteral("Statistikdateien (*.csv;*.json)|*.csv;*.json|CSV (*.csv)|*.csv|"
                       "Zelk-Statistik Sitzung (*.json)|*.json|Alle Dateien (*.*)|*.*"));
    if (!paths.isEmpty()) loadFiles(paths);
}

void MainWindow::loadFiles(const QStringList& paths) {
    try {
        QStringList names;
        QString firstKind;
        for (const QString& path : paths) {
            const QString kind = importFile(path, st().session);
            names << QFileInfo(path).fileName();
            if (firstKind.isEmpty()) firstKind = kind;
            // The program's own selection: no reload (only activated() reloads).
            if (kind == QLatin1String("spuel") && st().Data.spuel) {
                const int i = kPeriodLetters.indexOf(st().Data.spuel->mode);
                if (!st().Data.spuel->mode.isEmpty() && i >= 0) m_cbSMode->setCurrentIndex(i);
            } else if (kind == QLatin1String("temp") && st().Data.temp) {
                const int i = kRangeLetters.indexOf(st().Data.temp->range);
                if (!st().Data.temp->range.isEmpty() && i >= 0) m_cbTRange->setCurrentIndex(i);
            }
        }
        if (paths.size() > 1) {
            st().Name = QStringLiteral("Dateien: ") + names.join(QStringLiteral(", "));
            st().ZelkHost.clear();
        }
        const int tab = firstKind == QLatin1String("temp") ? 1 : firstKind == QLatin1String("log") ? 2 : 0;
        m_tabs->setCurrentIndex(tab);
        refreshAll();
        setStatus(QStringLiteral("Geladen (Offline-Ansicht): ") + names.join(QStringLiteral(", ")));
    } catch (const std::exception& e) {
        m_dialogs->warn(errorText(e));
    }
}

void MainWindow::dragEnterEvent(QDragEnterEvent* e) {
    if (!m_btOpen->isEnabled() || !e->mimeData()->hasUrls()) return;
    for (const QUrl& u : e->mimeData()->urls())
        if (!u.isLocalFile()) return;
    e->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* e) {
    QStringList paths;
    for (const QUrl& u : e->mimeData()->urls()) paths << u.toLocalFile();
    if (paths.isEmpty() || !m_btOpen->isEnabled()) return;
    e->acceptProposedAction();
    loadFiles(paths);
}

bool installQtGerman() {
    auto* t = new QTranslator(QCoreApplication::instance());
    if (!t->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    return QCoreApplication::installTranslator(t);
}

int runWindow(const Params& p) {
    installQtGerman();
    createPalette();
    loadLogo();
    MainWindow w(p);
    w.start();
    QApplication::exec();
    if (w.closedWaiting()) {
        // A host name lookup of the given-up request may still run, and the orderly teardown
        // would wait for its whole time-out: end the process now.
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return 0;
}

} // namespace zelk
