// Paths: alternate against winding fills, Béziers, wide lines with their
// width, caps and joins, cosmetic lines, and fills through a clip.
#include "bitmap.h"
#include "platform/engine/objects.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace zephra::engine;
using zephra::engine::testing::Bitmap;

namespace {

// The tests draw small paths with the engine's fill, stroke and line calls and compare single
// pixels and ink counts with values worked out by hand. PathTest holds a 40 x 40 page that starts
// as paper; Fill and Stroke draw a path on it in ink, and At reads a pixel back. Ink stays between
// calls, so a test that draws a second picture fills the page with paper first. The last test
// works on a one-bit bitmap of its own.
constexpr ULONG kInk = 0x000000;
constexpr ULONG kPaper = 0xFFFFFF;

bool Inked(uint32_t v) {
    return v == kInk;
}

class PathTest : public ::testing::Test {
  protected:
    PathTest() : page_(40, 40, BMF_24BPP) { page_.Fill(kPaper); }
    BOOL Fill(Path& p, FLONG mode, CLIPOBJ* pco = nullptr) {
        BRUSHOBJ ink{kInk, nullptr, 0};
        return EngFillPath(page_.so(), p.Get(), pco, &ink, nullptr, R2_COPYPEN, mode);
    }
    // Strokes a geometric line, whose width is the float member of elWidth. The miter limit of 10
    // is far above the ratio of a right-angled corner, about 1.41, so such a corner keeps its
    // miter.
    BOOL Stroke(Path& p, float width, ULONG cap, ULONG join = JOIN_MITER) {
        BRUSHOBJ ink{kInk, nullptr, 0};
        LINEATTRS la{};
        la.fl = LA_GEOMETRIC;
        la.iEndCap = cap;
        la.iJoin = join;
        la.elWidth.e = width;
        la.eMiterLimit = 10;
        return EngStrokePath(page_.so(), p.Get(), nullptr, nullptr, &ink, nullptr, &la, R2_COPYPEN);
    }
    bool At(LONG x, LONG y) const { return Inked(page_.At(x, y)); }
    Bitmap page_;
};

// A five-pointed star drawn in one figure crosses itself: its pentagon
// centre has winding number 2, so the alternate rule leaves it empty and the
// winding rule fills it.
TEST_F(PathTest, SelfCrossingStarAlternateAgainstWinding) {
    auto star = [](Path* p) {
        const double cx = 20, cy = 20, r = 18;
        for (int i = 0; i < 5; ++i) {
            // Each step turns 144 degrees, two fifths of a circle, so every line skips a vertex
            // and crosses others. The first point is at -90 degrees, which is the top, (20, 2), as
            // y grows downwards.
            const double a = -M_PI / 2 + i * 4 * M_PI / 5;
            const FIX x = ToFix(cx + r * std::cos(a)), y = ToFix(cy + r * std::sin(a));
            i == 0 ? p->MoveTo(x, y) : p->LineTo(x, y);
        }
        p->Close();
    };
    Path p;
    star(&p);
    ASSERT_TRUE(Fill(p, FP_ALTERNATEMODE));
    EXPECT_FALSE(At(20, 20)) << "alternate filled the centre\n" << page_.Picture(Inked);
    EXPECT_TRUE(At(20, 5)) << "the top point is not filled";
    const size_t alternate = page_.Count(kInk);

    page_.Fill(kPaper);
    ASSERT_TRUE(Fill(p, FP_WINDINGMODE));
    EXPECT_TRUE(At(20, 20)) << "winding left the centre\n" << page_.Picture(Inked);
    EXPECT_TRUE(At(20, 5));
    // The centre pentagon has a circumradius of about 6.9 and so an area of about 112 pixels; a
    // margin of 50 leaves room for rounding at its edges.
    EXPECT_GT(page_.Count(kInk), alternate + 50);
}

TEST_F(PathTest, RectangleCoversThePixelsInsideIt) {
    Path p;
    // Right and bottom are exclusive: columns 2 to 5 and rows 3 and 4 make 4 x 2 = 8 pixels.
    p.AddRect(2, 3, 6, 5);
    ASSERT_TRUE(Fill(p, FP_ALTERNATEMODE));
    EXPECT_EQ(page_.Count(kInk), 8u);
    EXPECT_TRUE(At(2, 3));
    EXPECT_TRUE(At(5, 4));
    EXPECT_FALSE(At(6, 4));
    EXPECT_FALSE(At(5, 5));
}

TEST_F(PathTest, EllipseOfBeziersHasTheAreaOfAnEllipse) {
    Path p;
    p.AddEllipse(4, 8, 36, 32); // radii 16 and 12
    ASSERT_TRUE(Fill(p, FP_WINDINGMODE));
    const double area = M_PI * 16 * 12;
    // The area is about 603, so the count may be off by about 12 pixels for the flattened curves
    // and the pixel edges.
    EXPECT_NEAR(static_cast<double>(page_.Count(kInk)), area, area * 0.02);
    EXPECT_TRUE(At(20, 20));
    EXPECT_FALSE(At(5, 9)) << "the corner of the box is inside";
}

// A horizontal line along y = 20.5 with width 4 covers rows 18 to 21.
TEST_F(PathTest, WideLineWidthAndCaps) {
    // The line runs from x = 10 to 30. A butt cap ends there, inking columns 10 to 29; square and
    // round caps reach half the width, 2, further, inking 8 to 31.
    struct Case {
        const char* Name;
        ULONG Cap;
        LONG Left, Right; // inked columns on the centre rows
        bool CornerInked; // the pixel diagonally beyond an end
    } cases[] = {
        {"butt", ENDCAP_BUTT, 10, 29, false},
        {"square", ENDCAP_SQUARE, 8, 31, true},
        {"round", ENDCAP_ROUND, 8, 31, false},
    };
    for (const auto& c : cases) {
        page_.Fill(kPaper);
        Path p;
        p.MoveTo(ToFix(10), ToFix(20.5));
        p.LineTo(ToFix(30), ToFix(20.5));
        ASSERT_TRUE(Stroke(p, 4, c.Cap)) << c.Name;
        // Column 20 is far from both ends, so this checks the width alone, whatever the cap.
        for (LONG y = 0; y < 40; ++y) {
            const bool row = y >= 18 && y <= 21;
            EXPECT_EQ(At(20, y), row) << c.Name << " row " << y;
        }
        EXPECT_TRUE(At(c.Left, 20) && At(c.Right, 20)) << c.Name << "\n" << page_.Picture(Inked);
        EXPECT_FALSE(At(c.Left - 1, 20) || At(c.Right + 1, 20)) << c.Name << "\n"
                                                                << page_.Picture(Inked);
        // The centre of pixel (8, 18) is (8.5, 18.5), 2.5 away from the line's end at (10, 20.5).
        // That is outside a round cap of radius 2 but within the square one.
        EXPECT_EQ(At(8, 18), c.CornerInked) << c.Name << "\n" << page_.Picture(Inked);
    }
}

TEST_F(PathTest, MiterJoinFillsTheCornerAndBevelCutsIt) {
    // The bevel runs from (30, 7) to (33, 10), and the pixel tested below lies beyond it, so only
    // the miter inks it.
    for (ULONG join : {ULONG{JOIN_MITER}, ULONG{JOIN_BEVEL}}) {
        page_.Fill(kPaper);
        Path p;
        p.MoveTo(ToFix(5), ToFix(10));
        p.LineTo(ToFix(30), ToFix(10));
        p.LineTo(ToFix(30), ToFix(35));
        ASSERT_TRUE(Stroke(p, 6, ENDCAP_BUTT, join));
        // The outer corner of the turn lies at (33, 7).
        EXPECT_EQ(At(32, 7), join == JOIN_MITER) << "join " << join << "\n" << page_.Picture(Inked);
        EXPECT_TRUE(At(30, 10));
    }
}

TEST_F(PathTest, CosmeticLinesLeaveOutTheirLastPixel) {
    BRUSHOBJ ink{kInk, nullptr, 0};
    // The diagonal inks (2, 2) to (5, 5), 4 pixels, and stops short of its end point.
    ASSERT_TRUE(EngLineTo(page_.so(), nullptr, &ink, 2, 2, 6, 6, nullptr, R2_COPYPEN));
    EXPECT_EQ(page_.Count(kInk), 4u);
    EXPECT_TRUE(At(2, 2) && At(5, 5));
    EXPECT_FALSE(At(6, 6));
    // A line far beyond the surface costs nothing and draws only its part.
    page_.Fill(kPaper);
    // The ends are 4,000,000,000 apart, more than a LONG holds; what remains on the page is one
    // full row of 40 pixels.
    ASSERT_TRUE(
        EngLineTo(page_.so(), nullptr, &ink, -2000000000, 10, 2000000000, 10, nullptr, R2_COPYPEN));
    EXPECT_EQ(page_.Count(kInk), 40u);
    // A closed cosmetic outline: the rectangle's four sides.
    page_.Fill(kPaper);
    Path p;
    p.AddRect(1, 1, 5, 4);
    // Without LA_GEOMETRIC the stroke is cosmetic. Each side leaves out its last pixel, which the
    // next side starts with, so corners count once: 4 + 3 + 4 + 3 = 14.
    LINEATTRS la{};
    ASSERT_TRUE(
        EngStrokePath(page_.so(), p.Get(), nullptr, nullptr, &ink, nullptr, &la, R2_COPYPEN));
    EXPECT_EQ(page_.Count(kInk), 14u) << page_.Picture(Inked);
    EXPECT_FALSE(At(2, 2));
}

TEST_F(PathTest, FillIsClippedToAComplexRegion) {
    // The two bands leave columns 5 to 9 and 30 to 34 of the rectangle, each 10 rows high; the gap
    // between them must stay paper.
    ClipRegion region(std::vector<RECTL>{{0, 0, 10, 40}, {30, 0, 40, 40}});
    Path p;
    p.AddRect(5, 5, 35, 15);
    ASSERT_TRUE(Fill(p, FP_ALTERNATEMODE, region.Get()));
    EXPECT_EQ(page_.Count(kInk), 2u * 5 * 10);
    EXPECT_TRUE(At(5, 5));
    EXPECT_FALSE(At(20, 10));
    EXPECT_TRUE(At(34, 14));
}

TEST_F(PathTest, StrokeAndFillDrawsTheOutlineOverTheInterior) {
    Path p;
    p.AddRect(10, 10, 30, 30);
    BRUSHOBJ red{0xFF0000, nullptr, 0}, blue{0x0000FF, nullptr, 0};
    LINEATTRS la{};
    la.fl = LA_GEOMETRIC;
    la.elWidth.e = 2;
    la.iJoin = JOIN_MITER;
    la.iEndCap = ENDCAP_BUTT;
    // Blue strokes and red fills. The outline of width 2 is centred on x = 10 and covers columns 9
    // and 10. Column 10 also belongs to the interior, so finding blue there shows that the stroke
    // is drawn after the fill.
    ASSERT_TRUE(EngStrokeAndFillPath(page_.so(), p.Get(), nullptr, nullptr, &blue, &la, &red,
                                     nullptr, R2_COPYPEN, FP_ALTERNATEMODE));
    EXPECT_EQ(page_.At(20, 20), 0xFF0000u);
    EXPECT_EQ(page_.At(10, 20), 0x0000FFu);
    EXPECT_EQ(page_.At(9, 20), 0x0000FFu);
    EXPECT_EQ(page_.At(8, 20), kPaper);
}

TEST(OneBitPaths, ColourZeroWritesZeroBitsAndWhiteOneBits) {
    Bitmap b(16, 4, BMF_1BPP);
    b.Fill(1);
    Path p;
    p.AddRect(2, 1, 10, 3);
    BRUSHOBJ black{0, nullptr, 0}, white{0xFFFFFF, nullptr, 0};
    ASSERT_TRUE(
        EngFillPath(b.so(), p.Get(), nullptr, &black, nullptr, R2_COPYPEN, FP_ALTERNATEMODE));
    // The black rectangle clears 8 x 2 = 16 bits.
    EXPECT_EQ(b.Count(0), 16u);
    Path q;
    q.AddRect(4, 0, 6, 4);
    ASSERT_TRUE(
        EngFillPath(b.so(), q.Get(), nullptr, &white, nullptr, R2_COPYPEN, FP_ALTERNATEMODE));
    // The picture marks zero bits. The white strip sets columns 4 and 5 back to one, which splits
    // the black rectangle; in the top and bottom rows the bits were one already.
    EXPECT_EQ(b.Picture([](uint32_t v) { return v == 0; }), "................\n"
                                                            "..##..####......\n"
                                                            "..##..####......\n"
                                                            "................\n");
}

} // namespace
