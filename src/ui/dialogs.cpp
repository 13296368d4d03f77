/*
 * Implements the window's dialogs with Qt: file and folder choosers, message boxes, print preview,
 * and small forms for a custom temperature range, a plant list entry, the report's notes and the
 * plant list's bulk choices. QtWindowDialogs keeps the last folder used in m_dir, starting from
 * the user's documents folder, and opens every file dialog there. All message text passes through
 * setMessageText, which wraps it at phrase ends. Form dialogs check their input on OK inside a
 * lambda and stay open with a red error line until it passes; each form returns std::nullopt on
 * cancel.
 */
#include "ui/dialogs.h"

#include "core/hostaddress.h"

#include "core/numfmt.h"
#include "files/plantlist.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <iterator>

namespace zelk {

void openWideDialog(QDialog& d);

namespace {
// Text width that keeps a message box with its icon within QMessageBox's own wrapping width.
constexpr int kMessageWidth = 380;

// Qt's own file dialog opens so narrow that its size and type columns lie off to the right.
void openWide(QFileDialog& d) {
    // 900 × 560 is shrunk to the screen's free area in each dimension, so 1280 × 520 free gives
    // 900 × 520.
    QSize size(900, 560);
    if (const QScreen* s = d.screen()) size = size.boundedTo(s->availableGeometry().size());
    d.resize(size);
}
} // namespace

void openWideDialog(QDialog& d) {
    // The same rule for larger dialogs such as the print preview: 900 × 700 within the screen.
    QSize size(900, 700);
    if (const QScreen* s = d.screen()) size = size.boundedTo(s->availableGeometry().size());
    d.resize(size);
}

// Turns "label|patterns|label|patterns" pairs into a QFileDialog filter. For example, "Texte
// (*.txt)|*.txt;*.csv|Alle (*.*)|*.*" gives "Texte (*.txt *.csv);;Alle (*)": the label's own
// parentheses are dropped and rebuilt from the patterns.
QString qtFileFilter(const QString& pairs) {
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList out;
    // Parts are taken in pairs; a trailing label without patterns is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString label = parts[i].trimmed();
        // The label names its patterns in parentheses; QFileDialog reads them from there,
        // separated by blanks.
        label.remove(QRegularExpression(QStringLiteral("\\s*\\([^)]*\\)\\s*$")));
        QStringList pats = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : pats) {
            p = p.trimmed();
            // "*.*" matches only names that contain a dot; "*" also lists files without an
            // extension.
            if (p == QLatin1String("*.*")) p = QStringLiteral("*");
        }
        out << label + QStringLiteral(" (") + pats.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

// Breaks each line that is wider than width at phrase ends, meaning a blank after : . ; ! or ?.
// Blanks inside a phrase that fits become no-break spaces, so QMessageBox cannot split that
// phrase. For example, "Keine Antwort. Bitte nach 10 Sekunden erneut versuchen." becomes two lines
// if the two phrases fit only separately.
QString phraseLines(const QString& text, const QFontMetrics& fm, int width) {
    // The lookbehind keeps the punctuation with the phrase before it; only the blanks are
    // consumed.
    static const QRegularExpression phraseEnd(QStringLiteral("(?<=[:.;!?]) +"));
    QStringList out;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // A line that fits is kept unchanged, with its ordinary blanks.
        if (fm.horizontalAdvance(line) <= width) {
            out << line;
            continue;
        }
        QString current;
        for (QString phrase : line.split(phraseEnd, Qt::SkipEmptyParts)) {
            // A phrase too long for a line of its own may break inside; any other stays whole.
            if (fm.horizontalAdvance(phrase) <= width) phrase.replace(QLatin1Char(' '), QChar(0x00A0));
            const QString joined = current.isEmpty() ? phrase : current + QLatin1Char(' ') + phrase;
            // The first phrase always starts a line, even when it alone is too wide.
            if (current.isEmpty() || fm.horizontalAdvance(joined) <= width) {
                current = joined;
            } else {
                out << current;
                current = phrase;
            }
        }
        // Flushes the last line built; a single phrase wider than width still gives a wider line.
        out << current;
    }
    return out.join(QLatin1Char('\n'));
}

// Messages quote names, files and controller replies: shown as they are, never as markup.
void setMessageText(QMessageBox& box, const QString& text) {
    box.setTextFormat(Qt::PlainText);
    // QMessageBox wraps its text at about half the screen, up to 500 pixels for the whole box,
    // wherever a blank falls ("nach 10 / Sekunden"); breaking it here keeps phrases together.
    const QLabel* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    box.setText(phraseLines(text, label ? label->fontMetrics() : box.fontMetrics(), kMessageWidth));
}

