// The overview's list editing: entries from the scan or an import, by hand, edited, removed.
#include "ui/plantoverview.h"

#include "core/hostaddress.h"
#include "ui/dialogs.h"
#include "ui/plantmodel.h"

namespace zelk {

// Addresses are normalised first, and those giving no host are dropped. The model then appends
// only addresses it does not list yet. Example: three entries, one with a bad address and one
// already listed, add 1. Only when something was added are the list saved and the chosen settings
// refreshed.
int PlantOverview::addEntries(const PlantList& entries) {
    PlantList valid;
    valid.reserve(entries.size());
    for (const PlantEntry& e : entries) {
        const QString host = plantAddress(e.address);
        if (!host.isEmpty()) valid.append({e.name, host, e.location});
    }
    const int added = m_model->appendNew(valid);
    if (added > 0) {
        save();
        showChosenSettings();
    }
    return added;
}

std::optional<PlantEntry> PlantOverview::askEntry(const QString& title, const PlantEntry& current) {
    // Gives nullopt both when the dialog is cancelled and when the address does not parse; after a
    // parse failure the error is shown. On success the parsed host replaces the typed address, so
    // duplicate checks compare that form.
    auto entry = m_dialogs.askPlantEntry(title, current);
    if (!entry) return std::nullopt;
    const HostAddress host = parseHostAddress(entry->address);
    if (!host.ok()) {
        say(host.error);
        return std::nullopt;
    }
    entry->address = host.host;
    return entry;
}

void PlantOverview::addByHand() {
    const auto entry = askEntry(QStringLiteral("Anlage hinzufügen"), {});
    if (!entry) return;
    // appendNew would skip a duplicate silently; this check tells the user instead.
    if (m_model->rowOf(entry->address) >= 0) {
        say(QStringLiteral("„%1“ steht schon in der Anlagenliste.").arg(entry->address));
        return;
    }
    addEntries({*entry});
    say(QStringLiteral("„%1“ zur Anlagenliste hinzugefügt.").arg(entry->address));
}

void PlantOverview::editSelected() {
    const int row = selectedRow();
    if (row < 0) return;
    const auto entry = askEntry(QStringLiteral("Anlage bearbeiten"), m_model->summary(row).entry);
    if (!entry) return;
    // Finding the edited row itself is fine, for example when only the name changed. Finding any
    // other row would give one address two rows.
    const int other = m_model->rowOf(entry->address);
    if (other >= 0 && other != row) {
        say(QStringLiteral("„%1“ steht schon in der Anlagenliste.").arg(entry->address));
        return;
    }
    m_model->replace(row, *entry);
    save();
    showChosenSettings();
}

void PlantOverview::removeSelected() {
    const int row = selectedRow();
    if (row < 0) return;
    const ControllerSummary& s = m_model->summary(row);
    const QString shown = s.entry.name.isEmpty()
                              ? s.entry.address
                              : QStringLiteral("%1 (%2)").arg(s.entry.name, s.entry.address);
    if (!m_dialogs.confirm(QStringLiteral("„%1“ aus der Anlagenliste entfernen?").arg(shown),
                           QStringLiteral("Entfernen")))
        return;
    m_model->remove(row);
    save();
    say(QStringLiteral("„%1“ aus der Anlagenliste entfernt.").arg(shown));
}

} // namespace zelk
