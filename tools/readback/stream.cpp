// The spool stream reader. A stream is a 4-byte start word and then card
// sides: each a header (twenty 05 bytes, 01, comma commands, 1C), the panel
// blocks its ",SZ" commands announce (yellow, magenta, cyan, black, each
// followed by its 3-byte terminator) and the byte 03. The reader walks it
// once, front to back, with every access bounds-checked; it continues past a
// fault only where the stream still tells where the next part begins, and
// otherwise reports where it stops making sense.
#include "tools/readback/stream.h"
#include "tools/readback/reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zephra::inspect {

namespace detail {

std::string Format(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) {
        return {};
    }
    return std::string(buffer, std::min(static_cast<size_t>(n), sizeof buffer - 1));
}

bool ParseNumber(std::string_view text, uint32_t* value) {
    if (text.empty() || (text.size() > 1 && text[0] == '0')) {
        return false;
    }
    uint64_t v = 0;
    for (char c : text) {
        if (!IsDigit(static_cast<uint8_t>(c))) {
            return false;
        }
        v = v * 10 + static_cast<uint64_t>(c - '0');
        if (v > UINT32_MAX) {
            return false;
        }
    }
    *value = static_cast<uint32_t>(v);
    return true;
}

void Reader::AddFault(size_t offset, std::string message) {
    if (report_.Faults.size() >= kMaxListedFaults) {
        ++report_.FaultsNotListed;
        return;
    }
    report_.Faults.push_back({offset, std::move(message)});
}

bool Reader::Matches(size_t pos, const char* text) const {
    size_t n = std::strlen(text);
    return Has(pos, n) && std::memcmp(b_.data() + pos, text, n) == 0;
}

std::string Reader::SideLabel() const {
    return Format("card %u side %s", cardNumber_, sideName_.c_str());
}

} // namespace detail

const char* PanelColourName(PanelColour colour) {
    switch (colour) {
    case PanelColour::Yellow:
        return "yellow";
    case PanelColour::Magenta:
        return "magenta";
    case PanelColour::Cyan:
        return "cyan";
    case PanelColour::Black:
        return "black";
    }
    return "?";
}

const char* HeadLayoutName(HeadLayout layout) {
    switch (layout) {
    case HeadLayout::Linear:
        return "linear";
    case HeadLayout::Interleaved:
        return "interleaved";
    case HeadLayout::Unknown:
        break;
    }
    return "unknown";
}

std::string EscapeBytes(std::span<const uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (uint8_t b : bytes) {
        if (b == '\\') {
            out += "\\\\";
        } else if (detail::IsPrintable(b)) {
            out += static_cast<char>(b);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        }
    }
    return out;
}

StreamReport InspectStream(std::span<const uint8_t> bytes, Depth depth) {
    return detail::Reader(bytes, depth).Run();
}

bool InspectFile(const std::string& path, std::vector<uint8_t>* bytes, StreamReport* report,
                 std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot open " + path;
        return false;
    }
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        *error = "cannot read " + path;
        return false;
    }
    *report = InspectStream(*bytes);
    return true;
}

bool InspectFileStructure(const std::string& path, StreamReport* report, std::string* error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st = {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = "cannot read " + path + ": not a regular file";
        close(fd);
        return false;
    }
    const auto size = static_cast<size_t>(st.st_size);
    if (size == 0) {
        close(fd);
        *report = InspectStream({}, Depth::Structure);
        return true;
    }
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (map == MAP_FAILED) {
        *error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    // The reader jumps from header to header over the panel blocks.
    madvise(map, size, MADV_RANDOM);
    *report = InspectStream({static_cast<const uint8_t*>(map), size}, Depth::Structure);
    munmap(map, size);
    return true;
}

} // namespace zephra::inspect
