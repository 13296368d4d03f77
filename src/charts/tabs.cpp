/*
 * Turns a session's loaded data and the chart choices into a TabPlan for one tab, then paints that
 * plan. planTab picks the builder for the tab; each builder fills kind, labels, values, title,
 * subtitle, brush and axis, plus stagnation marks for log days or the limit for temperatures.
 * paintTab hands the plan to the matching draw function, or to drawEmpty when the data is missing.
 * tabImage paints at the fixed image size and lays the logo on top. renderPng encodes that image
 * to PNG in memory and throws ZelkError with a German message when any step fails.
 */
#include "charts/tabs.h"

#include "charts/kinds.h"
#include "charts/logo.h"
#include "charts/palette.h"
#include "core/errors.h"
#include "core/eval.h"
#include "core/filewrite.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPainter>

namespace zelk {
namespace {

// Separator between the parts of every subtitle: controller name, sums, filter and limit
// summaries.
const QString kSep = QStringLiteral("  |  ");

// Sets only kind and message; paintTab passes the message to drawEmpty and returns no hit regions.
TabPlan emptyPlan(const QString& message) {
    TabPlan t;
    t.kind = TabPlan::Empty;
    t.message = message;
    return t;
}

// The metric picks values, axis and brush. Seconds and counts keep a whole-number axis; minutes
// are secs / 60 and may be fractional (90 s gives 1,5), so their axis is not whole. Counts get no
// unit.
TabPlan planRinse(const Session& s, const ChartChoices& c) {
    const auto& rec = s.data.spuel;
    if (!rec) return emptyPlan(QStringLiteral("Keine Spülstatistik geladen."));
    const Palette& pl = pal();
    TabPlan t;
    t.kind = TabPlan::VBars;
    t.labels = rec->labels;
    if (c.metric == RinseMetric::Seconds) {
        t.vals = rec->secs;
        t.axis = {QStringLiteral("s"), true};
        t.unit = QStringLiteral("s");
        t.title = QStringLiteral("Spülstatistik - Spüldauer (Sekunden)");
        t.brush = pl.durationBrush;
    } else if (c.metric == RinseMetric::Minutes) {
        t.vals.reserve(rec->secs.size());
        for (double s : rec->secs)
            t.vals.push_back(s / 60.0);
        t.unit = QStringLiteral("min");
        t.axis = {QStringLiteral("min"), false};
        t.title = QStringLiteral("Spülstatistik - Spüldauer (Minuten)");
        t.brush = pl.durationBrush;
    } else {
        t.vals = rec->counts;
        t.axis = {QStringLiteral("Spülungen"), true};
        t.title = QStringLiteral("Spülstatistik - Anzahl Spülungen");
        t.brush = pl.barBrush;
    }
    // The sum is formatted with step 1, so it has no decimals: a minute sum of 2.5 reads "3".
    double sum = 0;
    for (double v : t.vals)
        sum += v;
    t.sub = s.name + kSep + QStringLiteral("Summe im Zeitraum: ") + fmtNum(sum, 1);
    // The stored-count note appears only when the record reports a positive maximum.
    if (rec->max > 0)
        t.sub +=
            kSep + QStringLiteral("gespeicherte Spülungen: %1 von max. %2").arg(rec->total).arg(rec->max);
    return t;
}

TabPlan planTemp(const Session& s, const ChartChoices& c) {
    const auto& rec = s.data.temp;
    // A record without values counts as no data, so the line chart never gets an empty series.
    if (!rec || rec->values.empty()) return emptyPlan(QStringLiteral("Keine Temperaturdaten vorhanden."));
    TabPlan t;
    t.kind = TabPlan::Line;
    t.title = QStringLiteral("Temperaturverlauf");
    t.labels = rec->labels;
    t.vals = rec->values;
    // Without statistics the subtitle is just the controller name; min and max are formatted by
    // formatReading with the same limit the chart uses.
    if (const auto stats = getTempStats(*rec)) {
        t.sub =
            s.name + kSep +
            QStringLiteral("min %1 °C   max %2 °C   Mittel %3 °C   (%4 Werte)")
                .arg(formatReading(stats->min, c.hygiene.limit), formatReading(stats->max, c.hygiene.limit),
                     fmtNum(stats->avg, 0.1), QString::number(stats->n));
    } else {
        t.sub = s.name;
    }
    const TempLimit& limit = c.hygiene.limit;
    // Limit lines and excursions exist only for an active limit; otherwise the line chart shows
    // plain readings.
    if (limit.active()) {
        const LimitCheck check = checkTempLimit(*rec, limit);
        t.limit.lower = limit.lower();
        t.limit.upper = limit.upper();
        // Runs are merged in arrival order: a run starting at or before the previous run's end
        // extends it. Runs (3,3) then (3,5) become (3,5); (3,4) then (5,6) stay separate.
        for (const Excursion& r : check.runs)
            if (t.limit.beyond.empty() || t.limit.beyond.back().second < size_t(r.first))
                t.limit.beyond.emplace_back(size_t(r.first), size_t(r.last));
            else // hourly runs behind daily means: several may fall on one day
                t.limit.beyond.back().second = std::max(t.limit.beyond.back().second, size_t(r.last));
        t.sub += kSep + limitSummary(limit, check);
    }
    return t;
}

// The columns of the days that a pause over the stagnation limit touches.
IndexRuns stagnationDays(const LogGroups& g, const Session& s, const ChartChoices& c) {
    IndexRuns out;
    if (g.dates.empty()) return out;
    // The check runs over the whole log, not the filtered view, so marks do not depend on the text
    // filter.
    const StagnationCheck st =
        checkStagnation(*s.data.log, c.hygiene.rinsePattern, c.hygiene.stagnationHours, c.retrieval);
    // A column is marked when its date lies between the pause's start and end dates inclusive, so
    // a pause over midnight marks both days.
    std::vector<bool> marked(g.dates.size(), false);
    for (const Pause& pause : st.over) {
        const QDate from = pause.from.date(), to = pause.to.date();
        for (size_t i = 0; i < g.dates.size(); ++i)
            if (g.dates[i] >= from && g.dates[i] <= to) marked[i] = true;
    }
    // Consecutive marked columns collapse into runs: marked 2, 3 and 5 give (2,3) and (5,5).
    for (size_t i = 0; i < marked.size(); ++i) {
        if (!marked[i]) continue;
        if (!out.empty() && out.back().second + 1 == i)
            out.back().second = i;
        else
            out.emplace_back(i, i);
    }
    return out;
}

// Category mode draws horizontal bars; day and hour modes draw vertical ones. Stagnation marks are
// only added per day.
TabPlan planLog(const Session& s, const ChartChoices& c) {
    if (!s.data.log) return emptyPlan(QStringLiteral("Kein Log geladen."));
    const QString filter = c.filter.trimmed();
    const LogMode mode = c.logMode;
    const std::vector<const EventRecord*> view = getLogView(*s.data.log, filter);
    LogGroups g = groupLogView(mode, view);
    if (g.vals.empty()) return emptyPlan(QStringLiteral("Keine passenden Log-Einträge."));
    // The subtitle count is the number of filtered records, taken before grouping.
    const size_t matching = view.size();
    TabPlan t;
    t.kind = mode == LogMode::Category ? TabPlan::HBars : TabPlan::VBars;
    t.title = mode == LogMode::Category ? QStringLiteral("Log - Häufigkeit je Ereignisart")
              : mode == LogMode::Day    ? QStringLiteral("Log - Ereignisse pro Tag")
                                        : QStringLiteral("Log - Ereignisse nach Uhrzeit (Stunde)");
    t.sub = s.name + kSep + QStringLiteral("%1 Einträge").arg(matching);
    if (!filter.isEmpty()) t.sub += QStringLiteral(" (Filter: ") + filter + QLatin1Char(')');
    if (mode == LogMode::Day) {
        t.marks = stagnationDays(g, s, c);
        if (!t.marks.empty())
            t.sub += kSep + QStringLiteral("hinterlegt: Tage mit Pause über ") +
                     stagnationChoiceText(c.hygiene.stagnationHours);
    }
    t.labels = std::move(g.labels);
    t.vals = std::move(g.vals);
    t.brush = pal().logBrush;
    t.axis = {QStringLiteral("Ereignisse"), true};
    return t;
}

} // namespace

// Any tab other than Rinse and Temperature is planned as the log.
TabPlan planTab(Tab tab, const Session& session, const ChartChoices& c) {
    if (tab == Tab::Rinse) return planRinse(session, c);
    if (tab == Tab::Temperature) return planTemp(session, c);
    return planLog(session, c);
}

QList<HitRegion> paintTab(Tab tab, const Session& session, QPainter& p, int w, int h, const ChartChoices& c) {
    const TabPlan t = planTab(tab, session, c);
    // Empty breaks out to drawEmpty after the switch; every other case returns from inside it.
    switch (t.kind) {
    case TabPlan::Empty:
        break;
    case TabPlan::VBars:
        return drawVBars(p, w, h, t.labels, t.vals, t.title, t.sub, t.brush, t.unit, t.axis, t.marks);
    case TabPlan::HBars:
        return drawHBars(p, w, h, t.labels, t.vals, t.title, t.sub, t.brush, t.axis);
    case TabPlan::Line: {
        QList<HitRegion> hits = drawLine(p, w, h, t.labels, t.vals, t.title, t.sub, t.limit);
        // Daily means from the archive tell their day's range.
        if (const auto& rec = session.data.temp) {
            // n is the smallest of the three sizes, so indexing stays in range; the i-th hit gets
            // the i-th day's range only when both its min and max are temperature readings.
            const size_t n = std::min({size_t(hits.size()), rec->mins.size(), rec->maxs.size()});
            for (size_t i = 0; i < n; ++i)
                if (isTemperatureReading(rec->mins[i]) && isTemperatureReading(rec->maxs[i]))
                    hits[qsizetype(i)].text += QStringLiteral(" (min %1 °C, max %2 °C)")
                                                   .arg(fmtNum(rec->mins[i], 0.1), fmtNum(rec->maxs[i], 0.1));
        }
        return hits;
    }
    }
    drawEmpty(p, w, h, t.message);
    return {};
}

// The white canvas is painted first and the logo after the chart, scaled into its fixed box; a
// null logo is simply left out.
QImage tabImage(Tab tab, const Session& session, const ChartChoices& c) {
    // Opaque by construction; the PNG is written as 8-bit RGB.
    QImage img(kImageW, kImageH, QImage::Format_RGB32);
    if (img.isNull())
        ZELK_FAIL(QStringLiteral("Das Diagrammbild konnte nicht angelegt werden (zu wenig Speicher)."));
    img.fill(Qt::white);
    QPainter p(&img);
    paintTab(tab, session, p, kImageW, kImageH, c);
    if (!logoImg().isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(QRectF(kLogoX, kLogoY, kLogoW, kLogoH), logoImg());
    }
    p.end();
    return img;
}

void renderPng(Tab tab, const Session& session, const QString& path, const ChartChoices& c) {
    const QString shown = QDir::toNativeSeparators(path);
    auto fail = [&](const QString& reason) {
        throw ZelkError(QStringLiteral("Das Bild konnte nicht gespeichert werden: %1\n%2").arg(shown, reason),
                        "renderPng");
    };
    // Checked before rendering so that a bad path gives its own reason instead of a writer
    // failure.
    if (path.isEmpty()) fail(QStringLiteral("Kein Dateiname angegeben."));
    const QFileInfo dir(QFileInfo(path).absolutePath());
    if (!dir.isDir()) fail(QStringLiteral("Der Ordner existiert nicht."));
    if (QFileInfo(path).isDir()) fail(QStringLiteral("Unter diesem Namen besteht bereits ein Ordner."));
    // Encoded in memory first: the file is then written by the one checked writer.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!tabImage(tab, session, c).save(&buffer, "PNG"))
        fail(QStringLiteral("Das PNG-Bild konnte nicht erzeugt werden."));
    const QString reason = replaceFile(path, {png});
    if (reason.isEmpty()) return;
    // A file open in another program has its own whole sentence.
    if (writeFailureText(reason, QString()) == reason) throw ZelkError(reason, "renderPng");
    fail(QStringLiteral("Die Datei konnte nicht geschrieben werden (%1).").arg(reason));
}

} // namespace zelk
