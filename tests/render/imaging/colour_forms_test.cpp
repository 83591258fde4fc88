// The vector forms of the colour steps against their portable forms and
// plain models, byte for byte: the channel tables (in place and between
// views), colour matching, and the quarter turn of both pages. Widths run
// across the vector widths (16 pixels, 64 bytes) and their remainders.
#include "common/simd.h"
#include "tests/render/imaging/imaging_fixture.h"
#include "tests/render/imaging/model/reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

namespace zephra::test {
namespace {

bool HasVectorForm() {
    UsePortableImaging(FALSE);
    return ImagingSimd().Avx512;
}

// Runs the step once in the portable form and, where the processor has
// it, once in the vector form, each on its own copy.
template <typename Step>
void BothForms(std::vector<BYTE>& portable, std::vector<BYTE>& vector, Step step) {
    UsePortableImaging(TRUE);
    step(portable);
    UsePortableImaging(FALSE);
    step(vector);
}

void Randomise(std::vector<BYTE>& bytes, std::mt19937& rng) {
    for (BYTE& b : bytes) {
        b = static_cast<BYTE>(rng());
    }
}

void* HeapAllocate(ULONG bytes) {
    return std::calloc(1, bytes);
}
void HeapRelease(void* block) {
    std::free(block);
}
const ScratchMemory kHeap = {HeapAllocate, HeapRelease};

struct Tables {
    BYTE T[3][256]; // red, green, blue
};

// Bytes [left, left + count) of each of the rows, at depth bpp, through the
// tables as the rule says: blue, green, red by place, an 8-bit row by red.
void ModelTables(std::vector<BYTE>& bits, LONG stride, LONG rows, LONG left, LONG count, WORD bpp,
                 const Tables& t) {
    const LONG px = bpp / 8;
    for (LONG y = 0; y < rows; ++y) {
        BYTE* row = bits.data() + y * stride + left * px;
        for (LONG i = 0; i < count * px; ++i) {
            const BYTE* table = bpp == 8 ? t.T[0] : t.T[2 - i % 3];
            row[i] = table[row[i]];
        }
    }
}

TEST(ColourForms, ChannelTablesInPlace) {
    const bool vector = HasVectorForm();
    std::mt19937 rng(3);
    for (WORD bpp : {WORD{24}, WORD{8}}) {
        for (LONG w : {1, 2, 3, 21, 22, 63, 64, 65, 85, 127, 128, 129, 200}) {
            for (LONG left : {0, 1, 5}) {
                if (left >= w) {
                    continue;
                }
                const LONG h = 3;
                const BITMAPINFOHEADER info = BitmapHeader(w, h, bpp);
                const LONG stride = BitmapStride(w, bpp);
                std::vector<BYTE> page(static_cast<size_t>(stride * h));
                Randomise(page, rng);
                Tables t;
                for (auto& table : t.T) {
                    for (BYTE& b : table) {
                        b = static_cast<BYTE>(rng());
                    }
                }
                std::vector<BYTE> expected = page;
                ModelTables(expected, stride, h, left, w - left, bpp, t);
                std::vector<BYTE> portable = page;
                std::vector<BYTE> fast = page;
                BothForms(portable, fast, [&](std::vector<BYTE>& bits) {
                    BitmapView view;
                    MakeWholeBitmapView(&info, bits.data(), &view);
                    view.Left = left;
                    EXPECT_EQ(ApplyChannelTablesInPlace(t.T[0], t.T[1], t.T[2], &view), kTablesOk);
                });
                EXPECT_EQ(portable, expected) << bpp << " bits, " << w << " from " << left;
                if (vector) {
                    EXPECT_EQ(fast, expected) << bpp << " bits, " << w << " from " << left;
                }
            }
        }
    }
    if (!vector) {
        GTEST_SKIP() << "no AVX-512 VBMI: only the portable form was checked";
    }
}

// Two views of one bitmap a row apart, overlapping at an offset: each row
// is read whole before it is written, as through a row buffer.
TEST(ColourForms, ChannelTablesBetweenOverlappingViews) {
    const bool vector = HasVectorForm();
    std::mt19937 rng(4);
    for (LONG w : {7, 64, 70}) {
        const LONG h = 5;
        const BITMAPINFOHEADER info = BitmapHeader(w, h, 24);
        const LONG stride = BitmapStride(w, 24);
        std::vector<BYTE> page(static_cast<size_t>(stride * h));
        Randomise(page, rng);
        Tables t;
        for (auto& table : t.T) {
            for (int i = 0; i < 256; ++i) {
                table[i] = static_cast<BYTE>(rng());
            }
        }
        // Source pixels 0..w-3 of view rows 0..3 into pixels 2..w-1 of the
        // same rows: the plain rule, a row at a time from a copy.
        std::vector<BYTE> expected = page;
        for (LONG r = 0; r < h - 1; ++r) {
            BYTE* row = expected.data() + (h - 1 - r) * stride;
            std::vector<BYTE> copy(row, row + (w - 2) * 3);
            for (size_t i = 0; i < copy.size(); ++i) {
                row[6 + i] = t.T[2 - i % 3][copy[i]];
            }
        }
        std::vector<BYTE> portable = page;
        std::vector<BYTE> fast = page;
        BothForms(portable, fast, [&](std::vector<BYTE>& bits) {
            BitmapView from;
            BitmapView to;
            MakeWholeBitmapView(&info, bits.data(), &from);
            to = from;
            from.Right = w - 3;
            from.Bottom = h - 2;
            to.Left = 2;
            EXPECT_EQ(ApplyChannelTables(t.T[0], t.T[1], t.T[2], &from, &to, &kHeap), kTablesOk);
        });
        EXPECT_EQ(portable, expected) << w;
        if (vector) {
            EXPECT_EQ(fast, expected) << w;
        }
    }
    if (!vector) {
        GTEST_SKIP() << "no AVX-512 VBMI: only the portable form was checked";
    }
}

const LONG kDefaultMatrix[9] = {-80, 0, 0, 144, 0, 0, 0, 112, 0};

// Matrices at the ends of what the single-precision form of matching takes
// (entries up to 2^14, a bound on its error under 1/256) and just beyond,
// where the double form does the work: the widest single entry, the widest
// alternating matrix, each pushed one step further, and the ends of the
// entries' type (the settings check no range).
const LONG kMatchingLimits[][9] = {
    {16384, 0, 0, 0, 0, 0, 0, 0, 0},
    {-16384, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 16384},
    {459, -459, 459, -459, 459, -459, 459, -459, 459},
    {16385, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, -16385, 0},
    {460, -460, 460, -460, 460, -460, 460, -460, 460},
    {-0x7FFFFFFF - 1, 0, 0, 0, 0x7FFFFFFF, 0, 0, 0, -0x7FFFFFFF - 1},
};

// The page through colour matching in both forms, against the rule
// applied to each pixel; the vector form only where the processor has it.
testing::AssertionResult MatchesTheRule(const LONG m[9], const BITMAPINFOHEADER& info,
                                        const std::vector<BYTE>& page, bool vector) {
    const LONG stride = BitmapStride(info.biWidth, 24);
    std::vector<BYTE> expected = page;
    for (LONG y = 0; y < info.biHeight; ++y) {
        for (LONG x = 0; x < info.biWidth; ++x) {
            model::ModelMatchPixel(m, expected.data() + y * stride + x * 3);
        }
    }
    std::vector<BYTE> portable = page;
    std::vector<BYTE> fast = page;
    BothForms(portable, fast,
              [&](std::vector<BYTE>& bits) { ApplyColourMatrix(m, &info, bits.data()); });
    if (portable != expected) {
        return testing::AssertionFailure() << "the portable form differs from the rule";
    }
    if (vector && fast != expected) {
        return testing::AssertionFailure() << "the vector form differs from the rule";
    }
    return testing::AssertionSuccess();
}

// Colour matching: rows of runs of one colour (the vector form's shortcut)
// broken at every place of a 16-pixel group, noise, the ends and the grey
// axis, under matrices with negative, large and extreme entries.
TEST(ColourForms, ColourMatchingOnEdgesAndRuns) {
    const bool vector = HasVectorForm();
    std::mt19937 rng(5);
    const LONG matrices[][9] = {
        {-80, 0, 0, 144, 0, 0, 0, 112, 0},
        {400, -400, 399, -1, 0, 1, -399, 250, -250},
        {10000, -10000, 10000, -10000, 10000, -10000, 10000, -10000, 10000},
        {0x7FFFFFFF, -0x7FFFFFFF, 1, 0, 0x7FFFFFFF, -0x7FFFFFFF, -1, 0, 0x7FFFFFFF},
        {-255, -255, -255, -255, -255, -255, -255, -255, -255},
    };
    std::vector<const LONG*> all;
    for (const auto& m : matrices) {
        all.push_back(m);
    }
    for (const auto& m : kMatchingLimits) {
        all.push_back(m);
    }
    const BYTE edges[] = {0, 1, 2, 84, 85, 127, 128, 170, 171, 253, 254, 255};
    for (const LONG* m : all) {
        for (LONG w : {1, 15, 16, 17, 31, 33, 48, 50}) {
            const LONG h = 24;
            TestSide side(w, h);
            for (LONG y = 0; y < h; ++y) {
                const BYTE run[3] = {edges[rng() % 12], edges[rng() % 12], edges[rng() % 12]};
                for (LONG x = 0; x < w; ++x) {
                    if (y % 4 == 0) {
                        side.SetPixel(x, y, run[0], run[1], run[2]); // a whole row of one colour
                    } else if (y % 4 == 1) {
                        const BYTE v = edges[rng() % 12];
                        side.SetPixel(x, y, v, v, v); // grey
                    } else if (y % 4 == 2 && x != y % w) {
                        side.SetPixel(x, y, run[0], run[1], run[2]); // a run broken once
                    } else {
                        side.SetPixel(x, y, static_cast<BYTE>(rng()), static_cast<BYTE>(rng()),
                                      static_cast<BYTE>(rng()));
                    }
                }
            }
            ASSERT_TRUE(MatchesTheRule(m, side.Pdev()->ColourInfo, side.Colour(), vector))
                << "width " << w << " matrix " << m[0];
        }
    }
    if (!vector) {
        GTEST_SKIP() << "no AVX-512 VBMI: only the portable form was checked";
    }
}

// A dense lattice of the colour cube (every fifth level of each channel and
// the levels either side of the ends and the middle) in one page, against
// the rule.
TEST(ColourForms, ColourMatchingOverTheCube) {
    const bool vector = HasVectorForm();
    std::vector<BYTE> levels;
    for (int v = 0; v < 256; v += 5) {
        levels.push_back(static_cast<BYTE>(v));
    }
    for (int v : {1, 2, 126, 127, 128, 129, 253, 254}) {
        levels.push_back(static_cast<BYTE>(v));
    }
    const LONG w = static_cast<LONG>(levels.size() * levels.size());
    const LONG h = static_cast<LONG>(levels.size());
    const BITMAPINFOHEADER info = BitmapHeader(w, h, 24);
    const LONG stride = BitmapStride(w, 24);
    std::vector<BYTE> page(static_cast<size_t>(stride * h));
    for (LONG y = 0; y < h; ++y) {
        for (LONG x = 0; x < w; ++x) {
            BYTE* p = page.data() + y * stride + x * 3;
            p[0] = levels[static_cast<size_t>(x) % levels.size()];
            p[1] = levels[static_cast<size_t>(x) / levels.size()];
            p[2] = levels[static_cast<size_t>(y)];
        }
    }
    // The default matrix and random ones of growing scale, where the
    // rounding of each step decides more of the truncated results.
    std::mt19937 rng(7);
    for (const LONG scale : {0, 200, 400, 5000, 100000, 0x7FFFFFFF}) {
        LONG matrix[9] = {-80, 0, 0, 144, 0, 0, 0, 112, 0};
        if (scale != 0) {
            for (LONG& v : matrix) {
                v = static_cast<LONG>(static_cast<long long>(rng() % (2ull * scale + 1)) - scale);
            }
        }
        EXPECT_TRUE(MatchesTheRule(matrix, info, page, vector)) << "scale " << scale;
    }
    for (const auto& m : kMatchingLimits) {
        EXPECT_TRUE(MatchesTheRule(m, info, page, vector)) << "matrix " << m[0] << ", " << m[8];
    }
    if (!vector) {
        GTEST_SKIP() << "no AVX-512 VBMI: only the portable form was checked";
    }
}

// Every one of the 2^24 colours under the default matrix, a wide one, and
// the widest two the single-precision form takes, a page of 256 x 256
// (green by blue) per red level.
TEST(ColourForms, ColourMatchingEveryColour) {
    const bool vector = HasVectorForm();
    const BITMAPINFOHEADER info = BitmapHeader(256, 256, 24);
    const LONG stride = BitmapStride(256, 24);
    const LONG matrices[][9] = {{-80, 0, 0, 144, 0, 0, 0, 112, 0},
                                {397, -211, 5000, -4999, 1, 250, -3, -388, 77}};
    const LONG* all[] = {matrices[0], matrices[1], kMatchingLimits[0], kMatchingLimits[3]};
    for (const LONG* m : all) {
        for (int red = 0; red < 256; ++red) {
            std::vector<BYTE> page(static_cast<size_t>(stride) * 256);
            for (LONG y = 0; y < 256; ++y) {
                for (LONG x = 0; x < 256; ++x) {
                    BYTE* p = page.data() + y * stride + x * 3;
                    p[0] = static_cast<BYTE>(x);
                    p[1] = static_cast<BYTE>(y);
                    p[2] = static_cast<BYTE>(red);
                }
            }
            ASSERT_TRUE(MatchesTheRule(m, info, page, vector))
                << "red " << red << " matrix " << m[0];
        }
    }
    if (!vector) {
        GTEST_SKIP() << "no AVX-512 VBMI: only the portable form was checked";
    }
}

// Pages of one pixel, one row or one column, where every access of a group
// meets the end of the bitmap, under the default matrix and the limits.
TEST(ColourForms, ColourMatchingOnThinPages) {
    const bool vector = HasVectorForm();
    std::mt19937 rng(8);
    const LONG sizes[][2] = {{1, 1}, {1, 9}, {9, 1}, {17, 1}, {1, 17}, {33, 2}};
    std::vector<const LONG*> matrices = {kDefaultMatrix};
    for (const auto& m : kMatchingLimits) {
        matrices.push_back(m);
    }
    for (const LONG* m : matrices) {
        for (const auto& size : sizes) {
            const BITMAPINFOHEADER info = BitmapHeader(size[0], size[1], 24);
            for (int i = 0; i < 200; ++i) {
                std::vector<BYTE> page(info.biSizeImage);
                Randomise(page, rng);
                ASSERT_TRUE(MatchesTheRule(m, info, page, vector))
                    << size[0] << "x" << size[1] << " matrix " << m[0] << ", " << m[8];
            }
        }
    }
    if (!vector) {
        GTEST_SKIP() << "no AVX-512 VBMI: only the portable form was checked";
    }
}

// The quarter turn of both pages: the square (row r, pixel c) is the old
// (row c, pixel w - 1 - r); the colour page is white elsewhere, padding
// included; the black page's square rows are the transposed page's rows in
// whole words, white beyond its pixels, and white elsewhere.
TEST(ColourForms, QuarterTurnOfBothPages) {
    const bool vector = HasVectorForm();
    const bool gfni = ImagingSimd().Gfni;
    std::mt19937 rng(6);
    const LONG sizes[][2] = {{1, 1},    {1, 5},   {5, 1},    {8, 8},    {16, 16},  {17, 33},
                             {33, 17},  {40, 23}, {23, 40},  {64, 64},  {65, 3},   {100, 37},
                             {37, 100}, {70, 70}, {130, 66}, {66, 130}, {200, 31}, {31, 200}};
    for (const auto& size : sizes) {
        const LONG w = size[0], h = size[1];
        const LONG m = std::min(w, h);
        const BITMAPINFOHEADER colourInfo = BitmapHeader(w, h, 24);
        const BITMAPINFOHEADER blackInfo = BitmapHeader(w, h, 1);
        const LONG cs = BitmapStride(w, 24), bs = BitmapStride(w, 1);
        std::vector<BYTE> colour(static_cast<size_t>(cs * h));
        std::vector<BYTE> black(static_cast<size_t>(bs * h));
        Randomise(colour, rng);
        Randomise(black, rng);
        std::vector<BYTE> expectColour(colour.size(), 0xFF);
        std::vector<BYTE> expectBlack(black.size(), 0xFF);
        const LONG words = (m + 31) / 32 * 32;
        for (LONG r = 0; r < m; ++r) {
            for (LONG c = 0; c < m; ++c) {
                std::memcpy(expectColour.data() + r * cs + c * 3,
                            colour.data() + c * cs + (w - 1 - r) * 3, 3);
            }
            for (LONG c = 0; c < std::min(words, h); ++c) {
                const LONG x = w - 1 - r;
                if ((black[static_cast<size_t>(c * bs + x / 8)] & (0x80 >> (x % 8))) == 0) {
                    expectBlack[static_cast<size_t>(r * bs + c / 8)] &=
                        static_cast<BYTE>(~(0x80 >> (c % 8)));
                }
            }
        }
        std::vector<BYTE> portable = colour;
        std::vector<BYTE> fast = colour;
        BothForms(portable, fast,
                  [&](std::vector<BYTE>& bits) { TurnColourPageSquare(&colourInfo, bits.data()); });
        EXPECT_EQ(portable, expectColour) << w << "x" << h;
        if (vector) {
            EXPECT_EQ(fast, expectColour) << w << "x" << h;
        }
        std::vector<BYTE> portableBlack = black;
        std::vector<BYTE> fastBlack = black;
        BothForms(portableBlack, fastBlack,
                  [&](std::vector<BYTE>& bits) { TurnBlackPageSquare(&blackInfo, bits.data()); });
        EXPECT_EQ(portableBlack, expectBlack) << w << "x" << h;
        if (gfni) {
            EXPECT_EQ(fastBlack, expectBlack) << w << "x" << h;
        }
    }
    if (!vector || !gfni) {
        GTEST_SKIP() << "no AVX-512 VBMI or GFNI: the portable forms were checked";
    }
}

} // namespace
} // namespace zephra::test
