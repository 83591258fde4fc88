// EngBitBlt without a mask works on whole bytes of each row. These tests
// hold it to a pixel-by-pixel model of the same transfer, on random
// surfaces, rectangles, source offsets, clips and raster operations: every
// byte of the target's bits, row padding included, must come out as the
// model says.
#include "bitmap.h"
#include "platform/engine/objects.h"
#include "xlate_cases.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <vector>

using namespace zephra::engine;
using zephra::engine::testing::Bitmap;
using zephra::engine::testing::Case;
using zephra::engine::testing::MakeXlate;
using zephra::engine::testing::RandomPixel;
using zephra::engine::testing::Xlate;

namespace {

// A solid brush colour: any but 0xFFFFFFFF, which marks a brush without one.
ULONG BrushColour(std::mt19937& rng, ULONG fmt) {
    const uint32_t c = RandomPixel(rng, fmt == BMF_1BPP ? BMF_24BPP : fmt);
    return c == 0xFFFFFFFFu ? 0xFFFFFFFEu : c;
}

void RandomFill(std::mt19937& rng, SURFOBJ* so) {
    // Padding bytes too, so that a write past a row's pixels shows.
    auto* bits = static_cast<uint8_t*>(so->pvBits);
    for (ULONG i = 0; i < so->cjBits; ++i) {
        bits[i] = static_cast<uint8_t>(rng());
    }
    for (LONG y = 0; y < so->sizlBitmap.cy; ++y) {
        for (LONG x = 0; x < so->sizlBitmap.cx; ++x) {
            raster::WritePixel(raster::RowPtr(so, y), so->iBitmapFormat, x,
                               RandomPixel(rng, so->iBitmapFormat));
        }
    }
}

RECTL RandomRect(std::mt19937& rng, LONG cx, LONG cy) {
    const auto coord = [&](LONG size) { return static_cast<LONG>(rng() % (size + 8)) - 4; };
    LONG l = coord(cx), r = coord(cx), t = coord(cy), b = coord(cy);
    if (l > r) {
        std::swap(l, r);
    }
    if (t > b) {
        std::swap(t, b);
    }
    return RECTL{l, t, r, b};
}

bool Inside(const RECTL& r, LONG x, LONG y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Row y of a copy of a surface's bits, laid out as the surface is.
uint8_t* RowOf(std::vector<uint8_t>& copy, const SURFOBJ* so, LONG y) {
    const ptrdiff_t scan0 = static_cast<uint8_t*>(so->pvScan0) - static_cast<uint8_t*>(so->pvBits);
    return copy.data() + scan0 + static_cast<ptrdiff_t>(y) * so->lDelta;
}

// The transfer pixel by pixel on copies of the bits: the source as it was
// before the call, each target pixel inside the rectangle, the surface, the
// clip and the source's reach set to rop3(P, Map(S), D).
std::vector<uint8_t> Model(SURFOBJ* dst, SURFOBJ* src, XLATEOBJ* pxlo, const RECTL& rect,
                           POINTL from, const std::vector<RECTL>* clip, uint32_t P, uint32_t rop3) {
    const auto* dbits = static_cast<const uint8_t*>(dst->pvBits);
    std::vector<uint8_t> out(dbits, dbits + dst->cjBits);
    const auto* sbits = static_cast<const uint8_t*>(src->pvBits);
    std::vector<uint8_t> before(sbits, sbits + src->cjBits);
    raster::Xlator xl;
    EXPECT_TRUE(xl.Init(pxlo, src->iBitmapFormat, dst->iBitmapFormat));
    const ULONG fmt = dst->iBitmapFormat;
    for (LONG y = rect.top; y < rect.bottom; ++y) {
        for (LONG x = rect.left; x < rect.right; ++x) {
            const LONG sx = x - rect.left + from.x, sy = y - rect.top + from.y;
            // Only a rop that reads the source is limited to its reach.
            const bool readsSource = raster::RopUsesSource(rop3);
            if (!Inside(raster::SurfaceRect(dst), x, y) ||
                (readsSource && !Inside(raster::SurfaceRect(src), sx, sy))) {
                continue;
            }
            if (clip != nullptr) {
                bool in = false;
                for (const RECTL& c : *clip) {
                    in = in || Inside(c, x, y);
                }
                if (!in) {
                    continue;
                }
            }
            const uint32_t S =
                readsSource
                    ? xl.Map(raster::ReadPixel(RowOf(before, src, sy), src->iBitmapFormat, sx))
                    : 0;
            uint8_t* row = RowOf(out, dst, y);
            const uint32_t D = raster::ReadPixel(row, fmt, x);
            raster::WritePixel(row, fmt, x,
                               raster::ApplyRop3(rop3, P, S, D) & raster::PixelMask(fmt));
        }
    }
    return out;
}

const Case kCases[] = {
    // Equal formats, trivial translation: the rop on raw bytes.
    {"1 bit", BMF_1BPP, BMF_1BPP, Xlate::None, false, false},
    {"4 bits", BMF_4BPP, BMF_4BPP, Xlate::Trivial, false, false},
    {"8 bits", BMF_8BPP, BMF_8BPP, Xlate::None, false, false},
    {"16 bits", BMF_16BPP, BMF_16BPP, Xlate::Trivial, false, false},
    {"24 bits", BMF_24BPP, BMF_24BPP, Xlate::None, false, false},
    {"32 bits", BMF_32BPP, BMF_32BPP, Xlate::Trivial, false, false},
    {"24 bits bottom-up", BMF_24BPP, BMF_24BPP, Xlate::None, false, true},
    {"1 bit bottom-up", BMF_1BPP, BMF_1BPP, Xlate::Trivial, false, true},
    // One surface: overlapping rectangles in every direction.
    {"1 bit onto itself", BMF_1BPP, BMF_1BPP, Xlate::None, true, false},
    {"4 bits onto itself", BMF_4BPP, BMF_4BPP, Xlate::None, true, true},
    {"24 bits onto itself", BMF_24BPP, BMF_24BPP, Xlate::None, true, false},
    {"32 bits onto itself bottom-up", BMF_32BPP, BMF_32BPP, Xlate::Trivial, true, true},
    // Translated sources.
    {"8 through a table to 24", BMF_8BPP, BMF_24BPP, Xlate::Table, false, false},
    {"8 through a table to 32", BMF_8BPP, BMF_32BPP, Xlate::Table, false, true},
    {"8 through a table to 16", BMF_8BPP, BMF_16BPP, Xlate::Table, false, false},
    {"8 through a table to 8", BMF_8BPP, BMF_8BPP, Xlate::Table, false, false},
    {"4 through a table to 24", BMF_4BPP, BMF_24BPP, Xlate::Table, false, false},
    {"1 through a table to 4", BMF_1BPP, BMF_4BPP, Xlate::Table, false, false},
    {"8 through a table to 1", BMF_8BPP, BMF_1BPP, Xlate::Table, false, false},
    {"24 to 1 trivially", BMF_24BPP, BMF_1BPP, Xlate::Trivial, false, false},
    {"24 to 1 without a translation", BMF_24BPP, BMF_1BPP, Xlate::None, false, true},
    {"24 to mono", BMF_24BPP, BMF_1BPP, Xlate::ToMono, false, false},
    {"32 to mono", BMF_32BPP, BMF_1BPP, Xlate::ToMono, false, false},
    {"16 to 24 trivially", BMF_16BPP, BMF_24BPP, Xlate::Trivial, false, false},
    {"24 to 4 trivially", BMF_24BPP, BMF_4BPP, Xlate::Trivial, false, false},
};

TEST(BitBltRows, EveryRopMatchesThePixelModel) {
    std::mt19937 rng(20261222);
    for (const Case& c : kCases) {
        std::optional<ColourXlate> xlate = MakeXlate(c);
        XLATEOBJ* pxlo = xlate ? xlate->Get() : nullptr;
        for (int round = 0; round < 300; ++round) {
            const LONG cx = 1 + static_cast<LONG>(rng() % 70),
                       cy = 1 + static_cast<LONG>(rng() % 6);
            const FLONG fl = c.BottomUp ? 0 : BMF_TOPDOWN;
            Bitmap dst(cx, cy, c.DstFormat, fl);
            std::optional<Bitmap> other;
            if (!c.SameSurface) {
                other.emplace(1 + static_cast<LONG>(rng() % 70), 1 + static_cast<LONG>(rng() % 6),
                              c.SrcFormat, fl);
                RandomFill(rng, other->so());
            }
            SURFOBJ* src = c.SameSurface ? dst.so() : other->so();
            RandomFill(rng, dst.so());
            RECTL rect = RandomRect(rng, cx, cy);
            POINTL from{static_cast<LONG>(rng() % (src->sizlBitmap.cx + 4)) - 2,
                        static_cast<LONG>(rng() % (src->sizlBitmap.cy + 4)) - 2};
            // Half the rounds the common operations, which have loops of
            // their own; otherwise any rop3.
            const uint32_t named[] = {0xCC, 0x88, 0xEE, 0x66, 0x33, 0xC0, 0xF0,
                                      0x55, 0x5A, 0x44, 0xBB, 0x00, 0xFF, 0xAA};
            const uint32_t rop3 = round % 2 ? named[rng() % std::size(named)] : rng() % 256;
            BRUSHOBJ brush{BrushColour(rng, c.DstFormat), nullptr, 0};
            // No clip, one rectangle, or a region of overlapping ones.
            std::vector<RECTL> clipRects;
            std::optional<ClipRegion> region;
            switch (rng() % 3) {
            case 0:
                break;
            case 1:
                clipRects = {RandomRect(rng, cx, cy)};
                region.emplace(clipRects[0]);
                break;
            default:
                for (int i = 0; i < 3; ++i) {
                    clipRects.push_back(RandomRect(rng, cx, cy));
                }
                region.emplace(clipRects);
                break;
            }
            const std::vector<RECTL>* clip = region ? &clipRects : nullptr;
            const std::vector<uint8_t> expected =
                Model(dst.so(), src, pxlo, rect, from, clip,
                      raster::SolidPixel(brush.iSolidColor, c.DstFormat), rop3);
            ASSERT_TRUE(EngBitBlt(dst.so(), src, nullptr, region ? region->Get() : nullptr, pxlo,
                                  &rect, &from, nullptr, &brush, nullptr, rop3 | (rop3 << 8)))
                << c.Name;
            const auto* got = static_cast<const uint8_t*>(dst.so()->pvBits);
            ASSERT_EQ(0, std::memcmp(got, expected.data(), expected.size()))
                << c.Name << ": rop 0x" << std::hex << rop3 << std::dec << " size " << cx << "x"
                << cy << " rect " << rect.left << "," << rect.top << "-" << rect.right << ","
                << rect.bottom << " from " << from.x << "," << from.y;
        }
    }
}

// Without a source the rop runs on the target alone, through the same row
// loops: every mix of pattern and destination, at every alignment of a 1
// and 4-bit span.
TEST(BitBltRows, PatternRopsMatchThePixelModel) {
    std::mt19937 rng(642);
    for (ULONG fmt : {ULONG{BMF_1BPP}, ULONG{BMF_4BPP}, ULONG{BMF_8BPP}, ULONG{BMF_16BPP},
                      ULONG{BMF_24BPP}, ULONG{BMF_32BPP}}) {
        for (int round = 0; round < 400; ++round) {
            const LONG cx = 1 + static_cast<LONG>(rng() % 70),
                       cy = 1 + static_cast<LONG>(rng() % 4);
            Bitmap dst(cx, cy, fmt, round % 2 ? BMF_TOPDOWN : 0);
            RandomFill(rng, dst.so());
            const RECTL rect = RandomRect(rng, cx, cy);
            // A rop3 whose result does not depend on the source.
            uint32_t rop3 = rng() % 256;
            rop3 = (rop3 & 0x33u) | ((rop3 & 0x33u) << 2);
            BRUSHOBJ brush{BrushColour(rng, fmt), nullptr, 0};
            const std::vector<uint8_t> expected =
                Model(dst.so(), dst.so(), nullptr, rect, POINTL{rect.left, rect.top}, nullptr,
                      raster::SolidPixel(brush.iSolidColor, fmt), rop3);
            RECTL r = rect;
            ASSERT_TRUE(EngBitBlt(dst.so(), nullptr, nullptr, nullptr, nullptr, &r, nullptr,
                                  nullptr, &brush, nullptr, rop3 | (rop3 << 8)));
            const auto* got = static_cast<const uint8_t*>(dst.so()->pvBits);
            ASSERT_EQ(0, std::memcmp(got, expected.data(), expected.size()))
                << "format " << fmt << " rop 0x" << std::hex << rop3 << std::dec << " size " << cx
                << "x" << cy << " rect " << rect.left << "-" << rect.right;
        }
    }
}

} // namespace
