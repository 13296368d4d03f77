#pragma once
// Where the program keeps its own files, per user.
#include <QString>

namespace zelk {

// Settings that travel with the user (adresse.txt, einstellungen.json, archiv.json,
// anlagenliste.json): on Windows "Zelk-Statistik" in the roaming application data (%APPDATA%),
// elsewhere in the configuration folder (~/.config/Zelk-Statistik).
QString settingsFolder();

// Data that stays on this computer (the archive database, the kept copy of fehler.log): on
// Windows "Zelk-Statistik" in the local application data (%LOCALAPPDATA%), a database does not
// belong in a roaming profile; elsewhere ~/.local/share/Zelk-Statistik.
QString localDataFolder();

} // namespace zelk
