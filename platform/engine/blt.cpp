// Bitmap transfers: EngBitBlt with every ternary raster operation and rop4
// masks, EngCopyBits, and EngStretchBlt with its four stretching modes.
//
// Stretching: COLORONCOLOR takes the source pixel under each target pixel's
// centre; when shrinking, BLACKONWHITE ANDs and WHITEONBLACK ORs the target
// values of the source pixels merged into one (keeping black or white
// lines), and HALFTONE averages their colours (into a 1-bit target through a
// 4 x 4 ordered dither; into a 4 or 8-bit target, whose palette the engine
// does not know, it samples as COLORONCOLOR). A stretch mask leaves the
// target pixels whose mask bit is 0. Colour adjustment is not applied.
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

// The addresses a surface's rows take up, [*lo, *hi).
void BitsRange(const SURFOBJ* pso, uintptr_t* lo, uintptr_t* hi) {
    const uintptr_t first = reinterpret_cast<uintptr_t>(pso->pvScan0);
    const uintptr_t lastRow = reinterpret_cast<uintptr_t>(RowPtr(pso, pso->sizlBitmap.cy - 1));
    *lo = first < lastRow ? first : lastRow;
    *hi = (first < lastRow ? lastRow : first) +
          static_cast<uintptr_t>(RowBytes(pso->iBitmapFormat, pso->sizlBitmap.cx));
}

