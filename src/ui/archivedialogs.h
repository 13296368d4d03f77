#pragma once
// The archive's two dialogs: its settings, and a controller's period to read back.
#include "ui/dialogs.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGridLayout;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace zelk {

// "Archiv-Einstellungen" `dlgArchiv`: archiving on or off; the default file, another SQLite file
// (chosen through the window's dialogs) or a PostgreSQL connection text without a password.
class ArchiveSettingsDialog : public QDialog {
    Q_OBJECT
public:
    ArchiveSettingsDialog(const ArchiveSettings& current, WindowDialogs& files, QWidget* parent = nullptr);
    // The settings of the fields; nothing, with the German reason in *error, when they give none.
    std::optional<ArchiveSettings> settings(QString* error) const;
    // The file chooser, as "Durchsuchen..." opens it.
    void browse();

private:
    // Default file, other SQLite file or PostgreSQL, with their fields and notes.
    QGridLayout* buildWhereChoice(const ArchiveSettings& current);
    void showWhere();
    void showEffective();

    WindowDialogs& m_files;
    QCheckBox* m_enabled = nullptr;
    QRadioButton* m_defaultFile = nullptr;
    QRadioButton* m_otherFile = nullptr;
    QRadioButton* m_postgres = nullptr;
    QLineEdit* m_fileEdit = nullptr;
    QLineEdit* m_connectionEdit = nullptr;
    QLabel* m_effective = nullptr;
    QLabel* m_error = nullptr;
};

// "Aus Archiv laden" `dlgArchivLaden`: controller, Von and Bis (TT.MM.JJJJ, calendar popup).
// Each controller proposes its last 30 days that hold data.
class ArchivePeriodDialog : public QDialog {
    Q_OBJECT
public:
    explicit ArchivePeriodDialog(std::vector<ArchiveChoice> known, QWidget* parent = nullptr);
    std::optional<ArchivePick> pick(QString* error) const;

private:
    void proposePeriod();

    std::vector<ArchiveChoice> m_known;
    QComboBox* m_controller = nullptr;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QLabel* m_error = nullptr;
};

} // namespace zelk
