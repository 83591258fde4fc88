// Reading a whole input file with the checks every reader of outside files
// needs: a folder is said to be one, a missing file is said to be missing,
// and a file larger than the reader's limit is refused before it is read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zephra::base {

// False and *error beginning with the path ("PATH: is a folder, not a
// file", "PATH: no such file", "PATH: larger than ...", or the system's
// reason) when the file cannot be read whole.
bool ReadWholeFile(const std::filesystem::path& path, std::vector<uint8_t>* bytes,
                   std::string* error, uint64_t maxBytes = UINT64_MAX);

} // namespace zephra::base
