// Bitmap transfers: the ternary raster operations and rop4 masks, clipping
// to rectangles and complex regions, colour translation from every source
// format, and stretching in its four modes.
#include "bitmap.h"
#include "platform/engine/objects.h"
#include "win_error.h"

#include <gtest/gtest.h>

using namespace zephra::engine;
using zephra::engine::testing::Bitmap;

namespace {

// With pattern 0xF0, source 0xCC and destination 0xAA as 8-bit pixel
// values, every rop3 yields its own number: this checks all 256.
TEST(BitBlt, EveryRop3EvaluatesItsTruthTable) {
    // The source is a single pixel. Each operation gets its own one-pixel rectangle in the target,
    // at the column equal to its number, so all 256 results stay readable afterwards.
    Bitmap src(1, 1, BMF_8BPP);
    src.Set(0, 0, 0xCC);
    Bitmap dst(256, 1, BMF_8BPP);
    dst.Fill(0xAA);
    BRUSHOBJ brush{0xF0, nullptr, 0};
    POINTL from{0, 0};
    for (uint32_t rop = 0; rop < 256; ++rop) {
        RECTL r{static_cast<LONG>(rop), 0, static_cast<LONG>(rop) + 1, 1};
        // A rop4 holds one rop3 in its low byte for set mask pixels and one in its high byte for
        // clear ones. Giving both the same number, as in 0xCCCC, makes the result independent of a
        // mask, so none is passed.
        ASSERT_TRUE(EngBitBlt(dst.so(), src.so(), nullptr, nullptr, nullptr, &r, &from, nullptr,
                              &brush, nullptr, rop | (rop << 8)))
            << "rop " << rop;
        from.x = 0;
    }
    for (uint32_t rop = 0; rop < 256; ++rop) {
        // For example, 0xC0 is P & S, and 0xF0 & 0xCC is 0xC0. The three inputs run through all
        // eight combinations of a pattern, source and destination bit, so each result bit tests
        // one entry of the truth table.
        EXPECT_EQ(dst.At(static_cast<LONG>(rop), 0), rop) << "rop 0x" << std::hex << rop;
    }
}

// The named operations on a 24-bit surface, where colours are 0x00RRGGBB.
TEST(BitBlt, NamedRopsOnColourPixels) {
    struct Case {
        const char* Name;
        ROP4 Rop;
        uint32_t Expected;
    };
    const uint32_t P = 0x00FF00, S = 0x3366CC, D = 0x55AA0F;
    // Inverted results are cut to 24 bits, as the surface stores no fourth byte: ~S is 0xFFCC9933
    // and is read back as 0xCC9933.
    const Case cases[] = {
        {"SRCCOPY", 0xCCCC, S},
        {"PATCOPY", 0xF0F0, P},
        {"MERGECOPY", 0xC0C0, P & S},
        {"SRCAND", 0x8888, S & D},
        {"SRCPAINT", 0xEEEE, S | D},
        {"SRCINVERT", 0x6666, S ^ D},
        {"NOTSRCCOPY", 0x3333, ~S & 0xFFFFFF},
        {"WHITENESS", 0xFFFF, 0xFFFFFF},
        {"BLACKNESS", 0x0000, 0x000000},
        {"PATINVERT", 0x5A5A, P ^ D},
        {"DSTINVERT", 0x5555, ~D & 0xFFFFFF},
        {"DSTCOPY", 0xAAAA, D},
    };
    Bitmap src(2, 2, BMF_24BPP);
    src.Fill(S);
    BRUSHOBJ brush{P, nullptr, 0};
    for (const auto& c : cases) {
        // Each case starts from a fresh target, because the result of the one before would change
        // D.
        Bitmap dst(3, 3, BMF_24BPP);
        dst.Fill(D);
        // Right and bottom are exclusive, so this covers pixels 1 and 2 in each direction, exactly
        // the size of the 2 x 2 source. Pixels (0, 0) and (2, 0) lie outside and must keep D.
        RECTL r{1, 1, 3, 3};
        POINTL from{0, 0};
        ASSERT_TRUE(EngBitBlt(dst.so(), src.so(), nullptr, nullptr, nullptr, &r, &from, nullptr,
                              &brush, nullptr, c.Rop))
            << c.Name;
        EXPECT_EQ(dst.At(1, 1), c.Expected) << c.Name << " got " << std::hex << dst.At(1, 1);
        EXPECT_EQ(dst.At(2, 2), c.Expected) << c.Name;
        EXPECT_EQ(dst.At(0, 0), D) << c.Name << " drew outside its rectangle";
        EXPECT_EQ(dst.At(2, 0), D) << c.Name << " drew outside its rectangle";
    }
}

// A rop4 with two different bytes picks per pixel by the mask: 1 the
// foreground (low byte), 0 the background (high byte).
TEST(BitBlt, Rop4UsesTheMask) {
    // The other mask pixels are never written, so the test relies on a new bitmap starting as
    // zeros. The mask reads 01011000.
    Bitmap mask(8, 1, BMF_1BPP);
    for (LONG x : {1, 3, 4}) {
        mask.Set(x, 0, 1);
    }
    struct Case {
        const char* Name;
        ROP4 Rop;
        const char* Expected; // per pixel: D kept, S copied, 0 black, P pattern
    } cases[] = {
        {"0x00AA keeps where set, black elsewhere", 0x00AA, "0D0DD000"},
        {"SRCCOPY over DSTCOPY", 0xAACC, "DSDSSDDD"},
        {"PATCOPY over SRCCOPY", 0xCCF0, "SPSPPSSS"},
    };
    for (const auto& c : cases) {
        Bitmap dst(8, 1, BMF_8BPP);
        // Destination, source and pattern get different values, none of them 0, so each result
        // pixel names its origin. Anything unexpected shows as a question mark.
        dst.Fill(0x11);
        Bitmap src(8, 1, BMF_8BPP);
        src.Fill(0x22);
        BRUSHOBJ brush{0x33, nullptr, 0};
        RECTL r{0, 0, 8, 1};
        POINTL from{0, 0};
        POINTL maskAt{0, 0};
        ASSERT_TRUE(EngBitBlt(dst.so(), src.so(), mask.so(), nullptr, nullptr, &r, &from, &maskAt,
                              &brush, nullptr, c.Rop))
            << c.Name;
        std::string got;
        for (LONG x = 0; x < 8; ++x) {
            const uint32_t v = dst.At(x, 0);
            got += v == 0x11 ? 'D' : v == 0x22 ? 'S' : v == 0x33 ? 'P' : v == 0 ? '0' : '?';
        }
        // For 0xAACC, the low byte 0xCC copies the source at pixels 1, 3 and 4, and the high byte
        // 0xAA keeps the destination elsewhere, which gives DSDSSDDD.
        EXPECT_EQ(got, c.Expected) << c.Name;
    }
}

// On a 1-bit surface colour 0 writes 0 bits and 0xFFFFFF writes 1 bits,
// whole bytes and partial ones alike.
TEST(BitBlt, SolidColoursOnOneBitSurface) {
    Bitmap b(20, 2, BMF_1BPP);
    BRUSHOBJ white{0xFFFFFF, nullptr, 0}, black{0, nullptr, 0};
    // The second rectangle starts and ends inside a byte, at pixels 3 and 17, with one whole byte
    // between. This takes the fill through a partial first byte, a full one and a partial last
    // one.
    RECTL all{0, 0, 20, 2}, part{3, 1, 17, 2};
    ASSERT_TRUE(EngBitBlt(b.so(), nullptr, nullptr, nullptr, nullptr, &all, nullptr, nullptr,
                          &white, nullptr, 0xF0F0));
    EXPECT_EQ(b.Count(1), 40u);
    ASSERT_TRUE(EngBitBlt(b.so(), nullptr, nullptr, nullptr, nullptr, &part, nullptr, nullptr,
                          &black, nullptr, 0xF0F0));
    EXPECT_EQ(b.Picture([](uint32_t v) { return v == 0; }), "....................\n"
                                                            "...##############...\n");
    // The leftmost pixel is the highest bit. In row 1 pixels 0 to 2 stay white, giving 0xE0, and
    // pixels 8 to 15 are black, giving 0x00. The low four bits of the third byte are padding, and
    // the earlier white fill must have left them at 0.
    const auto* bits = static_cast<const uint8_t*>(b.so()->pvScan0) + b.so()->lDelta;
    EXPECT_EQ(bits[0], 0xE0);
    EXPECT_EQ(bits[1], 0x00);
    EXPECT_EQ(bits[2], 0x70); // pixels 17 to 19 white, then the row's padding
}

// Without a source or mask a backwards rectangle covers the same pixels as
// the ordered one.
TEST(BitBlt, BackwardsRectangleWithoutSourceFillsTheSamePixels) {
    Bitmap b(6, 4, BMF_8BPP);
    BRUSHOBJ brush{5, nullptr, 0};
    // Both pairs of edges are swapped. In order they are {1, 1, 4, 3}, which is columns 1 to 3 of
    // rows 1 and 2.
    RECTL backwards{4, 3, 1, 1};
    ASSERT_TRUE(EngBitBlt(b.so(), nullptr, nullptr, nullptr, nullptr, &backwards, nullptr, nullptr,
                          &brush, nullptr, 0xF0F0));
    EXPECT_EQ(b.Picture([](uint32_t v) { return v == 5; }), "......\n"
                                                            ".###..\n"
                                                            ".###..\n"
                                                            "......\n");
}

TEST(BitBlt, OverlappingCopyWithinOneSurfaceMovesTheOldPixels) {
    Bitmap b(6, 1, BMF_8BPP);
    for (LONG x = 0; x < 6; ++x) {
        b.Set(x, 0, static_cast<uint32_t>(x + 1));
    }
    RECTL r{1, 0, 6, 1};
    POINTL from{0, 0};
    // The target lies one pixel to the right of the source in the same row. Copying from left to
    // right in place would read pixels already overwritten and spread the first value, giving 1,
    // 1, 1, 1, 1, 1.
    ASSERT_TRUE(EngCopyBits(b.so(), b.so(), nullptr, nullptr, &r, &from));
    const uint32_t expected[] = {1, 1, 2, 3, 4, 5};
    for (LONG x = 0; x < 6; ++x) {
        EXPECT_EQ(b.At(x, 0), expected[x]) << "pixel " << x;
    }
}

TEST(BitBlt, SourceOutsideItsBitmapIsNotRead) {
    Bitmap src(2, 2, BMF_8BPP);
    src.Fill(7);
    Bitmap dst(6, 6, BMF_8BPP);
    RECTL r{0, 0, 6, 6};
    // Target pixel (x, y) takes source pixel (x - 1, y - 1). Only targets 1 and 2 in each
    // direction have a source pixel behind them. The rest of the rectangle must be left alone.
    POINTL from{-1, -1};
    ASSERT_TRUE(EngCopyBits(dst.so(), src.so(), nullptr, nullptr, &r, &from));
    EXPECT_EQ(dst.Picture([](uint32_t v) { return v == 7; }), "......\n"
                                                              ".##...\n"
                                                              ".##...\n"
                                                              "......\n"
                                                              "......\n"
                                                              "......\n");
}

// An L-shaped region given as two overlapping rectangles: drawing through
// it paints the union once (an XOR mix would undo a doubly painted pixel).
TEST(Clip, ComplexRegionPaintsItsUnionOnce) {
    // The rectangles share columns 1 to 3 of rows 4 and 5. With XOR, 0 becomes 0xFF after one pass
    // and 0 again after two, so painting each rectangle in turn would leave a hole there.
    ClipRegion region(std::vector<RECTL>{{1, 1, 4, 6}, {1, 4, 7, 6}});
    ASSERT_EQ(region.Get()->iDComplexity, DC_COMPLEX);
    Bitmap b(8, 7, BMF_8BPP);
    BRUSHOBJ brush{0xFF, nullptr, 0};
    ASSERT_TRUE(EngPaint(b.so(), region.Get(), &brush, nullptr, R2_XORPEN));
    const std::string shape = "........\n"
                              ".###....\n"
                              ".###....\n"
                              ".###....\n"
                              ".######.\n"
                              ".######.\n"
                              "........\n";
    EXPECT_EQ(b.Picture([](uint32_t v) { return v == 0xFF; }), shape);

    Bitmap src(8, 7, BMF_8BPP);
    src.Fill(0x42);
    Bitmap d2(8, 7, BMF_8BPP);
    RECTL all{0, 0, 8, 7};
    POINTL from{0, 0};
    // The same region now clips a copy instead of a fill. The rectangle covers the whole surface,
    // so the clip alone decides the shape.
    ASSERT_TRUE(EngCopyBits(d2.so(), src.so(), region.Get(), nullptr, &all, &from));
    EXPECT_EQ(d2.Picture([](uint32_t v) { return v == 0x42; }), shape);

    // A rectangle clip crossing the region's edge.
    ClipRegion rect(RECTL{5, 0, 20, 2});
    Bitmap d3(8, 7, BMF_8BPP);
    ASSERT_TRUE(EngPaint(d3.so(), rect.Get(), &brush, nullptr, R2_COPYPEN));
    // The clip reaches to column 20 but the surface ends at 8, so columns 5 to 7 of two rows are
    // painted, 6 pixels.
    EXPECT_EQ(d3.Count(0xFF), 6u);
}

TEST(Clip, EnumerationHandsOutEveryRectangleInOrder) {
    ClipRegion region(std::vector<RECTL>{{0, 0, 2, 2}, {5, 0, 7, 2}, {0, 4, 3, 5}});
    CLIPOBJ* pco = region.Get();
    EXPECT_EQ(CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, 0), 3u);
    // Three rectangles exceed the limit of 2, so the count is reported as 0xFFFFFFFF. The limit
    // affects only this return value: the loop below still receives all three.
    EXPECT_EQ(CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, 2), 0xFFFFFFFFu);
    // The buffer has room for a single rectangle, which forces one call for each. The position
    // between calls is kept with the clip object, not here.
    struct {
        ULONG c;
        RECTL arcl[1];
    } one;
    std::vector<RECTL> got;
    BOOL more;
    // The call that returns FALSE still delivers a rectangle, so the buffer must be used before
    // the result is tested. A plain while loop would lose the last one.
    do {
        more = CLIPOBJ_bEnum(pco, sizeof one, reinterpret_cast<ULONG*>(&one));
        ASSERT_EQ(one.c, 1u);
        got.push_back(one.arcl[0]);
    } while (more);
    // This must be fatal, because the entries are indexed next.
    ASSERT_EQ(got.size(), 3u);
    // Rows come from the top down, and within a row from left to right.
    EXPECT_EQ(got[0].left, 0);
    EXPECT_EQ(got[1].left, 5);
    EXPECT_EQ(got[2].top, 4);
    // Up and leftwards reverses both orders.
    CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_LEFTUP, 0);
    struct {
        ULONG c;
        RECTL arcl[4];
    } all;
    // All three fit into the room for four, so a single call hands them out and reports that
    // nothing is left.
    EXPECT_FALSE(CLIPOBJ_bEnum(pco, sizeof all, reinterpret_cast<ULONG*>(&all)));
    ASSERT_EQ(all.c, 3u);
    // The bottom rectangle comes first, then the upper row from right to left, so the one at 5
    // comes before the one at 0.
    EXPECT_EQ(all.arcl[0].top, 4);
    EXPECT_EQ(all.arcl[1].left, 5);
}

