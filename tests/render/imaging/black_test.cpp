// Black to resin: pure black, black on a plain background, and the three
// conversions of the KR format.
#include "tests/render/imaging/imaging_fixture.h"

#include <gtest/gtest.h>

#include <random>

namespace zephra::test {
namespace {

void Extract(TestSide& s) {
    ExtractPureBlack(&s.Pdev()->ColourInfo, s.Colour().data(), &s.Pdev()->BlackInfo.Header,
                     s.Black().data());
}
void Analyse(TestSide& s, DWORD ratio, DWORD neutral) {
    AnalyseCompositeBlack(s.Colour().data(), &s.Pdev()->ColourInfo, s.Black().data(),
                          &s.Pdev()->BlackInfo.Header, ratio, neutral);
}
void Fill(TestSide& s, BYTE r, BYTE g, BYTE b) {
    for (LONG y = 0; y < s.Height(); ++y) {
        for (LONG x = 0; x < s.Width(); ++x) {
            s.SetPixel(x, y, r, g, b);
        }
    }
}
std::array<BYTE, 3> Rgb(TestSide& s, LONG x, LONG y) {
    const BYTE* p = s.Pixel(x, y);
    return {p[2], p[1], p[0]};
}
using Rgb3 = std::array<BYTE, 3>;

TEST(ExtractPureBlack, RunTakesTheColourBeforeIt) {
    TestSide s(6, 2);
    s.SetPixel(0, 0, 0, 0, 0);
    s.SetPixel(1, 0, 0, 0, 0);
    s.SetPixel(2, 0, 0, 0, 0);
    s.SetPixel(3, 0, 255, 0, 0);
    s.SetPixel(4, 0, 0, 0, 0);
    s.SetPixel(0, 1, 10, 20, 30);
    s.SetPixel(1, 1, 0, 0, 0);
    s.SetPixel(2, 1, 0, 0, 1); // not quite black
    Extract(s);
    for (LONG x = 0; x < 3; ++x) {
        EXPECT_EQ(Rgb(s, x, 0), (Rgb3{255, 255, 255})) << x;
        EXPECT_TRUE(s.Resin(x, 0)) << x;
    }
    EXPECT_FALSE(s.Resin(3, 0));
    EXPECT_EQ(Rgb(s, 4, 0), (Rgb3{255, 0, 0})) << "continues the red before it";
    EXPECT_TRUE(s.Resin(4, 0));
    EXPECT_EQ(Rgb(s, 1, 1), (Rgb3{10, 20, 30}));
    EXPECT_TRUE(s.Resin(1, 1));
    EXPECT_FALSE(s.Resin(2, 1));
    EXPECT_EQ(Rgb(s, 2, 1), (Rgb3{0, 0, 1}));
}

TEST(AnalyseCompositeBlack, TextOnWhiteBecomesResin) {
    TestSide s(12, 8);
    // A two-pixel-wide "letter" on white paper.
    for (LONG y = 2; y < 6; ++y) {
        s.SetPixel(4, y, 0, 0, 0);
        s.SetPixel(5, y, 0, 0, 0);
    }
    Analyse(s, 2, 0xFFFFFF);
    for (LONG y = 0; y < 8; ++y) {
        for (LONG x = 0; x < 12; ++x) {
            const bool text = (x == 4 || x == 5) && y >= 2 && y < 6;
            EXPECT_EQ(s.Resin(x, y), text) << x << "," << y;
            EXPECT_EQ(Rgb(s, x, y), (Rgb3{255, 255, 255})) << x << "," << y;
        }
    }
}

TEST(AnalyseCompositeBlack, InsideAPictureStaysComposite) {
    TestSide s(10, 6);
    for (LONG y = 0; y < 6; ++y) {
        for (LONG x = 0; x < 10; ++x) {
            s.SetPixel(x, y, static_cast<BYTE>(20 * x + 5), 40, static_cast<BYTE>(10 * y + 3));
        }
    }
    s.SetPixel(5, 3, 0, 0, 0);
    Analyse(s, 2, 0xFFFFFF);
    EXPECT_FALSE(s.Resin(5, 3));
    EXPECT_EQ(Rgb(s, 5, 3), (Rgb3{0, 0, 0}));
}

TEST(AnalyseCompositeBlack, MajorityColourFillsUnderneath) {
    TestSide s(4, 4);
    Fill(s, 255, 255, 0); // yellow
    s.SetPixel(0, 0, 255, 255, 255);
    s.SetPixel(3, 3, 255, 255, 255);
    s.SetPixel(1, 1, 0, 0, 0);
    Analyse(s, 2, 0xFFFFFF);
    EXPECT_TRUE(s.Resin(1, 1));
    EXPECT_EQ(Rgb(s, 1, 1), (Rgb3{255, 255, 0}));
}

TEST(AnalyseCompositeBlack, NeutralColourCountsAsBackground) {
    TestSide s(5, 5);
    Fill(s, 255, 0, 0);
    s.SetPixel(2, 2, 0, 0, 0);
    s.SetPixel(0, 0, 0, 0, 255); // blue, outnumbered by the neutral red
    Analyse(s, 2, 0x0000FF);
    EXPECT_TRUE(s.Resin(2, 2));
    EXPECT_EQ(Rgb(s, 2, 2), (Rgb3{255, 0, 0}));
}

// The window is what the ratio makes it, clipped to the page: 0 is an
// empty window, so every black pixel becomes resin with the neutral colour
// under it, even inside a picture; a ratio beyond the page is the page.
TEST(AnalyseCompositeBlack, AnyRatioIsItsWindow) {
    struct Row {
        const char* Name;
        DWORD Ratio;
        bool Resin;
    };
    const Row rows[] = {
        {"zero-is-an-empty-window", 0, true},
        {"one-sees-the-picture", 1, false},
        {"far-beyond-the-page", 0xFFFFFFFFu, false},
    };
    for (const Row& row : rows) {
        TestSide s(40, 30);
        for (LONG x = 0; x < 40; ++x) {
            s.SetPixel(x, 0, static_cast<BYTE>(x), 200, 0); // a picture's first row
        }
        s.SetPixel(20, 1, 0, 0, 0);
        Analyse(s, row.Ratio, 0xFFFFFF);
        EXPECT_EQ(s.Resin(20, 1), row.Resin) << row.Name;
        if (row.Resin) {
            EXPECT_EQ(Rgb(s, 20, 1), (Rgb3{255, 255, 255})) << row.Name;
        }
    }
}

void LineArt(TestSide& s) {
    ConvertLineArt(&s.Pdev()->ColourInfo, s.Colour().data(), &s.Pdev()->BlackInfo.Header,
                   s.Black().data());
}
void Ordered(TestSide& s) {
    ConvertOrderedDither(&s.Pdev()->ColourInfo, s.Colour().data(), &s.Pdev()->BlackInfo.Header,
                         s.Black().data());
}
BOOL Dispersion(TestSide& s) {
    return ConvertDispersion(&s.Pdev()->ColourInfo, s.Colour().data(), &s.Pdev()->BlackInfo.Header,
                             s.Black().data());
}

TEST(ConvertLineArt, Threshold) {
    TestSide s(3, 1);
    s.SetPixel(0, 0, 130, 130, 130);
    s.SetPixel(1, 0, 128, 128, 128);
    s.SetPixel(2, 0, 129, 129, 129);
    s.Black().assign(s.Black().size(), 0x00);
    LineArt(s);
    EXPECT_FALSE(s.Resin(0, 0)) << "Lk 130";
    EXPECT_TRUE(s.Resin(1, 0)) << "Lk 128";
    EXPECT_FALSE(s.Resin(2, 0)) << "Lk 129";
    EXPECT_EQ(s.Black()[0], 0xA0) << "the unused low bits are 0";
    EXPECT_EQ(s.Black()[1], 0x00) << "padding untouched";
}

TEST(ConvertLineArt, BlueAndRedWeights) {
    // Conversion luminance weighs blue 30 and red 11.
    TestSide s(2, 1);
    s.SetPixel(0, 0, 0, 255, 255); // Lk (30*255 + 59*255) / 100 = 226
    s.SetPixel(1, 0, 255, 255, 0); // Lk (59*255 + 11*255) / 100 = 178
    LineArt(s);
    EXPECT_FALSE(s.Resin(0, 0));
    EXPECT_FALSE(s.Resin(1, 0));
    s.SetPixel(0, 0, 255, 0, 255); // (30+11)*255/100 = 104
    LineArt(s);
    EXPECT_TRUE(s.Resin(0, 0));
}

TEST(ConvertOrderedDither, HalfOfTheCellAtLk128) {
    TestSide s(16, 16);
    Fill(s, 128, 128, 128);
    Ordered(s);
    int noResin = 0;
    for (LONG y = 0; y < 8; ++y) {
        for (LONG x = 0; x < 8; ++x) {
            noResin += !s.Resin(x, y);
            EXPECT_EQ(s.Resin(x, y), s.Resin(x + 8, y + 8)) << "repeats every 8";
        }
    }
    EXPECT_EQ(noResin, 32);
    // The matrix is read as [8 * (x mod 8) + (y mod 8)]: M[0][1] = 32 is
    // not below 32, M[1][0] = 48 neither, M[0][2] = 8 is.
    EXPECT_TRUE(s.Resin(0, 1));
    EXPECT_FALSE(s.Resin(0, 2));
    EXPECT_TRUE(s.Resin(1, 0));
    EXPECT_FALSE(s.Resin(4, 4)) << "M[4][4] = 1";
}

TEST(ConvertOrderedDither, WhitePaperPrintsNoResin) {
    TestSide s(16, 16);
    s.Black().assign(s.Black().size(), 0x00);
    Ordered(s);
    for (LONG y = 0; y < 16; ++y) {
        for (LONG x = 0; x < 16; ++x) {
            ASSERT_FALSE(s.Resin(x, y)) << x << "," << y;
        }
    }
    Fill(s, 254, 254, 254); // Lk 254: the darkest threshold still prints
    Ordered(s);
    int resin = 0;
    for (LONG y = 0; y < 8; ++y) {
        for (LONG x = 0; x < 8; ++x) {
            resin += s.Resin(x, y);
        }
    }
    EXPECT_EQ(resin, 1);
    EXPECT_TRUE(s.Resin(7, 0)) << "M[56] = 63";
}

// The diffusion against a plain version on random pages is in
// equivalence_test.cpp; here its worked examples and its faults.
TEST(ConvertDispersion, MidGreyStartsBlackAtTheRightOfRowZero) {
    TestSide s(16, 4);
    Fill(s, 128, 128, 128);
    ASSERT_TRUE(Dispersion(s));
    EXPECT_TRUE(s.Resin(15, 0)) << "128 is not above 128";
    // Its error of 128 makes the next pixel 128 + 56 = 184: white.
    EXPECT_FALSE(s.Resin(14, 0));
}

TEST(ConvertDispersion, EveryBitOfAWideRowIsWritten) {
    TestSide s(642, 4);
    s.Black().assign(s.Black().size(), 0x00);
    ASSERT_TRUE(Dispersion(s));
    const LONG stride = s.BlackStride(); // 84 bytes, 81 of pixels
    for (LONG y = 0; y < 4; ++y) {
        for (LONG x = 0; x < 642; ++x) {
            ASSERT_FALSE(s.Resin(x, y)) << x << "," << y;
        }
        EXPECT_EQ(s.Black()[y * stride + 80], 0xC0) << "low bits beyond the width are 0";
        EXPECT_EQ(s.Black()[y * stride + 81], 0x00) << "padding untouched";
    }
}

// The paper's own tone: the error of a near-white pixel must die out over
// white paper, not travel with it. One pixel of 254 at the top of a white
// page changes no dot of the page: none in the white, and the light grey
// field at its foot dithers as it does without that pixel.
TEST(ConvertDispersion, OneNearWhitePixelChangesNothingFarAway) {
    constexpr LONG kWidth = 642;
    constexpr LONG kHeight = 700;
    TestSide plain(kWidth, kHeight), marked(kWidth, kHeight);
    for (TestSide* s : {&plain, &marked}) {
        for (LONG y = kHeight - 100; y < kHeight; ++y) {
            for (LONG x = 0; x < kWidth; ++x) {
                s->SetPixel(x, y, 200, 200, 200);
            }
        }
    }
    marked.SetPixel(320, 4, 254, 254, 254); // Lk 254, an error of -1
    ASSERT_TRUE(Dispersion(plain));
    ASSERT_TRUE(Dispersion(marked));
    for (LONG y = 0; y < kHeight - 100; ++y) {
        for (LONG x = 0; x < kWidth; ++x) {
            ASSERT_FALSE(marked.Resin(x, y)) << x << "," << y;
        }
    }
    EXPECT_EQ(marked.Black(), plain.Black());
}

// A ramp of greys beside a white margin: every band of the ramp dithers to
// its own tone, and the white margin stays white however close it is.
TEST(ConvertDispersion, GreyRampKeepsItsToneAndTheMarginWhite) {
    constexpr LONG kRamp = 256;
    constexpr LONG kMargin = 200;
    TestSide s(kRamp + kMargin, 128);
    for (LONG y = 0; y < s.Height(); ++y) {
        for (LONG x = 0; x < kRamp; ++x) {
            const BYTE v = static_cast<BYTE>(x);
            s.SetPixel(x, y, v, v, v);
        }
    }
    ASSERT_TRUE(Dispersion(s));
    constexpr LONG kBand = 32;
    for (LONG band = 0; band < kRamp / kBand; ++band) {
        int white = 0;
        for (LONG y = 0; y < s.Height(); ++y) {
            for (LONG x = band * kBand; x < (band + 1) * kBand; ++x) {
                white += s.Resin(x, y) ? 0 : 1;
            }
        }
        const double tone = static_cast<double>(white) / (kBand * s.Height());
        const double wanted = (band * kBand + (kBand - 1) / 2.0) / 255.0;
        EXPECT_NEAR(tone, wanted, 0.02) << "band " << band;
    }
    for (LONG y = 0; y < s.Height(); ++y) {
        for (LONG x = kRamp; x < s.Width(); ++x) {
            ASSERT_FALSE(s.Resin(x, y)) << x << "," << y;
        }
    }
}

TEST(ConvertDispersion, NoWorkRowsLeavesThePage) {
    TestSide s(16, 4);
    Fill(s, 0, 0, 0);
    const std::vector<BYTE> before = s.Black();
    zephra::engine::FailNthAllocation(1);
    EXPECT_FALSE(Dispersion(s));
    zephra::engine::FailNthAllocation(0);
    EXPECT_EQ(s.Black(), before);
}

} // namespace
} // namespace zephra::test
