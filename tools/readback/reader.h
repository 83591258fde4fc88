// The reader's own parts, shared by the files it is split into: the
// stream's fixed bytes, the command table's record, and the reader's state.
// Not for use outside tools/readback.
#pragma once

#include "tools/readback/stream.h"

#include <string_view>

namespace zephra::inspect::detail {

constexpr uint8_t kPreambleByte = 0x05;
constexpr uint8_t kHeaderStart = 0x01;
constexpr uint8_t kHeaderEnd = 0x1C;
constexpr uint8_t kSideEnd = 0x03;
constexpr unsigned kPreambleLength = 20;

// Block terminators by PanelColour: FS and the letter of the colour channel
// each panel was separated from.
constexpr uint8_t kTerminators[4][3] = {
    {0x1C, 0x42, 0x3A}, {0x1C, 0x47, 0x3A}, {0x1C, 0x52, 0x3A}, {0x1C, 0x4B, 0x3A}};
constexpr const char* kTerminatorText[4] = {"1C 42 3A", "1C 47 3A", "1C 52 3A", "1C 4B 3A"};
// The size command that announces each block, by PanelColour.
constexpr const char* kSizeCommand[4] = {"SZB", "SZG", "SZR", "SZK"};

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

inline bool IsPrintable(uint8_t b) {
    return b >= 0x20 && b <= 0x7E;
}
inline bool IsUpper(uint8_t b) {
    return b >= 'A' && b <= 'Z';
}
inline bool IsDigit(uint8_t b) {
    return b >= '0' && b <= '9';
}

// Parses "%u" as the printer language writes it: digits only, no sign, no
// leading zero, at most 32 bits.
bool ParseNumber(std::string_view text, uint32_t* value);

// --- The command language -------------------------------------------------

enum class Param {
    None,    // nothing follows the name
    Number,  // one "%u"
    Keyword, // one of a fixed set of words
    Text,    // up to three printable characters (",LAN")
    Rect,    // four numbers separated by commas
    Track,   // ",MAG": a track digit and the track block
    Option,  // a track option; only inside a ",MAG" block
};

struct CommandInfo {
    const char* Name;
    Param Kind;
    int Rank;     // position in the header's fixed order
    int MaxCount; // how often it may appear in one header
    // Keyword commands: "WORD:meaning|WORD:meaning". Number commands: a
    // format with one %u. Rect commands: a format with four %u.
    const char* Meaning;
};

constexpr int kLastEncodeOnlyRank = 11; // ",SLW": an encode-only header ends there

// The command of that name, or NULL when the language has none.
const CommandInfo* FindCommand(std::string_view name);
// The meaning of keyword word in a "WORD:meaning|..." list, or NULL.
bool KeywordMeaning(const char* list, std::string_view word, std::string* meaning);

// --- Reader state ---------------------------------------------------------

class Reader {
  public:
    Reader(std::span<const uint8_t> bytes, Depth depth) : b_(bytes), depth_(depth) {
        report_.Size = bytes.size();
    }
    StreamReport Run();

  private:
    void AddFault(size_t offset, std::string message);
    bool Has(size_t pos, size_t n) const { return pos <= b_.size() && n <= b_.size() - pos; }
    bool Matches(size_t pos, const char* text) const;
    std::string SideLabel() const;

    bool ReadSide(Side* side);
    bool ReadHeader(Header* head);
    bool ReadCommand(Header* head, size_t* pos);
    bool ReadTrack(Header* head, Command* mag, size_t* pos);
    bool ReadOption(Header* head, const char* name, size_t* pos);
    void ApplyCommand(Header* head, const Command& c, const CommandInfo& info);
    void CheckHeader(const Header& head);
    bool ReadBlocks(Side* side, size_t* pos);
    void MeasureLines(const Side& side, Panel* panel);
    void PlaceSide(Side side);
    void FinishCards();

    std::span<const uint8_t> b_;
    Depth depth_;
    StreamReport report_;
    size_t pos_ = 0;
    // The two-sided card whose front has been read and whose back is due.
    bool frontPending_ = false;
    unsigned cardNumber_ = 0; // of the card being read, for messages
    std::string sideName_;
};

} // namespace zephra::inspect::detail