// Every source format into a 24-bit target: indexed formats through a
// translation table, the others by their palette types.
TEST(Xlate, EverySourceFormatToTwentyFourBits) {
    const std::vector<ULONG> table = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x123456,
                                      0x654321, 0x808080, 0x010203, 0xA0B0C0, 0x0F0F0F, 0xF0F0F0,
                                      0x111111, 0x222222, 0x333333, 0x444444};
    struct Case {
        const char* Name;
        ULONG Format;
        uint32_t Pixels[3]; // source values
        ULONG Expected[3];  // 0x00RRGGBB in the target
        int Kind;           // 0 table, 1 bitfields, 2 trivial BGR, 3 PAL_RGB source
    } cases[] = {
        {"1bpp table", BMF_1BPP, {0, 1, 1}, {0x000000, 0xFF0000, 0xFF0000}, 0},
        {"4bpp table", BMF_4BPP, {5, 15, 3}, {0x123456, 0x444444, 0x0000FF}, 0},
        {"8bpp table", BMF_8BPP, {9, 2, 200}, {0xA0B0C0, 0x00FF00, 0x000000}, 0},
        {"16bpp 555", BMF_16BPP, {0x7C00, 0x03E0, 0x7FFF}, {0xFF0000, 0x00FF00, 0xFFFFFF}, 1},
        {"24bpp trivial", BMF_24BPP, {0x123456, 0, 0xFFFFFF}, {0x123456, 0, 0xFFFFFF}, 2},
        {"32bpp trivial", BMF_32BPP, {0xAA123456, 0x00FF0000, 0}, {0x123456, 0xFF0000, 0}, 2},
        {"24bpp from PAL_RGB", BMF_24BPP, {0x0000FF, 0x563412, 0}, {0xFF0000, 0x123456, 0}, 3},
    };
    for (const auto& c : cases) {
        Bitmap src(3, 1, c.Format);
        for (LONG x = 0; x < 3; ++x) {
            src.Set(x, 0, c.Pixels[x]);
        }
        std::vector<ULONG> t(table.begin(), table.end());
        // The table now ends at index 199, and the entries added are 0. Index 200 lies just past
        // the end and must give black.
        t.resize(200); // index 200 of the 8-bit case is beyond the colours given
        // In the 5-5-5 case a full channel of 31 must scale up to 255, so 0x7C00 becomes 0xFF0000.
        // A trivial translation from 32 bits only drops the top byte. A PAL_RGB source has red in
        // its low byte, so 0x563412 turns into 0x123456.
        ColourXlate xl = c.Kind == 0   ? ColourXlate::Table(t)
                         : c.Kind == 1 ? ColourXlate::Types(PAL_BITFIELDS, PAL_BGR)
                         : c.Kind == 2 ? ColourXlate::Trivial()
                                       : ColourXlate::Types(PAL_RGB, PAL_BGR);
        Bitmap dst(3, 1, BMF_24BPP);
        RECTL r{0, 0, 3, 1};
        POINTL from{0, 0};
        ASSERT_TRUE(EngCopyBits(dst.so(), src.so(), nullptr, xl.Get(), &r, &from)) << c.Name;
        for (LONG x = 0; x < 3; ++x) {
            EXPECT_EQ(dst.At(x, 0), c.Expected[x])
                << c.Name << " pixel " << x << " got " << std::hex << dst.At(x, 0) << " expected "
                << c.Expected[x];
        }
    }
}