namespace {

void showBox(QMessageBox::Icon icon, const QString& title, const QString& text, QWidget* parent) {
    QMessageBox box(icon, title, QString(), QMessageBox::Ok, parent);
    setMessageText(box, text);
    box.exec();
}

} // namespace

void showFailureBox(const QString& text) {
    // No parent window, so the box opens on its own.
    showBox(QMessageBox::NoIcon, QStringLiteral("Zelk-Statistik"), text, nullptr);
}

QtWindowDialogs::QtWindowDialogs(QWidget* parent) : m_parent(parent) {
    // Not the working directory: started by the launcher that is its temporary folder.
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when the documents location is unknown or is not an existing
    // folder.
    m_dir = !docs.isEmpty() && QFileInfo(docs).isDir() ? docs : QDir::homePath();
}

QString QtWindowDialogs::askSavePath(const QString& title, const QString& filter,
                                     const QString& proposedName) {
    QFileDialog d(m_parent, title, m_dir, qtFileFilter(filter));
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setFileMode(QFileDialog::AnyFile);
    // The proposed name's suffix, such as pdf from "bericht.pdf", is appended when the user types
    // a name without one.
    d.setDefaultSuffix(QFileInfo(proposedName).suffix());
    d.selectFile(proposedName);
    openWide(d);
    // Cancel or an empty selection gives an empty string and leaves m_dir unchanged.
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return {};
    QString path = d.selectedFiles().constFirst();
    // The next file dialog opens in the folder of the file just chosen.
    m_dir = QFileInfo(path).absolutePath();
    return path;
}

QStringList QtWindowDialogs::askOpenPaths(const QString& title, const QString& filter) {
    QFileDialog d(m_parent, title, m_dir, qtFileFilter(filter));
    d.setAcceptMode(QFileDialog::AcceptOpen);
    d.setFileMode(QFileDialog::ExistingFiles);
    openWide(d);
    if (d.exec() != QDialog::Accepted) return {};
    QStringList paths = d.selectedFiles();
    // Only the first file's folder is remembered; cancel leaves m_dir unchanged.
    if (!paths.isEmpty()) m_dir = QFileInfo(paths.constFirst()).absolutePath();
    return paths;
}

QString QtWindowDialogs::askFolder(const QString& description) {
    QFileDialog d(m_parent, description, m_dir);
    d.setFileMode(QFileDialog::Directory);
    d.setOption(QFileDialog::ShowDirsOnly);
    openWide(d);
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return {};
    // The chosen folder itself becomes the starting folder.
    m_dir = d.selectedFiles().constFirst();
    return m_dir;
}

void QtWindowDialogs::warn(const QString& text) {
    showBox(QMessageBox::Warning, QStringLiteral("Zelk-Statistik"), text, m_parent);
}

void QtWindowDialogs::plain(const QString& text) {
    // No icon and no title, for plain information.
    showBox(QMessageBox::NoIcon, QString(), text, m_parent);
}

// Parses the two optional bounds, written with a comma or a point. On failure it returns nullopt
// and writes the reason to *error, which is always written through and so must point to a string.
std::optional<TempLimit> limitFromFields(const QString& min, const QString& max, QString* error) {
    // An optional sign, digits, then optionally a comma or point followed by digits: "25", "-3,5"
    // and "+60.0" pass, while "25,", ".5" and "1e3" do not.
    static const QRegularExpression numRe(QStringLiteral("^[+-]?[0-9]+([.,][0-9]+)?$"));
    std::optional<double> bound[2];
    const QString texts[2] = {min.trimmed(), max.trimmed()};
    for (int i = 0; i < 2; ++i) {
        if (texts[i].isEmpty()) continue;
        if (!numRe.match(texts[i]).hasMatch()) {
            *error = QStringLiteral("„%1“ ist keine Temperatur. Bitte eine Zahl eingeben, z. B. 25,0.")
                         .arg(texts[i]);
            return std::nullopt;
        }
        bound[i] = QString(texts[i]).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
    }
    // One bound is enough; only two empty fields are refused.
    if (!bound[0] && !bound[1]) {
        *error = QStringLiteral("Bitte ein Minimum, ein Maximum oder beides eingeben.");
        return std::nullopt;
    }
    const auto limit = customLimit(bound[0], bound[1]);
    // An empty result from customLimit is reported as the minimum lying above the maximum.
    if (!limit) *error = QStringLiteral("Das Minimum liegt über dem Maximum.");
    return limit;
}

namespace {
// The red line under a dialog's fields that says why OK did not close it.
QLabel* fieldErrorLabel(const char* objectName) {
    auto* error = new QLabel;
    error->setObjectName(QString::fromLatin1(objectName));
    error->setTextFormat(Qt::PlainText);
    error->setWordWrap(true);
    error->setStyleSheet(QStringLiteral("color: #b00000"));
    // Hidden until the first OK that fails.
    error->hide();
    return error;
}

QDialogButtonBox* okCancelButtons() {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // Also without Qt's German translation installed.
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    return buttons;
}
} // namespace

