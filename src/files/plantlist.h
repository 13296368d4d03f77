#pragma once
// The plant list ("Anlagenliste"): kept in the user's settings folder, imported and exported as CSV.
#include "core/overview.h"
#include "files/result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zelk {

// "Zelk-Statistik/anlagenliste.json" in the user's settings folder, beside einstellungen.json.
QString plantListFile();

// The list as read, with a German status text as its problem when the file could not be read
// whole: a broken file gives an empty list (its bad entries are left out), which is not written
// back until the user changes the list; repeated addresses give the list with each once. A missing
// file is an empty list without a text.
FileResult<PlantList> readPlantList(const QString& file = plantListFile());

// Replaces the file through the checked writer. Never throws.
FileResult<> savePlantList(const PlantList& list, const QString& file = plantListFile());

// The CSV file "Systemname;IP-Adresse;Standort": UTF-8 with byte-order mark, CR LF, text fields
// guarded against formulas.
QByteArray plantListCsv(const PlantList& list);
// The columns of a plant-list CSV, found by their names in the header row (any order, any case:
// a spreadsheet may have moved them); -1 where a column is missing.
struct PlantCsvColumns {
    int name = -1;
    int address = -1;
    int location = -1;
    bool isPlantList() const { return address >= 0; }
};
PlantCsvColumns plantCsvColumns(const QStringList& header);
// One row's entry: the address as written (not yet checked), formula guards of the export removed.
PlantEntry plantCsvEntry(const QStringList& row, const PlantCsvColumns& columns);

// Reads a plant list from CSV bytes; `fileName` names the file in messages. Lines without an
// address, or with one that no controller can have, are left out and counted in *skipped.
// Throws ZelkError with a German reason when the file is no plant list.
PlantList plantListFromCsv(const QString& fileName, const QByteArray& bytes, qsizetype* skipped = nullptr);
// The same for a file on disk; throws ZelkError naming the path.
PlantList importPlantList(const QString& path, qsizetype* skipped = nullptr);

// The address as it is kept: as parseHostAddress() reads it; empty when it names no controller.
QString plantAddress(const QString& typed);

} // namespace zelk
