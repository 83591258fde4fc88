// The black-and-white test of bitmap sources, format by format and mode by
// mode, on small engine bitmaps and hand-made translations.
#include "render/core/black_routing.h"
#include "tests/render/core/hooks/card_page.h"

#include "platform/engine/objects.h"

#include <functional>
#include <random>

namespace zephra::test {
namespace {

using engine::ColourXlate;

constexpr LONG kCx = 9; // odd, so a 4-bit row ends in half a byte
constexpr LONG kCy = 6;

struct SourceCase {
    const char* name;
    ULONG format;
    FLONG fl;                                     // BMF_TOPDOWN or 0 (bottom-up)
    std::function<void(const TestBitmap&)> paint; // after the bitmap is filled with "white"
    std::function<ColourXlate()> xlate;
    DWORD detect;
    bool expected;
};
void PrintTo(const SourceCase& c, std::ostream* os) {
    *os << c.name;
}

// Fills a source with the white of its format: index 2 in the indexed
// tables used below, 0x7FFF, FF FF FF, 0x00FFFFFF.
void FillWhite(const TestBitmap& b, ULONG format) {
    for (LONG y = 0; y < kCy; ++y) {
        for (LONG x = 0; x < kCx; ++x) {
            switch (format) {
            case BMF_1BPP:
                b.Set1(x, y, 1);
                break;
            case BMF_4BPP:
                b.Set4(x, y, 2);
                break;
            case BMF_8BPP:
                b.Set8(x, y, 2);
                break;
            case BMF_16BPP:
                b.Set16(x, y, 0x7FFF);
                break;
            case BMF_24BPP:
                b.Set24(x, y, kWhiteBgr);
                break;
            case BMF_32BPP:
                b.Set32(x, y, 0x00FFFFFF);
                break;
            }
        }
    }
}

// Index 0 red, 1 black, 2 white.
ColourXlate IndexedTable() {
    return ColourXlate::Table({kRed, 0x000000, kWhite});
}
ColourXlate Trivial() {
    return ColourXlate::Trivial();
}
auto Nothing = [](const TestBitmap&) {};

// The sampled scan looks at pixel x of the row the line from the top-left
// corner has reached; with 9 columns and 6 rows the row after column x is
// the number of times the accumulator (x+1)*6 has passed 9 so far.
LONG SampledRow(LONG x) {
    LONG acc = 0, y = 0;
    for (LONG i = 0; i <= x; ++i) {
        acc += kCy;
        if (acc > kCx) {
            acc -= kCx;
            ++y;
        }
    }
    return y;
}

const SourceCase kCases[] = {
    // 1 bit per pixel: the table decides, not the pixels nor the mode.
    {"mono_black_white", BMF_1BPP, BMF_TOPDOWN, Nothing,
     [] {
         return ColourXlate::Table({0x000000, kWhite});
     },
     1, true},
    {"mono_white_black", BMF_1BPP, BMF_TOPDOWN, Nothing,
     [] {
         return ColourXlate::Table({kWhite, 0x000000});
     },
     0, true},
    {"mono_black_red", BMF_1BPP, BMF_TOPDOWN, Nothing,
     [] {
         return ColourXlate::Table({0x000000, kRed});
     },
     1, false},
    {"mono_one_entry", BMF_1BPP, BMF_TOPDOWN, Nothing,
     [] { return ColourXlate::Table({0x000000}); }, 1, false},
    {"mono_no_table", BMF_1BPP, BMF_TOPDOWN, Nothing, Trivial, 1, false},
    {"mono_vector_on_request", BMF_1BPP, BMF_TOPDOWN, Nothing,
     [] {
         ColourXlate x = ColourXlate::Table({kWhite, 0x000000});
         x.HideTable();
         return x;
     },
     1, true},
    {"to_mono_any_pixels", BMF_24BPP, BMF_TOPDOWN,
     [](const TestBitmap& b) { b.Set24(3, 3, kRedBgr); },
     [] { return ColourXlate::Types(PAL_BGR, PAL_BGR, XO_TO_MONO); }, 0, true},

    // 4 bits per pixel.
    {"4bpp_black_white", BMF_4BPP, BMF_TOPDOWN, [](const TestBitmap& b) { b.Set4(4, 2, 1); },
     IndexedTable, 1, true},
    {"4bpp_red_pixel", BMF_4BPP, BMF_TOPDOWN, [](const TestBitmap& b) { b.Set4(4, 2, 0); },
     IndexedTable, 1, false},
    {"4bpp_red_in_last_odd_column", BMF_4BPP, BMF_TOPDOWN,
     [](const TestBitmap& b) { b.Set4(kCx - 1, 5, 0); }, IndexedTable, 1, false},
    {"4bpp_table_without_white", BMF_4BPP, BMF_TOPDOWN, Nothing,
     [] {
         return ColourXlate::Table({kRed, 0x000000, kBlue});
     },
     1, false},
    {"4bpp_mode_off", BMF_4BPP, BMF_TOPDOWN, Nothing, IndexedTable, 0, false},
    // A sampled 4-bit pixel is tested with the other pixel of its byte:
    // column 0 is sampled on row 0, column 1 only on row 1, so the red
    // pixel (1, 0) is seen only through the byte it shares with (0, 0).
    {"4bpp_sampled_byte_holds_red_neighbour", BMF_4BPP, BMF_TOPDOWN,
     [](const TestBitmap& b) { b.Set4(1, SampledRow(0), 0); }, IndexedTable, 2, false},
    // The last column (8) is sampled on row 5; the other half of its byte
    // is row padding, red here, and is not a pixel.
    {"4bpp_sampled_ignores_row_padding", BMF_4BPP, BMF_TOPDOWN,
     [](const TestBitmap& b) { b.Set4(kCx, SampledRow(kCx - 1), 0); }, IndexedTable, 2, true},
    {"4bpp_full_scan_ignores_row_padding", BMF_4BPP, BMF_TOPDOWN,
     [](const TestBitmap& b) {
         for (LONG y = 0; y < kCy; ++y) {
             b.Set4(kCx, y, 0);
         }
     },
     IndexedTable, 1, true},

    // 8 bits per pixel.
    {"8bpp_black_white", BMF_8BPP, BMF_TOPDOWN, [](const TestBitmap& b) { b.Set8(0, 0, 1); },
     IndexedTable, 1, true},
    {"8bpp_index_beyond_table", BMF_8BPP, BMF_TOPDOWN, [](const TestBitmap& b) { b.Set8(8, 5, 7); },
     IndexedTable, 1, false},
    {"8bpp_no_table", BMF_8BPP, BMF_TOPDOWN, Nothing, Trivial, 1, false},

    // 16 bits per pixel: 0x0000, 0x7FFF and 0xFFFF only.
    {"16bpp_black_and_both_whites", BMF_16BPP, BMF_TOPDOWN,
     [](const TestBitmap& b) {
         b.Set16(1, 1, 0x0000);
         b.Set16(2, 1, 0xFFFF);
     },
     Trivial, 1, true},
    {"16bpp_almost_white", BMF_16BPP, BMF_TOPDOWN,
     [](const TestBitmap& b) { b.Set16(5, 4, 0x7FFE); }, Trivial, 1, false},
    {"16bpp_mode_off", BMF_16BPP, BMF_TOPDOWN, Nothing, Trivial, 0, false},
    {"16bpp_mode_high_bits_ignored", BMF_16BPP, BMF_TOPDOWN, Nothing, Trivial, 0x10001, true},

    // 24 bits per pixel.
    {"24bpp_black_white", BMF_24BPP, BMF_TOPDOWN,
     [](const TestBitmap& b) { b.Set24(0, 5, kBlackBgr); }, Trivial, 1, true},
    {"24bpp_near_black", BMF_24BPP, BMF_TOPDOWN,
     [](const TestBitmap& b) {
         b.Set24(7, 5, Bgr{1, 0, 0});
     },
     Trivial, 1, false},
    {"24bpp_bottom_up_colour_in_last_row", BMF_24BPP, 0,
     [](const TestBitmap& b) { b.Set24(8, kCy - 1, kBlueBgr); }, Trivial, 1, false},

    // 32 bits per pixel: the top byte counts.
    {"32bpp_black_white", BMF_32BPP, BMF_TOPDOWN, [](const TestBitmap& b) { b.Set32(2, 2, 0); },
     Trivial, 1, true},
    {"32bpp_white_with_top_byte", BMF_32BPP, BMF_TOPDOWN,
     [](const TestBitmap& b) { b.Set32(2, 2, 0xFFFFFFFF); }, Trivial, 1, false},

    // Mode 2 samples one pixel per column along the diagonal.
    {"sampled_colour_off_the_line", BMF_24BPP, BMF_TOPDOWN,
     [](const TestBitmap& b) { b.Set24(4, SampledRow(4) == 0 ? 5 : 0, kRedBgr); }, Trivial, 2,
     true},
    {"full_scan_finds_it", BMF_24BPP, BMF_TOPDOWN,
     [](const TestBitmap& b) { b.Set24(4, SampledRow(4) == 0 ? 5 : 0, kRedBgr); }, Trivial, 1,
     false},
    {"sampled_colour_on_the_line", BMF_24BPP, BMF_TOPDOWN,
     [](const TestBitmap& b) { b.Set24(6, SampledRow(6), kRedBgr); }, Trivial, 2, false},
    {"unknown_mode", BMF_24BPP, BMF_TOPDOWN, Nothing, Trivial, 3, false},
};

class BlackWhiteSourceTable : public ::testing::TestWithParam<SourceCase> {};

TEST_P(BlackWhiteSourceTable, Answers) {
    const SourceCase& c = GetParam();
    TestBitmap source(kCx, kCy, c.format, c.fl);
    ASSERT_NE(source.Obj(), nullptr);
    FillWhite(source, c.format);
    c.paint(source);
    ColourXlate xlate = c.xlate();
    const BOOL got = IsBlackWhiteSource(source.Obj(), xlate.Get(), c.detect);
    EXPECT_EQ(got != 0, c.expected)
        << c.name << ": black-and-white answer, got " << got << ", expected " << c.expected;
}

INSTANTIATE_TEST_SUITE_P(Formats, BlackWhiteSourceTable, ::testing::ValuesIn(kCases), CaseName());

TEST(BlackWhiteSource, WithoutSourceTranslationOrBitsTheAnswerIsNo) {
    TestBitmap source(kCx, kCy, BMF_24BPP);
    FillWhite(source, BMF_24BPP);
    ColourXlate xlate = ColourXlate::Trivial();
    EXPECT_FALSE(IsBlackWhiteSource(nullptr, xlate.Get(), 1));
    EXPECT_FALSE(IsBlackWhiteSource(source.Obj(), nullptr, 1));
    // A surface the driver cannot read (no bits) is not line art.
    SURFOBJ bare = *source.Obj();
    bare.pvBits = nullptr;
    EXPECT_FALSE(IsBlackWhiteSource(&bare, xlate.Get(), 1));
}

// The full scan of a 24-bit source looks at eight pixels at a time: on
// random widths (every remainder of 8), mostly black-and-white pictures
// with one odd byte somewhere or none, its answer is the pixel-by-pixel
// one. The odd bytes are the near misses a word test could let through:
// one channel off, a grey of equal channels, a byte with one bit wrong.
TEST(BlackWhiteSource, TheFullScanOf24BitRowsAgreesWithEveryPixel) {
    std::mt19937 rng(24);
    const BYTE odd[] = {0x00, 0xFF, 0x7F, 0x80, 0xFE, 0x01, 0xEF, 0x10};
    int lineArt = 0;
    for (int round = 0; round < 3000; ++round) {
        const LONG cx = 1 + static_cast<LONG>(rng() % 40);
        const LONG cy = 1 + static_cast<LONG>(rng() % 3);
        TestBitmap source(cx, cy, BMF_24BPP, rng() % 2 != 0 ? BMF_TOPDOWN : 0);
        ASSERT_NE(source.Obj(), nullptr);
        for (LONG y = 0; y < cy; ++y) {
            for (LONG x = 0; x < cx; ++x) {
                source.Set24(x, y, rng() % 2 != 0 ? kWhiteBgr : kBlackBgr);
            }
        }
        if (rng() % 4 != 0) {
            const LONG x = static_cast<LONG>(rng() % static_cast<unsigned>(cx));
            const LONG y = static_cast<LONG>(rng() % static_cast<unsigned>(cy));
            BYTE* p = source.Row(y) + 3 * x;
            if (rng() % 3 == 0) {
                std::memset(p, odd[rng() % std::size(odd)], 3); // a grey, or black or white
            } else {
                p[rng() % 3] = odd[rng() % std::size(odd)];
            }
        }
        bool expected = true;
        for (LONG y = 0; y < cy; ++y) {
            for (LONG x = 0; x < cx; ++x) {
                const BYTE* p = source.Row(y) + 3 * x;
                const bool black = p[0] == 0 && p[1] == 0 && p[2] == 0;
                const bool white = p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF;
                expected = expected && (black || white);
            }
        }
        lineArt += expected ? 1 : 0;
        ColourXlate xlate = ColourXlate::Trivial();
        ASSERT_EQ(IsBlackWhiteSource(source.Obj(), xlate.Get(), 1) != 0, expected)
            << "round " << round << ", " << cx << " x " << cy;
    }
    EXPECT_GT(lineArt, 500) << "both answers are exercised";
    EXPECT_LT(lineArt, 2500);
}

} // namespace
} // namespace zephra::test
