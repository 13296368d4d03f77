/*
 * Stores one host address in a settings file and reads back its first line. Both directions
 * swallow every exception, so a missing folder or an unreadable file never reaches the caller.
 */
#include "files/address.h"

#include "core/textdecode.h"
#include "files/configfile.h"
#include "files/csv.h"

#include <QDir>
#include <QFileInfo>

namespace zelk {

QString rememberedAddressFile() {
    return configFile(QStringLiteral("adresse.txt"));
}

void rememberAddress(const QString& host) {
    try {
        const QString file = rememberedAddressFile();
        // The settings folder is created before the first write.
        QDir().mkpath(QFileInfo(file).absolutePath());
        writeUtf8(file, host + QStringLiteral("\r\n"));
    } catch (...) {
    }
}

QString readRememberedAddress() {
    const QString file = rememberedAddressFile();
    if (!QFileInfo::exists(file)) return {};
    try {
        const QString text = decodeFileText(readWholeFile(file), false);
        const int nl = text.indexOf(QLatin1Char('\n'));
        // Cutting at the first '\n' and trimming also drops the '\r' that rememberAddress writes.
        return (nl >= 0 ? text.left(nl) : text).trimmed();
    } catch (...) {
        // an unreadable file only means nothing is offered
        return {};
    }
}

} // namespace zelk
