#include "report/report.h"

#include "charts/logo.h"
#include "charts/palette.h"
#include "charts/tabs.h"
#include "core/errors.h"
#include "core/eval.h"
#include "core/filewrite.h"
#include "core/numfmt.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <functional>
#include <numeric>

#include "report/layout.h"

namespace zelk {

using namespace reportlayout;

namespace {

constexpr int kMaxErrors = 200;

QString germanNumber(double v) {
    return fmtGeneral(v, kGermanDecimalPoint);
}

QString dateTime(const QDateTime& t) {
    return t.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

QString rinsePeriodText(const QString& letter) {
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
    case Pause::LogGap:
        return QStringLiteral("Log-Lücke");
    case Pause::Retrieval:
        return QStringLiteral("Abruf");
    case Pause::LogStart:
        break;
    }
    return QStringLiteral("Log-Beginn");
}

bool isErrorEvent(const EventRecord& e) {
    return e.Kat.compare(QStringLiteral("Fehler"), Qt::CaseInsensitive) == 0;
}

void build(Builder& b, const ReportInput& in, const QDateTime& created) {
    const Session& s = *in.session;
    const DataSet& d = s.data;
    const bool fromArchive = !in.archivePeriod.isEmpty();
    const bool fromFiles = s.host.isEmpty() && !fromArchive;
    const HygieneSettings& set = in.settings;

    // Header
    b.title(QStringLiteral("Hygienebericht Trinkwasser"),
            s.name.isEmpty() ? QStringLiteral("(ohne Namen)") : s.name);
    b.space(6);
    const std::vector<double> two{0.32, 0.68};
    b.row({QStringLiteral("Steuerung"), s.name}, two);
    b.row({QStringLiteral("Adresse"), s.host.isEmpty() ? QStringLiteral("–") : s.host}, two);
    if (fromArchive) b.row({QStringLiteral("Quelle"), QStringLiteral("Archiv, ") + in.archivePeriod}, two);
    if (!in.web.isEmpty()) b.row({QStringLiteral("Web-Version"), in.web}, two);
    if (!in.firmware.isEmpty()) b.row({QStringLiteral("Firmware"), in.firmware}, two);
    b.row({QStringLiteral("Zeitraum Spülstatistik"),
           d.spuel ? rinsePeriodText(d.spuel->mode) : QStringLiteral("nicht geladen")},
          two);
    b.row({QStringLiteral("Zeitraum Temperaturen"),
           d.temp ? tempRangeText(d.temp->range) : QStringLiteral("nicht geladen")},
          two);
    if (!fromArchive)
        b.row({QStringLiteral("Zeitpunkt des Abrufs"),
               in.retrieval.isValid() ? dateTime(in.retrieval)
                                      : QStringLiteral("unbekannt (aus Dateien geladen)")},
              two);
    b.row({QStringLiteral("Bericht erstellt"),
           dateTime(created) + QStringLiteral(" mit Zelk-Statistik ") + QStringLiteral(ZELK_VERSION)},
          two);
    if (fromFiles) {
        b.space(4);
        b.paragraph(
            QStringLiteral("Hinweis: Diese Daten wurden aus Dateien geladen, ohne Verbindung zu einer "
                           "Steuerung. Ob sie vollständig und unverändert sind, zeigt dieser Bericht nicht."),
            9.5, true, kWarn);
    }

    if (fromArchive) {
        // What the archive cannot show, the report must not pass over.
        b.heading(QStringLiteral("Lücken im Archiv"));
        if (in.archiveGaps.isEmpty())
            b.paragraph(QStringLiteral("Keine: Das Archiv kennt in diesem Zeitraum keine Lücke."));
        for (const QString& gap : in.archiveGaps)
            b.paragraph(gap, 9.5, false, kWarn);
    }

    // Key figures
    const std::optional<LimitCheck> limitCheck =
        d.temp && set.limit.active() ? std::optional<LimitCheck>(checkTempLimit(*d.temp, set.limit))
                                     : std::nullopt;
    const StagnationCheck stag =
        d.log ? checkStagnation(*d.log, set.rinsePattern, set.stagnationHours, in.retrieval)
              : StagnationCheck();
    std::vector<const EventRecord*> errors;
    if (d.log)
        for (const EventRecord& e : d.log->events)
            if (isErrorEvent(e)) errors.push_back(&e);

    b.heading(QStringLiteral("Kennzahlen"));
    const std::vector<double> kv{0.36, 0.64};
    b.row({QStringLiteral("Kennzahl"), QStringLiteral("Wert")}, kv, true);
    if (d.spuel) {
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
                    .arg(formatOneDecimal(ts->min), formatOneDecimal(ts->max), formatOneDecimal(ts->avg))
                    .arg(ts->n)
              : QStringLiteral("keine gültigen Messwerte")},
          kv);
    b.row({QStringLiteral("Grenzwert"), limitCheck ? limitChoiceText(set.limit.kind) + QStringLiteral(" – ") +
                                                         limitSummary(set.limit, *limitCheck)
                                                   : limitChoiceText(LimitKind::None)},
          kv, false, limitCheck && limitCheck->finding() ? kWarn : QColor(Qt::black));
    b.row({QStringLiteral("Überschreitungen"),
           limitCheck ? QStringLiteral("%1 Phase(n)").arg(limitCheck->runs.size()) : QStringLiteral("–")},
          kv);
    b.row({QStringLiteral("Stagnation"), stagnationSummary(stag, set.stagnationHours)}, kv, false,
          stag.over.empty() && !stag.noRinseTooLong ? QColor(Qt::black) : kWarn);
    b.row({QStringLiteral("Pausen über dem Grenzwert"), QString::number(stag.over.size())}, kv);
    b.row({QStringLiteral("Zeiträume ohne Log-Einträge"),
           stag.logGaps.empty()
               ? QStringLiteral("keine über %1").arg(stagnationChoiceText(set.stagnationHours))
               : QStringLiteral("%1 über %2 (keine Log-Einträge)")
                     .arg(stag.logGaps.size())
                     .arg(stagnationChoiceText(set.stagnationHours))},
          kv);
    b.row({QStringLiteral("Log-Einträge"), d.log ? QStringLiteral("%1 geladen").arg(d.log->events.size())
                                                 : QStringLiteral("kein Log geladen")},
          kv);
    b.row({QStringLiteral("Einträge der Kategorie „Fehler“"), QString::number(errors.size())}, kv);
    b.space(4);
    b.paragraph(stagnationNote(), 8.5);

