// The spool stream reader. A stream is a 4-byte start word and then card
// sides: each a header (twenty 05 bytes, 01, comma commands, 1C), the panel
// blocks its ",SZ" commands announce (yellow, magenta, cyan, black, each
// followed by its 3-byte terminator) and the byte 03. The reader walks it
// once, front to back, with every access bounds-checked; it continues past a
// fault only where the stream still tells where the next part begins, and
// otherwise reports where it stops making sense.
#include "tools/readback/stream.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace zephra::inspect {

namespace {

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

bool IsPrintable(uint8_t b) {
    return b >= 0x20 && b <= 0x7E;
}
bool IsUpper(uint8_t b) {
    return b >= 'A' && b <= 'Z';
}
bool IsDigit(uint8_t b) {
    return b >= '0' && b <= '9';
}

// Parses "%u" as the printer language writes it: digits only, no sign, no
// leading zero, at most 32 bits.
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

// The header's commands in the order the header writer emits them; Rank
// follows that order. The words describe when each command is written; what
// the printer does with it is the printer's business.
constexpr CommandInfo kCommands[] = {
    {"NOC", Param::Number, 1, 1, "copies %u"},
    {"BBB", Param::Number, 2, 1, "cards to encode %u"},
    {"VER", Param::Number, 3, 1, "command version %u"},
    {"LAN", Param::Text, 4, 1, "language %s"},
    {"KEE", Param::None, 5, 1, "written after the language"},
    {"MGV", Param::Keyword, 6, 1, "ON:verify the magnetic stripe|OFF:no magnetic verify"},
    {"MAG", Param::Track, 7, 3, "magnetic track %u"},
    {"SSP", Param::Number, 8, 1, "magnetic start position %u"},
    {"CCC", Param::Keyword, 9, 1, "ON:feed flag bit 1 set"},
    {"HFD", Param::Keyword, 10, 1, "ON:hand feed"},
    {"SLW", Param::Keyword, 11, 1, "ON:slow printing|OFF:normal printing speed"},
    {"FBF", Param::None, 12, 1, "not the white-border form (edge to edge or custom)"},
    {"DPX", Param::Keyword, 13, 1, "ON:two-sided card|OFF:one-sided card"},
    {"BAC", Param::Keyword, 14, 1,
     "C:back side YMC|CO:back side YMC with overcoat|CK:back side YMCK|CKO:back side YMCK "
     "with overcoat|K:back side black only|KO:back side black only with overcoat"},
    {"PAG", Param::Number, 15, 1, "page %u"},
    {"IMF", Param::Keyword, 16, 1,
     "BGR:image in dye panels|BGRK:image in dye panels and resin black|K:image in black only"},
    {"CLR", Param::Keyword, 17, 1, "K:without resin black|C:without dye panels"},
    {"XCO", Param::Number, 18, 1, "image x origin %u"},
    {"YCO", Param::Number, 19, 1, "image y origin %u"},
    {"WID", Param::Number, 20, 1, "image width %u dots (lines per panel)"},
    {"HGT", Param::Number, 21, 1, "image height %u dots (pixels per line)"},
    {"OVR", Param::Keyword, 22, 1, "ON:overcoat on|OFF:overcoat off"},
    {"NNN", Param::Keyword, 23, 1, "ON:secure overcoat|OFF:no secure overcoat"},
    {"USF", Param::Keyword, 24, 1, "ON:holographic overcoat|OFF:no holographic overcoat"},
    {"TRO", Param::Keyword, 25, 1, "ON:secure overcoat turned by 180 degrees"},
    {"HOL", Param::Keyword, 26, 1,
     "LAN:secure overcoat in landscape|POR:secure overcoat in portrait"},
    {"PCT", Param::Rect, 27, 2, "overcoat area x %u..%u, y %u..%u from the bottom edge"},
    {"NCT", Param::Rect, 28, 2, "hole without overcoat x %u..%u, y %u..%u from the bottom edge"},
    {"PAT", Param::Number, 29, 1, "holographic patch at position %u"},
    {"HPH", Param::Keyword, 30, 1, "ON:patch heat on|OFF:patch heat off"},
    {"DDD", Param::Number, 31, 1, "head position adjustment %u (50 neutral)"},
    {"SOI", Param::Number, 32, 1, "image start adjustment %u (50 neutral)"},
    {"EOI", Param::Number, 33, 1, "image end adjustment %u (50 neutral)"},
    {"CPW", Param::Number, 34, 1, "colour head power %u (50 neutral)"},
    {"KPW", Param::Number, 35, 1, "resin head power %u (50 neutral)"},
    {"OPW", Param::Number, 36, 1, "overcoat head power %u (50 neutral)"},
    {"KKK", Param::Keyword, 37, 1,
     "ON:panel lines run-length compressed|OFF:panel lines not compressed"},
    {"LLL", Param::Number, 38, 1, "significant level bits setting %u"},
    {"LBL", Param::None, 39, 1, "LBL enabled"},
    {"SZR", Param::Number, 40, 1, "cyan block %u bytes"},
    {"SZG", Param::Number, 41, 1, "magenta block %u bytes"},
    {"SZB", Param::Number, 42, 1, "yellow block %u bytes"},
    {"SZK", Param::Number, 43, 1, "black block %u bytes"},
    // Track options, in their order inside a ",MAG" block.
    {"COE", Param::Option, 0, 0, "H:coercivity high|L:coercivity low"},
    {"MPC", Param::Option, 0, 0, "%u bits per character"},
    {"BPI", Param::Option, 0, 0, "density %u"},
    {"PAR", Param::Option, 0, 0, "OFF:parity off|EVN:parity even|ODD:parity odd"},
    {"LRC", Param::Option, 0, 0, "OFF:LRC off|EVN:LRC even|ODD:LRC odd"},
};
constexpr int kLastEncodeOnlyRank = 11; // ",SLW": an encode-only header ends there

const CommandInfo* FindCommand(std::string_view name) {
    if (name.size() != 3) {
        return nullptr;
    }
    for (const CommandInfo& info : kCommands) {
        if (name[0] == info.Name[0] && name[1] == info.Name[1] && name[2] == info.Name[2]) {
            return &info;
        }
    }
    return nullptr;
}

// The meaning of keyword word in a "WORD:meaning|..." list, or NULL.
bool KeywordMeaning(const char* list, std::string_view word, std::string* meaning) {
    std::string_view rest(list);
    while (!rest.empty()) {
        size_t bar = rest.find('|');
        std::string_view item = rest.substr(0, bar);
        size_t colon = item.find(':');
        if (colon != std::string_view::npos && item.substr(0, colon) == word) {
            *meaning = std::string(item.substr(colon + 1));
            return true;
        }
        if (bar == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(bar + 1);
    }
    return false;
}

// --- Reader state ---------------------------------------------------------

class Reader {
  public:
    explicit Reader(std::span<const uint8_t> bytes) : b_(bytes) { report_.Size = bytes.size(); }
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
    StreamReport report_;
    size_t pos_ = 0;
    // The two-sided card whose front has been read and whose back is due.
    bool frontPending_ = false;
    unsigned cardNumber_ = 0; // of the card being read, for messages
    std::string sideName_;
};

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

// --- Header ---------------------------------------------------------------

bool Reader::ReadHeader(Header* head) {
    size_t pos = head->Offset;
    while (pos < b_.size() && b_[pos] == kPreambleByte && head->Preamble < 64) {
        ++head->Preamble;
        ++pos;
    }
    if (head->Preamble != kPreambleLength) {
        AddFault(head->Offset, Format("%s: the header begins with %u bytes 05, expected %u",
                                      SideLabel().c_str(), head->Preamble, kPreambleLength));
    }
    if (pos >= b_.size()) {
        AddFault(pos,
                 Format("%s: the stream ends inside the header's preamble", SideLabel().c_str()));
        return false;
    }
    if (b_[pos] != kHeaderStart) {
        AddFault(pos, Format("%s: expected 01 starting the header, found %02X; the stream stops "
                             "making sense here",
                             SideLabel().c_str(), b_[pos]));
        return false;
    }
    ++pos;
    for (;;) {
        if (pos >= b_.size()) {
            AddFault(pos, Format("%s: the stream ends inside the header (no closing 1C)",
                                 SideLabel().c_str()));
            head->Size = pos - head->Offset;
            return false;
        }
        if (b_[pos] == kHeaderEnd) {
            ++pos;
            head->Closed = true;
            break;
        }
        if (!ReadCommand(head, &pos)) {
            head->Size = pos - head->Offset;
            return false;
        }
    }
    head->Size = pos - head->Offset;
    CheckHeader(*head);
    return true;
}

// Reads one command at *pos (a comma). False when the stream stops making
// sense; the fault is reported.
bool Reader::ReadCommand(Header* head, size_t* pos) {
    const size_t at = *pos;
    if (b_[at] != ',') {
        AddFault(at, Format("%s: unexpected byte %02X in the header; the stream stops making "
                            "sense here",
                            SideLabel().c_str(), b_[at]));
        return false;
    }
    if (!Has(at, 4)) {
        AddFault(at, Format("%s: the stream ends inside a command", SideLabel().c_str()));
        return false;
    }
    for (size_t i = 1; i <= 3; ++i) {
        uint8_t c = b_[at + i];
        if (!IsPrintable(c) || c == ',') {
            AddFault(at + i, Format("%s: byte %02X in a command name; the stream stops making "
                                    "sense here",
                                    SideLabel().c_str(), c));
            return false;
        }
    }
    Command c;
    c.Offset = at;
    c.Name.assign(reinterpret_cast<const char*>(b_.data() + at + 1), 3);
    size_t p = at + 4;
    const CommandInfo* info = FindCommand(c.Name);
    bool nameOk = IsUpper(b_[at + 1]) && IsUpper(b_[at + 2]) && IsUpper(b_[at + 3]);

    if (info != nullptr && info->Kind == Param::Track) {
        c.Known = true;
        if (!ReadTrack(head, &c, &p)) {
            *pos = p;
            return false;
        }
        *pos = p;
        return true;
    }

    // Rect parameters carry commas of their own; every other parameter runs
    // to the next comma or the end of the header.
    size_t end = p;
    if (info != nullptr && info->Kind == Param::Rect) {
        int commas = 0;
        while (end < b_.size() &&
               (IsDigit(b_[end]) ||
                (b_[end] == ',' && commas < 3 && end + 1 < b_.size() && IsDigit(b_[end + 1])))) {
            if (b_[end] == ',') {
                ++commas;
            }
            ++end;
        }
    } else {
        while (end < b_.size() && IsPrintable(b_[end]) && b_[end] != ',') {
            ++end;
        }
    }
    c.Parameter.assign(reinterpret_cast<const char*>(b_.data() + p), end - p);
    *pos = end;
    if (end < b_.size() && b_[end] != ',' && b_[end] != kHeaderEnd) {
        // Report the command first so the listing shows how far it got.
        head->Commands.push_back(c);
        AddFault(end, Format("%s: unexpected byte %02X after ,%s; the stream stops making "
                             "sense here",
                             SideLabel().c_str(), b_[end], c.Name.c_str()));
        return false;
    }

    if (!nameOk) {
        AddFault(at, Format("%s: malformed command name ,%s", SideLabel().c_str(),
                            EscapeBytes({b_.data() + at + 1, 3}).c_str()));
        head->Commands.push_back(std::move(c));
        return true;
    }
    if (info == nullptr) {
        AddFault(at, Format("%s: unknown command ,%s%s", SideLabel().c_str(), c.Name.c_str(),
                            c.Parameter.c_str()));
        head->Commands.push_back(std::move(c));
        return true;
    }
    c.Known = true;
    if (info->Kind == Param::Option) {
        AddFault(at, Format("%s: track option ,%s outside a magnetic track block",
                            SideLabel().c_str(), c.Name.c_str()));
        head->Commands.push_back(std::move(c));
        return true;
    }

    bool valid = true;
    switch (info->Kind) {
    case Param::None:
        c.Meaning = info->Meaning;
        valid = c.Parameter.empty();
        break;
    case Param::Number:
        valid = ParseNumber(c.Parameter, &c.Numbers[0]);
        if (valid) {
            c.NumberCount = 1;
            c.Meaning = c.Name == "NOC" && c.Numbers[0] == 0 ? "no copies: the card is only encoded"
                                                             : Format(info->Meaning, c.Numbers[0]);
        }
        break;
    case Param::Keyword:
        valid = KeywordMeaning(info->Meaning, c.Parameter, &c.Meaning);
        break;
    case Param::Text:
        valid = c.Parameter.size() <= 3;
        if (valid) {
            c.Meaning = Format(info->Meaning, c.Parameter.c_str());
        }
        break;
    case Param::Rect: {
        std::string_view rest(c.Parameter);
        for (int i = 0; i < 4 && valid; ++i) {
            size_t comma = i < 3 ? rest.find(',') : rest.size();
            if (comma == std::string_view::npos) {
                valid = false;
                break;
            }
            valid = ParseNumber(rest.substr(0, comma), &c.Numbers[static_cast<size_t>(i)]);
            rest.remove_prefix(std::min(rest.size(), comma + 1));
        }
        if (valid) {
            c.NumberCount = 4;
            c.Meaning =
                Format(info->Meaning, c.Numbers[0], c.Numbers[2], c.Numbers[1], c.Numbers[3]);
        }
        break;
    }
    case Param::Track:
    case Param::Option:
        break;
    }
    if (!valid) {
        AddFault(at, Format("%s: ,%s has an invalid parameter \"%s\"", SideLabel().c_str(),
                            c.Name.c_str(), c.Parameter.c_str()));
    } else {
        ApplyCommand(head, c, *info);
    }
    head->Commands.push_back(std::move(c));
    return true;
}

// The track options that may follow ",MAG%u", in their fixed order. Their
// parameters have an exact form, since the text in front of the track data
// follows them with nothing in between.
bool Reader::ReadOption(Header* head, const char* name, size_t* pos) {
    size_t at = *pos;
    if (!Matches(at, ",") || !Matches(at + 1, name)) {
        return false;
    }
    const CommandInfo* info = FindCommand(name);
    size_t p = at + 4;
    Command c;
    c.Offset = at;
    c.Name = name;
    c.Known = true;
    if (std::strcmp(name, "MPC") == 0 || std::strcmp(name, "BPI") == 0) {
        size_t end = p;
        while (end < b_.size() && IsDigit(b_[end]) && end - p < 10) {
            ++end;
        }
        std::string text(reinterpret_cast<const char*>(b_.data() + p), end - p);
        if (!ParseNumber(text, &c.Numbers[0])) {
            return false;
        }
        c.Parameter = text;
        c.NumberCount = 1;
        c.Meaning = Format(info->Meaning, c.Numbers[0]);
        *pos = end;
    } else {
        // Keyword options: the longest word of the list that matches.
        const char* words[] = {"H", "L", "OFF", "EVN", "ODD"};
        bool found = false;
        for (const char* w : words) {
            std::string meaning;
            if (Matches(p, w) && KeywordMeaning(info->Meaning, w, &meaning)) {
                c.Parameter = w;
                c.Meaning = meaning;
                *pos = p + std::strlen(w);
                found = true;
                break;
            }
        }
        if (!found) {
            return false;
        }
    }
    head->Commands.push_back(std::move(c));
    return true;
}

// ",MAG%u", its options, the text in front of the separating comma and the
// track data. The data runs to the next command that can follow a track
// block: another track, the start position or the feed commands.
bool Reader::ReadTrack(Header* head, Command* mag, size_t* pos) {
    size_t p = *pos;
    if (p >= b_.size()) {
        head->Commands.push_back(*mag);
        AddFault(p,
                 Format("%s: the stream ends inside a magnetic track block", SideLabel().c_str()));
        return false;
    }
    MagneticTrack track;
    track.Offset = mag->Offset;
    if (IsDigit(b_[p])) {
        track.Track = static_cast<unsigned>(b_[p] - '0');
        mag->Parameter.assign(1, static_cast<char>(b_[p]));
        mag->Numbers[0] = track.Track;
        mag->NumberCount = 1;
        ++p;
    }
    if (track.Track < 1 || track.Track > 3) {
        AddFault(mag->Offset,
                 Format("%s: ,MAG without a track number 1 to 3", SideLabel().c_str()));
    } else {
        mag->Meaning = Format("magnetic track %u", track.Track);
        if (!head->Tracks.empty() && head->Tracks.back().Track >= track.Track) {
            AddFault(mag->Offset,
                     Format("%s: magnetic track %u follows track %u", SideLabel().c_str(),
                            track.Track, head->Tracks.back().Track));
        }
    }
    head->Commands.push_back(*mag);
    for (const char* option : {"COE", "MPC", "BPI", "PAR", "LRC"}) {
        ReadOption(head, option, &p);
    }
    // Find where the block ends.
    size_t end = p;
    while (end < b_.size() && b_[end] != kHeaderEnd) {
        if (b_[end] == ',' &&
            ((Matches(end, ",MAG") && Has(end, 5) && b_[end + 4] >= '1' && b_[end + 4] <= '3') ||
             (Matches(end, ",SSP") && Has(end, 5) && IsDigit(b_[end + 4])) ||
             Matches(end, ",CCCON") || Matches(end, ",HFDON") || Matches(end, ",SLWON") ||
             Matches(end, ",SLWOFF"))) {
            break;
        }
        ++end;
    }
    std::span<const uint8_t> region(b_.data() + p, end - p);
    auto comma = std::find(region.begin(), region.end(), static_cast<uint8_t>(','));
    if (comma == region.end()) {
        AddFault(p, Format("%s: magnetic track %u has no comma before its data",
                           SideLabel().c_str(), track.Track));
        track.Prefix = EscapeBytes(region);
    } else {
        size_t split = static_cast<size_t>(comma - region.begin());
        track.Prefix = EscapeBytes(region.first(split));
        track.Data = EscapeBytes(region.subspan(split + 1));
    }
    head->Tracks.push_back(std::move(track));
    *pos = end;
    if (end >= b_.size()) {
        AddFault(end,
                 Format("%s: the stream ends inside a magnetic track block", SideLabel().c_str()));
        return false;
    }
    return true;
}

void Reader::ApplyCommand(Header* head, const Command& c, const CommandInfo& info) {
    HeaderSettings& s = head->Settings;
    const std::string& n = c.Name;
    const std::string& v = c.Parameter;
    if (n == "NOC") {
        s.Copies = c.Numbers[0];
        s.EncodeOnly = c.Numbers[0] == 0;
    } else if (n == "DPX") {
        s.TwoSided = v == "ON";
    } else if (n == "PAG") {
        s.Page = c.Numbers[0];
    } else if (n == "WID") {
        s.Width = c.Numbers[0];
    } else if (n == "HGT") {
        s.Height = c.Numbers[0];
    } else if (n == "KKK") {
        s.Compressed = v == "ON";
        if (v == "OFF") {
            // Only the wide-head variant of the header ever writes KKKOFF.
            s.LayoutHint = HeadLayout::Linear;
            s.LayoutCertain = true;
        }
    } else if (n == "DDD") {
        s.HeadAdjust = c.Numbers[0];
    } else if (n == "IMF") {
        s.ImageFormat = v;
    } else if (n == "BAC") {
        s.BackAnnounce = v;
    } else if (n == "OVR") {
        s.OvercoatOn = v == "ON";
    } else if (n == "USF") {
        s.HolographicOvercoat = v == "ON";
    } else if (n == "PCT" || n == "NCT") {
        Rect r{c.Numbers[0], c.Numbers[1], c.Numbers[2], c.Numbers[3]};
        (n == "PCT" ? s.CoatAreas : s.Holes).push_back(r);
        // Only the wide head reaches 1026 (coat) or 1025 (stripe holes); 985
        // is the narrow head's edge, but also a coordinate a wide-head user
        // may choose, so it only breaks ties.
        if (r.X1 == 1026 || (n == "NCT" && r.X1 == 1025)) {
            s.LayoutHint = HeadLayout::Linear;
            s.LayoutCertain = true;
        } else if (!s.LayoutCertain && r.X0 == 0 && r.X1 == 985) {
            s.LayoutHint = HeadLayout::Interleaved;
        }
    } else if (info.Rank >= 40 && info.Rank <= 43) {
        static constexpr PanelColour kBySize[4] = {PanelColour::Cyan, PanelColour::Magenta,
                                                   PanelColour::Yellow, PanelColour::Black};
        s.Sizes[static_cast<size_t>(kBySize[info.Rank - 40])] = c.Numbers[0];
    }
}

// Order, repetition and the commands every header carries.
void Reader::CheckHeader(const Header& head) {
    const std::string label = SideLabel();
    int lastRank = 0;
    int counts[64] = {};
    for (const Command& c : head.Commands) {
        const CommandInfo* info = FindCommand(c.Name);
        if (info == nullptr || info->Rank == 0 || !c.Known) {
            continue;
        }
        if (info->Rank < lastRank) {
            AddFault(c.Offset, Format("%s: ,%s is out of order", label.c_str(), c.Name.c_str()));
        }
        lastRank = std::max(lastRank, info->Rank);
        if (++counts[info->Rank] == info->MaxCount + 1) {
            AddFault(c.Offset, Format("%s: ,%s is repeated", label.c_str(), c.Name.c_str()));
        }
        if (head.Settings.EncodeOnly && info->Rank > kLastEncodeOnlyRank) {
            AddFault(c.Offset, Format("%s: ,%s in the header of an encode-only card", label.c_str(),
                                      c.Name.c_str()));
        }
    }
    auto count = [&](const char* name) { return counts[FindCommand(name)->Rank]; };
    const char* always[] = {"NOC", "VER", "LAN", "KEE", "SLW"};
    const char* printing[] = {"DPX", "PAG", "XCO", "YCO", "WID", "HGT", "OVR"};
    auto require = [&](const char* name) {
        if (count(name) == 0) {
            AddFault(head.Offset, Format("%s: the header has no ,%s", label.c_str(), name));
        }
    };
    for (const char* name : always) {
        require(name);
    }
    const HeaderSettings& s = head.Settings;
    if (!s.EncodeOnly) {
        for (const char* name : printing) {
            require(name);
        }
    }
    for (const Command& c : head.Commands) {
        if (!c.Known || c.NumberCount == 0) {
            continue;
        }
        if (c.Name == "VER" && c.Numbers[0] != 53) {
            AddFault(c.Offset,
                     Format("%s: command version %u, expected 53", label.c_str(), c.Numbers[0]));
        } else if ((c.Name == "XCO" || c.Name == "YCO") && c.Numbers[0] != 0) {
            AddFault(c.Offset, Format("%s: ,%s%u, the image origin is always 0", label.c_str(),
                                      c.Name.c_str(), c.Numbers[0]));
        } else if (c.Name == "PAG" && c.Numbers[0] != 1 && c.Numbers[0] != 2) {
            AddFault(c.Offset, Format("%s: page %u, expected 1 or 2", label.c_str(), c.Numbers[0]));
        } else if ((c.Name == "WID" || c.Name == "HGT") && c.Numbers[0] == 0) {
            AddFault(c.Offset,
                     Format("%s: ,%s0, an image without size", label.c_str(), c.Name.c_str()));
        } else if (c.Name.starts_with("SZ") && c.Numbers[0] == 0) {
            AddFault(c.Offset,
                     Format("%s: ,%s0 announces an empty block", label.c_str(), c.Name.c_str()));
        }
    }
    if (count("BBB") != 0 && !s.EncodeOnly) {
        AddFault(head.Offset, Format("%s: ,BBB in a printing header", label.c_str()));
    }
    if (!s.OvercoatOn) {
        for (const char* name : {"NNN", "USF", "TRO", "HOL", "PCT", "NCT"}) {
            if (count(name) != 0) {
                AddFault(head.Offset, Format("%s: ,%s without overcoat", label.c_str(), name));
            }
        }
    } else {
        require("NNN");
        require("USF");
    }
    if (count("PAT") != count("HPH")) {
        AddFault(head.Offset, Format("%s: ,PAT and ,HPH must come together", label.c_str()));
    }
    if (s.ImageFormat == "BGRK" && !s.Sizes[static_cast<size_t>(PanelColour::Black)]) {
        AddFault(head.Offset, Format("%s: ,IMFBGRK without a black block size", label.c_str()));
    }
    if (s.TwoSided == true && s.Page == 2u) {
        for (const char* name : {"BAC", "MGV", "MAG", "SSP", "PAT"}) {
            if (count(name) != 0) {
                AddFault(head.Offset, Format("%s: ,%s on the back side of a two-sided card",
                                             label.c_str(), name));
            }
        }
    }
    if (s.TwoSided != true && count("BAC") != 0) {
        AddFault(head.Offset, Format("%s: ,BAC on a one-sided card", label.c_str()));
    }
}

// --- Panel blocks ---------------------------------------------------------

struct LineCandidate {
    size_t LineSize;
    HeadLayout Layout;
    bool Resin;
};
constexpr LineCandidate kLevelLines[] = {{504, HeadLayout::Linear, false},
                                         {672, HeadLayout::Interleaved, false}};
constexpr LineCandidate kBlackLines[] = {{84, HeadLayout::Linear, true},
                                         {96, HeadLayout::Interleaved, true},
                                         {504, HeadLayout::Linear, false},
                                         {672, HeadLayout::Interleaved, false}};

struct LineFit {
    bool Exact = false; // every line decodes to the line size, nothing left over
    size_t Lines = 0;   // lines that decode
    size_t BadOffset = 0;
    std::string Problem;
};

LineFit FitUncompressed(size_t size, size_t lineSize, size_t offset) {
    LineFit fit;
    fit.Lines = size / lineSize;
    fit.Exact = size % lineSize == 0;
    if (!fit.Exact) {
        fit.BadOffset = offset + fit.Lines * lineSize;
        fit.Problem = Format("%zu bytes are not whole lines of %zu bytes (%zu left over)", size,
                             lineSize, size % lineSize);
    }
    return fit;
}

// Walks the run-length blocks: a header below 80 copies header + 1 bytes,
// one from 80 up repeats the next byte 257 - header times. Lines are
// compressed one by one, so a line ends exactly at a block boundary.
LineFit FitCompressed(std::span<const uint8_t> block, size_t lineSize, size_t offset) {
    LineFit fit;
    size_t pos = 0;
    size_t fill = 0;
    size_t lineStart = 0;
    while (pos < block.size()) {
        uint8_t h = block[pos];
        size_t length = h < 0x80 ? size_t{h} + 1 : 257 - size_t{h};
        size_t coded = h < 0x80 ? length : 1;
        if (coded > block.size() - pos - 1) {
            fit.BadOffset = offset + pos;
            fit.Problem =
                Format("line %zu: its last code runs past the end of the block", fit.Lines + 1);
            return fit;
        }
        if (fill + length > lineSize) {
            fit.BadOffset = offset + lineStart;
            fit.Problem =
                Format("line %zu decodes to more than %zu bytes", fit.Lines + 1, lineSize);
            return fit;
        }
        fill += length;
        pos += 1 + coded;
        if (fill == lineSize) {
            ++fit.Lines;
            fill = 0;
            lineStart = pos;
        }
    }
    if (fill != 0) {
        fit.BadOffset = offset + lineStart;
        fit.Problem =
            Format("line %zu decodes to %zu bytes, not %zu", fit.Lines + 1, fill, lineSize);
        return fit;
    }
    fit.Exact = true;
    return fit;
}

void Reader::MeasureLines(const Side& side, Panel* panel) {
    const HeaderSettings& s = side.Head.Settings;
    // A layout the side's other panels already settled wins over the
    // header's hint.
    HeadLayout preferred = s.LayoutHint;
    bool certain = s.LayoutCertain;
    for (const Panel& other : side.Panels) {
        if (other.AllLinesDecode) {
            preferred = other.Layout;
            certain = true;
            break;
        }
    }
    std::span<const LineCandidate> candidates = panel->Colour == PanelColour::Black
                                                    ? std::span<const LineCandidate>(kBlackLines)
                                                    : std::span<const LineCandidate>(kLevelLines);
    bool modes[2] = {false, true}; // uncompressed, compressed
    size_t modeCount = 2;
    if (s.Compressed) {
        modes[0] = *s.Compressed;
        modeCount = 1;
    }
    std::span<const uint8_t> block(b_.data() + panel->Offset, panel->Size);

    int bestScore = -1;
    LineFit best;
    const LineCandidate* bestCandidate = nullptr;
    bool bestCompressed = false;
    for (size_t m = 0; m < modeCount; ++m) {
        for (const LineCandidate& cand : candidates) {
            LineFit fit = modes[m] ? FitCompressed(block, cand.LineSize, panel->Offset)
                                   : FitUncompressed(block.size(), cand.LineSize, panel->Offset);
            int score = 0;
            if (fit.Exact && fit.Lines > 0) {
                score = s.Width && *s.Width == fit.Lines ? 8 : 4;
            }
            if (cand.Layout == preferred) {
                score += 2;
            }
            if (score > bestScore) {
                bestScore = score;
                best = fit;
                bestCandidate = &cand;
                bestCompressed = modes[m];
            }
        }
    }
    const char* colour = PanelColourName(panel->Colour);
    panel->LineSize = bestCandidate->LineSize;
    panel->Layout = bestCandidate->Layout;
    panel->Resin = bestCandidate->Resin;
    panel->Compressed = bestCompressed;
    panel->Lines = best.Lines;
    panel->AllLinesDecode = best.Exact && best.Lines > 0;
    if (!panel->AllLinesDecode) {
        AddFault(best.Exact ? panel->Offset : best.BadOffset,
                 Format("%s: panel %s: %s", SideLabel().c_str(), colour,
                        best.Exact ? "the block holds no line" : best.Problem.c_str()));
        return;
    }
    if (s.Width && *s.Width != panel->Lines) {
        AddFault(panel->Offset, Format("%s: panel %s has %zu lines, ,WID announces %u",
                                       SideLabel().c_str(), colour, panel->Lines, *s.Width));
    }
    if (certain && preferred != panel->Layout) {
        AddFault(panel->Offset, Format("%s: panel %s has lines of the %s head layout, the side "
                                       "is %s",
                                       SideLabel().c_str(), colour, HeadLayoutName(panel->Layout),
                                       HeadLayoutName(preferred)));
    }
}

size_t FindBytes(std::span<const uint8_t> hay, size_t from, const uint8_t* needle, size_t n) {
    if (from > hay.size()) {
        return SIZE_MAX;
    }
    auto it =
        std::search(hay.begin() + static_cast<std::ptrdiff_t>(from), hay.end(), needle, needle + n);
    return it == hay.end() ? SIZE_MAX : static_cast<size_t>(it - hay.begin());
}

bool Reader::ReadBlocks(Side* side, size_t* pos) {
    const HeaderSettings& s = side->Head.Settings;
    for (size_t k = 0; k < 4; ++k) {
        if (!s.Sizes[k]) {
            continue;
        }
        Panel panel;
        panel.Colour = static_cast<PanelColour>(k);
        panel.Offset = *pos;
        panel.Announced = *s.Sizes[k];
        const char* colour = PanelColourName(panel.Colour);
        const uint32_t announced = *s.Sizes[k];
        const size_t remaining = b_.size() - *pos;
        if (announced <= remaining && remaining - announced >= 3 &&
            std::memcmp(b_.data() + *pos + announced, kTerminators[k], 3) == 0) {
            panel.Size = announced;
            panel.TerminatorFound = true;
        } else {
            size_t t = FindBytes(b_, *pos, kTerminators[k], 3);
            if (t == SIZE_MAX) {
                panel.Size = std::min<size_t>(announced, remaining);
                AddFault(*pos, Format("%s: panel %s: ,%s announces %u bytes and no terminator "
                                      "%s follows; the stream stops making sense here",
                                      SideLabel().c_str(), colour, kSizeCommand[k], announced,
                                      kTerminatorText[k]));
                if (panel.Size > 0) {
                    MeasureLines(*side, &panel);
                }
                side->Panels.push_back(panel);
                return false;
            }
            panel.Size = t - *pos;
            panel.TerminatorFound = true;
            AddFault(*pos, Format("%s: panel %s: ,%s announces %u bytes but its terminator %s "
                                  "follows after %zu bytes",
                                  SideLabel().c_str(), colour, kSizeCommand[k], announced,
                                  kTerminatorText[k], panel.Size));
        }
        if (panel.Size > 0) {
            MeasureLines(*side, &panel);
        } else {
            AddFault(*pos, Format("%s: panel %s is empty", SideLabel().c_str(), colour));
        }
        *pos += panel.Size + 3;
        side->Panels.push_back(panel);
    }
    if (*pos >= b_.size()) {
        AddFault(*pos, Format("%s: the stream ends before the 03 that closes the side",
                              SideLabel().c_str()));
        return false;
    }
    if (b_[*pos] != kSideEnd) {
        AddFault(*pos, Format("%s: expected 03 closing the side, found %02X; the stream stops "
                              "making sense here",
                              SideLabel().c_str(), b_[*pos]));
        return false;
    }
    ++*pos;
    side->Closed = true;
    return true;
}

// --- Sides and cards ------------------------------------------------------

bool Reader::ReadSide(Side* side) {
    side->Offset = pos_;
    side->Head.Offset = pos_;
    // The side's name is known only once its header is read; until then a
    // pending front makes this the back.
    cardNumber_ = frontPending_ ? static_cast<unsigned>(report_.Cards.size())
                                : static_cast<unsigned>(report_.Cards.size() + 1);
    sideName_ = frontPending_ ? "back" : "front";
    bool ok = ReadHeader(&side->Head);
    const HeaderSettings& s = side->Head.Settings;
    side->Name = (s.Page == 2u) ? "back" : "front";
    const bool joinsFront = frontPending_ && s.TwoSided == true && s.Page == 2u;
    cardNumber_ = static_cast<unsigned>(report_.Cards.size() + (joinsFront ? 0 : 1));
    sideName_ = side->Name;
    size_t pos = side->Head.Offset + side->Head.Size;
    if (ok) {
        ok = ReadBlocks(side, &pos);
    }
    pos_ = pos;
    return ok;
}

void Reader::PlaceSide(Side side) {
    const HeaderSettings& s = side.Head.Settings;
    const bool twoSided = s.TwoSided == true;
    const bool back = s.Page == 2u;
    if (twoSided && back && frontPending_) {
        report_.Cards.back().Sides.push_back(std::move(side));
        frontPending_ = false;
        return;
    }
    if (frontPending_ && !side.Head.Closed && !s.Page) {
        // A back side cut off before it says what it is.
        side.Name = "back";
        report_.Cards.back().Sides.push_back(std::move(side));
        frontPending_ = false;
        return;
    }
    if (frontPending_) {
        AddFault(side.Offset, Format("card %u: the two-sided card has no back side",
                                     static_cast<unsigned>(report_.Cards.size())));
        frontPending_ = false;
    }
    Card card;
    card.Number = static_cast<unsigned>(report_.Cards.size() + 1);
    card.TwoSided = twoSided;
    card.EncodeOnly = s.EncodeOnly;
    if (twoSided && back) {
        AddFault(side.Offset, Format("card %u: the back side of a two-sided card without its "
                                     "front",
                                     card.Number));
    } else if (twoSided) {
        frontPending_ = true;
    }
    card.Sides.push_back(std::move(side));
    report_.Cards.push_back(std::move(card));
}

// Checks across sides: what a front announces of its back, and the start
// word's holographic overcoat flag, which every card of the document shares.
void Reader::FinishCards() {
    if (frontPending_) {
        AddFault(report_.Size, Format("card %u: the two-sided card has no back side",
                                      static_cast<unsigned>(report_.Cards.size())));
    }
    const bool wordHolographic = report_.StartWord && (*report_.StartWord >> 24) == 1;
    bool flagged = false;
    for (const Card& card : report_.Cards) {
        for (const Side& side : card.Sides) {
            if (side.Head.Settings.HolographicOvercoat && report_.StartWord && !wordHolographic &&
                !flagged) {
                AddFault(side.Offset, Format("card %u side %s has ,USFON but the start word "
                                             "announces no holographic overcoat",
                                             card.Number, side.Name.c_str()));
                flagged = true;
            }
        }
        if (!card.TwoSided || card.Sides.size() != 2 || !card.Sides[0].Head.Closed ||
            !card.Sides[1].Head.Closed) {
            continue;
        }
        const HeaderSettings& front = card.Sides[0].Head.Settings;
        const HeaderSettings& back = card.Sides[1].Head.Settings;
        const std::string& bac = front.BackAnnounce;
        std::string expected;
        if (back.ImageFormat == "BGR") {
            bool hasClrK = false;
            for (const Command& c : card.Sides[1].Head.Commands) {
                hasClrK = hasClrK || (c.Name == "CLR" && c.Parameter == "K");
            }
            expected = hasClrK ? "CK" : "C";
        } else if (back.ImageFormat == "BGRK") {
            expected = "CK";
        } else if (back.ImageFormat == "K") {
            expected = "K";
        }
        if (!expected.empty() && back.OvercoatOn) {
            expected += "O";
        }
        if (bac != expected) {
            AddFault(card.Sides[0].Offset,
                     Format("card %u: the front announces the back as %s%s, its header says %s%s",
                            card.Number, bac.empty() ? "nothing" : ",BAC", bac.c_str(),
                            expected.empty() ? "nothing" : ",BAC", expected.c_str()));
        }
    }
}

StreamReport Reader::Run() {
    if (b_.empty()) {
        AddFault(0, "the stream is empty");
        return std::move(report_);
    }
    if (b_[0] == kPreambleByte) {
        AddFault(0, "the stream has no start word");
    } else if (b_.size() < 4) {
        AddFault(0, Format("the stream ends inside the start word (%zu bytes)", b_.size()));
        return std::move(report_);
    } else {
        uint32_t word =
            uint32_t{b_[0]} | uint32_t{b_[1]} << 8 | uint32_t{b_[2]} << 16 | uint32_t{b_[3]} << 24;
        report_.StartWord = word;
        if (word != 0x00100000u && word != 0x01100000u) {
            AddFault(0, Format("start word %02X %02X %02X %02X, expected 00 00 10 00 or "
                               "00 00 10 01",
                               b_[0], b_[1], b_[2], b_[3]));
        }
        pos_ = 4;
    }
    while (pos_ < b_.size()) {
        if (b_[pos_] != kPreambleByte) {
            size_t n = std::min<size_t>(8, b_.size() - pos_);
            AddFault(pos_, Format("%zu trailing bytes where a card header should begin: %s%s",
                                  b_.size() - pos_, EscapeBytes({b_.data() + pos_, n}).c_str(),
                                  b_.size() - pos_ > n ? "..." : ""));
            break;
        }
        Side side;
        bool ok = ReadSide(&side);
        PlaceSide(std::move(side));
        if (!ok) {
            frontPending_ = false; // the stream already stops making sense
            break;
        }
    }
    FinishCards();
    return std::move(report_);
}

} // namespace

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
        } else if (IsPrintable(b)) {
            out += static_cast<char>(b);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        }
    }
    return out;
}