TEST(Xlate, TableReachedThroughPiVectorAndToMono) {
    ColourXlate xl = ColourXlate::Table({0xFFFFFF, 0x000000});
    // After this the table can be reached only by calling XLATEOBJ_piVector, as pulXlate is null.
    // The copy below must therefore ask for it instead of relying on the field.
    xl.HideTable();
    ASSERT_EQ(xl.Get()->pulXlate, nullptr);
    ASSERT_NE(XLATEOBJ_piVector(xl.Get()), nullptr);
    EXPECT_EQ(XLATEOBJ_iXlate(xl.Get(), 1), 0u);
    EXPECT_EQ(XLATEOBJ_iXlate(xl.Get(), 0), 0xFFFFFFu);

    Bitmap src(2, 1, BMF_1BPP);
    // Pixel 0 keeps index 0 and pixel 1 gets index 1, so the copy must give white, then black.
    src.Set(1, 0, 1);
    Bitmap dst(2, 1, BMF_24BPP);
    RECTL r{0, 0, 2, 1};
    POINTL from{0, 0};
    ASSERT_TRUE(EngCopyBits(dst.so(), src.so(), nullptr, xl.Get(), &r, &from));
    EXPECT_EQ(dst.At(0, 0), 0xFFFFFFu);
    EXPECT_EQ(dst.At(1, 0), 0u);

    // A table translation with no table anywhere is refused.
    XLATEOBJ bare{0, XO_TABLE, PAL_INDEXED, PAL_BGR, 2, nullptr};
    // The flag promises a table, but pulXlate is null and this plain object has none behind it.
    // The copy has to return FALSE.
    EXPECT_FALSE(EngCopyBits(dst.so(), src.so(), nullptr, &bare, &r, &from));

    // XO_TO_MONO: the white background becomes 1, every other colour 0.
    Bitmap colour(3, 1, BMF_24BPP);
    colour.Set(0, 0, 0xFFFFFF);
    colour.Set(1, 0, 0x808080);
    Bitmap mono(3, 1, BMF_1BPP);
    // The target starts as all ones, so the zeros checked below must have been written by the
    // copy. Pixel 2 of the source is never set and stays black.
    mono.Fill(1);
    ColourXlate toMono = ColourXlate::Types(PAL_BGR, PAL_INDEXED, XO_TO_MONO);
    RECTL r3{0, 0, 3, 1};
    ASSERT_TRUE(EngCopyBits(mono.so(), colour.so(), nullptr, toMono.Get(), &r3, &from));
    EXPECT_EQ(mono.At(0, 0), 1u);
    EXPECT_EQ(mono.At(1, 0), 0u);
    EXPECT_EQ(mono.At(2, 0), 0u);
}

