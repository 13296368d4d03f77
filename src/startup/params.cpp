#include "startup/params.h"

#include <QRegularExpression>

namespace zelk {
namespace {

enum class Kind { Switch, Text, Int, List, Limit };
struct Def {
    const char* name;
    Kind kind;
};
const Def kDefs[] = {{"Konsole", Kind::Switch}, {"Adresse", Kind::Text},    {"Ausgabe", Kind::Text},
                     {"MaxLog", Kind::Int},     {"Suchen", Kind::Switch},   {"Netz", Kind::Text},
                     {"Datei", Kind::List},     {"Grenzwert", Kind::Limit}, {"Stagnation", Kind::Int},
                     {"Streng", Kind::Switch},  {"Bericht", Kind::Text},    {"Bilder", Kind::Switch}};

bool looksLikeName(const QString& a) {
    return a.size() >= 2 && a.at(0) == QLatin1Char('-') && a.at(1).isLetter();
}

const Def& lookup(const QString& given) {
    const Def* hit = nullptr;
    QStringList candidates;
    for (const Def& d : kDefs) {
        const QString n = QString::fromLatin1(d.name);
        if (n.compare(given, Qt::CaseInsensitive) == 0) return d;
        if (n.startsWith(given, Qt::CaseInsensitive)) {
            hit = &d;
            candidates << QLatin1Char('-') + n;
        }
    }
    if (candidates.size() == 1) return *hit;
    if (candidates.isEmpty()) throw ParamError{QStringLiteral("Unbekannter Parameter: -%1").arg(given)};
    throw ParamError{QStringLiteral("Mehrdeutiger Parameter: -%1 (passt zu %2)")
                         .arg(given, candidates.join(QStringLiteral(", ")))};
}

int toInt(const QString& name, const QString& v) {
    static const QRegularExpression re(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
    bool ok = re.match(v).hasMatch();
    int n = 0;
    if (ok) n = v.trimmed().toInt(&ok);
    if (!ok)
        throw ParamError{
            QStringLiteral("Ungültiger Wert für -%1: \"%2\" ist keine ganze Zahl.").arg(name, v)};
    return n;
}

bool toSwitch(const QString& name, const QString& v) {
    const QString s = v.trimmed().toLower();
    if (s == QLatin1String("true") || s == QLatin1String("$true") || s == QLatin1String("1")) return true;
    if (s == QLatin1String("false") || s == QLatin1String("$false") || s == QLatin1String("0")) return false;
    throw ParamError{QStringLiteral("Ungültiger Wert für den Schalter -%1: \"%2\".").arg(name, v)};
}

void addFiles(QStringList& list, const QString& v) {
    for (const QString& part : v.split(QLatin1Char(','))) {
        const QString f = part.trimmed();
        if (!f.isEmpty()) list << f;
    }
}

} // namespace

Params parseParams(const QStringList& args) {
    Params p;
    bool inList = false; // after -Datei, plain arguments join the list
    QStringList seen;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == QLatin1String("-?") || a == QLatin1String("--help") ||
            a.compare(QLatin1String("-h"), Qt::CaseInsensitive) == 0 || a == QLatin1String("/?")) {
            p.help = true;
            continue;
        }
        if (!looksLikeName(a)) {
            if (inList) {
                addFiles(p.Datei, a);
                continue;
            }
            throw ParamError{QStringLiteral("Unerwartetes Argument: %1").arg(a)};
        }
        inList = false;
        QString name = a.mid(1);
        QString inlineValue;
        bool hasInline = false;
        const int colon = int(name.indexOf(QLatin1Char(':')));
        if (colon >= 0) {
            inlineValue = name.mid(colon + 1);
            name = name.left(colon);
            hasInline = true;
        }
        const Def& d = lookup(name);
        const QString full = QString::fromLatin1(d.name);
        // The last one winning would hide a typo in a script; a repeated name is malformed.
        if (seen.contains(full))
            throw ParamError{QStringLiteral("Parameter mehrfach angegeben: -%1").arg(full)};
        seen << full;
        if (d.kind == Kind::Switch) {
            const bool on = hasInline ? toSwitch(full, inlineValue) : true;
            (full == QLatin1String("Konsole")  ? p.Konsole
             : full == QLatin1String("Suchen") ? p.Suchen
             : full == QLatin1String("Streng") ? p.Streng
                                               : p.Bilder) = on;
            continue;
        }
        QString value;
        if (hasInline) {
            value = inlineValue;
        } else {
            if (i + 1 >= args.size() || looksLikeName(args.at(i + 1)))
                throw ParamError{QStringLiteral("Für den Parameter -%1 fehlt ein Wert.").arg(full)};
            value = args.at(++i);
        }
        switch (d.kind) {
        case Kind::Text:
            if (full == QLatin1String("Adresse"))
                p.Adresse = value;
            else if (full == QLatin1String("Ausgabe"))
                p.Ausgabe = value;
            else if (full == QLatin1String("Bericht")) {
                if (value.trimmed().isEmpty())
                    throw ParamError{QStringLiteral("Für den Parameter -Bericht fehlt der Dateiname.")};
                p.Bericht = value;
            } else
                p.Netz = value;
            break;
        case Kind::Int:
            if (full == QLatin1String("Stagnation")) {
                const int hours = toInt(full, value);
                if (hours < 1 || hours > 87600)
                    throw ParamError{QStringLiteral("Ungültiger Wert für -Stagnation: \"%1\" – erlaubt sind "
                                                    "1 bis 87600 Stunden.")
                                         .arg(value)};
                p.Stagnation = hours;
            } else {
                p.MaxLog = toInt(full, value);
            }
            break;
        case Kind::Limit:
            p.Grenzwert = parseLimitText(value);
            if (!p.Grenzwert)
                throw ParamError{
                    QStringLiteral("Ungültiger Wert für -Grenzwert: \"%1\" – erlaubt sind kalt, warm, "
                                   "speicher oder <min>:<max> (eine Seite darf fehlen, min nicht über "
                                   "max), z. B. 10:20 oder :25.")
                        .arg(value)};
            break;
        case Kind::List:
            addFiles(p.Datei, value);
            inList = true;
            break;
        case Kind::Switch:
            break;
        }
    }
    // Images go next to the CSV files; without a folder they would silently go nowhere.
    if (p.Bilder && p.Ausgabe.isEmpty())
        throw ParamError{QStringLiteral("Der Schalter -Bilder braucht -Ausgabe <Ordner>.")};
    // The checks belong to a loaded data set in the text mode; anywhere else they would be
    // silently ignored.
    const bool checks = p.Grenzwert || p.Stagnation || p.Streng || !p.Bericht.isEmpty();
    if (checks && !p.help && !p.Konsole)
        throw ParamError{
            QStringLiteral("-Grenzwert, -Stagnation, -Streng und -Bericht gelten nur im Textmodus "
                           "(-Konsole).")};
    if (checks && p.Suchen && p.Datei.isEmpty())
        throw ParamError{
            QStringLiteral("-Grenzwert, -Stagnation, -Streng und -Bericht gelten nach dem Laden einer "
                           "Steuerung oder mit -Datei, nicht bei -Suchen.")};
    return p;
}

