/*
 * Builds the fixed-height, white top bar with absolute pixel geometry: the host field and load
 * button, the controller name label, a row of file and report buttons ending in an archive menu,
 * and the logo at the right. Every resize gives the name label the width that is left, cuts the
 * name to fit, and lays out the button row again. The row falls back to narrower buttons, and then
 * to a single report menu button. Return in the host field presses the load button through an
 * event filter.
 */
#include "ui/topbar.h"

#include "charts/logo.h"
#include "charts/palette.h"
#include "ui/controls.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProxyStyle>
#include <QPushButton>
#include <utility>
#include <vector>

namespace zelk {

namespace {
// The logo keeps its colours while a load disables the top bar around it.
class FullColourStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    // Returns the pixmap unchanged for every icon mode, so the disabled mode still shows the logo
    // in full colour.
    QPixmap generatedIconPixmap(QIcon::Mode, const QPixmap& pixmap, const QStyleOption*) const override {
        return pixmap;
    }
};
} // namespace

// The name label gets what is left of the top width after the right margin (20), the logo (88),
// the label's own x (480) and a gap (10), but never less than 40. A width of 1200 gives 602, and a
// width of 600 gives 40.
int TopBar::nameLabelWidth(int topWidth) {
    return std::max(40, topWidth - 20 - 88 - 480 - 10);
}

