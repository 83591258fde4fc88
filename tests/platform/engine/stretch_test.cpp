// EngStretchBlt computes each target column's source range once, reuses a
// row when the next maps to the same source rows, and evaluates each source
// pixel once for the target pixels it covers. These tests hold it to a
// pixel-by-pixel model of the stretch, on random surfaces, rectangles
// (growing, shrinking, mixed, mirrored, partly outside the source), clips,
// masks and translations, in every mode: every byte of the target's bits,
// row padding included, must come out as the model says.
#include "bitmap.h"
#include "platform/engine/objects.h"
#include "xlate_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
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

void RandomFill(std::mt19937& rng, SURFOBJ* so) {
    // Padding bytes too, so that a write past a row's pixels shows.
    auto* bits = static_cast<uint8_t*>(so->pvBits);
    for (ULONG i = 0; i < so->cjBits; ++i) {
        bits[i] = static_cast<uint8_t>(rng());
    }
    // Runs of equal pixels now and then, as pictures have.
    uint32_t last = 0;
    for (LONG y = 0; y < so->sizlBitmap.cy; ++y) {
        for (LONG x = 0; x < so->sizlBitmap.cx; ++x) {
            if (rng() % 3 != 0) {
                last = RandomPixel(rng, so->iBitmapFormat);
            }
            raster::WritePixel(raster::RowPtr(so, y), so->iBitmapFormat, x, last);
        }
    }
}

