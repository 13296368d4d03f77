#pragma once
#include "charts/tabs.h"
#include "core/session.h"
#include "report/report.h"

#include <QStringList>
#include <functional>

namespace zelk {

class WindowDialogs;

// The file and image buttons: PNG, clipboard, CSV, everything into a new folder, and asking
// which files to open. Failures are thrown to the caller's policy.
class FileActions {
public:
    // What the user sees now: the tab and the choices the charts are drawn with.
    struct View {
        Tab tab = Tab::Rinse;
        ChartChoices choices;
    };

    FileActions(WindowDialogs& dialogs, const Session& session, std::function<View()> view,
                std::function<void(const QString&)> status);

    void savePng();
    void copyChart();
    void saveCsv();
    void saveAll();
    // The hygiene report as PDF, or printed through the print dialog with its preview.
    void saveReport(const ReportInput& in);
    void printReport(const ReportInput& in);
    // Empty when the user cancelled.
    QStringList askFilesToOpen();
    // What opening files came to.
    struct Opened {
        Tab tab = Tab::Rinse; // the tab of the first file's kind (a session file: rinse)
        QString status;       // "Geladen (Offline-Ansicht): a.csv (1 Zeile übersprungen), ..."
    };
    // Loads the files into session, one after the other; skipped counts the rows the files left
    // out as they load. A failing file throws: those before it are loaded.
    Opened openFiles(const QStringList& paths, Session& session, qsizetype& skipped);

private:
    WindowDialogs& m_dialogs;
    const Session& m_session;
    std::function<View()> m_view;
    std::function<void(const QString&)> m_status;
};

} // namespace zelk