std::optional<TempLimit> QtWindowDialogs::askCustomLimit(const TempLimit& current) {
    QDialog d(m_parent);
    d.setObjectName(QStringLiteral("dlgLimit"));
    d.setWindowTitle(QStringLiteral("Eigener Bereich"));
    auto* form = new QFormLayout;
    auto* minEdit = new QLineEdit;
    minEdit->setObjectName(QStringLiteral("tbMin"));
    auto* maxEdit = new QLineEdit;
    maxEdit->setObjectName(QStringLiteral("tbMax"));
    // Existing bounds are shown with one decimal; a side without a bound stays empty.
    if (current.customMin) minEdit->setText(formatOneDecimal(*current.customMin));
    if (current.customMax) maxEdit->setText(formatOneDecimal(*current.customMax));
    form->addRow(QStringLiteral("Minimum (°C):"), minEdit);
    form->addRow(QStringLiteral("Maximum (°C):"), maxEdit);
    auto* hint = new QLabel(QStringLiteral("Eine Nachkommastelle; ein leeres Feld prüft diese Seite nicht."));
    hint->setWordWrap(true);
    auto* error = fieldErrorLabel("lbLimitError");
    auto* buttons = okCancelButtons();
    auto* v = new QVBoxLayout(&d);
    v->addLayout(form);
    v->addWidget(hint);
    v->addWidget(error);
    v->addWidget(buttons);
    std::optional<TempLimit> result;
    // A wrong entry keeps the dialog open with its reason, so nothing typed is lost.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, [&] {
        QString reason;
        // result is overwritten on every OK, so only the last attempt counts.
        result = limitFromFields(minEdit->text(), maxEdit->text(), &reason);
        if (result) {
            d.accept();
            return;
        }
        error->setText(reason);
        error->show();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    // The width is fixed at 320 pixels; the height comes from the layout.
    d.resize(320, d.sizeHint().height());
    // Cancel, Escape and the close button all end in reject and give nullopt.
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    return result;
}

} // namespace zelk

namespace zelk {

void QtWindowDialogs::printPreview(const std::function<void(QPrinter&)>& paint) {
    // A high-resolution printer so the preview and the print use the printer's full resolution.
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Hygienebericht"));
    QPrintPreviewDialog d(&printer, m_parent);
    d.setWindowTitle(QStringLiteral("Hygienebericht drucken"));
    // paintRequested fires for each preview refresh and for printing, so the caller's paint may
    // run several times.
    QObject::connect(&d, &QPrintPreviewDialog::paintRequested, &d, [&paint](QPrinter* p) { paint(*p); });
    openWideDialog(d);
    // The result is ignored: printing happens from inside the preview dialog.
    d.exec();
}

} // namespace zelk

