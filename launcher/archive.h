#pragma once
// The Windows launcher carries the application's folder as one tar archive (as `cmake -E tar`
// writes it: ustar headers, pax or GNU records for long names). Plain C++, no Qt.
#include <string>
#include <string_view>
#include <vector>

namespace zelk::launcher {

struct ArchiveEntry {
    std::string path;      // relative, "/" between folders, never absolute, never ".."
    std::string_view data; // the file's bytes inside the archive
    bool folder = false;
};

// Reads every entry of a tar archive. Only files and folders are taken; links, devices, paths
// that leave the folder and a damaged archive fail with a reason in error.
bool readArchive(std::string_view tar, std::vector<ArchiveEntry>& entries, std::string& error);

// 16 hexadecimal digits that change whenever a byte of data changes (64-bit FNV-1a). The
// launcher unpacks into a folder named after it, so each version gets its own folder.
std::string archiveStamp(std::string_view data);

} // namespace zelk::launcher