// The x positions set here are only a start; layoutButtons sets the button row's geometry again on
// each resize.
TopBar::TopBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("top"));
    setFixedHeight(82);
    QPalette pl = palette();
    pl.setColor(QPalette::Window, Qt::white);
    setPalette(pl);
    setAutoFillBackground(true);

    m_hostLabel = autoLabel(QStringLiteral("lbH"), QStringLiteral("Zelk-Control (IP/Name):"), 10, 13, this);
    m_hostEdit = new QLineEdit(this);
    m_hostEdit->setObjectName(QStringLiteral("tbHost"));
    m_hostEdit->setGeometry(150, 10, 170, m_hostEdit->sizeHint().height());
    labelFor(m_hostLabel, m_hostEdit);
    m_loadButton =
        button(QStringLiteral("btLoad"), QStringLiteral("Verbinden && Laden"), 330, 8, 140, 28, this);
    m_nameLabel = new QLabel(this);
    m_nameLabel->setObjectName(QStringLiteral("lbName"));
    // Names come from controllers and files: never read as markup (an <img> would be loaded).
    m_nameLabel->setTextFormat(Qt::PlainText);
    m_nameLabel->setFont(pal().titleFont);
    m_nameLabel->setGeometry(480, 13, 300, 24);
    setNameText(QStringLiteral("nicht verbunden"));
    m_pngButton =
        button(QStringLiteral("btPng"), QStringLiteral("Diagramm als PNG..."), 10, 44, 140, 28, this);
    m_csvButton = button(QStringLiteral("btCsv"), QStringLiteral("Daten als CSV..."), 156, 44, 120, 28, this);
    m_saveAllButton =
        button(QStringLiteral("btAll"), QStringLiteral("Alles speichern..."), 282, 44, 130, 28, this);
    m_openButton =
        button(QStringLiteral("btOpen"), QStringLiteral("Dateien laden..."), 418, 44, 120, 28, this);
    m_copyButton =
        button(QStringLiteral("btCopy"), QStringLiteral("Diagramm kopieren"), 544, 44, 130, 28, this);
    m_reportButton =
        button(QStringLiteral("btReport"), QStringLiteral("Bericht (PDF)..."), 680, 44, 120, 28, this);
    m_printButton = button(QStringLiteral("btPrint"), QStringLiteral("Drucken..."), 806, 44, 90, 28, this);
    // The report menu button sits at the same place as the report button and stays hidden until
    // layoutButtons folds report and print into it.
    m_reportMenuButton =
        button(QStringLiteral("btReportMenu"), QStringLiteral("Bericht..."), 680, 44, 90, 28, this);
    auto* menu = new QMenu(m_reportMenuButton);
    // The menu actions click the real buttons, so those buttons' own handlers run, and clicking a
    // disabled button does nothing.
    menu->addAction(m_reportButton->text(), m_reportButton, &QPushButton::click);
    // The tab only puts the shortcut text into the menu entry; no shortcut is bound here.
    menu->addAction(m_printButton->text() + QStringLiteral("\tStrg+P"), m_printButton, &QPushButton::click);
    m_reportMenuButton->setMenu(menu);
    m_reportMenuButton->hide();
    // Report, print and the menu button start disabled.
    setReportEnabled(false);
    m_archiveButton = button(QStringLiteral("btArchiv"), QStringLiteral("Archiv..."), 902, 44, 90, 28, this);
    auto* archiveMenu = new QMenu(m_archiveButton);
    m_archiveLoad = archiveMenu->addAction(QStringLiteral("Aus Archiv laden..."));
    m_archiveSettings = archiveMenu->addAction(QStringLiteral("Archiv-Einstellungen..."));
    m_archiveButton->setMenu(archiveMenu);
    setToolTips();

    const QImage& logo = logoImg();
    if (!logo.isNull()) {
        m_logo = new QLabel(this);
        m_logo->setObjectName(QStringLiteral("pic"));
        m_logo->setAlignment(Qt::AlignCenter);
        m_logo->setStyleSheet(QStringLiteral("background: white"));
        // Scaled for the screen's pixels, so that the logo stays sharp at a ratio of 2.
        const qreal ratio = qApp->devicePixelRatio();
        QPixmap px = QPixmap::fromImage(
            logo.scaled(QSize(88, 66) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        px.setDevicePixelRatio(ratio);
        m_logo->setPixmap(px);
        // The width at construction may not be final; resizeEvent places the logo again.
        m_logo->setGeometry(width() - 20 - 88, 8, 88, 66);
        auto* style = new FullColourStyle;
        style->setParent(m_logo);
        m_logo->setStyle(style);
    }
    // The filter lets Return in the host field press load, and the filter handles this before the
    // line edit sees the key.
    m_hostEdit->installEventFilter(this);
}

QString TopBar::host() const {
    return m_hostEdit->text();
}

void TopBar::setHost(const QString& host) {
    m_hostEdit->setText(host);
}

void TopBar::setToolTips() {
    m_archiveButton->setToolTip(
        QStringLiteral("Einen Zeitraum einer Steuerung aus dem Archiv laden; Archiv ein- und ausschalten"));
    m_reportButton->setToolTip(
        QStringLiteral("Hygienebericht mit Kennzahlen, Diagrammen und Prüfungen als PDF speichern"));
    m_printButton->setToolTip(QStringLiteral("Hygienebericht drucken, mit Vorschau (Strg+P)"));
    m_reportMenuButton->setToolTip(QStringLiteral("Hygienebericht als PDF speichern oder drucken (Strg+P)"));
    m_pngButton->setToolTip(QStringLiteral("Diagramm der aktuellen Registerkarte als PNG-Bild speichern"));
    m_csvButton->setToolTip(QStringLiteral("Daten der aktuellen Registerkarte als CSV-Datei speichern"));
    m_saveAllButton->setToolTip(
        QStringLiteral("CSV-Dateien, Diagramme und Sitzung in einen neuen Ordner speichern (Strg+S)"));
    m_openButton->setToolTip(QStringLiteral("Gespeicherte CSV- oder Sitzungsdateien laden (Strg+O); "
                                            "Dateien lassen sich auch auf das Fenster ziehen"));
    m_copyButton->setToolTip(
        QStringLiteral("Diagramm der aktuellen Registerkarte in die Zwischenablage kopieren "
                       "(Strg+C im Diagramm)"));
}

void TopBar::setReportEnabled(bool on) {
    m_reportButton->setEnabled(on);
    m_printButton->setEnabled(on);
    m_reportMenuButton->setEnabled(on);
}

void TopBar::pressLoad() {
    // The click happens only while the load button is enabled and visible, so Return during a
    // load, while the bar is disabled, does nothing.
    if (m_loadButton->isEnabled() && m_loadButton->isVisible()) m_loadButton->click();
}

void TopBar::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const int w = width();
    m_nameLabel->resize(nameLabelWidth(w), m_nameLabel->height());
    // The name is cut again from the full text kept in m_fullName, so widening the window shows
    // more of the name again.
    setNameText(m_fullName);
    if (m_logo) m_logo->setGeometry(w - 20 - 88, 8, 88, 66);
    layoutButtons(w);
}