// A 4 x 4 pattern of 16 distinct values, stretched.
class Stretch : public ::testing::Test {
  protected:
    // The high hex digit of a pixel is its row and the low one its column, so 0x23 comes from row
    // 2, column 3. A wrong result thus shows where it was read.
    Stretch() : src_(4, 4, BMF_8BPP) {
        for (LONG y = 0; y < 4; ++y) {
            for (LONG x = 0; x < 4; ++x) {
                src_.Set(x, y, static_cast<uint32_t>(16 * y + x));
            }
        }
    }
    // The rectangles are taken by value, so tests can pass them as literals, and the engine gets
    // pointers to these copies. Swapped edges are passed on unchanged, which is how the mirroring
    // tests ask for a flip.
    bool Run(Bitmap& dst, RECTL d, RECTL s, ULONG mode, XLATEOBJ* xlo = nullptr) {
        return EngStretchBlt(dst.so(), src_.so(), nullptr, nullptr, xlo, nullptr, nullptr, &d, &s,
                             nullptr, mode);
    }
    Bitmap src_;
};

TEST_F(Stretch, ByTwoMakesTwoByTwoBlocks) {
    Bitmap dst(8, 8, BMF_8BPP);
    ASSERT_TRUE(Run(dst, {0, 0, 8, 8}, {0, 0, 4, 4}, COLORONCOLOR));
    for (LONG y = 0; y < 8; ++y) {
        for (LONG x = 0; x < 8; ++x) {
            // For example, target pixel (5, 2) comes from source column 2, row 1, and must be
            // 0x12.
            ASSERT_EQ(dst.At(x, y), static_cast<uint32_t>(16 * (y / 2) + x / 2))
                << "pixel " << x << "," << y;
        }
    }
}

