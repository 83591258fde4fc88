// Reading a header: its fixed start and end, each comma command against the
// command table, the magnetic track blocks and what each command sets.
#include "tools/readback/reader.h"

#include <algorithm>
#include <cstring>

namespace zephra::inspect::detail {

namespace {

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

} // namespace

// The result points into the constant table and stays valid for the whole run. Case matters, and a
// name of any length but three gives null without a search.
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

// The list holds "word:meaning" items separated by bars. Whole words are compared, so looking up
// "CO" in the ,BAC list passes over "C" and stops at the second item. When nothing matches,
// *meaning is left as it was.
bool KeywordMeaning(const char* list, std::string_view word, std::string* meaning) {
    std::string_view rest(list);
    while (!rest.empty()) {
        size_t bar = rest.find('|');
        // For the last item bar is npos, and substr then takes all that remains.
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

// --- Header ---------------------------------------------------------------

bool Reader::ReadHeader(Header* head) {
    size_t pos = head->Offset;
    // Counting goes past the expected length so that the fault can name the real one, but it stops
    // at 64. In a longer run the next 05 then fails the test for the header's start.
    while (pos < b_.size() && b_[pos] == kPreambleByte && head->Preamble < 64) {
        ++head->Preamble;
        ++pos;
    }
    // A wrong preamble length is only reported; the start byte after it decides whether reading
    // can go on.
    if (head->Preamble != kPreambleLength) {
        AddFault(head->Offset, Format("%s: the header begins with %u bytes 05, expected %u",
                                      SideLabel().c_str(), head->Preamble, kPreambleLength));
    }
    // This must come before the start byte is looked at, since the preamble loop can end at the
    // end of the stream.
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
            // Each way out of this loop sets Size, because ReadSide works out the next position
            // from it.
            head->Size = pos - head->Offset;
            return false;
        }
        // ReadCommand leaves pos on the byte after a command, so the closing byte is looked for
        // here before each new command.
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
    // Only a closed header is checked as a whole. In one that was cut off, each command that had
    // not arrived yet would be reported as missing.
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
    // The comma and the three name bytes must all be there before the loop below and the name
    // assignment read them.
    if (!Has(at, 4)) {
        AddFault(at, Format("%s: the stream ends inside a command", SideLabel().c_str()));
        return false;
    }
    // Only an unprintable byte or a comma stops the reading here. A printable name such as "ab1"
    // passes, is reported further down as malformed or unknown, and lets the next command be read.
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
    // The verdict is kept for later because the end of the parameter has to be found first; only
    // then can reading go on behind a bad name.
    bool nameOk = IsUpper(b_[at + 1]) && IsUpper(b_[at + 2]) && IsUpper(b_[at + 3]);

    // Track data may hold commas of its own, so the general parameter scan below cannot find its
    // end. ReadTrack also adds the command to the list itself, and ApplyCommand is not called for
    // it.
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
    // A comma belongs to the parameter only if a digit follows and fewer than three were taken. In
    // ",PCT0,0,985,600,NNNON" the scan takes "0,0,985,600" and stops at the comma before NNN.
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
    // Reaching the end of the stream is no fault here: ReadHeader finds it on its next pass and
    // reports the missing 1C.
    if (end < b_.size() && b_[end] != ',' && b_[end] != kHeaderEnd) {
        // Report the command first so the listing shows how far it got.
        head->Commands.push_back(c);
        AddFault(end, Format("%s: unexpected byte %02X after ,%s; the stream stops making "
                             "sense here",
                             SideLabel().c_str(), b_[end], c.Name.c_str()));
        return false;
    }

    // The command is listed with Known still false, so CheckHeader leaves it out of the order and
    // repetition checks. Returning true lets the next command be read.
    if (!nameOk) {
        AddFault(at, Format("%s: malformed command name ,%s", SideLabel().c_str(),
                            EscapeBytes({b_.data() + at + 1, 3}).c_str()));
        head->Commands.push_back(std::move(c));
        return true;
    }
    // An unknown name is handled like a malformed one: reported, listed and skipped by the later
    // checks.
    if (info == nullptr) {
        AddFault(at, Format("%s: unknown command ,%s%s", SideLabel().c_str(), c.Name.c_str(),
                            c.Parameter.c_str()));
        head->Commands.push_back(std::move(c));
        return true;
    }
    c.Known = true;
    // ReadTrack consumes the options that belong to a track through ReadOption, so one that
    // arrives here stands somewhere else.
    if (info->Kind == Param::Option) {
        AddFault(at, Format("%s: track option ,%s outside a magnetic track block",
                            SideLabel().c_str(), c.Name.c_str()));
        head->Commands.push_back(std::move(c));
        return true;
    }

    // The switch fills in the meaning and the numbers and leaves its verdict in valid; the fault
    // for a bad parameter is raised in one place after it.
    bool valid = true;
    switch (info->Kind) {
    case Param::None:
        c.Meaning = info->Meaning;
        valid = c.Parameter.empty();
        break;
    case Param::Number:
        // When parsing fails NumberCount is not set, which is how CheckHeader knows to leave the
        // value alone.
        valid = ParseNumber(c.Parameter, &c.Numbers[0]);
        if (valid) {
            c.NumberCount = 1;
            c.Meaning = c.Name == "NOC" && c.Numbers[0] == 0 ? "no copies: the card is only encoded"
                                                             : Format(info->Meaning, c.Numbers[0]);
        }
        break;
    case Param::Keyword:
        // For this kind Meaning is a list to search, not a format string, so a word that is not in
        // the list makes the parameter invalid.
        valid = KeywordMeaning(info->Meaning, c.Parameter, &c.Meaning);
        break;
    case Param::Text:
        // Up to three characters are accepted, and an empty text passes as well.
        valid = c.Parameter.size() <= 3;
        if (valid) {
            c.Meaning = Format(info->Meaning, c.Parameter.c_str());
        }
        break;
    case Param::Rect: {
        std::string_view rest(c.Parameter);
        for (int i = 0; i < 4 && valid; ++i) {
            // The first three numbers end at a comma and the fourth takes all that is left. A
            // missing comma, as in "0,0,985", makes the rectangle invalid.
            size_t comma = i < 3 ? rest.find(',') : rest.size();
            if (comma == std::string_view::npos) {
                valid = false;
                break;
            }
            valid = ParseNumber(rest.substr(0, comma), &c.Numbers[static_cast<size_t>(i)]);
            // For the fourth number comma + 1 lies past the end, and remove_prefix must not be
            // asked for more than the view holds.
            rest.remove_prefix(std::min(rest.size(), comma + 1));
        }
        if (valid) {
            c.NumberCount = 4;
            // The stream gives x, y, x, y but the text wants both x values first, hence the order
            // 0, 2, 1, 3: "0,5,985,600" is shown as x 0..985, y 5..600.
            c.Meaning =
                Format(info->Meaning, c.Numbers[0], c.Numbers[2], c.Numbers[1], c.Numbers[3]);
        }
        break;
    }
    // Both kinds have returned above and cannot get here.
    case Param::Track:
    case Param::Option:
        break;
    }
    // An invalid command changes no setting, but it is still listed as known, so CheckHeader
    // counts it as present and does not also call it missing.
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
    // On false neither *pos nor the command list has changed. ReadTrack ignores the result, which
    // is what makes each option optional.
    size_t at = *pos;
    if (!Matches(at, ",") || !Matches(at + 1, name)) {
        return false;
    }
    // The name has to be one from the command table, since info is used below without a test.
    // ReadTrack passes five fixed names that are all in it.
    const CommandInfo* info = FindCommand(name);
    size_t p = at + 4;
    Command c;
    c.Offset = at;
    c.Name = name;
    c.Known = true;
    if (std::strcmp(name, "MPC") == 0 || std::strcmp(name, "BPI") == 0) {
        size_t end = p;
        // At most ten digits are taken, as many as 4294967295 has. Digits after that stay with the
        // text in front of the track data.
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
            // Both tests are needed: the bytes must match, and the word must be in this option's
            // own list. ",PARH" is refused because H belongs only to ,COE.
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
    // The command is listed before the fault so that a stream ending right after ",MAG" still
    // shows it.
    if (p >= b_.size()) {
        head->Commands.push_back(*mag);
        AddFault(p,
                 Format("%s: the stream ends inside a magnetic track block", SideLabel().c_str()));
        return false;
    }
    MagneticTrack track;
    track.Offset = mag->Offset;
    // Exactly one digit is taken; whatever follows it belongs to the options or to the text before
    // the data.
    if (IsDigit(b_[p])) {
        track.Track = static_cast<unsigned>(b_[p] - '0');
        mag->Parameter.assign(1, static_cast<char>(b_[p]));
        mag->Numbers[0] = track.Track;
        mag->NumberCount = 1;
        ++p;
    }
    // A bad or missing number does not end the reading. The block is still parsed to its end, so
    // the commands behind it can be read.
    if (track.Track < 1 || track.Track > 3) {
        AddFault(mag->Offset,
                 Format("%s: ,MAG without a track number 1 to 3", SideLabel().c_str()));
    } else {
        mag->Meaning = Format("magnetic track %u", track.Track);
        // Tracks must rise strictly: 1 then 3 passes, while 3 then 2, or 2 twice, is reported.
        // Gaps are allowed.
        if (!head->Tracks.empty() && head->Tracks.back().Track >= track.Track) {
            AddFault(mag->Offset,
                     Format("%s: magnetic track %u follows track %u", SideLabel().c_str(),
                            track.Track, head->Tracks.back().Track));
        }
    }
    // ReadOption appends to the same list, so the track command has to go in first to keep the
    // order of the stream.
    head->Commands.push_back(*mag);
    // Each option is tried once, in this order. In ",PAREVN,BPI75" BPI is tried while PAR is still
    // next and is not tried again, so ",BPI75" stays in the region that is split below.
    for (const char* option : {"COE", "MPC", "BPI", "PAR", "LRC"}) {
        ReadOption(head, option, &p);
    }
    // Find where the block ends.
    size_t end = p;
    // A plain comma does not end the block, because the data may contain one. It ends at the
    // closing byte of the header or at a comma that starts one of the listed commands with a
    // parameter that fits it.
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
    // Only the first comma separates. A region "X,AB,C" has the prefix "X" and the data "AB,C",
    // both escaped before they are stored.
    auto comma = std::find(region.begin(), region.end(), static_cast<uint8_t>(','));
    if (comma == region.end()) {
        // Without a separator the whole region is kept as the prefix, so none of its bytes are
        // lost from the report.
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
    // The track is already stored at this point, so a block cut off by the end of the stream still
    // appears with the data that arrived.
    if (end >= b_.size()) {
        AddFault(end,
                 Format("%s: the stream ends inside a magnetic track block", SideLabel().c_str()));
        return false;
    }
    return true;
}

// ReadCommand calls this only for a parameter that passed its check, so the numbers and words are
// used here without another test. If a command is repeated, the later value replaces the earlier
// one, except that rectangles are collected.
void Reader::ApplyCommand(Header* head, const Command& c, const CommandInfo& info) {
    HeaderSettings& s = head->Settings;
    const std::string& n = c.Name;
    const std::string& v = c.Parameter;
    if (n == "NOC") {
        s.Copies = c.Numbers[0];
        // Zero copies is what marks an encode-only card; CheckHeader and PlaceSide both rely on
        // this flag.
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
        // The numbers come as x0, y0, x1, y1, so r.X1 below is the third number of the command.
        Rect r{c.Numbers[0], c.Numbers[1], c.Numbers[2], c.Numbers[3]};
        (n == "PCT" ? s.CoatAreas : s.Holes).push_back(r);
        // Only the wide head reaches 1026 (coat) or 1025 (stripe holes); 985
        // is the narrow head's edge, but also a coordinate a wide-head user
        // may choose, so it only breaks ties.
        if (r.X1 == 1026 || (n == "NCT" && r.X1 == 1025)) {
            // This replaces a hint left by an earlier 985, and a later 985 cannot undo it, because
            // the branch below tests LayoutCertain.
            s.LayoutHint = HeadLayout::Linear;
            s.LayoutCertain = true;
        } else if (!s.LayoutCertain && r.X0 == 0 && r.X1 == 985) {
            // LayoutCertain stays unset, so a later rectangle reaching 1026, or a ,KKKOFF, still
            // overrules this hint.
            s.LayoutHint = HeadLayout::Interleaved;
        }
    } else if (info.Rank >= 40 && info.Rank <= 43) {
        // The colours must stay in the order of ranks 40 to 43 in the command table. ,SZB has rank
        // 42, so index 2 gives yellow, and its size goes into the slot numbered by PanelColour,
        // not by rank.
        static constexpr PanelColour kBySize[4] = {PanelColour::Cyan, PanelColour::Magenta,
                                                   PanelColour::Yellow, PanelColour::Black};
        s.Sizes[static_cast<size_t>(kBySize[info.Rank - 40])] = c.Numbers[0];
    }
}

} // namespace zephra::inspect::detail