void TopBar::layoutButtons(int w) {
    // The row must end before the logo with an 8 px gap, or 10 px from the edge when there is no
    // logo.
    const int right = m_logo ? w - 20 - 88 - 8 : w - 10;
    constexpr int kGap = 6;
    QPushButton* row[] = {m_pngButton,  m_csvButton,    m_saveAllButton, m_openButton,
                          m_copyButton, m_reportButton, m_printButton};
    const int set[] = {140, 120, 130, 120, 130, 120, 90};
    const std::pair<QPushButton*, int> archive(m_archiveButton, m_archiveButton->sizeHint().width());
    // place sets each button from x=10 with 6 px gaps, always with the archive button last, and
    // returns the right edge of the last button.
    const auto place = [&](std::vector<std::pair<QPushButton*, int>> buttons) {
        buttons.push_back(archive);
        int x = 10;
        for (const auto& [b, width] : buttons) {
            b->setGeometry(x, 44, width, 28);
            x += width + kGap;
        }
        return x - kGap;
    };
    const auto fits = [&](const std::vector<std::pair<QPushButton*, int>>& buttons) {
        // The sum matches place exactly: 10, the archive width, and each width plus one gap. The
        // seven set widths total 850, so with an archive width of 80 the wide row needs 982 px.
        int x = 10 + archive.second;
        for (const auto& bw : buttons)
            x += bw.second + kGap;
        return x <= right;
    };
    std::vector<std::pair<QPushButton*, int>> wide, narrow, folded;
    for (int i = 0; i < 7; ++i) {
        wide.emplace_back(row[i], set[i]);
        // The narrow width is the smaller of the set width and the size hint, so a button never
        // grows past its set width.
        narrow.emplace_back(row[i], std::min(set[i], row[i]->sizeHint().width()));
        // The folded row keeps the first five narrow buttons and puts the menu button in place of
        // report and print.
        if (i < 5) folded.push_back(narrow.back());
    }
    folded.emplace_back(m_reportMenuButton, m_reportMenuButton->sizeHint().width());
    // The row folds only when neither the wide nor the narrow row fits. The folded row is placed
    // even if it still overflows.
    const bool fold = !fits(wide) && !fits(narrow);
    m_reportButton->setVisible(!fold);
    m_printButton->setVisible(!fold);
    m_reportMenuButton->setVisible(fold);
    place(fits(wide) ? wide : fold ? folded : narrow);
}

bool TopBar::eventFilter(QObject* o, QEvent* e) {
    if (o == m_hostEdit && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Both the main Return key and the keypad Enter count, and the event is consumed so the
        // line edit does not see it.
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            pressLoad();
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}

void TopBar::setNameText(const QString& text) {
    m_fullName = text;
    // The untruncated text stays available in the label's fullText property while the shown text
    // is cut.
    m_nameLabel->setProperty("fullText", text);
    const QFontMetrics fm(m_nameLabel->font());
    // Cut in the middle: the start of the name and the address stay readable.
    const QString shown = fm.elidedText(text, Qt::ElideMiddle, m_nameLabel->width());
    m_nameLabel->setText(shown);
    // A tooltip has no plain-text mode; escaped inside a paragraph it shows the text as it is.
    m_nameLabel->setToolTip(
        shown == text ? QString()
                      : QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped()));
}

} // namespace zelk
