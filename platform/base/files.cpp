/*
 * Reads a file into a byte vector in 64 KiB pieces, checking the path first so that a missing file
 * or a folder gets its own message. The size limit is tested against the bytes actually read, not
 * the size stat reports.
 */
#include "platform/base/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace zephra::base {

bool ReadWholeFile(const std::filesystem::path& path, std::vector<uint8_t>* bytes,
                   std::string* error, uint64_t maxBytes) {
    const std::string name = path.string();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        *error =
            name + (errno == ENOENT ? ": no such file" : ": " + std::string(std::strerror(errno)));
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        *error = name + ": is a folder, not a file";
        return false;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        *error = name + ": cannot be read: " + std::strerror(errno);
        return false;
    }
    // Earlier content is dropped only once the file is open. A later failure can leave some pieces
    // behind, so the bytes count only when true is returned.
    bytes->clear();
    uint8_t piece[65536];
    size_t got;
    while ((got = std::fread(piece, 1, sizeof piece, f)) > 0) {
        if (bytes->size() + got > maxBytes) {
            std::fclose(f);
            *error = name + ": larger than the " + std::to_string(maxBytes) +
                     " bytes such a file may have";
            return false;
        }
        bytes->insert(bytes->end(), piece, piece + got);
    }
    const bool failed = std::ferror(f) != 0;
    // Saved before fclose, which may change errno.
    const int why = errno;
    std::fclose(f);
    if (failed) {
        *error = name + ": cannot be read: " + std::strerror(why);
        return false;
    }
    return true;
}

} // namespace zephra::base
