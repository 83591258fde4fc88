// Turning the pages: by 180 degrees in place, the transposed copy, and the
// square a back side in the other orientation is printed from.
#include "tests/render/imaging/imaging_fixture.h"

#include <gtest/gtest.h>

#include <random>

namespace zephra::test {
namespace {

// Overwrites the whole buffer, row padding included, so a test can tell padding that was kept from
// padding that was moved or cleared. The same seed gives the same bytes, so a failure repeats.
void Randomise(std::vector<BYTE>& bytes, unsigned seed) {
    std::mt19937 rng(seed);
    for (BYTE& b : bytes) {
        b = static_cast<BYTE>(rng());
    }
}

// The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1 with mask 0x20. In these
// pages a set bit is white paper.
bool BitAt(const BYTE* bits, LONG stride, LONG x, LONG y) {
    return (bits[y * stride + x / 8] & (0x80 >> (x % 8))) != 0;
}

TEST(RotateColour180, EveryPixelMovesAndPaddingStays) {
    // In 5x3 the middle pixel (2,1) maps to itself, and each row is 15 bytes padded to 16. Rows of
    // 4 pixels fill their 12 bytes, so there the padding loop has nothing to compare.
    for (auto [w, h] : {std::pair<LONG, LONG>{5, 3}, {4, 4}, {1, 1}, {7, 2}}) {
        TestSide s(w, h);
        Randomise(s.Colour(), static_cast<unsigned>(w * 10 + h));
        const std::vector<BYTE> before = s.Colour();
        RotateColour180(&s.Pdev()->ColourInfo, s.Colour().data());
        const LONG stride = s.ColourStride();
        for (LONG y = 0; y < h; ++y) {
            for (LONG x = 0; x < w; ++x) {
                // Channels are compared in place, since reversing a row byte by byte would put the
                // pixels right but swap blue and red.
                for (int k = 0; k < 3; ++k) {
                    ASSERT_EQ(s.Colour()[y * stride + x * 3 + k],
                              before[(h - 1 - y) * stride + (w - 1 - x) * 3 + k])
                        << w << "x" << h << " at " << x << "," << y;
                }
            }
            for (LONG i = w * 3; i < stride; ++i) {
                ASSERT_EQ(s.Colour()[y * stride + i], before[y * stride + i]) << "padding";
            }
        }
    }
}

TEST(RotateBlack180, NewPixelIsTheOldOppositePixel) {
    // Widths that fill and do not fill their last byte, one and several
    // bytes per row, odd and even heights.
    for (LONG w = 1; w <= 41; w += (w < 18 ? 1 : 7)) {
        for (LONG h = 1; h <= 4; ++h) {
            TestSide s(w, h);
            Randomise(s.Black(), static_cast<unsigned>(w * 100 + h));
            const std::vector<BYTE> before = s.Black();
            RotateBlack180(&s.Pdev()->BlackInfo.Header, s.Black().data());
            const LONG stride = s.BlackStride();
            for (LONG y = 0; y < h; ++y) {
                for (LONG x = 0; x < w; ++x) {
                    ASSERT_EQ(BitAt(s.Black().data(), stride, x, y),
                              BitAt(before.data(), stride, w - 1 - x, h - 1 - y))
                        << "width " << w << " height " << h << " at " << x << "," << y;
                }
            }
        }
    }
}

struct Depth {
    WORD In;
    WORD Out;
};

// Below 24 bits a pixel must lie within one byte, which holds for depths 1, 2, 4 and 8. With 2
// bits, x = 5 starts at bit 10: byte 1, shifted right by 4, masked with 3.
DWORD PixelOf(const BYTE* row, LONG x, WORD bpp) {
    if (bpp == 24) {
        return row[x * 3] | (row[x * 3 + 1] << 8) | (row[x * 3 + 2] << 16);
    }
    const LONG bit = x * bpp;
    return (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
}

TEST(TransposeBitmap, QuarterTurnCounterClockwise) {
    // Only 2-bit input changes depth, coming out as 4-bit with the same pixel values. The sides 11
    // and 5 differ, so a mix-up of width and height or of the two strides shows.
    for (Depth d : {Depth{1, 1}, Depth{2, 4}, Depth{4, 4}, Depth{8, 8}, Depth{24, 24}}) {
        const LONG w = 11, h = 5;
        BITMAPINFOHEADER in{};
        in.biSize = 40;
        in.biWidth = w;
        in.biHeight = h;
        in.biPlanes = 1;
        in.biBitCount = d.In;
        std::vector<BYTE> bits(static_cast<size_t>(BitmapStride(w, d.In)) * h);
        Randomise(bits, d.In);
        BITMAPINFOHEADER* t = TransposeBitmap(&in, bits.data());
        ASSERT_NE(t, nullptr) << d.In;
        EXPECT_EQ(t->biSize, 40u);
        EXPECT_EQ(t->biWidth, h);
        EXPECT_EQ(t->biHeight, w);
        EXPECT_EQ(t->biPlanes, 1);
        EXPECT_EQ(t->biBitCount, d.Out);
        EXPECT_EQ(t->biSizeImage, 0u);
        const BYTE* out = TransposedBits(t);
        // The colour table takes 4 bytes for each of 2^Out colours: 8 bytes at depth 1, 64 at
        // depth 4, 1024 at depth 8. At 24 bits the pixels follow the header directly.
        EXPECT_EQ(out - reinterpret_cast<BYTE*>(t), 40 + (d.Out == 24 ? 0 : 4 << d.Out))
            << "header, then the colour table";
        const LONG inStride = BitmapStride(w, d.In);
        const LONG outStride = BitmapStride(h, d.Out);
        for (LONG r = 0; r < w; ++r) {
            for (LONG c = 0; c < h; ++c) {
                // Output row r is input column w - 1 - r, both counted in memory order: row 0
                // holds column 10, the last row column 0.
                ASSERT_EQ(PixelOf(out + r * outStride, c, d.Out),
                          PixelOf(bits.data() + c * inStride, w - 1 - r, d.In))
                    << "depth " << d.In << " row " << r << " column " << c;
            }
        }
        // Header, table and pixels are one pool block that the caller has to release.
        PoolFree(t);
    }
}

TEST(TransposeBitmap, NoResult) {
    BITMAPINFOHEADER in{};
    in.biSize = 40;
    in.biWidth = 4;
    in.biHeight = 4;
    in.biPlanes = 1;
    std::vector<BYTE> bits(64);
    // Tried while allocation still works, so the null result comes from the depth alone.
    in.biBitCount = 32;
    EXPECT_EQ(TransposeBitmap(&in, bits.data()), nullptr) << "more than 24 bits";
    in.biBitCount = 24;
    zephra::engine::FailNthAllocation(1);
    EXPECT_EQ(TransposeBitmap(&in, bits.data()), nullptr) << "no memory";
    zephra::engine::FailNthAllocation(0);
}

// The back side of a landscape card printed in portrait.
TEST(QuarterTurn, SquareHoldsTheTurnedImageAndTheRestIsWhite) {
    // The square's side is the shorter one, 642. Its rows are 1926 bytes in a turned copy padded
    // to 1928, so copying whole padded rows would spill into column 642.
    TestSide s(1016, 642);
    Randomise(s.Colour(), 3);
    Randomise(s.Black(), 4);
    const std::vector<BYTE> colour = s.Colour();
    const std::vector<BYTE> black = s.Black();
    TurnColourPageSquare(&s.Pdev()->ColourInfo, s.Colour().data());
    TurnBlackPageSquare(&s.Pdev()->BlackInfo.Header, s.Black().data());
    const LONG cs = s.ColourStride(), bs = s.BlackStride();
    for (LONG y = 0; y < 642; ++y) {
        for (LONG x = 0; x < 1016; ++x) {
            const BYTE* p = s.Colour().data() + y * cs + x * 3;
            if (x < 642) {
                // The drawing's right-hand 642 columns, as the top rows.
                const BYTE* q = colour.data() + x * cs + (1015 - y) * 3;
                ASSERT_TRUE(p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) << x << "," << y;
                // Row 0 shows old column 1015 and row 641 old column 374, so the left 374 columns
                // of the drawing are dropped.
                ASSERT_EQ(BitAt(s.Black().data(), bs, x, y), BitAt(black.data(), bs, 1015 - y, x))
                    << x << "," << y;
            } else {
                // Also the column right of the square: T's padding stays in T.
                ASSERT_TRUE(p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF) << x << "," << y;
                // Columns 640 and 641 share byte 80 with white columns 642 to 647, so that byte
                // must be merged bit by bit.
                ASSERT_TRUE(BitAt(s.Black().data(), bs, x, y)) << x << "," << y;
            }
        }
    }
}

// Here the square spans the full width and the white part lies below it, in rows 6 to 9. Old rows
// from 6 on are not read, as the source row is x, at most 5.
TEST(QuarterTurn, PortraitPageKeepsItsWidth) {
    TestSide s(6, 10, DMORIENT_PORTRAIT);
    Randomise(s.Colour(), 5);
    const std::vector<BYTE> colour = s.Colour();
    TurnColourPageSquare(&s.Pdev()->ColourInfo, s.Colour().data());
    const LONG cs = s.ColourStride();
    for (LONG y = 0; y < 10; ++y) {
        for (LONG x = 0; x < 6; ++x) {
            const BYTE* p = s.Colour().data() + y * cs + x * 3;
            if (y < 6) {
                const BYTE* q = colour.data() + x * cs + (5 - y) * 3;
                ASSERT_TRUE(p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) << x << "," << y;
            } else {
                ASSERT_TRUE(p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF) << x << "," << y;
            }
        }
    }
}

// A turn that cannot get its memory must give up before its first write. Whole buffers are
// compared, so a change to padding would fail too.
TEST(QuarterTurn, NoMemoryLeavesThePage) {
    TestSide s(10, 6);
    Randomise(s.Colour(), 6);
    Randomise(s.Black(), 7);
    const std::vector<BYTE> colour = s.Colour(), black = s.Black();
    zephra::engine::FailNthAllocation(1);
    TurnColourPageSquare(&s.Pdev()->ColourInfo, s.Colour().data());
    // Set again so that the black turn's own first allocation fails as well, whatever the colour
    // turn used up.
    zephra::engine::FailNthAllocation(1);
    TurnBlackPageSquare(&s.Pdev()->BlackInfo.Header, s.Black().data());
    zephra::engine::FailNthAllocation(0);
    EXPECT_EQ(s.Colour(), colour);
    EXPECT_EQ(s.Black(), black);
}

} // namespace
} // namespace zephra::test
