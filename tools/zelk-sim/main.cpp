// zelk-sim: one or more simulated Zelk-Controls for tests, benchmarks and demos.
#include "tools/zelk-sim/simcontroller.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <memory>
#ifndef _WIN32
#include <unistd.h>
#endif

using zelk::sim::SimController;
using zelk::sim::SimOptions;

namespace {

#ifndef _WIN32
// Self-pipe: index 0 is the read end watched by the event loop, index 1 the write end used by the
// signal handler.
int sigFd[2] = {-1, -1};

// Only writes one byte with write(), an async-signal-safe call; the event loop sees the pipe
// become readable and quits outside the handler. The write result is ignored.
void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(sigFd[1], &c, 1);
}
#endif

// Printed unchanged for --help or -h; it lists the options handled by main and parseFault below.
const char* const kHelp = "Aufruf: zelk-sim [Optionen]\n"
                          "Simulierte Zelk-Control: beantwortet /zelkid, /version, /spuelstatistik,\n"
                          "/tempstatistik und /eventlog über HTTP. Läuft bis SIGINT oder SIGTERM.\n"
                          "\n"
                          "Optionen:\n"
                          "  --listen ADRESSE:PORT[=NAME]  hier lauschen (mehrfach möglich, Port 0 = frei);\n"
                          "                                ohne Angabe 127.0.0.1 auf einem freien Port\n"
                          "  --name NAME                   Name der Steuerung (für alle ohne eigenen Namen)\n"
                          "  --log-size N                  Einträge im Ereignislog (Vorgabe 1000)\n"
                          "  --seed N                      Startwert der Daten (Vorgabe 1)\n"
                          "  --now \"TT.MM.JJJJ HH:mm\"      Bezugszeit (Vorgabe 01.05.2024 14:00)\n"
                          "  --webver TEXT, --swver TEXT   Versionen in /version\n"
                          "  --no-anzahl                   /eventlog ohne \"anzahl\"\n"
                          "  --no-rinses                   keine Spülung im Ereignislog\n"
                          "  --no-errors                   kein Ereignis der Kategorie Fehler im Log\n"
                          "  --clock-offset SEKUNDEN       Uhr der Steuerung so weit vor (negativ: nach);\n"
                          "                                ohne --now gegenüber der Uhr dieses Rechners\n"
                          "  --insert-during-paging N      nach jeder Logseite mit off=0 kommen N neue\n"
                          "                                Einträge oben ins Log (Log wächst beim Lesen)\n"
                          "\n"
                          "Fehlerbilder (PFAD z. B. /zelkid):\n"
                          "  --delay PFAD=MS               Antwort erst nach MS Millisekunden\n"
                          "  --delay-all MS                jede Antwort erst nach MS Millisekunden\n"
                          "  --status PFAD=CODE            HTTP-Fehlerstatus senden (z. B. 500)\n"
                          "  --not-json PFAD               HTML statt JSON senden\n"
                          "  --drop-key PFAD=SCHLÜSSEL     Schlüssel weglassen (/eventlog: auch t oder e)\n"
                          "  --numbers-as-text             alle Zahlen als Text\n"
                          "  --single-values               Listen als Einzelwert (erstes Element)\n"
                          "  --null-lists                  Listen als null\n"
                          "  --fail-eventlog-after N       Logseiten ab Seite N+1 mit Status 500\n"
                          "  --close-mid-body PFAD         Verbindung mitten im Inhalt schließen\n"
                          "  --oversize PFAD=BYTES         gültiges JSON dieser Größe senden\n"
                          "  --slow-body PFAD=MS           Inhalt in kleinen Stücken über MS Millisekunden\n"
                          "  --endless-chunked PFAD        Inhalt in 64-KiB-Stücken (chunked), ohne Ende\n"
                          "  --no-length PFAD              Inhalt ohne Content-Length, Ende durch Schließen\n"
                          "  --early-hints PFAD            erst eine Zwischenantwort \"103 Early Hints\"\n"
                          "  --endless-headers PFAD        Kopfzeilen ohne Ende\n"
                          "  --redirect PFAD=ZIEL          \"302 Found\" mit Location ZIEL\n"
                          "  --zelkid-value JSON           Wert von \"zelkid\" (z. B. 1, \"1\", true, 2)\n"
                          "  --omit-name                   /zelkid ohne \"name\"\n"
                          "  --html-zelkid                 /zelkid liefert eine HTML-Seite\n"
                          "  --reason TEXT                 Begründung jeder Fehlerantwort (z. B. HTML)\n"
                          "  --name-size N                 Name mit \"x\" auf N Zeichen verlängert\n"
                          "  --event-text-size N           jeder Ereignistext mit \"x\" auf N Zeichen\n"
                          "  --help                        diese Hilfe\n";