TEST_F(Stretch, ByHalfInEachMode) {
    // Under the centre rule the middle of target pixel 0 falls at source position 1.0, so column 1
    // is taken. For the first block AND gives 0x00 and OR gives 0x11. The second pixel of each
    // pair holds all the bits of its block, so OR gives the same four values as COLORONCOLOR here.
    struct Case {
        const char* Name;
        ULONG Mode;
        uint32_t Expected[4]; // the 2 x 2 result, row by row
    } cases[] = {
        // COLORONCOLOR samples the second pixel of each pair (centre rule).
        {"COLORONCOLOR", COLORONCOLOR, {0x11, 0x13, 0x31, 0x33}},
        // BLACKONWHITE ANDs the four pixels it merges, WHITEONBLACK ORs them.
        {"BLACKONWHITE",
         BLACKONWHITE,
         {0x00 & 0x01 & 0x10 & 0x11, 0x02 & 0x03 & 0x12 & 0x13, 0x20 & 0x21 & 0x30 & 0x31,
          0x22 & 0x23 & 0x32 & 0x33}},
        {"WHITEONBLACK",
         WHITEONBLACK,
         {0x00 | 0x01 | 0x10 | 0x11, 0x02 | 0x03 | 0x12 | 0x13, 0x20 | 0x21 | 0x30 | 0x31,
          0x22 | 0x23 | 0x32 | 0x33}},
    };
    for (const auto& c : cases) {
        Bitmap dst(2, 2, BMF_8BPP);
        ASSERT_TRUE(Run(dst, {0, 0, 2, 2}, {0, 0, 4, 4}, c.Mode)) << c.Name;
        for (LONG i = 0; i < 4; ++i) {
            // The remainder of i is the column and the quotient the row, matching the order of the
            // expected values.
            EXPECT_EQ(dst.At(i % 2, i / 2), c.Expected[i]) << c.Name << " pixel " << i;
        }
    }
}