bool Inside(const RECTL& r, LONG x, LONG y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Row y of a copy of a surface's bits, laid out as the surface is.
uint8_t* RowOf(std::vector<uint8_t>& copy, const SURFOBJ* so, LONG y) {
    const ptrdiff_t scan0 = static_cast<uint8_t*>(so->pvScan0) - static_cast<uint8_t*>(so->pvBits);
    return copy.data() + scan0 + static_cast<ptrdiff_t>(y) * so->lDelta;
}

struct Call {
    RECTL Dest, Source;
    ULONG Mode;
    SURFOBJ* Mask;
    std::optional<POINTL> MaskOrg;
    const std::vector<RECTL>* Clip; // null: no clip object
};

// The source span [a, b) of target pixel i of n, for a source of m pixels:
// the pixels it covers when merging, else the one under its centre.
void Span(bool merge, int64_t i, int64_t n, int64_t m, int64_t* a, int64_t* b) {
    if (merge) {
        *a = i * m / n;
        *b = std::max((i + 1) * m / n, *a + 1);
    } else {
        *a = (2 * i + 1) * m / (2 * n);
        *b = *a + 1;
    }
}

constexpr uint32_t kDither[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// The stretch pixel by pixel on a copy of the target's bits, visiting the
// target rows top down and each row left to right. A source that is the
// target is read from the copy as it is being written.
std::vector<uint8_t> Model(SURFOBJ* dst, SURFOBJ* src, XLATEOBJ* pxlo, const Call& c) {
    const auto* dbits = static_cast<const uint8_t*>(dst->pvBits);
    std::vector<uint8_t> out(dbits, dbits + dst->cjBits);
    const auto* sbits = static_cast<const uint8_t*>(src->pvBits);
    std::vector<uint8_t> source(sbits, sbits + src->cjBits);
    std::vector<uint8_t>& from = src == dst ? out : source;
    raster::Xlator xl;
    EXPECT_TRUE(xl.Init(pxlo, src->iBitmapFormat, dst->iBitmapFormat));
    const ULONG fmt = dst->iBitmapFormat, sfmt = src->iBitmapFormat;
    const uint32_t bpp = BitsPerPixel(fmt);
    const ULONG mode = c.Mode == HALFTONE && (bpp == 4 || bpp == 8) ? COLORONCOLOR : c.Mode;
    const auto order = [](LONG a, LONG b, LONG* lo, LONG* hi) {
        *lo = std::min(a, b);
        *hi = std::max(a, b);
    };
    LONG dl, dr, dt, db, sl, sr, st, sb;
    order(c.Dest.left, c.Dest.right, &dl, &dr);
    order(c.Dest.top, c.Dest.bottom, &dt, &db);
    order(c.Source.left, c.Source.right, &sl, &sr);
    order(c.Source.top, c.Source.bottom, &st, &sb);
    const bool flipX = (c.Dest.left > c.Dest.right) != (c.Source.left > c.Source.right);
    const bool flipY = (c.Dest.top > c.Dest.bottom) != (c.Source.top > c.Source.bottom);
    const int64_t dw = int64_t{dr} - dl, dh = int64_t{db} - dt, sw = int64_t{sr} - sl,
                  sh = int64_t{sb} - st;
    if (dw == 0 || dh == 0 || sw == 0 || sh == 0) {
        return out;
    }
    const POINTL morg = c.MaskOrg.value_or(POINTL{0, 0});
    for (LONG y = std::max<LONG>(dt, 0); y < std::min(db, dst->sizlBitmap.cy); ++y) {
        for (LONG x = std::max<LONG>(dl, 0); x < std::min(dr, dst->sizlBitmap.cx); ++x) {
            if (c.Clip != nullptr &&
                std::none_of(c.Clip->begin(), c.Clip->end(),
                             [&](const RECTL& r) { return Inside(r, x, y); })) {
                continue;
            }
            const int64_t ix = flipX ? dw - 1 - (int64_t{x} - dl) : int64_t{x} - dl;
            const int64_t iy = flipY ? dh - 1 - (int64_t{y} - dt) : int64_t{y} - dt;
            int64_t x0, x1, y0, y1;
            Span(mode != COLORONCOLOR && sw > dw, ix, dw, sw, &x0, &x1);
            Span(mode != COLORONCOLOR && sh > dh, iy, dh, sh, &y0, &y1);
            x0 = std::max<int64_t>(x0 + sl, 0);
            x1 = std::min<int64_t>(x1 + sl, src->sizlBitmap.cx);
            y0 = std::max<int64_t>(y0 + st, 0);
            y1 = std::min<int64_t>(y1 + st, src->sizlBitmap.cy);
            if (x0 >= x1 || y0 >= y1) {
                continue;
            }
            if (c.Mask != nullptr) {
                // The mask bit of the first source pixel the target pixel
                // takes.
                const int64_t mx = morg.x + (x0 - sl), my = morg.y + (y0 - st);
                if (mx < 0 || my < 0 || mx >= c.Mask->sizlBitmap.cx ||
                    my >= c.Mask->sizlBitmap.cy ||
                    raster::ReadPixel(raster::RowPtr(c.Mask, static_cast<LONG>(my)), BMF_1BPP,
                                      static_cast<LONG>(mx)) == 0) {
                    continue;
                }
            }
            const auto at = [&](int64_t sx, int64_t sy) {
                return xl.Map(raster::ReadPixel(RowOf(from, src, static_cast<LONG>(sy)), sfmt,
                                                static_cast<LONG>(sx)));
            };
            uint32_t v = 0;
            if (mode == COLORONCOLOR) {
                v = at(x0, y0);
            } else if (mode == HALFTONE) {
                // The rounded mean of the colours, then the dither into one
                // bit or the target's encoding.
                uint32_t sum[3] = {0, 0, 0}, n = 0;
                for (int64_t sy = y0; sy < y1; ++sy) {
                    for (int64_t sx = x0; sx < x1; ++sx, ++n) {
                        const uint32_t rgb = raster::DecodeColour(at(sx, sy), fmt, xl.TargetType());
                        sum[0] += (rgb >> 16) & 0xFF;
                        sum[1] += (rgb >> 8) & 0xFF;
                        sum[2] += rgb & 0xFF;
                    }
                }
                const uint32_t r = (sum[0] + n / 2) / n, g = (sum[1] + n / 2) / n,
                               b = (sum[2] + n / 2) / n;
                if (fmt == BMF_1BPP) {
                    const uint32_t lum = (r * 77 + g * 150 + b * 29) >> 8;
                    v = lum * 16 > kDither[y & 3][x & 3] * 255 + 127 ? 1 : 0;
                } else {
                    v = raster::EncodeColour((r << 16) | (g << 8) | b, fmt, xl.TargetType());
                }
            } else {
                // BLACKONWHITE ANDs the target values, WHITEONBLACK ORs them.
                v = mode == BLACKONWHITE ? raster::PixelMask(fmt) : 0;
                for (int64_t sy = y0; sy < y1; ++sy) {
                    for (int64_t sx = x0; sx < x1; ++sx) {
                        v = mode == BLACKONWHITE ? v & at(sx, sy) : v | at(sx, sy);
                    }
                }
            }
            raster::WritePixel(RowOf(out, dst, y), fmt, x, v & raster::PixelMask(fmt));
        }
    }
    return out;
}

const Case kCases[] = {
    {"1 bit", BMF_1BPP, BMF_1BPP, Xlate::None, false, false},
    {"4 bits", BMF_4BPP, BMF_4BPP, Xlate::Trivial, false, false},
    {"8 bits", BMF_8BPP, BMF_8BPP, Xlate::None, false, true},
    {"16 bits", BMF_16BPP, BMF_16BPP, Xlate::Trivial, false, false},
    {"24 bits", BMF_24BPP, BMF_24BPP, Xlate::Trivial, false, false},
    {"24 bits bottom-up", BMF_24BPP, BMF_24BPP, Xlate::None, false, true},
    {"24 bits RGB", BMF_24BPP, BMF_24BPP, Xlate::TrivialRgb, false, false},
    {"32 bits", BMF_32BPP, BMF_32BPP, Xlate::Trivial, false, false},
    {"32 bits RGB", BMF_32BPP, BMF_32BPP, Xlate::TrivialRgb, false, true},
    {"24 RGB to 24", BMF_24BPP, BMF_24BPP, Xlate::ConvertRgb, false, false},
    {"24 to 32", BMF_24BPP, BMF_32BPP, Xlate::Convert, false, false},
    {"32 to 24", BMF_32BPP, BMF_24BPP, Xlate::Trivial, false, false},
    {"16 to 24", BMF_16BPP, BMF_24BPP, Xlate::Bitfields, false, false},
    {"24 to 16", BMF_24BPP, BMF_16BPP, Xlate::Convert, false, true},
    {"32 to 16", BMF_32BPP, BMF_16BPP, Xlate::Trivial, false, false},
    {"8 through a table to 24", BMF_8BPP, BMF_24BPP, Xlate::Table, false, false},
    {"8 through a table to 32", BMF_8BPP, BMF_32BPP, Xlate::Table, false, true},
    {"4 through a table to 16", BMF_4BPP, BMF_16BPP, Xlate::Table, false, false},
    {"1 through a table to 24", BMF_1BPP, BMF_24BPP, Xlate::Table, false, false},
    {"8 through a table to 4", BMF_8BPP, BMF_4BPP, Xlate::Table, false, false},
    {"8 through a table to 1", BMF_8BPP, BMF_1BPP, Xlate::Table, false, false},
    {"24 to 8 trivially", BMF_24BPP, BMF_8BPP, Xlate::Trivial, false, false},
    {"24 to 1 trivially", BMF_24BPP, BMF_1BPP, Xlate::Trivial, false, false},
    {"16 to 1 by colour", BMF_16BPP, BMF_1BPP, Xlate::Bitfields, false, true},
    {"24 to mono", BMF_24BPP, BMF_1BPP, Xlate::ToMono, false, false},
    {"32 to mono", BMF_32BPP, BMF_1BPP, Xlate::ToMono, false, false},
    {"1 to 32 trivially", BMF_1BPP, BMF_32BPP, Xlate::None, false, false},
    // One surface: the source is read as it is being written.
    {"1 bit onto itself", BMF_1BPP, BMF_1BPP, Xlate::None, true, false},
    {"8 bits onto itself", BMF_8BPP, BMF_8BPP, Xlate::Trivial, true, true},
    {"24 bits onto itself", BMF_24BPP, BMF_24BPP, Xlate::None, true, false},
};

// A rectangle of the given size (negative: mirrored) starting near the
// surface, sometimes partly or wholly off it.
RECTL RandomPlace(std::mt19937& rng, LONG cx, LONG cy, LONG w, LONG h) {
    const LONG l = static_cast<LONG>(rng() % (cx + 6)) - 3 - (rng() % 4 == 0 ? cx / 2 : 0);
    const LONG t = static_cast<LONG>(rng() % (cy + 6)) - 3 - (rng() % 4 == 0 ? cy / 2 : 0);
    RECTL r{l, t, l + w, t + h};
    if (rng() % 4 == 0) {
        std::swap(r.left, r.right);
    }
    if (rng() % 4 == 0) {
        std::swap(r.top, r.bottom);
    }
    return r;
}

// A target size for a source size: the same, a whole multiple up or down,
// or anything.
LONG RandomScale(std::mt19937& rng, LONG s, LONG limit) {
    switch (rng() % 5) {
    case 0:
        return s;
    case 1:
        return std::min(limit, s * static_cast<LONG>(2 + rng() % 3));
    case 2:
        return std::max<LONG>(1, s / static_cast<LONG>(2 + rng() % 3));
    default:
        return static_cast<LONG>(rng() % (limit + 1));
    }
}

TEST(StretchRows, EveryModeMatchesThePixelModel) {
    std::mt19937 rng(20261222);
    const ULONG modes[] = {BLACKONWHITE, WHITEONBLACK, COLORONCOLOR, HALFTONE};
    for (const Case& c : kCases) {
        std::optional<ColourXlate> xlate = MakeXlate(c);
        XLATEOBJ* pxlo = xlate ? xlate->Get() : nullptr;
        for (int round = 0; round < 400; ++round) {
            // Now and then a row long enough for the row loops' buffers.
            const LONG limit = round % 10 == 0 ? 300 : 60;
            const LONG cx = 1 + static_cast<LONG>(rng() % limit),
                       cy = 1 + static_cast<LONG>(rng() % 14);
            const FLONG fl = c.BottomUp ? 0 : BMF_TOPDOWN;
            Bitmap dst(cx, cy, c.DstFormat, fl);
            std::optional<Bitmap> other;
            if (!c.SameSurface) {
                other.emplace(1 + static_cast<LONG>(rng() % limit),
                              1 + static_cast<LONG>(rng() % 14), c.SrcFormat, fl);
                RandomFill(rng, other->so());
            }
            SURFOBJ* src = c.SameSurface ? dst.so() : other->so();
            RandomFill(rng, dst.so());
            const LONG sw = static_cast<LONG>(rng() % (src->sizlBitmap.cx + 4));
            const LONG sh = static_cast<LONG>(rng() % (src->sizlBitmap.cy + 4));
            Call call{};
            call.Source = RandomPlace(rng, src->sizlBitmap.cx, src->sizlBitmap.cy, sw, sh);
            call.Dest =
                RandomPlace(rng, cx, cy, RandomScale(rng, sw, 2 * limit), RandomScale(rng, sh, 30));
            call.Mode = modes[rng() % 4];
            // A mask half the time, at an offset that may leave part of it
            // out of reach.
            std::optional<Bitmap> mask;
            if (rng() % 2 == 0) {
                mask.emplace(1 + static_cast<LONG>(rng() % limit),
                             1 + static_cast<LONG>(rng() % 14), BMF_1BPP);
                RandomFill(rng, mask->so());
                call.Mask = mask->so();
                if (rng() % 3 != 0) {
                    call.MaskOrg =
                        POINTL{static_cast<LONG>(rng() % 9) - 4, static_cast<LONG>(rng() % 5) - 2};
                }
            }
            // No clip, one rectangle, or a region of overlapping ones; a
            // source that is the target is written in a single rectangle so
            // that the model visits the pixels in the same order.
            std::vector<RECTL> clipRects;
            std::optional<ClipRegion> region;
            const auto clipKind = c.SameSurface ? rng() % 2 : rng() % 3;
            const auto clipRect = [&] {
                return RandomPlace(rng, cx, cy, static_cast<LONG>(rng() % (cx + 1)),
                                   static_cast<LONG>(rng() % (cy + 1)));
            };
            if (clipKind == 1) {
                RECTL r = clipRect();
                r = RECTL{std::min(r.left, r.right), std::min(r.top, r.bottom),
                          std::max(r.left, r.right), std::max(r.top, r.bottom)};
                clipRects = {r};
                region.emplace(r);
            } else if (clipKind == 2) {
                for (int i = 0; i < 3; ++i) {
                    RECTL r = clipRect();
                    clipRects.push_back(RECTL{std::min(r.left, r.right), std::min(r.top, r.bottom),
                                              std::max(r.left, r.right),
                                              std::max(r.top, r.bottom)});
                }
                region.emplace(clipRects);
            }
            call.Clip = region ? &clipRects : nullptr;
            const std::vector<uint8_t> expected = Model(dst.so(), src, pxlo, call);
            RECTL d = call.Dest, s = call.Source;
            POINTL morg = call.MaskOrg.value_or(POINTL{0, 0});
            ASSERT_TRUE(EngStretchBlt(dst.so(), src, call.Mask, region ? region->Get() : nullptr,
                                      pxlo, nullptr, nullptr, &d, &s,
                                      call.MaskOrg ? &morg : nullptr, call.Mode))
                << c.Name;
            const auto* got = static_cast<const uint8_t*>(dst.so()->pvBits);
            ASSERT_EQ(0, std::memcmp(got, expected.data(), expected.size()))
                << c.Name << ": round " << round << " mode " << call.Mode << " target " << cx << "x"
                << cy << " dest " << d.left << "," << d.top << "-" << d.right << "," << d.bottom
                << " source " << s.left << "," << s.top << "-" << s.right << "," << s.bottom
                << " of " << src->sizlBitmap.cx << "x" << src->sizlBitmap.cy
                << (call.Mask ? " masked" : "") << (call.Clip ? " clipped" : "");
        }
    }
}

// Rectangles wider than a LONG can hold the difference of: the extents and
// the offsets of the source pixels into the source rectangle are 64-bit.
TEST(StretchRows, HugeRectanglesMatchThePixelModel) {
    constexpr LONG kMin = INT_MIN, kMax = INT_MAX;
    const struct {
        const char* Name;
        RECTL Dest, Source;
    } cases[] = {
        {"huge target", {kMin, 0, kMax, 4}, {0, 0, 6, 5}},
        {"huge mirrored target", {kMax, kMax, kMin, kMin}, {0, 0, 6, 5}},
        {"huge source", {0, 0, 8, 4}, {kMin, 0, kMax, 5}},
        {"huge source both ways", {0, 0, 8, 4}, {kMin, kMin, kMax, kMax}},
        {"huge mirrored source", {0, 4, 8, 0}, {kMax, 0, kMin, 5}},
        {"source far off", {0, 0, 8, 4}, {kMax - 3, kMin, kMax, kMin + 3}},
    };
    std::mt19937 rng(4);
    Bitmap src(6, 5, BMF_24BPP);
    RandomFill(rng, src.so());
    Bitmap mask(6, 5, BMF_1BPP);
    RandomFill(rng, mask.so());
    for (const auto& c : cases) {
        for (const ULONG mode : {BLACKONWHITE, WHITEONBLACK, COLORONCOLOR, HALFTONE}) {
            for (const bool masked : {false, true}) {
                Bitmap dst(8, 4, BMF_24BPP);
                RandomFill(rng, dst.so());
                Call call{c.Dest,       c.Source, mode, masked ? mask.so() : nullptr,
                          std::nullopt, nullptr};
                const std::vector<uint8_t> expected = Model(dst.so(), src.so(), nullptr, call);
                RECTL d = c.Dest, s = c.Source;
                ASSERT_TRUE(EngStretchBlt(dst.so(), src.so(), call.Mask, nullptr, nullptr, nullptr,
                                          nullptr, &d, &s, nullptr, mode));
                EXPECT_EQ(0, std::memcmp(dst.so()->pvBits, expected.data(), expected.size()))
                    << c.Name << " mode " << mode << (masked ? " masked" : "");
            }
        }
    }
}

// A shrink that merges more pixels than 32-bit sums hold still averages:
// 4105 x 4105 pixels, the first row black and the rest white (a channel's
// sum is 255 x 4104 x 4105, beyond 2^32), into one pixel.
TEST(StretchRows, AMergeOfMillionsOfPixelsAveragesWithoutWrapping) {
    constexpr LONG kSide = 4105;
    constexpr LONG kBlackRows = 1;
    Bitmap src(kSide, kSide, BMF_1BPP);
    SURFOBJ* so = src.so();
    std::memset(so->pvBits, 0xFF, so->cjBits);
    for (LONG y = 0; y < kBlackRows; ++y) {
        std::memset(static_cast<uint8_t*>(so->pvScan0) + y * so->lDelta, 0,
                    static_cast<size_t>(kSide + 7) / 8);
    }
    ColourXlate xlate = ColourXlate::Table({0x000000, 0xFFFFFF});
    Bitmap dst(1, 1, BMF_24BPP);
    RECTL d{0, 0, 1, 1}, s{0, 0, kSide, kSide};
    ASSERT_TRUE(EngStretchBlt(dst.so(), so, nullptr, nullptr, xlate.Get(), nullptr, nullptr, &d, &s,
                              nullptr, HALFTONE));
    const uint64_t n = uint64_t{kSide} * kSide;
    const uint64_t sum = uint64_t{255} * (kSide - kBlackRows) * kSide;
    const auto mean = static_cast<uint8_t>((sum + n / 2) / n);
    const auto* px = static_cast<const uint8_t*>(dst.so()->pvBits);
    EXPECT_EQ(px[0], mean);
    EXPECT_EQ(px[1], mean);
    EXPECT_EQ(px[2], mean);
}

} // namespace