    // Charts, as the window draws them.
    b.heading(QStringLiteral("Diagramme"));
    // The charts show the report's checks: the limit line, the days of long pauses.
    ChartChoices charts = in.charts;
    charts.hygiene = set;
    charts.retrieval = in.retrieval;
    b.chart(Tab::Rinse, s, charts);
    b.chart(Tab::Temperature, s, charts);
    b.chart(Tab::Log, s, charts);

    // Excursions
    b.heading(QStringLiteral("Überschreitungen des Grenzwerts"));
    if (!limitCheck) {
        b.paragraph(d.temp ? QStringLiteral("Kein Grenzwert gewählt.")
                           : QStringLiteral("Keine Temperaturdaten geladen."));
    } else if (limitCheck->runs.empty()) {
        b.paragraph(limitSummary(set.limit, *limitCheck) + QStringLiteral(" – keine Überschreitung."));
    } else {
        b.paragraph(limitChoiceText(set.limit.kind) + QStringLiteral(": ") +
                    limitSummary(set.limit, *limitCheck));
        const std::vector<double> w{0.07, 0.25, 0.25, 0.11, 0.14, 0.18};
        b.row({QStringLiteral("Nr."), QStringLiteral("Beginn"), QStringLiteral("Ende"),
               QStringLiteral("Werte"), QStringLiteral("Extremwert"), QStringLiteral("Dauer")},
              w, true);
        int n = 0;
        for (const Excursion& r : limitCheck->runs)
            b.row({QString::number(++n), r.startLabel, r.endLabel, QString::number(r.count),
                   formatOneDecimal(r.extreme) + QStringLiteral(" °C"),
                   r.durationSecs ? formatDuration(*r.durationSecs) : QStringLiteral("unbekannt")},
                  w);
    }

