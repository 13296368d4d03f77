#pragma once
// What one run works on: the loaded data and the controller it came from.
#include "core/dataset.h"
#include <QString>

namespace zelk {

struct Session {
    DataSet data;
    QString name; // controller name, or "Datei: ..." after an import
    QString host; // address the data came from; empty for data from files
    void clear() {
        data.clear();
        name.clear();
        host.clear();
    }
};

} // namespace zelk