// Exits with status 2 at once, so callers need no return path after a bad argument.
[[noreturn]] void usageError(const QString& msg) {
    QTextStream(stderr) << "zelk-sim: " << msg << "\n(Hilfe: zelk-sim --help)\n";
    std::exit(2);
}

// Splits at the first '=', so the value may contain more: "/zelkid=a=b" gives key "/zelkid" and
// value "a=b". Fails when '=' is missing or first, which would leave an empty key.
bool splitPair(const QString& arg, QString& key, QString& val) {
    const qsizetype eq = arg.indexOf(QLatin1Char('='));
    if (eq <= 0) return false;
    key = arg.left(eq);
    val = arg.mid(eq + 1);
    return true;
}

// Accepts only whole numbers of 0 or more that fit qint64; anything else ends the program through
// usageError. Callers clamp or narrow the value themselves.
qint64 toCount(const QString& s, const QString& opt) {
    bool ok = false;
    const qint64 v = s.toLongLong(&ok);
    if (!ok || v < 0) usageError(QStringLiteral("Ungültige Zahl für %1: %2").arg(opt, s));
    return v;
}

// hasName tells "ADDR:PORT=" (empty name that overrides --name) apart from "ADDR:PORT" (keeps
// --name).
struct Listen {
    QHostAddress addr;
    quint16 port = 0;
    QString name;
    bool hasName = false;
};

// The name is split off at the first '=', then host and port at the last ':'. "[::1]:8080" yields
// host "::1" and port 8080. An unbracketed IPv6 address is cut at its last colon, which leaves an
// address setAddress rejects. Without any ':' the port stays 0, meaning a free port.
Listen parseListen(const QString& arg) {
    Listen l;
    QString hp = arg;
    const qsizetype eq = arg.indexOf(QLatin1Char('='));
    if (eq >= 0) {
        hp = arg.left(eq);
        l.name = arg.mid(eq + 1);
        l.hasName = true;
    }
    const qsizetype colon = hp.lastIndexOf(QLatin1Char(':'));
    QString host = colon < 0 ? hp : hp.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    // Strict dotted quads: "127.0.0" would otherwise be taken as 127.0.0.0.
    static const QRegularExpression quad(QStringLiteral("^\\d{1,3}(\\.\\d{1,3}){3}$"));
    // A host without ':' must be four groups of one to three digits, which rules out names such as
    // localhost; setAddress then rejects groups above 255, e.g. 300.
    const bool v4ish = !host.contains(QLatin1Char(':'));
    if ((v4ish && !quad.match(host).hasMatch()) || !l.addr.setAddress(host))
        usageError(QStringLiteral("Ungültige Adresse: %1").arg(arg));
    if (colon >= 0) {
        // toCount already rejects negatives, so only the upper bound needs checking here.
        const qint64 p = toCount(hp.mid(colon + 1), QStringLiteral("--listen"));
        if (p > 65535) usageError(QStringLiteral("Ungültiger Port: %1").arg(arg));
        l.port = quint16(p);
    }
    return l;
}

// Advances i onto the value, so the caller's loop continues after it; an option given as the last
// argument is a usage error.
QString optionValue(const QStringList& args, int& i) {
    if (i + 1 >= args.size()) usageError(QStringLiteral("%1 braucht einen Wert").arg(args[i]));
    return args[++i];
}

