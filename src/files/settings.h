#pragma once
// The hygiene checks chosen for each controller, remembered between runs.
#include "core/hygiene.h"
#include "files/result.h"
#include <QHash>
#include <QJsonObject>
#include <QString>

namespace zelk {

// "Zelk-Statistik/einstellungen.json" in the user's settings folder, beside adresse.txt.
QString settingsFile();

// The settings of the controller with this name and host. A missing, unreadable or broken file,
// or a broken entry, gives the defaults (field by field); never an error.
HygieneSettings readHygieneSettings(const QString& name, const QString& host,
                                    const QString& file = settingsFile());

// Keeps the settings of every other controller and replaces this one's, through the checked
// writer. Never throws, since a setting that was not remembered must not disturb the work.
FileResult<> saveHygieneSettings(const QString& name, const QString& host, const HygieneSettings& settings,
                                 const QString& file = settingsFile());

// Every controller's settings in the file, read once (a list of thousands asks for all of them),
// by hygieneSettingsKey; a controller missing from it has the defaults, as readHygieneSettings gives.
QHash<QString, HygieneSettings> readAllHygieneSettings(const QString& file = settingsFile());
QString hygieneSettingsKey(const QString& name, const QString& host);

// One controller's checks as an entry of einstellungen.json keeps them ("grenzwert", "min", "max",
// "stagnation", "spuelmuster"); also the settings a kept result was checked with. Reading gives the
// defaults field by field for what is missing or broken; writing leaves the entry's other keys.
HygieneSettings hygieneSettingsFromJson(const QJsonObject& o);
void putHygieneSettings(QJsonObject& o, const HygieneSettings& s);

// The operator's free texts for the report's header, kept in the same entry as the settings
// ("betreiber": operator or building, "messstelle": measuring point). Either may be empty.
struct ReportNotes {
    QString operatorText, measuringPoint;
    bool operator==(const ReportNotes& o) const {
        return operatorText == o.operatorText && measuringPoint == o.measuringPoint;
    }
};
// As readHygieneSettings: missing or unreadable gives empty texts, never an error.
ReportNotes readReportNotes(const QString& name, const QString& host, const QString& file = settingsFile());
// As saveHygieneSettings; the entry's settings stay as they are (and saving the settings keeps the
// notes).
FileResult<> saveReportNotes(const QString& name, const QString& host, const ReportNotes& notes,
                             const QString& file = settingsFile());

} // namespace zelk
