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

void printLines(FILE* f, const QString& text) {
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& l : lines)
        l = terminalSafe(l);
    const QByteArray b = lines.join(QLatin1Char('\n')).toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), f);
    std::fflush(f);
}

} // namespace zelk
