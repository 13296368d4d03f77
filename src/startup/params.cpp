/*
 * Turns the program's command-line arguments into a Params record and rejects malformed or
 * contradictory calls with a German ParamError. parseParams walks the arguments once. Each "-name"
 * is resolved through lookup against the kDefs table, case-insensitively and by unique prefix. Its
 * value comes from ":value" or from the next argument, as the Def's Takes allows, and the Def's
 * store function converts it and writes it. After the loop, checkCombination and then
 * checkChecksAndArchive test which parameters may go together. The remaining functions give the
 * fixed usage, error and help texts shown around a ParamError.
 */
#include "startup/params.h"

#include <QRegularExpression>

namespace zelk {
namespace {

// What follows a parameter's name: a switch stands alone (or takes ":true"), an optional text
// may be left out, a value must follow; a list value also takes the plain arguments after it.
enum class Takes { Nothing, OptionalValue, Value, List };
// What was given after the name; nothing for a switch or an optional text left out.
using Given = std::optional<QString>;
// Puts the value into its field, or throws ParamError; name is the parameter's full name.
using Store = void (*)(Params& p, const QString& name, const Given& given);
// One row of the parameter table; the name is compared case-insensitively, both whole and as a
// prefix of what the user typed.
struct Def {
    const char* name;
    Takes takes;
    // parseParams calls store only after it has found a value for Value and List rows, which is
    // why those lambdas dereference the optional without a check; Nothing and OptionalValue rows
    // may get an empty one.
    Store store;
    bool later = false; // added after the others; see lookup()
};

// The usual mistakes of people used to other programs: "--konsole", "-Adresse=…".
const QString kDashHint =
    QStringLiteral("Parameter beginnen mit einem Bindestrich, z. B. -Konsole -Adresse 192.168.178.50");

// Recognises arguments written in another program's style, so the error can add kDashHint;
// "--konsole" and "–Adresse" qualify, while "--" alone or "--1" do not.
bool looksLikeLongOption(const QString& a) {
    // Two hyphens, or the dash a word processor makes of them.
    if (a.size() >= 3 && a.startsWith(QLatin1String("--")) && a.at(2).isLetter()) return true;
    // A leading en or em dash counts when a letter or a further hyphen follows it.
    return a.size() >= 2 && (a.at(0) == QChar(0x2013) || a.at(0) == QChar(0x2014)) &&
           (a.at(1).isLetter() || a.at(1) == QLatin1Char('-'));
}

// One hyphen and a letter make a name, so "-5", "-" and "--konsole" are not names; parseParams
// treats them as values or as unexpected arguments.
bool looksLikeName(const QString& a) {
    return a.size() >= 2 && a.at(0) == QLatin1Char('-') && a.at(1).isLetter();
}

// Converts a count; the regex admits only an optional sign and digits with surrounding blanks, so
// "1.5" and "12abc" fail before QString::toInt, and an overflow such as "99999999999" fails
// through its ok flag.
int toInt(const QString& name, const QString& v) {
    static const QRegularExpression re(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
    bool ok = re.match(v).hasMatch();
    int n = 0;
    // The regex allows surrounding whitespace, so trim before converting: " 42 " gives 42.
    if (ok) n = v.trimmed().toInt(&ok);
    if (!ok)
        throw ParamError{
            QStringLiteral("Ungültiger Wert für -%1: \"%2\" ist keine ganze Zahl.").arg(name, v)};
    // A count of entries: below zero it can only be a typo.
    if (n < 0)
        throw ParamError{
            QStringLiteral("Ungültiger Wert für -%1: \"%2\" ist negativ; erlaubt sind ganze Zahlen ab 0.")
                .arg(name, v)};
    return n;
}

// Accepts true/false, the PowerShell forms $true/$false, and 1/0, after trimming and lower-casing;
// "-Konsole:yes" throws.
bool toSwitch(const QString& name, const QString& v) {
    const QString s = v.trimmed().toLower();
    if (s == QLatin1String("true") || s == QLatin1String("$true") || s == QLatin1String("1")) return true;
    if (s == QLatin1String("false") || s == QLatin1String("$false") || s == QLatin1String("0")) return false;
    throw ParamError{QStringLiteral("Ungültiger Wert für den Schalter -%1: \"%2\".").arg(name, v)};
}

// Appends rather than replaces, so "-Datei a.csv,,b.csv c.csv" collects three files; blank parts
// between commas are dropped.
void addFiles(QStringList& list, const QString& v) {
    for (const QString& part : v.split(QLatin1Char(','))) {
        const QString f = part.trimmed();
        if (!f.isEmpty()) list << f;
    }
}

// A bare switch means true; "-Streng:false" gives false, and "-Streng:0" does too.
bool switchValue(const QString& name, const Given& given) {
    return given ? toSwitch(name, *given) : true;
}

// A text that must not be blank, with its own wording.
QString requiredText(const QString& value, const char* missing) {
    // The value is tested trimmed but returned as given; "-Bericht:" or an empty quoted argument
    // reaches this as an empty string and throws the caller's wording.
    if (value.trimmed().isEmpty()) throw ParamError{QString::fromUtf8(missing)};
    return value;
}

QDate toDate(const QString& name, const QString& value) {
    // A date that does not exist, such as 31.02.2025, also yields an invalid QDate and the same
    // message.
    const QDate date = QDate::fromString(value.trimmed(), QStringLiteral("dd.MM.yyyy"));
    if (!date.isValid())
        throw ParamError{QStringLiteral("Ungültiges Datum für -%1: \"%2\" – erwartet TT.MM.JJJJ, z. B. "
                                        "01.03.2025.")
                             .arg(name, value)};
    return date;
}

// Reads into a 64-bit integer so that large inputs such as "100000" get the range message instead
// of an int overflow.
int toStagnationHours(const QString& name, const QString& value) {
    // One wording for every value outside the bounds, negative ones included.
    static const QRegularExpression whole(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
    bool ok = whole.match(value).hasMatch();
    const qlonglong hours = ok ? value.trimmed().toLongLong(&ok) : 0;
    // "0", "-5" and "100000" all get this one message.
    if (ok && (hours < 1 || hours > 87600))
        throw ParamError{
            QStringLiteral("Ungültiger Wert für -Stagnation: \"%1\" – erlaubt sind 1 bis 87600 Stunden.")
                .arg(value)};
    // Here the text is no whole number, or it overflows even 64 bits; toInt then fails too and
    // throws its own wording, so this path does not return.
    if (!ok) toInt(name, value); // says that it is no whole number
    // The range check above keeps hours within int.
    return int(hours);
}

// An empty result from parseLimitText becomes one message that lists every accepted form.
TempLimit toLimit(const QString& value) {
    if (const auto limit = parseLimitText(value)) return *limit;
    throw ParamError{QStringLiteral("Ungültiger Wert für -Grenzwert: \"%1\" – erlaubt sind kalt, warm, "
                                    "speicher oder <min>:<max> (eine Seite darf fehlen, min nicht über "
                                    "max), z. B. 10:20 oder :25.")
                         .arg(value)};
}

// Each parameter with the field it fills; the order is the one of the abbreviations' candidates.
const Def kDefs[] = {
    {"Konsole", Takes::Nothing,
     [](Params& p, const QString& n, const Given& g) { p.Konsole = switchValue(n, g); }},
    {"Adresse", Takes::Value, [](Params& p, const QString&, const Given& g) { p.Adresse = *g; }},
    {"Ausgabe", Takes::Value, [](Params& p, const QString&, const Given& g) { p.Ausgabe = *g; }},
    {"MaxLog", Takes::Value, [](Params& p, const QString& n, const Given& g) { p.MaxLog = toInt(n, *g); }},
    {"Suchen", Takes::Nothing,
     [](Params& p, const QString& n, const Given& g) { p.Suchen = switchValue(n, g); }},
    {"Netz", Takes::Value, [](Params& p, const QString&, const Given& g) { p.Netz = *g; }},
    {"Datei", Takes::List, [](Params& p, const QString&, const Given& g) { addFiles(p.Datei, *g); }},
    {"Grenzwert", Takes::Value, [](Params& p, const QString&, const Given& g) { p.Grenzwert = toLimit(*g); }},
    {"Stagnation", Takes::Value,
     [](Params& p, const QString& n, const Given& g) { p.Stagnation = toStagnationHours(n, *g); }},
    {"Streng", Takes::Nothing,
     [](Params& p, const QString& n, const Given& g) { p.Streng = switchValue(n, g); }},
    {"Bericht", Takes::Value,
     [](Params& p, const QString&, const Given& g) {
         // An empty file name is refused here, where the value is stored, before any later use.
         p.Bericht = requiredText(*g, "Für den Parameter -Bericht fehlt der Dateiname.");
     }},
    {"Bilder", Takes::Nothing,
     [](Params& p, const QString& n, const Given& g) { p.Bilder = switchValue(n, g); }},
    // The target may be left out: then the default file.
    {"Archiv", Takes::OptionalValue,
     [](Params& p, const QString&, const Given& g) { p.Archiv = g.value_or(QString()); }},
    {"ArchivLaden", Takes::Value,
     [](Params& p, const QString&, const Given& g) {
         // A blank controller name is refused just as a blank -Bericht file name is.
         p.ArchivLaden = requiredText(*g, "Für den Parameter -ArchivLaden fehlt der Name der Steuerung.");
     },
     true},
    {"Von", Takes::Value, [](Params& p, const QString& n, const Given& g) { p.Von = toDate(n, *g); }, true},
    {"Bis", Takes::Value, [](Params& p, const QString& n, const Given& g) { p.Bis = toDate(n, *g); }, true},
    {"Hilfe", Takes::Nothing,
     [](Params& p, const QString& n, const Given& g) { p.help = switchValue(n, g); }},
    // Without a file: the window's plant list, so a scheduled run checks what the window shows.
    {"Adressliste", Takes::OptionalValue,
     [](Params& p, const QString&, const Given& g) {
         // Given a value, it is the list file; given none, it means the window's plant list. A
         // following name such as "-Konsole" leaves the value out.
         if (g)
             p.Adressliste = requiredText(*g, "Für den Parameter -Adressliste fehlt der Dateiname.");
         else
             p.Anlagenliste = true;
     },
     true},
    {"Anlagenliste", Takes::Nothing,
     [](Params& p, const QString& n, const Given& g) { p.Anlagenliste = switchValue(n, g); }, true},
};

// Resolves a typed name to its Def. An exact match returns at once, so "Archiv" is -Archiv
// although -ArchivLaden also starts with it. Otherwise every prefix match is collected: "-k" finds
// only Konsole, and "-A" finds six names.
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
    // A prefix that fits a single name, e.g. "-Gr" for Grenzwert.
    if (candidates.size() == 1) return *hit;
    // Scripts written before the reading-back parameters keep their abbreviations (-Ar, -Bi):
    // a prefix that fits exactly one of the older names means that one.
    const Def* older = nullptr;
    int olderCount = 0;
    for (const Def& d : kDefs)
        if (!d.later && QString::fromLatin1(d.name).startsWith(given, Qt::CaseInsensitive)) {
            older = &d;
            ++olderCount;
        }
    // "-Ar" fits Archiv and ArchivLaden, but only Archiv is not marked later; "-Bi" likewise
    // resolves to Bilder over Bis. "-A" still fits three older names and stays ambiguous.
    if (olderCount == 1) return *older;
    // No prefix match at all: an unknown name; otherwise the ambiguity message lists every
    // candidate, later ones included.
    if (candidates.isEmpty()) throw ParamError{QStringLiteral("Unbekannter Parameter: -%1").arg(given)};
    throw ParamError{QStringLiteral("Mehrdeutiger Parameter: -%1 (passt zu %2)")
                         .arg(given, candidates.join(QStringLiteral(", ")))};
}

// The checks, the images, reading back and archiving: each needs a flow that uses it.
void checkChecksAndArchive(const Params& p) {
    // Images go next to the CSV files; without a folder they would silently go nowhere.
    if (p.Bilder && p.Ausgabe.isEmpty())
        throw ParamError{QStringLiteral("Der Schalter -Bilder braucht -Ausgabe <Ordner>.")};
    // The checks belong to a loaded data set in the text mode; anywhere else they would be
    // silently ignored.
    const bool checks = p.Grenzwert || p.Stagnation || p.Streng || !p.Bericht.isEmpty();
    // With -Hilfe the help is shown, so no combination check applies to that call.
    if (checks && !p.help && !p.Konsole)
        throw ParamError{
            QStringLiteral("-Grenzwert, -Stagnation, -Streng und -Bericht gelten nur im Textmodus "
                           "(-Konsole).")};
    // With -Suchen the checks are allowed only when -Datei supplies data as well.
    if (checks && p.Suchen && p.Datei.isEmpty())
        throw ParamError{
            QStringLiteral("-Grenzwert, -Stagnation, -Streng und -Bericht gelten nach dem Laden einer "
                           "Steuerung oder mit -Datei, nicht bei -Suchen.")};
    // Reading back needs the text mode, a name and a whole period, and no other source.
    const bool readBack = !p.ArchivLaden.isEmpty();
    // -Von or -Bis alone also enters this block, so either one without -ArchivLaden is reported.
    if (!p.help && (readBack || p.Von.isValid() || p.Bis.isValid())) {
        if (!readBack) throw ParamError{QStringLiteral("-Von und -Bis gelten nur mit -ArchivLaden <Name>.")};
        // Any other data source, a plant list from listed() included, conflicts with reading back.
        if (!p.Konsole || !p.Adresse.isEmpty() || p.listed() || p.Suchen || !p.Datei.isEmpty())
            throw ParamError{QStringLiteral("-ArchivLaden gilt nur im Textmodus und ohne -Adresse, -Datei "
                                            "oder -Suchen (-Konsole -ArchivLaden <Name> -Von <TT.MM.JJJJ> "
                                            "-Bis <TT.MM.JJJJ>).")};
        if (!p.Von.isValid() || !p.Bis.isValid())
            throw ParamError{QStringLiteral("-ArchivLaden braucht -Von <TT.MM.JJJJ> und -Bis <TT.MM.JJJJ>.")};
        // Equal dates pass: a period of a single day is allowed.
        if (p.Von > p.Bis)
            throw ParamError{QStringLiteral("-Von %1 liegt nach -Bis %2.")
                                 .arg(p.Von.toString(QStringLiteral("dd.MM.yyyy")),
                                      p.Bis.toString(QStringLiteral("dd.MM.yyyy")))};
    }
    // Archiving follows a controller load; with files or a search there is nothing to archive.
    // With -ArchivLaden it names the archive to read.
    if (p.Archiv && !p.help && !readBack &&
        (!p.Konsole || (p.Adresse.isEmpty() && !p.listed()) || p.Suchen || !p.Datei.isEmpty()))
        throw ParamError{QStringLiteral("-Archiv gilt nur im Textmodus nach dem Laden einer Steuerung "
                                        "(-Konsole -Adresse <IP> -Archiv [Ziel]).")};
}

// The checks of a whole call: parameters that only make sense together, or not at all together.
void checkCombination(const Params& p) {
    // Many controllers are a text-mode run; the window opens one.
    if (!p.help && p.Adresse.contains(QLatin1Char(','))) {
        // addresses() keeps empty parts, so "a,,b" or a trailing comma shows up here as an empty
        // entry.
        if (p.addresses().contains(QString()))
            throw ParamError{
                QStringLiteral("Leere Adresse in -Adresse \"%1\" – Adressen durch Kommas trennen, "
                               "z. B. -Adresse 192.168.178.50,192.168.178.51.")
                    .arg(p.Adresse)};
        // A single address may open the window; only a list of them needs the text mode.
        if (!p.Konsole)
            throw ParamError{QStringLiteral("Mehrere Adressen gelten nur im Textmodus (-Konsole).")};
    }
    // The plant-list checks use the parameter name the user gave, for the messages.
    if (!p.help && p.listed()) {
        const QString name =
            p.Adressliste.isEmpty() ? QStringLiteral("-Anlagenliste") : QStringLiteral("-Adressliste");
        if (!p.Konsole)
            throw ParamError{
                p.Adressliste.isEmpty()
                    ? QStringLiteral("-Anlagenliste gilt nur im Textmodus (-Konsole -Anlagenliste).")
                    : QStringLiteral("-Adressliste gilt nur im Textmodus (-Konsole -Adressliste <Datei>).")};
        if (!p.Adresse.isEmpty())
            throw ParamError{QStringLiteral("-Adresse und %1 zusammen: bitte nur eines angeben.").arg(name)};
        // Both can be set, because they are separate parameters: -Adressliste with a file, and
        // -Anlagenliste as a switch.
        if (!p.Adressliste.isEmpty() && p.Anlagenliste)
            throw ParamError{
                QStringLiteral("-Adressliste <Datei> und -Anlagenliste zusammen: bitte nur eines angeben.")};
        if (p.Suchen || !p.Datei.isEmpty())
            throw ParamError{QStringLiteral("%1 gilt nicht mit -Suchen oder -Datei.").arg(name)};
    }
    // The address and list checks run first, so their message is the one reported when several
    // rules fail.
    checkChecksAndArchive(p);
}

} // namespace

// Help aliases are caught before name parsing: "-?" and "/?" are not names, and "--help" would
// otherwise get the dash hint; "-h" matches in any case.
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
        // A non-name argument is a file when it follows a List parameter; otherwise it is an
        // error.
        if (!looksLikeName(a)) {
            // "--konsole" after -Datei still counts as a mistaken parameter and not as a file
            // name.
            if (inList && !looksLikeLongOption(a)) {
                addFiles(p.Datei, a);
                continue;
            }
            if (looksLikeLongOption(a))
                throw ParamError{QStringLiteral("Unerwartetes Argument: %1\n%2").arg(a, kDashHint)};
            throw ParamError{QStringLiteral("Unerwartetes Argument: %1").arg(a)};
        }
        // Any name ends the file list that -Datei opened.
        inList = false;
        QString name = a.mid(1);
        Given given;
        const int colon = int(name.indexOf(QLatin1Char(':')));
        if (colon >= 0) {
            given = name.mid(colon + 1);
            name = name.left(colon);
        }
        // Checked after the colon split, so "-Adresse=…" fails while an "=" inside a colon value
        // stays allowed.
        if (name.contains(QLatin1Char('=')))
            throw ParamError{
                QStringLiteral("Wert mit Leerzeichen angeben, nicht mit „=“: %1\n%2").arg(a, kDashHint)};
        const Def& d = lookup(name);
        const QString full = QString::fromLatin1(d.name);
        // The last one winning would hide a typo in a script; a repeated name is malformed.
        if (seen.contains(full))
            throw ParamError{QStringLiteral("Parameter mehrfach angegeben: -%1").arg(full)};
        seen << full;
        // An argument that looks like a name is never taken as a value; "-Ausgabe -Konsole"
        // therefore reports a missing value, and a value starting with a hyphen and a letter needs
        // the colon form.
        const bool nextIsValue = i + 1 < args.size() && !looksLikeName(args.at(i + 1));
        // An optional value takes the next plain argument, as in "-Archiv ziel.sqlite"; a switch
        // never consumes one, so "-Konsole x" ends in "Unerwartetes Argument".
        if (!given && d.takes == Takes::OptionalValue && nextIsValue) given = args.at(++i);
        if (!given && (d.takes == Takes::Value || d.takes == Takes::List)) {
            if (!nextIsValue)
                throw ParamError{QStringLiteral("Für den Parameter -%1 fehlt ein Wert.").arg(full)};
            given = args.at(++i);
        }
        // The full name goes to store so that messages name the parameter as defined, not as
        // abbreviated.
        d.store(p, full, given);
        // Only a List parameter lets the following plain arguments join its value.
        inList = d.takes == Takes::List;
    }
    // The combination rules run once, after all arguments are read, so the order of parameters
    // does not matter to them.
    checkCombination(p);
    return p;
}

