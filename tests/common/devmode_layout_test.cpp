// The device mode's bytes as they are stored and exchanged: the default
// private part read at raw offsets (not through the record declaration),
// the exact bytes the printer-wide block carries, and the byte counts and
// versions of a copy between layouts.
#include "common/devmode.h"
#include "tests/support/devmode_builder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using zephra::test::AsDevmode;
using zephra::test::DefaultDevmode;

// One little-endian field of the private part with its default.
struct DefaultField {
    const char* Name;
    // Counted from the start of the private part in kNonzeroDefaults, but from the start of the
    // whole record in kPublicDefaults. The test that walks a table must add the matching base.
    size_t Offset;
    // In bytes. ReadLittleEndian accepts up to 8; the tables use 1, 2 and 4.
    size_t Width;
    int64_t Value; // sign-extended for the signed fields
};

// Every nonzero default; every other byte of the 456 is zero.
const DefaultField kNonzeroDefaults[] = {
    {"Signature.U", 0, 1, 'U'},
    {"Signature.M", 1, 1, 'M'},
    {"Signature.2", 2, 1, '2'},
    {"Signature.0", 3, 1, '0'},
    {"ModelFlags", 4, 1, 0x75},
    {"HeadPositionAdjust", 16, 1, 50},
    {"ImageStartAdjust", 17, 1, 50},
    {"ImageEndAdjust", 18, 1, 50},
    {"KkkControl", 24, 4, 1},
    {"KkkLevel", 36, 4, 6},
    {"Reserved40", 40, 4, 2},
    {"ColourFormat[0]", 56, 1, 2},
    {"ColourFormat[1]", 57, 1, 4},
    {"BlackOptions[0].Dithering", 60, 1, 1},
    {"BlackOptions[0].ResinExceptPicture", 76, 4, 1},
    {"BlackOptions[0].CompositeDetect", 80, 4, 1},
    {"BlackOptions[0].CompositeAction", 84, 1, 2},
    {"BlackOptions[0].AnalysisRatio", 92, 4, 2},
    {"BlackOptions[0].NeutralColour", 96, 4, 0x00FFFFFF},
    {"BlackOptions[1].Dithering", 100, 1, 1},
    {"BlackOptions[1].ResinNever", 104, 4, 1},
    {"BlackOptions[1].CompositeDetect", 120, 4, 1},
    {"BlackOptions[1].CompositeAction", 124, 1, 2},
    {"BlackOptions[1].AnalysisRatio", 132, 4, 2},
    {"BlackOptions[1].NeutralColour", 136, 4, 0x00FFFFFF},
    {"OvercoatOptions[0].SecureOvercoat", 140, 1, 1},
    {"OvercoatOptions[0].OvercoatArea", 148, 4, 1},
    {"OvercoatOptions[0].HoleType", 184, 1, 2},
    {"OvercoatOptions[0].SecureOrientation", 220, 1, 1},
    {"OvercoatOptions[1].SecureOvercoat", 224, 1, 1},
    {"OvercoatOptions[1].OvercoatArea", 232, 4, 2},
    {"OvercoatOptions[1].HoleType", 268, 1, 2},
    {"OvercoatOptions[1].SecureOrientation", 304, 1, 1},
    {"UiOrientation", 308, 1, 1},
    {"Reserved328", 328, 4, 1},
    {"MacroEnable", 332, 4, 1},
    {"Coercivity", 340, 1, 3},
    {"TrackCharBits[0]", 341, 1, 8},
    {"TrackCharBits[1]", 342, 1, 8},
    {"TrackCharBits[2]", 343, 1, 8},
    {"TrackDensity[0]", 344, 1, 3},
    {"TrackDensity[1]", 345, 1, 3},
    {"TrackDensity[2]", 346, 1, 3},
    {"TrackStartChar[0]", 348, 4, 0x125},
    {"TrackStartChar[1]", 352, 4, 0x13B},
    {"TrackStartChar[2]", 356, 4, 0x13B},
    {"TrackEndChar[0]", 360, 4, 0x13F},
    {"TrackEndChar[1]", 364, 4, 0x13F},
    {"TrackEndChar[2]", 368, 4, 0x13F},
    {"TrackParity[0]", 372, 1, 3},
    {"TrackParity[1]", 373, 1, 3},
    {"TrackParity[2]", 374, 1, 3},
    {"TrackLrc[0]", 375, 1, 3},
    {"TrackLrc[1]", 376, 1, 3},
    {"TrackLrc[2]", 377, 1, 3},
    {"StartPosition", 378, 1, 50},
    {"MacroStart[0]", 379, 1, '$'},
    {"MacroStart[1]", 380, 1, '{'},
    {"MacroEnd[0]", 389, 1, '}'},
    {"MacroEnd[1]", 390, 1, '$'},
    {"ColourMatrix[0]", 416, 4, -80},
    {"ColourMatrix[3]", 428, 4, 144},
    {"ColourMatrix[7]", 444, 4, 112},
    {"HeadPowerColour", 452, 1, 50},
    {"HeadPowerResin", 453, 1, 50},
    {"HeadPowerOvercoat", 454, 1, 50},
    {"GammaCurve", 455, 1, 3},
};

