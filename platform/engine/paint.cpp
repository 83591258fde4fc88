// Solid drawing: surface checks, colour translation, solid spans through a
// clip, EngEraseSurface and EngPaint.
#include "platform/engine/raster.h"
#include "win_error.h"

#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zephra::engine::raster {

bool UsableSurface(const SURFOBJ* pso) {
    if (pso == nullptr || pso->pvScan0 == nullptr || pso->sizlBitmap.cx <= 0 ||
        pso->sizlBitmap.cy <= 0 || BitsPerPixel(pso->iBitmapFormat) == 0) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const uint64_t stride =
        static_cast<uint64_t>(pso->lDelta < 0 ? -static_cast<int64_t>(pso->lDelta) : pso->lDelta);
    if (stride < RowBytes(pso->iBitmapFormat, pso->sizlBitmap.cx)) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
#ifndef NDEBUG
    // A device surface is drawn on only once it belongs to a device; one
    // that was never associated is a driver fault.
    if (const Surface* s = SurfaceOfObj(pso)) {
        if (pso->iType == STYPE_DEVICE && !s->Associated) {
            std::fprintf(stderr, "engine: drawing on a device surface never associated (%p)\n",
                         static_cast<const void*>(pso));
            std::abort();
        }
    }
#endif
    return true;
}

bool Xlator::Init(XLATEOBJ* pxlo, ULONG srcFmt, ULONG dstFmt) {
    srcFmt_ = srcFmt;
    dstFmt_ = dstFmt;
    dstMask_ = PixelMask(dstFmt);
    lutSize_ = 0;
    identity_ = false;
    toMono_ = false;
    srcType_ = pxlo ? pxlo->iSrcType : 0;
    dstType_ = pxlo ? pxlo->iDstType : 0;
    if (pxlo == nullptr || (pxlo->flXlate & XO_TRIVIAL)) {
        identity_ = true;
        return true;
    }
    toMono_ = (pxlo->flXlate & XO_TO_MONO) != 0;
    const uint32_t srcBits = BitsPerPixel(srcFmt);
    const ULONG* table = nullptr;
    if (pxlo->flXlate & XO_TABLE) {
        table = XLATEOBJ_piVector(pxlo);
        if (table == nullptr || pxlo->cEntries == 0) {
            EngSetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
    }
    if (srcBits <= 8) {
        // Indexed sources go through a lookup of every possible index.
        lutSize_ = 1u << srcBits;
        for (uint32_t i = 0; i < lutSize_; ++i) {
            if (table != nullptr) {
                const uint32_t t = i < pxlo->cEntries ? table[i] : 0;
                lut_[i] = toMono_ ? (t == 0xFFFFFF ? dstMask_ : 0)
                                  : (dstFmt == BMF_1BPP ? (t != 0 ? 1u : 0u) : t & dstMask_);
            } else {
                lut_[i] = Convert(i);
            }
            for (uint32_t k = 0; k < 4; ++k) {
                lutBytes_[i][k] = static_cast<uint8_t>(lut_[i] >> (8 * k));
            }
        }
    }
    return true;
}

void Xlator::MapRow(uint32_t* v, LONG n) const {
    if (lutSize_ != 0) {
        for (LONG i = 0; i < n; ++i) {
            v[i] = lut_[v[i] < lutSize_ ? v[i] : 0];
        }
    } else if (identity_ && srcFmt_ == dstFmt_) {
        return;
    } else if (identity_) {
        for (LONG i = 0; i < n; ++i) {
            v[i] = dstFmt_ == BMF_1BPP ? (v[i] != 0 ? 1u : 0u) : v[i] & dstMask_;
        }
    } else {
        for (LONG i = 0; i < n; ++i) {
            v[i] = Convert(v[i]);
        }
    }
}

namespace {

// Table entries of 8-bit indexes as pixels of kSize bytes, each entry held
// as the bytes of its pixel so that a pixel is one load and one store.
template <size_t kSize>
void LookUpRow(const uint8_t (*bytes)[4], const uint8_t* in, LONG n, uint8_t* o) {
    for (LONG i = 0; i < n; ++i, o += kSize) {
        std::memcpy(o, bytes[in[i]], kSize);
    }
}

inline void StoreLittle64(uint8_t* p, uint64_t v) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, sizeof v);
    } else {
        for (size_t k = 0; k < 8; ++k) {
            p[k] = static_cast<uint8_t>(v >> (8 * k));
        }
    }
}

