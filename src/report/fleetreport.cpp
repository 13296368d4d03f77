/*
 * Draws the fleet report onto any paged device, and from there into PDF bytes or a file: first a
 * landscape overview table of every controller, then portrait pages for each controller.
 * paintFleetReport sorts the list and has a Builder turn each part into measured blocks through
 * overviewRow, buildOverview and buildController. It then paginates each part at its own page size
 * and paints the pages in order with a common footer. The footer carries a report number and a
 * SHA-256 over the overview's texts, so a printed overview can be matched to its data.
 */
#include "report/fleetreport.h"

#include "core/errors.h"
#include "core/numfmt.h"
#include "report/layout.h"

#include <QCryptographicHash>
#include <QPageLayout>
#include <QPdfWriter>

namespace zelk {

using namespace reportlayout;

namespace {

// One colour per status, shared by the overview's status mark and the detail pages' coloured rows.
const QColor kOkColor(46, 125, 50);
const QColor kHintColor(214, 130, 0);
const QColor kErrorColor(176, 32, 32);
const QColor kNotCheckedColor(140, 140, 140);

QColor statusColor(FleetStatus s) {
    switch (s) {
    case FleetStatus::Ok:
        return kOkColor;
    case FleetStatus::Hint:
        return kHintColor;
    case FleetStatus::Error:
        return kErrorColor;
    // NotChecked leaves the switch and gets the grey after it.
    case FleetStatus::NotChecked:
        break;
    }
    return kNotCheckedColor;
}

QString stamp(const QDateTime& t) {
    return overviewStamp(t);
}

QString orDash(const QString& t) {
    return t.isEmpty() ? QStringLiteral("–") : t;
}

// Shows a dash both for a controller that did not answer and for a negative count.
QString count(const ControllerSummary& s, int n) {
    return s.answered() && n >= 0 ? QString::number(n) : QStringLiteral("–");
}

QString temps(const ControllerSummary& s) {
    // Both the minimum and the maximum must be present; one alone still shows a dash.
    if (!s.answered() || !s.tempMin24h || !s.tempMax24h) return QStringLiteral("–");
    return QStringLiteral("%1 / %2 °C").arg(formatOneDecimal(*s.tempMin24h), formatOneDecimal(*s.tempMax24h));
}

QString lastRinse(const ControllerSummary& s) {
    if (!s.answered()) return QStringLiteral("–");
    // An answer without a rinse shows "keine" rather than a dash.
    return s.lastRinse.isValid() ? stamp(s.lastRinse) : QStringLiteral("keine");
}

// The overview's cells; the status cell holds the text, its colour is drawn beside it.
QStringList cells(const ControllerSummary& s) {
    // Same order and count as fleetColumns and kWidths; overviewDigest hashes these texts too, so
    // a change here changes the report number.
    return {orDash(s.entry.name),
            orDash(s.entry.location),
            s.entry.address,
            fleetStatusText(s.status),
            lastRinse(s),
            count(s, s.rinses24h),
            temps(s),
            count(s, s.errors7d),
            orDash(stagnationColumnText(s)),
            orDash(limitColumnText(s)),
            s.retrieved.isValid() ? stamp(s.retrieved) : QStringLiteral("nicht geprüft")};
}

// Index of "Status" in fleetColumns; moving that column means changing this.
constexpr int kStatusColumn = 3;
// Fractions of the row width, one per column; they add up to 1.00.
const std::vector<double> kWidths{0.13, 0.09, 0.10, 0.07, 0.10, 0.07, 0.09, 0.05, 0.09, 0.11, 0.10};

// One line per controller, long texts cut with "…", the status with its coloured mark.
void overviewRow(Builder& b, const QStringList& texts, bool header, std::optional<FleetStatus> status) {
    const QFont f = b.font(7.5, header);
    double h = 0;
    // A header row is as tall as its most wrapped label; a body row holds one line, measured with
    // "Ag" at an unbounded width to include ascender and descender.
    for (int i = 0; i < texts.size(); ++i)
        h = std::max(h, header ? b.textHeight(f, kWidths[size_t(i)] * b.width() - 2 * kCellPad, texts.at(i))
                               : b.textHeight(f, 1e6, QStringLiteral("Ag")));
    h += 2 * kCellPad;
    // The painter captures its texts by value because blocks are painted only after pagination,
    // when this function has returned.
    b.blocks().push_back(
        {h,
         [f, texts, header, status](QPainter& p, const QRectF& r) {
             if (header) p.fillRect(r, kHeadFill);
             p.setFont(f);
             // Uses the device's metrics, so the mark is sized like the text drawn there.
             const QFontMetricsF fm(f, p.device());
             double x = r.left();
             for (int i = 0; i < texts.size(); ++i) {
                 const double w = kWidths[size_t(i)] * r.width();
                 QRectF cell(x + kCellPad, r.top() + kCellPad, w - 2 * kCellPad, r.height() - 2 * kCellPad);
                 p.setPen(Qt::black);
                 if (header) {
                     p.drawText(cell, Qt::TextWordWrap, texts.at(i));
                 } else {
                     if (i == kStatusColumn && status) {
                         // The mark is a square 0.8 of the ascent wide, centred on the ascent and
                         // moved down a point; the text then starts 3 points to the right of it.
                         const double d = fm.ascent() * 0.8;
                         const QRectF mark(cell.left(), cell.top() + (fm.ascent() - d) / 2 + 1, d, d);
                         p.fillRect(mark, statusColor(*status));
                         cell.setLeft(mark.right() + 3);
                         p.setPen(statusColor(*status));
                     }
                     // Body cells stay on one line; shownLine shortens texts wider than the cell.
                     p.drawText(cell, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                                shownLine(texts.at(i), f, p.device(), cell.width()));
                 }
                 x += w;
             }
             p.setPen(QPen(kRule, 0.4));
             p.drawLine(r.bottomLeft(), r.bottomRight());
         },
         header});
}

void buildOverview(Builder& b, const FleetSummaries& list, const QDateTime& created) {
    b.title(QStringLiteral("Sammelbericht"),
            QStringLiteral("%1 Steuerungen – erstellt %2").arg(list.size()).arg(stamp(created)));
    // The labels below read n[0] to n[3] as Fehler, Hinweis, nicht geprüft and OK, so
    // fleetStatusRank must map to 0..3 in that order.
    int n[4] = {0, 0, 0, 0};
    for (const ControllerSummary& s : list)
        ++n[fleetStatusRank(s.status)];
    b.space(4);
    b.paragraph(QStringLiteral("Fehler: %1   Hinweis: %2   nicht geprüft: %3   OK: %4")
                    .arg(n[0])
                    .arg(n[1])
                    .arg(n[2])
                    .arg(n[3]),
                9.5, true);
    b.space(6);
    // The header row comes first, then one row per controller in the list's sorted order.
    overviewRow(b, fleetColumns(), true, std::nullopt);
    for (const ControllerSummary& s : list)
        overviewRow(b, cells(s), false, s.status);
    b.space(6);
    b.paragraph(
        QStringLiteral("Fehler: nicht erreichbar oder Laden gescheitert. Hinweis: Befund der "
                       "Stagnation oder des Grenzwerts, Fehlermeldungen in den letzten 7 Tagen, oder "
                       "Daten, die nicht aktuell sind (Uhr der Steuerung weicht ab, Log endet über eine "
                       "Stunde vor dem Abruf; dann „–“ statt der Werte von 24 h und 7 Tagen). ") +
            rinseCountNote() +
            QStringLiteral(" Fehler 7 Tage zählt die Log-Einträge der Kategorie „Fehler“ bis zum Abruf; "
                           "Temperaturen sind die Stundenwerte der letzten 24 Stunden. Einzelheiten je "
                           "Steuerung auf den folgenden Seiten; den vollständigen Hygienebericht erstellt "
                           "das Programm für jede Steuerung einzeln."),
        8);
    b.paragraph(legionellaNote(), 8, true);
}

void buildController(Builder& b, const ControllerSummary& s) {
    // Each controller starts on a page of its own, the first one included.
    b.pageBreak();
    b.heading(shown(s.displayName()));
    const std::vector<double> kv{0.36, 0.64};
    b.row({QStringLiteral("Kennzahl"), QStringLiteral("Wert")}, kv, true);
    // An empty name shows the dash; any other name goes through shown.
    b.row({QStringLiteral("Systemname"), s.entry.name.isEmpty() ? orDash(s.entry.name) : shown(s.entry.name)},
          kv);
    b.row({QStringLiteral("Standort"),
           s.entry.location.isEmpty() ? orDash(s.entry.location) : shown(s.entry.location)},
          kv);
    b.row({QStringLiteral("IP-Adresse"), shown(s.entry.address)}, kv);
    b.row({QStringLiteral("Status"), fleetStatusText(s.status)}, kv, false, statusColor(s.status));
    b.row({QStringLiteral("Abgerufen"),
           s.retrieved.isValid() ? stamp(s.retrieved) : QStringLiteral("nicht geprüft")},
          kv);
    // A general load error and failed parts each get a row, and both may appear.
    if (!s.error.isEmpty())
        b.row({QStringLiteral("Fehler beim Laden"), shown(s.error)}, kv, false, kErrorColor);
    if (!s.failedParts.isEmpty())
        b.row({QStringLiteral("Fehler beim Laden"), shown(s.failedParts)}, kv, false, kErrorColor);
    // A controller that did not answer ends after its identity and load errors, with no figures,
    // findings or limits.
    if (!s.answered()) return;
    if (!s.staleReason.isEmpty())
        b.row({QStringLiteral("Nicht aktuell"), s.staleReason}, kv, false, kHintColor);
    b.row({QStringLiteral("Letzte Spülung"),
           s.lastRinse.isValid() ? stamp(s.lastRinse) : QStringLiteral("keine im geladenen Log")},
          kv);
    b.row({QStringLiteral("Spülungen 24 h"), count(s, s.rinses24h)}, kv);
    b.row({QStringLiteral("Temperatur min/max 24 h"), temps(s)}, kv);
    b.row({QStringLiteral("Fehler 7 Tage"), count(s, s.errors7d)}, kv, false,
          s.errors7d > 0 ? kErrorColor : QColor(Qt::black));
    if (!s.note.isEmpty())
        b.row({QStringLiteral("Archiv"), s.note}, kv, false, s.noteIsError ? kErrorColor : QColor(Qt::black));

    b.heading(QStringLiteral("Befunde"));
    QStringList findings;
    // Every finding, the stale reason included, is listed in the error colour.
    if (!s.staleReason.isEmpty()) findings << s.staleReason;
    if (!s.stagnationFinding.isEmpty()) findings << QStringLiteral("Stagnation: ") + s.stagnationFinding;
    if (!s.limitFinding.isEmpty()) findings << QStringLiteral("Grenzwert: ") + s.limitFinding;
    if (s.errors7d > 0) findings << QStringLiteral("Fehlermeldungen in 7 Tagen: %1").arg(s.errors7d);
    if (findings.isEmpty()) b.paragraph(QStringLiteral("Keine Befunde."));
    for (const QString& f : findings)
        b.paragraph(QStringLiteral("• ") + f, 9.5, false, kErrorColor);

    b.heading(QStringLiteral("Grenzwert und Stagnation"));
    // Without a limit line, the text for LimitKind::None is shown.
    b.row(
        {QStringLiteral("Grenzwert"), s.limitLine.isEmpty() ? limitChoiceText(LimitKind::None) : s.limitLine},
        kv, false, s.limitFinding.isEmpty() ? QColor(Qt::black) : kErrorColor);
    b.row({QStringLiteral("Stagnation"), s.stagnationLine}, kv, false,
          s.stagnationFinding.isEmpty() ? QColor(Qt::black) : kErrorColor);
    b.space(4);
    b.paragraph(stagnationNote(), 8.5);
    b.paragraph(legionellaNote(), 8.5);
}

// The sum over what the overview shows of every controller, in the order shown.
QString overviewDigest(const FleetSummaries& list) {
    // Each text goes in as its UTF-8 length, a colon and the bytes, so boundaries cannot shift:
    // "ab","c" gives "2:ab1:c" while "a","bc" gives "1:a2:bc".
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const ControllerSummary& s : list) {
        for (const QString& c : cells(s)) {
            const QByteArray b = c.toUtf8();
            h.addData(QByteArray::number(b.size()) + ':');
            h.addData(b);
        }
        // The full stagnation and limit lines are hashed in addition to the cells, which hold only
        // their column texts.
        h.addData(QByteArray::number(s.stagnationLine.size()) + ':' + s.stagnationLine.toUtf8());
        h.addData(QByteArray::number(s.limitLine.size()) + ':' + s.limitLine.toUtf8());
    }
    return QString::fromLatin1(h.result().toHex());
}

QPageLayout a4(QPageLayout::Orientation o) {
    // Margins in millimetres: 18 left, 15 top, 15 right, 12 bottom.
    return QPageLayout(QPageSize(QPageSize::A4), o, QMarginsF(18, 15, 15, 12), QPageLayout::Millimeter);
}

} // namespace

