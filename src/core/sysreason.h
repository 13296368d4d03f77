#pragma once
// The operating system's reasons for a failed file operation, as German text. They end up inside
// German sentences ("Die Datei „…“ kann nicht gelesen werden: Zugriff verweigert").
#include <QString>

namespace zelk {

// German for the reasons a user meets (missing file, no permission, full disk, ...); the
// system's own text for rare ones.
QString systemReason(int err);

#ifdef _WIN32
// The same for a Windows error code (GetLastError): German for the common ones, the system's
// own text for rare ones.
QString windowsReason(unsigned long code);
// The message for a file that another program holds open (a CSV still open in Excel).
QString openElsewhereText(const QString& path);
#endif

} // namespace zelk