// 3-byte pixels eight at a time: the eight table values packed into three
// words, three stores instead of eight.
void LookUpRow24(const uint32_t* lut, const uint8_t* in, LONG n, uint8_t* o) {
    // A local copy of the table: the stores cannot reach it, so its loads
    // need not wait for them.
    uint32_t table[256];
    std::memcpy(table, lut, sizeof table);
    LONG i = 0;
    for (; i + 8 <= n; i += 8, o += 24) {
        uint8_t ix[8];
        std::memcpy(ix, in + i, sizeof ix);
        const auto v = [&](size_t k) -> uint64_t { return table[ix[k]] & 0xFFFFFFu; };
        const uint64_t v2 = v(2), v5 = v(5);
        StoreLittle64(o, v(0) | (v(1) << 24) | (v2 << 48));
        StoreLittle64(o + 8, (v2 >> 16) | (v(3) << 8) | (v(4) << 32) | (v5 << 56));
        StoreLittle64(o + 16, (v5 >> 8) | (v(6) << 16) | (v(7) << 40));
    }
    for (; i < n; ++i, o += 3) {
        const uint32_t v = table[in[i]];
        o[0] = static_cast<uint8_t>(v);
        o[1] = static_cast<uint8_t>(v >> 8);
        o[2] = static_cast<uint8_t>(v >> 16);
    }
}

inline uint64_t LoadLittle64(const uint8_t* p) {
    uint64_t v = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&v, p, sizeof v);
    } else {
        for (size_t k = 0; k < 8; ++k) {
            v |= static_cast<uint64_t>(p[k]) << (8 * k);
        }
    }
    return v;
}

// The bits of each byte in reverse order.
constexpr auto kReversed = [] {
    std::array<uint8_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = 0;
        for (uint32_t k = 0; k < 8; ++k) {
            r |= ((i >> k) & 1u) << (7 - k);
        }
        t[i] = static_cast<uint8_t>(r);
    }
    return t;
}();

// Eight 3-byte pixels as one byte of a 1-bit row, first pixel in the top
// bit: 1 for a pixel that is not black, or (kWhiteOnly) for a white one.
// Each byte of the three words is tested at once, the 24 answers gathered
// into 24 bits by a multiply, and each pixel's three bits merged.
template <bool kWhiteOnly> uint8_t EightMonoBits(const uint8_t* p) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full, kHigh = 0x8080808080808080ull;
    constexpr uint64_t kGather = 0x0102040810204080ull; // bit 8j to bit 56+j
    // Written out rather than looped: these loops are not unrolled at -O2.
    const auto byteFlags = [](uint64_t x) -> uint32_t {
        if constexpr (kWhiteOnly) {
            x = ~x;
        }
        const uint64_t nonzero = (((x & kLow7) + kLow7) | x) & kHigh;
        return static_cast<uint32_t>(((nonzero >> 7) * kGather) >> 56);
    };
    // bit j: byte j is not 0 (not 0xFF for kWhiteOnly)
    const uint32_t flags = byteFlags(LoadLittle64(p)) | (byteFlags(LoadLittle64(p + 8)) << 8) |
                           (byteFlags(LoadLittle64(p + 16)) << 16);
    // Bit 3k: pixel k. The eight bits are then closed up in three steps
    // (bit k: pixel k) and reversed, the first pixel going to the top bit.
    uint32_t any = (flags | (flags >> 1) | (flags >> 2)) & 0x249249u;
    any = (any | (any >> 2)) & 0x0C30C3u;
    any = (any | (any >> 4)) & 0x00F00Fu;
    any = (any | (any >> 8)) & 0xFFu;
    const uint32_t b = kReversed[any];
    // A white pixel is one with no byte other than 0xFF.
    return static_cast<uint8_t>(kWhiteOnly ? ~b : b);
}

} // namespace

