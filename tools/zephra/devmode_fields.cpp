/*
 * Reads, prints and edits single members of a raw device mode record by name. One table, built on
 * first use, gives each member's offset, width, sign and kind, and lookup, printing and assignment
 * all work from it. Locate turns a table entry into an address inside a given record, using the
 * sizes which that record declares, and gives NULL when the bytes aren't there. FormatValue turns
 * the bytes into text, while SetDevmodeField parses text and writes it back in place. A name that
 * matches nothing is compared with the whole table to offer near matches.
 */
#include "tools/zephra/devmode_fields.h"

#include "platform/base/text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zephra::tools {

namespace {

using Kind = DevmodeField::Kind;

// width counts characters for WideText and bytes for the other kinds. Number fields must be at
// most 4 bytes wide, because they are read and written through a uint32_t.
void Add(std::vector<DevmodeField>& out, std::string name, size_t offset, size_t width,
         bool isSigned, bool isPrivate, Kind kind = Kind::Number) {
    out.push_back({std::move(name), offset, width, isSigned, isPrivate, kind});
}

void AddArray(std::vector<DevmodeField>& out, const std::string& name, size_t offset, size_t width,
              size_t count, bool isSigned) {
    for (size_t i = 0; i < count; ++i) {
        Add(out, name + "[" + std::to_string(i) + "]", offset + i * width, width, isSigned, true);
    }
}

// Expands one CardArea into four signed numbers. The literal 4 has to match the size of each edge
// in the struct.
void AddArea(std::vector<DevmodeField>& out, const std::string& name, size_t offset) {
    Add(out, name + ".Left", offset + offsetof(CardArea, Left), 4, true, true);
    Add(out, name + ".Top", offset + offsetof(CardArea, Top), 4, true, true);
    Add(out, name + ".Right", offset + offsetof(CardArea, Right), 4, true, true);
    Add(out, name + ".Bottom", offset + offsetof(CardArea, Bottom), 4, true, true);
}

// Offsets from PUB count from the start of DEVMODEW, those from PRV from the start of
// PrivateDevmode. Locate adds the base of the private part later, since that depends on the
// record.
#define PUB(f, s) Add(all, #f, offsetof(DEVMODEW, f), sizeof(DEVMODEW::f), s, false)
#define PRV(f, s) Add(all, #f, offsetof(PrivateDevmode, f), sizeof(PrivateDevmode::f), s, true)
// n must be the member's real element count, because the width of one element is the member's size
// divided by n.
#define PRVA(f, n, s)                                                                              \
    AddArray(all, #f, offsetof(PrivateDevmode, f), sizeof(PrivateDevmode::f) / (n), n, s)

// Table order is visible to the user: ShowDevmode prints in it, and Suggestions falls back on it
// for equally near names.
std::vector<DevmodeField> MakeFields() {
    std::vector<DevmodeField> all;
    // Added by hand because PUB would describe it as a number and give its size in bytes, where
    // WideText needs a count of characters.
    Add(all, "dmDeviceName", offsetof(DEVMODEW, dmDeviceName), CCHDEVICENAME, false, false,
        Kind::WideText);
    PUB(dmSpecVersion, false);
    PUB(dmDriverVersion, false);
    PUB(dmSize, false);
    PUB(dmDriverExtra, false);
    PUB(dmFields, false);
    PUB(dmOrientation, true);
    PUB(dmPaperSize, true);
    PUB(dmPaperLength, true);
    PUB(dmPaperWidth, true);
    PUB(dmScale, true);
    PUB(dmCopies, true);
    PUB(dmDefaultSource, true);
    PUB(dmPrintQuality, true);
    PUB(dmColor, true);
    PUB(dmDuplex, true);
    PUB(dmYResolution, true);
    PUB(dmTTOption, true);
    PUB(dmCollate, true);
    Add(all, "dmFormName", offsetof(DEVMODEW, dmFormName), CCHFORMNAME, false, false,
        Kind::WideText);
    PUB(dmLogPixels, false);
    PUB(dmBitsPerPel, false);
    PUB(dmPelsWidth, false);
    PUB(dmPelsHeight, false);

    Add(all, "Signature", 0, 4, false, true, Kind::NarrowText);
    PRV(ModelFlags, false);
    PRV(SideFlags, false);
    PRV(FeedFlags, false);
    PRV(SlowMode, false);
    PRV(EncodeOnly, false);
    PRV(HeadPositionAdjust, false);
    PRV(ImageStartAdjust, false);
    PRV(ImageEndAdjust, false);
    PRV(Reserved20, false);
    PRV(KkkControl, false);
    PRV(LblEnable, false);
    PRV(KkkOn, false);
    PRV(KkkLevel, false);
    PRV(Reserved40, false);
    PRVA(Reserved44, 3, false);
    PRVA(ColourFormat, 2, false);
    // Each side gets its own set of entries, with names such as "BlackOptions[1].Dithering". The
    // second set lies sizeof(BlackOptions) bytes after the first.
    for (int side = 0; side < 2; ++side) {
        const std::string b = "BlackOptions[" + std::to_string(side) + "].";
        const size_t bo = offsetof(PrivateDevmode, BlackOptions) + side * sizeof(BlackOptions);
#define BLK(f)                                                                                     \
    Add(all, b + #f, bo + offsetof(BlackOptions, f), sizeof(BlackOptions::f), false, true)
        BLK(Dithering);
        BLK(ResinNever);
        BLK(ResinAlways);
        BLK(ResinTextOnly);
        BLK(ResinExceptPicture);
        BLK(CompositeDetect);
        BLK(CompositeAction);
        BLK(SecondaryAnalysis);
        BLK(AnalysisRatio);
        BLK(NeutralColour);
#undef BLK
    }
    for (int side = 0; side < 2; ++side) {
        const std::string o = "OvercoatOptions[" + std::to_string(side) + "].";
        const size_t oo =
            offsetof(PrivateDevmode, OvercoatOptions) + side * sizeof(OvercoatOptions);
#define OVC(f)                                                                                     \
    Add(all, o + #f, oo + offsetof(OvercoatOptions, f), sizeof(OvercoatOptions::f), false, true)
        OVC(SecureOvercoat);
        OVC(SecureRotate180);
        OVC(OvercoatArea);
        AddArea(all, o + "CoatArea1", oo + offsetof(OvercoatOptions, CoatArea1));
        AddArea(all, o + "CoatArea2", oo + offsetof(OvercoatOptions, CoatArea2));
        OVC(HoleType);
        AddArea(all, o + "HoleArea1", oo + offsetof(OvercoatOptions, HoleArea1));
        AddArea(all, o + "HoleArea2", oo + offsetof(OvercoatOptions, HoleArea2));
        OVC(SecureOrientation);
#undef OVC
    }
    PRV(UiOrientation, false);
    PRV(BackOrientation, false);
    PRV(Rotate180, false);
    PRV(Rotate180Back, false);
    PRV(PatchPosition, false);
    PRV(PatchHeat, false);
    PRV(Reserved328, false);
    PRV(MacroEnable, false);
    PRV(MagVerify, false);
    PRV(Coercivity, false);
    PRVA(TrackCharBits, 3, false);
    PRVA(TrackDensity, 3, false);
    PRVA(TrackStartChar, 3, false);
    PRVA(TrackEndChar, 3, false);
    PRVA(TrackParity, 3, false);
    PRVA(TrackLrc, 3, false);
    PRV(StartPosition, false);
    Add(all, "MacroStart", offsetof(PrivateDevmode, MacroStart), 10, false, true, Kind::NarrowText);
    Add(all, "MacroEnd", offsetof(PrivateDevmode, MacroEnd), 10, false, true, Kind::NarrowText);
    PRV(ColourFlags, false);
    PRVA(Intensity, 3, true);
    PRVA(Contrast, 3, true);
    PRVA(ColourMatrix, 9, true);
    PRV(HeadPowerColour, false);
    PRV(HeadPowerResin, false);
    PRV(HeadPowerOvercoat, false);
    PRV(GammaCurve, false);
    return all;
}

// Where a field's bytes are in this record; NULL when the record is too
// short to hold them.
BYTE* Locate(std::vector<BYTE>& record, const DevmodeField& f) {
    // Copied out rather than cast, so a record shorter than DEVMODEW isn't read past its end.
    DEVMODEW header;
    std::memcpy(&header, record.data(), std::min(record.size(), sizeof header));
    // The private part starts where the record's own dmSize says the public part ends, not at
    // sizeof(DEVMODEW). With dmSize 220, a private field at offset 16 starts at byte 236.
    const size_t base = f.Private ? header.dmSize : 0;
    const size_t bytes = f.Type == Kind::WideText ? f.Width * 2 : f.Width;
    const size_t limit = f.Private ? size_t{header.dmSize} + header.dmDriverExtra : header.dmSize;
    // The field has to fit both the declared sizes and the bytes really held. A 4-byte private
    // field at offset 16 therefore needs dmDriverExtra to be at least 20.
    if (base + f.Offset + bytes > std::min(limit, record.size())) {
        return nullptr;
    }
    return record.data() + base + f.Offset;
}

std::string FormatValue(const BYTE* p, const DevmodeField& f) {
    if (f.Type == Kind::WideText) {
        std::u16string s;
        // Stops at the first zero or at the field's full width, so text without a terminator
        // doesn't run into the next member.
        for (size_t i = 0; i < f.Width; ++i) {
            char16_t c;
            std::memcpy(&c, p + i * 2, 2);
            if (c == 0) {
                break;
            }
            s += c;
        }
        return "\"" + base::ToUtf8(s) + "\"";
    }
    if (f.Type == Kind::NarrowText) {
        std::string s;
        for (size_t i = 0; i < f.Width && p[i] != 0; ++i) {
            s += static_cast<char>(p[i]);
        }
        return "\"" + s + "\"";
    }
    uint32_t u = 0;
    // Fills the low bytes of u on a little-endian machine; the high bytes stay zero from the
    // initialiser.
    std::memcpy(&u, p, f.Width);
    if (f.Signed) {
        // Moves the field's sign bit to bit 31 and shifts back to copy it down. For a 2-byte
        // 0xFFFF the shift is 16, giving 0xFFFF0000 and then -1.
        const int shift = static_cast<int>(32 - 8 * f.Width);
        const auto s = static_cast<int32_t>(u << shift) >> shift;
        return std::to_string(s);
    }
    // Chosen by name. The buffer holds "0x", four digits and the terminator, which is enough for
    // the 2-byte version members; a wider one would need more room.
    if (f.Name.find("Version") != std::string::npos) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%04X", u);
        return hex;
    }
    // Large 4-byte values read better as bits: 65535 prints in decimal, 65536 as 0x00010000.
    if (f.Width == 4 && u > 0xFFFF) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", u);
        return hex;
    }
    return std::to_string(u);
}

std::string Lower(const std::string& s) {
    std::string out = s;
    for (char& c : out) {
        // tolower is undefined for negative values, which a plain char can hold, hence the cast to
        // unsigned char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// Levenshtein distance with a single row kept. After pass i, row[j] is the cost of turning the
// first i characters of a into the first j of b. "ab" against "b" gives 1.
size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // Saved before it is overwritten, because the next column needs the previous row's
            // value as its diagonal.
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The few names nearest to a mistyped one, for "did you mean".
std::string Suggestions(const std::string& name) {
    const std::string wanted = Lower(name);
    // Allows two edits for short names and a quarter of the length for long ones: 2 for 9
    // characters, 3 for 13.
    const size_t limit = std::max<size_t>(2, wanted.size() / 4);
    std::vector<std::pair<size_t, std::string>> near;
    for (const DevmodeField& f : DevmodeFields()) {
        const std::string candidate = Lower(f.Name);
        size_t d = EditDistance(wanted, candidate);
        // A name without its index or member is close to every one of them.
        // So is a member named without its record ("OvercoatArea").
        const bool prefix = candidate.rfind(wanted, 0) == 0;
        // The size test comes first because it keeps the subtractions below from wrapping.
        const bool member =
            candidate.size() > wanted.size() &&
            candidate.compare(candidate.size() - wanted.size(), wanted.size(), wanted) == 0 &&
            candidate[candidate.size() - wanted.size() - 1] == '.';
        // "Intensity" is 3 edits from "Intensity[0]", over its limit of 2; lowering the distance
        // to 1 lets it through. An empty name is a prefix of everything, so it brings up the first
        // three table entries.
        if ((prefix || member) && d > 0) {
            d = std::min(d, size_t{1});
        }
        if (d <= limit) {
            near.emplace_back(d, f.Name);
        }
    }
    std::stable_sort(near.begin(), near.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    std::string text;
    for (size_t i = 0; i < near.size() && i < 3; ++i) {
        // Three names come out as "A", "B" or "C", two as "A" or "B".
        text += (i == 0                                      ? ""
                 : i + 1 == std::min<size_t>(near.size(), 3) ? " or "
                                                             : ", ") +
                ("\"" + near[i].second + "\"");
    }
    return text;
}

} // namespace

// Ignores case but needs the full name, index included. The pointer leads into the static table,
// so it stays valid and must not be freed.
const DevmodeField* FindDevmodeField(const std::string& name) {
    const std::string wanted = Lower(name);
    for (const DevmodeField& f : DevmodeFields()) {
        if (Lower(f.Name) == wanted) {
            return &f;
        }
    }
    return nullptr;
}

// Works on a copy because Locate takes a non-const record. p points into that copy, so it must be
// formatted before returning. A field the record can't hold gives "-".
std::string FieldValue(const std::vector<BYTE>& record, const DevmodeField& field) {
    std::vector<BYTE> copy = record;
    const BYTE* p = Locate(copy, field);
    return p == nullptr ? "-" : FormatValue(p, field);
}

// Gives 0 for text fields and for fields outside the record, so a caller can't tell those from a
// stored zero.
long long FieldNumber(const std::vector<BYTE>& record, const DevmodeField& field) {
    std::vector<BYTE> copy = record;
    const BYTE* p = Locate(copy, field);
    if (p == nullptr || field.Type != Kind::Number) {
        return 0;
    }
    uint32_t u = 0;
    std::memcpy(&u, p, field.Width);
    if (field.Signed) {
        const int shift = static_cast<int>(32 - 8 * field.Width);
        return static_cast<int32_t>(u << shift) >> shift;
    }
    return u;
}

const std::vector<DevmodeField>& DevmodeFields() {
    static const std::vector<DevmodeField> fields = MakeFields();
    return fields;
}

// Fields that don't fit are left out, so a record with no private part lists only its public
// members.
std::string ShowDevmode(const std::vector<BYTE>& record) {
    std::vector<BYTE> copy = record;
    std::string out;
    for (const DevmodeField& f : DevmodeFields()) {
        const BYTE* p = Locate(copy, f);
        if (p != nullptr) {
            out += f.Name + " = " + FormatValue(p, f) + "\n";
        }
    }
    return out;
}

// Changes the record only on success; on failure it returns false and fills *error, which must not
// be null. Only the named member is written: dmFields, which marks the public members in use,
// needs its own assignment.
bool SetDevmodeField(std::vector<BYTE>& record, const std::string& assignment, std::string* error) {
    // Splits at the first '=', so a text value may contain more of them.
    const size_t eq = assignment.find('=');
    if (eq == std::string::npos) {
        *error = "\"" + assignment + "\" is not FIELD=VALUE";
        return false;
    }
    const std::string name = assignment.substr(0, eq);
    const std::string value = assignment.substr(eq + 1);
    if (const DevmodeField* found = FindDevmodeField(name)) {
        const DevmodeField& f = *found;
        BYTE* p = Locate(record, f);
        if (p == nullptr) {
            *error = "the record has no room for " + name;
            return false;
        }
        if (f.Type == Kind::WideText) {
            const std::u16string text = base::ToUtf16(value);
            // Equal length is refused too, to keep a terminating zero: a 32-character field takes
            // 31 UTF-16 units.
            if (text.size() >= f.Width) {
                *error = name + " holds at most " + std::to_string(f.Width - 1) + " characters";
                return false;
            }
            // Clears the whole field first, so no tail of a longer old text remains. An empty
            // value simply blanks it.
            std::memset(p, 0, f.Width * 2);
            std::memcpy(p, text.data(), text.size() * 2);
            return true;
        }
        if (f.Type == Kind::NarrowText) {
            // The signature has no terminator; the macro texts do.
            const size_t room = f.Name == "Signature" ? f.Width : f.Width - 1;
            if (value.size() > room) {
                *error = name + " holds at most " + std::to_string(room) + " characters";
                return false;
            }
            std::memset(p, 0, f.Width);
            std::memcpy(p, value.data(), value.size());
            return true;
        }
        errno = 0;
        char* end = nullptr;
        // Base 0 accepts decimal, 0x hex and octal with a leading zero, so "010" means 8.
        const long long v = std::strtoll(value.c_str(), &end, 0);
        const long long lo = f.Signed ? -(1LL << (8 * f.Width - 1)) : 0;
        // Two signed bytes give -32768 to 32767, two unsigned ones 0 to 65535. The 64-bit shift is
        // needed for 4-byte fields, where 1 << 32 would overflow an int.
        const long long hi = f.Signed ? (1LL << (8 * f.Width - 1)) - 1 : (1LL << (8 * f.Width)) - 1;
        // An empty value needs its own test, since strtoll returns 0 for it without an error. *end
        // catches trailing text such as "12x", errno a number too big for long long.
        if (value.empty() || *end != 0 || errno != 0 || v < lo || v > hi) {
            *error = name + " takes a number from " + std::to_string(lo) + " to " +
                     std::to_string(hi) + ", not \"" + value + "\"";
            return false;
        }
        // A negative value wraps to two's complement, and its low bytes are what is stored: -1 in
        // a 2-byte field becomes 0xFFFF.
        const auto u = static_cast<uint32_t>(v);
        std::memcpy(p, &u, f.Width);
        return true;
    }
    const std::string near = Suggestions(name);
    *error = "no device mode field named \"" + name + "\"" +
             (near.empty() ? "" : "; did you mean " + near + "?") +
             " (zephra settings --list shows them all)";
    return false;
}

} // namespace zephra::tools
