// Any bytes as the text mode's address list (-Adressliste): a list or a ZelkError, never a crash
// or a hang; a list holds at least one entry and no entry without an address.
#include "core/errors.h"
#include "fleet/addresslist.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const zelk::PlantList list = zelk::parseAddressList(text, QStringLiteral("adressen.txt"));
        if (list.isEmpty()) std::abort();
        for (const zelk::PlantEntry& e : list)
            if (e.address.trimmed().isEmpty()) std::abort();
    } catch (const zelk::ZelkError& e) {
        if (e.message().isEmpty()) std::abort();
    }
    return 0;
}
