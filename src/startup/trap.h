#pragma once
// The global failure trap: whatever nothing else catches ends here, is written to fehler.log,
// printed (text mode) or shown (window mode), and ends the run with exit code 1.
#include <QString>
#include <exception>
#include <functional>

namespace zelk {

// Window mode installs a function that shows the report in a message box.
void setTrapUi(std::function<void(const QString& text)> show);
// Text mode prints every report, whatever was installed: set once at start.
void setTrapTextMode(bool textMode);

// Names the step that runs, for the "Ort" line of a report (nests; restores on leaving).
class TrapStage {
public:
    explicit TrapStage(const char* stage);
    ~TrapStage();
    TrapStage(const TrapStage&) = delete;
    TrapStage& operator=(const TrapStage&) = delete;

private:
    const char* m_prev;
    int m_uncaught;
};

// First line the message, then where the failure arose and its kind; ends with "\n".
QString formatReport(const std::exception& e);
QString formatReportUnknown();

// Writes fehler.log and its copy, then prints or shows the message with the path of fehler.log
// (the report's other lines are for whoever looks into the problem); returns the exit code 1.
int reportFailure(const QString& message, const QString& report);
// Runs body; a failure that escapes goes through the trap. Returns body's exit code or 1.
int runTrapped(const std::function<int()>& body);

// Path of fehler.log (in the per-user working folder).
QString fehlerLogPath();
// Where the copy of the last report stays after logout: $XDG_STATE_HOME/Zelk-Statistik/fehler.log,
// else ~/.local/state/Zelk-Statistik/fehler.log; empty without a home folder.
QString keptReportPath();

} // namespace zelk
