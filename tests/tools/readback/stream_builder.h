// Builds card printer spool streams for the inspect tests straight from the
// documented format, independently of the driver: start word, headers of
// comma commands, panel lines packed for either head layout, optionally
// run-length compressed, blocks with their terminators and the closing 03.
// It also remembers which bytes are framing, so that damage sweeps know
// which changes must always be noticed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zephra::test {

enum class Layout { Linear, Interleaved };

// A panel of a side: which block (0 yellow, 1 magenta, 2 cyan, 3 black) and
// its lines, already packed.
struct BlockSpec {
    int Colour = 0;
    std::vector<std::vector<uint8_t>> Lines;
};

// Packs one level line (levels 0..127 per pixel) or a resin line (nonzero
// = black) as the driver does: planes of 32-bit words, most significant
// byte first; pixel i of a count-pixel line at head position 15 + i
// (linear, FPP and adjustment 50, count not 596) or 662 - i (interleaved).
std::vector<uint8_t> PackLine(Layout layout, bool resin, const std::vector<uint8_t>& levels);

// A panel of n lines all equal to line.
BlockSpec Uniform(int colour, size_t lines, const std::vector<uint8_t>& line);

class StreamBuilder {
  public:
    void StartWord(bool holographic);
    void Raw(const std::vector<uint8_t>& bytes);
    // A side: preamble, 01, the commands, the ",SZ" sizes of the blocks (cyan,
    // magenta, yellow, black), 1C, the blocks (yellow, magenta, cyan,
    // black) with their terminators and 03. Lines are compressed when asked.
    void Side(const std::vector<std::string>& commands, const std::vector<BlockSpec>& blocks,
              bool compress);
    // An encode-only card: preamble, 01, the commands, then 1C 03.
    void EncodeOnly(const std::vector<std::string>& commands);

    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    // Offsets of bytes that are framing: start word, preamble, 01, commas and
    // command names, size digits, 1C, terminators, 03.
    const std::vector<bool>& Framing() const { return framing_; }
    // Offsets at which the stream can end cleanly (after the start word and
    // after every complete card).
    const std::vector<size_t>& CardEnds() const { return cardEnds_; }
    void EndCard() { cardEnds_.push_back(bytes_.size()); }

  private:
    void Put(uint8_t b, bool framing);
    void PutText(const std::string& text, size_t framingChars);
    std::vector<uint8_t> bytes_;
    std::vector<bool> framing_;
    std::vector<size_t> cardEnds_;
};

// The commands of a one-sided YMCK side as the driver writes them with the
// default settings, for a custom image of width lines and height pixels.
std::vector<std::string> DefaultCommands(unsigned width, unsigned height, bool wideHead,
                                         bool compressed);

} // namespace zephra::test