// Two different SURFOBJs over memory they share: the row loops below read
// and write in place, so such a pair takes the per-pixel path, which reads
// each source row whole before writing.
bool SharedMemory(const SURFOBJ* a, const SURFOBJ* b) {
    uintptr_t alo, ahi, blo, bhi;
    BitsRange(a, &alo, &ahi);
    BitsRange(b, &blo, &bhi);
    return alo < bhi && blo < ahi;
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

namespace {

// The source span [*a, *b) that target pixel i of n covers, for a source
// of m pixels.
inline void SourceRange(LONG i, LONG n, LONG m, LONG* a, LONG* b) {
    *a = static_cast<LONG>(static_cast<int64_t>(i) * m / n);
    *b = static_cast<LONG>(static_cast<int64_t>(i + 1) * m / n);
    if (*b <= *a) {
        *b = *a + 1;
    }
}

inline LONG NearestSource(LONG i, LONG n, LONG m) {
    return static_cast<LONG>((2 * static_cast<int64_t>(i) + 1) * m / (2 * static_cast<int64_t>(n)));
}

// A 4 x 4 ordered dither, for halftoning into a 1-bit target.
constexpr uint8_t kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

} // namespace

extern "C" BOOL APIENTRY EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask,
                                       CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
                                       POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                                       POINTL* pptlMask, ULONG iMode) {
    (void)pca;
    (void)pptlHTOrg;
    if (!UsableSurface(psoDest) || !UsableSurface(psoSrc)) {
        return FALSE;
    }
    if (prclDest == nullptr || prclSrc == nullptr || iMode < BLACKONWHITE || iMode > HALFTONE ||
        (psoMask != nullptr && (!UsableSurface(psoMask) || psoMask->iBitmapFormat != BMF_1BPP))) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A rectangle given right to left or bottom to top mirrors the picture.
    const bool flipX = (prclDest->left > prclDest->right) != (prclSrc->left > prclSrc->right);
    const bool flipY = (prclDest->top > prclDest->bottom) != (prclSrc->top > prclSrc->bottom);
    const RECTL dst{
        std::min(prclDest->left, prclDest->right), std::min(prclDest->top, prclDest->bottom),
        std::max(prclDest->left, prclDest->right), std::max(prclDest->top, prclDest->bottom)};
    const RECTL src{
        std::min(prclSrc->left, prclSrc->right), std::min(prclSrc->top, prclSrc->bottom),
        std::max(prclSrc->left, prclSrc->right), std::max(prclSrc->top, prclSrc->bottom)};
    const LONG dw = dst.right - dst.left, dh = dst.bottom - dst.top;
    const LONG sw = src.right - src.left, sh = src.bottom - src.top;
    if (dw == 0 || dh == 0 || sw == 0 || sh == 0) {
        return TRUE;
    }
    const ULONG fmt = psoDest->iBitmapFormat;
    const ULONG sfmt = psoSrc->iBitmapFormat;
    Xlator xl;
    if (!xl.Init(pxlo, sfmt, fmt)) {
        return FALSE;
    }
    RECTL area;
    if (!Intersect(dst, SurfaceRect(psoDest), &area)) {
        return TRUE;
    }
    std::vector<RECTL> rects;
    if (!ClipRects(pco, area, &rects)) {
        return FALSE;
    }
    const POINTL maskOrg = pptlMask ? *pptlMask : POINTL{0, 0};
    const bool shrinkX = sw > dw, shrinkY = sh > dh;
    const bool indexedTarget = BitsPerPixel(fmt) == 4 || BitsPerPixel(fmt) == 8;
    // HALFTONE averages colours, which indexes of an unknown palette are not.
    const ULONG mode = (iMode == HALFTONE && indexedTarget) ? COLORONCOLOR : iMode;
    const USHORT dtype = xl.TargetType();
    const uint32_t pixMask = PixelMask(fmt);

    for (const RECTL& r : rects) {
        for (LONG y = r.top; y < r.bottom; ++y) {
            const LONG iy = flipY ? (dh - 1 - (y - dst.top)) : (y - dst.top);
            LONG y0, y1;
            if (mode != COLORONCOLOR && shrinkY) {
                SourceRange(iy, dh, sh, &y0, &y1);
            } else {
                y0 = NearestSource(iy, dh, sh);
                y1 = y0 + 1;
            }
            y0 += src.top;
            y1 += src.top;
            uint8_t* drow = RowPtr(psoDest, y);
            for (LONG x = r.left; x < r.right; ++x) {
                const LONG ix = flipX ? (dw - 1 - (x - dst.left)) : (x - dst.left);
                LONG x0, x1;
                if (mode != COLORONCOLOR && shrinkX) {
                    SourceRange(ix, dw, sw, &x0, &x1);
                } else {
                    x0 = NearestSource(ix, dw, sw);
                    x1 = x0 + 1;
                }
                x0 += src.left;
                x1 += src.left;
                // Only source pixels inside the source surface count.
                const LONG cx0 = std::max<LONG>(x0, 0), cy0 = std::max<LONG>(y0, 0);
                const LONG cx1 = std::min(x1, psoSrc->sizlBitmap.cx);
                const LONG cy1 = std::min(y1, psoSrc->sizlBitmap.cy);
                if (cx0 >= cx1 || cy0 >= cy1) {
                    continue;
                }
                if (psoMask != nullptr) {
                    const LONG mx = maskOrg.x + (cx0 - src.left);
                    const LONG my = maskOrg.y + (cy0 - src.top);
                    if (mx < 0 || my < 0 || mx >= psoMask->sizlBitmap.cx ||
                        my >= psoMask->sizlBitmap.cy ||
                        ReadPixel(RowPtr(psoMask, my), BMF_1BPP, mx) == 0) {
                        continue;
                    }
                }
                uint32_t v;
                if (mode == COLORONCOLOR ||
                    (cx1 - cx0 == 1 && cy1 - cy0 == 1 && mode != HALFTONE)) {
                    v = xl.Map(ReadPixel(RowPtr(psoSrc, cy0), sfmt, cx0));
                } else if (mode == HALFTONE) {
                    uint32_t sum[3] = {0, 0, 0};
                    uint32_t n = 0;
                    for (LONG sy = cy0; sy < cy1; ++sy) {
                        const uint8_t* srow = RowPtr(psoSrc, sy);
                        for (LONG sx = cx0; sx < cx1; ++sx, ++n) {
                            const uint32_t c =
                                DecodeColour(xl.Map(ReadPixel(srow, sfmt, sx)), fmt, dtype);
                            sum[0] += (c >> 16) & 0xFF;
                            sum[1] += (c >> 8) & 0xFF;
                            sum[2] += c & 0xFF;
                        }
                    }
                    const uint32_t rr = (sum[0] + n / 2) / n, gg = (sum[1] + n / 2) / n,
                                   bb = (sum[2] + n / 2) / n;
                    if (fmt == BMF_1BPP) {
                        const uint32_t lum = (rr * 77 + gg * 150 + bb * 29) >> 8;
                        v = lum * 16 > static_cast<uint32_t>(kBayer[y & 3][x & 3]) * 255 + 127 ? 1u
                                                                                               : 0u;
                    } else {
                        v = EncodeColour((rr << 16) | (gg << 8) | bb, fmt, dtype);
                    }
                } else {
                    // BLACKONWHITE keeps black (AND of the pixels it merges),
                    // WHITEONBLACK keeps white (OR).
                    const bool keepBlack = mode == BLACKONWHITE;
                    v = keepBlack ? pixMask : 0;
                    for (LONG sy = cy0; sy < cy1; ++sy) {
                        const uint8_t* srow = RowPtr(psoSrc, sy);
                        for (LONG sx = cx0; sx < cx1; ++sx) {
                            const uint32_t p = xl.Map(ReadPixel(srow, sfmt, sx));
                            v = keepBlack ? (v & p) : (v | p);
                        }
                    }
                }
                WritePixel(drow, fmt, x, v & pixMask);
            }
        }
    }
    return TRUE;
}
