/*
 * Holds one session's per-controller settings: the report notes and the hygiene settings, read for
 * the session's name and host. Every change is saved at once, and a save that fails is reported
 * through the status callback rather than thrown. A session with an empty host (data from files)
 * reads and saves nothing, and its notes live only in memory. The setters save the whole hygiene
 * record, so they should follow read(); otherwise whatever m_hygiene held before is written over
 * the stored values.
 */
#include "ui/controllersettings.h"

#include "files/plantlist.h"
#include "ui/dialogs.h"

namespace zelk {

ControllerSettings::ControllerSettings(WindowDialogs& dialogs, const Session& session,
                                       std::function<void(const QString&)> status)
    : m_dialogs(dialogs), m_session(session), m_status(std::move(status)) {}

bool ControllerSettings::read() {
    // Without a host the notes are reset and false is returned. The hygiene settings are left as
    // they were.
    if (m_session.host.isEmpty()) {
        m_notes = ReportNotes();
        return false;
    }
    m_notes = readReportNotes(m_session.name, m_session.host);
    m_hygiene = readHygieneSettings(m_session.name, m_session.host);
    return true;
}

void ControllerSettings::setLimit(const TempLimit& limit) {
    m_hygiene.limit = limit;
    save();
}

void ControllerSettings::setStagnationHours(int hours) {
    m_hygiene.stagnationHours = hours;
    save();
}

// A setting that was not remembered must not disturb the work: the status says so.
void ControllerSettings::save() {
    if (m_session.host.isEmpty()) return;
    const FileResult<> saved = saveHygieneSettings(m_session.name, m_session.host, m_hygiene);
    if (!saved.ok()) m_status(QStringLiteral("Einstellungen nicht gespeichert: ") + saved.problem());
}

bool ControllerSettings::askReportNotes() {
    const DataSet& d = m_session.data;
    if (!d.spuel && !d.temp && !d.log) return true; // the report's action says there is nothing
    const std::optional<ReportNotes> notes = m_dialogs.askReportNotes(m_notes, plantLocation());
    if (!notes) return false;
    // Unchanged notes are not saved again.
    if (*notes == m_notes) return true;
    m_notes = *notes;
    // Data from files belongs to no controller: the texts hold for this window only.
    if (m_session.host.isEmpty()) return true;
    const FileResult<> saved = saveReportNotes(m_session.name, m_session.host, m_notes);
    if (!saved.ok())
        m_status(QStringLiteral("Angaben für den Bericht nicht gespeichert: ") + saved.problem());
    return true;
}

// Gives the location of the first plant-list entry whose address matches the host, ignoring case,
// or an empty text when there is no match or no host.
QString ControllerSettings::plantLocation() const {
    if (m_session.host.isEmpty()) return QString();
    for (const PlantEntry& e : readPlantList().value())
        if (e.address.compare(m_session.host, Qt::CaseInsensitive) == 0) return e.location;
    return QString();
}

} // namespace zelk
