// Black extraction and the KR conversions against models written from
// their rules: the secondary analysis on pages of few colours with several
// ratios and neutral colours, pure black extraction, line art and ordered
// dither on odd widths (padding untouched).
#include "tests/render/imaging/imaging_fixture.h"
#include "tests/render/imaging/model/reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace zephra::test {
namespace {

// Every test fills a page from a seeded generator, works out the expected layers from it, runs the
// driver's routine on the page itself and compares whole buffers, row padding included. Where the
// routine changes the colour layer, the expected result is built on copies taken before the call,
// since the input is gone afterwards. In the resin layer a cleared bit is a black dot and a set
// bit is none, with the leftmost pixel in the high bit. The fixture fills both layers with 0xFF,
// so a page begins white and without resin.
TEST(ModelAnalyseCompositeBlack, AgainstTheModel) {
    struct Row {
        const char* Name;
        LONG W, H;
        DWORD Ratio;
        DWORD Neutral;
        unsigned Seed;
    };
    const Row rows[] = {
        {"r1-white", 9, 7, 1, 0xFFFFFF, 1},       {"r2-white", 13, 11, 2, 0xFFFFFF, 2},
        {"r3-red", 17, 9, 3, 0x0000FF, 3},        {"r2-black-neutral", 11, 10, 2, 0, 4},
        {"r5-white-odd", 23, 19, 5, 0xFFFFFF, 5}, {"r20-white", 30, 25, 20, 0xFFFFFF, 6},
    };
    // Black, the neutral colours used, and two more colours.
    const BYTE palette[][3] = {{0, 0, 0},     {255, 255, 255}, {0, 0, 255},
                               {0, 255, 255}, {40, 90, 200},   {0, 0, 0}};
    for (const Row& row : rows) {
        TestSide s(row.W, row.H);
        std::mt19937 rng(row.Seed);
        for (LONG y = 0; y < row.H; ++y) {
            for (LONG x = 0; x < row.W; ++x) {
                // Mostly black and one background, some pixels of the others.
                const auto k = static_cast<unsigned>(rng() % 10);
                // Of the ten values of k, four give black, four the background and two a draw from
                // entries 2 to 4. The seed's parity picks the background: seed 2 takes entry 1 and
                // seed 3 takes entry 2.
                const BYTE* c = k < 4   ? palette[0]
                                : k < 8 ? palette[1 + (row.Seed % 2) * 1]
                                        : palette[2 + rng() % 3];
                s.SetPixel(x, y, c[0], c[1], c[2]);
            }
        }
        std::vector<BYTE> colour = s.Colour();
        std::vector<BYTE> black = s.Black();
        model::ModelAnalysis(colour, black, row.W, row.H, row.Ratio, row.Neutral);
        AnalyseCompositeBlack(s.Colour().data(), &s.Pdev()->ColourInfo, s.Black().data(),
                              &s.Pdev()->BlackInfo.Header, row.Ratio, row.Neutral);
        EXPECT_EQ(s.Colour(), colour) << row.Name;
        EXPECT_EQ(s.Black(), black) << row.Name;
    }
}

TEST(ModelExtractPureBlack, AgainstTheModel) {
    // Width 1 has nothing but row starts, 7 stays inside one resin byte, 9 puts a single pixel
    // into the second byte and 33 puts one into the fifth.
    for (LONG w : {1, 7, 9, 33}) {
        TestSide s(w, 5);
        std::mt19937 rng(static_cast<unsigned>(w));
        for (LONG y = 0; y < 5; ++y) {
            for (LONG x = 0; x < w; ++x) {
                const bool black = rng() % 3 == 0;
                // Pixels not chosen as black stay close to it: red is 0 or 1, blue is 0 and green
                // is random. A routine that tested fewer than all three channels would extract too
                // much. Some of these pixels come out as 0, 0, 0 as well, which is harmless
                // because the model below looks at the stored bytes and not at the choice made
                // here.
                s.SetPixel(x, y, black ? 0 : static_cast<BYTE>(rng() % 2),
                           black ? 0 : static_cast<BYTE>(rng()), 0);
            }
        }
        std::vector<BYTE> colour = s.Colour();
        std::vector<BYTE> blackPage = s.Black();
        const LONG cs = BitmapStride(w, 24);
        const LONG bs = BitmapStride(w, 1);
        for (LONG y = 0; y < 5; ++y) {
            for (LONG x = 0; x < w; ++x) {
                BYTE* p = colour.data() + y * cs + x * 3;
                if (p[0] || p[1] || p[2]) {
                    continue;
                }
                blackPage[static_cast<size_t>(y * bs + x / 8)] &=
                    static_cast<BYTE>(~(0x80 >> (x % 8)));
                // The pixel to the left has already been replaced if it was black, so a run takes
                // the last colour before it, and a run from the row's start turns white
                // throughout. Black, black, A, black becomes white, white, A, A.
                for (int c = 0; c < 3; ++c) {
                    p[c] = x == 0 ? 255 : p[c - 3];
                }
            }
        }
        ExtractPureBlack(&s.Pdev()->ColourInfo, s.Colour().data(), &s.Pdev()->BlackInfo.Header,
                         s.Black().data());
        EXPECT_EQ(s.Colour(), colour) << "width " << w;
        EXPECT_EQ(s.Black(), blackPage) << "width " << w;
    }
}

// Line art and ordered dither write the pixel bits of every row, the last
// byte's unused bits 0, and leave the padding bytes as they were.
TEST(ModelConversions, LineArtAndOrderedDitherAgainstTheModel) {
    // Thresholds run from 0 to 63 and are indexed with x choosing the group of eight and y the
    // place in it. Pixel (1, 0) uses entry 8, which is 48, while (0, 1) uses entry 1, which is 32,
    // so swapping the axes changes the result.
    static const int kM[64] = {0,  32, 8,  40, 2,  34, 10, 42, 48, 16, 56, 24, 50, 18, 58, 26,
                               12, 44, 4,  36, 14, 46, 6,  38, 60, 28, 52, 20, 62, 30, 54, 22,
                               3,  35, 11, 43, 1,  33, 9,  41, 51, 19, 59, 27, 49, 17, 57, 25,
                               15, 47, 7,  39, 13, 45, 5,  37, 63, 31, 55, 23, 61, 29, 53, 21};
    for (bool ordered : {false, true}) {
        for (LONG w : {1, 5, 8, 13, 31, 33}) {
            const LONG h = 11;
            TestSide s(w, h);
            std::mt19937 rng(static_cast<unsigned>(w * 3 + ordered));
            for (LONG y = 0; y < h; ++y) {
                for (LONG x = 0; x < w; ++x) {
                    // A quarter of the pixels are white, a quarter are greys from 126 to 130
                    // around the line art limit, and the rest are random. With k at 3 the green
                    // value is drawn separately, so the channel weights matter; for a grey the
                    // weighted sum is the grey itself.
                    const auto k = static_cast<unsigned>(rng() % 4);
                    const BYTE g = k == 0   ? 255
                                   : k == 1 ? static_cast<BYTE>(126 + rng() % 5)
                                            : static_cast<BYTE>(rng());
                    s.SetPixel(x, y, g, k == 3 ? static_cast<BYTE>(rng()) : g, g);
                }
            }
            // Padding and unused bits start as a pattern, to see what is kept.
            std::fill(s.Black().begin(), s.Black().end(), 0x5A);
            std::vector<BYTE> expected = s.Black();
            const LONG bs = BitmapStride(w, 1);
            for (LONG y = 0; y < h; ++y) {
                // Just the bytes that hold pixels are cleared. At width 13 these are two, and the
                // low three bits of the second stay 0 because no pixel sets them; bytes beyond
                // keep 0x5A.
                for (LONG byte = 0; byte < (w + 7) / 8; ++byte) {
                    expected[static_cast<size_t>(y * bs + byte)] = 0;
                }
                for (LONG x = 0; x < w; ++x) {
                    const BYTE* p = s.Pixel(x, y);
                    const int lk = (30 * p[0] + 59 * p[1] + 11 * p[2]) / 100;
                    // Line art leaves 129 blank and prints 128. For the dither, lk / 4 reaches at
                    // most 63, which is not above the threshold 63 at x % 8 = 7, y % 8 = 0, so
                    // without the test for 255 white paper would get a dot there.
                    const bool none =
                        ordered ? (lk == 255 || lk / 4 > kM[8 * (x % 8) + y % 8]) : lk > 128;
                    if (none) {
                        expected[static_cast<size_t>(y * bs + x / 8)] |=
                            static_cast<BYTE>(0x80 >> (x % 8));
                    }
                }
            }
            const auto* ci = &s.Pdev()->ColourInfo;
            const auto* bi = &s.Pdev()->BlackInfo.Header;
            const BOOL ok = ordered
                                ? ConvertOrderedDither(ci, s.Colour().data(), bi, s.Black().data())
                                : ConvertLineArt(ci, s.Colour().data(), bi, s.Black().data());
            EXPECT_EQ(ok, 1);
            EXPECT_EQ(s.Black(), expected) << (ordered ? "ordered" : "line art") << " width " << w;
        }
    }
}

} // namespace
} // namespace zephra::test