// opt is read before optionValue moves i, so the error message names the option and not its value.
void pathValue(const QStringList& args, int& i, QString& path, QString& val) {
    const QString& opt = args[i];
    if (!splitPair(optionValue(args, i), path, val))
        usageError(QStringLiteral("%1 erwartet PFAD=WERT").arg(opt));
}

// One fault option at args[i]; false for any other option.
bool parseFault(const QStringList& args, int& i, zelk::sim::Faults& f) {
    const QString& a = args[i];
    QString path, val;
    // Every branch that takes a value moves i past it through optionValue.
    const auto value = [&](int& at) { return optionValue(args, at); };
    if (a == QLatin1String("--delay-all")) {
        f.delayAllMs = int(toCount(value(i), a));
    } else if (a == QLatin1String("--delay")) {
        pathValue(args, i, path, val);
        f.delayMs.insert(path, int(toCount(val, a)));
    } else if (a == QLatin1String("--status")) {
        pathValue(args, i, path, val);
        f.status.insert(path, int(toCount(val, a)));
    } else if (a == QLatin1String("--not-json")) {
        f.notJson.insert(value(i));
    } else if (a == QLatin1String("--drop-key")) {
        pathValue(args, i, path, val);
        f.dropKey.insert(path, val);
    } else if (a == QLatin1String("--numbers-as-text")) {
        f.numbersAsText = true;
    } else if (a == QLatin1String("--single-values")) {
        f.singleValues = true;
    } else if (a == QLatin1String("--null-lists")) {
        f.nullLists = true;
    } else if (a == QLatin1String("--fail-eventlog-after")) {
        f.failEventPageAfter = int(toCount(value(i), a));
    } else if (a == QLatin1String("--close-mid-body")) {
        f.closeMidBody.insert(value(i));
    } else if (a == QLatin1String("--oversize")) {
        pathValue(args, i, path, val);
        f.oversize.insert(path, toCount(val, a));
    } else if (a == QLatin1String("--slow-body")) {
        pathValue(args, i, path, val);
        f.slowBodyMs.insert(path, int(toCount(val, a)));
    } else if (a == QLatin1String("--endless-chunked")) {
        f.endlessChunked.insert(value(i));
    } else if (a == QLatin1String("--no-length")) {
        f.noLength.insert(value(i));
    } else if (a == QLatin1String("--early-hints")) {
        f.earlyHints.insert(value(i));
    } else if (a == QLatin1String("--endless-headers")) {
        f.endlessHeaders.insert(value(i));
    } else if (a == QLatin1String("--redirect")) {
        pathValue(args, i, path, val);
        f.redirect.insert(path, val);
    } else if (a == QLatin1String("--zelkid-value")) {
        const QString s = value(i);
        // fromJson needs an array or object at the top level, so the value is wrapped in brackets
        // to let scalars like 1, "1" or true through; requiring exactly one element rejects inputs
        // such as 1,2.
        const QJsonDocument d = QJsonDocument::fromJson("[" + s.toUtf8() + "]");
        if (!d.isArray() || d.array().size() != 1)
            usageError(QStringLiteral("Ungültiger JSON-Wert: %1").arg(s));
        f.zelkidValue = d.array().first();
    } else if (a == QLatin1String("--omit-name")) {
        f.omitName = true;
    } else if (a == QLatin1String("--html-zelkid")) {
        f.htmlZelkid = true;
    } else if (a == QLatin1String("--reason")) {
        f.reasonPhrase = value(i).toUtf8();
    } else if (a == QLatin1String("--name-size")) {
        f.nameSize = toCount(value(i), a);
    } else if (a == QLatin1String("--event-text-size")) {
        f.eventTextSize = toCount(value(i), a);
    } else {
        // Not a fault option; main then reports it as unknown.
        return false;
    }
    return true;
}

} // namespace

