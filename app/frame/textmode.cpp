/*
 * Text mode ignores its parameters, prints the usage line to standard output and returns 2.
 */
#include "app/frame/textmode.h"

#include <cstdio>

namespace zelk {

int runTextMode(const Params& p) {
    Q_UNUSED(p);
    const QByteArray line = (usageLine() + QLatin1Char('\n')).toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    return 2;
}

} // namespace zelk