void Xlator::ConvertRow(const uint8_t* srow, LONG sx, LONG n, uint8_t* out, LONG ox) const {
    if (n <= 0) {
        return;
    }
    const uint32_t dbits = BitsPerPixel(dstFmt_);
    if (lutSize_ != 0 && srcFmt_ == BMF_8BPP && dbits >= 8) {
        // One table load per pixel, its bytes stored in the target's order;
        // the pixel size is fixed inside each loop.
        const uint8_t* in = srow + sx;
        switch (dbits) {
        case 8:
            LookUpRow<1>(lutBytes_, in, n, out + ox);
            return;
        case 16:
            LookUpRow<2>(lutBytes_, in, n, out + 2 * static_cast<size_t>(ox));
            return;
        case 24:
            LookUpRow24(lut_, in, n, out + 3 * static_cast<size_t>(ox));
            return;
        default:
            LookUpRow<4>(lutBytes_, in, n, out + 4 * static_cast<size_t>(ox));
            return;
        }
    }
    if (lutSize_ == 0 && srcFmt_ == BMF_24BPP && dstFmt_ == BMF_1BPP) {
        // Into one bit: a translation to mono keeps white alone as 1; the
        // others (trivial, or through a colour) keep every colour but black.
        const bool whiteOnly = !identity_ && toMono_;
        const uint8_t* p = srow + 3 * static_cast<size_t>(sx);
        const auto bitOf = [whiteOnly](const uint8_t* q) -> uint32_t {
            return whiteOnly ? ((q[0] & q[1] & q[2]) == 0xFF ? 1u : 0u)
                             : ((q[0] | q[1] | q[2]) != 0 ? 1u : 0u);
        };
        LONG i = 0;
        for (; i < n && ((ox + i) & 7) != 0; ++i, p += 3) {
            WritePixel(out, BMF_1BPP, ox + i, bitOf(p));
        }
        // Eight pixels, three words, make a byte.
        for (; i + 8 <= n; i += 8, p += 24) {
            out[(ox + i) >> 3] = whiteOnly ? EightMonoBits<true>(p) : EightMonoBits<false>(p);
        }
        for (; i < n; ++i, p += 3) {
            WritePixel(out, BMF_1BPP, ox + i, bitOf(p));
        }
        return;
    }
    // Anything else as values, a bounded run at a time.
    uint32_t v[256];
    for (LONG i = 0; i < n;) {
        const LONG m = n - i < 256 ? n - i : 256;
        ReadRow(srow, srcFmt_, sx + i, m, v);
        MapRow(v, m);
        WriteRow(out, dstFmt_, ox + i, m, v);
        i += m;
    }
}

uint32_t Xlator::FromColour(uint32_t rgb) const {
    if (toMono_) {
        // The background colour, white, becomes 1 and every other colour 0.
        return rgb == 0xFFFFFF ? dstMask_ : 0;
    }
    return EncodeColour(rgb, dstFmt_, dstType_);
}

uint32_t Xlator::Convert(uint32_t v) const {
    return FromColour(DecodeColour(v, srcFmt_, srcType_));
}

void ReadRow(const uint8_t* row, ULONG fmt, LONG x0, LONG n, uint32_t* out) {
    switch (fmt) {
    case BMF_8BPP:
        for (LONG i = 0; i < n; ++i) {
            out[i] = row[x0 + i];
        }
        break;
    case BMF_24BPP: {
        const uint8_t* p = row + 3 * static_cast<ptrdiff_t>(x0);
        LONG i = 0;
        if constexpr (std::endian::native == std::endian::little) {
            // Four bytes a pixel, the fourth the next pixel's, inside the
            // span.
            for (; i + 1 < n; ++i, p += 3) {
                uint32_t v;
                std::memcpy(&v, p, sizeof v);
                out[i] = v & 0xFFFFFFu;
            }
        }
        for (; i < n; ++i, p += 3) {
            out[i] = static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
        }
        break;
    }
    case BMF_32BPP:
        std::memcpy(out, row + 4 * static_cast<ptrdiff_t>(x0), 4 * static_cast<size_t>(n));
        break;
    default:
        for (LONG i = 0; i < n; ++i) {
            out[i] = ReadPixel(row, fmt, x0 + i);
        }
        break;
    }
}

void WriteRow(uint8_t* row, ULONG fmt, LONG x0, LONG n, const uint32_t* in) {
    switch (fmt) {
    case BMF_8BPP:
        for (LONG i = 0; i < n; ++i) {
            row[x0 + i] = static_cast<uint8_t>(in[i]);
        }
        break;
    case BMF_24BPP: {
        uint8_t* p = row + 3 * static_cast<ptrdiff_t>(x0);
        LONG i = 0;
        if constexpr (std::endian::native == std::endian::little) {
            // One four-byte store a pixel, its fourth byte then overwritten
            // by the next pixel's.
            for (; i + 1 < n; ++i, p += 3) {
                std::memcpy(p, &in[i], sizeof in[i]);
            }
        }
        for (; i < n; ++i, p += 3) {
            p[0] = static_cast<uint8_t>(in[i]);
            p[1] = static_cast<uint8_t>(in[i] >> 8);
            p[2] = static_cast<uint8_t>(in[i] >> 16);
        }
        break;
    }
    case BMF_32BPP:
        std::memcpy(row + 4 * static_cast<ptrdiff_t>(x0), in, 4 * static_cast<size_t>(n));
        break;
    default:
        for (LONG i = 0; i < n; ++i) {
            WritePixel(row, fmt, x0 + i, in[i]);
        }
        break;
    }
}

