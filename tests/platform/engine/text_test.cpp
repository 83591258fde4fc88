// Text: glyph images placed by their positions, the opaque rectangle and
// extra rectangles, and a line of DejaVu Sans shaped by the front that
// lands inside its expected box.
#include "bitmap.h"
#include "platform/engine/front/text.h"
#include "platform/engine/objects.h"

#include <gtest/gtest.h>

using namespace zephra::engine;
using zephra::engine::testing::Bitmap;

namespace {

// A 3 x 2 glyph: row 0 "#.#", row 1 ".#.", its origin two rows above the
// position's point.
struct SmallGlyph {
    uint64_t Store[4] = {};
    GLYPHBITS& Bits = *reinterpret_cast<GLYPHBITS*>(Store);
    SmallGlyph() {
        Bits.ptlOrigin = POINTL{0, -2};
        Bits.sizlBitmap = SIZEL{3, 2};
        Bits.aj[0] = 0xA0;
        reinterpret_cast<BYTE*>(Store)[offsetof(GLYPHBITS, aj) + 1] = 0x40;
    }
};

TEST(TextOut, GlyphsLandAtTheirPositionsOverTheOpaqueRectangle) {
    SmallGlyph g;
    GLYPHDEF def{};
    def.pgb = &g.Bits;
    GLYPHPOS pos[2] = {{1, &def, {1, 3}}, {0, nullptr, {5, 3}}};
    char16_t chars[] = u"ab";
    STROBJ str{2, 0, 0, {0, 0, 0, 0}, pos, chars};
    Bitmap b(8, 5, BMF_8BPP);
    b.Fill(9);
    BRUSHOBJ fore{1, nullptr, 0}, opaque{2, nullptr, 0};
    RECTL opaqueRect{0, 0, 8, 2};
    RECTL extra[2] = {{0, 4, 3, 5}, {0, 0, 0, 0}};
    ASSERT_TRUE(EngTextOut(b.so(), &str, nullptr, nullptr, extra, &opaqueRect, &fore, &opaque,
                           nullptr, R2_COPYPEN));
    std::string got;
    for (LONG y = 0; y < 5; ++y) {
        for (LONG x = 0; x < 8; ++x) {
            got += static_cast<char>('0' + b.At(x, y));
        }
        got += '\n';
    }
    EXPECT_EQ(got, "22222222\n"
                   "21212222\n"
                   "99199999\n"
                   "99999999\n"
                   "11199999\n");
}

TEST(TextOut, GlyphsAreClipped) {
    SmallGlyph g;
    GLYPHDEF def{};
    def.pgb = &g.Bits;
    GLYPHPOS pos[1] = {{1, &def, {1, 2}}};
    STROBJ str{1, 0, 0, {}, pos, nullptr};
    Bitmap b(8, 4, BMF_1BPP);
    BRUSHOBJ white{0xFFFFFF, nullptr, 0};
    ClipRegion clip(RECTL{2, 0, 8, 4});
    ASSERT_TRUE(EngTextOut(b.so(), &str, nullptr, clip.Get(), nullptr, nullptr, &white, nullptr,
                           nullptr, R2_COPYPEN));
    EXPECT_EQ(b.Picture([](uint32_t v) { return v == 1; }), "...#....\n"
                                                            "..#.....\n"
                                                            "........\n"
                                                            "........\n");
}

// "Hello" in DejaVu Sans at 32 pixels: every inked pixel lies inside the
// box from the pen start to its end and from the line top to the
// descender, and there is ink in each letter's part of the box.
TEST(TextOut, DejaVuTextLandsInsideItsBox) {
    zephra::front::TextRun run;
    std::string error;
    ASSERT_TRUE(zephra::front::ShapeText(10, 20, "Hello", "DejaVu Sans", 32, &run, &error))
        << error;
    ASSERT_EQ(run.Str.cGlyphs, 5u);
    EXPECT_EQ(std::u16string(run.Str.pwszOrg, run.Str.cGlyphs), u"Hello");
    // DejaVu Sans: ascender 0.928 em, descender 0.236 em; "Hello" advances
    // about 2.52 em.
    EXPECT_NEAR(run.Baseline, 20 + 30, 1);
    EXPECT_NEAR(run.Advance, 80, 3);

    Bitmap page(140, 80, BMF_24BPP);
    page.Fill(0xFFFFFF);
    BRUSHOBJ ink{0x000000, nullptr, 0};
    ASSERT_TRUE(EngTextOut(page.so(), &run.Str, &run.Font, nullptr, nullptr, nullptr, &ink, nullptr,
                           nullptr, R2_COPYPEN));
    const RECTL box{10, 20, 10 + run.Advance + 1, run.Baseline + 8};
    size_t inside = 0;
    for (LONG y = 0; y < 80; ++y) {
        for (LONG x = 0; x < 140; ++x) {
            if (page.At(x, y) != 0) {
                continue;
            }
            ASSERT_TRUE(x >= box.left && x < box.right && y >= box.top && y < box.bottom)
                << "ink at " << x << "," << y << " outside the box";
            ++inside;
        }
    }
    EXPECT_GT(inside, 200u);
    // The H's stems reach from the cap height to the baseline.
    EXPECT_EQ(page.At(run.Pos[0].ptl.x + 5, run.Baseline - 1), 0u);
    EXPECT_EQ(page.At(run.Pos[0].ptl.x + 5, run.Baseline - 22), 0u);
    // Each letter starts to the right of the one before.
    for (size_t i = 1; i < 5; ++i) {
        EXPECT_GT(run.Pos[i].ptl.x, run.Pos[i - 1].ptl.x) << "glyph " << i;
    }
}

TEST(TextOut, SpacesCarryAPositionButNoImage) {
    zephra::front::TextRun run;
    std::string error;
    ASSERT_TRUE(zephra::front::ShapeText(0, 0, "~1 AB", "DejaVu Sans", 20, &run, &error));
    ASSERT_EQ(run.Str.cGlyphs, 5u);
    EXPECT_EQ(run.Pos[2].pgdf, nullptr);
    EXPECT_NE(run.Pos[3].pgdf, nullptr);
    EXPECT_FALSE(zephra::front::ShapeText(0, 0, "", "DejaVu Sans", 20, &run, &error));
    EXPECT_FALSE(zephra::front::ShapeText(0, 0, "x", "DejaVu Sans", -1, &run, &error));
}

// A long text costs what is drawn: a glyph image per distinct glyph, none
// for characters beyond the visible area, and a text beyond the limit is
// refused with a message before anything is shaped.
TEST(TextOut, TextCostFollowsWhatIsDrawn) {
    zephra::front::TextRun run;
    std::string error;
    const std::string repeated(zephra::front::kMaxTextChars, 'W');
    const RECTL page{0, 0, 1016, 642};
    ASSERT_TRUE(zephra::front::ShapeText(0, 100, repeated, "DejaVu Sans", 50, &run, &error, &page))
        << error;
    ASSERT_EQ(run.Str.cGlyphs, zephra::front::kMaxTextChars);
    EXPECT_EQ(run.Store.size(), 1u) << "one image for one glyph, however often it comes";
    EXPECT_NE(run.Pos[0].pgdf, nullptr);
    EXPECT_EQ(run.Pos[0].pgdf, run.Pos[1].pgdf);
    EXPECT_EQ(run.Pos[zephra::front::kMaxTextChars - 1].pgdf, nullptr)
        << "a glyph far off the page gets no image";
    // Positions are still given for every character.
    EXPECT_GT(run.Pos[zephra::front::kMaxTextChars - 1].ptl.x, 100000);

    // Drawn, the visible glyphs are the same as without the limit.
    zephra::front::TextRun whole;
    ASSERT_TRUE(zephra::front::ShapeText(0, 100, "WWW", "DejaVu Sans", 50, &whole, &error));
    // Narrower than three glyphs, so the fourth never reaches it.
    Bitmap a(140, 200, BMF_24BPP), b(140, 200, BMF_24BPP);
    a.Fill(0xFFFFFF);
    b.Fill(0xFFFFFF);
    BRUSHOBJ ink{0x000000, nullptr, 0};
    ASSERT_TRUE(EngTextOut(a.so(), &run.Str, &run.Font, nullptr, nullptr, nullptr, &ink, nullptr,
                           nullptr, R2_COPYPEN));
    ASSERT_TRUE(EngTextOut(b.so(), &whole.Str, &whole.Font, nullptr, nullptr, nullptr, &ink,
                           nullptr, nullptr, R2_COPYPEN));
    for (LONG y = 0; y < 200; ++y) {
        for (LONG x = 0; x < 140; ++x) {
            ASSERT_EQ(a.At(x, y), b.At(x, y)) << x << "," << y;
        }
    }

    const std::string tooLong(zephra::front::kMaxTextChars + 1, 'a');
    EXPECT_FALSE(zephra::front::ShapeText(0, 0, tooLong, "DejaVu Sans", 20, &run, &error));
    EXPECT_NE(error.find("longer than"), std::string::npos) << error;
    const std::string huge(400000, 'a');
    EXPECT_FALSE(zephra::front::ShapeText(0, 0, huge, "DejaVu Sans", 20, &run, &error));
}

} // namespace
