#include "core/console.h"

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
    if (h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) return false;
    std::fflush(f);
    QString out = text;
    out.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    const auto* p = reinterpret_cast<const wchar_t*>(out.utf16());
    qsizetype left = out.size();
    while (left > 0) {
        DWORD done = 0;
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
        if ((u < 0x20 && u != u'\t') || (u >= 0x7f && u <= 0x9f)) c = QLatin1Char('?');
    }
    return out;
}

void printLines(FILE* f, const QString& text) {
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& l : lines)
        l = terminalSafe(l);
    const QString joined = lines.join(QLatin1Char('\n'));
    if (writeToConsole(f, joined)) return;
    const QByteArray b = joined.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), f);
    std::fflush(f);
}

} // namespace zelk
