#pragma once
// The hygiene checks chosen for each controller, remembered between runs.
#include "core/hygiene.h"
#include <QString>

namespace zelk {

// "Zelk-Statistik/einstellungen.json" in the user's settings folder, beside adresse.txt.
QString settingsFile();

// The settings of the controller with this name and host. A missing, unreadable or broken file,
// or a broken entry, gives the defaults (field by field); never an error.
HygieneSettings readHygieneSettings(const QString& name, const QString& host,
                                    const QString& file = settingsFile());

// Keeps the settings of every other controller and replaces this one's, through the checked
// writer. Gives the reason of a failure, or an empty text; never throws, since a setting that was
// not remembered must not disturb the work.
QString saveHygieneSettings(const QString& name, const QString& host, const HygieneSettings& settings,
                            const QString& file = settingsFile());

} // namespace zelk
