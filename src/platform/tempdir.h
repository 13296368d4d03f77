#pragma once
// The per-user working folder under the temporary folder. Plain C++ (no Qt): the launcher
// shares it with the application.
#include <string>

namespace zelk::platform {

// $XDG_RUNTIME_DIR when set and a folder, else $TMPDIR when set, else /tmp. On Windows the
// user's temporary folder (GetTempPath2W, else GetTempPathW), as UTF-8.
std::string tempRoot();
// The working folder's name under root: "Zelk-Statistik" when root belongs to the current user
// and nobody else may write in it (a runtime folder, a private TMPDIR), otherwise
// "Zelk-Statistik-<uid>", so that users of a shared root never meet in one folder. A root
// that does not exist yet counts as private: it is created for the user. On Windows always
// "Zelk-Statistik": the temporary folder lies in the user's own profile.
std::string workDirName(const std::string& root);
// tempRoot() + "/" + workDirName(tempRoot()) ("\\" on Windows)
std::string workDirPath();

#ifndef _WIN32

// Creates the folder (mode 0700, missing parents too) or takes the existing one, opens it
// without following a link and checks the open folder: a folder that belongs to another user
// or is writable by group or others is refused, so nobody else can place files that we later
// run or trust. Returns the folder's descriptor (close-on-exec); whoever goes on working in the
// folder does so relative to it (openat and the like), because in a root that others can write
// to the name may be swapped for another folder after the check, the descriptor cannot.
// On failure returns -1 and sets error to "mkdir <path>: <reason>".
int openDir(const std::string& path, std::string& error);
int openWorkDir(std::string& path, std::string& error);
#endif
// The same check, for callers that only need the folder to exist. On Windows: created with any
// missing parents; a link or junction in place of the folder is refused.
bool ensureDir(const std::string& path, std::string& error);
bool ensureWorkDir(std::string& path, std::string& error);

// Creates or empties the file name in the checked working folder and returns a descriptor open
// for writing (close-on-exec; on Windows a C runtime descriptor); a link in its place is never
// followed. On failure returns -1 and
// sets error.
int openWorkFile(const std::string& name, std::string& error);

} // namespace zelk::platform
