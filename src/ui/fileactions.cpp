/*
 * Runs the window's file buttons on the shown session. Each action reads the current tab and chart
 * choices through the view callback when it runs, asks for a path or folder through WindowDialogs,
 * and writes the PNG, CSV, folder export or PDF. The outcome goes to the status callback, and an
 * empty dialog answer ends the action without a message. openFiles instead imports into a session
 * the caller passes, one file at a time, and names the tab to show.
 */
#include "ui/fileactions.h"

#include "core/errors.h"
#include "files/csv.h"
#include "files/exportall.h"
#include "files/import.h"
#include "files/session.h"
#include "ui/dialogs.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPrinter>
#include <optional>

namespace zelk {

namespace {
// Any tab other than rinse and temperature is checked against the log slot.
bool slotFilled(const DataSet& d, Tab tab) {
    if (tab == Tab::Rinse) return d.spuel.has_value();
    if (tab == Tab::Temperature) return d.temp.has_value();
    return d.log.has_value();
}
} // namespace

FileActions::FileActions(WindowDialogs& dialogs, const Session& session, std::function<View()> view,
                         std::function<void(const QString&)> status)
    : m_dialogs(dialogs), m_session(session), m_view(std::move(view)), m_status(std::move(status)) {}

void FileActions::savePng() {
    const View v = m_view();
    // The proposed name joins the tab's key, the session name passed through safeName, and
    // stamp(), separated by underscores.
    const QString proposed =
        QStringLiteral("Zelk_%1_%2_%3.png").arg(tabKey(v.tab), safeName(m_session.name), stamp());
    const QString path = m_dialogs.askSavePath(QStringLiteral("Speichern unter"),
                                               QStringLiteral("PNG-Bild (*.png)|*.png"), proposed);
    if (path.isEmpty()) return;
    renderPng(v.tab, m_session, path, v.choices);
    m_status(QStringLiteral("Gespeichert: ") + path);
}

void FileActions::copyChart() {
    const View v = m_view();
    const QImage img = tabImage(v.tab, m_session, v.choices);
    // A chart that cannot be drawn, or a missing clipboard, throws to the caller's policy, so the
    // status line never claims a copy that did not happen.
    if (img.isNull()) ZELK_FAIL(QStringLiteral("Das Diagramm konnte nicht gezeichnet werden."));
    QClipboard* cb = QGuiApplication::clipboard();
    if (!cb) ZELK_FAIL(QStringLiteral("Die Zwischenablage ist nicht verfügbar."));
    cb->setImage(img);
    m_status(QStringLiteral("Diagramm in die Zwischenablage kopiert."));
}

void FileActions::saveCsv() {
    const View v = m_view();
    // Only the shown tab's slot counts here, while saveAll and the reports need just one filled
    // slot.
    if (!slotFilled(m_session.data, v.tab)) {
        m_status(QStringLiteral("Keine Daten zum Speichern."));
        return;
    }
    const QString path = m_dialogs.askSavePath(QStringLiteral("Speichern unter"),
                                               QStringLiteral("CSV (Excel, Semikolon) (*.csv)|*.csv"),
                                               csvName(v.tab, m_session));
    if (path.isEmpty()) return;
    writeUtf8(path, getCsv(v.tab, m_session, v.choices.filter));
    m_status(QStringLiteral("Gespeichert: ") + path);
}

void FileActions::saveAll() {
    const DataSet& d = m_session.data;
    if (!d.spuel && !d.temp && !d.log) {
        m_status(QStringLiteral("Keine Daten zum Speichern."));
        return;
    }
    const QString folder =
        m_dialogs.askFolder(QStringLiteral("Ordner für alle Dateien (CSV, PNG, JSON) wählen"));
    if (folder.isEmpty()) return;
    const QString target = createExportFolder(folder, m_session);
    // The view is read once, after the folder dialog has closed; every tab that exportAll hands to
    // the lambda is drawn with these same choices, at basePath plus ".png".
    const ChartChoices c = m_view().choices;
    exportAll(target, m_session, c.filter, [&](Tab tab, const QString& basePath) {
        renderPng(tab, m_session, basePath + QStringLiteral(".png"), c);
    });
    m_status(QStringLiteral("Gespeichert in: ") + QDir::toNativeSeparators(target));
}

void FileActions::saveReport(const ReportInput& in) {
    const DataSet& d = m_session.data;
    if (!d.spuel && !d.temp && !d.log) {
        m_status(QStringLiteral("Keine Daten für einen Bericht."));
        return;
    }
    const QString proposed =
        QStringLiteral("Hygienebericht_%1_%2.pdf").arg(safeName(m_session.name), stamp());
    const QString path = m_dialogs.askSavePath(QStringLiteral("Bericht speichern unter"),
                                               QStringLiteral("PDF-Dokument (*.pdf)|*.pdf"), proposed);
    if (path.isEmpty()) return;
    writeReport(path, in);
    m_status(QStringLiteral("Bericht gespeichert: ") + path);
}

void FileActions::printReport(const ReportInput& in) {
    const DataSet& d = m_session.data;
    if (!d.spuel && !d.temp && !d.log) {
        m_status(QStringLiteral("Keine Daten für einen Bericht."));
        return;
    }
    // The preview paints again for every change of its settings, and once more for the printer.
    m_dialogs.printPreview([&in](QPrinter& printer) { paintReport(printer, in); });
}

QStringList FileActions::askFilesToOpen() {
    return m_dialogs.askOpenPaths(
        QStringLiteral("Exportierte Dateien oder CSV-Dateien aus der Zelk-Control laden"),
        QStringLiteral("Statistikdateien (*.csv;*.json)|*.csv;*.json|CSV (*.csv)|*.csv|"
                       "Zelk-Statistik Sitzung (*.json)|*.json|Alle Dateien (*.*)|*.*"));
}

FileActions::Opened FileActions::openFiles(const QStringList& paths, Session& session, qsizetype& skipped) {
    QStringList names, loaded;
    std::optional<ImportKind> firstKind;
    for (const QString& path : paths) {
        qsizetype skippedHere = 0;
        // skippedHere counts this file alone, so its note can follow its own name; skipped is only
        // added to, so the caller must set its starting value.
        const ImportKind kind = importGivenFile(path, session, &skippedHere);
        skipped += skippedHere;
        names << QFileInfo(path).fileName();
        loaded << names.last();
        if (skippedHere > 0) loaded.last() += QStringLiteral(" (%1)").arg(skippedRowsText(skippedHere));
        // Only the first file's kind decides the tab; later files do not change it.
        if (!firstKind) firstKind = kind;
    }
    // With two or more files, the session is named after all of them and its host is cleared; a
    // single file keeps the name and host its import left.
    if (paths.size() > 1) {
        session.name = QStringLiteral("Dateien: ") + names.join(QStringLiteral(", "));
        session.host.clear();
    }
    Opened out;
    // A session file shows the rinse tab.
    out.tab = firstKind == ImportKind::Temperature ? Tab::Temperature
              : firstKind == ImportKind::Log       ? Tab::Log
                                                   : Tab::Rinse;
    out.status = QStringLiteral("Geladen (Offline-Ansicht): ") + loaded.join(QStringLiteral(", "));
    return out;
}

} // namespace zelk
