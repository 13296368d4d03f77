#pragma once
// Where the program's own settings files live.
#include <QString>

namespace zelk {

// The file of that name in the settings folder, e.g. configFile("archiv.json").
QString configFile(const QString& name);

} // namespace zelk
