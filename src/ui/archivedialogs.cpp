/*
 * Builds the archive's two dialogs and the QtWindowDialogs calls that run them modally. Both
 * dialogs share one pattern: a red error label that stays hidden until OK fails, and an OK/Cancel
 * box whose OK handler calls the dialog's own validator (settings() or pick()) and accepts only
 * when it returns a value. Once exec() returns Accepted, the ask functions call that validator
 * again to build the result, so its outcome must depend on the fields alone. In the settings
 * dialog, signals from the radio buttons and the connection text keep the editable fields and the
 * "Wirksam" line in step.
 */
#include "ui/archivedialogs.h"

#include "archive/archive.h"
#include "archive/target.h"
#include "core/errors.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zelk {

namespace {

// Plain text, so a reason is shown exactly as written. The label stays hidden until okCancel fills
// and shows it.
QLabel* errorLabel(const QString& name) {
    auto* l = new QLabel;
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: #b00000"));
    l->hide();
    return l;
}

// Wrapped labels need the height their width gives them, also once the reason shows.
void fitHeight(QDialog& d) {
    // activate() first, so the layout's sizes already count a label that was just shown. With
    // height-for-width, the wrapped height at the current width is used; otherwise the size hint
    // is. The dialog only grows, never shrinks.
    d.layout()->activate();
    const int h =
        d.layout()->hasHeightForWidth() ? d.layout()->totalHeightForWidth(d.width()) : d.sizeHint().height();
    d.resize(d.width(), std::max(d.height(), h));
}

// OK checks the fields; a wrong entry keeps the dialog open with its reason, nothing typed is lost.
template <class Check> QDialogButtonBox* okCancel(QDialog* d, QLabel* error, Check check) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // Also without Qt's German translation installed.
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    // The check writes a reason only on failure. On success the dialog accepts at once. On failure
    // the reason is shown, the dialog grows to fit it, and no field is touched.
    QObject::connect(buttons, &QDialogButtonBox::accepted, d, [d, error, check] {
        QString reason;
        if (check(&reason)) {
            d->accept();
            return;
        }
        error->setText(reason);
        error->show();
        fitHeight(*d);
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
    return buttons;
}

const QString kExample = QStringLiteral("postgresql://benutzer@server:5432/zelk");

} // namespace

ArchiveSettingsDialog::ArchiveSettingsDialog(const ArchiveSettings& current, WindowDialogs& files,
                                             QWidget* parent)
    : QDialog(parent), m_files(files) {
    setObjectName(QStringLiteral("dlgArchiv"));
    setWindowTitle(QStringLiteral("Archiv-Einstellungen"));
    m_enabled = new QCheckBox(QStringLiteral("Nach jedem Laden einer Steuerung ins Archiv übernehmen"));
    m_enabled->setObjectName(QStringLiteral("cbArchivAn"));
    m_enabled->setChecked(current.enabled);

    QGridLayout* grid = buildWhereChoice(current);
    m_error = errorLabel(QStringLiteral("lbArchivFehler"));
    auto* v = new QVBoxLayout(this);
    v->addWidget(m_enabled);
    v->addSpacing(6);
    v->addLayout(grid);
    v->addWidget(m_error);
    v->addStretch(1);
    // OK accepts only when settings() yields a value; its German reason goes into m_error.
    v->addWidget(okCancel(this, m_error, [this](QString* e) { return settings(e).has_value(); }));

    connect(m_enabled, &QCheckBox::toggled, this, &ArchiveSettingsDialog::showWhere);
    connect(m_connectionEdit, &QLineEdit::textChanged, this, &ArchiveSettingsDialog::showEffective);
    // Run once by hand so the "Wirksam" line and the enabled fields match current before any
    // signal fires. The resize to 560 comes before fitHeight so wrapped labels get their height at
    // that width.
    showEffective();
    showWhere();
    resize(560, sizeHint().height());
    fitHeight(*this);
}

// One QButtonGroup holds the three choices, so checking one clears the others. Column 1 stretches.
// The default path, the connection field, the "Wirksam" line and the note span columns 1–2, while
// the file field shares row 1 with the browse button.
QGridLayout* ArchiveSettingsDialog::buildWhereChoice(const ArchiveSettings& current) {
    m_defaultFile = new QRadioButton(QStringLiteral("Standarddatei:"));
    m_defaultFile->setObjectName(QStringLiteral("rbArchivStandard"));
    auto* defaultPath = new QLabel(QDir::toNativeSeparators(defaultArchiveFile()));
    defaultPath->setObjectName(QStringLiteral("lbArchivStandard"));
    defaultPath->setTextFormat(Qt::PlainText);
    defaultPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    defaultPath->setWordWrap(true);
    m_otherFile = new QRadioButton(QStringLiteral("Andere SQLite-Datei:"));
    m_otherFile->setObjectName(QStringLiteral("rbArchivDatei"));
    m_fileEdit = new QLineEdit(current.file);
    m_fileEdit->setObjectName(QStringLiteral("tbArchivDatei"));
    auto* browseButton = new QPushButton(QStringLiteral("Durchsuchen..."));
    browseButton->setObjectName(QStringLiteral("btArchivDatei"));
    m_postgres = new QRadioButton(QStringLiteral("PostgreSQL:"));
    m_postgres->setObjectName(QStringLiteral("rbArchivPostgres"));
    m_connectionEdit = new QLineEdit(current.connection);
    m_connectionEdit->setObjectName(QStringLiteral("tbArchivVerbindung"));
    m_connectionEdit->setPlaceholderText(kExample);
    auto* note = new QLabel(
        QStringLiteral("Ohne Passwort: Es kommt aus PGPASSWORD oder ~/.pgpass und wird nie gespeichert."));
    note->setObjectName(QStringLiteral("lbArchivPasswort"));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: #606060"));
    // What libpq will be given, with its defaults: whether the connection may go unencrypted
    // shows before it is used.
    m_effective = new QLabel;
    m_effective->setObjectName(QStringLiteral("lbArchivWirksam"));
    m_effective->setTextFormat(Qt::PlainText);
    m_effective->setWordWrap(true);
    m_effective->setStyleSheet(QStringLiteral("color: #606060"));
#ifdef _WIN32
    // Without the driver the choice is shown, and why it cannot be made.
    if (const QString why = postgresUnavailableText(); !why.isEmpty()) {
        m_postgres->setEnabled(false);
        m_postgres->setToolTip(why);
        m_connectionEdit->setToolTip(why);
        note->setText(why);
    }
#endif
    auto* group = new QButtonGroup(this);
    for (QRadioButton* r : {m_defaultFile, m_otherFile, m_postgres})
        group->addButton(r);
    (current.where == ArchiveSettings::Where::OtherFile  ? m_otherFile
     : current.where == ArchiveSettings::Where::Postgres ? m_postgres
                                                         : m_defaultFile)
        ->setChecked(true);

    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    grid->addWidget(m_defaultFile, 0, 0);
    grid->addWidget(defaultPath, 0, 1, 1, 2);
    grid->addWidget(m_otherFile, 1, 0);
    grid->addWidget(m_fileEdit, 1, 1);
    grid->addWidget(browseButton, 1, 2);
    grid->addWidget(m_postgres, 2, 0);
    grid->addWidget(m_connectionEdit, 2, 1, 1, 2);
    grid->addWidget(m_effective, 3, 1, 1, 2);
    grid->addWidget(note, 4, 1, 1, 2);
    connect(browseButton, &QPushButton::clicked, this, &ArchiveSettingsDialog::browse);
    connect(group, &QButtonGroup::buttonToggled, this, &ArchiveSettingsDialog::showWhere);
    return grid;
}

// Only the field of the checked choice can be edited. The connection field also needs its radio
// button to be enabled.
void ArchiveSettingsDialog::showWhere() {
    m_fileEdit->setEnabled(m_otherFile->isChecked());
    m_connectionEdit->setEnabled(m_postgres->isChecked() && m_postgres->isEnabled());
}

// Empty text hides the line. A text that parses to a PostgreSQL target shows its settingsText();
// one that parses to another engine shows a hint instead.
void ArchiveSettingsDialog::showEffective() {
    const QString text = m_connectionEdit->text().trimmed();
    if (text.isEmpty()) {
        m_effective->hide();
        return;
    }
    try {
        const ArchiveTarget t = parseArchiveTarget(text);
        m_effective->setText(t.engine == ArchiveTarget::Engine::Postgres
                                 ? QStringLiteral("Wirksam: ") + t.settingsText()
                                 : QStringLiteral("Die Verbindungsangabe beginnt mit postgresql://"));
    } catch (const ZelkError& e) {
        // The reason, never the text: it could hold a password.
        m_effective->setText(e.message().section(QLatin1Char('\n'), 0, 0));
    }
    m_effective->show();
}

void ArchiveSettingsDialog::browse() {
    // The filter is given as "label|pattern" pairs. An empty path means the chooser was cancelled,
    // and nothing changes.
    const QString path = m_files.askSavePath(QStringLiteral("Archivdatei wählen"),
                                             QStringLiteral("SQLite-Archiv (*.sqlite)|*.sqlite|Alle Dateien "
                                                            "(*.*)|*.*"),
                                             QStringLiteral("archiv.sqlite"));
    if (path.isEmpty()) return;
    m_fileEdit->setText(QDir::toNativeSeparators(path));
    // Picking a file also switches the choice to "Andere SQLite-Datei".
    m_otherFile->setChecked(true);
}

std::optional<ArchiveSettings> ArchiveSettingsDialog::settings(QString* error) const {
    ArchiveSettings s;
    s.enabled = m_enabled->isChecked();
    const QString file = m_fileEdit->text().trimmed();
    const QString connection = m_connectionEdit->text().trimmed();
    const bool pgText = connection.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
                        connection.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
    // A text with a password is never kept, whichever target is chosen.
    try {
        if (pgText) parseArchiveTarget(connection);
    } catch (const ZelkError& e) {
        if (m_postgres->isChecked() || e.message().contains(QStringLiteral("Passwort"))) {
            *error = e.message();
            return std::nullopt;
        }
    }
    // A connection text without the PostgreSQL prefix is dropped. The file text is kept whatever
    // the choice, with forward slashes and cleaned, so "C:\a\..\b.sqlite" is stored as
    // "C:/b.sqlite".
    s.connection = pgText ? connection : QString();
    s.file = file.isEmpty() ? QString() : QDir::cleanPath(QDir::fromNativeSeparators(file));
    if (m_otherFile->isChecked()) {
        if (file.isEmpty()) {
            *error = QStringLiteral("Bitte eine SQLite-Datei angeben oder eine andere Art wählen.");
            return std::nullopt;
        }
        if (parseArchiveTarget(file).engine != ArchiveTarget::Engine::Sqlite) {
            *error = QStringLiteral("Eine PostgreSQL-Verbindung gehört in das Feld „PostgreSQL“.");
            return std::nullopt;
        }
        s.where = ArchiveSettings::Where::OtherFile;
    } else if (m_postgres->isChecked()) {
        if (!pgText) {
            *error =
                QStringLiteral("Die Verbindungsangabe beginnt mit postgresql://, z. B. %1").arg(kExample);
            return std::nullopt;
        }
        s.where = ArchiveSettings::Where::Postgres;
    }
    return s;
}

// Combo items are added in m_known's order, so combo index i stands for m_known[i]. A controller
// without a valid first date reads "keine Daten".
ArchivePeriodDialog::ArchivePeriodDialog(std::vector<ArchiveChoice> known, QWidget* parent)
    : QDialog(parent), m_known(std::move(known)) {
    setObjectName(QStringLiteral("dlgArchivLaden"));
    setWindowTitle(QStringLiteral("Aus Archiv laden"));
    m_controller = new QComboBox;
    m_controller->setObjectName(QStringLiteral("cbArchivSteuerung"));
    for (const ArchiveChoice& c : m_known) {
        const QString f = QStringLiteral("dd.MM.yyyy");
        m_controller->addItem(
            c.first.isValid()
                ? QStringLiteral("%1  (%2 – %3)").arg(c.name, c.first.toString(f), c.last.toString(f))
                : QStringLiteral("%1  (keine Daten)").arg(c.name));
    }
    const auto dateEdit = [](const char* name) {
        auto* e = new QDateEdit;
        e->setObjectName(QLatin1String(name));
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        e->setCalendarPopup(true);
        return e;
    };
    m_from = dateEdit("deVon");
    m_to = dateEdit("deBis");
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Steuerung:"), m_controller);
    form->addRow(QStringLiteral("Von:"), m_from);
    form->addRow(QStringLiteral("Bis:"), m_to);
    auto* hint = new QLabel(QStringLiteral("Bis 62 Tage: Spülungen pro Tag, Temperaturen pro Stunde; länger: "
                                           "pro Monat bzw. Jahr und Tagesmittel."));
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: #606060"));
    m_error = errorLabel(QStringLiteral("lbArchivLadenFehler"));
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addWidget(hint);
    v->addWidget(m_error);
    v->addWidget(okCancel(this, m_error, [this](QString* e) { return pick(e).has_value(); }));
    connect(m_controller, &QComboBox::currentIndexChanged, this, &ArchivePeriodDialog::proposePeriod);
    // The first addItem already set index 0 before the signal was connected, so this call fills
    // the dates for the first controller.
    proposePeriod();
    resize(420, sizeHint().height());
    fitHeight(*this);
}

// Ends at the last archived day, or today when there is none, and begins 29 days earlier, but not
// before the first archived day. For example, last 31.05. with first 01.01. gives 02.05.–31.05.,
// and with first 10.05. it gives 10.05.–31.05. An index out of range, such as -1 for an empty
// list, leaves the dates alone.
void ArchivePeriodDialog::proposePeriod() {
    const int i = m_controller->currentIndex();
    if (i < 0 || size_t(i) >= m_known.size()) return;
    const ArchiveChoice& c = m_known[size_t(i)];
    const QDate last = c.last.isValid() ? c.last : QDate::currentDate();
    const QDate first = c.first.isValid() ? std::max(c.first, last.addDays(-29)) : last.addDays(-29);
    m_from->setDate(first);
    m_to->setDate(last);
}

// An empty list gives index -1 and is caught here. Equal dates pass and pick a single day.
std::optional<ArchivePick> ArchivePeriodDialog::pick(QString* error) const {
    const int i = m_controller->currentIndex();
    if (i < 0 || size_t(i) >= m_known.size()) {
        *error = QStringLiteral("Das Archiv kennt noch keine Steuerung.");
        return std::nullopt;
    }
    if (m_from->date() > m_to->date()) {
        *error = QStringLiteral("„Von“ liegt nach „Bis“. Bitte den Zeitraum richtigstellen.");
        return std::nullopt;
    }
    return ArchivePick{m_known[size_t(i)].name, m_from->date(), m_to->date()};
}

// OK accepted only after settings() gave a value for these same fields, so the second call
// rebuilds it. Its reason is not needed.
std::optional<ArchiveSettings> QtWindowDialogs::askArchiveSettings(const ArchiveSettings& current) {
    ArchiveSettingsDialog d(current, *this, m_parent);
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    QString unused;
    return d.settings(&unused);
}

// As above: pick() already succeeded when OK accepted, so the reason is discarded.
std::optional<ArchivePick> QtWindowDialogs::askArchivePeriod(const std::vector<ArchiveChoice>& known) {
    ArchivePeriodDialog d(known, m_parent);
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    QString unused;
    return d.pick(&unused);
}

} // namespace zelk
