#include "core/filewrite.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#ifdef _WIN32
#include <windows.h>
#endif

namespace zelk {

QString writeFailureText(const QString& reason, const QString& composed) {
    // The sentence for a file open elsewhere names the file and the remedy already.
    if (reason.startsWith(QStringLiteral("Die Datei „")) &&
        reason.endsWith(QStringLiteral("erneut speichern.")))
        return reason;
    return composed;
}

QStringList foldersFromTop(const QString& full) {
    // From the top down, so that a failure names the first folder that cannot be made. A drive
    // or a network share (//server/share) is where the walk ends.
    QStringList chain;
    for (QString at = full; !at.isEmpty(); at = QFileInfo(at).path()) {
        chain.prepend(at);
        if (at == QFileInfo(at).path() || QDir(at).isRoot()) break;
        if (at.startsWith(QLatin1String("//")) && at.count(QLatin1Char('/')) <= 3) break;
    }
    return chain;
}

bool isWindowsDeviceName(const QString& name) {
    // The device names count with any extension and blanks before it: "aux.csv", "NUL .txt".
    const QString base = name.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    static const QStringList devices = [] {
        QStringList d{QStringLiteral("CON"), QStringLiteral("PRN"),    QStringLiteral("AUX"),
                      QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
        for (int i = 1; i <= 9; ++i)
            d << QStringLiteral("COM%1").arg(i) << QStringLiteral("LPT%1").arg(i);
        return d;
    }();
    return devices.contains(base);
}

QString windowsNameProblem(const QString& name) {
    if (name.size() > 255) return QStringLiteral("Name zu lang (höchstens 255 Zeichen)");
    for (const QChar c : name) {
        if (c.unicode() < 0x20) return QStringLiteral("Windows erlaubt keine Steuerzeichen im Namen");
        if (QStringLiteral("<>:\"/\\|?*").contains(c))
            return QStringLiteral("Windows erlaubt das Zeichen „%1“ nicht im Namen").arg(c);
    }
    if (name == QLatin1String(".") || name == QLatin1String("..")) return QString();
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        return QStringLiteral("Windows erlaubt am Ende des Namens keinen Punkt und kein Leerzeichen");
    if (isWindowsDeviceName(name))
        return QStringLiteral("„%1“ ist unter Windows der Name eines Geräts und als Dateiname nicht erlaubt")
            .arg(name);
    return QString();
}

int windowsPathLimit() {
#ifdef _WIN32
    // Only Windows 10 1607 and later can switch long paths on (policy and our manifest).
    using Fn = BOOLEAN(WINAPI*)();
    static const int limit = [] {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        const auto fn = ntdll ? reinterpret_cast<Fn>(
                                    reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlAreLongPathsEnabled")))
                              : nullptr;
        return fn && fn() ? 0 : MAX_PATH - 1;
    }();
    return limit;
#else
    return 0; // other systems open long paths as they are
#endif
}

} // namespace zelk
