// Text: EngTextOut places 1-bit glyph images at their GLYPHPOS positions
// with the foreground brush, after the opaque rectangle, and then fills the
// extra rectangles (underlines and strike-outs). Glyph rows are padded to a
// byte, most significant bit first, 1 marking ink.
#include "platform/engine/raster.h"
#include "win_error.h"

#include <vector>

using namespace zephra::engine;
using namespace zephra::engine::raster;

namespace {

void FillRect(SURFOBJ* pso, const std::vector<RECTL>& clip, const RECTL& r, uint32_t pixel,
              uint32_t rop3) {
    const RECTL s = SurfaceRect(pso);
    RECTL a;
    if (!Intersect(r, s, &a)) {
        return;
    }
    for (LONG y = a.top; y < a.bottom; ++y) {
        ClippedSolidSpan(pso, clip, y, a.left, a.right, pixel, rop3);
    }
}

void DrawGlyph(SURFOBJ* pso, const std::vector<RECTL>& clip, const GLYPHBITS* gb, LONG ox, LONG oy,
               uint32_t pixel, uint32_t rop3) {
    const LONG cx = gb->sizlBitmap.cx, cy = gb->sizlBitmap.cy;
    if (cx <= 0 || cy <= 0) {
        return;
    }
    const size_t stride = static_cast<size_t>(cx + 7) / 8;
    const RECTL glyph{ox, oy, ox + cx, oy + cy};
    for (const RECTL& c : clip) {
        RECTL r;
        if (!Intersect(glyph, c, &r)) {
            continue;
        }
        for (LONG y = r.top; y < r.bottom; ++y) {
            const BYTE* row = gb->aj + static_cast<size_t>(y - oy) * stride;
            for (LONG x = r.left; x < r.right;) {
                const LONG gx = x - ox;
                if (!((row[gx >> 3] >> (7 - (gx & 7))) & 1)) {
                    ++x;
                    continue;
                }
                LONG e = x + 1;
                while (e < r.right && ((row[(e - ox) >> 3] >> (7 - ((e - ox) & 7))) & 1)) {
                    ++e;
                }
                SolidSpan(pso, y, x, e, pixel, rop3);
                x = e;
            }
        }
    }
}

} // namespace

extern "C" BOOL APIENTRY EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco,
                                    RECTL* prclExtra, RECTL* prclOpaque, BRUSHOBJ* pboFore,
                                    BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
    (void)pfo;
    (void)pptlOrg;
    if (!UsableSurface(pso)) {
        return FALSE;
    }
    if (pstro == nullptr || (pstro->cGlyphs != 0 && pstro->pgp == nullptr)) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A mix of 0 is taken as a plain copy, as text is drawn by default.
    const int rop3 = (mix & 0xFF) == 0 ? 0xF0 : MixToRop3(mix);
    if (rop3 < 0) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const ULONG fmt = pso->iBitmapFormat;
    uint32_t fore = 0, opaque = 0;
    if (!BrushPixel(pboFore, fmt, &fore)) {
        return FALSE;
    }
    if (prclOpaque != nullptr && !BrushPixel(pboOpaque, fmt, &opaque)) {
        return FALSE;
    }
    std::vector<RECTL> clip;
    if (!ClipRects(pco, SurfaceRect(pso), &clip)) {
        return FALSE;
    }
    if (prclOpaque != nullptr) {
        FillRect(pso, clip, *prclOpaque, opaque, 0xF0);
    }
    for (ULONG i = 0; i < pstro->cGlyphs; ++i) {
        const GLYPHPOS& gp = pstro->pgp[i];
        if (gp.pgdf == nullptr || gp.pgdf->pgb == nullptr) {
            continue; // a glyph with no image (a space)
        }
        const GLYPHBITS* gb = gp.pgdf->pgb;
        DrawGlyph(pso, clip, gb, gp.ptl.x + gb->ptlOrigin.x, gp.ptl.y + gb->ptlOrigin.y, fore,
                  static_cast<uint32_t>(rop3));
    }
    // The extra rectangles end with an empty one.
    for (RECTL* r = prclExtra; r != nullptr && r->left < r->right && r->top < r->bottom; ++r) {
        FillRect(pso, clip, *r, fore, static_cast<uint32_t>(rop3));
    }
    return TRUE;
}
