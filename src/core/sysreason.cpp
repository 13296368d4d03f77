/*
 * Turns errno values and Windows error codes into short German reasons that are placed after a
 * colon inside a larger sentence. Common codes map to a fixed German phrase, and several codes
 * share one phrase; for example, EACCES and EPERM both give "Zugriff verweigert". Any other code
 * falls back to the operating system's own message. On Windows that fallback comes from
 * FormatMessageW, with the trailing line break and period removed so it reads as part of a
 * sentence. openElsewhereText, by contrast, builds a complete sentence for a file that another
 * program holds open.
 */
#include "core/sysreason.h"

#include <cerrno>

#ifdef _WIN32
#include <QDir>
#include <windows.h>
#endif

namespace zelk {

// Phrases carry no closing punctuation, because the caller's sentence continues or ends around
// them.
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
#ifdef EDQUOT
    case EDQUOT:
        return QStringLiteral("Speicherkontingent erschöpft");
#endif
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
    // Both codes mean that something else currently holds the file, so they share one phrase.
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

#ifdef _WIN32
namespace {

// Not in every SDK's headers.
constexpr unsigned long kDiskQuotaExceeded = 1295;

// FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text and store its pointer into
// buf. That is why buf's address is passed cast as the buffer argument and why the text is
// released with LocalFree. n is the character count without the terminator, and it is 0 on
// failure.
QString windowsOwnText(unsigned long code) {
    wchar_t* buf = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    // System messages end in a line break, so trimming must come before the period check. For
    // example, "Access is denied.\r\n" becomes "Access is denied".
    QString text = n && buf ? QString::fromWCharArray(buf, int(n)).trimmed() : QString();
    if (buf) LocalFree(buf);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    // A code the system has no text for still yields a readable phrase that carries the number,
    // e.g. "Windows-Fehler 12345".
    return text.isEmpty() ? QStringLiteral("Windows-Fehler %1").arg(code) : text;
}

} // namespace

// Besides the cases that mirror systemReason, this covers sharing and lock violations, drive
// readiness, and network paths, connections and logons.
QString windowsReason(unsigned long code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
        return QStringLiteral("Datei nicht gefunden");
    case ERROR_PATH_NOT_FOUND:
        return QStringLiteral("Pfad nicht gefunden");
    case ERROR_ACCESS_DENIED:
        return QStringLiteral("Zugriff verweigert");
    case ERROR_SHARING_VIOLATION:
        return QStringLiteral("die Datei ist in einem anderen Programm geöffnet");
    case ERROR_LOCK_VIOLATION:
        return QStringLiteral("die Datei ist von einem anderen Programm gesperrt");
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return QStringLiteral("Datenträger voll");
    case kDiskQuotaExceeded:
        return QStringLiteral("Speicherkontingent erschöpft");
    case ERROR_WRITE_PROTECT:
        return QStringLiteral("Datenträger ist schreibgeschützt");
    case ERROR_NOT_READY:
        return QStringLiteral("Laufwerk nicht bereit");
    case ERROR_BAD_NETPATH:
        return QStringLiteral("Netzwerkpfad nicht gefunden");
    case ERROR_BAD_NET_NAME:
        return QStringLiteral("Netzwerkname nicht gefunden");
    case ERROR_NETNAME_DELETED:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_DEV_NOT_EXIST:
        return QStringLiteral("Netzwerkverbindung unterbrochen");
    case ERROR_NETWORK_UNREACHABLE:
    case ERROR_NO_NETWORK:
        return QStringLiteral("Netzwerk nicht erreichbar");
    case ERROR_LOGON_FAILURE:
        return QStringLiteral("Anmeldung am Netzlaufwerk fehlgeschlagen");
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
        return QStringLiteral("Name oder Pfad ist unter Windows ungültig");
    case ERROR_FILENAME_EXCED_RANGE:
        return QStringLiteral("Name zu lang");
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return QStringLiteral("ist bereits vorhanden");
    case ERROR_DIRECTORY:
        return QStringLiteral("ein Teil des Pfads ist kein Ordner");
    case ERROR_DIR_NOT_EMPTY:
        return QStringLiteral("der Ordner ist nicht leer");
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return QStringLiteral("nicht genug Arbeitsspeicher");
    case ERROR_TOO_MANY_OPEN_FILES:
        return QStringLiteral("zu viele offene Dateien");
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_IO_DEVICE:
    case ERROR_GEN_FAILURE:
        return QStringLiteral("Lese- oder Schreibfehler des Datenträgers");
    case ERROR_FILE_TOO_LARGE:
        return QStringLiteral("Datei zu groß");
    case ERROR_CANT_RESOLVE_FILENAME:
    case ERROR_CANT_ACCESS_FILE:
        return QStringLiteral("Verknüpfung kann nicht aufgelöst werden");
    case ERROR_BUSY:
        return QStringLiteral("wird gerade benutzt");
    default:
        // Rare reasons keep the system's text: a wrong translation would mislead more.
        return windowsOwnText(code);
    }
}

// The path is shown with backslashes, as Windows presents paths to users.
QString openElsewhereText(const QString& path) {
    return QStringLiteral("Die Datei „%1“ ist in einem anderen Programm geöffnet (z. B. Excel). Bitte dort "
                          "schließen und erneut speichern.")
        .arg(QDir::toNativeSeparators(path));
}
#endif

} // namespace zelk
