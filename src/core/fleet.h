#pragma once
// Many controllers at once: the entries of the plant list ("Anlagenliste").
#include <QList>
#include <QString>

namespace zelk {

// One controller of the plant list: its name as last seen, how to reach it and where it is.
struct PlantEntry {
    QString name;     // may be empty until the controller answered once
    QString address;  // host or host:port, as the user typed it
    QString location; // free text ("Standort")
    bool operator==(const PlantEntry& o) const {
        return name == o.name && address == o.address && location == o.location;
    }
};

using PlantList = QList<PlantEntry>;

} // namespace zelk
