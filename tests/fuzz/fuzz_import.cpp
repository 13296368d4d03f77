// Any bytes as a CSV file: a loaded record or a ZelkError, never a crash or a hang; a failure
// leaves the state as it was. The line-by-line reader must agree with a plain whole-text reading.
#include "core/errors.h"
#include "core/textdecode.h"
#include "files/import.h"

#include <cstdio>
#include <cstdlib>

// The session each input is read into; cleared first.
static zelk::Session g_session;

namespace {

// Reference: decode everything, then split, as simply as possible.
QList<QStringList> referenceRows(const QByteArray& bytes) {
    QString text = zelk::decodeFileText(bytes, true);
    while (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QStringList lines;
    const QStringList parts = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString l = parts[i];
        // Only a CR before a line feed goes; one at the very end of the text stays.
        if (i + 1 < parts.size() && l.endsWith(QLatin1Char('\r'))) l.chop(1);
        if (!l.trimmed().isEmpty()) lines << l;
    }
    if (lines.isEmpty()) return {};
    const QChar d = !lines[0].contains(QLatin1Char(';')) && lines[0].contains(QLatin1Char(','))
                        ? QLatin1Char(',')
                        : QLatin1Char(';');
    QList<QStringList> rows;
    for (const QString& l : lines)
        rows << zelk::splitCsvLine(l, d);
    return rows;
}

const char* const kNames[] = {"spuelstatistik_d.csv", "temperaturstatistik_w_1.csv", "export.csv",
                              "Kopie.CSV"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    QList<QStringList> rows;
    try {
        rows = zelk::csvRowsFromBytes(bytes);
    } catch (const zelk::ZelkError&) {
    }
    if (rows != referenceRows(bytes)) {
        std::fprintf(stderr, "line reader differs from the whole-text reading\n");
        std::abort();
    }

    g_session.clear();
    g_session.name = QStringLiteral("vorher");
    try {
        const zelk::ImportKind kind =
            zelk::importCsvBytes(QString::fromLatin1(kNames[size % 4]), bytes, g_session);
        if (kind == zelk::ImportKind::Session) std::abort();
        if (kind == zelk::ImportKind::Log) {
            const auto& ev = g_session.data.log->events;
            for (size_t i = 1; i < ev.size(); ++i) // newest first, no time last
                if (ev[i].hasTime() && (!ev[i - 1].hasTime() || ev[i - 1].Zeit < ev[i].Zeit)) std::abort();
        }
    } catch (const zelk::ZelkError& e) {
        if (e.message().isEmpty() || g_session.name != QLatin1String("vorher") || g_session.data.spuel ||
            g_session.data.temp || g_session.data.log)
            std::abort();
    }
    return 0;
}