TEST_F(Stretch, HalftoneAveragesColours) {
    // Grey levels as 24-bit colours: value v becomes v * 0x010101.
    std::vector<ULONG> grey(256);
    // The source holds indexes, so the colours to average exist only after translation. Equal
    // channels make the expected average a single number.
    for (ULONG i = 0; i < 256; ++i) {
        grey[i] = i * 0x010101;
    }
    ColourXlate xl = ColourXlate::Table(grey);
    Bitmap dst(2, 2, BMF_24BPP);
    ASSERT_TRUE(Run(dst, {0, 0, 2, 2}, {0, 0, 4, 4}, HALFTONE, xl.Get()));
    // Top left: (0 + 1 + 16 + 17) / 4 = 8.5, rounded to 9.
    EXPECT_EQ(dst.At(0, 0), 9u * 0x010101);
    // The sum is 170 and a quarter of it 42.5. Adding 2 before the integer division rounds this up
    // to 43, or 0x2B in each channel.
    EXPECT_EQ(dst.At(1, 1), ((0x22 + 0x23 + 0x32 + 0x33 + 2) / 4) * 0x010101u);
}

TEST_F(Stretch, MirroredRectangleFlips) {
    Bitmap dst(4, 4, BMF_8BPP);
    // The target's left edge is 4 and its right edge 0, so the top row comes out as 3, 2, 1, 0.
    ASSERT_TRUE(Run(dst, {4, 0, 0, 4}, {0, 0, 4, 4}, COLORONCOLOR));
    EXPECT_EQ(dst.At(0, 0), 0x03u);
    EXPECT_EQ(dst.At(3, 0), 0x00u);
    Bitmap dst2(4, 4, BMF_8BPP);
    // Here the source is turned instead, its top at 4 and its bottom at 0. The first target row
    // must then come from source row 3, which starts with 0x30.
    ASSERT_TRUE(Run(dst2, {0, 0, 4, 4}, {0, 4, 4, 0}, COLORONCOLOR));
    EXPECT_EQ(dst2.At(0, 0), 0x30u);
    EXPECT_EQ(dst2.At(0, 3), 0x00u);
}

} // namespace
