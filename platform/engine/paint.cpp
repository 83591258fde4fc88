// Solid drawing: surface checks, colour translation, solid spans through a
// clip, EngEraseSurface and EngPaint.
#include "platform/engine/raster.h"
#include "win_error.h"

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

uint32_t DecodeColour(uint32_t v, ULONG fmt, USHORT type) {
    switch (fmt) {
    case BMF_1BPP:
        return v ? 0xFFFFFFu : 0u; // a mono source without a table: 0 black, 1 white
    case BMF_16BPP: {
        const uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        return (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) | ((b << 3) | (b >> 2));
    }
    default:
        break;
    }
    v &= 0xFFFFFF;
    if (type == PAL_RGB) {
        return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
    }
    return v;
}

uint32_t EncodeColour(uint32_t rgb, ULONG fmt, USHORT type) {
    rgb &= 0xFFFFFF;
    switch (fmt) {
    case BMF_1BPP:
        return rgb != 0 ? 1u : 0u;
    case BMF_4BPP:
        return rgb & 0xF;
    case BMF_8BPP:
        return rgb & 0xFF;
    case BMF_16BPP:
        return (((rgb >> 19) & 31) << 10) | (((rgb >> 11) & 31) << 5) | ((rgb >> 3) & 31);
    default:
        break;
    }
    if (type == PAL_RGB) {
        return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
    }
    return rgb;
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
        for (LONG i = 0; i < n; ++i, p += 3) {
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
        for (LONG i = 0; i < n; ++i, p += 3) {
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
    const uint32_t mask = PixelMask(fmt);
    uint8_t* row = RowPtr(pso, y);
    const bool usesDest = ((rop3 >> 1) & 0x55u) != (rop3 & 0x55u);
    if (!usesDest) {
        const uint32_t v = ApplyRop3(rop3, pixel, 0, 0) & mask;
        if (fmt == BMF_8BPP) {
            std::memset(row + x0, static_cast<int>(v), static_cast<size_t>(x1 - x0));
            return;
        }
        if (fmt == BMF_1BPP) {
            LONG x = x0;
            for (; x < x1 && (x & 7); ++x) {
                WritePixel(row, fmt, x, v);
            }
            const LONG whole = (x1 - x) / 8;
            if (whole > 0) {
                std::memset(row + (x >> 3), v ? 0xFF : 0x00, static_cast<size_t>(whole));
                x += whole * 8;
            }
            for (; x < x1; ++x) {
                WritePixel(row, fmt, x, v);
            }
            return;
        }
        const uint32_t bpp = BitsPerPixel(fmt);
        if (bpp >= 16) {
            // One pixel, then the filled part copied onto the rest.
            const size_t size = bpp / 8;
            uint8_t* start = row + static_cast<size_t>(x0) * size;
            const size_t total = static_cast<size_t>(x1 - x0) * size;
            WritePixel(row, fmt, x0, v);
            size_t done = size;
            while (done < total) {
                const size_t step = done < total - done ? done : total - done;
                std::memcpy(start + done, start, step);
                done += step;
            }
            return;
        }
        for (LONG x = x0; x < x1; ++x) {
            WritePixel(row, fmt, x, v);
        }
        return;
    }
    for (LONG x = x0; x < x1; ++x) {
        const uint32_t d = ReadPixel(row, fmt, x);
        WritePixel(row, fmt, x, ApplyRop3(rop3, pixel, 0, d) & mask);
    }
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
