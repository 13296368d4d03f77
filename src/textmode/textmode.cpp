#include "textmode/textmode.h"

#include "archive/archive.h"
#include "charts/logo.h"
#include "charts/palette.h"
#include "charts/tabs.h"
#include "core/console.h"
#include "core/errors.h"
#include "core/eval.h"
#include "core/filewrite.h"
#include "core/hygiene.h"
#include "core/numfmt.h"
#include "discovery/networks.h"
#include "discovery/scan.h"
#include "files/csv.h"
#include "files/exportall.h"
#include "files/import.h"
#include "net/client.h"
#include "net/loadsequence.h"
#include "report/report.h"
#include "startup/trap.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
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

// The ASCII form of a limit: "Kaltwasser (max 25,0 C)", "eigener Bereich (min 10,0 C, max 20,0 C)".
QString limitHead(const TempLimit& limit) {
    const QString name = limit.kind == LimitKind::Cold      ? QStringLiteral("Kaltwasser")
                         : limit.kind == LimitKind::Warm    ? QStringLiteral("Warmwasser")
                         : limit.kind == LimitKind::Storage ? QStringLiteral("Speicher")
                                                            : QStringLiteral("eigener Bereich");
    QStringList bounds;
    if (const auto lo = limit.lower()) bounds << QStringLiteral("min %1 C").arg(formatOneDecimal(*lo));
    if (const auto hi = limit.upper()) bounds << QStringLiteral("max %1 C").arg(formatOneDecimal(*hi));
    return QStringLiteral("%1 (%2)").arg(name, bounds.join(QStringLiteral(", ")));
}

// Prints the line of the temperature limit; true when readings lie beyond it.
bool printLimitLine(const TempLimit& limit, const Session& session) {
    const QString head = QStringLiteral("Grenzwert %1: ").arg(limitHead(limit));
    const LimitCheck c = session.data.temp ? checkTempLimit(*session.data.temp, limit) : LimitCheck();
    if (c.valid == 0) {
        line(head + QStringLiteral("keine gueltigen Messwerte"));
        return false;
    }
    const QString side = limit.lower() && limit.upper() ? QStringLiteral("ausserhalb")
                         : limit.upper()                ? QStringLiteral("darueber")
                                                        : QStringLiteral("darunter");
    QString text = head + QStringLiteral("%1 von %2 Werten %3").arg(num(c.beyond), num(c.valid), side);
    if (c.longest >= 0) {
        const Excursion& r = c.runs[size_t(c.longest)];
        text +=
            QStringLiteral(", laengste Phase ") +
            (r.durationSecs ? formatDuration(*r.durationSecs) : QStringLiteral("%1 Werte").arg(num(r.count)));
    }
    line(text);
    return c.finding();
}

// Prints the stagnation line, a line for log gaps when there are any, and the note on what is
// counted; true on a finding.
bool printStagnationLines(int hours, const Session& session, const QDateTime& retrieval) {
    const QString head = QStringLiteral("Stagnation (%1 h): ").arg(hours);
    const QString over = QStringLiteral(" - ueber dem Grenzwert");
    const StagnationCheck c =
        session.data.log ? checkStagnation(*session.data.log, defaultRinsePattern(), hours, retrieval)
                         : StagnationCheck();
    if (c.logEmpty) {
        line(head + QStringLiteral("keine Log-Eintraege"));
    } else if (c.rinses == 0) {
        line(head + QStringLiteral("keine Spuelung im Log") + (c.noRinseTooLong ? over : QString()));
    } else {
        line(head + QStringLiteral("laengste Pause ") + formatDuration(c.longest->secs()) +
             (c.over.empty() ? QStringLiteral(" - keine Pause ueber %1 h").arg(hours) : over));
    }
    if (!c.logGaps.empty()) {
        qint64 longest = 0;
        for (const Pause& g : c.logGaps)
            longest = qMax(longest, g.secs());
        const int n = int(c.logGaps.size());
        line(QStringLiteral("Keine Log-Eintraege: %1 %2 ueber %3 h, laengste %4")
                 .arg(num(n), n == 1 ? QStringLiteral("Luecke") : QStringLiteral("Luecken"))
                 .arg(hours)
                 .arg(formatDuration(longest)));
    }
    line(QStringLiteral("  (nur Spuelungen der Steuerung gezaehlt; Wasser, das an Zapfstellen entnommen "
                        "wird, ist nicht erfasst)"));
    return c.finding();
}

// The lines of the checks asked for on the command line; true on a finding. Without -Grenzwert,
// -Stagnation and -Bericht nothing is printed.
bool printChecks(const Params& p, const Session& session, const QDateTime& retrieval) {
    TrapStage stage("Textmodus: Pruefungen");
    bool finding = false;
    if (p.Grenzwert) finding = printLimitLine(*p.Grenzwert, session) || finding;
    if (p.Stagnation || !p.Bericht.isEmpty())
        finding = printStagnationLines(p.Stagnation.value_or(kDefaultStagnationHours), session, retrieval) ||
                  finding;
    return finding;
}