// An empty -Adresse gives an empty list, not one empty entry; parts are trimmed, and empty ones
// are kept so checkCombination can report them.
QStringList Params::addresses() const {
    QStringList out;
    if (Adresse.isEmpty()) return out;
    for (const QString& part : Adresse.split(QLatin1Char(',')))
        out << part.trimmed();
    return out;
}

// argv[0] is skipped; the rest are decoded with the local 8-bit encoding.
Params parseParams(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return parseParams(args);
}

QString usageLine() {
    return QStringLiteral("Aufruf: -Konsole -Adresse <IP> [-Ausgabe <Ordner>] [-MaxLog n]");
}

QString missingModeText() {
    return QStringLiteral("Es fehlt -Adresse, -Datei oder -Suchen.");
}

QString moreHelpLine() {
    return QStringLiteral("Alle Aufrufe: zelk-statistik --help");
}

// The parse error, the usage line and the pointer to the full help, each on its own line.
QString malformedCallText(const ParamError& e) {
    return e.message + QLatin1Char('\n') + usageLine() + QLatin1Char('\n') + moreHelpLine() +
           QLatin1Char('\n');
}

namespace {

// One line per call and per parameter: a new parameter adds its line where it belongs. Kept as
// data: the text reads as one and is no function to split.
const char kHelpText[] =
    "Zelk-Statistik - Statistiken einer Zelk-Control anzeigen, speichern und laden.\n"
    "\n"
    "Aufrufe:\n"
    "  zelk-statistik\n"
    "      Fenster öffnen; es sucht Steuerungen im ersten lokalen Netz.\n"
    "  zelk-statistik -Adresse 192.168.178.50\n"
    "      Fenster öffnen und diese Steuerung sofort laden.\n"
    "  zelk-statistik -Netz 192.168.178.23/24\n"
    "      Fenster öffnen und Steuerungen in diesem Netz suchen.\n"
    "  zelk-statistik -Konsole -Adresse 192.168.178.50 [-Ausgabe <Ordner> [-Bilder]] [-MaxLog 1000]\n"
    "      Textmodus: Steuerung laden, zusammenfassen und (mit -Ausgabe) als Dateien speichern.\n"
    "  zelk-statistik -Konsole -Adresse 192.168.178.50,192.168.178.51 [-Ausgabe <Ordner>]\n"
    "  zelk-statistik -Konsole -Adressliste anlagen.txt [-Ausgabe <Ordner>]\n"
    "  zelk-statistik -Konsole -Anlagenliste [-Ausgabe <Ordner>]\n"
    "      Textmodus: mehrere Steuerungen laden (höchstens vier zugleich), je Steuerung die üblichen\n"
    "      Zeilen, am Ende eine Übersicht; mit -Ausgabe ein Unterordner je Steuerung und\n"
    "      sammelbericht.pdf.\n"
    "  zelk-statistik -Konsole -Datei export.csv,weitere.csv,sitzung.json\n"
    "      Textmodus: gespeicherte Dateien laden und zusammenfassen.\n"
    "  zelk-statistik -Konsole -Suchen [-Netz 192.168.178.23/24]\n"
    "      Textmodus: Steuerungen im Netz suchen.\n"
    "  zelk-statistik -Konsole -ArchivLaden \"Keller Nord\" -Von 01.01.2025 -Bis 31.03.2025 [-Archiv "
    "<Ziel>]\n"
    "      Textmodus: einen Zeitraum einer Steuerung aus dem Archiv laden und zusammenfassen, mit\n"
    "      -Ausgabe, -Bilder und -Bericht wie nach dem Laden einer Steuerung.\n"
    "\n"
    "Parameter:\n"
    "  -Konsole            Textmodus statt Fenster.\n"
    "  -Adresse <IP>       IP-Adresse oder Name der Steuerung, auch mit Port (192.168.178.50:8080);\n"
    "                      im Textmodus auch mehrere, durch Kommas getrennt.\n"
    "  -Adressliste <Datei> Textmodus: Steuerungen aus einer Datei, eine Adresse je Zeile; Text nach\n"
    "                      „;“ ist der Standort; leere Zeilen und Zeilen mit „#“ am Anfang zählen "
    "nicht.\n"
    "                      Auch die exportierte Anlagenliste des Fensters (CSV mit der Kopfzeile\n"
    "                      Systemname;IP-Adresse;Standort).\n"
    "  -Anlagenliste       Textmodus: die Steuerungen der Anlagenliste des Fensters prüfen (ebenso\n"
    "                      -Adressliste ohne Datei).\n"
    "  -Netz <Netz>        Netz für die Suche, im Fenster und im Textmodus (siehe unten).\n"
    "  -Suchen             Textmodus: Steuerungen im Netz suchen.\n"
    "  -Datei <Dateien>    Textmodus: Dateien laden (CSV oder sitzung.json), durch Kommas getrennt.\n"
    "  -Ausgabe <Ordner>   Textmodus: Ordner für die Dateien spuelstatistik_d.csv,\n"
    "                      temperaturstatistik_d.csv, logfile.csv und sitzung.json;\n"
    "                      wird bei Bedarf angelegt.\n"
    "  -MaxLog <Anzahl>    Textmodus: höchstens so viele Einträge des Ereignisprotokolls laden\n"
    "                      (ganze Zahl ab 0, Vorgabe 1000; 0 lädt keine).\n"
    "  -Bilder             Textmodus mit -Ausgabe: die Diagramme als PNG (1280 x 720) neben die\n"
    "                      CSV-Dateien legen.\n"
    "  -Grenzwert <Wert>   Textmodus: Temperaturen prüfen; kalt (höchstens 25 °C), warm (mindestens\n"
    "                      55 °C), speicher (mindestens 60 °C) oder ein eigener Bereich <min>:<max>,\n"
    "                      z. B. 10:20, :25 oder 55:.\n"
    "  -Stagnation <Std.>  Textmodus: längste Pause zwischen Spülungen prüfen (Vorgabe 72 Stunden).\n"
    "                      Gezählt werden nur die Spülungen der Steuerung; Wasser, das an Zapfstellen\n"
    "                      entnommen wird, ist nicht erfasst.\n"
    "  -Bericht <Datei>    Textmodus: Hygienebericht als PDF schreiben (nach -Adresse oder -Datei).\n"
    "                      Mehrere Steuerungen: mit -Ausgabe je Unterordner ein Bericht unter diesem\n"
    "                      Dateinamen, ohne -Ausgabe der Sammelbericht in diese Datei.\n"
    "  -Archiv [Ziel]      Textmodus: das Geladene ins Archiv übernehmen (nach -Adresse); ohne Ziel\n"
    "                      in ~/.local/share/Zelk-Statistik/archiv.sqlite, sonst in eine SQLite-Datei\n"
    "                      oder postgresql://benutzer@server:5432/zelk (Passwort aus PGPASSWORD, "
    "~/.pgpass).\n"
    "  -ArchivLaden <Name> Textmodus: diese Steuerung aus dem Archiv laden (mit -Von und -Bis; das\n"
    "                      Archiv wählt -Archiv <Ziel>). Bis 62 Tage: Spülungen pro Tag, Temperaturen\n"
    "                      pro Stunde; bis drei Jahre: pro Monat und Tagesmittel; länger: pro Jahr.\n"
    "  -Von, -Bis <Datum>  Textmodus: erster und letzter Tag für -ArchivLaden (TT.MM.JJJJ).\n"
    "  -Streng             Textmodus: ein Befund der Prüfungen endet mit Exit-Code 3; bei mehreren\n"
    "                      Steuerungen ein Befund der Übersicht (Stagnation, Grenzwert).\n"
    "  -Hilfe, --help      Diese Hilfe.\n"
    "\n"
    "Netz: eine IP-Adresse des PCs im Netz der Steuerung, dann „/“ und die Präfixlänge.\n"
    "  „/24“ heißt: die ersten drei Zahlen bleiben gleich; bei 192.168.178.23/24 wird in den\n"
    "  254 Adressen 192.168.178.1 bis 192.168.178.254 gesucht. Erlaubt sind /8 bis /30.\n"
    "\n"
    "Parameternamen: Groß-/Kleinschreibung egal, abkürzen erlaubt, solange eindeutig\n"
    "(-k für -Konsole; -Ar für -Archiv, -Bi für -Bilder; -ArchivL für -ArchivLaden). Ein Wert folgt nach "
    "einem "
    "Leerzeichen oder einem Doppelpunkt:\n"
    "-Adresse 192.168.178.50 oder -Adresse:192.168.178.50. Schreibweisen wie --konsole oder\n"
    "-Adresse=… sind Fehler; der Aufruf nennt dann die richtige Schreibweise.\n"
    "\n"
    "Exit-Codes:\n"
    "  0  fertig (auch mit Befund der Prüfungen)\n"
    "  1  Fehler; Bericht in fehler.log (der Pfad steht in der Meldung); oder Archiv gescheitert\n"
    "     (mehrere Steuerungen: auch, wenn eine nicht erreicht oder nicht geladen wurde)\n"
    "  2  Aufruf unvollständig oder fehlerhaft\n"
    "  3  Befund der Prüfungen, nur mit -Streng\n";

} // namespace

// kHelpText contains umlauts and typographic quotes, so it is decoded as UTF-8.
QString helpText() {
    return QString::fromUtf8(kHelpText);
}

} // namespace zelk
