/*
 * Joins a file name to the program's settings folder with '/'.
 */
#include "files/configfile.h"

#include "core/folders.h"

namespace zelk {

QString configFile(const QString& name) {
    return settingsFolder() + QLatin1Char('/') + name;
}

} // namespace zelk
