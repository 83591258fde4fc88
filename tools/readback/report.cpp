// Text and JSON forms of an inspection report. The text lists the start
// word, each card and side, each header command with what it sets, the
// magnetic tracks, each panel block with its line structure, and then every
// fault with its offset; the JSON carries the same items as fields.
#include "tools/readback/report.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace zephra::inspect {

namespace {

// An offset of 28 gives "0x1C". The longest 64-bit value needs 18 characters, so the buffer cannot
// cut it short.
std::string Hex(size_t offset) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "0x%zX", offset);
    return buffer;
}

// The word is held little-endian, so printing its lowest byte first gives the bytes in stream
// order: 0x01100000 reads "00 00 10 01 (holographic overcoat)". The words in brackets depend on
// the whole value, so one differing bit makes it "unknown".
std::string StartWordText(uint32_t word) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%02X %02X %02X %02X (%s)", word & 0xFF,
                  (word >> 8) & 0xFF, (word >> 16) & 0xFF, word >> 24,
                  word == 0x01100000u   ? "holographic overcoat"
                  : word == 0x00100000u ? "no holographic overcoat"
                                        : "unknown");
    return buffer;
}

std::string PanelText(const Panel& p) {
    std::string line =
        std::string("panel ") + PanelColourName(p.Colour) + " " + std::to_string(p.Size) + " bytes";
    // Without a line size the remaining line fields describe nothing, so the text ends here. A
    // reading of the structure alone also ends up here, since it measures no lines.
    if (p.LineSize == 0) {
        return line + ", no line structure";
    }
    // Lines counts the lines that decode, not the lines the block should hold. When some do not
    // decode, this is the number of those that did.
    line += ", " + std::to_string(p.Lines) + " lines, ";
    if (p.AllLinesDecode) {
        line += "all lines decode to " + std::to_string(p.LineSize) + " bytes";
    } else {
        line += "not all lines decode to " + std::to_string(p.LineSize) + " bytes";
    }
    line += std::string(" (") + (p.Compressed ? "compressed" : "uncompressed") + ", " +
            (p.Resin ? "resin" : "level") + " lines, " + HeadLayoutName(p.Layout) + " head)";
    if (!p.TerminatorFound) {
        line += ", no terminator";
    }
    return line;
}

} // namespace

// Walks the report in stream order, cards then sides then commands then panels, and puts the
// faults last. Deeper items are indented further, and PanelText and StartWordText supply the
// longer phrases.
std::string FormatText(const StreamReport& report) {
    std::string out;
    // Ends each item with a newline, so the text as a whole ends with one too.
    auto add = [&out](const std::string& line) {
        out += line;
        out += '\n';
    };
    add("stream: " + std::to_string(report.Size) + " bytes");
    add("start word: " + (report.StartWord ? StartWordText(*report.StartWord) : "none"));
    for (const Card& card : report.Cards) {
        // Encode only is asked first, so a card that has both flags set is shown as encode only,
        // not as two-sided.
        std::string kind = card.EncodeOnly ? ", encode only"
                           : card.TwoSided ? ", two-sided"
                                           : ", one-sided";
        for (const Side& side : card.Sides) {
            add("card " + std::to_string(card.Number) + " side " + side.Name + kind + " at " +
                Hex(side.Offset));
            add("  header " + std::to_string(side.Head.Size) + " bytes, preamble " +
                std::to_string(side.Head.Preamble) + " bytes 05" +
                (side.Head.Closed ? "" : ", not closed"));
            // Index of the next track not yet shown. Tracks carry no link to their command, so the
            // first ",MAG" is paired with the first track, the second with the second, and so on.
            size_t track = 0;
            for (const Command& c : side.Head.Commands) {
                std::string command = "  ," + c.Name + " " + c.Parameter;
                // Pads short commands so that the meanings line up. "  ,PAG 1" has 8 characters
                // and gets 16 blanks. The test matters because resize would cut a longer parameter
                // down to 24.
                if (command.size() < 24) {
                    command.resize(24, ' ');
                }
                add(command + " " + (c.Meaning.empty() ? "(not understood)" : c.Meaning));
                // The bound is needed because a ",MAG" command may stand in the list without a
                // track block for it.
                if (c.Name == "MAG" && track < side.Head.Tracks.size()) {
                    const MagneticTrack& t = side.Head.Tracks[track++];
                    // Prefix and Data are already display-escaped, so a control byte in the track
                    // cannot break the line.
                    add("    track " + std::to_string(t.Track) + " data \"" + t.Data + "\"" +
                        (t.Prefix.empty() ? "" : ", text in front \"" + t.Prefix + "\""));
                }
            }
            for (const Panel& p : side.Panels) {
                add("  " + PanelText(p));
                add("    sha256 " + p.Sha256);
            }
            add(side.Closed ? "  end of side (03)" : "  side not closed");
        }
    }
    for (const Fault& f : report.Faults) {
        add("fault at " + Hex(f.Offset) + ": " + f.Message);
    }
    if (report.FaultsNotListed != 0) {
        add(std::to_string(report.FaultsNotListed) + " more faults not listed");
    }
    // Counts the unlisted faults as well: 200 listed and 5 more give "205 faults". The sum is 0
    // exactly when report.Ok() is true.
    size_t faults = report.Faults.size() + report.FaultsNotListed;
    add(faults == 0 ? "no faults" : std::to_string(faults) + (faults == 1 ? " fault" : " faults"));
    return out;
}

