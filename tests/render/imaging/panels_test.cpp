// Panel line encoding: head positions of both layouts, the dot map, levels
// and significant bits, the run-length code, and the panel buffer.
#include "tests/render/imaging/imaging_fixture.h"
#include "tests/support/run_length.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>

namespace zephra::test {
namespace {

// Tests the panel line code from the bottom up: the run-length code alone, the table of head
// positions, single packed lines, and whole panels in their buffer. The line tests prepare a fresh
// side, alter settings or source bytes, pack one line and read its set bits back as head
// positions. Expected values are constants or come from a separate decoder. The producers need
// StartDocument first and fail without the tables it provides.
std::vector<BYTE> Compress(const std::vector<BYTE>& in) {
    std::vector<BYTE> out(CompressBound(static_cast<DWORD>(in.size())));
    out.resize(CompressLine(in.data(), static_cast<DWORD>(in.size()), out.data()));
    return out;
}

std::vector<BYTE> Bytes(std::initializer_list<int> list) {
    std::vector<BYTE> v;
    for (int b : list) {
        v.push_back(static_cast<BYTE>(b));
    }
    return v;
}
std::vector<BYTE> Concat(std::vector<BYTE> a, const std::vector<BYTE>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(CompressLine, WorkedExamples) {
    struct Row {
        const char* Name;
        std::vector<BYTE> In;
        std::vector<BYTE> Out;
    };
    // A header up to 0x7F announces header + 1 literal bytes; a header h from 0x80 up means 257 -
    // h copies of the next byte, so 0x80 is a full run of 129 and not a no-op as in PackBits. The
    // 672 zeros split into five runs of 129, which is 645, and a rest of 27 with header 257 - 27 =
    // 0xE6. A rest of two after a full run stays a run (0xFF), a rest of one becomes a literal
    // (0x00).
    const Row rows[] = {
        {"four-equal", Bytes({0x41, 0x41, 0x41, 0x41}), Bytes({0xFD, 0x41})},
        {"run-then-single", Bytes({0x41, 0x41, 0x41, 0x42}), Bytes({0xFE, 0x41, 0x00, 0x42})},
        {"672-zeros", std::vector<BYTE>(672, 0),
         Bytes({0x80, 0, 0x80, 0, 0x80, 0, 0x80, 0, 0x80, 0, 0xE6, 0})},
        {"131-zeros", std::vector<BYTE>(131, 0), Bytes({0x80, 0, 0xFF, 0})},
        {"130-zeros-end-with-a-run-of-one", std::vector<BYTE>(130, 0), Bytes({0x80, 0, 0x00, 0})},
        {"literals-then-run", Bytes({0x41, 0x42, 0x43, 0x41, 0x42, 0x43, 7, 7, 7, 7, 7}),
         Bytes({0x05, 0x41, 0x42, 0x43, 0x41, 0x42, 0x43, 0xFC, 0x07})},
        {"two-equal-are-literals", Bytes({9, 9}), Bytes({0x01, 9, 9})},
        {"504-zeros", std::vector<BYTE>(504, 0), Bytes({0x80, 0, 0x80, 0, 0x80, 0, 0x8C, 0})},
        {"84-zeros", std::vector<BYTE>(84, 0), Bytes({0xAD, 0})},
        {"96-zeros", std::vector<BYTE>(96, 0), Bytes({0xA1, 0})},
        {"empty", {}, {}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Compress(row.In), row.Out) << row.Name;
    }
}

TEST(CompressLine, LiteralBlocksHoldAtMost128) {
    // Neighbours differ throughout, even where the value wraps from 255 to 0, so no run can form.
    // The blocks hold 128, 128 and 44 bytes, which puts their headers at 0, 129 and 258.
    std::vector<BYTE> in(300);
    for (size_t i = 0; i < in.size(); ++i) {
        in[i] = static_cast<BYTE>(i);
    }
    const auto out = Compress(in);
    ASSERT_EQ(out.size(), 303u) << "one header per 128 bytes: the worst case";
    EXPECT_EQ(out[0], 0x7F);
    EXPECT_EQ(out[129], 0x7F);
    EXPECT_EQ(out[258], 300 - 256 - 1);
    EXPECT_EQ(RunLengthDecode(out), in);
}

TEST(CompressLine, RandomLinesRoundTrip) {
    std::mt19937 rng(11);
    for (int n = 0; n < 400; ++n) {
        const size_t length = rng() % 700;
        std::vector<BYTE> in(length);
        // Runs of random length over a small alphabet, so that literal and
        // run blocks and their limits all occur.
        for (size_t i = 0; i < length;) {
            const BYTE b = static_cast<BYTE>(rng() % 4);
            // A run of 0 writes nothing and the outer loop draws again. Neighbouring runs may draw
            // the same byte and join, so a run can be longer than the 299 of one draw.
            size_t run = (rng() % 3 == 0) ? rng() % 300 : 1;
            for (; run > 0 && i < length; --run) {
                in[i++] = b;
            }
        }
        const auto out = Compress(in);
        // CompressLine is not told how large its output buffer is, so callers depend on this
        // bound.
        ASSERT_LE(out.size(), CompressBound(static_cast<DWORD>(length))) << "line " << n;
        ASSERT_EQ(RunLengthDecode(out), in) << "line " << n;
    }
}

TEST(DotMap, WorkedPositions) {
    TestSide s(8, 8);
    BuildDotMap(s.Pdev());
    const DotPlace* map = s.Pdev()->Tables->DotMap;
    struct Row {
        int P;
        int Word, Bit, Byte, Mask;
    };
    // Positions from 288 up take the even bits of words 0 to 23, sixteen to a word; those below
    // 288 take the odd bits of words 6 to 23. For 662, 662 - 288 = 374 = 23 * 16 + 6 gives word
    // 23, bit 2 * 6 = 12. Words are stored high byte first, so that is byte 4 * 23 + 3 - 1 = 94,
    // mask 0x10.
    const Row rows[] = {{288, 0, 0, 3, 0x01}, {671, 23, 30, 92, 0x40}, {287, 23, 31, 92, 0x80},
                        {0, 6, 1, 27, 0x02},  {662, 23, 12, 94, 0x10}, {303, 0, 30, 0, 0x40}};
    for (const Row& r : rows) {
        EXPECT_EQ(map[r.P].Word, r.Word) << "P " << r.P;
        EXPECT_EQ(map[r.P].Bit, r.Bit) << "P " << r.P;
        EXPECT_EQ(map[r.P].Byte, r.Byte) << "P " << r.P;
        EXPECT_EQ(map[r.P].Mask, r.Mask) << "P " << r.P;
    }
    // Each word half starts where the map puts its bit 0 or bit 1.
    const ImagingTables* t = s.Pdev()->Tables;
    // The even half of word w starts at 288 + 16 * w, the odd half at 16 * (w - 6); -1 marks a
    // word whose odd bits have no position.
    EXPECT_EQ(t->WordEvenStart[0], 288);
    EXPECT_EQ(t->WordOddStart[0], -1);
    EXPECT_EQ(t->WordOddStart[5], -1);
    EXPECT_EQ(t->WordOddStart[6], 0);
    EXPECT_EQ(t->WordEvenStart[23], 656);
    EXPECT_EQ(t->WordOddStart[23], 272);
    // Every place is used once; the odd bits of words 0 to 5 never.
    std::set<int> used;
    for (int p = 0; p < 672; ++p) {
        // Word * 32 + Bit is unique for each bit of the line, so a failed insert means that two
        // positions share one.
        EXPECT_TRUE(used.insert(map[p].Word * 32 + map[p].Bit).second) << "P " << p;
        EXPECT_FALSE(map[p].Word < 6 && map[p].Bit % 2 == 1) << "P " << p;
        EXPECT_EQ(map[p].Byte, 4 * map[p].Word + 3 - map[p].Bit / 8) << "P " << p;
        EXPECT_EQ(map[p].Mask, 1 << (map[p].Bit % 8)) << "P " << p;
    }
}

// One line packed from source values on a fresh record.
class Line : public ::testing::Test {
  protected:
    void Prepare(bool linear, LONG dots, SHORT orientation = DMORIENT_PORTRAIT) {
        side = std::make_unique<TestSide>(dots, 4, orientation);
        if (orientation == DMORIENT_LANDSCAPE) {
            side = std::make_unique<TestSide>(4, dots, orientation);
        }
        side->S()->ModelFlags = static_cast<BYTE>(linear ? side->S()->ModelFlags | kModelWideHead
                                                         : side->S()->ModelFlags & ~kModelWideHead);
        side->S()->GammaCurve = 2;
        side->S()->KkkLevel = 0;
        side->StartDocument();
        source.assign(static_cast<size_t>(dots), 0x00);
    }
    // Packs the current source into a zeroed line: six planes of 84 bytes for the linear head,
    // seven of 96 for the interleaved one, a single plane for resin. A resin source byte of 0xFF
    // sets a dot, while for the dye kinds 0x00 is the full level.
    std::vector<BYTE> Pack(int kind) {
        const bool linear = (side->S()->ModelFlags & kModelWideHead) != 0;
        const bool resin = kind == kPanelResin;
        const DWORD plane = linear ? kLinearPlaneBytes : kInterleavedPlaneBytes;
        const int planes = resin ? 1 : (linear ? 6 : 7);
        std::vector<BYTE> line(plane * static_cast<DWORD>(planes), 0);
        if (linear) {
            PackLineLinear(side->Pdev(), source.data(), line.data(), kind, planes,
                           static_cast<DWORD>(line.size()));
        } else {
            PackLineInterleaved(side->Pdev(), source.data(), line.data(), kind, planes,
                                static_cast<DWORD>(line.size()));
        }
        return line;
    }
    // The head positions whose bit is set in a plane.
    static std::vector<int> Positions(const std::vector<BYTE>& line, size_t offset, bool linear,
                                      const DotPlace* map) {
        // Filled in ascending order of position, so expected lists must be ascending too. The
        // linear branch does not read the map, which may then be null.
        std::vector<int> out;
        for (int p = 0; p < 672; ++p) {
            size_t byte;
            BYTE mask;
            if (linear) {
                // Position 40, for example, is bit 8 of word 1: byte 4 + 3 - 1 = 6, mask 0x01.
                byte = static_cast<size_t>(4 * (p / 32) + 3 - (p % 32) / 8);
                mask = static_cast<BYTE>(1 << (p % 8));
            } else {
                byte = map[p].Byte;
                mask = map[p].Mask;
            }
            if (line[offset + byte] & mask) {
                out.push_back(p);
            }
        }
        return out;
    }
    std::unique_ptr<TestSide> side;
    std::vector<BYTE> source;
};

TEST_F(Line, LinearFirstPosition) {
    struct Row {
        const char* Name;
        LONG Fpp;
        BYTE Adjust;
        LONG Dots;
        int First;
    };
    // First is the position of pixel 0, from which a linear line runs upwards. A higher Fpp moves
    // it down: 60 instead of 50 takes a 642-dot line from 15 to 5. The huge Fpp must end at the
    // same limit as 100, so its arithmetic must not wrap.
    const Row rows[] = {
        {"neutral-642", 50, 50, 642, 15},   {"neutral-596", 50, 50, 596, 39},
        {"low-642-clamped", 0, 0, 642, 29}, {"high-642-clamped", 100, 100, 642, 1},
        {"low-596-clamped", 0, 0, 596, 76}, {"high-596-clamped", 100, 100, 596, 2},
        {"fpp-counts", 60, 50, 642, 5},     {"huge-fpp", 0x7FFFFFFF, 100, 642, 1},
    };
    for (const Row& row : rows) {
        Prepare(true, row.Dots);
        side->Pdev()->Fpp = row.Fpp;
        side->S()->HeadPositionAdjust = row.Adjust;
        source.assign(static_cast<size_t>(row.Dots), 0x00);
        source[0] = 0xFF;
        source[static_cast<size_t>(row.Dots - 1)] = 0xFF;
        const auto line = Pack(kPanelResin);
        // The row that reaches furthest ends at 76 + 595 = 671, the last head position; a pixel
        // beyond that would have no bit to expect.
        const int last = row.First + row.Dots - 1;
        std::vector<int> expected{row.First};
        if (last <= 671) {
            expected.push_back(last);
        }
        EXPECT_EQ(Positions(line, 0, true, nullptr), expected) << row.Name;
    }
    Prepare(true, 642);
    // Looks at the raw byte, so that an error in Positions could not hide one in the packer.
    source[0] = 0xFF;
    EXPECT_EQ(Pack(kPanelResin)[2], 0x80) << "position 15 is 0x80 of the third byte";
}

TEST_F(Line, InterleavedRunsDownFromTheStart) {
    struct Row {
        const char* Name;
        BYTE Adjust;
        LONG Dots;
        std::vector<int> Expected; // positions of pixel 0, 1 and the last
    };
    // Pixel i goes to 612 + adjust - i, with adjust limited to 59. At 50, pixel 0 is at 662 and
    // pixel 641 at 21; at 10 the last pixel would be at 622 - 641 = -19 and is dropped. In these
    // ascending lists pixel 0 comes last.
    const Row rows[] = {
        {"neutral-642", 50, 642, {21, 661, 662}},
        {"white-border-596-starts-at-612-too", 50, 596, {67, 661, 662}},
        {"low-adjust-drops-pixels-below-0", 10, 642, {621, 622}},
        {"zero-adjust", 0, 642, {611, 612}},
        {"adjust-above-59-is-59", 90, 642, {30, 670, 671}},
    };
    for (const Row& row : rows) {
        Prepare(false, row.Dots);
        side->S()->HeadPositionAdjust = row.Adjust;
        source[0] = source[1] = 0xFF;
        source[static_cast<size_t>(row.Dots - 1)] = 0xFF;
        const auto line = Pack(kPanelResin);
        EXPECT_EQ(Positions(line, 0, false, side->Pdev()->Tables->DotMap), row.Expected)
            << row.Name;
    }
    // Every pixel of a line that runs below 0: only those with a place.
    Prepare(false, 642);
    side->S()->HeadPositionAdjust = 10;
    source.assign(642, 0xFF);
    // Pixel 0 is at 622, so positions 622 to 0 are filled and the last 19 pixels are dropped.
    EXPECT_EQ(Positions(Pack(kPanelResin), 0, false, side->Pdev()->Tables->DotMap).size(), 623u);
}

TEST_F(Line, InterleavedAdjustIsLimitedInTheJobsRecord) {
    Prepare(false, 642);
    side->S()->HeadPositionAdjust = 77;
    // The interleaved packer writes the limited value back, so later readers of the record see 59.
    Pack(kPanelYellow);
    EXPECT_EQ(side->S()->HeadPositionAdjust, 59);
    Prepare(true, 642);
    side->S()->HeadPositionAdjust = 77;
    Pack(kPanelYellow);
    EXPECT_EQ(side->S()->HeadPositionAdjust, 77) << "the linear head takes it as it is";
}

TEST_F(Line, InterleavedPixelZeroInEveryPlane) {
    Prepare(false, 642);
    source.assign(642, 0xFF);
    source[0] = 0x00; // black: GammaCurve 2 gives level 127
    const auto line = Pack(kPanelCyan);
    for (int plane = 0; plane < 7; ++plane) {
        // Level 127 sets a bit in all seven planes. Comparing the whole byte also shows that the
        // white neighbours of pixel 0 add no bits.
        EXPECT_EQ(line[plane * 96 + 94], 0x10) << "plane " << plane;
    }
}

TEST_F(Line, LevelsWithAndWithoutCurves) {
    struct Row {
        const char* Name;
        BYTE Gamma;
        int Kind;
        BYTE Value;
        int Level;
    };
    // Without a curve a dye level is 127 - value / 2, so 100 gives 77. A curve is indexed by value
    // / 2, so 193 reads entry 96. Diffusion black uses value / 2 uninverted, and curve 2 leaves
    // that unchanged: 101 gives 50.
    const Row rows[] = {
        {"no-curve-white", 0, kPanelYellow, 255, 0},
        {"no-curve-black", 0, kPanelYellow, 0, 127},
        {"no-curve-mid", 0, kPanelMagenta, 100, 77},
        {"curve-2-black", 2, kPanelCyan, 0, 127},
        {"curve-2-white", 2, kPanelYellow, 255, 0},
        {"curve-2-index-32", 2, kPanelYellow, 64, 105},
        {"curve-2-magenta-96", 2, kPanelMagenta, 193, 54},
        {"diffusion-no-curve-paper", 0, kPanelDiffusion, 0, 0},
        {"diffusion-no-curve-full", 0, kPanelDiffusion, 255, 127},
        {"diffusion-curve-mid", 2, kPanelDiffusion, 101, 50},
    };
    for (const Row& row : rows) {
        Prepare(false, 642);
        side->S()->GammaCurve = row.Gamma;
        side->S()->HeadPositionAdjust = 50;
        source[0] = row.Value;
        const auto line = Pack(row.Kind);
        int level = 0;
        for (int plane = 0; plane < 7; ++plane) {
            // Plane k holds bit k of the level: 77 = 64 + 8 + 4 + 1 comes from planes 6, 3, 2 and
            // 0. The mask singles out pixel 0, since its neighbours are 0x00 and have the full
            // level in the dye kinds.
            level |= ((line[plane * 96 + 94] & 0x10) != 0) << plane;
        }
        EXPECT_EQ(level, row.Level) << row.Name;
    }
}

TEST_F(Line, SignificantBitsMaskEveryLevelLine) {
    struct Row {
        const char* Name;
        bool Linear;
        DWORD KkkLevel;
        int Kind;
        int ZeroPlanes; // leading planes left all zero
    };
    // KkkLevel 4 to 7 is the number of level bits kept, counted from the top. Of seven interleaved
    // planes, 4 empties the lowest three; a linear line lacks the lowest bit, so 4 empties two
    // planes and 6 none.
    const Row rows[] = {
        {"interleaved-4-yellow", false, 4, kPanelYellow, 3},
        {"interleaved-5-cyan", false, 5, kPanelCyan, 2},
        {"interleaved-6-magenta", false, 6, kPanelMagenta, 1},
        {"interleaved-7-keeps-all", false, 7, kPanelYellow, 0},
        {"interleaved-4-diffusion-black", false, 4, kPanelDiffusion, 3},
        {"linear-4", true, 4, kPanelYellow, 2},
        {"linear-6-keeps-all-six", true, 6, kPanelYellow, 0},
        {"linear-4-diffusion-black", true, 4, kPanelDiffusion, 2},
    };
    for (const Row& row : rows) {
        Prepare(row.Linear, 642);
        side->S()->KkkLevel = row.KkkLevel;
        // Values whose levels have every bit somewhere in the line.
        for (size_t i = 0; i < source.size(); ++i) {
            source[i] = static_cast<BYTE>(i);
        }
        const auto line = Pack(row.Kind);
        const size_t plane = row.Linear ? 84 : 96;
        const int planes = row.Linear ? 6 : 7;
        for (int p = 0; p < planes; ++p) {
            bool any = false;
            for (size_t b = 0; b < plane; ++b) {
                any |= line[p * plane + b] != 0;
            }
            EXPECT_EQ(any, p >= row.ZeroPlanes) << row.Name << " plane " << p;
        }
    }
    // Never the single plane of a resin line.
    Prepare(false, 642);
    side->S()->KkkLevel = 4;
    source.assign(642, 0xFF);
    EXPECT_EQ(Positions(Pack(kPanelResin), 0, false, side->Pdev()->Tables->DotMap).size(), 642u);
}

// Whole panels through EncodePanelLine, portrait, all-white page.
TEST(PanelBuffer, WhiteYellowPanelIsBlankUncompressed) {
    TestSide s(642, 6, DMORIENT_PORTRAIT);
    s.S()->ModelFlags |= kModelWideHead;
    s.S()->KkkOn = 0;
    s.S()->GammaCurve = 1;
    s.StartDocument();
    ASSERT_TRUE(ProduceColourPanel(s.Pdev(), kPanelYellow));
    const PanelSet& p = s.Pdev()->Panels;
    EXPECT_EQ(p.YellowBytes, 6u * 504);
    EXPECT_EQ(p.Used, 6u * 504);
    // The flag tells whether a stored byte is nonzero, not whether the panel was produced: the
    // zero bytes still count in YellowBytes and Used.
    EXPECT_EQ(p.HasYellow, 0u);
    EXPECT_EQ(s.Pdev()->Panels.Capacity, 6u * 504 * 4) << "four panels of this size";
}

TEST(PanelBuffer, CompressedBlankPanelsArePresent) {
    struct Row {
        const char* Name;
        bool Linear;
        int Kind;
        std::vector<BYTE> Line;
    };
    const Row rows[] = {
        {"linear-level", true, kPanelYellow, Bytes({0x80, 0, 0x80, 0, 0x80, 0, 0x8C, 0})},
        {"linear-resin", true, kPanelResin, Bytes({0xAD, 0})},
        {"interleaved-resin", false, kPanelResin, Bytes({0xA1, 0})},
    };
    for (const Row& row : rows) {
        TestSide s(642, 3, DMORIENT_PORTRAIT);
        s.S()->ModelFlags = static_cast<BYTE>(row.Linear ? s.S()->ModelFlags | kModelWideHead
                                                         : s.S()->ModelFlags & ~kModelWideHead);
        s.S()->KkkOn = 1;
        s.S()->GammaCurve = 2;
        s.StartDocument();
        ASSERT_TRUE(row.Kind == kPanelResin ? ProduceResinPanel(s.Pdev())
                                            : ProduceColourPanel(s.Pdev(), row.Kind))
            << row.Name;
        std::vector<BYTE> expected;
        // Each line is compressed on its own. Joined, three resin lines of 84 zeros would pack
        // into two runs, not three.
        for (int l = 0; l < 3; ++l) {
            expected = Concat(expected, row.Line);
        }
        EXPECT_EQ(s.PanelBytes(), expected) << row.Name;
        const PanelSet& p = s.Pdev()->Panels;
        // The run headers are nonzero bytes, so even a blank panel counts as present once it is
        // compressed.
        EXPECT_EQ(row.Kind == kPanelResin ? p.HasBlack : p.HasYellow, 1u) << row.Name;
    }
}

TEST(PanelBuffer, WhiteDiffusionBlackWithoutCurvePrintsNothing) {
    TestSide s(642, 4, DMORIENT_PORTRAIT);
    s.S()->ModelFlags &= static_cast<BYTE>(~kModelWideHead);
    s.S()->GammaCurve = 0;
    s.S()->KkkOn = 0;
    s.StartDocument();
    // White has luminance 255, which is inverted to 0, so each level is 0 and the lines hold no
    // dot.
    ASSERT_TRUE(ProduceDiffusionBlackPanel(s.Pdev()));
    EXPECT_EQ(s.Pdev()->Panels.BlackBytes, 4u * 672);
    EXPECT_EQ(s.Pdev()->Panels.HasBlack, 0u);
}

TEST(PanelBuffer, FullBufferRefusedNotOverrun) {
    TestSide s(642, 2, DMORIENT_PORTRAIT);
    s.StartDocument();
    std::vector<BYTE> source(642, 0), line(672), packed(CompressBound(672));
    // Four panels of two lines fit; a ninth line does not.
    for (int i = 0; i < 8; ++i) {
        // The buffer is sized for four panels of the 2 lines of 672 bytes passed here, 5376 bytes
        // in all.
        ASSERT_TRUE(EncodePanelLine(s.Pdev(), kPanelCyan, source.data(), 642, 2, 672, 7,
                                    line.data(), packed.data()))
            << "line " << i;
    }
    EXPECT_FALSE(EncodePanelLine(s.Pdev(), kPanelCyan, source.data(), 642, 2, 672, 7, line.data(),
                                 packed.data()));
    // The refused line must leave the count of stored bytes as it was.
    EXPECT_EQ(s.Pdev()->Panels.Used, 8u * 672);
}

TEST(PanelBuffer, NoTablesFailsLikeNoMemory) {
    TestSide s(642, 2, DMORIENT_PORTRAIT);
    // StartDocument is left out, so there are no tables; the producers must return FALSE and leave
    // no buffer behind.
    EXPECT_FALSE(ProduceColourPanel(s.Pdev(), kPanelYellow));
    EXPECT_FALSE(ProduceResinPanel(s.Pdev()));
    EXPECT_FALSE(ProduceDiffusionBlackPanel(s.Pdev()));
    EXPECT_EQ(s.Pdev()->Panels.Data, nullptr);
}

} // namespace
} // namespace zephra::test
