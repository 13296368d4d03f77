#pragma once
// What the window remembers per controller: the checks (einstellungen.json) and the report's
// free texts, for the controller on screen.
#include "core/hygiene.h"
#include "core/session.h"
#include "files/settings.h"

#include <functional>

namespace zelk {

class WindowDialogs;

class ControllerSettings {
public:
    // status takes a line for the status strip when something was not remembered.
    ControllerSettings(WindowDialogs& dialogs, const Session& session,
                       std::function<void(const QString&)> status);

    const HygieneSettings& hygiene() const { return m_hygiene; }
    const ReportNotes& notes() const { return m_notes; }
    // After a load or an import: those of the controller on screen. Files without a controller's
    // address keep the checks on screen; nothing is remembered for them. False then.
    bool read();
    // A check picked on a page: kept for the controller, saved at once.
    void setLimit(const TempLimit& limit);
    void setStagnationHours(int hours);
    // Before a report: the header's free texts, asked and remembered for the controller; false
    // when the user cancelled.
    bool askReportNotes();
    // "Standort" of the controller on screen in the plant list; empty when it is not listed.
    QString plantLocation() const;

private:
    void save();

    WindowDialogs& m_dialogs;
    const Session& m_session;
    std::function<void(const QString&)> m_status;
    HygieneSettings m_hygiene;
    ReportNotes m_notes;
};

} // namespace zelk
