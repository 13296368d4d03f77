#pragma once
// The address of the last controller connected to, offered in the host box at the next start.
#include <QString>

namespace zelk {

// "Zelk-Statistik/adresse.txt" in the user's settings folder.
QString rememberedAddressFile();

// One line, CR LF, UTF-8 with a byte-order mark. A failure is swallowed: it must never
// disturb the load that connected.
void rememberAddress(const QString& host);

// The file's first line, trimmed; empty when there is no file or it cannot be read.
QString readRememberedAddress();

} // namespace zelk
