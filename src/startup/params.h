#pragma once
// Command-line parameters, bound the way the original shell bound them: names without regard
// to case, any unambiguous prefix, "-Name value" and "-Name:value".
#include "core/hygiene.h"
#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

namespace zelk {

struct Params {
    bool Konsole = false;
    QString Adresse;           // one address, or several separated by commas (text mode)
    QString Adressliste;       // file with one address per line (text mode)
    bool Anlagenliste = false; // the window's plant list (text mode; -Adressliste without a file)
    QString Ausgabe;
    int MaxLog = 1000;
    bool Suchen = false;
    bool Bilder = false; // with -Ausgabe: the tab images beside the CSV files
    QString Netz;
    QStringList Datei;
    std::optional<TempLimit> Grenzwert; // -Grenzwert kalt|warm|speicher|<min>:<max>
    std::optional<int> Stagnation;      // hours
    bool Streng = false;                // a finding of the checks exits with 3
    QString Bericht;                    // PDF of the hygiene report
    std::optional<QString> Archiv;      // -Archiv [Ziel]: empty text for the default file
    QString ArchivLaden;                // controller name to read back from the archive
    QDate Von, Bis;                     // its period, both days included
    bool help = false;                  // -?, -h, --help, -Hilfe

    // The addresses of -Adresse, split at commas and trimmed.
    QStringList addresses() const;
    // The controllers come from a list: a file or the window's plant list.
    bool listed() const { return !Adressliste.isEmpty() || Anlagenliste; }
    // More than one controller: a list or several addresses.
    bool manyControllers() const { return listed() || addresses().size() > 1; }
};

// A malformed command line; reported before start-up proper.
struct ParamError {
    QString message;
};

Params parseParams(const QStringList& args); // args without the program name; throws ParamError
Params parseParams(int argc, char** argv);

QString usageLine(); // "Aufruf: -Konsole -Adresse <IP> [-Ausgabe <Ordner>] [-MaxLog n]"
// Text mode without a flow to run: "Es fehlt -Adresse, -Datei oder -Suchen."
QString missingModeText();
// Last line after a malformed call: where to find all calls.
QString moreHelpLine();
// What a malformed call prints: the message, the usage line and moreHelpLine().
QString malformedCallText(const ParamError& e);
QString helpText();

} // namespace zelk