// All arguments are parsed first, then defaults are applied, signal handling is set up, and one
// SimController is started per listen address before the event loop runs.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    SimOptions opts;
    QList<Listen> listens;
    bool clockOffsetGiven = false;
    // Drops the program name so that index 0 is the first option.
    const QStringList args = app.arguments().mid(1);

    const auto value = [&](int& i) { return optionValue(args, i); };

    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (a == QLatin1String("--listen")) {
            listens.append(parseListen(value(i)));
        } else if (a == QLatin1String("--name")) {
            opts.name = value(i);
        } else if (a == QLatin1String("--log-size")) {
            // Log size is capped at 100000000 entries before narrowing to int.
            opts.logSize = int(qMin<qint64>(toCount(value(i), a), 100000000));
        } else if (a == QLatin1String("--seed")) {
            opts.seed = quint32(toCount(value(i), a));
        } else if (a == QLatin1String("--now")) {
            const QString s = value(i);
            // Expects day.month.year hours:minutes with two-digit fields; anything that does not
            // give a valid QDateTime is a usage error.
            opts.now = QDateTime::fromString(s, QStringLiteral("dd.MM.yyyy HH:mm"));
            if (!opts.now.isValid()) usageError(QStringLiteral("Ungültige Zeit: %1").arg(s));
        } else if (a == QLatin1String("--webver")) {
            opts.webver = value(i);
        } else if (a == QLatin1String("--swver")) {
            opts.swver = value(i);
        } else if (a == QLatin1String("--no-rinses")) {
            opts.noRinses = true;
        } else if (a == QLatin1String("--no-errors")) {
            opts.noErrors = true;
        } else if (a == QLatin1String("--clock-offset")) {
            const QString s = value(i);
            bool ok = false;
            opts.clockOffsetSecs = s.toLongLong(&ok);
            // Accepts at most 10 × 366 days, i.e. 316224000 seconds, in either direction.
            if (!ok || qAbs(opts.clockOffsetSecs) > 10LL * 366 * 86400)
                usageError(QStringLiteral("Ungültige Sekundenzahl für %1: %2").arg(a, s));
            clockOffsetGiven = true;
        } else if (a == QLatin1String("--insert-during-paging")) {
            // Clamped to 100000 new entries per page before narrowing to int.
            opts.insertDuringPaging = int(qMin<qint64>(toCount(value(i), a), 100000));
        } else if (a == QLatin1String("--no-anzahl")) {
            opts.sendAnzahl = false;
        } else if (!parseFault(args, i, opts.faults)) {
            usageError(QStringLiteral("Unbekannte Option: %1").arg(a));
        }
    }
    // A clock off by some seconds is one off from this computer's clock, unless a time is given.
    if (clockOffsetGiven && !opts.now.isValid()) opts.now = QDateTime::currentDateTime();
    // Without --listen, one simulator runs on the loopback address on a free port.
    if (listens.isEmpty()) listens.append(Listen{QHostAddress(QHostAddress::LocalHost), 0, {}, false});

#ifndef _WIN32
    // Windows has no self-pipe for a socket notifier; there Ctrl+C simply ends the simulator.
    if (::pipe(sigFd) == 0) {
        // Parented to app, so it lives as long as the event loop; activation ends app.exec().
        auto* sn = new QSocketNotifier(sigFd[0], QSocketNotifier::Read, &app);
        QObject::connect(sn, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }
#endif

    // Declared after app, so at return the simulators are destroyed before the QCoreApplication.
    std::vector<std::unique_ptr<SimController>> sims;
    for (const Listen& l : listens) {
        // Each listener gets its own copy of the options; a name given with --listen replaces
        // --name only for that simulator.
        SimOptions o = opts;
        if (l.hasName) o.name = l.name;
        auto sim = std::make_unique<SimController>(o);
        // A result of 0 counts as failure and ends the program with status 1; simulators started
        // before are destroyed on return.
        if (sim->listen(l.addr, l.port) == 0) {
            QTextStream(stderr) << "zelk-sim: kann nicht lauschen auf " << l.addr.toString() << ':' << l.port
                                << '\n';
            return 1;
        }
        std::printf("zelk-sim: lauscht auf %s (%s)\n", qPrintable(sim->hostPort()),
                    o.name.toUtf8().constData());
        // Flushes so a process reading stdout through a pipe sees the address line right away
        // instead of after buffering.
        std::fflush(stdout);
        sims.push_back(std::move(sim));
    }
    return app.exec();
}
