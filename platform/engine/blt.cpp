// Bitmap transfers: EngBitBlt with every ternary raster operation and rop4
// masks, and EngCopyBits. EngStretchBlt is in stretch.cpp.
#include "platform/engine/raster.h"
#include "win_error.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace zephra::engine;
using namespace zephra::engine::raster;

namespace {

bool WellOrdered(const RECTL* r) {
    return r != nullptr && r->left <= r->right && r->top <= r->bottom;
}

// Limits rect so that every pixel of it has a source pixel inside the
// surface at offset (dx, dy) from it.
void KeepInside(RECTL* rect, const SURFOBJ* src, LONG dx, LONG dy) {
    RECTL reach{-dx, -dy, src->sizlBitmap.cx - dx, src->sizlBitmap.cy - dy};
    if (!Intersect(*rect, reach, rect)) {
        *rect = RECTL{0, 0, 0, 0};
    }
}

bool SameBits(const SURFOBJ* a, const SURFOBJ* b) {
    return a != nullptr && b != nullptr && a->pvScan0 == b->pvScan0;
}

// The transfer without a mask, row by row as bytes: the source is brought
// into the target's format and bit order (read in place when it already is,
// translated or shifted into a row buffer otherwise) and the rop3 then runs
// over whole bytes. The clip rectangles are visited in order, rows top down,
// as the per-pixel path does; a source sharing the target's bits is read
// from a copy taken before the first write.
void ByteRowBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, const Xlator& xl, const std::vector<RECTL>& rects,
                const RECTL& area, LONG sdx, LONG sdy, uint32_t pattern, uint32_t rop3,
                bool usesSrc) {
    const ULONG fmt = psoTrg->iBitmapFormat;
    const uint32_t bpp = BitsPerPixel(fmt);
    const PatternRow pat = MakePattern(pattern, fmt);
    if (!usesSrc) {
        for (const RECTL& r : rects) {
            for (LONG y = r.top; y < r.bottom; ++y) {
                RopSpan(rop3, pat, nullptr, RowPtr(psoTrg, y), fmt, r.left, r.right);
            }
        }
        return;
    }
    const uint32_t sbpp = BitsPerPixel(psoSrc->iBitmapFormat);
    const LONG w = area.right - area.left;
    std::vector<uint8_t> snap;
    size_t snapStride = 0;
    LONG snapX0 = 0; // the source pixel at byte 0 of a copied row
    if (SameBits(psoSrc, psoTrg)) {
        const uint64_t first = static_cast<uint64_t>(area.left + sdx) * sbpp / 8;
        const uint64_t end = (static_cast<uint64_t>(area.right + sdx) * sbpp + 7) / 8;
        snapStride = static_cast<size_t>(end - first);
        snapX0 = static_cast<LONG>(first * 8 / sbpp);
        snap.resize(snapStride * static_cast<size_t>(area.bottom - area.top));
        for (LONG y = area.top; y < area.bottom; ++y) {
            std::memcpy(snap.data() + static_cast<size_t>(y - area.top) * snapStride,
                        RowPtr(psoSrc, y + sdy) + first, snapStride);
        }
    }
    // One row of source in the target's format: room for a partial byte at
    // each end.
    std::vector<uint8_t> buf(static_cast<size_t>(w + 16) * 4, 0);
    const bool identity = xl.Identity();
    for (const RECTL& r : rects) {
        const LONG n = r.right - r.left;
        for (LONG y = r.top; y < r.bottom; ++y) {
            uint8_t* drow = RowPtr(psoTrg, y);
            const uint8_t* srow =
                snap.empty() ? RowPtr(psoSrc, y + sdy)
                             : snap.data() + static_cast<size_t>(y - area.top) * snapStride;
            const LONG sx = r.left + sdx - snapX0;
            if (identity && bpp >= 8) {
                const size_t size = bpp / 8;
                const uint8_t* s = srow + static_cast<size_t>(sx) * size;
                RopBytes(rop3, pat, s, drow + static_cast<size_t>(r.left) * size,
                         static_cast<size_t>(n) * size);
                continue;
            }
            if (identity) {
                // 1 or 4 bits: read in place when the source bits fall at
                // the same place in their bytes as the target's.
                const uint64_t sbit = static_cast<uint64_t>(sx) * bpp;
                const uint64_t dbit = static_cast<uint64_t>(r.left) * bpp;
                const uint8_t* s = srow + sbit / 8;
                if ((sbit & 7) != (dbit & 7)) {
                    ShiftBits(srow, sbit, static_cast<uint32_t>(dbit & 7),
                              static_cast<uint64_t>(n) * bpp, buf.data());
                    s = buf.data();
                }
                RopSpan(rop3, pat, s, drow, fmt, r.left, r.right);
                continue;
            }
            if (rop3 == 0xCC && bpp >= 8) {
                // A translated copy in a byte format: the row is built in the
                // buffer, which stays in cache, and copied out whole, which
                // writes the target faster than pixel stores do.
                const size_t size = bpp / 8;
                xl.ConvertRow(srow, sx, n, buf.data(), 0);
                std::memcpy(drow + static_cast<size_t>(r.left) * size, buf.data(),
                            static_cast<size_t>(n) * size);
                continue;
            }
            const LONG ox = bpp >= 8 ? 0 : r.left % static_cast<LONG>(8 / bpp);
            xl.ConvertRow(srow, sx, n, buf.data(), ox);
            RopSpan(rop3, pat, buf.data(), drow, fmt, r.left, r.right);
        }
    }
}

} // namespace