Params parseParams(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return parseParams(args);
}

QString usageLine() {
    return QStringLiteral("Aufruf: -Konsole -Adresse <IP> [-Ausgabe <Ordner>] [-MaxLog n]");
}

QString helpText() {
    return QStringLiteral(
        "Zelk-Statistik - Statistiken einer Zelk-Control anzeigen, speichern und laden.\n"
        "\n"
        "Aufrufe:\n"
        "  zelk-statistik                                   Fenster öffnen (sucht Geräte im Netzwerk)\n"
        "  zelk-statistik -Adresse 192.168.178.50           Fenster öffnen und diese Steuerung laden\n"
        "  zelk-statistik -Konsole -Adresse 192.168.178.50 [-Ausgabe <Ordner> [-Bilder]] [-MaxLog 1000]\n"
        "                                                   Steuerung laden, zusammenfassen, exportieren;\n"
        "                                                   -Bilder legt die Diagramme (PNG, 1280 x 720)\n"
        "                                                   neben die CSV-Dateien\n"
        "  zelk-statistik -Konsole -Datei export.csv,weitere.csv,sitzung.json\n"
        "                                                   Dateien laden und zusammenfassen\n"
        "      mit Steuerung oder -Datei zusätzlich:\n"
        "        -Grenzwert kalt|warm|speicher|<min>:<max>  Temperaturen prüfen (kalt: höchstens 25 °C,\n"
        "                                                   warm: mindestens 55 °C, speicher: mindestens 60 "
        "°C;\n"
        "                                                   eigener Bereich z. B. 10:20, :25 oder 55:)\n"
        "        -Stagnation <Stunden>                      längste Pause zwischen Spülungen prüfen "
        "(Standard 72)\n"
        "        -Bericht <Datei.pdf>                       Hygienebericht als PDF schreiben\n"
        "        -Streng                                    ein Befund der Prüfungen endet mit Exit-Code 3\n"
        "  zelk-statistik -Konsole -Suchen [-Netz 192.168.178.23/24]\n"
        "                                                   Steuerungen im Netzwerk suchen\n"
        "\n"
        "Parameternamen dürfen abgekürzt werden, solange sie eindeutig bleiben (-K für -Konsole).\n"
        "Gezählt werden nur die Spülungen der Steuerung; Wasser, das an Zapfstellen entnommen wird, ist\n"
        "nicht erfasst.\n"
        "Exit-Codes: 0 fertig (auch mit Befund), 1 Fehler (Bericht in fehler.log), 2 Aufruf unvollständig,\n"
        "3 Befund der Prüfungen mit -Streng.\n");
}

} // namespace zelk
