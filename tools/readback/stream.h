// Reading a card printer spool stream back into its parts: the start word,
// the cards and their sides, every header command with what it sets, the
// magnetic tracks, and each panel block with its line structure. The reader
// works on the bytes of a whole spool file held in memory and never trusts a
// size or count it reads: every block is checked against the bytes that are
// really there, and every fault is reported with its byte offset instead of
// being guessed around. Nothing here allocates more than the stream itself
// justifies.
//
// Beyond the syntax, the reader checks what the driver always writes: the
// commands' order and repetition, the commands every header carries, fixed
// values (",VER53", ",XCO0", ",YCO0", ",PAG1" or 2), what a front announces
// of its back with ",BAC", and the start word's holographic overcoat flag
// against ",USFON".
//
// What the reader cannot know from the stream alone: the printer's "FPP"
// value and the device mode. Panel lines are therefore matched against both
// head layouts, and the pixel placement used for pictures (image.h) assumes
// the neutral FPP of 50.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zephra::inspect {

enum class PanelColour { Yellow, Magenta, Cyan, Black };
const char* PanelColourName(PanelColour colour);

// Linear: the wide head, 84-byte planes. Interleaved: 96-byte planes whose
// bits are spread over the head by the dot map.
enum class HeadLayout { Unknown, Linear, Interleaved };
const char* HeadLayoutName(HeadLayout layout);

struct Fault {
    size_t Offset = 0;
    std::string Message;
};

// One header command as written: ",NAME" followed by its parameter.
struct Command {
    size_t Offset = 0;
    std::string Name;      // three upper-case letters
    std::string Parameter; // printable characters as written
    std::string Meaning;   // what the command sets, in words
    std::array<uint32_t, 4> Numbers{};
    int NumberCount = 0; // numbers parsed from the parameter
    bool Known = false;  // a command of this printer's language
};

// A magnetic track block after ",MAG": the text in front of the separating
// comma and the track data behind it (start and end characters included,
// since the stream does not mark them). Both are display-escaped: bytes
// outside printable ASCII appear as \xNN.
struct MagneticTrack {
    size_t Offset = 0;
    unsigned Track = 0;
    std::string Prefix;
    std::string Data;
};

// An overcoat area or hole as ",PCT" and ",NCT" write it: x from the left
// edge, y from the bottom edge (641 - the card image's y).
struct Rect {
    uint32_t X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
};

// Settings gathered from the header's commands, for the checks and pictures.
struct HeaderSettings {
    bool EncodeOnly = false; // ",NOC0"
    std::optional<uint32_t> Copies;
    std::optional<bool> TwoSided; // ",DPXON" / ",DPXOFF"
    std::optional<uint32_t> Page; // ",PAG"
    std::optional<uint32_t> Width, Height;
    std::optional<bool> Compressed;     // ",KKKON" / ",KKKOFF"
    std::optional<uint32_t> HeadAdjust; // ",DDD"
    // Announced block sizes, by PanelColour.
    std::array<std::optional<uint32_t>, 4> Sizes;
    std::vector<Rect> CoatAreas, Holes;
    // The head layout the commands point to; Certain when only that layout
    // writes them (",KKKOFF", a width of 1026 or 1025 dots).
    HeadLayout LayoutHint = HeadLayout::Unknown;
    bool LayoutCertain = false;
    std::string ImageFormat;  // ",IMF" parameter
    std::string BackAnnounce; // ",BAC" parameter
    bool OvercoatOn = false;
    bool HolographicOvercoat = false; // ",USFON"
};

struct Header {
    size_t Offset = 0;
    size_t Size = 0;       // up to and including the closing 1C
    unsigned Preamble = 0; // bytes 05 before the 01
    bool Closed = false;   // the closing 1C was found
    std::vector<Command> Commands;
    std::vector<MagneticTrack> Tracks;
    HeaderSettings Settings;
};

struct Panel {
    PanelColour Colour = PanelColour::Yellow;
    size_t Offset = 0; // first byte of the block
    size_t Size = 0;   // bytes up to the terminator
    std::optional<uint32_t> Announced;
    bool TerminatorFound = false;
    // Line structure, when a line size fits the block.
    size_t Lines = 0;    // lines that decode to LineSize
    size_t LineSize = 0; // 0 when no line size fits
    bool Compressed = false;
    bool Resin = false; // one plane per line
    HeadLayout Layout = HeadLayout::Unknown;
    bool AllLinesDecode = false;
    std::string Sha256; // of the block's bytes, in hex
};

struct Side {
    size_t Offset = 0;
    std::string Name; // "front" or "back"
    Header Head;
    std::vector<Panel> Panels;
    bool Closed = false; // the closing 03 was found
};

struct Card {
    unsigned Number = 0;
    bool TwoSided = false;
    bool EncodeOnly = false;
    std::vector<Side> Sides;
};

struct StreamReport {
    size_t Size = 0;
    std::optional<uint32_t> StartWord; // as read, little-endian
    std::vector<Card> Cards;
    std::vector<Fault> Faults;
    size_t FaultsNotListed = 0; // beyond the listing limit
    bool Ok() const { return Faults.empty() && FaultsNotListed == 0; }
};

// The most faults listed one by one; the rest are counted.
inline constexpr size_t kMaxListedFaults = 200;

// What a reading looks at: everything, or the structure alone (cards,
// sides, headers and where each panel block lies), with no panel's lines
// measured and no digest taken, which is all a count of a job needs.
enum class Depth { Everything, Structure };

StreamReport InspectStream(std::span<const uint8_t> bytes, Depth depth = Depth::Everything);

// Reads the file and inspects it; false and *error when it cannot be read.
bool InspectFile(const std::string& path, std::vector<uint8_t>* bytes, StreamReport* report,
                 std::string* error);

// The structure of a file's stream, read in place: the file is mapped, and
// only the pages that hold headers and block ends are touched, so that a
// job of any size costs little memory and time to count.
bool InspectFileStructure(const std::string& path, StreamReport* report, std::string* error);

// Bytes as text: printable ASCII as is, backslash as \\, others as \xNN.
std::string EscapeBytes(std::span<const uint8_t> bytes);

// Decodes the lines of a panel one after the other, for pictures and
// tests. The panel must have a line size; Next fills LineSize bytes and
// fails once the lines that decode are used up.
class LineReader {
  public:
    LineReader(std::span<const uint8_t> stream, const Panel& panel);
    bool Next(uint8_t* out);

  private:
    std::span<const uint8_t> block_;
    size_t lineSize_ = 0;
    size_t linesLeft_ = 0;
    size_t pos_ = 0;
    bool compressed_ = false;
};

} // namespace zephra::inspect
