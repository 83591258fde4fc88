// The checks of a whole header against what the driver always writes.
#include "tools/readback/reader.h"

namespace zephra::inspect::detail {

// Order, repetition and the commands every header carries.
void Reader::CheckHeader(const Header& head) {
    const std::string label = SideLabel();
    int lastRank = 0;
    // Indexed by rank, so the array must stay longer than the highest rank in the command table,
    // now 43.
    int counts[64] = {};
    for (const Command& c : head.Commands) {
        const CommandInfo* info = FindCommand(c.Name);
        // Track options have rank 0 and no place in the overall order; ReadTrack has already taken
        // them in their own.
        if (info == nullptr || info->Rank == 0 || !c.Known) {
            continue;
        }
        if (info->Rank < lastRank) {
            AddFault(c.Offset, Format("%s: ,%s is out of order", label.c_str(), c.Name.c_str()));
        }
        // Keeping the highest rank means that a misplaced command does not lower the bar. In ,PAG
        // ,NOC ,DPX (15, 1, 13) both NOC and DPX are reported. Equal ranks pass, as several tracks
        // need.
        lastRank = std::max(lastRank, info->Rank);
        // Equality reports an excess only once: with at most three ,MAG allowed, the fourth is a
        // fault and a fifth adds nothing.
        if (++counts[info->Rank] == info->MaxCount + 1) {
            AddFault(c.Offset, Format("%s: ,%s is repeated", label.c_str(), c.Name.c_str()));
        }
        // The settings were complete before this check began, so the test works wherever ,NOC
        // stood in the header.
        if (head.Settings.EncodeOnly && info->Rank > kLastEncodeOnlyRank) {
            AddFault(c.Offset, Format("%s: ,%s in the header of an encode-only card", label.c_str(),
                                      c.Name.c_str()));
        }
    }
    // FindCommand's result is used without a test, so a name asked for here must be in the command
    // table.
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
    // An encode-only card prints nothing, so it is not asked for page, image or overcoat commands.
    if (!s.EncodeOnly) {
        for (const char* name : printing) {
            require(name);
        }
    }
    for (const Command& c : head.Commands) {
        // NumberCount is 0 for keywords and for numbers that could not be parsed; the latter were
        // reported when they were read.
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
    // Faults about a combination of commands are placed at the start of the header, as no single
    // command is to blame. Even ,USFOFF counts here, since only presence is tested.
    if (!s.OvercoatOn) {
        for (const char* name : {"NNN", "USF", "TRO", "HOL", "PCT", "NCT"}) {
            if (count(name) != 0) {
                AddFault(head.Offset, Format("%s: ,%s without overcoat", label.c_str(), name));
            }
        }
    } else {
        // With overcoat on, both must be written, whether as ON or OFF.
        require("NNN");
        require("USF");
    }
    // Two absent commands are equal as well, so a header without a patch passes.
    if (count("PAT") != count("HPH")) {
        AddFault(head.Offset, Format("%s: ,PAT and ,HPH must come together", label.c_str()));
    }
    if (s.ImageFormat == "BGRK" && !s.Sizes[static_cast<size_t>(PanelColour::Black)]) {
        AddFault(head.Offset, Format("%s: ,IMFBGRK without a black block size", label.c_str()));
    }
    // These commands may appear on the front only. A page 2 that is not marked two-sided is not
    // held to this.
    if (s.TwoSided == true && s.Page == 2u) {
        for (const char* name : {"BAC", "MGV", "MAG", "SSP", "PAT"}) {
            if (count(name) != 0) {
                AddFault(head.Offset, Format("%s: ,%s on the back side of a two-sided card",
                                             label.c_str(), name));
            }
        }
    }
    // This also covers a header that has ,BAC but no ,DPX at all.
    if (s.TwoSided != true && count("BAC") != 0) {
        AddFault(head.Offset, Format("%s: ,BAC on a one-sided card", label.c_str()));
    }
}

} // namespace zephra::inspect::detail