    // Stagnation
    b.heading(QStringLiteral("Stagnation (%1)").arg(stagnationChoiceText(set.stagnationHours)));
    b.paragraph(stagnationSummary(stag, set.stagnationHours));
    b.paragraph(
        QStringLiteral("Als Spülung zählen Log-Einträge, deren Kategorie „%1“ enthält (wie im Log-Filter).")
            .arg(set.rinsePattern),
        8.5);
    const std::vector<double> pw{0.07, 0.30, 0.30, 0.33};
    if (!stag.over.empty()) {
        b.row({QStringLiteral("Nr."), QStringLiteral("Von"), QStringLiteral("Bis"), QStringLiteral("Dauer")},
              pw, true);
        int n = 0;
        for (const Pause& p : stag.over)
            b.row({QString::number(++n),
                   dateTime(p.from) + QStringLiteral(" (") + pauseEdge(p.fromEdge) + QLatin1Char(')'),
                   dateTime(p.to) + QStringLiteral(" (") + pauseEdge(p.toEdge) + QLatin1Char(')'),
                   formatDuration(p.secs())},
                  pw, false, kWarn);
    }
    b.space(4);
    b.paragraph(
        QStringLiteral("Zeiträume ohne Log-Einträge über %1 (die Steuerung war womöglich aus; sie zählen "
                       "nicht als Stagnation):")
            .arg(stagnationChoiceText(set.stagnationHours)),
        9.5, true);
    if (stag.logGaps.empty()) {
        b.paragraph(QStringLiteral("keine"));
    } else {
        b.row({QStringLiteral("Nr."), QStringLiteral("Von"), QStringLiteral("Bis"), QStringLiteral("Dauer")},
              pw, true);
        int n = 0;
        for (const Pause& p : stag.logGaps)
            b.row({QString::number(++n), dateTime(p.from),
                   dateTime(p.to) + (p.toEdge == Pause::Retrieval ? QStringLiteral(" (Abruf)") : QString()),
                   formatDuration(p.secs()) + QStringLiteral(" – keine Log-Einträge")},
                  pw);
    }

    // Errors, newest first
    b.heading(QStringLiteral("Fehlermeldungen (Kategorie „Fehler“)"));
    if (errors.empty()) {
        b.paragraph(d.log ? QStringLiteral("Keine Einträge.") : QStringLiteral("Kein Log geladen."));
    } else {
        const std::vector<double> ew{0.25, 0.75};
        b.row({QStringLiteral("Zeit"), QStringLiteral("Meldung")}, ew, true);
        const size_t shown = std::min(errors.size(), size_t(kMaxErrors));
        for (size_t i = 0; i < shown; ++i)
            b.row({errors[i]->ZeitText, errors[i]->Text}, ew);
        if (errors.size() > shown)
            b.paragraph(
                QStringLiteral("… und %1 ältere Einträge der Kategorie „Fehler“ (hier nicht aufgeführt).")
                    .arg(errors.size() - shown));
    }

    // For the operator
    b.space(kGap * 2);
    b.operatorFields();
}

} // namespace

