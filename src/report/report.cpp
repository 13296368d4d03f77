/*
 * Builds the hygiene report of one controller's session. gatherFacts runs the temperature-limit
 * and stagnation checks once into Facts, and build adds the sections in page order to a Builder:
 * header, results, coverage, key figures, charts, excursions, stagnation, errors, operator fields.
 * paintReport sets an A4 layout, computes the data digest and report number, and dates the
 * temperature labels in a copy of the session for the charts. It then paginates and paints each
 * page with its footer. dataDigest hashes the data in a length-prefixed form for the SHA-256 shown
 * on every page. labelTimes turns period labels into times by working back from an anchor;
 * reportPdf and writeReport wrap the painting as PDF/A and as a checked file write.
 */
#include "report/report.h"

#include "charts/logo.h"
#include "charts/palette.h"
#include "charts/tabs.h"
#include "core/errors.h"
#include "core/eval.h"
#include "core/numfmt.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <functional>
#include <numeric>

#include "report/layout.h"

namespace zelk {

using namespace reportlayout;

namespace {

// errorsSection lists at most this many error entries and gives only the count of the rest.
constexpr int kMaxErrors = 200;

QString germanNumber(double v) {
    return fmtGeneral(v, kGermanDecimalPoint);
}

QString dateTime(const QDateTime& t) {
    return t.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

QString rinsePeriodText(const QString& letter) {
    // A missing or unknown letter falls into the Day case through value_or. The last line calls
    // periodFromLetter again to tell a real day period from no letter at all.
    switch (periodFromLetter(letter).value_or(RinsePeriod::Day)) {
    case RinsePeriod::Hour:
        return QStringLiteral("Stunden (24 Std)");
    case RinsePeriod::Month:
        return QStringLiteral("Monate (12 Mon)");
    case RinsePeriod::Year:
        return QStringLiteral("Jahre (5 Jahre)");
    case RinsePeriod::Day:
        break;
    }
    return periodFromLetter(letter) ? QStringLiteral("Tage (30 Tage)") : QStringLiteral("nicht angegeben");
}

QString tempRangeText(const QString& letter) {
    // No range, or an unknown letter, gives "nicht angegeben"; All falls through to "Alles".
    const auto r = rangeFromLetter(letter);
    if (!r) return QStringLiteral("nicht angegeben");
    switch (*r) {
    case TempRange::Day:
        return QStringLiteral("24 Stunden");
    case TempRange::Week:
        return QStringLiteral("7 Tage");
    case TempRange::Month:
        return QStringLiteral("30 Tage");
    case TempRange::Year:
        return QStringLiteral("1 Jahr");
    case TempRange::All:
        break;
    }
    return QStringLiteral("Alles");
}

QString pauseEdge(Pause::Edge e) {
    switch (e) {
    case Pause::Rinse:
        return QStringLiteral("Spülung");

    case Pause::Retrieval:
        return QStringLiteral("Abruf");
    case Pause::LogStart:
        break;
    }
    return QStringLiteral("Log-Beginn");
}

bool isErrorEvent(const EventRecord& e) {
    // The category must equal "Fehler" as a whole, in any case.
    return e.Kat.compare(QStringLiteral("Fehler"), Qt::CaseInsensitive) == 0;
}

// ---- what the report covers -------------------------------------------------------------------

struct Span {
    QDateTime from, to;
    bool valid() const { return from.isValid() && to.isValid(); }
};

// From the first to the last label that has a date.
Span spanOf(const std::vector<QDateTime>& times) {
    // from is the first valid time in list order and to is the last valid one, not their minimum
    // and maximum. Invalid entries are skipped; if all are invalid, the Span stays invalid.
    Span s;
    for (const QDateTime& t : times)
        if (t.isValid()) {
            if (!s.from.isValid()) s.from = t;
            s.to = t;
        }
    return s;
}

QString spanText(const Span& s) {
    return s.valid() ? dateTime(s.from) + QStringLiteral(" – ") + dateTime(s.to) : QString();
}

struct LogSpan {
    Span span;
    int timed = 0, untimed = 0;
};

LogSpan logSpan(const LogRecord& log) {
    // Unlike spanOf, this takes the earliest and latest times, so the order of the log does not
    // matter. Events without a time are only counted.
    LogSpan l;
    for (const EventRecord& e : log.events) {
        if (!e.hasTime()) {
            ++l.untimed;
            continue;
        }
        ++l.timed;
        if (!l.span.from.isValid() || e.Zeit < l.span.from) l.span.from = e.Zeit;
        if (!l.span.to.isValid() || e.Zeit > l.span.to) l.span.to = e.Zeit;
    }
    return l;
}

// "Log vom 20.11.2026 08:00 bis 16.12.2026 07:10, 1000 Einträge".
QString logCoverText(const LogRecord& log, const LogSpan& l) {
    // Without any timed event, the text says so but still gives the number of entries.
    if (!l.span.valid())
        return QStringLiteral("Log ohne Einträge mit Zeit, %1 Einträge").arg(log.events.size());
    return QStringLiteral("Log vom %1 bis %2, %3 Einträge")
        .arg(dateTime(l.span.from), dateTime(l.span.to))
        .arg(log.events.size());
}

// ---- the result of each check -------------------------------------------------------------------

enum class Verdict { Kept, NotKept, NoStatement, NotChecked };

struct CheckRow {
    QString check, rule;
    // A row stays "nicht geprüft" unless a check sets its verdict.
    Verdict verdict = Verdict::NotChecked;
    QString detail;
};

QString verdictText(Verdict v) {
    switch (v) {
    case Verdict::Kept:
        return QStringLiteral("eingehalten");
    case Verdict::NotKept:
        return QStringLiteral("nicht eingehalten");
    case Verdict::NoStatement:
        return QStringLiteral("keine Aussage möglich");
    case Verdict::NotChecked:
        break;
    }
    return QStringLiteral("nicht geprüft");
}

QColor verdictColor(Verdict v) {
    switch (v) {
    case Verdict::Kept:
        return kOk;
    case Verdict::NotKept:
        return kWarn;
    case Verdict::NoStatement:
        return kNoStatement;
    case Verdict::NotChecked:
        break;
    }
    return Qt::black;
}

// "mindestens 10,0 °C, höchstens 20,0 °C".
QString boundsText(const TempLimit& limit) {
    // Only the bounds that are set appear; a limit with neither gives an empty string.
    QStringList b;
    if (const auto lo = limit.lower()) b << QStringLiteral("mindestens %1 °C").arg(formatOneDecimal(*lo));
    if (const auto hi = limit.upper()) b << QStringLiteral("höchstens %1 °C").arg(formatOneDecimal(*hi));
    return b.join(QStringLiteral(", "));
}

// The rule of a limit with its source and the measuring point it is meant for.
QString limitRule(const TempLimit& limit) {
    // Custom and None share the text of the operator's own range, which is built from the set
    // bounds.
    switch (limit.kind) {
    case LimitKind::Cold:
        return QStringLiteral("Kaltwasser höchstens 25 °C, an jeder Stelle der Kaltwasserleitung "
                              "(DIN 1988-200)");
    case LimitKind::Warm:
        return QStringLiteral("Zirkulationsrücklauf (Wiedereintritt in den Speicher) mindestens 55 °C "
                              "(DVGW W 551)");
    case LimitKind::Storage:
        return QStringLiteral("Speicheraustritt (Warmwasser am Austritt des Speichers) mindestens 60 °C "
                              "(DVGW W 551)");
    case LimitKind::Custom:
    case LimitKind::None:
        break;
    }
    return QStringLiteral("eigener Bereich: %1 (vom Betreiber festgelegt, keine Norm)")
        .arg(boundsText(limit));
}

QString stagnationRule(int hours) {
    // Only a 72-hour check shows the rule alone. Any other choice, for example 48, adds "hier
    // geprüft mit" and the text of that choice.
    QString rule = QStringLiteral("Wasseraustausch mindestens alle 72 h (VDI/DVGW 6023)");
    if (hours == 72) return rule;
    return rule + QStringLiteral("; hier geprüft mit %1").arg(stagnationChoiceText(hours));
}

// Computed once by gatherFacts and read by every section, so the results box, key figures and
// detail tables agree. errors points into the session's log events, so the session must outlive
// the Facts.
struct Facts {
    std::optional<LimitCheck> limit;
    bool means = false;
    StagnationCheck stag;
    std::vector<QDateTime> tempTimes;
    LogSpan log;
    Span rinse;
    QDateTime periodStart; // the oldest day the statistics show
    Span temps;
    // Labels without a year take it from this.
    QDateTime anchor;
    qint64 spacing = 0; // seconds between readings; 0 where unknown
    std::vector<const EventRecord*> errors;
};

// Order of cases: no active limit leaves "nicht geprüft". No temperature data, readings that are
// only means, or no valid reading each give "keine Aussage möglich". Only then does finding()
// decide between kept and not kept.
CheckRow limitRow(const ReportInput& in, const Facts& f) {
    const DataSet& d = in.session->data;
    const TempLimit& limit = in.settings.limit;
    CheckRow r;
    r.check = QStringLiteral("Temperatur");
    if (!limit.active()) {
        r.rule = QStringLiteral("kein Grenzwert gewählt");
        r.detail = QStringLiteral("keine Temperaturprüfung");
        return r;
    }
    r.rule = limitRule(limit);
    // The measuring point is added only when it is not blank, and it passes through shown() like
    // all outside text.
    if (!in.measuringPoint.trimmed().isEmpty())
        r.rule += QStringLiteral("\nMessstelle: ") + shown(in.measuringPoint);
    r.verdict = Verdict::NoStatement;
    if (!d.temp) {
        r.detail = QStringLiteral("keine Temperaturdaten geladen");
    } else if (!f.limit || f.limit->meansOnly) {
        r.detail = meansOnlyText();
    } else if (f.limit->valid == 0) {
        r.detail = QStringLiteral("keine gültigen Messwerte");
    } else {
        r.verdict = f.limit->finding() ? Verdict::NotKept : Verdict::Kept;
        r.detail = limitSummary(limit, *f.limit);
    }
    return r;
}

CheckRow stagnationRow(const ReportInput& in, const Facts& f) {
    const DataSet& d = in.session->data;
    const int hours = in.settings.stagnationHours;
    CheckRow r;
    r.check = QStringLiteral("Stagnation");
    r.rule = stagnationRule(hours);
    // The verdict stays "keine Aussage möglich" when no log is loaded, when the log has no timed
    // entries, or when the check itself gives no verdict.
    r.verdict = Verdict::NoStatement;
    if (!d.log) {
        r.detail = QStringLiteral("kein Log geladen – keine Aussage zur Stagnation");
        return r;
    }
    if (f.stag.logEmpty) {
        r.detail = QStringLiteral("keine Log-Einträge mit Zeit");
        return r;
    }
    if (!f.stag.noVerdict()) r.verdict = f.stag.finding() ? Verdict::NotKept : Verdict::Kept;
    if (f.stag.longest) {
        const Pause& p = *f.stag.longest;
        r.detail =
            (f.stag.rinses == 0 ? QStringLiteral("keine Spülung im Log, ") : QString()) +
            QStringLiteral("längste Pause %1 (%2)").arg(formatPause(p, hours), formatPauseSpan(p, hours));
        if (const QString note = silenceNote(p, hours); !note.isEmpty())
            r.detail += QStringLiteral(", ") + note;
    } else {
        r.detail = QStringLiteral("keine Spülung im Log");
    }
    // Every detail ends with what the log covers, since the check sees only the loaded entries.
    r.detail += QStringLiteral("; gilt nur für das geladene Log: ") + logCoverText(*d.log, f.log);
    return r;
}

// The log does not reach back to the start of the statistics: what to do about it.
QString shortLogNote(const ReportInput& in, const Facts& f) {
    // No note without a log, without timed entries or without a start of the statistics, nor when
    // the log reaches back at least to that start. The hint on loading more is left out for
    // archive data.
    if (!in.session->data.log || !f.log.span.valid() || !f.periodStart.isValid()) return QString();
    if (f.log.span.from <= f.periodStart) return QString();
    QString s =
        QStringLiteral("Das Log reicht nur bis %1 zurück, die Statistik bis %2: Pausen davor sind nicht "
                       "geprüft.")
            .arg(dateTime(f.log.span.from), dateTime(f.periodStart));
    if (in.archivePeriod.isEmpty())
        s += QStringLiteral(" Mehr Einträge laden: „max. Einträge laden“ im Fenster, -MaxLog im Textmodus.");
    return s;
}

void resultBox(Builder& b, const std::vector<CheckRow>& rows) {
    b.heading(QStringLiteral("Ergebnis der Prüfungen"));
    const std::vector<double> w{0.15, 0.47, 0.38};
    b.row({QStringLiteral("Prüfung"), QStringLiteral("Regel und Quelle"), QStringLiteral("Ergebnis")}, w,
          true);
    for (const CheckRow& r : rows) {
        const QColor c = verdictColor(r.verdict);
        // Only the result column takes the verdict's color.
        b.row({r.check, r.rule, verdictText(r.verdict) + QStringLiteral(" – ") + r.detail}, w, false,
              Qt::black, {Qt::black, Qt::black, c});
    }
}

// What the checks found, once for every place that shows it.
Facts gatherFacts(const ReportInput& in) {
    // Every check runs once here. The log span must be known before labels are dated, because it
    // can supply the anchor.
    const DataSet& d = in.session->data;
    const HygieneSettings& set = in.settings;
    Facts f;
    f.spacing = d.temp ? readingSpacing(*d.temp).value_or(0) : 0;
    f.means = d.temp && valuesAreMeans(*d.temp);
    if (d.temp && set.limit.active()) f.limit = checkTempLimit(*d.temp, set.limit);
    if (d.log) f.stag = checkStagnation(*d.log, set.rinsePattern, set.stagnationHours, in.retrieval);
    if (d.log) f.log = logSpan(*d.log);
    // Labels without a year take it from the retrieval, else from the newest log entry.
    f.anchor = in.retrieval.isValid() ? in.retrieval : f.log.span.to;
    if (d.temp) f.tempTimes = labelTimes(d.temp->labels, f.anchor);
    if (d.spuel) f.rinse = spanOf(labelTimes(d.spuel->labels, f.anchor));
    // The newest period runs up to the retrieval.
    if (f.rinse.valid() && in.retrieval.isValid() && in.retrieval > f.rinse.to) f.rinse.to = in.retrieval;
    f.temps = spanOf(f.tempTimes);
    // periodStart is the earlier of the two starts: rinse statistics from day 1 and temperatures
    // from day 5 give day 1. An invalid start is ignored.
    for (const QDateTime& t : {f.rinse.from, f.temps.from})
        if (t.isValid() && (!f.periodStart.isValid() || t < f.periodStart)) f.periodStart = t;
    if (d.log)
        for (const EventRecord& e : d.log->events)
            if (isErrorEvent(e)) f.errors.push_back(&e);
    return f;
}

void headerSection(Builder& b, const ReportInput& in, const QDateTime& created, const QString& digest) {
    const Session& s = *in.session;
    const bool fromArchive = !in.archivePeriod.isEmpty();
    const HygieneSettings& set = in.settings;
    // The title's subtitle passes through shownLine inside Builder::title, so the raw name is
    // passed here.
    b.title(QStringLiteral("Hygienebericht Trinkwasser"),
            s.name.isEmpty() ? QStringLiteral("(ohne Namen)") : s.name);
    b.space(6);
    const std::vector<double> two{0.30, 0.70};
    // A blank value shows as a dash; any other value passes through shown().
    const auto orDash = [](const QString& t) {
        return t.trimmed().isEmpty() ? QStringLiteral("–") : shown(t);
    };
    b.row({QStringLiteral("Steuerung"), orDash(s.name)}, two);
    b.row({QStringLiteral("Standort"), orDash(in.location)}, two);
    b.row({QStringLiteral("Betreiber / Gebäude"), orDash(in.operatorText)}, two);
    b.row({QStringLiteral("Messstelle"), orDash(in.measuringPoint)}, two);
    b.row({QStringLiteral("Adresse"), orDash(s.host)}, two);
    if (fromArchive) b.row({QStringLiteral("Quelle"), QStringLiteral("Archiv, ") + in.archivePeriod}, two);
    if (!in.web.isEmpty()) b.row({QStringLiteral("Web-Version"), shown(in.web)}, two);
    if (!in.firmware.isEmpty()) b.row({QStringLiteral("Firmware"), shown(in.firmware)}, two);
    if (!fromArchive)
        b.row({QStringLiteral("Zeitpunkt des Abrufs"),
               in.retrieval.isValid() ? dateTime(in.retrieval)
                                      : QStringLiteral("unbekannt (aus Dateien geladen)")},
              two);
    b.row({QStringLiteral("Berichtsnummer"), reportNumber(created, digest)}, two);
    b.row({QStringLiteral("Bericht erstellt"),
           dateTime(created) + QStringLiteral(" mit Zelk-Statistik ") + QStringLiteral(ZELK_VERSION)},
          two);
    QStringList used;
    used << QStringLiteral("Grenzwert: ") + limitChoiceText(set.limit.kind) +
                (set.limit.kind == LimitKind::Custom ? QStringLiteral(" (%1)").arg(boundsText(set.limit))
                                                     : QString());
    used << QStringLiteral("Stagnation: %1").arg(stagnationChoiceText(set.stagnationHours));
    used << QStringLiteral("Spülmuster: „%1“").arg(shown(set.rinsePattern));
    // A negative maxLog stands for no limit and shows as a dash.
    used << (in.maxLog >= 0 ? QStringLiteral("Log-Grenze: %1 Einträge").arg(in.maxLog)
                            : QStringLiteral("Log-Grenze: –"));
    b.row({QStringLiteral("Einstellungen"), used.join(QStringLiteral("; "))}, two);
    b.row({QStringLiteral("SHA-256 der Daten"), digest}, two);
    // The warning appears only for data loaded from files: no host and no archive.
    if (s.host.isEmpty() && !fromArchive) {
        b.space(4);
        b.paragraph(
            QStringLiteral("Hinweis: Diese Daten wurden aus Dateien geladen, ohne Verbindung zu einer "
                           "Steuerung. Ob sie vollständig und unverändert sind, zeigt dieser Bericht nicht."),
            9.5, true, kWarn);
    }
}

// One result per check, with its rule.
void resultsSection(Builder& b, const ReportInput& in, const Facts& f) {
    resultBox(b, {limitRow(in, f), stagnationRow(in, f)});
    b.space(4);
    if (const QString note = shortLogNote(in, f); !note.isEmpty()) b.paragraph(note, 9, false, kWarn);
    b.paragraph(legionellaNote(), 9, true);
    b.paragraph(stagnationNote(), 8.5);
    // Gaps are listed only for archive data, each in the warning color.
    if (!in.archivePeriod.isEmpty()) {
        // What the archive cannot show, the report must not pass over.
        b.heading(QStringLiteral("Lücken im Archiv"));
        if (in.archiveGaps.isEmpty())
            b.paragraph(QStringLiteral("Keine: Das Archiv kennt in diesem Zeitraum keine Lücke."));
        for (const QString& gap : in.archiveGaps)
            b.paragraph(gap, 9.5, false, kWarn);
    }
}

// First and last label of a period whose labels carry no year.
QString labelSpanText(const QStringList& labels) {
    // labels must not be empty; both callers check that first.
    return QStringLiteral(": ") + shown(labels.first()) + QStringLiteral(" – ") + shown(labels.last()) +
           QStringLiteral(" (ohne Jahresangabe in den Daten)");
}

void temperatureCoverage(Builder& b, const TempRecord& temp, const Facts& f, const std::vector<double>& cov) {
    QString t = tempRangeText(temp.range);
    if (f.temps.valid())
        t += QStringLiteral(": ") + spanText(f.temps);
    else if (!temp.labels.isEmpty())
        t += labelSpanText(temp.labels);
    b.row({QStringLiteral("Temperaturen"), t}, cov);
    // Values that are not temperature readings count as missing. 100 values with 4 absent give "96
    // von 100 Werten vorhanden, 4 fehlen", in the warning color with the chart remark.
    const int n = int(temp.values.size());
    int present = 0;
    for (double v : temp.values)
        if (isTemperatureReading(v)) ++present;
    const QString missing =
        QStringLiteral("%1 von %2 Werten vorhanden, %3 fehlen").arg(present).arg(n).arg(n - present);
    b.row({QStringLiteral("Messwerte"),
           missing + (n > present ? QStringLiteral(" (im Diagramm grau hinterlegt)") : QString())},
          cov, false, n > present ? kWarn : QColor(Qt::black));
    b.row({QStringLiteral("Messabstand"),
           f.spacing > 0 ? formatDuration(f.spacing)
                         : QStringLiteral("unbekannt (Beschriftungen ohne lesbare Zeit)")},
          cov);
    // The first case that applies is chosen: hourly values behind daily means, then daily means
    // with minimum and maximum, then means per spacing, else single readings. Only plain means are
    // shown in the "no statement" color.
    b.row({QStringLiteral("Art der Werte"),
           !temp.hourValues.empty()
               ? QStringLiteral("Tagesmittel aus dem Archiv; der Grenzwert ist an den %1 Stundenwerten "
                                "dahinter geprüft")
                     .arg(temp.hourValues.size())
           : !temp.mins.empty()
               ? QStringLiteral("Tagesmittel aus dem Archiv (mit kleinstem und größtem Wert des Tages)")
           : f.means ? QStringLiteral("Mittelwerte je %1").arg(formatDuration(f.spacing))
                     : QStringLiteral("Einzelwerte (je ein Messwert)")},
          cov, false, f.means && temp.hourValues.empty() ? kNoStatement : QColor(Qt::black));
}

// What the report covers, and how complete it is.
void coverageSection(Builder& b, const ReportInput& in, const Facts& f) {
    // Each source gets a row even when it is not loaded, so the reader sees what is absent.
    const DataSet& d = in.session->data;
    b.heading(QStringLiteral("Zeitraum und Vollständigkeit"));
    const std::vector<double> cov{0.30, 0.70};
    if (d.spuel) {
        QString t = rinsePeriodText(d.spuel->mode);
        if (f.rinse.valid())
            t += QStringLiteral(": ") + spanText(f.rinse);
        else if (!d.spuel->labels.isEmpty())
            t += labelSpanText(d.spuel->labels);
        b.row({QStringLiteral("Spülstatistik"), t}, cov);
    } else {
        b.row({QStringLiteral("Spülstatistik"), QStringLiteral("nicht geladen")}, cov);
    }
    if (d.temp)
        temperatureCoverage(b, *d.temp, f, cov);
    else
        b.row({QStringLiteral("Temperaturen"), QStringLiteral("nicht geladen")}, cov);
    if (d.log) {
        b.row({QStringLiteral("Log"), logCoverText(*d.log, f.log)}, cov);
        // The limit row appears when the loaded events reach maxLog, since older entries may then
        // be missing. maxLog 0 or below never shows it.
        if (in.maxLog > 0 && int(d.log->events.size()) >= in.maxLog)
            b.row({QStringLiteral("Log-Grenze"),
                   QStringLiteral("erreicht (%1 Einträge): ältere Einträge wurden nicht geladen")
                       .arg(in.maxLog)},
                  cov, false, kWarn);
        b.row({QStringLiteral("Ereignisse ohne Zeitangabe"),
               f.log.untimed ? QStringLiteral("%1 (zählen in keiner Pause)").arg(f.log.untimed)
                             : QStringLiteral("keine")},
              cov, false, f.log.untimed ? kWarn : QColor(Qt::black));
    } else {
        b.row({QStringLiteral("Log"), QStringLiteral("nicht geladen")}, cov);
    }
    // A negative skippedRows hides the row.
    if (in.skippedRows >= 0)
        b.row({QStringLiteral("Beim Import übersprungen"),
               in.skippedRows ? QStringLiteral("%1 Zeilen (nicht lesbar)").arg(in.skippedRows)
                              : QStringLiteral("keine Zeilen")},
              cov, false, in.skippedRows ? kWarn : QColor(Qt::black));
}

void keyFiguresSection(Builder& b, const ReportInput& in, const Facts& f) {
    const DataSet& d = in.session->data;
    const HygieneSettings& set = in.settings;
    b.heading(QStringLiteral("Kennzahlen"));
    const std::vector<double> kv{0.36, 0.64};
    b.row({QStringLiteral("Kennzahl"), QStringLiteral("Wert")}, kv, true);
    if (d.spuel) {
        // Counts and seconds are summed over every period of the rinse statistics.
        const double count = std::accumulate(d.spuel->counts.begin(), d.spuel->counts.end(), 0.0);
        const double secs = std::accumulate(d.spuel->secs.begin(), d.spuel->secs.end(), 0.0);
        b.row({QStringLiteral("Spülungen im Zeitraum"), germanNumber(count)}, kv);
        b.row({QStringLiteral("Spüldauer im Zeitraum"),
               QStringLiteral("%1 s (%2)").arg(germanNumber(secs), formatDuration(qint64(secs)))},
              kv);
    } else {
        b.row({QStringLiteral("Spülungen im Zeitraum"), QStringLiteral("keine Spülstatistik geladen")}, kv);
    }
    const auto ts = d.temp ? getTempStats(*d.temp) : std::nullopt;
    b.row({QStringLiteral("Temperatur"),
           ts ? QStringLiteral("min %1 °C, max %2 °C, Mittel %3 °C (%4 Werte)")
                    .arg(formatReading(ts->min, set.limit), formatReading(ts->max, set.limit),
                         formatOneDecimal(ts->avg))
                    .arg(ts->n)
              : QStringLiteral("keine gültigen Messwerte")},
          kv);
    const bool limitFinding = f.limit && f.limit->finding();
    b.row({QStringLiteral("Grenzwert"), f.limit ? limitChoiceText(set.limit.kind) + QStringLiteral(" – ") +
                                                      limitSummary(set.limit, *f.limit)
                                                : limitChoiceText(set.limit.kind)},
          kv, false, limitFinding ? kWarn : QColor(Qt::black));
    b.row({QStringLiteral("Überschreitungen"), f.limit && !f.limit->meansOnly
                                                   ? QStringLiteral("%1 Phase(n)").arg(f.limit->runs.size())
                                                   : QStringLiteral("–")},
          kv, false, limitFinding ? kWarn : QColor(Qt::black));
    // The stagnation row reuses the detail of the results box, so both texts are the same.
    b.row({QStringLiteral("Stagnation"), stagnationRow(in, f).detail}, kv, false,
          f.stag.finding() ? kWarn : QColor(Qt::black));
    b.row({QStringLiteral("Pausen über dem Grenzwert"), QString::number(f.stag.over.size())}, kv, false,
          f.stag.over.empty() ? QColor(Qt::black) : kWarn);
    // Each lies inside a pause over the limit: part of that finding.
    b.row({QStringLiteral("Zeiträume ohne Log-Einträge"),
           f.stag.silences.empty()
               ? QStringLiteral("keine über %1").arg(stagnationChoiceText(set.stagnationHours))
               : QStringLiteral("%1 über %2 (in Pausen, die ganz zählen)")
                     .arg(f.stag.silences.size())
                     .arg(stagnationChoiceText(set.stagnationHours))},
          kv, false, f.stag.silences.empty() ? QColor(Qt::black) : kWarn);
    b.row({QStringLiteral("Log-Einträge"), d.log ? QStringLiteral("%1 geladen").arg(d.log->events.size())
                                                 : QStringLiteral("kein Log geladen")},
          kv);
    b.row({QStringLiteral("Einträge der Kategorie „Fehler“"), QString::number(f.errors.size())}, kv);
}

// Charts, as the window draws them; they fill the pages where they fit.
void chartsSection(Builder& b, const ReportInput& in, const Session& shownSession) {
    // shownSession is the copy with dated labels. The report's settings and retrieval time go into
    // the chart choices, so the charts draw the same limit and pauses as the checks.
    const DataSet& d = in.session->data;
    // The heading floats, so it waits together with the charts instead of standing alone above the
    // text that fills the page.
    b.heading(QStringLiteral("Diagramme"), true);
    // The charts show the report's checks: the limit line, the days of long pauses.
    ChartChoices charts = in.charts;
    charts.hygiene = in.settings;
    charts.retrieval = in.retrieval;
    b.chart(Tab::Rinse, shownSession, charts);
    b.chart(Tab::Temperature, shownSession, charts);
    b.chart(Tab::Log, shownSession, charts);
    if (d.temp && std::any_of(d.temp->values.begin(), d.temp->values.end(),
                              [](double v) { return !isTemperatureReading(v); }))
        b.paragraph(
            QStringLiteral("Grau hinterlegt im Temperaturverlauf: keine Messung (fehlender Messwert)."), 8.5);
}

void excursionsSection(Builder& b, const ReportInput& in, const Facts& f) {
    const DataSet& d = in.session->data;
    const TempLimit& limit = in.settings.limit;
    b.heading(QStringLiteral("Überschreitungen des Grenzwerts"));
    // For hourly readings behind daily means, the index names a day, so the hour's own label is
    // dated. Otherwise the index is looked up in tempTimes. A label that cannot be dated is shown
    // as it stands, marked "(ohne Datum)".
    auto readingTime = [&](int i, const QString& label) {
        // Behind daily means the run's indexes are days; its labels name the hours.
        if (f.limit && f.limit->onHourlyReadings) {
            const std::vector<QDateTime> t = labelTimes({label}, f.anchor);
            if (t.front().isValid()) return dateTime(t.front());
        } else if (size_t(i) < f.tempTimes.size() && f.tempTimes[size_t(i)].isValid()) {
            return dateTime(f.tempTimes[size_t(i)]);
        }
        return shown(label) + QStringLiteral(" (ohne Datum)");
    };
    // Cases in order: no limit, no data, readings that are only means, no excursion, and only then
    // the table of runs.
    if (!limit.active()) {
        b.paragraph(d.temp ? QStringLiteral("Kein Grenzwert gewählt.")
                           : QStringLiteral("Keine Temperaturdaten geladen."));
    } else if (!d.temp) {
        b.paragraph(QStringLiteral("Keine Temperaturdaten geladen."));
    } else if (!f.limit || f.limit->meansOnly) {
        b.paragraph(meansOnlyText() + QLatin1Char('.'), 9.5, false, kNoStatement);
    } else if (f.limit->runs.empty()) {
        b.paragraph(limitSummary(limit, *f.limit) + QStringLiteral(" – keine Überschreitung."));
    } else {
        b.paragraph(limitChoiceText(limit.kind) + QStringLiteral(": ") + limitSummary(limit, *f.limit), 9.5,
                    false, kWarn);
        const std::vector<double> w{0.07, 0.25, 0.25, 0.11, 0.14, 0.18};
        b.row({QStringLiteral("Nr."), QStringLiteral("Beginn"), QStringLiteral("Ende"),
               QStringLiteral("Werte"), QStringLiteral("Extremwert"), QStringLiteral("Dauer")},
              w, true);
        int n = 0;
        for (const Excursion& r : f.limit->runs)
            b.row({QString::number(++n), readingTime(r.first, r.startLabel), readingTime(r.last, r.endLabel),
                   QString::number(r.count), formatReading(r.extreme, limit) + QStringLiteral(" °C"),
                   r.durationSecs ? formatDuration(*r.durationSecs) : QStringLiteral("unbekannt")},
                  w, false, kWarn);
    }
}

QString rinseRuleText(const HygieneSettings& set, const StagnationCheck& stag) {
    // The default pattern gets a plain sentence; any other pattern is quoted through shown(). The
    // counts of rinses and log lines are added only when a log with timed entries was checked.
    QString rinseRule =
        set.rinsePattern.compare(defaultRinsePattern(), Qt::CaseInsensitive) == 0
            ? QStringLiteral(
                  "Als Spülung zählen Log-Einträge der Kategorie „Spülung“ (Groß-/Kleinschreibung egal).")
            : QStringLiteral("Als Spülung zählen Log-Einträge, deren Kategorie zum Muster „%1“ passt.")
                  .arg(shown(set.rinsePattern));
    rinseRule += QStringLiteral(" Eine Spülung und ihre Zeile „Dauer“ sind eine Spülung");
    if (stag.logLoaded && !stag.logEmpty)
        rinseRule +=
            QStringLiteral(": im Log %1 Spülungen in %2 Zeilen. Das Log-Diagramm zählt bei „Spülung“ die "
                           "Zeilen; „Spülungen im Zeitraum“ kommt aus der Spülstatistik der Steuerung, "
                           "über deren eigenen Zeitraum.")
                .arg(stag.rinses)
                .arg(stag.rinseEntries);
    else
        rinseRule += QLatin1Char('.');
    return rinseRule;
}

void stagnationSection(Builder& b, const ReportInput& in, const Facts& f) {
    const int hours = in.settings.stagnationHours;
    b.heading(QStringLiteral("Stagnation (%1)").arg(stagnationChoiceText(hours)));
    b.paragraph(stagnationRow(in, f).detail, 9.5, false, f.stag.finding() ? kWarn : QColor(Qt::black));
    b.paragraph(rinseRuleText(in.settings, f.stag), 8.5);
    const std::vector<double> pw{0.07, 0.30, 0.30, 0.33};
    if (!f.stag.over.empty()) {
        b.row({QStringLiteral("Nr."), QStringLiteral("Von"), QStringLiteral("Bis"), QStringLiteral("Dauer")},
              pw, true);
        int n = 0;
        for (const Pause& p : f.stag.over) {
            // Seconds are shown only where pauseNeedsSeconds asks for them. Each end names what
            // bounds the pause: a rinse, the retrieval or the start of the log.
            const bool seconds = pauseNeedsSeconds(p, hours);
            const QString note = silenceNote(p, hours);
            b.row({QString::number(++n),
                   formatPauseTime(p.from, seconds) + QStringLiteral(" (") + pauseEdge(p.fromEdge) +
                       QLatin1Char(')'),
                   formatPauseTime(p.to, seconds) + QStringLiteral(" (") + pauseEdge(p.toEdge) +
                       QLatin1Char(')'),
                   formatPause(p, hours) + (note.isEmpty() ? QString() : QStringLiteral(", ") + note)},
                  pw, false, kWarn);
        }
    }
    b.space(4);
    b.paragraph(
        QStringLiteral("Zeiträume ohne Log-Einträge über %1 (die Steuerung war womöglich aus; das Wasser "
                       "stand trotzdem: die Pause, in der sie liegen, zählt ganz):")
            .arg(stagnationChoiceText(hours)),
        9.5, true);
    if (f.stag.silences.empty()) {
        b.paragraph(QStringLiteral("keine"));
        return;
    }
    b.row({QStringLiteral("Nr."), QStringLiteral("Von"), QStringLiteral("Bis"), QStringLiteral("Dauer")}, pw,
          true);
    int n = 0;
    // A silence that runs up to the retrieval is marked "(Abruf)".
    for (const LogSilence& p : f.stag.silences)
        b.row({QString::number(++n), dateTime(p.from),
               dateTime(p.to) + (p.toRetrieval ? QStringLiteral(" (Abruf)") : QString()),
               formatDuration(p.secs()) + QStringLiteral(" – keine Log-Einträge")},
              pw, false, kWarn);
}

// Errors, newest first
void errorsSection(Builder& b, const ReportInput& in, const Facts& f) {
    b.heading(QStringLiteral("Fehlermeldungen (Kategorie „Fehler“)"));
    if (f.errors.empty()) {
        b.paragraph(in.session->data.log ? QStringLiteral("Keine Einträge.")
                                         : QStringLiteral("Kein Log geladen."));
        return;
    }
    const std::vector<double> ew{0.25, 0.75};
    b.row({QStringLiteral("Zeit"), QStringLiteral("Meldung")}, ew, true);
    // The first kMaxErrors entries are listed in the order of f.errors. With 250 errors, 200 rows
    // appear, followed by "… und 50 ältere Einträge".
    const size_t listed = std::min(f.errors.size(), size_t(kMaxErrors));
    for (size_t i = 0; i < listed; ++i)
        b.row({shown(f.errors[i]->ZeitText), shown(f.errors[i]->Text)}, ew);
    if (f.errors.size() > listed)
        b.paragraph(
            QStringLiteral("… und %1 ältere Einträge der Kategorie „Fehler“ (hier nicht aufgeführt). Alle "
                           "Einträge enthält die CSV-Datei des Logs: „Daten als CSV...“ auf der "
                           "Registerkarte „Logstatistik“ (Filter „Fehler“) oder -Ausgabe im Textmodus "
                           "(logfile.csv).")
                .arg(f.errors.size() - listed));
}

void build(Builder& b, const ReportInput& in, const Session& shownSession, const QDateTime& created,
           const QString& digest) {
    // The order of the calls is the order of the report; the Facts are shared by all sections.
    const Facts f = gatherFacts(in);
    headerSection(b, in, created, digest);
    resultsSection(b, in, f);
    coverageSection(b, in, f);
    keyFiguresSection(b, in, f);
    chartsSection(b, in, shownSession);
    excursionsSection(b, in, f);
    stagnationSection(b, in, f);
    errorsSection(b, in, f);
    // For the operator
    b.space(kGap * 2);
    b.operatorFields();
}

void addText(QCryptographicHash& h, const QString& s) {
    // The byte length before each text fixes the boundaries: "ab" then "c" hashes as "2:ab1:c",
    // and "a" then "bc" as "1:a2:bc".
    const QByteArray b = s.toUtf8();
    h.addData(QByteArray::number(b.size()) + ':');
    h.addData(b);
}

void addNumbers(QCryptographicHash& h, const std::vector<double>& values) {
    // The count comes first. Seventeen significant digits round-trip any double, so equal numbers
    // give equal text.
    addText(h, QString::number(values.size()));
    for (double v : values)
        h.addData(QByteArray::number(v, 'g', 17) + ';');
}

// Absent readings are one thing however they were stored (-127, null in a session file).
void addReadings(QCryptographicHash& h, const std::vector<double>& values) {
    // The count comes first; each absent reading adds "-;" in place of its value.
    addText(h, QString::number(values.size()));
    for (double v : values)
        h.addData(isTemperatureReading(v) ? QByteArray::number(v, 'g', 17) + ';' : QByteArrayLiteral("-;"));
}

} // namespace

// A version tag starts the hash, and each section is tagged, so sessions with different parts
// loaded cannot give the same input. Any change to the order or to the formatting changes every
// digest. The result is the SHA-256 as 64 lowercase hex digits.
QString dataDigest(const Session& s) {
    QCryptographicHash h(QCryptographicHash::Sha256);
    addText(h, QStringLiteral("zelk-daten-1"));
    addText(h, s.name);
    addText(h, s.host);
    const DataSet& d = s.data;
    if (d.spuel) {
        addText(h, QStringLiteral("spuel"));
        addText(h, d.spuel->mode);
        for (const QString& l : d.spuel->labels)
            addText(h, l);
        addNumbers(h, d.spuel->counts);
        addNumbers(h, d.spuel->secs);
        addText(h, QStringLiteral("%1/%2").arg(d.spuel->total).arg(d.spuel->max));
    }
    if (d.temp) {
        addText(h, QStringLiteral("temp"));
        addText(h, d.temp->range);
        for (const QString& l : d.temp->labels)
            addText(h, l);
        addReadings(h, d.temp->values);
        addReadings(h, d.temp->mins);
        addReadings(h, d.temp->maxs);
        addText(h, QStringLiteral("%1/%2").arg(d.temp->total).arg(d.temp->max));
    }
    if (d.log) {
        addText(h, QStringLiteral("log"));
        addText(h, QStringLiteral("%1/%2/%3").arg(d.log->aktiv).arg(d.log->total).arg(d.log->events.size()));
        for (const EventRecord& e : d.log->events) {
            addText(h, e.ZeitText);
            addText(h, e.Text);
        }
    }
    return QString::fromLatin1(h.result().toHex());
}

QString reportNumber(const QDateTime& created, const QString& digest) {
    // The creation time to the second, then the first 8 hex digits of the digest in capitals.
    return created.toString(QStringLiteral("yyyyMMdd-HHmmss-")) + digest.left(8).toUpper();
}

// Labels are read from newest to oldest. cursor holds the last time found, so each older label is
// placed no later than the one after it. Clock-only labels take the cursor's date, or the day
// before if that would be later. Labels with no year take the newest fitting year, up to 8 years
// back. Month and year labels start at the first day, at midnight. Unreadable labels stay invalid
// and leave the cursor as it is.
std::vector<QDateTime> labelTimes(const QStringList& labels, const QDateTime& anchor) {
    static const QRegularExpression timeRe(QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2}))?$"));
    static const QRegularExpression dateRe(
        QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})?(?:\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
    static const QRegularExpression monthRe(QStringLiteral("^(\\d{1,2})\\.(\\d{4})$"));
    static const QRegularExpression yearRe(QStringLiteral("^(\\d{4})$"));
    // Times are built in the anchor's time spec so they compare correctly with it, and in UTC when
    // there is no anchor.
    const Qt::TimeSpec spec = anchor.isValid() ? anchor.timeSpec() : Qt::UTC;
    std::vector<QDateTime> out(size_t(labels.size()));
    QDateTime cursor = anchor; // the newest time the next older label can have
    for (qsizetype i = labels.size() - 1; i >= 0; --i) {
        const QString t = labels.at(i).trimmed();
        QDateTime at;
        if (const auto m = timeRe.match(t); m.hasMatch()) {
            const QTime clock(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
            if (cursor.isValid() && clock.isValid()) {
                at = QDateTime(cursor.date(), clock, spec);
                // Anchor at 10:00 and labels 08:00, 09:00, 23:00: 23:00 today would be later, so
                // it goes to the day before. 09:00 and 08:00 then fall on that day, as the cursor
                // moved there.
                if (at > cursor) at = QDateTime(cursor.date().addDays(-1), clock, spec);
            }
        } else if (const auto m = dateRe.match(t); m.hasMatch()) {
            const int day = m.captured(1).toInt(), month = m.captured(2).toInt();
            const QTime clock = m.captured(4).isEmpty() ? QTime(0, 0)
                                                        : QTime(m.captured(4).toInt(), m.captured(5).toInt(),
                                                                m.captured(6).toInt());
            if (!m.captured(3).isEmpty()) {
                // A date with its year is taken as it stands, without a check against the cursor.
                at = QDateTime(QDate(m.captured(3).toInt(), month, day), clock, spec);
            } else if (cursor.isValid()) {
                // The newest year that puts the label no later than the one after it.
                for (int year = cursor.date().year(); year >= cursor.date().year() - 8 && !at.isValid();
                     --year) {
                    const QDateTime c(QDate(year, month, day), clock, spec);
                    if (c.isValid() && c <= cursor) at = c;
                }
            }
            // A clock that is out of range voids the whole date, even one with a year.
            if (!clock.isValid()) at = QDateTime();
        } else if (const auto m = monthRe.match(t); m.hasMatch()) {
            at = QDateTime(QDate(m.captured(2).toInt(), m.captured(1).toInt(), 1), QTime(0, 0), spec);
        } else if (const auto m = yearRe.match(t); m.hasMatch()) {
            at = QDateTime(QDate(m.captured(1).toInt(), 1, 1), QTime(0, 0), spec);
        }
        if (!at.isValid()) continue;
        out[size_t(i)] = at;
        cursor = at;
    }
    return out;
}

QString freeReportPath(const QString& path, const QDateTime& created) {
    // A free path is returned unchanged. Otherwise the creation time is put before the suffix, and
    // then _2, _3 and so on until a name is free; for example "bericht.pdf" becomes
    // "bericht_<time>.pdf", then "bericht_<time>_2.pdf".
    if (!QFileInfo::exists(path)) return path;
    const QFileInfo fi(path);
    const QString suffix = fi.suffix().isEmpty() ? QString() : QLatin1Char('.') + fi.suffix();
    const QString base = fi.dir().filePath(fi.completeBaseName() + QLatin1Char('_') +
                                           created.toString(QStringLiteral("yyyyMMdd_HHmmss")));
    QString candidate = base + suffix;
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = base + QStringLiteral("_%1").arg(n) + suffix;
    return candidate;
}

int paintReport(QPagedPaintDevice& device, const ReportInput& in) {
    if (!in.session) ZELK_FAIL(QStringLiteral("Für den Bericht sind keine Daten geladen."));
    // Margins in millimetres: left 18, top 15, right 15, bottom 12. The device's width and height
    // are then the printable area.
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(18, 15, 15, 12), QPageLayout::Millimeter));
    const double dpi = device.logicalDpiX();
    const double unit = dpi / 72.0; // device pixels per point
    // unit converts points to device pixels: at 600 dpi it is about 8.33, and the 177 mm printable
    // width gives about 501.7 points. The bottom kFooterH points of each page are kept for the
    // footer.
    const double pageW = device.width() / unit;
    const double pageH = device.height() / unit;
    const double bodyH = pageH - kFooterH;
    const QDateTime created = in.created.isValid() ? in.created : QDateTime::currentDateTime();
    // The logo must be loaded before build, because title measures its size.
    if (logoImg().isNull()) loadLogo();
    // The digest and the number come from the session as given, not from the copy the charts draw.
    const QString digest = dataDigest(*in.session);
    const QString number = reportNumber(created, digest);

    // The charts draw a copy: the name as the report shows names, the temperatures with dates.
    Session charted = *in.session;
    // The name is cut to 300 characters before shown(), so the chart header gets the same isolated
    // text as the report.
    charted.name = shown(in.session->name.left(300));
    if (charted.data.temp) {
        // The anchor follows the rule of gatherFacts (the retrieval, else the newest log time), so
        // the charts date labels as the tables do.
        const QDateTime anchor = in.retrieval.isValid() ? in.retrieval
                                 : charted.data.log     ? logSpan(*charted.data.log).span.to
                                                        : QDateTime();
        const std::vector<QDateTime> times = labelTimes(charted.data.temp->labels, anchor);
        // If every dated label falls at midnight, the labels are days and show the date alone.
        // Labels that cannot be dated keep their text.
        const bool daily = std::all_of(times.begin(), times.end(), [](const QDateTime& t) {
            return !t.isValid() || t.time() == QTime(0, 0);
        });
        for (size_t i = 0; i < times.size(); ++i)
            if (times[i].isValid())
                charted.data.temp->labels[qsizetype(i)] = times[i].toString(
                    daily ? QStringLiteral("dd.MM.yyyy") : QStringLiteral("dd.MM.yyyy HH:mm"));
    }

    Builder b(&device, pageW);
    build(b, in, charted, created, digest);
    const auto pages = paginate(b.blocks(), bodyH);

    QPainter p;
    if (!p.begin(&device))
        ZELK_FAIL(QStringLiteral("Der Bericht kann nicht gezeichnet werden (Ausgabegerät nicht bereit)."));
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // Pagination has run, so the page count is known for "Seite n von m" on every page.
    const int total = int(pages.size());
    QFont footFont = b.font(8);
    // The name in the footer is limited to 30 % of the width and measured once for all pages.
    const QString footName = shownLine(in.session->name, footFont, &device, pageW * 0.3);
    for (int n = 0; n < total; ++n) {
        if (n > 0) device.newPage();
        // The transform is reset and scaled again on each page, so every page starts at the origin
        // in points.
        p.resetTransform();
        p.scale(unit, unit);
        for (const auto& [bl, top] : pages[size_t(n)])
            bl->paint(p, QRectF(0, top, pageW, bl->h));
        Footer foot;
        foot.left = QStringLiteral("Hygienebericht Nr. %1 – ").arg(number) + footName +
                    QStringLiteral(" – ") + dateTime(created);
        foot.right = QStringLiteral("Seite %1 von %2").arg(n + 1).arg(total);
        foot.left2 = QStringLiteral("SHA-256 der Daten: ") + digest;
        foot.right2 = QStringLiteral("Zelk-Statistik ") + QStringLiteral(ZELK_VERSION);
        // The footer sits 8 points below the top of its reserved band and fills the remaining 22
        // points.
        paintFooter(p, &device, QRectF(0, pageH - kFooterH + 8, pageW, kFooterH - 8), foot);
    }
    p.end();
    return total;
}

QByteArray reportPdf(const ReportInput& in) {
    // The document title carries the raw session name and is empty without a session.
    return reportlayout::pdfBytes(QStringLiteral("Hygienebericht ") +
                                      (in.session ? in.session->name : QString()),
                                  [&](QPdfWriter& writer) { paintReport(writer, in); });
}

void writeReport(const QString& path, const ReportInput& in) {
    // The path is checked before the PDF is built, and every failure throws as "Der Bericht konnte
    // nicht gespeichert werden".
    reportlayout::writePdfFile(path, QStringLiteral("Der Bericht"), "writeReport",
                               [&] { return reportPdf(in); });
}

} // namespace zelk
