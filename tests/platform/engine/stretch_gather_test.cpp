// A stretch that changes no pixel value (one source pixel a target pixel,
// between byte formats that translate as they stand) is a byte gather, with
// a 64-byte vector form beside the portable one. These tests hold the two
// forms to each other, and both to nearest-pixel sampling, on rows long
// and short, growing and shrinking (past the vector form's reach too),
// mirrored, partly off either surface, masked and clipped: every byte of
// the target, row padding included.
#include "bitmap.h"
#include "common/simd.h"
#include "platform/engine/objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

using namespace zephra::engine;
using zephra::engine::testing::Bitmap;

namespace {

void RandomBytes(std::mt19937& rng, SURFOBJ* so) {
    auto* bits = static_cast<uint8_t*>(so->pvBits);
    for (ULONG i = 0; i < so->cjBits; ++i) {
        bits[i] = static_cast<uint8_t>(rng());
    }
}

struct Shape {
    LONG SrcW, SrcH; // the source surface
    LONG DstW, DstH; // the target surface
    RECTL Dest, Source;
    bool BottomUp;
};

// What a stretch is given besides its shape.
struct Extras {
    bool Masked;
    bool Clipped;
};

// The source and target of a shape in fmt, their bytes (padding too) from
// seed; the generator goes on for what else the stretch needs.
struct Surfaces {
    Surfaces(const Shape& s, ULONG fmt, uint32_t seed)
        : Rng(seed), Src(s.SrcW, s.SrcH, fmt, s.BottomUp ? 0 : BMF_TOPDOWN),
          Dst(s.DstW, s.DstH, fmt, s.BottomUp ? 0 : BMF_TOPDOWN) {
        RandomBytes(Rng, Src.so());
        RandomBytes(Rng, Dst.so());
    }
    std::vector<uint8_t> Target() {
        const auto* bits = static_cast<const uint8_t*>(Dst.so()->pvBits);
        return std::vector<uint8_t>(bits, bits + Dst.so()->cjBits);
    }
    std::mt19937 Rng;
    Bitmap Src, Dst;
};

// One stretch of shape in fmt with mode, from surfaces filled from seed
// (the mask and the clip too); the target's bits afterwards.
std::vector<uint8_t> Stretch(const Shape& s, ULONG fmt, ULONG mode, uint32_t seed, Extras extras,
                             bool portable) {
    Surfaces on(s, fmt, seed);
    std::optional<Bitmap> mask;
    if (extras.Masked) {
        mask.emplace(s.SrcW, s.SrcH, BMF_1BPP);
        RandomBytes(on.Rng, mask->so());
    }
    std::optional<ClipRegion> clip;
    if (extras.Clipped) {
        const LONG l = static_cast<LONG>(on.Rng() % static_cast<uint32_t>(s.DstW));
        const LONG t = static_cast<LONG>(on.Rng() % static_cast<uint32_t>(s.DstH));
        clip.emplace(std::vector<RECTL>{{l, t, s.DstW, s.DstH}, {0, 0, l / 2 + 1, s.DstH}});
    }
    ColourXlate xlate = ColourXlate::Trivial();
    RECTL d = s.Dest, r = s.Source;
    UsePortableImaging(portable ? TRUE : FALSE);
    const BOOL ok = EngStretchBlt(on.Dst.so(), on.Src.so(), mask ? mask->so() : nullptr,
                                  clip ? clip->Get() : nullptr, xlate.Get(), nullptr, nullptr, &d,
                                  &r, nullptr, mode);
    UsePortableImaging(FALSE);
    EXPECT_TRUE(ok);
    return on.Target();
}

// Nearest-pixel sampling of an unmasked, unclipped COLORONCOLOR stretch:
// target pixel i of n takes source pixel (2i + 1) m / 2n, mirrored when one
// rectangle runs backwards; pixels off either surface stay as they were.
std::vector<uint8_t> Nearest(const Shape& s, ULONG fmt, uint32_t seed) {
    Surfaces on(s, fmt, seed);
    const auto axis = [](LONG dlo, LONG dhi, LONG slo, LONG shi, LONG t, LONG* c) {
        const bool flip = (dlo > dhi) != (slo > shi);
        const int64_t d0 = std::min(dlo, dhi), n = std::abs(int64_t{dhi} - dlo);
        const int64_t s0 = std::min(slo, shi), m = std::abs(int64_t{shi} - slo);
        const int64_t k = t - d0;
        if (k < 0 || k >= n) {
            return false;
        }
        const int64_t i = flip ? n - 1 - k : k;
        *c = static_cast<LONG>(s0 + (2 * i + 1) * m / (2 * n));
        return true;
    };
    for (LONG y = 0; y < s.DstH; ++y) {
        for (LONG x = 0; x < s.DstW; ++x) {
            LONG sx = 0, sy = 0;
            if (axis(s.Dest.left, s.Dest.right, s.Source.left, s.Source.right, x, &sx) &&
                axis(s.Dest.top, s.Dest.bottom, s.Source.top, s.Source.bottom, y, &sy) && sx >= 0 &&
                sx < s.SrcW && sy >= 0 && sy < s.SrcH) {
                on.Dst.Set(x, y, on.Src.At(sx, sy));
            }
        }
    }
    return on.Target();
}

// A rectangle of extent w by h (negative: backwards) at (x, y).
RECTL At(LONG x, LONG y, LONG w, LONG h) {
    RECTL r{x, y, x + w, y + h};
    return r;
}

TEST(StretchGather, BothFormsTakeTheNearestPixel) {
    const bool vector = ImagingSimd().Avx512;
    // Rows of the width of a card page and its half, whole and odd factors,
    // one-pixel and odd sizes, a shrink inside the vector window and one
    // past it, mirrored, and rectangles running off both surfaces.
    const Shape shapes[] = {
        {508, 5, 1016, 9, At(0, 0, 1016, 9), At(0, 0, 508, 5), false},
        {508, 5, 1016, 9, At(0, 0, 1016, 9), At(0, 0, 508, 5), true},
        {1, 1, 67, 3, At(0, 0, 67, 3), At(0, 0, 1, 1), false},
        {37, 3, 37, 3, At(0, 0, 37, 3), At(0, 0, 37, 3), false},
        {21, 2, 150, 4, At(3, 0, 140, 4), At(0, 0, 21, 2), false},
        {150, 4, 80, 4, At(0, 0, 80, 4), At(0, 0, 150, 4), false},
        {300, 3, 100, 3, At(0, 0, 100, 3), At(0, 0, 300, 3), false},
        {300, 3, 61, 3, At(0, 0, 61, 3), At(0, 0, 300, 3), false},
        {64, 3, 129, 5, At(129, 0, -129, 5), At(0, 0, 64, 3), false},
        {64, 3, 129, 5, At(0, 5, 129, -5), At(64, 0, -64, 3), false},
        {40, 4, 100, 6, At(-30, -2, 160, 10), At(-5, 0, 50, 4), false},
        {40, 4, 100, 6, At(10, 1, 200, 4), At(20, 1, 40, 3), true},
    };
    const ULONG formats[] = {BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP};
    const ULONG modes[] = {COLORONCOLOR, HALFTONE, BLACKONWHITE, WHITEONBLACK};
    const Extras extras[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    uint32_t seed = 20261224;
    for (const Shape& s : shapes) {
        for (const ULONG fmt : formats) {
            for (const ULONG mode : modes) {
                for (const Extras& e : extras) {
                    ++seed;
                    const std::vector<uint8_t> portable = Stretch(s, fmt, mode, seed, e, true);
                    const std::vector<uint8_t> fast = Stretch(s, fmt, mode, seed, e, false);
                    ASSERT_EQ(portable, fast)
                        << "format " << fmt << " mode " << mode << " seed " << seed
                        << (e.Masked ? " masked" : "") << (e.Clipped ? " clipped" : "")
                        << " target " << s.Dest.left << "," << s.Dest.top << "-" << s.Dest.right
                        << "," << s.Dest.bottom;
                    if (mode == COLORONCOLOR && !e.Masked && !e.Clipped) {
                        ASSERT_EQ(Nearest(s, fmt, seed), fast)
                            << "format " << fmt << " seed " << seed << " target " << s.Dest.left
                            << "," << s.Dest.top << "-" << s.Dest.right << "," << s.Dest.bottom;
                    }
                }
            }
        }
    }
    if (!vector) {
        GTEST_SKIP() << "no AVX-512 byte permutes here: the portable form was checked alone";
    }
}

} // namespace
