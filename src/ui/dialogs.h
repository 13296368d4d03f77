#pragma once
// Every dialog and message box of the main window goes through this interface, so the
// actions can run without modal dialogs (scripted implementation in the tests).
#include "core/hygiene.h"
#include "core/overview.h"
#include "files/archivesettings.h"
#include "files/settings.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QFontMetrics;
class QMessageBox;
class QPrinter;
class QWidget;

namespace zelk {

// A controller the archive knows, with the first and last day it holds data of.
struct ArchiveChoice {
    QString name;
    QDate first, last;
};
// "Aus Archiv laden...": one controller, from one day to another (both included).
struct ArchivePick {
    QString name;
    QDate from, to;
};

class WindowDialogs {
public:
    virtual ~WindowDialogs() = default;
    // filter: pairs "label|patterns|label|patterns", patterns separated by ';'.
    // An empty result means the user cancelled.
    virtual QString askSavePath(const QString& title, const QString& filter, const QString& proposedName) = 0;
    virtual QStringList askOpenPaths(const QString& title, const QString& filter) = 0;
    virtual QString askFolder(const QString& description) = 0;
    // Warning box captioned "Zelk-Statistik".
    virtual void warn(const QString& text) = 0;
    // Plain box: the message only, no caption, no icon.
    virtual void plain(const QString& text) = 0;
    // The "eigener Bereich" of the temperature limit: minimum and/or maximum; nothing when the
    // user cancelled.
    virtual std::optional<TempLimit> askCustomLimit(const TempLimit& current) = 0;
    // Qt's print dialog with a preview; paint draws the pages onto the printer it is given.
    virtual void printPreview(const std::function<void(QPrinter&)>& paint) = 0;
    // "Archiv-Einstellungen": nothing when the user cancelled.
    virtual std::optional<ArchiveSettings> askArchiveSettings(const ArchiveSettings& current) = 0;
    // "Aus Archiv laden...": a controller of the list and a period; nothing when cancelled.
    virtual std::optional<ArchivePick> askArchivePeriod(const std::vector<ArchiveChoice>& known) = 0;
    // A controller of the plant list: name, address and "Standort"; nothing when the user
    // cancelled. The address is checked with plantAddress().
    virtual std::optional<PlantEntry> askPlantEntry(const QString& title, const PlantEntry& current) = 0;
    // A question with a button for `action` and "Abbrechen"; true when the user chose the action.
    virtual bool confirm(const QString& text, const QString& action) = 0;
    // "Grenzwert..." and "Stagnation..." of the overview for `count` selected controllers: the
    // limit (a custom range asked as askCustomLimit asks it) or the hours; nothing when cancelled.
    // Scripted implementations that do not override them cancel.
    virtual std::optional<TempLimit> askPlantLimit(const TempLimit& current, int count) {
        (void)current;
        (void)count;
        return std::nullopt;
    }
    virtual std::optional<int> askPlantStagnation(int hours, int count) {
        (void)hours;
        (void)count;
        return std::nullopt;
    }
    // "Angaben für den Bericht" before a report: the free texts for its header, with the plant
    // list's "Standort" shown; nothing when the user cancelled. Scripted implementations that do
    // not override it keep the texts as they are.
    virtual std::optional<ReportNotes> askReportNotes(const ReportNotes& current, const QString& location) {
        (void)location;
        return current;
    }
};

// The custom range from the dialog's two fields (German comma or point, either may be empty);
// nothing, with the German reason in *error, when the fields give no range.
std::optional<TempLimit> limitFromFields(const QString& min, const QString& max, QString* error);

// The failure trap's box in window mode: captioned "Zelk-Statistik", no icon.
void showFailureBox(const QString& text);

// A message laid out for a box at most `width` pixels wide in `fm`: lines break only after a
// phrase (": ", ". ", "; ", "! ", "? "), and blanks inside a phrase that fits do not break.
QString phraseLines(const QString& text, const QFontMetrics& fm, int width);
// Puts a message into a box as plain text, laid out by phraseLines for the box's label.
void setMessageText(QMessageBox& box, const QString& text);

// "Label (*.a;*.b)|*.a;*.b|..." in the form that QFileDialog understands.
QString qtFileFilter(const QString& pairs);

// QFileDialog and QMessageBox.
class QtWindowDialogs : public WindowDialogs {
public:
    explicit QtWindowDialogs(QWidget* parent);
    QString askSavePath(const QString& title, const QString& filter, const QString& proposedName) override;
    QStringList askOpenPaths(const QString& title, const QString& filter) override;
    QString askFolder(const QString& description) override;
    void warn(const QString& text) override;
    void plain(const QString& text) override;
    std::optional<TempLimit> askCustomLimit(const TempLimit& current) override;
    void printPreview(const std::function<void(QPrinter&)>& paint) override;
    std::optional<ArchiveSettings> askArchiveSettings(const ArchiveSettings& current) override;
    std::optional<ArchivePick> askArchivePeriod(const std::vector<ArchiveChoice>& known) override;
    std::optional<PlantEntry> askPlantEntry(const QString& title, const PlantEntry& current) override;
    bool confirm(const QString& text, const QString& action) override;
    std::optional<TempLimit> askPlantLimit(const TempLimit& current, int count) override;
    std::optional<int> askPlantStagnation(int hours, int count) override;
    std::optional<ReportNotes> askReportNotes(const ReportNotes& current, const QString& location) override;
    // Where the next file or folder dialog opens: the documents folder (else the home folder)
    // at first, then the folder of the last file or folder chosen.
    const QString& startDir() const { return m_dir; }

private:
    QWidget* m_parent;
    QString m_dir;
};

} // namespace zelk
