// Little-endian records built a field at a time: the platform's dialog
// templates, which the resource compiler writes into a module and the
// window system builds for its own message boxes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zephra::base {

struct ByteWriter {
    std::vector<uint8_t> B;

    void Word(uint32_t v) {
        B.push_back(static_cast<uint8_t>(v));
        B.push_back(static_cast<uint8_t>(v >> 8));
    }
    void Dword(uint32_t v) {
        Word(v & 0xFFFF);
        Word(v >> 16);
    }
    // UTF-16 text and its terminator.
    void Text(const std::u16string& s) {
        for (char16_t c : s) {
            Word(c);
        }
        Word(0);
    }
    void AlignDword() {
        while (B.size() % 4) {
            B.push_back(0);
        }
    }
};

} // namespace zephra::base
