#pragma once
// How the overview's window was left: its size, the widths the user gave its columns and the
// column it is sorted by. Kept beside the plant list for the next start.
#include "files/result.h"

#include <QHash>
#include <QSize>
#include <QString>
#include <optional>

namespace zelk {

struct PlantViewState {
    QSize size; // invalid: the window's own default
    // Widths set by hand, by column title; empty: the columns follow their contents.
    QHash<QString, int> widths;
    // The title of the column sorted by; empty: the default order (status, worst first).
    QString sortColumn;
    bool descending = false;
    bool operator==(const PlantViewState& o) const {
        return size == o.size && widths == o.widths && sortColumn == o.sortColumn &&
               descending == o.descending;
    }
};

// "anlagenfenster.json" beside the plant list.
QString plantViewStateFile(const QString& plantList);

// What the file keeps. A missing, damaged or foreign file, or a value out of range, gives the
// default for that part without a word: the window's look is not worth a message.
PlantViewState readPlantViewState(const QString& file);
QByteArray plantViewStateJson(const PlantViewState& state);
// Through the checked writer; never throws.
FileResult<> savePlantViewState(const PlantViewState& state, const QString& file);

} // namespace zelk