// Writes the report when -Bericht asks for one; gives the exit code of the flow. web and
// firmware are the controller's versions where known.
// For data from the archive, archive carries its period and gaps.
int finish(const Params& p, const Session& session, const QDateTime& retrieval, bool finding,
           const QString& web = QString(), const QString& firmware = QString(),
           const ReportInput& archive = ReportInput()) {
    if (!p.Bericht.isEmpty()) {
        TrapStage stage("Textmodus: Bericht");
        ReportInput in;
        in.session = &session;
        if (p.Grenzwert) in.settings.limit = *p.Grenzwert;
        in.settings.stagnationHours = p.Stagnation.value_or(kDefaultStagnationHours);
        in.retrieval = retrieval;
        in.web = web;
        in.firmware = firmware;
        in.archivePeriod = archive.archivePeriod;
        in.archiveGaps = archive.archiveGaps;
        writeReport(p.Bericht, in);
        line(QStringLiteral("Bericht gespeichert: ") + p.Bericht);
    }
    return p.Streng && finding ? 3 : 0;
}

int runFiles(const Params& p) {
    TrapStage stage("Textmodus: Dateien zusammenfassen");
    Session session;
    const DataSet& d = session.data;
    for (const QString& file : p.Datei) {
        qsizetype skipped = 0;
        const QString kind = importGivenFile(file, session, &skipped);
        QString summary;
        if (kind == QLatin1String("spuel")) {
            const RinseRecord& r = *d.spuel;
            summary = QStringLiteral("%1: Spuelstatistik, %2 Zeilen, Modus '%3', Summe %4")
                          .arg(file, num(double(r.labels.size())), r.mode, num(sum(r.counts)));
        } else if (kind == QLatin1String("temp")) {
            const TempRecord& t = *d.temp;
            const QString n = num(double(t.values.size()));
            if (const auto s = getTempStats(t)) {
                summary = QStringLiteral("%1: Temperatur, %2 Werte, min %3 max %4 mittel %5")
                              .arg(file, n, formatOneDecimal(s->min), formatOneDecimal(s->max),
                                   formatOneDecimal(s->avg));
            } else {
                summary = QStringLiteral("%1: Temperatur, %2 Werte, keine gueltigen Messwerte").arg(file, n);
            }
        } else if (kind == QLatin1String("log")) {
            const LogRecord& l = *d.log;
            if (l.events.empty()) {
                summary = QStringLiteral("%1: Log, 0 Eintraege").arg(file);
            } else {
                summary = QStringLiteral("%1: Log, %2 Eintraege, neuester %3")
                              .arg(file, num(double(l.events.size())), l.events.front().ZeitText);
            }
        } else {
            summary = QStringLiteral("%1: Sitzung").arg(file);
        }
        // Said only when rows were lost, so the usual lines stay as they are.
        if (skipped > 0) summary += QStringLiteral(", %1 Zeilen uebersprungen").arg(num(double(skipped)));
        line(summary);
    }
    // Files tell no time of retrieval; the checks count up to the newest entry.
    const bool finding = printChecks(p, session, QDateTime());
    return finish(p, session, QDateTime(), finding);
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

void exportFiles(const QString& folder, const Session& session, bool images) {
    TrapStage stage("Textmodus: Export");
    if (!QFileInfo::exists(folder)) {
        const QString reason = makeFolder(folder, true);
        if (!reason.isEmpty())
            ZELK_FAIL(QStringLiteral("Der Ordner „%1“ kann nicht angelegt werden: %2").arg(folder, reason));
    }
    try {
        if (!images) {
            exportAll(folder, session, QString());
            return;
        }
        createPalette();
        loadLogo();
        // The window's default choices: counts, log by category, no filter.
        exportAll(folder, session, QString(), [&session](Tab tab, const QString& base) {
            renderPng(tab, session, base + QStringLiteral(".png"), ChartChoices{});
        });
    } catch (const ZelkError& e) {
        // The write into the folder fails with the system's reason; say what the user got wrong.
        const QFileInfo given(folder);
        if (given.exists() && !given.isDir())
            throw withLine(e, QStringLiteral("-Ausgabe „%1“ ist eine Datei, kein Ordner.").arg(folder));
        throw;
    }
}

// Takes the load into the archive and prints what it added. A failing archive does not undo the
// load: its message goes to standard error and the run ends with 1.
bool archiveLoad(const QString& target, const Session& session, const QDateTime& retrieval) {
    try {
        Archive archive(parseArchiveTarget(target));
        for (const QString& text : consoleLines(archive.merge(session, retrieval)))
            line(text);
        return true;
    } catch (const std::exception& e) {
        printLines(stderr, errorText(e) + QLatin1Char('\n'));
        return false;
    }
}

// The summary after a load: rinse line (head takes the number of rows), temperature line, log.
void printSummary(const Session& session, const QString& rinseHead, const QString& tempHead) {
    TrapStage stage("Textmodus: Zusammenfassung");
    const DataSet& d = session.data;
    if (d.spuel)
        line(QStringLiteral("%1, Summe im Zeitraum %2")
                 .arg(rinseHead.arg(num(double(d.spuel->total))), num(sum(d.spuel->counts))));
    if (d.temp) {
        if (const auto s = getTempStats(*d.temp)) {
            line(QStringLiteral("%1: min %2 max %3 mittel %4 (%5 Werte)")
                     .arg(tempHead, formatOneDecimal(s->min), formatOneDecimal(s->max),
                          formatOneDecimal(s->avg), num(double(s->n))));
        }
    }
    const size_t events = d.log ? d.log->events.size() : 0;
    line(QStringLiteral("Log: %1 Eintraege geladen").arg(num(double(events))));
    if (events > 0) {
        const LogGroups g = getLogGroups(*d.log, LogMode::Category, QString());
        for (int i = 0; i < g.labels.size() && size_t(i) < g.vals.size(); ++i)
            line(QStringLiteral("  %1  %2").arg(num(g.vals[size_t(i)]).rightJustified(5), g.labels[i]));
    }
}

// A period of one controller from the archive, then everything as after a controller load.
int runArchive(const Params& p) {
    Archive::Loaded loaded;
    {
        TrapStage stage("Textmodus: Archiv laden");
        try {
            const ArchiveTarget target = parseArchiveTarget(p.Archiv.value_or(QString()));
            // Reading creates no archive: a missing file is most likely a mistyped name.
            if (target.engine == ArchiveTarget::Engine::Sqlite && !QFileInfo::exists(target.file))
                ZELK_FAIL(QStringLiteral("Archiv „%1“: Die Datei gibt es nicht.").arg(target.display()));
            Archive archive(target);
            loaded = archive.load(p.ArchivLaden, p.Von, p.Bis);
        } catch (const ZelkError& e) {
            printLines(stderr, errorText(e) + QLatin1Char('\n'));
            return 1;
        }
    }
    const Session& session = loaded.session;
    const QString f = QStringLiteral("dd.MM.yyyy");
    line(QStringLiteral("Archiv: %1, %2 bis %3").arg(session.name, p.Von.toString(f), p.Bis.toString(f)));
    static const char* const rinseUnit[] = {"Stunden", "Tage", "Monate", "Jahre"};
    printSummary(session,
                 QStringLiteral("Spuelungen (Archiv): %1 %2")
                     .arg(QStringLiteral("%1"), QLatin1String(rinseUnit[int(loaded.grain.rinse)])),
                 loaded.grain.hourlyTemps ? QStringLiteral("Temperatur (Archiv, pro Stunde)")
                                          : QStringLiteral("Temperatur (Archiv, Tagesmittel)"));
    MergeResult gaps;
    gaps.gaps = loaded.gaps;
    const QStringList gapLines = consoleLines(gaps);
    for (int i = 1; i < gapLines.size(); ++i)
        line(gapLines[i]);
    // The checks look back from the end of the period, or from now while it lasts.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime wallNow(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()),
                            Qt::UTC);
    const QDateTime periodEnd(p.Bis, QTime(23, 59, 59), Qt::UTC);
    const QDateTime retrieval = std::min(wallNow, periodEnd);
    const bool finding = printChecks(p, session, retrieval);
    if (!p.Ausgabe.isEmpty()) {
        exportFiles(p.Ausgabe, session, p.Bilder);
        line(QStringLiteral("Gespeichert in ") + p.Ausgabe);
    }
    ReportInput archive;
    archive.archivePeriod = QStringLiteral("%1 bis %2").arg(p.Von.toString(f), p.Bis.toString(f));
    for (const ArchiveGap& g : loaded.gaps)
        archive.archiveGaps << gapText(g);
    return finish(p, session, retrieval, finding, QString(), QString(), archive);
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
    // The controller's log carries its wall-clock time without a zone, and so does this.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime retrieval(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()),
                              Qt::UTC);
    printSummary(session, QStringLiteral("Spuelungen (30 Tage): %1 Eintraege im Speicher"),
                 QStringLiteral("Temperatur (24 h)"));
    const bool finding = printChecks(p, session, retrieval);
    const bool archived = !p.Archiv || archiveLoad(*p.Archiv, session, retrieval);
    if (!p.Ausgabe.isEmpty()) {
        exportFiles(p.Ausgabe, session, p.Bilder);
        line(QStringLiteral("Gespeichert in ") + p.Ausgabe);
    }
    QString web, firmware;
    if (!p.Bericht.isEmpty()) {
        // The versions only fill the report's header; a controller that does not tell them
        // still gets its report.
        try {
            const QJsonObject v = getJson(client, session.host, QStringLiteral("/version")).toObject();
            web = jsonText(jsonKey(v, QStringLiteral("webver")));
            firmware = jsonText(jsonKey(v, QStringLiteral("swver")));
        } catch (const std::exception&) {
        }
    }
    const int code = finish(p, session, retrieval, finding, web, firmware);
    return archived ? code : 1;
}

} // namespace

int runTextMode(const Params& p) {
    if (!p.Datei.isEmpty()) return runFiles(p);
    if (!p.ArchivLaden.isEmpty()) return runArchive(p);
    if (p.Suchen) return runSearch(p);
    return runController(p);
}

} // namespace zelk