QStringList fleetColumns() {
    return {QStringLiteral("Systemname"),
            QStringLiteral("Standort"),
            QStringLiteral("IP-Adresse"),
            QStringLiteral("Status"),
            QStringLiteral("Letzte Spülung"),
            QStringLiteral("Spülungen 24 h"),
            QStringLiteral("Temperatur min/max 24 h"),
            QStringLiteral("Fehler 7 Tage"),
            QStringLiteral("Stagnation"),
            QStringLiteral("Grenzwert"),
            QStringLiteral("Abgerufen")};
}

int paintFleetReport(QPagedPaintDevice& device, const FleetSummaries& given, const QDateTime& createdAt) {
    FleetSummaries list = given;
    // A stable sort on a copy: the caller's list is untouched, and entries that fleetLess finds
    // equal keep their given order.
    std::stable_sort(list.begin(), list.end(), fleetLess);
    // An invalid creation time means now.
    const QDateTime created = createdAt.isValid() ? createdAt : QDateTime::currentDateTime();
    if (logoImg().isNull()) loadLogo();
    const QString digest = overviewDigest(list);
    // The report number is the creation time as yyyyMMdd-HHmmss- followed by the digest's first 8
    // hex digits in upper case.
    const QString number = created.toString(QStringLiteral("yyyyMMdd-HHmmss-")) + digest.left(8).toUpper();

    // The table on landscape pages, so that its eleven columns stay readable; the controllers
    // on portrait pages like the hygiene report.
    struct Part {
        QPageLayout layout;
        std::vector<Block> blocks;
        std::vector<std::vector<std::pair<const Block*, double>>> pages;
        double unit = 1, w = 0, h = 0;
    };
    Part parts[2] = {{a4(QPageLayout::Landscape), {}, {}}, {a4(QPageLayout::Portrait), {}, {}}};
    for (int i = 0; i < 2; ++i) {
        Part& part = parts[i];
        // Each part is measured with the device set to its own layout.
        device.setPageLayout(part.layout);
        // Blocks are laid out in points, and unit turns them into device units; for example, 300
        // dpi gives 300 / 72 ≈ 4.17.
        part.unit = device.logicalDpiX() / 72.0;
        const QRectF paint = part.layout.paintRectPoints();
        part.w = paint.width();
        part.h = paint.height();
        Builder b(&device, part.w);
        if (i == 0) {
            buildOverview(b, list, created);
        } else {
            for (const ControllerSummary& s : list)
                buildController(b, s);
        }
        part.blocks = std::move(b.blocks());
        // Pages are cut short by the footer's height.
        part.pages = paginate(part.blocks, part.h - kFooterH);
        // A list without controllers has no pages of its own.
        if (part.pages.size() == 1 && part.pages.front().empty() && i == 1) part.pages.clear();
    }
    // The layout goes back to landscape before begin, so the first page is the overview's.
    device.setPageLayout(parts[0].layout);

    QPainter p;
    // begin opens the first page; later pages come from newPage.
    if (!p.begin(&device))
        ZELK_FAIL(
            QStringLiteral("Der Sammelbericht kann nicht gezeichnet werden (Ausgabegerät nicht bereit)."));
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // Both parts count toward "Seite n von total".
    const int total = int(parts[0].pages.size() + parts[1].pages.size());
    int n = 0;
    for (Part& part : parts) {
        for (const auto& page : part.pages) {
            if (n > 0) {
                // The layout is set before newPage so the new page already has this part's
                // orientation.
                device.setPageLayout(part.layout);
                device.newPage();
            }
            // Each page starts from a fresh transform scaled to points.
            p.resetTransform();
            p.scale(part.unit, part.unit);
            for (const auto& [bl, top] : page)
                bl->paint(p, QRectF(0, top, part.w, bl->h));
            Footer foot;
            foot.left = QStringLiteral("Sammelbericht Nr. %1 – ").arg(number) + stamp(created);
            foot.right = QStringLiteral("Seite %1 von %2").arg(++n).arg(total);
            foot.left2 = QStringLiteral("SHA-256 der Übersicht: ") + digest;
            foot.right2 = QStringLiteral("Zelk-Statistik ") + QStringLiteral(ZELK_VERSION);
            // The footer sits 8 points below the content area, in the band that paginate kept
            // free.
            paintFooter(p, &device, QRectF(0, part.h - kFooterH + 8, part.w, kFooterH - 8), foot);
        }
    }
    p.end();
    // Returns the number of pages painted.
    return total;
}

QByteArray fleetReportPdf(const FleetSummaries& list, const QDateTime& created) {
    // pdfBytes supplies the writer; the page count is not needed here.
    return pdfBytes(QStringLiteral("Sammelbericht"),
                    [&](QPdfWriter& writer) { paintFleetReport(writer, list, created); });
}

void writeFleetReport(const QString& path, const FleetSummaries& list, const QDateTime& created) {
    // The file is written from the bytes of fleetReportPdf.
    reportlayout::writePdfFile(path, QStringLiteral("Der Sammelbericht"), "writeFleetReport",
                               [&] { return fleetReportPdf(list, created); });
}

} // namespace zelk
