/*
 * Keeps the help text of the device mode fields in one constant table and answers lookups in it.
 * GuideFor turns a field's indexed name into a key with GuideKey and scans the table for it, so
 * the two sides of a card, or the three tracks, arrive at one entry. ListFields walks the list
 * from DevmodeFields, asks GuideFor about each field and joins the entry's text to the value that
 * FieldValue finds in the given record. DriverReads recognises an ignored field by the kNotRead
 * pointer in its entry, so the table and that function depend on each other.
 */
#include "tools/zephra/field_guide.h"

namespace zephra::tools {

namespace {

// Serves as a marker as well as a text: DriverReads looks for this very pointer in an entry's
// Values. An entry for an ignored field must therefore name kNotRead and not repeat its words as a
// new literal, which need not have the same address.
constexpr const char* kNotRead = "any; the driver does not read it";
// Shared wording only. Unlike kNotRead it is not compared with anything, so an entry may give its
// own text instead, as SideFlags does for its bits.
constexpr const char* kOnOff = "0 off, any other value on";

// clang-format off
const FieldGuide kGuide[] = {
    {"dmDeviceName", "the printer's name (the driver fills it in)", "text, at most 31 characters", false},
    {"dmSpecVersion", "version of the record's layout", "0x0401", false},
    {"dmDriverVersion", "version of the driver's record", "0x0100", false},
    {"dmSize", "bytes of the public part", "220", false},
    {"dmDriverExtra", "bytes of the private part", "456", false},
    {"dmFields", "which public fields the driver takes from the record", "bits DM_ORIENTATION 0x1, DM_PAPERSIZE 0x2, DM_COPIES 0x100, DM_DUPLEX 0x1000, ...", false},
    {"dmOrientation", "card orientation", "1 portrait, 2 landscape; any other value becomes 2", false},
    {"dmPaperSize", "card form", "542 White Border, 557 CR-80 Edge to Edge, 256 custom size (dmPaperWidth x dmPaperLength); other ids leave the form as it was", false},
    {"dmPaperLength", "card edge in tenths of a millimetre (set from the form)", "a custom size's length; the form sets it otherwise", false},
    {"dmPaperWidth", "card edge in tenths of a millimetre (set from the form)", "a custom size's width; the form sets it otherwise", false},
    {"dmScale", "scale", kNotRead, false},
    {"dmCopies", "copies of each card", "1 to 9999; any other value becomes 1", false},
    {"dmDefaultSource", "input bin", "257, the printer's one bin", false},
    {"dmPrintQuality", "horizontal resolution in dots per inch (set from the form)", "set by the driver", false},
    {"dmColor", "colour", kNotRead, false},
    {"dmDuplex", "two-sided printing", "1 one side, 3 both sides (only with a duplex unit); any other value, 2 included, becomes 1", false},
    {"dmYResolution", "vertical resolution in dots per inch (set from the form)", "set by the driver", false},
    {"dmTTOption", "TrueType handling", kNotRead, false},
    {"dmCollate", "collation", kNotRead, false},
    {"dmFormName", "the form's name", "text, at most 31 characters; taken with dmPaperSize", false},
    {"dmLogPixels", "logical dots per inch", kNotRead, false},
    {"dmBitsPerPel", "bits per pixel", kNotRead, false},
    {"dmPelsWidth", "printable width in dots for the orientation (set from the form)", "set by the driver", false},
    {"dmPelsHeight", "printable height in dots for the orientation (set from the form)", "set by the driver", false},
    {"Signature", "marks the private part as this driver's", "\"UM20\"; anything else and the driver uses its default settings", false},
    {"ModelFlags", "the printer's hardware", "bits: 0x02 duplex unit, 0x04 wide print head, 0x10 magnetic encoder; 0x01, 0x20, 0x40 carried (printer set NAME --duplex ...)", true},
    {"SideFlags", "which sides print", "bit 0x01 both sides (kept in step with dmDuplex), bit 0x02 the back only in a one-sided job", false},
    {"FeedFlags", "card feeding", "bit 0x01 hand feed (else the hopper), bit 0x02 the CCCON command", true},
    {"SlowMode", "slow printing", kOnOff, false},
    {"EncodeOnly", "the job only encodes stripes, nothing is printed", kOnOff, true},
    {"HeadPositionAdjust", "print head position correction", "0 to 100, 50 neutral", true},
    {"ImageStartAdjust", "start of the image along the card", "0 to 100, 50 neutral", true},
    {"ImageEndAdjust", "end of the image along the card", "0 to 100, 50 neutral", true},
    {"Reserved20", "reserved", "carried unchanged", true},
    {"KkkControl", "the compression and level commands in the job header", kOnOff, true},
    {"LblEnable", "the LBL command", kOnOff, true},
    {"KkkOn", "run-length compression of the panel lines", kOnOff, true},
    {"KkkLevel", "significant level bits of the colour panels", "4, 5 or 6; any other value all bits (at most 6 with the wide head)", true},
    {"Reserved40", "reserved", "carried unchanged", false},
    {"Reserved44[]", "reserved", "carried unchanged", false},
    {"ColourFormat[]", "the side's panels (front, back)", "1 YMC (composite black), 2 YMCK (resin black), 3 KD (diffusion black), 4 KR (resin black only); any other value prints no panels", false},
    {"BlackOptions[].Dithering", "how resin black is dithered", "1 error diffusion, 3 line art", false},
    {"BlackOptions[].ResinNever", "resin black is not used", "one of the four resin choices is 1, the others 0", false},
    {"BlackOptions[].ResinAlways", "everything black goes to resin", "one of the four resin choices is 1, the others 0", false},
    {"BlackOptions[].ResinTextOnly", "only text goes to resin", "one of the four resin choices is 1, the others 0", false},
    {"BlackOptions[].ResinExceptPicture", "resin black except inside colour pictures", "one of the four resin choices is 1, the others 0", false},
    {"BlackOptions[].CompositeDetect", "detection of composite black in pictures", kOnOff, false},
    {"BlackOptions[].CompositeAction", "what happens to composite black found", "1 left as it is, 2 replaced with resin", false},
    {"BlackOptions[].SecondaryAnalysis", "secondary image analysis", kOnOff, false},
    {"BlackOptions[].AnalysisRatio", "analysis ratio in pixels", "1 to 20", false},
    {"BlackOptions[].NeutralColour", "neutral colour", "0x00BBGGRR", false},
    {"OvercoatOptions[].SecureOvercoat", "secure overcoat", "0 none, 1 holographic overcoat, 2 secure overcoat", false},
    {"OvercoatOptions[].SecureRotate180", "the secure overcoat turned by 180 degrees", kOnOff, false},
    {"OvercoatOptions[].OvercoatArea", "where the overcoat goes", "1 whole card, 2 no overcoat, 3 area 1, 4 area 2, 5 areas 1 and 2; any other value: overcoat on but no area", false},
    {"OvercoatOptions[].CoatArea1.Left", "overcoat area 1, left edge in dots", "0 to 985 (1026 with the wide head)", false},
    {"OvercoatOptions[].CoatArea1.Top", "overcoat area 1, top edge in dots", "0 to 641", false},
    {"OvercoatOptions[].CoatArea1.Right", "overcoat area 1, right edge in dots", "0 to 985 (1026 with the wide head)", false},
    {"OvercoatOptions[].CoatArea1.Bottom", "overcoat area 1, bottom edge in dots", "0 to 641", false},
    {"OvercoatOptions[].CoatArea2.Left", "overcoat area 2, left edge in dots", "0 to 985 (1026 with the wide head)", false},
    {"OvercoatOptions[].CoatArea2.Top", "overcoat area 2, top edge in dots", "0 to 641", false},
    {"OvercoatOptions[].CoatArea2.Right", "overcoat area 2, right edge in dots", "0 to 985 (1026 with the wide head)", false},
    {"OvercoatOptions[].CoatArea2.Bottom", "overcoat area 2, bottom edge in dots", "0 to 641", false},
    {"OvercoatOptions[].HoleType", "an area left without overcoat", "2 none, 3 hole area 1, 4 hole area 2, 5 both, 6 chip, 7 large chip, 8 magnetic stripe, 9 wide magnetic stripe; other values none", false},
    {"OvercoatOptions[].HoleArea1.Left", "hole area 1, left edge in dots", "0 to 985 (1026 with the wide head)", false},
    {"OvercoatOptions[].HoleArea1.Top", "hole area 1, top edge in dots", "0 to 641", false},
    {"OvercoatOptions[].HoleArea1.Right", "hole area 1, right edge in dots", "0 to 985 (1026 with the wide head)", false},
    {"OvercoatOptions[].HoleArea1.Bottom", "hole area 1, bottom edge in dots", "0 to 641", false},
    {"OvercoatOptions[].HoleArea2.Left", "hole area 2, left edge in dots", "0 to 985 (1026 with the wide head)", false},
    {"OvercoatOptions[].HoleArea2.Top", "hole area 2, top edge in dots", "0 to 641", false},
    {"OvercoatOptions[].HoleArea2.Right", "hole area 2, right edge in dots", "0 to 985 (1026 with the wide head)", false},
    {"OvercoatOptions[].HoleArea2.Bottom", "hole area 2, bottom edge in dots", "0 to 641", false},
    {"OvercoatOptions[].SecureOrientation", "orientation of the secure image", "1 portrait, 2 landscape", false},
    {"UiOrientation", "the orientation the settings page last showed", "1 portrait, 2 landscape", false},
    {"BackOrientation", "orientation of the back of a two-sided card", "0 like the front, 1 portrait, 2 landscape (the back is turned when it differs)", false},
    {"Rotate180", "the front turned by 180 degrees", kOnOff, false},
    {"Rotate180Back", "the back turned by 180 degrees", kOnOff, false},
    {"PatchPosition", "holographic patch", "0 none, else the patch position", false},
    {"PatchHeat", "heat of the holographic patch", kOnOff, false},
    {"Reserved328", "reserved", "carried unchanged", true},
    {"MacroEnable", "drawn text is examined for stripe data (~1DATA, ${1DATA}$)", kOnOff, true},
    {"MagVerify", "verify the stripe after encoding", kOnOff, true},
    {"Coercivity", "stripe coercivity", "1 high, 2 low, any other value: the printer's own", true},
    {"TrackCharBits[]", "bits per character of tracks 1 to 3", "8 the printer's own, else sent", true},
    {"TrackDensity[]", "recording density of tracks 1 to 3", "3 the printer's own, else sent", true},
    {"TrackStartChar[]", "character written before the data of tracks 1 to 3", "the low byte; bit 0x100 set: none", true},
    {"TrackEndChar[]", "character written after the data of tracks 1 to 3", "the low byte; bit 0x100 set: none", true},
    {"TrackParity[]", "parity of tracks 1 to 3", "0 off, 1 even, 2 odd, other values the printer's own", true},
    {"TrackLrc[]", "check character of tracks 1 to 3", "0 off, 1 even, 2 odd, other values the printer's own", true},
    {"StartPosition", "where the stripe data starts", "50 the printer's own, else sent", true},
    {"MacroStart", "characters that open stripe data in drawn text", "text, at most 9 characters", true},
    {"MacroEnd", "characters that close it", "text, at most 9 characters", true},
    {"ColourFlags", "colour matching", "bit 0x02 colour matching with ColourMatrix on", false},
    {"Intensity[]", "intensity of red, green and blue", "-100 to 100; applied only when all three are not 0", false},
    {"Contrast[]", "contrast of red, green and blue", "-100 to 100; applied only when all three are not 0", false},
    {"ColourMatrix[]", "colour matching coefficients, row by row", "any", false},
    {"HeadPowerColour", "print head power for the colour panels", "0 to 100, 50 the printer's own", false},
    {"HeadPowerResin", "print head power for resin black", "0 to 100, 50 the printer's own", false},
    {"HeadPowerOvercoat", "print head power for the overcoat", "0 to 100, 50 the printer's own", false},
    {"GammaCurve", "colour curve set", "0 none, 1 and 2 the built-in sets, 3 and above a set of the driver's data file (built-in set 1 when it has none)", false},
};
// clang-format on

} // namespace

// Gives false for the entries that name kNotRead, such as dmScale and dmCollate, and true for an
// entry with any other text. To change the answer for a field, change the Values of its table
// entry.
bool DriverReads(const FieldGuide& guide) {
    // Both operands are const char*, so this compares addresses, not characters. It works because
    // the table entries copy the pointer; a FieldGuide built elsewhere with equal text would not
    // reliably match.
    return guide.Values != kNotRead;
}

// Copies the name character by character, leaving out what stands between brackets but keeping the
// brackets. Digits outside brackets stay: "OvercoatOptions[1].CoatArea2.Left" gives
// "OvercoatOptions[].CoatArea2.Left", so the two coat areas have separate entries while the two
// sides share one. A name without brackets comes back unchanged, and an empty name gives an empty
// key.
std::string GuideKey(const std::string& name) {
    std::string key;
    // True from a '[' until the next ']'. Several indices in one name would each be emptied in
    // turn; a '[' that is not closed drops the text after it, so "A[12" gives "A[".
    bool inIndex = false;
    for (char c : name) {
        // The bracket stays in the key so that an array remains distinct from a plain field:
        // "ColourFormat[0]" matches the table's "ColourFormat[]" and would not match a key spelt
        // "ColourFormat".
        if (c == '[') {
            inIndex = true;
            key += c;
        } else if (c == ']') {
            // Copying has to resume here. Otherwise "BlackOptions[1].ResinNever" would end as
            // "BlackOptions[]", without the part that tells the members of the record apart.
            inIndex = false;
            key += c;
        } else if (!inIndex) {
            key += c;
        }
    }
    return key;
}

// Searches the table from the top, with the key worked out once before the loop. The comparison
// respects case, so a table key must be spelt exactly as the field's Name, apart from the indices.
// The result points into the table, which lives as long as the program: a caller may keep the
// pointer and must not free it.
const FieldGuide* GuideFor(const DevmodeField& field) {
    const std::string key = GuideKey(field.Name);
    // The first match wins, so a second entry with the same key would never be reached. Otherwise
    // the order of the entries has no effect on the result.
    for (const FieldGuide& g : kGuide) {
        // The key is a std::string, so this compares characters, unlike the pointer test in
        // DriverReads.
        if (key == g.Key) {
            return &g;
        }
    }
    // A caller has to allow for this result: ListFields tests the pointer before each use and
    // still lists the field, without its explanation.
    return nullptr;
}

// Follows the order of DevmodeFields, not that of the table. A field with indices is listed once
// for each of them, each time with its own default but with the same guide text, and a table entry
// that matches no field is not shown. The defaults are simply what the given record holds; where
// the record is too short for a field, FieldValue supplies "-".
std::string ListFields(const std::vector<BYTE>& defaults) {
    std::string out;
    for (const DevmodeField& f : DevmodeFields()) {
        const FieldGuide* g = GuideFor(f);
        // Prints the full name with its indices, not the key, because that is the form --set
        // accepts. Where FieldValue gives 50 for HeadPositionAdjust, the line reads
        // "HeadPositionAdjust (default 50), printer-wide". The parentheses round the condition are
        // needed, since + binds more tightly than ?:.
        out += f.Name + " (default " + FieldValue(defaults, f) + ")" +
               (g != nullptr && g->PrinterWide ? ", printer-wide" : "") + "\n";
        if (g != nullptr) {
            // The first piece is made a std::string because + cannot join two character pointers.
            // For an ignored field the values line shows the text of kNotRead, so that marker has
            // to stay readable to the user.
            out += std::string("    ") + g->Meaning + "\n    values: " + g->Values + "\n";
        }
    }
    return out;
}

} // namespace zephra::tools
