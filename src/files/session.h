#pragma once
// The session file: everything loaded at one moment as one JSON document.
#include "core/session.h"
#include <QByteArray>
#include <QString>

namespace zelk {

// The document text (CR LF between lines, no line end after the final brace). Changes nothing.
QString getSessionJson(const Session& session);
// Loads a session file into session: name, host and all three slots. Throws ZelkError; a
// failure after the format check leaves what the steps before it changed (name/host set,
// slots cleared, earlier slots restored).
void restoreSession(const QString& path, Session& session);
// The same from the file's bytes (used by restoreSession and the fuzz target).
void restoreSessionBytes(const QByteArray& bytes, Session& session);

} // namespace zelk