extern "C" BOOL APIENTRY EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                   XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc,
                                   POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
    (void)pptlBrush;
    if (!UsableSurface(psoTrg)) {
        return FALSE;
    }
    if (prclTrg == nullptr || (rop4 & 0xFFFF0000u) != 0) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const uint32_t fg = rop4 & 0xFF;
    const uint32_t bg = (rop4 >> 8) & 0xFF;
    const bool needMask = fg != bg;
    const bool usesSrc = RopUsesSource(fg) || RopUsesSource(bg);
    const bool usesPat = RopUsesPattern(fg) || RopUsesPattern(bg);
    const ULONG fmt = psoTrg->iBitmapFormat;
    // A rectangle given backwards means nothing when no source or mask is
    // laid onto it (a driver erasing under a mirrored stretch passes one):
    // it covers the same pixels. With a source or mask it is refused.
    RECTL ordered = *prclTrg;
    if (!WellOrdered(&ordered)) {
        if (usesSrc || needMask) {
            EngSetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        ordered =
            RECTL{std::min(prclTrg->left, prclTrg->right), std::min(prclTrg->top, prclTrg->bottom),
                  std::max(prclTrg->left, prclTrg->right), std::max(prclTrg->top, prclTrg->bottom)};
    }
    prclTrg = &ordered;

    if (usesSrc && (!UsableSurface(psoSrc) || pptlSrc == nullptr)) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (needMask && (!UsableSurface(psoMask) || psoMask->iBitmapFormat != BMF_1BPP)) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    uint32_t pattern = 0;
    if (usesPat && !BrushPixel(pbo, fmt, &pattern)) {
        return FALSE;
    }
    Xlator xl;
    if (usesSrc && !xl.Init(pxlo, psoSrc->iBitmapFormat, fmt)) {
        return FALSE;
    }

    RECTL area;
    if (!Intersect(*prclTrg, SurfaceRect(psoTrg), &area)) {
        return TRUE;
    }
    const LONG sdx = usesSrc ? pptlSrc->x - prclTrg->left : 0;
    const LONG sdy = usesSrc ? pptlSrc->y - prclTrg->top : 0;
    const POINTL maskOrg = pptlMask ? *pptlMask : POINTL{0, 0};
    const LONG mdx = maskOrg.x - prclTrg->left;
    const LONG mdy = maskOrg.y - prclTrg->top;
    if (usesSrc) {
        KeepInside(&area, psoSrc, sdx, sdy);
    }
    if (needMask) {
        KeepInside(&area, psoMask, mdx, mdy);
    }
    if (area.left >= area.right || area.top >= area.bottom) {
        return TRUE;
    }
    std::vector<RECTL> rects;
    if (!ClipRects(pco, area, &rects)) {
        return FALSE;
    }

    if (!needMask && !(usesSrc && !SameBits(psoSrc, psoTrg) && SharedMemory(psoSrc, psoTrg))) {
        ByteRowBlt(psoTrg, psoSrc, xl, rects, area, sdx, sdy, pattern, fg, usesSrc);
        return TRUE;
    }

    // With a mask, each pixel picks its rop3, and a source in memory the
    // target shares without being the same surface is read a row at a time
    // before the row is written: both are done on pixel values. A source
    // that shares the target's bits is read from a copy, so that
    // overlapping rectangles copy what was there before the call.
    const LONG w = area.right - area.left;
    std::vector<uint32_t> copy;
    if (usesSrc && SameBits(psoSrc, psoTrg)) {
        copy.resize(static_cast<size_t>(w) * static_cast<size_t>(area.bottom - area.top));
        for (LONG y = area.top; y < area.bottom; ++y) {
            const uint8_t* row = RowPtr(psoSrc, y + sdy);
            for (LONG x = area.left; x < area.right; ++x) {
                copy[static_cast<size_t>(y - area.top) * w + (x - area.left)] =
                    ReadPixel(row, psoSrc->iBitmapFormat, x + sdx);
            }
        }
    }

    const uint32_t pixMask = PixelMask(fmt);
    const uint32_t bpp = BitsPerPixel(fmt);
    // One row of source and target values, reused for every row.
    std::vector<uint32_t> srcRow(static_cast<size_t>(w), 0), dstRow(static_cast<size_t>(w), 0);
    const auto readsDest = [](uint32_t rop) { return ((rop >> 1) & 0x55u) != (rop & 0x55u); };
    const bool usesDest = readsDest(fg) || readsDest(bg);
    const bool plainCopy = !needMask && fg == 0xCC && xl.Identity() && bpp >= 8 && copy.empty();
    for (const RECTL& r : rects) {
        for (LONG y = r.top; y < r.bottom; ++y) {
            uint8_t* drow = RowPtr(psoTrg, y);
            if (plainCopy) {
                const uint8_t* srow = RowPtr(psoSrc, y + sdy);
                std::memmove(drow + static_cast<size_t>(r.left) * bpp / 8,
                             srow + static_cast<size_t>(r.left + sdx) * bpp / 8,
                             static_cast<size_t>(r.right - r.left) * bpp / 8);
                continue;
            }
            const LONG n = r.right - r.left;
            uint32_t* sv = srcRow.data();
            uint32_t* dv = dstRow.data();
            if (usesSrc) {
                if (copy.empty()) {
                    ReadRow(RowPtr(psoSrc, y + sdy), psoSrc->iBitmapFormat, r.left + sdx, n, sv);
                } else {
                    std::memcpy(sv,
                                &copy[static_cast<size_t>(y - area.top) * w + (r.left - area.left)],
                                sizeof(uint32_t) * static_cast<size_t>(n));
                }
                xl.MapRow(sv, n);
            }
            if (usesDest) {
                ReadRow(drow, fmt, r.left, n, dv);
            }
            if (!needMask) {
                RopRow(fg, pattern, sv, dv, n);
            } else {
                const uint8_t* mrow = RowPtr(psoMask, y + mdy);
                for (LONG i = 0; i < n; ++i) {
                    const uint32_t rop = ReadPixel(mrow, BMF_1BPP, r.left + i + mdx) ? fg : bg;
                    dv[i] = ApplyRop3(rop, pattern, sv[i], dv[i]);
                }
            }
            for (LONG i = 0; i < n; ++i) {
                dv[i] &= pixMask;
            }
            WriteRow(drow, fmt, r.left, n, dv);
        }
    }
    return TRUE;
}

extern "C" BOOL APIENTRY EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco,
                                     XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc) {
    if (psoSrc == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return EngBitBlt(psoDest, psoSrc, nullptr, pco, pxlo, prclDest, pptlSrc, nullptr, nullptr,
                     nullptr, 0xCCCC);
}