// Puts the value together byte by byte, lowest byte first, so the result depends neither on the
// host's byte order nor on how the record is declared or aligned. The caller must guarantee that
// width bytes are readable.
int64_t ReadLittleEndian(const BYTE* bytes, size_t width, bool isSigned) {
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i) {
        v |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    }
    // Copies the top bit of the field into the bits above it. The bytes B0 FF FF FF first give
    // 0xFFFFFFB0; bit 31 is set, so the upper 32 bits are filled and the result is -80 instead of
    // 4294967216. The width test comes first because shifting a 64-bit value by 64 is undefined.
    if (isSigned && width < 8 && (v >> (8 * width - 1)) != 0) {
        v |= ~uint64_t{0} << (8 * width);
    }
    return static_cast<int64_t>(v);
}

TEST(DevmodeLayout, DefaultPrivatePartByteForByte) {
    // A portrait record, so that the orientation bytes show they follow
    // the record's dmOrientation when the defaults are written.
    std::vector<BYTE> record(kFullDevmodeSize, 0xCC);
    auto* dm = reinterpret_cast<DEVMODEW*>(record.data());
    // The size and the orientation are the only header fields given real values before the call.
    // The rest, dmDriverExtra included, still holds the 0xCC fill, so the expected defaults must
    // come out without help from it.
    dm->dmSize = kPublicDevmodeSize;
    dm->dmOrientation = DMORIENT_PORTRAIT;
    SetPrivateDefaults(dm);
    const BYTE* p = record.data() + kPublicDevmodeSize;

    // Marks the bytes a table row accounts for. The second loop then demands zero in the remaining
    // ones, and because the record was filled with 0xCC, a byte that was never written shows up as
    // 204 instead of passing as a zero default.
    std::vector<bool> listed(kPrivateDevmodeSize, false);
    for (const DefaultField& f : kNonzeroDefaults) {
        // The sign of the expected value selects the reading, so the table needs no separate
        // signed flag. Only the negative ColourMatrix entry is sign-extended; 0x00FFFFFF in
        // NeutralColour is read as a plain positive number.
        const int64_t got = ReadLittleEndian(p + f.Offset, f.Width, f.Value < 0);
        EXPECT_EQ(got, f.Value) << "field " << f.Name << " at +" << f.Offset << ": got " << got
                                << ", expected " << f.Value;
        for (size_t i = 0; i < f.Width; ++i) {
            listed[f.Offset + i] = true;
        }
    }
    for (size_t i = 0; i < kPrivateDevmodeSize; ++i) {
        if (!listed[i]) {
            EXPECT_EQ(p[i], 0) << "byte +" << i << " of the defaults: got " << int{p[i]}
                               << ", expected 0";
        }
    }
}

