#include "core/console.h"

#include <QStringList>

namespace zelk {

QString terminalSafe(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t') || (u >= 0x7f && u <= 0x9f)) c = QLatin1Char('?');
    }
    return out;
}

QString bidiIsolated(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    out += QChar(0x2068);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool bidi = (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
        const bool zeroWidth = (u >= 0x200B && u <= 0x200F) || u == 0xFEFF;
        if (!bidi && !zeroWidth) out += c;
    }
    out += QChar(0x2069);
    return out;
}

void printLines(FILE* f, const QString& text) {
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& l : lines)
        l = terminalSafe(l);
    const QByteArray b = lines.join(QLatin1Char('\n')).toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), f);
    std::fflush(f);
}

} // namespace zelk
