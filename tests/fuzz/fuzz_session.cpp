// Any bytes as a session file: a restored state or a ZelkError, never a crash or a hang.
// A restored state must also survive writing and reading back unchanged.
#include "core/errors.h"
#include "files/session.h"

#include <QRegularExpression>
#include <cstdio>
#include <cstdlib>

// The session each input is read into; cleared first.
static zelk::Session g_session;

namespace {

QString withoutTime(QString json) {
    static const QRegularExpression saved(QStringLiteral("\"gespeichert\":  \"[^\"]*\""));
    return json.remove(saved);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_session.clear();
    try {
        zelk::restoreSessionBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)),
                                  g_session);
    } catch (const zelk::ZelkError& e) {
        if (e.message().isEmpty()) std::abort(); // every failure tells the user something
        return 0;
    }
    const QString first = zelk::getSessionJson(g_session);
    g_session.clear();
    try {
        zelk::restoreSessionBytes(first.toUtf8(), g_session);
    } catch (const zelk::ZelkError& e) {
        std::fprintf(stderr, "written session does not read back: %s\n", qPrintable(e.message()));
        std::abort();
    }
    if (withoutTime(zelk::getSessionJson(g_session)) != withoutTime(first)) {
        std::fprintf(stderr, "session changed on the round trip\n");
        std::abort();
    }
    return 0;
}
