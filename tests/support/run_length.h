// The printer's run-length code of a panel line, written from its block
// format for the tests that build or read lines: a header byte h below
// 0x80 is followed by h + 1 literal bytes; a header from 0x80 on is
// followed by one byte that stands 257 - h times. The encoder takes three
// equal bytes or more as a run (of at most 129 a block) and everything
// else as literals (at most 128 a block), as the driver is meant to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zephra::test {

inline std::vector<uint8_t> RunLengthEncode(const std::vector<uint8_t>& in) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> literals;
    auto flush = [&] {
        if (!literals.empty()) {
            out.push_back(static_cast<uint8_t>(literals.size() - 1));
            out.insert(out.end(), literals.begin(), literals.end());
            literals.clear();
        }
    };
    size_t i = 0;
    while (i < in.size()) {
        const uint8_t b = in[i];
        if (i + 2 < in.size() && in[i + 1] == b && in[i + 2] == b) {
            flush();
            size_t end = i + 3;
            while (end < in.size() && in[end] == b) {
                ++end;
            }
            // Full blocks while the run goes on; a rest of one byte is the
            // header 0x00, as a one-byte literal block.
            size_t count = end - i;
            for (; count > 129; count -= 129) {
                out.push_back(0x80);
                out.push_back(b);
            }
            out.push_back(static_cast<uint8_t>((257 - count) & 0xFF));
            out.push_back(b);
            i = end;
            continue;
        }
        if (literals.size() == 128) {
            flush();
        }
        literals.push_back(b);
        ++i;
    }
    flush();
    return out;
}

// The bytes a code stands for; a block cut short by the end of the code
// gives what it holds.
inline std::vector<uint8_t> RunLengthDecode(const std::vector<uint8_t>& in) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < in.size();) {
        const uint8_t h = in[i++];
        if (h < 0x80) {
            const size_t n = h + 1u < in.size() - i ? h + 1u : in.size() - i;
            out.insert(out.end(), in.begin() + static_cast<ptrdiff_t>(i),
                       in.begin() + static_cast<ptrdiff_t>(i + n));
            i += n;
        } else if (i < in.size()) {
            out.insert(out.end(), 257u - h, in[i++]);
        }
    }
    return out;
}

} // namespace zephra::test
