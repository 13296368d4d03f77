#include "textmode/textmode.h"

#include "core/console.h"
#include "core/errors.h"
#include "core/eval.h"
#include "core/filewrite.h"
#include "core/numfmt.h"
#include "discovery/networks.h"
#include "discovery/scan.h"
#include "files/csv.h"
#include "files/exportall.h"
#include "files/import.h"
#include "net/client.h"
#include "net/loadsequence.h"
#include "startup/trap.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <numeric>
#include <optional>

namespace zelk {

namespace {

// One console line, flushed at once: scripts read the output while the run goes on. Line
// breaks inside the text are replaced too, so no name can start a line of its own.
void line(const QString& text) {
    printLines(stdout, terminalSafe(text) + QLatin1Char('\n'));
}

// Counts and sums in the user's number form.
QString num(double v) {
    return fmtGeneral(v, userLocale());
}

double sum(const std::vector<double>& v) {
    return std::accumulate(v.begin(), v.end(), 0.0);
}

int runFiles(const Params& p) {
    TrapStage stage("Textmodus: Dateien zusammenfassen");
    Session session;
    const DataSet& d = session.data;
    for (const QString& file : p.Datei) {
        const QString kind = importGivenFile(file, session);
        if (kind == QLatin1String("spuel")) {
            const RinseRecord& r = *d.spuel;
            line(QStringLiteral("%1: Spuelstatistik, %2 Zeilen, Modus '%3', Summe %4")
                     .arg(file, num(double(r.labels.size())), r.mode, num(sum(r.counts))));
        } else if (kind == QLatin1String("temp")) {
            const TempRecord& t = *d.temp;
            const QString n = num(double(t.values.size()));
            if (const auto s = getTempStats(t)) {
                line(QStringLiteral("%1: Temperatur, %2 Werte, min %3 max %4 mittel %5")
                         .arg(file, n, formatOneDecimal(s->min), formatOneDecimal(s->max),
                              formatOneDecimal(s->avg)));
            } else {
                line(QStringLiteral("%1: Temperatur, %2 Werte, keine gueltigen Messwerte").arg(file, n));
            }
        } else if (kind == QLatin1String("log")) {
            const LogRecord& l = *d.log;
            if (l.events.empty()) {
                line(QStringLiteral("%1: Log, 0 Eintraege").arg(file));
            } else {
                line(QStringLiteral("%1: Log, %2 Eintraege, neuester %3")
                         .arg(file, num(double(l.events.size())), l.events.front().ZeitText));
            }
        } else {
            line(QStringLiteral("%1: Sitzung").arg(file));
        }
    }
    return 0;
}

int runSearch(const Params& p) {
    TrapStage stage("Textmodus: Suche");
    const QString net = p.Netz.isEmpty() ? getLocalNetworks().first() : p.Netz;
    line(QStringLiteral("Suche in %1 ...").arg(net));
    ScanControl control;
    control.textMode = true;
    const QList<DevicePtr> found = scanNetwork(net, control);
    for (const DevicePtr& dev : found) {
        line(QStringLiteral("%1 %2 Web %3 Firmware %4")
                 .arg(dev->Ip.leftJustified(16), dev->Name.leftJustified(28), dev->Web.leftJustified(8),
                      dev->Sw));
    }
    line(QStringLiteral("%1 Steuerung(en) gefunden.").arg(num(double(found.size()))));
    if (found.isEmpty())
        line(QStringLiteral("Hinweis: Ist die Steuerung im selben Netz? Sonst ein anderes Netz mit -Netz "
                            "angeben oder sie direkt laden: -Konsole -Adresse <IP>"));
    return 0;
}

void exportFiles(const QString& folder, const Session& session) {
    TrapStage stage("Textmodus: Export");
    if (!QFileInfo::exists(folder)) {
        const QString reason = makeFolder(folder, true);
        if (!reason.isEmpty())
            ZELK_FAIL(QStringLiteral("Der Ordner „%1“ kann nicht angelegt werden: %2").arg(folder, reason));
    }
    try {
        exportAll(folder, session, QString());
    } catch (const ZelkError& e) {
        // The write into the folder fails with the system's reason; say what the user got wrong.
        const QFileInfo given(folder);
        if (given.exists() && !given.isDir())
            throw withLine(e, QStringLiteral("-Ausgabe „%1“ ist eine Datei, kein Ordner.").arg(folder));
        throw;
    }
}

int runController(const Params& p) {
    if (p.Adresse.isEmpty()) {
        // The usage line alone on standard output, as scripts expect it; the help around it on
        // standard error.
        printLines(stderr, missingModeText() + QLatin1Char('\n'));
        line(usageLine());
        printLines(stderr, moreHelpLine() + QLatin1Char('\n'));
        return 2;
    }
    ControllerClient client;
    client.setProcessUserInput(false);
    Session session;
    {
        // The failure report names the step: connecting, then loading.
        std::optional<TrapStage> stage;
        stage.emplace("Textmodus: Verbinden");
        LoadObserver observer;
        observer.connected = [&](const QString& name) {
            line(QStringLiteral("Verbunden: %1 (%2)").arg(name, session.host));
        };
        observer.stepStarts = [&](LoadStep step) {
            if (step != LoadStep::Rinse) return;
            stage.reset();
            stage.emplace("Textmodus: Laden");
        };
        loadAll(client, session, p.Adresse, {RinsePeriod::Day, TempRange::Day, p.MaxLog}, observer);
    }
    {
        TrapStage stage("Textmodus: Zusammenfassung");
        const DataSet& d = session.data;
        const RinseRecord& r = *d.spuel;
        line(QStringLiteral("Spuelungen (30 Tage): %1 Eintraege im Speicher, Summe im Zeitraum %2")
                 .arg(num(double(r.total)), num(sum(r.counts))));
        if (const auto s = getTempStats(*d.temp)) {
            line(QStringLiteral("Temperatur (24 h): min %1 max %2 mittel %3 (%4 Werte)")
                     .arg(formatOneDecimal(s->min), formatOneDecimal(s->max), formatOneDecimal(s->avg),
                          num(double(s->n))));
        }
        const size_t events = d.log ? d.log->events.size() : 0;
        line(QStringLiteral("Log: %1 Eintraege geladen").arg(num(double(events))));
        if (events > 0) {
            const LogGroups g = getLogGroups(*d.log, LogMode::Category, QString());
            for (int i = 0; i < g.labels.size() && size_t(i) < g.vals.size(); ++i)
                line(QStringLiteral("  %1  %2").arg(num(g.vals[size_t(i)]).rightJustified(5), g.labels[i]));
        }
    }
    if (!p.Ausgabe.isEmpty()) {
        exportFiles(p.Ausgabe, session);
        line(QStringLiteral("Gespeichert in ") + p.Ausgabe);
    }
    return 0;
}

} // namespace

int runTextMode(const Params& p) {
    if (!p.Datei.isEmpty()) return runFiles(p);
    if (p.Suchen) return runSearch(p);
    return runController(p);
}

} // namespace zelk