int paintReport(QPagedPaintDevice& device, const ReportInput& in) {
    if (!in.session) ZELK_FAIL(QStringLiteral("Für den Bericht sind keine Daten geladen."));
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(18, 15, 15, 12), QPageLayout::Millimeter));
    const double dpi = device.logicalDpiX();
    const double unit = dpi / 72.0; // device pixels per point
    const double pageW = device.width() / unit;
    const double pageH = device.height() / unit;
    const double bodyH = pageH - kFooterH;
    const QDateTime created = in.created.isValid() ? in.created : QDateTime::currentDateTime();
    if (logoImg().isNull()) loadLogo();

    Builder b(&device, pageW);
    build(b, in, created);
    std::vector<Block>& blocks = b.blocks();

    const auto pages = paginate(blocks, bodyH);

    QPainter p;
    if (!p.begin(&device))
        ZELK_FAIL(QStringLiteral("Der Bericht kann nicht gezeichnet werden (Ausgabegerät nicht bereit)."));
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const int total = int(pages.size());
    const QFont footFont = b.font(8);
    for (int n = 0; n < total; ++n) {
        if (n > 0) device.newPage();
        p.resetTransform();
        p.scale(unit, unit);
        for (const auto& [bl, top] : pages[size_t(n)])
            bl->paint(p, QRectF(0, top, pageW, bl->h));
        const QRectF foot(0, pageH - kFooterH + 8, pageW, kFooterH - 8);
        p.setPen(QPen(kRule, 0.5));
        p.drawLine(foot.topLeft() - QPointF(0, 3), foot.topRight() - QPointF(0, 3));
        p.setFont(footFont);
        p.setPen(Qt::black);
        p.drawText(foot, Qt::AlignLeft | Qt::AlignTop,
                   QStringLiteral("Hygienebericht – ") + in.session->name + QStringLiteral(" – ") +
                       dateTime(created));
        p.drawText(foot, Qt::AlignRight | Qt::AlignTop,
                   QStringLiteral("Seite %1 von %2").arg(n + 1).arg(total));
    }
    p.end();
    return total;
}

QByteArray reportPdf(const ReportInput& in) {
    return reportlayout::pdfBytes(QStringLiteral("Hygienebericht ") +
                                      (in.session ? in.session->name : QString()),
                                  [&](QPdfWriter& writer) { paintReport(writer, in); });
}

namespace reportlayout {

QByteArray pdfBytes(const QString& title, const std::function<void(QPdfWriter&)>& paint) {
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
        writer.setResolution(600);
        writer.setCreator(QStringLiteral("Zelk-Statistik ") + QStringLiteral(ZELK_VERSION));
        writer.setTitle(title);
        paint(writer);
    }
    buffer.close();
    return pdf;
}

void writePdfFile(const QString& path, const QString& whatFailed, const char* where,
                  const std::function<QByteArray()>& makePdf) {
    const QString shown = QDir::toNativeSeparators(path);
    auto fail = [&](const QString& reason) {
        throw ZelkError(
            QStringLiteral("%1 konnte nicht gespeichert werden: %2\n%3").arg(whatFailed, shown, reason),
            where);
    };
    if (path.isEmpty()) fail(QStringLiteral("Kein Dateiname angegeben."));
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
        fail(QStringLiteral("Der Ordner existiert nicht."));
    if (QFileInfo(path).isDir()) fail(QStringLiteral("Unter diesem Namen besteht bereits ein Ordner."));
    const QByteArray pdf = makePdf();
    if (pdf.isEmpty()) fail(QStringLiteral("Das PDF konnte nicht erzeugt werden."));
    const QString reason = replaceFile(path, {pdf});
    if (reason.isEmpty()) return;
    // A file open in another program has its own whole sentence.
    if (writeFailureText(reason, QString()) == reason) throw ZelkError(reason, where);
    fail(QStringLiteral("Die Datei konnte nicht geschrieben werden (%1).").arg(reason));
}

} // namespace reportlayout

void writeReport(const QString& path, const ReportInput& in) {
    reportlayout::writePdfFile(path, QStringLiteral("Der Bericht"), "writeReport",
                               [&] { return reportPdf(in); });
}

} // namespace zelk
