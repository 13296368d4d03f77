#pragma once
// The text mode's list of controllers: one address per line, the location after ";", or the
// window's exported plant list.
#include "core/overview.h"
#include <QString>

namespace zelk {

// An address list holds at most this many lines, each of at most this many bytes (UTF-8).
inline constexpr int kMaxAddressListLines = 10000;
inline constexpr int kMaxAddressListLineBytes = 1024;

// Reads an address list: one address per line, text after the first ";" is the location;
// empty lines and lines starting with "#" do not count. A list whose first line is the header of
// the window's CSV export ("Systemname;IP-Adresse;Standort") is read as that export: the columns
// by their names, empty rows skipped. Addresses are read as parseHostAddress() reads them.
// A longer list or line, or a file far too large for one, is refused before it is read whole. A file that
// cannot be read, a line without an address, or a list without any throws ZelkError in German with the file
// (and line).
PlantList readAddressList(const QString& path);
// The same from the text of such a file; file names the file in messages.
PlantList parseAddressList(const QString& text, const QString& file);

} // namespace zelk
