#pragma once
// What one run works on: the loaded data and the controller it came from.
#include "core/dataset.h"
#include <QDateTime>
#include <QString>

namespace zelk {

struct Session {
    DataSet data;
    QString name; // controller name, or "Datei: ..." after an import
    QString host; // address the data came from; empty for data from files
    // When the controller was read (its local wall-clock time, like the log's times, kept as UTC); the
    // stagnation up to it counts. Invalid when unknown (CSV files): the checks end at the newest entry.
    QDateTime retrieved;
    void clear() {
        data.clear();
        name.clear();
        host.clear();
        retrieved = QDateTime();
    }
};

} // namespace zelk
