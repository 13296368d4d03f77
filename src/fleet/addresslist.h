#pragma once
// The text mode's list of controllers: one address per line, the location after ";".
#include "core/fleet.h"
#include <QString>

namespace zelk {

// Reads an address list: one address per line, text after the first ";" is the location;
// empty lines and lines starting with "#" do not count. A file that cannot be read, a line
// without an address, or a list without any throws ZelkError in German with the file (and line).
PlantList readAddressList(const QString& path);
// The same from the text of such a file; file names the file in messages.
PlantList parseAddressList(const QString& text, const QString& file);

} // namespace zelk
