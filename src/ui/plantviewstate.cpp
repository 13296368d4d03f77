/*
 * Reads and writes the overview window's view state as a small JSON object beside the plant list,
 * using German keys for size, column widths and sort column. Reading checks each part on its own,
 * and any part that is missing or out of range falls back to the struct's default. Writing builds
 * the JSON, creates the folder and replaces the file inside saveResult, which turns failures into
 * a FileResult.
 */
#include "ui/plantviewstate.h"

#include "core/filewrite.h"
#include "core/textdecode.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace zelk {
namespace {

// Larger than any screen, smaller than what would make the window unusable.
constexpr int kMaxSide = 20000;
constexpr int kMinWidth = 10, kMaxWidth = 5000;
// The file is a few hundred bytes; anything much larger is not ours.
constexpr qint64 kMaxBytes = 64 * 1024;

// Accepts only a finite whole number within [lo, hi]. With lo=1, hi=20000: 300.0 gives 300, while
// 300.5, the string "300", NaN or 0 give nothing. The floor test stops a fractional width from
// being cut down silently.
std::optional<int> wholeIn(const QJsonValue& v, int lo, int hi) {
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || d < lo || d > hi) return std::nullopt;
    return int(d);
}

// A missing file gives an empty object. So does any exception thrown while reading, and so does
// text that does not parse as a JSON object, because object() of a failed parse is empty.
QJsonObject readObject(const QString& file) {
    if (!QFileInfo::exists(file)) return {};
    try {
        return QJsonDocument::fromJson(readWholeFile(file, kMaxBytes)).object();
    } catch (...) {
        return {};
    }
}

} // namespace

QString plantViewStateFile(const QString& plantList) {
    return QFileInfo(plantList).dir().filePath(QStringLiteral("anlagenfenster.json"));
}

PlantViewState readPlantViewState(const QString& file) {
    const QJsonObject o = readObject(file);
    PlantViewState st;
    // The size is kept only when both sides are valid; one bad side drops both.
    const auto w = wholeIn(o.value(QStringLiteral("breite")), 1, kMaxSide);
    const auto h = wholeIn(o.value(QStringLiteral("hoehe")), 1, kMaxSide);
    if (w && h) st.size = QSize(*w, *h);
    const QJsonObject widths = o.value(QStringLiteral("spalten")).toObject();
    // Each column width is checked alone: a bad entry is dropped and the others are kept.
    for (auto it = widths.begin(); it != widths.end(); ++it)
        if (const auto px = wholeIn(it.value(), kMinWidth, kMaxWidth)) st.widths.insert(it.key(), *px);
    const QJsonValue sort = o.value(QStringLiteral("sortierung"));
    if (sort.isString()) st.sortColumn = sort.toString();
    // A missing or non-boolean value gives ascending.
    st.descending = o.value(QStringLiteral("absteigend")).toBool(false);
    return st;
}

QByteArray plantViewStateJson(const PlantViewState& state) {
    QJsonObject o;
    // An invalid size writes no keys, so the next read gives the default size again.
    if (state.size.isValid()) {
        o.insert(QStringLiteral("breite"), state.size.width());
        o.insert(QStringLiteral("hoehe"), state.size.height());
    }
    if (!state.widths.isEmpty()) {
        QJsonObject widths;
        for (auto it = state.widths.begin(); it != state.widths.end(); ++it)
            widths.insert(it.key(), it.value());
        o.insert(QStringLiteral("spalten"), widths);
    }
    // The direction is written only together with a sort column; without one, reading gives false
    // anyway.
    if (!state.sortColumn.isEmpty()) {
        o.insert(QStringLiteral("sortierung"), state.sortColumn);
        o.insert(QStringLiteral("absteigend"), state.descending);
    }
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

FileResult<> savePlantViewState(const PlantViewState& state, const QString& file) {
    return saveResult([&] {
        const QByteArray bytes = plantViewStateJson(state);
        // The folder is made first, so the file can be written into a location that does not exist
        // yet.
        QDir().mkpath(QFileInfo(file).absolutePath());
        return replaceFile(file, {bytes});
    });
}

} // namespace zelk
