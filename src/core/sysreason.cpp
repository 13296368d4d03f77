#include "core/sysreason.h"

#include <cerrno>

namespace zelk {

QString systemReason(int err) {
    switch (err) {
    case ENOENT:
        return QStringLiteral("Datei nicht gefunden");
    case EACCES:
    case EPERM:
        return QStringLiteral("Zugriff verweigert");
    case ENOTDIR:
        return QStringLiteral("ein Teil des Pfads ist kein Ordner");
    case EISDIR:
        return QStringLiteral("das ist ein Ordner, keine Datei");
    case ENOSPC:
        return QStringLiteral("Datenträger voll");
    case EDQUOT:
        return QStringLiteral("Speicherkontingent erschöpft");
    case EROFS:
        return QStringLiteral("Datenträger ist schreibgeschützt");
    case EEXIST:
        return QStringLiteral("ist bereits vorhanden");
    case ENAMETOOLONG:
        return QStringLiteral("Name zu lang");
    case ELOOP:
        return QStringLiteral("zu viele symbolische Verknüpfungen hintereinander");
    case EIO:
        return QStringLiteral("Lese- oder Schreibfehler des Datenträgers");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("wird gerade benutzt");
    case EFBIG:
        return QStringLiteral("Datei zu groß");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("zu viele offene Dateien");
    case ENOMEM:
        return QStringLiteral("nicht genug Arbeitsspeicher");
    default:
        // Rare reasons keep the system's text: a wrong translation would mislead more.
        return qt_error_string(err);
    }
}

} // namespace zelk