void RopRow(uint32_t rop3, uint32_t P, const uint32_t* s, uint32_t* d, LONG n) {
    switch (rop3) {
    case 0xCC:
        std::memcpy(d, s, sizeof(uint32_t) * static_cast<size_t>(n));
        return;
    case 0x88:
        for (LONG i = 0; i < n; ++i) {
            d[i] &= s[i];
        }
        return;
    case 0xEE:
        for (LONG i = 0; i < n; ++i) {
            d[i] |= s[i];
        }
        return;
    case 0x66:
        for (LONG i = 0; i < n; ++i) {
            d[i] ^= s[i];
        }
        return;
    case 0x33:
        for (LONG i = 0; i < n; ++i) {
            d[i] = ~s[i];
        }
        return;
    case 0xC0:
        for (LONG i = 0; i < n; ++i) {
            d[i] = P & s[i];
        }
        return;
    default:
        for (LONG i = 0; i < n; ++i) {
            d[i] = ApplyRop3(rop3, P, s[i], d[i]);
        }
        return;
    }
}

void SolidSpan(SURFOBJ* pso, LONG y, LONG x0, LONG x1, uint32_t pixel, uint32_t rop3) {
    if (x0 >= x1) {
        return;
    }
    const ULONG fmt = pso->iBitmapFormat;
    RopSpan(rop3, MakePattern(pixel, fmt), nullptr, RowPtr(pso, y), fmt, x0, x1);
}

void ClippedSolidSpan(SURFOBJ* pso, const std::vector<RECTL>& clip, LONG y, LONG x0, LONG x1,
                      uint32_t pixel, uint32_t rop3) {
    for (const RECTL& c : clip) {
        if (y < c.top || y >= c.bottom) {
            continue;
        }
        const LONG a = x0 > c.left ? x0 : c.left;
        const LONG b = x1 < c.right ? x1 : c.right;
        SolidSpan(pso, y, a, b, pixel, rop3);
    }
}

bool BrushPixel(const BRUSHOBJ* pbo, ULONG fmt, uint32_t* pixel) {
    if (pbo == nullptr || pbo->iSolidColor == 0xFFFFFFFF) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    *pixel = SolidPixel(pbo->iSolidColor, fmt);
    return true;
}

} // namespace zephra::engine::raster

using namespace zephra::engine;
using namespace zephra::engine::raster;

extern "C" BOOL APIENTRY EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor) {
    if (!UsableSurface(pso)) {
        return FALSE;
    }
    RECTL r = SurfaceRect(pso);
    if (prcl != nullptr && !Intersect(*prcl, SurfaceRect(pso), &r)) {
        return TRUE;
    }
    const uint32_t v = SolidPixel(iColor, pso->iBitmapFormat);
    for (LONG y = r.top; y < r.bottom; ++y) {
        SolidSpan(pso, y, r.left, r.right, v, 0xF0);
    }
    return TRUE;
}

extern "C" BOOL APIENTRY EngPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                                  MIX mix) {
    (void)pptlBrushOrg;
    if (!UsableSurface(pso)) {
        return FALSE;
    }
    const int rop3 = MixToRop3(mix);
    uint32_t pixel = 0;
    if (pco == nullptr || rop3 < 0) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (RopUsesPattern(static_cast<uint32_t>(rop3)) &&
        !BrushPixel(pbo, pso->iBitmapFormat, &pixel)) {
        return FALSE;
    }
    std::vector<RECTL> rects;
    if (!ClipRects(pco, SurfaceRect(pso), &rects)) {
        return FALSE;
    }
    for (const RECTL& r : rects) {
        for (LONG y = r.top; y < r.bottom; ++y) {
            SolidSpan(pso, y, r.left, r.right, pixel, static_cast<uint32_t>(rop3));
        }
    }
    return TRUE;
}