// Builds the tree from the inside out: the lists of a side are filled first, then moved into their
// parent. Values that may be absent are written as null instead of being left out, so a test can
// rely on the key being there.
nlohmann::json ToJson(const StreamReport& report) {
    using nlohmann::json;
    json root;
    root["size"] = report.Size;
    if (report.StartWord) {
        // The flag is true for one exact value only. An unknown word gives false just like a plain
        // one, so value is needed to tell them apart.
        root["start_word"] = {{"value", *report.StartWord},
                              {"holographic_overcoat", *report.StartWord == 0x01100000u}};
    } else {
        root["start_word"] = nullptr;
    }
    // The explicit array matters: a default json is null, so a stream without cards would
    // otherwise give null instead of an empty list.
    json cards = json::array();
    for (const Card& card : report.Cards) {
        json sides = json::array();
        for (const Side& side : card.Sides) {
            json commands = json::array();
            for (const Command& c : side.Head.Commands) {
                json numbers = json::array();
                // Numbers has four slots that start at zero. Only the first NumberCount were
                // parsed, and writing the others would show zeros that the stream does not
                // contain.
                for (int i = 0; i < c.NumberCount; ++i) {
                    numbers.push_back(c.Numbers[static_cast<size_t>(i)]);
                }
                commands.push_back({{"offset", c.Offset},
                                    {"name", c.Name},
                                    {"parameter", c.Parameter},
                                    {"numbers", numbers},
                                    {"meaning", c.Meaning},
                                    {"known", c.Known}});
            }
            json tracks = json::array();
            for (const MagneticTrack& t : side.Head.Tracks) {
                tracks.push_back({{"offset", t.Offset},
                                  {"track", t.Track},
                                  {"prefix", t.Prefix},
                                  {"data", t.Data}});
            }
            json panels = json::array();
            for (const Panel& p : side.Panels) {
                json panel = {{"colour", PanelColourName(p.Colour)},
                              {"offset", p.Offset},
                              {"size", p.Size},
                              {"terminator", p.TerminatorFound},
                              {"lines", p.Lines},
                              {"line_size", p.LineSize},
                              {"compressed", p.Compressed},
                              {"resin", p.Resin},
                              {"layout", HeadLayoutName(p.Layout)},
                              {"all_lines_decode", p.AllLinesDecode},
                              {"sha256", p.Sha256}};
                // Null means that no size was announced, which differs from an announced size of
                // 0. Both arms are json because the conditional needs one common type.
                panel["announced"] = p.Announced ? json(*p.Announced) : json(nullptr);
                panels.push_back(std::move(panel));
            }
            // The lists are moved, not copied. They are declared anew for each side, so nothing
            // reads them afterwards.
            json header = {{"offset", side.Head.Offset},      {"size", side.Head.Size},
                           {"preamble", side.Head.Preamble},  {"closed", side.Head.Closed},
                           {"commands", std::move(commands)}, {"tracks", std::move(tracks)}};
            sides.push_back({{"side", side.Name},
                             {"offset", side.Offset},
                             {"header", std::move(header)},
                             {"panels", std::move(panels)},
                             {"closed", side.Closed}});
        }
        cards.push_back({{"number", card.Number},
                         {"two_sided", card.TwoSided},
                         {"encode_only", card.EncodeOnly},
                         {"sides", std::move(sides)}});
    }
    root["cards"] = std::move(cards);
    json faults = json::array();
    for (const Fault& f : report.Faults) {
        faults.push_back({{"offset", f.Offset}, {"message", f.Message}});
    }
    root["faults"] = std::move(faults);
    root["faults_not_listed"] = report.FaultsNotListed;
    // False also when faults were only counted and not listed.
    root["ok"] = report.Ok();
    return root;
}

} // namespace zephra::inspect
