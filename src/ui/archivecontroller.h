#pragma once
// The window's archive: its settings, the merge after every controller load (through the
// process's one writer), and reading a period back ("Aus Archiv laden...").
#include "archive/archive.h"
#include "check/archivewriter.h"
#include "files/archivesettings.h"
#include "ui/dialogs.h"

#include <QObject>
#include <functional>
#include <optional>

namespace zelk {

class LoadController;

class ArchiveController : public QObject {
    Q_OBJECT
public:
    // Reads the settings (archiv.json); a broken file is said once the window listens (problem()).
    ArchiveController(WindowDialogs& dialogs, LoadController& loads, QObject* parent = nullptr);
    // A merge is one transaction: it ends, or is rolled back, before the window goes.
    ~ArchiveController() override;

    const ArchiveSettings& settings() const { return m_settings; }
    const QString& problem() const { return m_problem; }
    // Where loads go; nothing while the archive is switched off.
    std::optional<ArchiveDestination> destination() const;
    ArchiveWriter& writer() { return m_writer; }
    // What a load hands the writer: its outcome comes back to the window's status line.
    ArchiveWriter::Done showWhenDone();
    // A copy of the session goes into the archive off the window's thread; only loads call this.
    void archive(const Session& session, const QDateTime& retrieval);

    // How long the close lets a running merge go on before stopping it (tests: longer or shorter).
    void setCloseWait(int ms) { m_closeWaitMs = ms; }
    // Waits for the merges started so far, then shows their results.
    void waitForArchive();
    // Close: a running merge gets its few seconds to end, then is asked to stop.
    void endArchive();

    // "Archiv-Einstellungen...".
    void editSettings();
    // "Aus Archiv laden...": the controller and period picked, read while the window waits; show
    // runs inside that wait with what was read.
    using Show = std::function<void(Archive::Loaded&, const ArchivePick&)>;
    void loadPeriod(const Show& show);

signals:
    void statusText(const QString& text);
    // A status the user must notice.
    void alertText(const QString& text);
    // After statusText: the tooltip of the status line.
    void statusToolTip(const QString& text);
    void destinationChanged();

private:
    void showArchived(const ArchiveOutcome& outcome);
    std::vector<ArchiveChoice> knownControllers();

    WindowDialogs& m_dialogs;
    LoadController& m_loads;
    ArchiveSettings m_settings;
    QString m_problem;
    ArchiveWriter m_writer;
    int m_closeWaitMs = kArchiveCloseWaitMs;
};

} // namespace zelk
