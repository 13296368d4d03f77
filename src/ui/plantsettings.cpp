// The overview's per-controller checks: the limit and the stagnation of many controllers at once,
// kept where the main window keeps them (einstellungen.json), and the column that shows them.
#include "ui/plantoverview.h"

#include "files/settings.h"
#include "ui/dialogs.h"
#include "ui/plantmodel.h"

#include <QItemSelectionModel>
#include <QTableView>
#include <algorithm>

namespace zelk {

QList<int> PlantOverview::selectedRows() const {
    QList<int> rows;
    for (const QModelIndex& i : m_table->selectionModel()->selectedRows())
        rows << m_sort->mapToSource(i).row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

void PlantOverview::showChosenSettings() {
    m_model->setChosenSettings(readAllHygieneSettings());
}

void PlantOverview::limitForSelected() {
    const QList<int> rows = selectedRows();
    if (rows.isEmpty()) return;
    const auto limit =
        m_dialogs.askPlantLimit(m_model->summary(rows.first()).settings.limit, int(rows.size()));
    if (!limit) return;
    changeSelected([&](HygieneSettings& s) { s.limit = *limit; },
                   QStringLiteral("Grenzwert „%1“").arg(limitChoiceText(limit->kind)));
}

void PlantOverview::stagnationForSelected() {
    const QList<int> rows = selectedRows();
    if (rows.isEmpty()) return;
    const auto hours = m_dialogs.askPlantStagnation(m_model->summary(rows.first()).settings.stagnationHours,
                                                    int(rows.size()));
    if (!hours) return;
    changeSelected([&](HygieneSettings& s) { s.stagnationHours = *hours; },
                   QStringLiteral("Stagnation %1").arg(stagnationChoiceText(*hours)));
}

void PlantOverview::changeSelected(const std::function<void(HygieneSettings&)>& change, const QString& what) {
    int changed = 0, unnamed = 0;
    QString failure;
    for (int row : selectedRows()) {
        const PlantEntry& e = m_model->summary(row).entry;
        // Settings belong to a controller by its name and address, as the main window keeps them:
        // without a name the check would not find them.
        if (e.name.isEmpty()) {
            ++unnamed;
            continue;
        }
        HygieneSettings s = readHygieneSettings(e.name, e.address);
        change(s);
        const FileResult<> saved = saveHygieneSettings(e.name, e.address, s);
        if (!saved.ok()) {
            failure = saved.problem();
            break;
        }
        ++changed;
    }
    showChosenSettings();
    QString text = QStringLiteral("%1 für %2 Steuerung(en) gespeichert").arg(what).arg(changed);
    if (unnamed > 0)
        text += QStringLiteral("; %1 ohne Systemname übersprungen (erst „Alle prüfen“)").arg(unnamed);
    if (!failure.isEmpty()) text += QStringLiteral("; Einstellungen nicht gespeichert: ") + failure;
    say(text + QLatin1Char('.'));
}

} // namespace zelk
