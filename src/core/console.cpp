/*
 * Prepares outside text for the terminal and writes it: control characters become "?", bidi and
 * zero-width controls are stripped and the text wrapped in isolates, names are compared with a
 * German collator, long quotes are cut with an ellipsis, and the program's own texts get an ASCII
 * spelling. printLines is the writing path: it cleans each line and tries writeToConsole, which
 * writes UTF-16 directly only on Windows and only to a real console; in every other case the UTF-8
 * bytes go through stdio.
 */
#include "core/console.h"

#include <QCollator>
#include <QStringList>
#include <algorithm>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

namespace zelk {
namespace {

#ifdef _WIN32
// A console shows UTF-16 as it is, whatever its code page; a file or pipe gets UTF-8.
bool writeToConsole(FILE* f, const QString& text) {
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
    DWORD mode = 0;
    // GetConsoleMode fails for a file or a pipe, which sends the caller to the UTF-8 path.
    if (h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) return false;
    // Flushing first keeps text already buffered in the FILE ahead of what WriteConsoleW writes
    // past that buffer.
    std::fflush(f);
    QString out = text;
    out.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    const auto* p = reinterpret_cast<const wchar_t*>(out.utf16());
    qsizetype left = out.size();
    while (left > 0) {
        DWORD done = 0;
        // At most 8192 UTF-16 units per call; a failed or empty write ends the loop, and the
        // function still returns true, so the caller does not write the text again.
        if (!WriteConsoleW(h, p, DWORD(std::min<qsizetype>(left, 8192)), &done, nullptr) || done == 0) break;
        p += done;
        left -= done;
    }
    return true;
}
#else
bool writeToConsole(FILE*, const QString&) {
    return false;
}
#endif

} // namespace

QString terminalSafe(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        // A line feed is replaced too, e.g. ESC[31m becomes ?[31m.
        if ((u < 0x20 && u != u'\t') || (u >= 0x7f && u <= 0x9f)) c = QLatin1Char('?');
    }
    return out;
}

int compareNames(const QString& a, const QString& b) {
    // One collator per thread: QCollator is not meant to be shared between threads.
    thread_local const QCollator collator = [] {
        QCollator c(QLocale(QLocale::German, QLocale::Germany));
        c.setNumericMode(true);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator.compare(a, b);
}

QString bidiIsolated(const QString& text) {
    QString out;
    // Two more units for the opening and the closing isolate.
    out.reserve(text.size() + 2);
    out += QChar(0x2068);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool bidi = (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069);
        const bool zeroWidth = (u >= 0x200b && u <= 0x200f) || u == 0xfeff;
        if (!bidi && !zeroWidth) out += c;
    }
    out += QChar(0x2069);
    return out;
}

QString shortened(const QString& text, qsizetype max) {
    if (text.size() <= max) return text;
    qsizetype keep = qMax<qsizetype>(max - 1, 0);
    // Example: with max 80, 79 units are kept plus the ellipsis; if index 78 starts a surrogate
    // pair, only 78 are kept.
    if (keep > 0 && text.at(keep - 1).isHighSurrogate()) --keep;
    return text.left(keep) + QChar(0x2026);
}

void printLines(FILE* f, const QString& text) {
    // Split first, because terminalSafe would turn the line feeds themselves into "?".
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& l : lines)
        l = terminalSafe(l);
    const QString joined = lines.join(QLatin1Char('\n'));
    if (writeToConsole(f, joined)) return;
    const QByteArray b = joined.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), f);
    std::fflush(f);
}

QString asciiSpelling(QString text) {
    static const std::pair<const char16_t*, const char*> map[] = {
        {u"ä", "ae"}, {u"ö", "oe"}, {u"ü", "ue"}, {u"Ä", "Ae"}, {u"Ö", "Oe"},
        {u"Ü", "Ue"}, {u"ß", "ss"}, {u"°C", "C"}, {u"–", "-"},  {u"…", "..."}};
    for (const auto& [from, to] : map)
        text.replace(QString::fromUtf16(from), QLatin1String(to));
    return text;
}

} // namespace zelk
