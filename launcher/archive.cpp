/*
 * Parses an in-memory tar archive into entries whose data views point into that buffer, so they
 * stay valid only while it lives, and computes a 64-bit FNV-1a stamp of any bytes. readArchive
 * walks 512-byte headers in order, checks each checksum and size, and lets a pax 'x' or GNU 'L'
 * record name the entry that follows. It rejects unsafe paths and any entry other than a file or
 * folder.
 */
#include "launcher/archive.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace zelk::launcher {
namespace {

constexpr std::size_t kBlock = 512;

// A NUL-terminated field of at most n bytes.
std::string field(std::string_view h, std::size_t at, std::size_t n) {
    std::string_view f = h.substr(at, n);
    const std::size_t end = f.find('\0');
    return std::string(f.substr(0, end));
}

// Leading spaces and NULs are skipped and the first one after a digit ends the number; any other
// non-octal byte fails. An all-blank field yields 0 and succeeds, and "0000644\0" yields 420.
bool octal(std::string_view h, std::size_t at, std::size_t n, std::uint64_t& value) {
    value = 0;
    bool any = false;
    for (const char c : h.substr(at, n)) {
        if (c == ' ' || c == '\0') {
            if (any) break;
            continue;
        }
        if (c < '0' || c > '7') return false;
        value = value * 8 + std::uint64_t(c - '0');
        any = true;
    }
    return true;
}

// The stored checksum is the sum of all 512 header bytes as unsigned values, with its own 8-byte
// field counted as spaces.
bool checksumOk(std::string_view h) {
    std::uint64_t stored = 0;
    if (!octal(h, 148, 8, stored)) return false;
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < kBlock; ++i)
        sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(h[i]);
    return sum == stored;
}

// "path" out of pax records ("<len> key=value\n" ...), or "" when there is none.
std::string paxPath(std::string_view records) {
    std::string path;
    while (!records.empty()) {
        const std::size_t sp = records.find(' ');
        if (sp == std::string_view::npos) break;
        const std::size_t len =
            std::size_t(std::strtoul(std::string(records.substr(0, sp)).c_str(), nullptr, 10));
        // len covers the whole record, including its digits, the space and the newline, so "12
        // path=a/b\n" gives rec "path=a/b". When several path records appear, the last one wins.
        if (len <= sp + 1 || len > records.size()) break;
        const std::string_view rec = records.substr(sp + 1, len - sp - 2); // without the "\n"
        if (rec.substr(0, 5) == "path=") path = std::string(rec.substr(5));
        records.remove_prefix(len);
    }
    return path;
}

bool safePath(const std::string& p) {
    if (p.empty() || p[0] == '/' || p.find('\\') != std::string::npos || p.find(':') != std::string::npos)
        return false;
    std::size_t start = 0;
    // Using <= also examines the part after the last slash, so an empty part is allowed only at
    // the very end.
    while (start <= p.size()) {
        std::size_t end = p.find('/', start);
        if (end == std::string::npos) end = p.size();
        const std::string part = p.substr(start, end - start);
        if (part == "..") return false;
        if (part.empty() && end != p.size()) return false; // "a//b"
        start = end + 1;
    }
    return true;
}

} // namespace

bool readArchive(std::string_view tar, std::vector<ArchiveEntry>& entries, std::string& error) {
    entries.clear();
    std::string longName;
    std::size_t at = 0;
    while (at + kBlock <= tar.size()) {
        const std::string_view h = tar.substr(at, kBlock);
        // A single all-zero block ends the archive successfully, keeping the entries read so far.
        if (h.find_first_not_of('\0') == std::string_view::npos) return true; // end blocks
        if (!checksumOk(h)) {
            error = "damaged archive (header at " + std::to_string(at) + ")";
            return false;
        }
        std::uint64_t size = 0;
        // The loop condition guarantees at + kBlock <= tar.size(), so this subtraction cannot
        // wrap; the size must fit in the bytes after the header.
        if (!octal(h, 124, 12, size) || size > tar.size() - at - kBlock) {
            error = "damaged archive (size at " + std::to_string(at) + ")";
            return false;
        }
        const std::string_view data = tar.substr(at + kBlock, std::size_t(size));
        // Data is padded to whole blocks: a size of 1000 rounds up to 1024, so at advances by
        // 1536.
        at += kBlock + (std::size_t(size) + kBlock - 1) / kBlock * kBlock;
        const char type = h[156];
        if (type == 'x' || type == 'L') {
            longName = type == 'x' ? paxPath(data) : field(data, 0, data.size());
            continue;
        }
        if (type == 'g') continue; // global pax records carry nothing we use
        // A long name applies only to the next header and is cleared here, so it never carries
        // over to a later entry.
        std::string path = longName;
        longName.clear();
        if (path.empty()) {
            path = field(h, 0, 100);
            if (h.substr(257, 5) == "ustar") {
                const std::string prefix = field(h, 345, 155);
                if (!prefix.empty()) path = prefix + "/" + path;
            }
        }
        // The size > 2 test leaves a bare "./" in place; trailing-slash removal then turns it into
        // ".", which is skipped.
        while (path.size() > 2 && path.compare(0, 2, "./") == 0)
            path.erase(0, 2);
        const bool folder = type == '5';
        while (!path.empty() && path.back() == '/')
            path.pop_back();
        if (path.empty() || path == ".") continue;
        if (!safePath(path)) {
            error = "unsafe path in archive: " + path;
            return false;
        }
        if (!folder && type != '0' && type != '\0') {
            error = "unsupported entry in archive: " + path;
            return false;
        }
        entries.push_back({path, folder ? std::string_view() : data, folder});
    }
    // This is reached when the bytes run out, or a partial block remains, before any all-zero
    // block.
    error = "archive ends early";
    return false;
}

std::string archiveStamp(std::string_view data) {
    std::uint64_t h = 14695981039346656037ULL;
    for (const char c : data) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ULL;
    }
    char buf[17];
    // Sixteen hex digits plus the terminating NUL exactly fill buf.
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

} // namespace zelk::launcher
