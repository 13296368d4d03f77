#include "textmode/textmode.h"

#include "archive/archive.h"
#include "charts/logo.h"
#include "charts/palette.h"
#include "charts/tabs.h"
#include "check/archivewriter.h"
#include "check/controllercheck.h"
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
#include "files/plantlist.h"
#include "files/settings.h"
#include "fleet/addresslist.h"
#include "fleet/fleetrun.h"
#include "net/client.h"
#include "net/loadsequence.h"
#include "report/fleetreport.h"
#include "report/report.h"
#include "startup/trap.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <cstdio>
#include <functional>
#include <numeric>
#include <optional>

namespace zelk {

namespace {

// Where a controller's lines go while many load at once: printed as one block later, so the
// lines of two controllers never mix.
thread_local QStringList* t_capture = nullptr;

// One console line, flushed at once: scripts read the output while the run goes on. Line
// breaks inside the text are replaced too, so no name can start a line of its own.
void line(const QString& text) {
    if (t_capture) {
        t_capture->append(terminalSafe(text));
        return;
    }
    printLines(stdout, terminalSafe(text) + QLatin1Char('\n'));
}

// Counts and sums in the user's number form.
QString num(double v) {
    return fmtGeneral(v, userLocale());
}

double sum(const std::vector<double>& v) {
    return std::accumulate(v.begin(), v.end(), 0.0);
}

// Prints the line of the temperature limit; true when readings lie beyond it.
bool printLimitLine(const TempLimit& limit, const Session& session) {
    const LimitCheck c = session.data.temp ? checkTempLimit(*session.data.temp, limit) : LimitCheck();
    line(limitConsoleLine(limit, c, num));
    return c.finding();
}

// Prints the stagnation line and the note on what is counted; true on a finding.
bool printStagnationLines(int hours, const Session& session, const QDateTime& retrieval) {
    const StagnationCheck c =
        session.data.log ? checkStagnation(*session.data.log, defaultRinsePattern(), hours, retrieval)
                         : StagnationCheck();
    line(stagnationConsoleLine(c, hours));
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

// The report's header from what the user keeps beside the checks: "Standort" from the address
// list (given) or else the plant list, and the free texts kept with the controller's settings. They
// change no check.
void fillWhere(ReportInput& in, const Session& session, const QString& location) {
    in.location = location;
    if (in.location.isEmpty() && !session.host.isEmpty())
        for (const PlantEntry& e : readPlantList().value())
            if (e.address.compare(session.host, Qt::CaseInsensitive) == 0) {
                in.location = e.location;
                break;
            }
    const ReportNotes notes = readReportNotes(session.name, session.host);
    in.operatorText = notes.operatorText;
    in.measuringPoint = notes.measuringPoint;
}

// Writes a PDF made by write without replacing an earlier one: a file of that name stays as it is
// and the new one goes beside it with the time in its name. Prints where it went.
void writeKeeping(const QString& given, const QString& what, const QDateTime& created,
                  const std::function<void(const QString&)>& write) {
    const QString path = freeReportPath(given, created);
    write(path);
    if (path == given)
        line(QStringLiteral("%1 gespeichert: %2").arg(what, path));
    else
        line(QStringLiteral("%1 gespeichert: %2 (%3 gibt es schon und bleibt unveraendert)")
                 .arg(what, path, given));
}

// Writes the report when -Bericht asks for one; gives the exit code of the flow. web and
// firmware are the controller's versions where known.
// extra carries what only some flows know: the archive's period and gaps, the log limit of a
// load, the rows an import skipped.
int finish(const Params& p, const Session& session, const QDateTime& retrieval, bool finding,
           const QString& web = QString(), const QString& firmware = QString(),
           const ReportInput& extra = ReportInput()) {
    if (!p.Bericht.isEmpty()) {
        TrapStage stage("Textmodus: Bericht");
        ReportInput in;
        in.session = &session;
        fillWhere(in, session, QString());
        in.maxLog = extra.maxLog;
        in.skippedRows = extra.skippedRows;
        in.created = QDateTime::currentDateTime();
        if (p.Grenzwert) in.settings.limit = *p.Grenzwert;
        in.settings.stagnationHours = p.Stagnation.value_or(kDefaultStagnationHours);
        in.retrieval = retrieval;
        in.web = web;
        in.firmware = firmware;
        in.archivePeriod = extra.archivePeriod;
        in.archiveGaps = extra.archiveGaps;
        writeKeeping(p.Bericht, QStringLiteral("Bericht"), in.created,
                     [&in](const QString& path) { writeReport(path, in); });
    }
    return p.Streng && finding ? 3 : 0;
}

int runFiles(const Params& p) {
    TrapStage stage("Textmodus: Dateien zusammenfassen");
    Session session;
    const DataSet& d = session.data;
    qsizetype skippedAll = 0;
    for (const QString& file : p.Datei) {
        qsizetype skipped = 0;
        const ImportKind kind = importGivenFile(file, session, &skipped);
        skippedAll += skipped;
        QString summary;
        if (kind == ImportKind::Rinse) {
            const RinseRecord& r = *d.spuel;
            summary = QStringLiteral("%1: Spuelstatistik, %2 Zeilen, Modus '%3', Summe %4")
                          .arg(file, num(double(r.labels.size())), r.mode, num(sum(r.counts)));
        } else if (kind == ImportKind::Temperature) {
            const TempRecord& t = *d.temp;
            const QString n = num(double(t.values.size()));
            if (const auto s = getTempStats(t)) {
                summary = QStringLiteral("%1: Temperatur, %2 Werte, min %3 max %4 mittel %5")
                              .arg(file, n, formatReading(s->min, p.Grenzwert.value_or(TempLimit{})),
                                   formatReading(s->max, p.Grenzwert.value_or(TempLimit{})),
                                   formatOneDecimal(s->avg));
            } else {
                summary = QStringLiteral("%1: Temperatur, %2 Werte, keine gueltigen Messwerte").arg(file, n);
            }
        } else if (kind == ImportKind::Log) {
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
    // A session file tells when its data was read; CSV files do not, and the checks count up to the
    // newest entry.
    const bool finding = printChecks(p, session, session.retrieved);
    ReportInput import;
    import.skippedRows = skippedAll;
    return finish(p, session, session.retrieved, finding, QString(), QString(), import);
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

// The log's part of a summary: how many entries, and the chart's groups by category.
struct LogLines {
    qint64 events = 0;
    LogGroups categories;
};

LogLines logLines(const Session& session) {
    LogLines out;
    if (!session.data.log) return out;
    out.events = qint64(session.data.log->events.size());
    if (out.events > 0) out.categories = getLogGroups(*session.data.log, LogMode::Category, QString());
    return out;
}

// The same lines from the archive's tally instead of every event.
LogLines logLines(const Archive::EventTally& tally) {
    LogLines out;
    out.events = tally.count;
    out.categories = groupCategoryCounts(tally.categories);
    return out;
}

// The summary after a load: rinse line (head takes the number of rows), temperature line, log.
// With -Grenzwert the lowest and highest reading never show rounded onto or across the limit.
void printSummary(const Session& session, const QString& rinseHead, const QString& tempHead,
                  const TempLimit& limit, const LogLines& log) {
    TrapStage stage("Textmodus: Zusammenfassung");
    const DataSet& d = session.data;
    if (d.spuel)
        line(QStringLiteral("%1, Summe im Zeitraum %2")
                 .arg(rinseHead.arg(num(double(d.spuel->total))), num(sum(d.spuel->counts))));
    if (d.temp) {
        if (const auto s = getTempStats(*d.temp)) {
            line(QStringLiteral("%1: min %2 max %3 mittel %4 (%5 Werte)")
                     .arg(tempHead, formatReading(s->min, limit), formatReading(s->max, limit),
                          formatOneDecimal(s->avg), num(double(s->n))));
        }
    }
    line(QStringLiteral("Log: %1 Eintraege geladen").arg(num(double(log.events))));
    const LogGroups& g = log.categories;
    for (int i = 0; i < g.labels.size() && size_t(i) < g.vals.size(); ++i)
        line(QStringLiteral("  %1  %2").arg(num(g.vals[size_t(i)]).rightJustified(5), g.labels[i]));
}

void printSummary(const Session& session, const QString& rinseHead, const QString& tempHead,
                  const TempLimit& limit) {
    printSummary(session, rinseHead, tempHead, limit, logLines(session));
}

// What a run reads from the archive: the files, the report and the stagnation check go through
// every event, the limit checks through every hour; the summary alone needs neither, so ten years
// are read as a tally instead of being held in memory.
Archive::Reading archiveReading(const Params& p) {
    const bool files = !p.Ausgabe.isEmpty() || !p.Bericht.isEmpty();
    Archive::Reading reading;
    reading.events = files || p.Stagnation ? Archive::Events::Every : Archive::Events::Tally;
    reading.hoursBehindDays = files || p.Grenzwert;
    return reading;
}

// A period of one controller from the archive, then everything as after a controller load.
int runArchive(const Params& p) {
    Archive::Loaded loaded;
    {
        TrapStage stage("Textmodus: Archiv laden");
        try {
            // A missing file is most likely a mistyped name.
            const Archive archive =
                openArchiveToRead(parseArchiveTarget(p.Archiv.value_or(QString())),
                                  QStringLiteral("Archiv „%1“: Die Datei gibt es nicht."));
            loaded = archive.load(p.ArchivLaden, p.Von, p.Bis, archiveReading(p));
        } catch (const ZelkError& e) {
            printLines(stderr, errorText(e) + QLatin1Char('\n'));
            return 1;
        }
    }
    Session& session = loaded.session;
    const QString f = QStringLiteral("dd.MM.yyyy");
    line(QStringLiteral("Archiv: %1, %2 bis %3").arg(session.name, p.Von.toString(f), p.Bis.toString(f)));
    static const char* const rinseUnit[] = {"Stunden", "Tage", "Monate", "Jahre"};
    printSummary(session,
                 QStringLiteral("Spuelungen (Archiv): %1 %2")
                     .arg(QStringLiteral("%1"), QLatin1String(rinseUnit[int(loaded.grain.rinse)])),
                 loaded.grain.hourlyTemps ? QStringLiteral("Temperatur (Archiv, pro Stunde)")
                                          : QStringLiteral("Temperatur (Archiv, Tagesmittel)"),
                 p.Grenzwert.value_or(TempLimit{}),
                 session.data.log ? logLines(session) : logLines(loaded.tally));
    MergeResult gaps;
    gaps.gaps = loaded.gaps;
    const QStringList gapLines = consoleLines(gaps);
    for (int i = 1; i < gapLines.size(); ++i)
        line(gapLines[i]);
    const QDateTime retrieval = archiveRetrieval(p.Bis);
    session.retrieved = retrieval;
    const bool finding = printChecks(p, session, retrieval);
    if (!p.Ausgabe.isEmpty()) {
        exportFiles(p.Ausgabe, session, p.Bilder);
        line(QStringLiteral("Gespeichert in ") + p.Ausgabe);
    }
    const ArchivePeriod period{p.Von, p.Bis, loaded.gaps};
    ReportInput archive;
    archive.archivePeriod = period.text();
    archive.archiveGaps = period.gapTexts();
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
    ArchiveWriter writer;
    ControllerCheck check;
    check.address = p.Adresse;
    check.choices = {RinsePeriod::Day, TempRange::Day, p.MaxLog};
    // The versions only fill the report's header.
    check.versions = !p.Bericht.isEmpty();
    if (p.Archiv) check.archive = ArchiveDestination::parse(*p.Archiv);
    check.writer = &writer;
    CheckResult r;
    {
        // The failure report names the step: connecting, then loading.
        std::optional<TrapStage> stage;
        stage.emplace("Textmodus: Verbinden");
        CheckObserver observer;
        observer.connected = [](const Session& s) {
            line(QStringLiteral("Verbunden: %1 (%2)").arg(s.name, s.host));
        };
        observer.stepStarts = [&](CheckStep step) {
            if (step != CheckStep::Rinse) return;
            stage.reset();
            stage.emplace("Textmodus: Laden");
        };
        r = check.run(client, observer);
        r.rethrow();
    }
    const Session& session = r.session;
    printSummary(session, QStringLiteral("Spuelungen (30 Tage): %1 Eintraege im Speicher"),
                 QStringLiteral("Temperatur (24 h)"), p.Grenzwert.value_or(TempLimit{}));
    const bool finding = printChecks(p, session, r.retrieval);
    // A failing archive does not undo the load: its message goes to standard error, the run ends
    // with 1.
    const bool archived = !r.archive || !r.archive->failed();
    if (r.archive && archived)
        for (const QString& text : consoleLines(r.archive->result))
            line(text);
    if (!archived) printLines(stderr, r.archive->error + QLatin1Char('\n'));
    if (!p.Ausgabe.isEmpty()) {
        exportFiles(p.Ausgabe, session, p.Bilder);
        line(QStringLiteral("Gespeichert in ") + p.Ausgabe);
    }
    ReportInput load;
    load.maxLog = p.MaxLog;
    const int code = finish(p, session, r.retrieval, finding, r.web, r.firmware, load);
    return archived ? code : 1;
}

// Painting (images, reports) shares the palette and the logo: one controller at a time.
QMutex& paintMutex() {
    static QMutex m;
    return m;
}

// Subfolders are named after the controller and found free one at a time.
QMutex& folderMutex() {
    static QMutex m;
    return m;
}

// Cut to n characters, "..." at the end of a cut text.
QString fit(const QString& t, int n) {
    return t.size() <= n ? t : t.left(n - 3) + QStringLiteral("...");
}

QString dashIfEmpty(const QString& t) {
    return t.isEmpty() ? QStringLiteral("-") : t;
}

// The overview's cells of one controller, in the column order of the window's overview.
QStringList overviewCells(const ControllerSummary& s) {
    const bool loaded = s.answered();
    const auto count = [&](int n) { return loaded && n >= 0 ? QString::number(n) : QStringLiteral("-"); };
    QString temp = QStringLiteral("-");
    if (loaded && s.tempMin24h && s.tempMax24h)
        temp = formatOneDecimal(*s.tempMin24h) + QStringLiteral(" / ") + formatOneDecimal(*s.tempMax24h);
    return {s.entry.name.isEmpty() ? QStringLiteral("-") : s.entry.name,
            s.entry.location.isEmpty() ? QStringLiteral("-") : s.entry.location,
            s.entry.address,
            asciiSpelling(fleetStatusText(s.status)),
            loaded && s.lastRinse.isValid() ? overviewStamp(s.lastRinse) : QStringLiteral("-"),
            count(s.rinses24h),
            temp,
            count(s.errors7d),
            dashIfEmpty(asciiSpelling(stagnationColumnText(s))),
            dashIfEmpty(asciiSpelling(limitColumnText(s))),
            s.retrieved.isValid() ? overviewStamp(s.retrieved) : QStringLiteral("-")};
}

// The table at the end of a run over many controllers, worst first, then the failures by name.
void printOverview(FleetSummaries list) {
    std::stable_sort(list.begin(), list.end(), fleetLess);
    const QStringList head = {QStringLiteral("Systemname"),
                              QStringLiteral("Standort"),
                              QStringLiteral("IP-Adresse"),
                              QStringLiteral("Status"),
                              QStringLiteral("Letzte Spuelung"),
                              QStringLiteral("Spuelungen 24 h"),
                              QStringLiteral("Temperatur min/max 24 h"),
                              QStringLiteral("Fehler 7 Tage"),
                              QStringLiteral("Stagnation"),
                              QStringLiteral("Grenzwert"),
                              QStringLiteral("Abgerufen")};
    static const int cap[] = {24, 20, 21, 13, 16, 15, 23, 13, 20, 28, 16};
    std::vector<QStringList> rows;
    std::vector<int> width(size_t(head.size()), 0);
    for (int c = 0; c < head.size(); ++c)
        width[size_t(c)] = int(head[c].size());
    for (const ControllerSummary& s : list) {
        QStringList cells = overviewCells(s);
        for (int c = 0; c < cells.size(); ++c) {
            cells[c] = fit(cells[c], std::max(cap[c], int(head[c].size())));
            width[size_t(c)] = std::max(width[size_t(c)], int(cells[c].size()));
        }
        rows.push_back(cells);
    }
    const auto print = [&](const QStringList& cells) {
        QStringList out;
        for (int c = 0; c < cells.size(); ++c)
            out << (c + 1 < cells.size() ? cells[c].leftJustified(width[size_t(c)]) : cells[c]);
        line(out.join(QStringLiteral("  ")));
    };
    line(QString());
    line(QStringLiteral("Uebersicht (%1 Steuerungen):").arg(list.size()));
    print(head);
    for (const QStringList& r : rows)
        print(r);
    QStringList failed;
    for (const ControllerSummary& s : list)
        if (s.status == FleetStatus::Error)
            failed << QStringLiteral("  %1: %2")
                          .arg(
                              s.displayName(),
                              (s.error.isEmpty() ? s.failedParts : s.error).section(QLatin1Char('\n'), 0, 0));
    if (!failed.isEmpty()) {
        line(QStringLiteral("Nicht geladen (%1):").arg(failed.size()));
        for (const QString& f : failed)
            line(f);
    }
    QStringList stale;
    for (const ControllerSummary& s : list)
        if (s.answered() && !s.staleReason.isEmpty())
            stale << QStringLiteral("  %1: %2").arg(s.displayName(), asciiSpelling(s.staleReason));
    if (!stale.isEmpty()) {
        line(QStringLiteral("Nicht aktuell, ohne Werte der letzten 24 h und 7 Tage (%1):").arg(stale.size()));
        for (const QString& t : stale)
            line(t);
    }
}

// What the text mode does with one loaded controller while its session exists (on a worker
// thread): the usual lines, its subfolder, its report.
void handleLoad(const Params& p, FleetLoad& load) {
    t_capture = &load.lines;
    struct Release {
        ~Release() { t_capture = nullptr; }
    } release;
    const Session& session = load.session;
    line(QStringLiteral("Verbunden: %1 (%2)").arg(session.name, session.host));
    printSummary(session, QStringLiteral("Spuelungen (30 Tage): %1 Eintraege im Speicher"),
                 QStringLiteral("Temperatur (24 h)"), p.Grenzwert.value_or(TempLimit{}));
    printChecks(p, session, load.retrieval);
    if (!load.summary.noteIsError)
        for (const QString& text : load.archiveLines)
            line(text);
    if (p.Ausgabe.isEmpty()) return;
    QString folder;
    {
        QMutexLocker lock(&folderMutex());
        folder = createUniqueExportFolder(p.Ausgabe, session);
    }
    if (p.Bilder) {
        QMutexLocker lock(&paintMutex());
        exportFiles(folder, session, true);
    } else {
        exportFiles(folder, session, false);
    }
    line(QStringLiteral("Gespeichert in ") + folder);
    if (!p.Bericht.isEmpty()) {
        ReportInput in;
        in.session = &session;
        in.settings = load.summary.settings;
        in.retrieval = load.retrieval;
        in.maxLog = p.MaxLog;
        in.created = QDateTime::currentDateTime();
        fillWhere(in, session, load.summary.entry.location);
        in.web = load.web;
        in.firmware = load.firmware;
        const QString path = QDir(folder).filePath(QFileInfo(p.Bericht).fileName());
        QMutexLocker lock(&paintMutex());
        writeKeeping(path, QStringLiteral("Bericht"), in.created,
                     [&in](const QString& to) { writeReport(to, in); });
    }
}

// The window's plant list, as the window reads it: a scheduled run checks what the window shows.
PlantList windowPlantList() {
    TrapStage stage("Textmodus: Anlagenliste lesen");
    const QString file = plantListFile();
    FileResult<PlantList> read = readPlantList(file);
    if (read.value().isEmpty()) {
        // A list that could not be read is not taken for an empty one.
        if (!read.ok()) ZELK_FAIL(read.problem());
        ZELK_FAIL(QStringLiteral("Die Anlagenliste „%1“ enthält keine Steuerung. Steuerungen im Fenster "
                                 "unter „Anlagenübersicht“ eintragen oder -Adressliste <Datei> angeben.")
                      .arg(QDir::toNativeSeparators(file)));
    }
    if (!read.ok()) line(read.problem()); // repeated addresses, each checked once
    return std::move(read).value();
}

// The controllers of -Adressliste, of the window's plant list or of -Adresse a,b,c.
PlantList plantEntries(const Params& p) {
    if (p.Anlagenliste) return windowPlantList();
    if (!p.Adressliste.isEmpty()) {
        TrapStage stage("Textmodus: Adressliste lesen");
        return readAddressList(p.Adressliste);
    }
    PlantList entries;
    for (const QString& a : p.addresses())
        entries << PlantEntry{QString(), a, QString()};
    return entries;
}

// -Ausgabe for many controllers: a folder, made before the first controller loads.
void prepareOutputFolder(const Params& p) {
    if (p.Ausgabe.isEmpty()) return;
    TrapStage stage("Textmodus: Export");
    const QFileInfo given(p.Ausgabe);
    if (given.exists() && !given.isDir())
        ZELK_FAIL(QStringLiteral("-Ausgabe „%1“ ist eine Datei, kein Ordner.").arg(p.Ausgabe));
    if (!given.exists()) {
        const QString reason = makeFolder(p.Ausgabe, true);
        if (!reason.isEmpty())
            ZELK_FAIL(
                QStringLiteral("Der Ordner „%1“ kann nicht angelegt werden: %2").arg(p.Ausgabe, reason));
    }
}

FleetOptions plantOptions(const Params& p) {
    FleetOptions options;
    options.choices = {RinsePeriod::Day, TempRange::Day, p.MaxLog};
    if (p.Archiv) options.archive = ArchiveDestination::parse(*p.Archiv);
    // Only a controller's own report shows its versions.
    options.versions = !p.Ausgabe.isEmpty() && !p.Bericht.isEmpty();
    HygieneSettings checks;
    if (p.Grenzwert) checks.limit = *p.Grenzwert;
    checks.stagnationHours = p.Stagnation.value_or(kDefaultStagnationHours);
    options.settings = [checks](const QString&, const QString&) { return checks; };
    options.withSession = [&p](FleetLoad& load) { handleLoad(p, load); };
    return options;
}

// One controller's block: its head, the lines its load handed back, its failure.
void printBlock(const ControllerSummary& s, const QStringList& lines) {
    line(QString());
    line(s.entry.name.isEmpty() ? QStringLiteral("== %1 ==").arg(s.entry.address)
                                : QStringLiteral("== %1 (%2) ==").arg(s.entry.name, s.entry.address));
    QString block;
    for (const QString& l : lines)
        block += l + QLatin1Char('\n');
    printLines(stdout, block);
    if (s.status == FleetStatus::Error) {
        // The message and its hint, each on a line of its own.
        const QStringList parts = s.error.split(QLatin1Char('\n'));
        line(QStringLiteral("Fehler: ") + parts.first());
        for (int i = 1; i < parts.size(); ++i)
            line(parts[i]);
    }
    if (s.noteIsError) printLines(stderr, s.note + QLatin1Char('\n'));
}

// The exit code of a run over many controllers.
int plantExitCode(const Params& p, const FleetSummaries& list) {
    bool failed = false;
    for (const ControllerSummary& s : list)
        failed = failed || s.status == FleetStatus::Error || s.noteIsError;
    if (failed) return 1;
    // The overview checks every controller for stagnation (and the limit, when given), asked
    // for or not: what it shows is what -Streng judges.
    bool finding = false;
    for (const ControllerSummary& s : list)
        finding = finding || !s.stagnationFinding.isEmpty() || !s.limitFinding.isEmpty();
    return p.Streng && finding ? 3 : 0;
}

// Many controllers: each loaded as -Adresse loads one, at most four at once; their lines in
// the order given, then the overview, the collective report and the exit code of all.
int runPlant(const Params& p) {
    const PlantList entries = plantEntries(p);
    prepareOutputFolder(p);
    if (p.Bilder || !p.Bericht.isEmpty()) {
        // Once, before the workers paint with them.
        createPalette();
        loadLogo();
    }
    line(QStringLiteral("Lade %1 Steuerungen (hoechstens %2 zugleich) ...")
             .arg(entries.size())
             .arg(FleetOptions::kParallel));

    // Blocks in the order of the list, each as soon as those before it are done.
    std::vector<std::optional<std::pair<ControllerSummary, QStringList>>> ready(size_t(entries.size()));
    size_t next = 0;
    const FleetSummaries list = runFleet(
        entries, plantOptions(p), [&](int index, const ControllerSummary& s, const QStringList& lines) {
            ready[size_t(index)].emplace(s, lines);
            for (; next < ready.size() && ready[next]; ++next) {
                printBlock(ready[next]->first, ready[next]->second);
                ready[next].reset(); // only the summary stays
            }
        });

    printOverview(list);
    const QString collective =
        !p.Ausgabe.isEmpty() ? QDir(p.Ausgabe).filePath(QStringLiteral("sammelbericht.pdf")) : p.Bericht;
    if (!collective.isEmpty()) {
        TrapStage stage("Textmodus: Sammelbericht");
        const QDateTime created = QDateTime::currentDateTime();
        writeKeeping(collective, QStringLiteral("Sammelbericht"), created,
                     [&](const QString& path) { writeFleetReport(path, list, created); });
    }
    return plantExitCode(p, list);
}

} // namespace

int runTextMode(const Params& p) {
    if (!p.Datei.isEmpty()) return runFiles(p);
    if (!p.ArchivLaden.isEmpty()) return runArchive(p);
    if (p.Suchen) return runSearch(p);
    if (p.manyControllers()) return runPlant(p);
    return runController(p);
}

} // namespace zelk