namespace zelk {

namespace {
// The plant list's dialogs open over the window they were asked from (the overview).
QWidget* ownerOf(QWidget* fallback) {
    // With no active window, the given window is used as the owner.
    QWidget* active = QApplication::activeWindow();
    return active ? active : fallback;
}
} // namespace

std::optional<PlantEntry> QtWindowDialogs::askPlantEntry(const QString& title, const PlantEntry& current) {
    QDialog d(ownerOf(m_parent));
    d.setObjectName(QStringLiteral("dlgPlant"));
    d.setWindowTitle(title);
    auto* form = new QFormLayout;
    auto* nameEdit = new QLineEdit(current.name);
    nameEdit->setObjectName(QStringLiteral("tbPlantName"));
    auto* hostEdit = new QLineEdit(current.address);
    hostEdit->setObjectName(QStringLiteral("tbPlantHost"));
    auto* locationEdit = new QLineEdit(current.location);
    locationEdit->setObjectName(QStringLiteral("tbPlantLocation"));
    form->addRow(QStringLiteral("Systemname:"), nameEdit);
    form->addRow(QStringLiteral("IP-Adresse:"), hostEdit);
    form->addRow(QStringLiteral("Standort:"), locationEdit);
    auto* error = fieldErrorLabel("lbPlantError");
    auto* buttons = okCancelButtons();
    auto* v = new QVBoxLayout(&d);
    v->addLayout(form);
    v->addWidget(error);
    v->addWidget(buttons);
    std::optional<PlantEntry> result;
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, [&] {
        const HostAddress host = parseHostAddress(hostEdit->text());
        if (!host.ok()) {
            // An empty field gets its own hint; any other refusal shows the parser's reason.
            error->setText(hostEdit->text().trimmed().isEmpty()
                               ? QStringLiteral("Bitte die IP-Adresse oder den Namen der Steuerung eingeben, "
                                                "ohne Leerzeichen, z. B. 192.168.1.20.")
                               : host.error);
            error->show();
            return;
        }
        // The stored address is the parsed host, not the raw field text; name and location are
        // trimmed.
        result = PlantEntry{nameEdit->text().trimmed(), host.host, locationEdit->text().trimmed()};
        d.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    d.resize(380, d.sizeHint().height());
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    return result;
}

std::optional<ReportNotes> QtWindowDialogs::askReportNotes(const ReportNotes& current,
                                                           const QString& location) {
    QDialog d(ownerOf(m_parent));
    d.setObjectName(QStringLiteral("dlgBerichtAngaben"));
    d.setWindowTitle(QStringLiteral("Angaben für den Bericht"));
    auto* form = new QFormLayout;
    // The location is shown read-only, with a dash and a note when the controller is not in the
    // plant list.
    auto* place = new QLabel(location.isEmpty() ? QStringLiteral("– (nicht in der Anlagenliste)") : location);
    place->setObjectName(QStringLiteral("lbBerichtStandort"));
    place->setTextFormat(Qt::PlainText);
    place->setWordWrap(true);
    auto* operatorEdit = new QLineEdit(current.operatorText);
    operatorEdit->setObjectName(QStringLiteral("tbBerichtBetreiber"));
    operatorEdit->setPlaceholderText(QStringLiteral("z. B. Stadtwerke, Schule Nord, Haus B"));
    auto* pointEdit = new QLineEdit(current.measuringPoint);
    pointEdit->setObjectName(QStringLiteral("tbBerichtMessstelle"));
    pointEdit->setPlaceholderText(QStringLiteral("z. B. Zirkulationsrücklauf am Speicher"));
    form->addRow(QStringLiteral("Standort:"), place);
    form->addRow(QStringLiteral("Betreiber / Gebäude:"), operatorEdit);
    form->addRow(QStringLiteral("Messstelle:"), pointEdit);
    auto* hint =
        new QLabel(QStringLiteral("Die Angaben stehen im Kopf des Berichts; das Programm merkt sie sich "
                                  "für diese Steuerung."));
    hint->setWordWrap(true);
    auto* buttons = okCancelButtons();
    auto* v = new QVBoxLayout(&d);
    v->addLayout(form);
    v->addWidget(hint);
    v->addWidget(buttons);
    // No check here: any text, including empty fields, is accepted.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    d.resize(460, d.sizeHint().height());
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    // The fields are read after exec; they belong to d, which lives until the function returns.
    return ReportNotes{operatorEdit->text().trimmed(), pointEdit->text().trimmed()};
}

bool QtWindowDialogs::confirm(const QString& text, const QString& action) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Zelk-Statistik"), QString(), QMessageBox::NoButton,
                    ownerOf(m_parent));
    setMessageText(box, text);
    QPushButton* yes = box.addButton(action, QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
    // The action button is the default, so Enter confirms.
    box.setDefaultButton(yes);
    box.exec();
    // Any way out other than the action button, including Cancel or Escape, returns false.
    return box.clickedButton() == yes;
}

std::optional<TempLimit> QtWindowDialogs::askPlantLimit(const TempLimit& current, int count) {
    QStringList items;
    // Items follow LimitKind's order, so an item's index is its kind.
    for (int i = 0; i < kValueCount<LimitKind>; ++i)
        items << limitChoiceText(LimitKind(i));
    bool ok = false;
    const QString picked =
        QInputDialog::getItem(ownerOf(m_parent), QStringLiteral("Grenzwert"),
                              QStringLiteral("Grenzwert für %1 gewählte Steuerung(en):").arg(count), items,
                              int(current.kind), false, &ok);
    if (!ok) return std::nullopt;
    // The picked text is mapped back to its kind through its index.
    const auto kind = LimitKind(items.indexOf(picked));
    // Custom goes on to the range dialog, starting from the current bounds.
    if (kind == LimitKind::Custom) return askCustomLimit(current);
    // Any kind other than Custom carries no bounds.
    return TempLimit{kind, {}, {}};
}

std::optional<int> QtWindowDialogs::askPlantStagnation(int hours, int count) {
    QStringList items;
    // Index 1 is preselected when hours matches none of the choices.
    int at = 1;
    for (int i = 0; i < int(std::size(kStagnationChoices)); ++i) {
        items << stagnationChoiceText(kStagnationChoices[i]);
        if (kStagnationChoices[i] == hours) at = i;
    }
    bool ok = false;
    const QString picked = QInputDialog::getItem(
        ownerOf(m_parent), QStringLiteral("Stagnation"),
        QStringLiteral("Stagnation für %1 gewählte Steuerung(en):").arg(count), items, at, false, &ok);
    if (!ok) return std::nullopt;
    // The picked text's index leads back to its number of hours.
    return kStagnationChoices[items.indexOf(picked)];
}

} // namespace zelk
