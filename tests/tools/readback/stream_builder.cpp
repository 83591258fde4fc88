// The spool stream builder of the inspect tests.
#include "stream_builder.h"

#include "tests/support/run_length.h"

#include <cstring>

namespace zephra::test {

namespace {

// Bit 0 is the least significant bit of a 32-bit word, and the word is stored most significant
// byte first, so the byte index runs backwards. Word 0, bit 15 gives byte 3 - 1 = 2 with mask
// 0x80.
void SetPosition(std::vector<uint8_t>& line, size_t planeOffset, unsigned word, unsigned bit) {
    line[planeOffset + word * 4 + (3 - bit / 8)] |= static_cast<uint8_t>(1u << (bit % 8));
}

} // namespace

std::vector<uint8_t> PackLine(Layout layout, bool resin, const std::vector<uint8_t>& levels) {
    // 84 bytes are 21 words, one bit for each of the 672 head positions. 96 bytes are 24 words,
    // where the odd bits of words 0 to 5 stay zero.
    const size_t plane = layout == Layout::Linear ? 84 : 96;
    const size_t planes = resin ? 1 : (layout == Layout::Linear ? 6 : 7);
    // A linear level line has no plane for level bit 0, so plane k holds bit k + 1: level 100 sets
    // planes 1, 4 and 5.
    const unsigned lowBit = layout == Layout::Linear && !resin ? 1 : 0;
    std::vector<uint8_t> line(plane * planes, 0);
    for (size_t i = 0; i < levels.size(); ++i) {
        // The position is signed because an interleaved line of more than 663 pixels runs below 0.
        // Those pixels, and linear ones beyond 671, are dropped.
        int p = layout == Layout::Linear ? 15 + static_cast<int>(i) : 662 - static_cast<int>(i);
        if (p < 0 || p > 671) {
            continue;
        }
        unsigned word, bit;
        const unsigned u = static_cast<unsigned>(p);
        if (layout == Layout::Linear) {
            word = u / 32;
            bit = u % 32;
        } else if (u < 288) {
            word = u / 16 + 6;
            bit = 2 * (u % 16) + 1;
        } else {
            // Pixel 0 at position 662 gives 374 here: word 23, bit 12, which is mask 0x10 of byte
            // 94.
            word = (u - 288) / 16;
            bit = 2 * ((u - 288) % 16);
        }
        for (size_t k = 0; k < planes; ++k) {
            bool set = resin ? levels[i] != 0 : ((levels[i] >> (k + lowBit)) & 1) != 0;
            if (set) {
                SetPosition(line, k * plane, word, bit);
            }
        }
    }
    return line;
}

BlockSpec Uniform(int colour, size_t lines, const std::vector<uint8_t>& line) {
    BlockSpec b;
    b.Colour = colour;
    b.Lines.assign(lines, line);
    return b;
}

// Bytes and flags are appended together here, so a framing flag has the same index as its byte.
void StreamBuilder::Put(uint8_t b, bool framing) {
    bytes_.push_back(b);
    framing_.push_back(framing);
}

void StreamBuilder::PutText(const std::string& text, size_t framingChars) {
    for (size_t i = 0; i < text.size(); ++i) {
        Put(static_cast<uint8_t>(text[i]), i < framingChars);
    }
}

void StreamBuilder::StartWord(bool holographic) {
    for (uint8_t b :
         {uint8_t{0}, uint8_t{0}, uint8_t{0x10}, static_cast<uint8_t>(holographic ? 1 : 0)}) {
        Put(b, true);
    }
    // A stream may end right after the start word, so offset 4 counts as a clean end. The four
    // bytes must be written first.
    EndCard();
}

void StreamBuilder::Raw(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) {
        Put(b, false);
    }
}

// The blocks are encoded before anything is written, because the header states their stored sizes
// ahead of the data. No card end is recorded: the caller calls EndCard after the last side of a
// card.
void StreamBuilder::Side(const std::vector<std::string>& commands,
                         const std::vector<BlockSpec>& blocks, bool compress) {
    std::vector<uint8_t> data[4];
    bool present[4] = {};
    for (const BlockSpec& b : blocks) {
        present[b.Colour] = true;
        for (const auto& line : b.Lines) {
            // Lines are compressed one by one, so no run reaches from one line into the next.
            std::vector<uint8_t> stored = compress ? RunLengthEncode(line) : line;
            data[b.Colour].insert(data[b.Colour].end(), stored.begin(), stored.end());
        }
    }
    for (int i = 0; i < 20; ++i) {
        Put(0x05, true);
    }
    Put(0x01, true);
    for (const std::string& c : commands) {
        // The comma and the three-letter name are framing; the parameter after them counts as
        // data.
        PutText(c, 4);
    }
    // Sizes in the order cyan, magenta, yellow, black.
    const char* names[4] = {",SZB", ",SZG", ",SZR", ",SZK"};
    for (int colour : {2, 1, 0, 3}) {
        if (present[colour]) {
            std::string text = names[colour] + std::to_string(data[colour].size());
            PutText(text, text.size());
        }
    }
    Put(0x1C, true);
    const uint8_t letters[4] = {0x42, 0x47, 0x52, 0x4B};
    for (int colour : {0, 1, 2, 3}) {
        if (!present[colour]) {
            continue;
        }
        for (uint8_t b : data[colour]) {
            Put(b, false);
        }
        Put(0x1C, true);
        Put(letters[colour], true);
        Put(0x3A, true);
    }
    Put(0x03, true);
}

void StreamBuilder::EncodeOnly(const std::vector<std::string>& commands) {
    for (int i = 0; i < 20; ++i) {
        Put(0x05, true);
    }
    Put(0x01, true);
    for (const std::string& c : commands) {
        PutText(c, 4);
    }
    Put(0x1C, true);
    Put(0x03, true);
}

// Tests edit this list by index, for example 4 (",MGVOFF"), 7 (",DPXOFF") and 8 (",PAG1"), so a
// command added or moved near the front breaks them.
std::vector<std::string> DefaultCommands(unsigned width, unsigned height, bool wideHead,
                                         bool compressed) {
    std::vector<std::string> c = {",NOC1",
                                  ",VER53",
                                  ",LANENG",
                                  ",KEE",
                                  ",MGVOFF",
                                  ",SLWOFF",
                                  ",FBF",
                                  ",DPXOFF",
                                  ",PAG1",
                                  ",IMFBGRK",
                                  ",XCO0",
                                  ",YCO0",
                                  ",WID" + std::to_string(width),
                                  ",HGT" + std::to_string(height),
                                  ",OVRON",
                                  ",NNNOFF",
                                  ",USFON",
                                  ",HOLLAN"};
    c.push_back(wideHead ? ",PCT0,0,1026,641" : ",PCT0,0,985,641");
    // The wide head states its compression either way; the other head gets these two commands only
    // when compressed.
    if (wideHead) {
        c.push_back(compressed ? ",KKKON" : ",KKKOFF");
        c.push_back(",LLL6");
    } else if (compressed) {
        c.push_back(",KKKON");
        c.push_back(",LLL6");
    }
    return c;
}

} // namespace zephra::test
