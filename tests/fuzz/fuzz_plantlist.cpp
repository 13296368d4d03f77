// Any bytes as a plant list CSV: a list or a ZelkError, never a crash or a hang. Every address
// kept is one the list keeps as typed, and the list written as CSV reads back the same.
#include "core/errors.h"
#include "files/plantlist.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    zelk::PlantList list;
    try {
        list = zelk::plantListFromCsv(QStringLiteral("anlagen.csv"), bytes);
    } catch (const zelk::ZelkError& e) {
        if (e.message().isEmpty()) std::abort(); // every failure tells the user something
        return 0;
    }
    for (const zelk::PlantEntry& e : list) {
        if (e.address.isEmpty() || zelk::plantAddress(e.address) != e.address) {
            std::fprintf(stderr, "address kept that the list would not keep: %s\n", qPrintable(e.address));
            std::abort();
        }
    }
    if (list.isEmpty()) return 0;
    zelk::PlantList again;
    try {
        again = zelk::plantListFromCsv(QStringLiteral("anlagen.csv"), zelk::plantListCsv(list));
    } catch (const zelk::ZelkError& e) {
        std::fprintf(stderr, "written list does not read back: %s\n", qPrintable(e.message()));
        std::abort();
    }
    if (again != list) {
        std::fprintf(stderr, "list changed on the round trip\n");
        std::abort();
    }
    return 0;
}