StreamReport InspectStream(std::span<const uint8_t> bytes) {
    return Reader(bytes).Run();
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

LineReader::LineReader(std::span<const uint8_t> stream, const Panel& panel) {
    if (panel.LineSize == 0 || panel.Offset > stream.size() ||
        panel.Size > stream.size() - panel.Offset) {
        return;
    }
    block_ = stream.subspan(panel.Offset, panel.Size);
    lineSize_ = panel.LineSize;
    linesLeft_ = panel.Lines;
    compressed_ = panel.Compressed;
}

bool LineReader::Next(uint8_t* out) {
    if (linesLeft_ == 0) {
        return false;
    }
    if (!compressed_) {
        if (lineSize_ > block_.size() - pos_) {
            linesLeft_ = 0;
            return false;
        }
        std::memcpy(out, block_.data() + pos_, lineSize_);
        pos_ += lineSize_;
        --linesLeft_;
        return true;
    }
    size_t fill = 0;
    while (fill < lineSize_) {
        if (pos_ >= block_.size()) {
            linesLeft_ = 0;
            return false;
        }
        uint8_t h = block_[pos_];
        size_t length = h < 0x80 ? size_t{h} + 1 : 257 - size_t{h};
        size_t coded = h < 0x80 ? length : 1;
        if (coded > block_.size() - pos_ - 1 || length > lineSize_ - fill) {
            linesLeft_ = 0;
            return false;
        }
        if (h < 0x80) {
            std::memcpy(out + fill, block_.data() + pos_ + 1, length);
        } else {
            std::memset(out + fill, block_[pos_ + 1], length);
        }
        fill += length;
        pos_ += 1 + coded;
    }
    --linesLeft_;
    return true;
}

} // namespace zephra::inspect