// The public defaults at the platform's offsets; every other public byte
// outside the two names is zero.
const DefaultField kPublicDefaults[] = {
    {"dmSpecVersion", 64, 2, 0x0401}, {"dmDriverVersion", 66, 2, 0x0100},
    {"dmSize", 68, 2, 220},           {"dmDriverExtra", 70, 2, 456},
    {"dmFields", 72, 4, 0x001FFD13},  {"dmOrientation", 76, 2, 2},
    {"dmPaperSize", 78, 2, 557},      {"dmPaperLength", 80, 2, 543},
    {"dmPaperWidth", 82, 2, 860},     {"dmScale", 84, 2, 100},
    {"dmCopies", 86, 2, 1},           {"dmDefaultSource", 88, 2, 257},
    {"dmPrintQuality", 90, 2, 300},   {"dmColor", 92, 2, 2},
    {"dmDuplex", 94, 2, 1},           {"dmYResolution", 96, 2, 300},
    {"dmTTOption", 98, 2, 1},         {"dmFormName[0]", 102, 2, 'C'},
    {"dmFormName[1]", 104, 2, 'a'},   {"dmFormName[2]", 106, 2, 'r'},
    {"dmFormName[3]", 108, 2, 'd'},   {"dmLogPixels", 166, 2, 300},
    {"dmBitsPerPel", 168, 4, 24},     {"dmPelsWidth", 172, 4, 1016},
    {"dmPelsHeight", 176, 4, 642},
};

// Works like the private test, but with offsets from the start of the record and with the
// orientation left to SetDevmodeDefaults, which picks landscape (2). Bytes not listed must be
// zero, which also covers the terminator after the four letters of the form name.
TEST(DevmodeLayout, DefaultPublicPartByteForByte) {
    std::vector<BYTE> record(kFullDevmodeSize, 0xCC);
    SetDevmodeDefaults(reinterpret_cast<DEVMODEW*>(record.data()), u"P");
    std::vector<bool> listed(kPublicDevmodeSize, false);
    // The name field starts at offset 0 and holds 16-bit characters, so the single letter takes
    // two bytes. The zero sweep has to skip them; the low byte is compared with 'P' further down.
    listed[0] = listed[1] = true; // the printer name's one character
    for (const DefaultField& f : kPublicDefaults) {
        const int64_t got = ReadLittleEndian(record.data() + f.Offset, f.Width, false);
        EXPECT_EQ(got, f.Value) << "field " << f.Name << ": got " << got << ", expected "
                                << f.Value;
        for (size_t i = 0; i < f.Width; ++i) {
            listed[f.Offset + i] = true;
        }
    }
    EXPECT_EQ(record[0], 'P');
    for (size_t i = 0; i < kPublicDevmodeSize; ++i) {
        if (!listed[i]) {
            EXPECT_EQ(record[i], 0)
                << "public byte " << i << ": got " << int{record[i]} << ", expected 0";
        }
    }
}

// The bytes of the private part that belong to the printer rather than to
// the document.
bool IsDeviceByte(size_t offset) {
    // The ranges include both ends. The signature in bytes 0 to 3 is not counted as a device byte,
    // and bytes 5 and 19 fall in gaps between ranges, so they stay with the document. The last
    // range takes in the macro and track settings from 328 on and stops before ColourMatrix at
    // 416.
    return offset == 4 || offset == 6 || (offset >= 12 && offset <= 18) ||
           (offset >= 20 && offset <= 39) || (offset >= 328 && offset <= 399);
}

