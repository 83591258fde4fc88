// Turning and colour steps against models written from their rules: the
// 180-degree turn of the black page for every width of a byte, the
// transposed bitmap at each bit depth, the quarter turn of a portrait
// page, colour matching with other matrices, and the two table builds over
// the whole setting range.
#include "render/device/pool.h"
#include "tests/render/imaging/imaging_fixture.h"
#include "tests/render/imaging/model/reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace zephra::test {
namespace {

// Reads one pixel at its storage position: a 24-bit pixel comes back with its first byte lowest, a
// smaller one as its raw index or bit. It handles depths that divide 8, so a pixel never straddles
// two bytes.
DWORD PixelOf(const BYTE* bits, LONG stride, LONG x, LONG y, int bpp) {
    const BYTE* row = bits + y * stride;
    if (bpp == 24) {
        return row[x * 3] | (row[x * 3 + 1] << 8) | (static_cast<DWORD>(row[x * 3 + 2]) << 16);
    }
    const LONG bit = x * bpp;
    // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 gives bit 12, so byte 1 and
    // shift 0, the low half; x = 2 gives shift 4, the high half.
    return (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
}

TEST(ModelRotateBlack180, EveryWidthAndHeight) {
    for (LONG w = 1; w <= 41; ++w) {
        // An odd height has a middle row that is turned onto itself, while the other rows change
        // places in pairs; height 1 is that middle row alone.
        for (LONG h : {1, 2, 3, 6}) {
            const BITMAPINFOHEADER info = BitmapHeader(w, h, 1);
            const LONG stride = BitmapStride(w, 1);
            std::vector<BYTE> bits(static_cast<size_t>(stride * h));
            std::mt19937 rng(static_cast<unsigned>(w * 7 + h));
            for (BYTE& b : bits) {
                // Padding bits are random too, so padding that slips into a row's pixels shows up
                // as a mismatch.
                b = static_cast<BYTE>(rng());
            }
            // The turn works in place, so the comparison needs a copy taken before it.
            const std::vector<BYTE> old = bits;
            RotateBlack180(&info, bits.data());
            for (LONG y = 0; y < h; ++y) {
                for (LONG x = 0; x < w; ++x) {
                    ASSERT_EQ(PixelOf(bits.data(), stride, x, y, 1),
                              PixelOf(old.data(), stride, w - 1 - x, h - 1 - y, 1))
                        << "width " << w << " height " << h << " at " << x << "," << y;
                }
            }
        }
    }
}

// The result is one block: a 40-byte header, the colour table, then w rows of h pixels. Each part
// is checked at an offset worked out here, independently of TransposedBits.
TEST(ModelTransposeBitmap, EachDepthAgainstTheMapping) {
    for (WORD bpp : {WORD{1}, WORD{4}, WORD{8}, WORD{24}}) {
        for (LONG w : {1, 3, 9, 17, 32, 33}) {
            for (LONG h : {1, 2, 7, 8, 33}) {
                const BITMAPINFOHEADER info = BitmapHeader(w, h, bpp);
                const LONG stride = BitmapStride(w, bpp);
                std::vector<BYTE> bits(static_cast<size_t>(stride * h));
                std::mt19937 rng(static_cast<unsigned>(w * 100 + h + bpp));
                for (BYTE& b : bits) {
                    b = static_cast<BYTE>(rng());
                }
                BITMAPINFOHEADER* t = TransposeBitmap(&info, bits.data());
                ASSERT_NE(t, nullptr);
                EXPECT_EQ(t->biSize, 40u);
                EXPECT_EQ(t->biWidth, h);
                EXPECT_EQ(t->biHeight, w);
                EXPECT_EQ(t->biPlanes, 1);
                EXPECT_EQ(t->biBitCount, bpp);
                EXPECT_EQ(t->biSizeImage, 0u);
                EXPECT_EQ(t->biClrUsed, 0u);
                // Four bytes for each of 2^bpp colours: 8 bytes at 1 bit, 64 at 4 bits, 1024 at 8
                // bits. A 24-bit bitmap has no table, so its pixels follow the header directly.
                const size_t table = bpp == 24 ? 0 : (size_t{4} << bpp);
                const BYTE* colours = reinterpret_cast<const BYTE*>(t) + 40;
                for (size_t i = 0; i < table; ++i) {
                    ASSERT_EQ(colours[i], 0) << "colour table zero-filled";
                }
                const BYTE* out = colours + table;
                ASSERT_EQ(out, TransposedBits(t));
                const LONG outStride = BitmapStride(h, bpp);
                for (LONG r = 0; r < w; ++r) {
                    for (LONG c = 0; c < h; ++c) {
                        // In storage order this is a quarter turn, not a plain swap of axes: the
                        // last source column becomes the first row. With w = 3, output row 0
                        // column 0 is source column 2, row 0.
                        ASSERT_EQ(PixelOf(out, outStride, c, r, bpp),
                                  PixelOf(bits.data(), stride, w - 1 - r, c, bpp))
                            << bpp << " bits, " << w << "x" << h << " at row " << r;
                    }
                    // Beyond its pixels a row is zero, padding included.
                    const LONG used = h * bpp;
                    // With h = 33 at 1 bit the row takes 8 bytes, so bits 33 to 63 are checked.
                    // The source padding is random, so these zeros cannot have been copied from
                    // it.
                    for (LONG bit = used; bit < outStride * 8; ++bit) {
                        ASSERT_EQ((out[r * outStride + bit / 8] >> (7 - bit % 8)) & 1, 0)
                            << bpp << " bits, " << w << "x" << h << " row " << r << " bit " << bit;
                    }
                }
                // The returned block belongs to the caller and goes back to the pool after each
                // size.
                PoolFree(t);
            }
        }
    }
}

// A portrait page (width below height) turned for a landscape back: the
// top-left width x width square shows the turned image, the rest white.
TEST(ModelQuarterTurn, PortraitPageSquare) {
    // None of these widths fills whole bytes in the black page, and each leaves one padding byte
    // in a 24-bit row (5 x 3 = 15, stored as 16).
    for (LONG w : {5, 9, 13}) {
        const LONG h = 21;
        TestSide s(w, h, DMORIENT_PORTRAIT);
        std::mt19937 rng(static_cast<unsigned>(w));
        for (LONG y = 0; y < h; ++y) {
            for (LONG x = 0; x < w; ++x) {
                s.SetPixel(x, y, static_cast<BYTE>(rng()), static_cast<BYTE>(rng()),
                           static_cast<BYTE>(rng()));
                s.SetResin(x, y, rng() % 2 == 0);
            }
        }
        // Both turns overwrite the page's own buffers, so the old colour and black bytes are
        // copied first.
        const std::vector<BYTE> colour = s.Colour();
        std::vector<BYTE> blackBefore = s.Black();
        TurnColourPageSquare(&s.Pdev()->ColourInfo, s.Colour().data());
        TurnBlackPageSquare(&s.Pdev()->BlackInfo.Header, s.Black().data());
        const LONG cs = BitmapStride(w, 24);
        const LONG bs = BitmapStride(w, 1);
        for (LONG y = 0; y < h; ++y) {
            for (LONG x = 0; x < w; ++x) {
                const BYTE* got = s.Pixel(x, y);
                // Only old rows 0 to w - 1 survive, since the old row is x. With w = 5, the pixel
                // at x = 1, y = 0 comes from old row 1, column 4.
                if (y < w) {
                    // Turned (row y, column x) = old (row x, column w - 1 - y).
                    const BYTE* want = colour.data() + x * cs + (w - 1 - y) * 3;
                    ASSERT_EQ(std::memcmp(got, want, 3), 0) << w << ": " << x << "," << y;
                    // A clear bit means resin. With w = 13 and y = 0 the old column is 12: byte 1
                    // of the row, mask 0x08.
                    const bool resin = (blackBefore[static_cast<size_t>(x * bs + (w - 1 - y) / 8)] &
                                        (0x80 >> ((w - 1 - y) % 8))) == 0;
                    ASSERT_EQ(s.Resin(x, y), resin) << w << ": " << x << "," << y;
                } else {
                    ASSERT_TRUE(got[0] == 255 && got[1] == 255 && got[2] == 255)
                        << w << ": " << x << "," << y;
                    ASSERT_FALSE(s.Resin(x, y)) << w << ": " << x << "," << y;
                }
            }
        }
    }
}

TEST(ModelColourMatrix, OtherMatricesAgainstTheFormula) {
    std::mt19937 rng(11);
    for (int n = 0; n < 40; ++n) {
        LONG m[9];
        for (LONG& v : m) {
            // The cast comes before the subtraction so that it is done signed, giving entries from
            // -400 to 400. Both signs are needed to push results towards either end of the byte
            // range.
            v = static_cast<LONG>(rng() % 801) - 400;
        }
        TestSide s(7, 3);
        for (LONG y = 0; y < 3; ++y) {
            for (LONG x = 0; x < 7; ++x) {
                s.SetPixel(x, y, static_cast<BYTE>(rng()), static_cast<BYTE>(rng()),
                           static_cast<BYTE>(rng()));
            }
        }
        std::vector<BYTE> expected = s.Colour();
        for (LONG y = 0; y < 3; ++y) {
            for (LONG x = 0; x < 7; ++x) {
                // The model works out red, then green from the new red, then blue from both, using
                // the unrounded values. Another order would give different bytes.
                model::ModelMatchPixel(m, expected.data() + y * s.ColourStride() + x * 3);
            }
        }
        ApplyColourMatrix(m, &s.Pdev()->ColourInfo, s.Colour().data());
        // Whole buffers are compared. The expected one began as a copy of the page, so the three
        // padding bytes of each row must also come through unchanged.
        EXPECT_EQ(s.Colour(), expected) << "matrix " << n;
    }
}

TEST(ModelColourTables, FormulasOverTheWholeRange) {
    for (int v = -100; v <= 100; ++v) {
        BYTE intensity[256];
        BYTE contrast[256];
        BuildIntensityTable(static_cast<SHORT>(v), intensity);
        BuildContrastTable(static_cast<SHORT>(v), contrast);
        // Runs from 0.01 to 2.01, so 1 / x below never divides by zero. The exponent is 1 at v =
        // -1, not at 0.
        const double x = (101 + v) * 0.01;
        for (int i = 0; i < 256; ++i) {
            // A positive setting moves i towards 255, any other towards 0. For v = 50, i = 100, d
            // is -77.5, cut to -77, giving 177; for v = -25, i = 99, d is 24.75, giving 75.
            const double d = v >= 1 ? (255 - i) * v * -0.01 : i * v * -0.01;
            const int wantI = i - static_cast<int>(std::trunc(d));
            ASSERT_EQ(intensity[i], wantI) << "intensity " << v << " at " << i;
            // The factor is 1/256, so t falls from 1 to 1/256 and stays above zero. At i = 0 the
            // formula gives 0 for every setting.
            const double t = 1 - i * 0.00390625;
            const int wantC =
                static_cast<int>(std::trunc(256 * std::pow(1 - std::pow(t, x), 1 / x))) & 0xFF;
            ASSERT_EQ(contrast[i], wantC) << "contrast " << v << " at " << i;
        }
    }
}

} // namespace
} // namespace zephra::test
