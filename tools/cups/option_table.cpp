/*
 * Turns print option choices into device mode assignments, and extracts the data from magnetic
 * track values. OptionTable puts the table together from small builders, some of them called once
 * for each card side, where 0 is the front and 1 the back. The side picks the option's keyword,
 * its text, the index inside the field names and the BackSide flag, so these stay in step.
 * FindChoice then looks a keyword up in one option, and the choice it returns carries the
 * assignments to apply. The track functions work beside the table and share no state with it.
 */
#include "tools/cups/option_table.h"

#include "common/devmode.h"

namespace zephra::cups {

namespace {

// "FIELD=VALUE" for a coded value.
std::string Set(const std::string& field, long value) {
    return field + "=" + std::to_string(value);
}

// Copied in as the first choice of every option except Duplex, whose first choice sets simplex
// outright.
const OptionChoice kDefault = {"Default", "Printer Setting", {}};

// The four resin black choices of one side are one radio group in the
// record: exactly one of them is set.
OptionChoice ResinChoice(int side, const char* keyword, const char* text, const char* field) {
    const std::string prefix = "BlackOptions[" + std::to_string(side) + "].";
    OptionChoice c{keyword, text, {}};
    // All four fields are written, so a choice also clears whichever one the printer's setting had
    // on. For side 1 and ResinAlways this gives ResinNever=0, ResinAlways=1, ResinTextOnly=0 and
    // ResinExceptPicture=0, each after "BlackOptions[1].". A field name outside this list would
    // set all four to 0.
    for (const char* f : {"ResinNever", "ResinAlways", "ResinTextOnly", "ResinExceptPicture"}) {
        c.Sets.push_back(prefix + f + "=" + (std::string(f) == field ? "1" : "0"));
    }
    return c;
}

TableOption ColourFormat(int side) {
    const std::string field = "ColourFormat[" + std::to_string(side) + "]";
    return {side == 0 ? "ZephraFrontFormat" : "ZephraBackFormat",
            side == 0 ? "Front Colour Format" : "Back Colour Format",
            {kDefault,
             {"YMCK", "YMCK (colour and resin black)", {Set(field, kFormatYmck)}},
             {"YMC", "YMC (colour, composite black)", {Set(field, kFormatYmc)}},
             {"KD", "KD (dye black only)", {Set(field, kFormatKd)}},
             {"KR", "KR (resin black only)", {Set(field, kFormatKr)}}},
            side == 1};
}

// "On" also resets SecureOvercoat, or a holographic printer setting would survive the choice of a
// plain overcoat. "Off" sets only the area and leaves SecureOvercoat as it was.
TableOption Overcoat(int side) {
    const std::string o = "OvercoatOptions[" + std::to_string(side) + "].";
    return {
        side == 0 ? "ZephraOvercoat" : "ZephraBackOvercoat",
        side == 0 ? "Front Overcoat" : "Back Overcoat",
        {kDefault,
         {"On",
          "Overcoat",
          {Set(o + "OvercoatArea", kAreaWholeCard), Set(o + "SecureOvercoat", kSecureNone)}},
         {"Holographic",
          "Holographic Overcoat",
          {Set(o + "OvercoatArea", kAreaWholeCard), Set(o + "SecureOvercoat", kSecureHolographic)}},
         {"Off", "No Overcoat", {Set(o + "OvercoatArea", kAreaNone)}}},
        side == 1};
}

TableOption Resin(int side) {
    return {side == 0 ? "ZephraResin" : "ZephraBackResin",
            side == 0 ? "Front Resin Black" : "Back Resin Black",
            {kDefault, ResinChoice(side, "TextOnly", "Text Only", "ResinTextOnly"),
             ResinChoice(side, "ExceptPicture", "Except in Color Picture", "ResinExceptPicture"),
             ResinChoice(side, "Always", "Use Always", "ResinAlways"),
             ResinChoice(side, "Never", "Do Not Use", "ResinNever")},
            side == 1};
}

// Head power in steps of 5 around the neutral 50 (which sends nothing).
TableOption HeadPower(const char* keyword, const char* text, const char* field) {
    TableOption option{keyword, text, {kDefault}, false};
    // Gives 21 levels after Default. Level 50 becomes keyword "P50", text "50 (normal)" and, for
    // the colour option, "HeadPowerColour=50". P50 is not the same as Default: it overrides the
    // printer's setting with 50.
    for (int level = 0; level <= 100; level += 5) {
        const std::string value = std::to_string(level);
        option.Choices.push_back({"P" + value,
                                  value + (level == 50 ? " (normal)" : ""),
                                  {std::string(field) + "=" + value}});
    }
    return option;
}

} // namespace

// The back side options are in the table for every printer. BackSide marks them, so that a caller
// can leave them out.
std::vector<TableOption> OptionTable(const std::vector<std::string>& curveNames) {
    std::vector<TableOption> table;
    table.push_back(
        {"Duplex",
         "Two-Sided",
         // The driver knows one two-sided value; the printer
         // turns the card itself, either way CUPS asks.
         {{"None", "Off (front only)", {Set("dmDuplex", DMDUP_SIMPLEX)}},
          {"DuplexNoTumble", "Both Sides", {Set("dmDuplex", DMDUP_HORIZONTAL)}},
          {"DuplexTumble", "Both Sides (short edge)", {Set("dmDuplex", DMDUP_HORIZONTAL)}}},
         true});
    table.push_back({"ZephraOrientation",
                     "Card Orientation",
                     {kDefault,
                      {"Portrait", "Portrait", {Set("dmOrientation", DMORIENT_PORTRAIT)}},
                      {"Landscape", "Landscape", {Set("dmOrientation", DMORIENT_LANDSCAPE)}}},
                     false});
    table.push_back(ColourFormat(0));
    table.push_back(ColourFormat(1));
    table.push_back(Overcoat(0));
    table.push_back(Overcoat(1));
    table.push_back(Resin(0));
    table.push_back(Resin(1));
    TableOption gamma{"ZephraGamma", "Colour Curve", {kDefault}, false};
    // The position is the value sent, so an unnamed curve keeps its place instead of being
    // skipped: an empty name at 3 gives "Curve3", shown as "Curve 3", with GammaCurve=3. Keywords
    // come from the number, so repeated names do not clash. With no names only Default is offered.
    for (size_t n = 0; n < curveNames.size(); ++n) {
        gamma.Choices.push_back(
            {"Curve" + std::to_string(n),
             curveNames[n].empty() ? "Curve " + std::to_string(n) : curveNames[n],
             {"GammaCurve=" + std::to_string(n)}});
    }
    table.push_back(gamma);
    table.push_back(HeadPower("ZephraPowerColour", "Head Power (colour)", "HeadPowerColour"));
    table.push_back(HeadPower("ZephraPowerResin", "Head Power (resin)", "HeadPowerResin"));
    table.push_back(HeadPower("ZephraPowerOvercoat", "Head Power (overcoat)", "HeadPowerOvercoat"));
    return table;
}

// The match is exact, including case. The pointer leads into option.Choices, so it holds only
// while that option lives and its choices are not changed.
const OptionChoice* FindChoice(const TableOption& option, const std::string& keyword) {
    for (const OptionChoice& c : option.Choices) {
        if (c.Keyword == keyword) {
            return &c;
        }
    }
    return nullptr;
}

std::string TrackKeyword(int track) {
    return "ZephraTrack" + std::to_string(track);
}

// Tracks count from 1; a number outside 1 to kTrackCount has capacity 0.
int TrackCapacity(int track) {
    // ISO 7811: 79 alphanumeric characters, 40 and 107 digits.
    static const int kCapacity[kTrackCount] = {79, 40, 107};
    return track >= 1 && track <= kTrackCount ? kCapacity[track - 1] : 0;
}

std::optional<std::string> TrackData(const std::string& value) {
    std::string data;
    // This form is tested first and its rest is taken as it stands: "Custom.{A}" gives "{A}",
    // braces included.
    if (value.rfind("Custom.", 0) == 0) {
        data = value.substr(7);
    } else if (value.size() >= 2 && value.front() == '{' && value.back() == '}') {
        // "{Data=123}" loses its braces here and the "Data=" below, leaving "123". The prefix is
        // removed once, so "{Data=Data=1}" gives "Data=1".
        data = value.substr(1, value.size() - 2);
        if (data.rfind("Data=", 0) == 0) {
            data = data.substr(5);
        }
    } else {
        return std::nullopt;
    }
    // "Custom.", "{}" and "{Data=}" carry no data and count as no value, like "None", which
    // matches neither form.
    if (data.empty()) {
        return std::nullopt;
    }
    return data;
}

} // namespace zephra::cups