// Compares the record with two sources at once: device bytes must now equal the stored block, and
// the others must equal the snapshot taken before the call. A range that is one byte too long or
// too short therefore fails at the exact offset.
TEST(DevmodeLayout, StoredSettingsCarryExactlyTheDeviceBlock) {
    auto bytes = DefaultDevmode();
    DEVMODEW* dm = AsDevmode(bytes);
    std::vector<BYTE> stored(kPrivateDevmodeSize, 0xA5);
    // The stored block has to begin with the right signature, otherwise the call leaves the record
    // unchanged. The 0xA5 in the other bytes matches none of the listed default bytes, so a copied
    // byte can be told from a kept one.
    std::memcpy(stored.data(), "UM20", 4);
    const std::vector<BYTE> before(bytes.begin() + kPublicDevmodeSize, bytes.end());

    ApplyStoredDeviceSettings(dm, stored.data(), kPrivateDevmodeSize);
    const BYTE* p = bytes.data() + kPublicDevmodeSize;
    for (size_t i = 0; i < kPrivateDevmodeSize; ++i) {
        const int expected = IsDeviceByte(i) ? stored[i] : before[i];
        EXPECT_EQ(int{p[i]}, expected) << "byte +" << i << (IsDeviceByte(i) ? " (device)" : "")
                                       << ": got " << int{p[i]} << ", expected " << expected;
    }
}

// The count is the smaller public size plus the smaller private size. For 220/456 into 212/100
// that is 212 + 100 = 312.
TEST(DevmodeLayout, CopyBetweenLayoutsCountsBytesAndKeepsTheDestinationsSizes) {
    struct Row {
        const char* Name;
        WORD SourceSize, SourceExtra, DestinationSize, DestinationExtra;
        LONG Count;
        // Follows from the destination's size: 188 gives 0x0320, 212 gives 0x0400 and 220 gives
        // 0x0401, whatever version either record held before.
        WORD Version;
    };
    const Row rows[] = {
        {"188-into-220", 188, 456, 220, 456, 188 + 456, 0x0401},
        {"220-into-188", 220, 456, 188, 456, 188 + 456, 0x0320},
        {"220-into-212-short-extra", 220, 456, 212, 100, 212 + 100, 0x0400},
        {"no-private-part", 220, 0, 220, 456, 220, 0x0401},
    };
    for (const Row& r : rows) {
        // Both buffers are larger than the biggest record, 220 + 456 = 676 bytes, so a write past
        // the end lands in memory the test owns and can inspect. The different fills tell copied
        // bytes from untouched ones.
        std::vector<BYTE> source(1024, 0x11);
        std::vector<BYTE> destination(1024, 0x22);
        auto* s = reinterpret_cast<DEVMODEW*>(source.data());
        auto* d = reinterpret_cast<DEVMODEW*>(destination.data());
        s->dmSize = r.SourceSize;
        s->dmDriverExtra = r.SourceExtra;
        // Marker versions that no row expects. If either one survives in the destination, the
        // version was copied or left alone instead of being set from the size.
        s->dmSpecVersion = 0x0777;
        s->dmDriverVersion = 0x0555;
        d->dmSize = r.DestinationSize;
        d->dmDriverExtra = r.DestinationExtra;
        d->dmSpecVersion = 0x0999;
        d->dmDriverVersion = 0x0100;
        // The source comes first here, whereas MergeDevmode takes the destination first.
        const LONG count = CopyDevmode(s, d);
        EXPECT_EQ(count, r.Count) << r.Name << ": field count";
        EXPECT_EQ(d->dmSize, r.DestinationSize) << r.Name << ": field dmSize";
        EXPECT_EQ(d->dmDriverExtra, r.DestinationExtra) << r.Name << ": field dmDriverExtra";
        EXPECT_EQ(d->dmDriverVersion, 0x0100) << r.Name << ": field dmDriverVersion";
        EXPECT_EQ(d->dmSpecVersion, r.Version) << r.Name << ": field dmSpecVersion";
        // Nothing is written past either part of the destination.
        const size_t publicEnd = r.DestinationSize;
        // With no private part in the source this is 0, so the scan starts at byte 220 and the
        // destination's whole private area must still hold its 0x22 fill.
        const size_t privateCopied =
            r.SourceExtra < r.DestinationExtra ? r.SourceExtra : r.DestinationExtra;
        for (size_t i = publicEnd + privateCopied; i < destination.size(); ++i) {
            ASSERT_EQ(destination[i], 0x22) << r.Name << ": byte " << i << " was written";
        }
    }
}

} // namespace
