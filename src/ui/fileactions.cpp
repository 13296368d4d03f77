#include "ui/fileactions.h"

#include "core/errors.h"
#include "core/state.h"
#include "files/csv.h"
#include "files/session.h"
#include "ui/dialogs.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

namespace zelk {

namespace {
bool slotFilled(const QString& key) {
    const DataSet& d = st().Data;
    if (key == QLatin1String("spuel")) return d.spuel.has_value();
    if (key == QLatin1String("temp")) return d.temp.has_value();
    return d.log.has_value();
}
} // namespace

FileActions::FileActions(WindowDialogs& dialogs, std::function<View()> view, std::function<void(const QString&)> status)
    : m_dialogs(dialogs), m_view(std::move(view)), m_status(std::move(status)) {}

void FileActions::savePng() {
    const View v = m_view();
    const QString proposed = QStringLiteral("Zelk_%1_%2_%3.png").arg(v.tab, safeName(), stamp());
    const QString path =
        m_dialogs.askSavePath(QStringLiteral("Speichern unter"), QStringLiteral("PNG-Bild (*.png)|*.png"), proposed);
    if (path.isEmpty()) return;
    renderPng(v.tab, path, v.choices);
    m_status(QStringLiteral("Gespeichert: ") + path);
}

void FileActions::copyChart() {
    const View v = m_view();
    const QImage img = tabImage(v.tab, v.choices);
    if (img.isNull()) ZELK_FAIL(QStringLiteral("Das Diagramm konnte nicht gezeichnet werden."));
    QClipboard* cb = QGuiApplication::clipboard();
    if (!cb) ZELK_FAIL(QStringLiteral("Die Zwischenablage ist nicht verfügbar."));
    cb->setImage(img);
    m_status(QStringLiteral("Diagramm in die Zwischenablage kopiert."));
}

void FileActions::saveCsv() {
    const View v = m_view();
    if (!slotFilled(v.tab)) {
        m_status(QStringLiteral("Keine Daten zum Speichern."));
        return;
    }
    const QString path = m_dialogs.askSavePath(QStringLiteral("Speichern unter"),
                                               QStringLiteral("CSV (Excel, Semikolon) (*.csv)|*.csv"), csvName(v.tab));
    if (path.isEmpty()) return;
    writeUtf8(path, getCsv(v.tab, v.choices.filter));
    m_status(QStringLiteral("Gespeichert: ") + path);
}

void FileActions::saveAll() {
    const DataSet& d = st().Data;
    if (!d.spuel && !d.temp && !d.log) {
        m_status(QStringLiteral("Keine Daten zum Speichern."));
        return;
    }
    const QString folder = m_dialogs.askFolder(QStringLiteral("Ordner für alle Dateien (CSV, PNG, JSON) wählen"));
    if (folder.isEmpty()) return;
    const QString target = QDir(folder).filePath(QStringLiteral("Zelk_") + safeName() + QLatin1Char('_') + stamp());
    if (QFileInfo::exists(target)) ZELK_FAIL(QStringLiteral("Der Ordner existiert bereits: ") + target);
    if (!QDir().mkdir(target)) ZELK_FAIL(QStringLiteral("Der Ordner kann nicht angelegt werden: ") + target);
    const QDir dir(target);
    const ChartChoices c = m_view().choices;
    const auto both = [&](const QString& key, const QString& base) {
        writeUtf8(dir.filePath(base + QStringLiteral(".csv")), getCsv(key, c.filter));
        renderPng(key, dir.filePath(base + QStringLiteral(".png")), c);
    };
    if (d.spuel) both(QStringLiteral("spuel"), QStringLiteral("spuelstatistik_") + d.spuel->mode);
    if (d.temp) both(QStringLiteral("temp"), QStringLiteral("temperaturstatistik_") + d.temp->range);
    if (d.log) both(QStringLiteral("log"), QStringLiteral("logfile"));
    writeUtf8(dir.filePath(QStringLiteral("sitzung.json")), getSessionJson());
    m_status(QStringLiteral("Gespeichert in: ") + QDir::toNativeSeparators(target));
}

QStringList FileActions::askFilesToOpen() {
    return m_dialogs.askOpenPaths(QStringLiteral("Exportierte Dateien oder CSV-Dateien aus der Zelk-Control laden"),
                                  QStringLiteral("Statistikdateien (*.csv;*.json)|*.csv;*.json|CSV (*.csv)|*.csv|"
                                                 "Zelk-Statistik Sitzung (*.json)|*.json|Alle Dateien (*.*)|*.*"));
}

} // namespace zelk
