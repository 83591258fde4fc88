// The drawing hooks of ColourSurface. Each hook decides, from the black
// resin options of the side being drawn, whether the call's black goes to
// BlackSurface instead, or whether the call must clear the resin under what
// it draws in colour; the engine then does the drawing. Later drawing thus
// covers earlier drawing on both layers. Text is first offered to the
// capture of magnetic stripe data, which keeps it instead of drawing it.
#include "render/core/black_routing.h"
#include "render/core/capture.h"
#include "render/core/driver.h"
#include "render/device/pdev.h"
#include "win_error.h"

namespace {

// Its FALSE lets a hook refuse and return in one statement. The hooks call it before any drawing,
// so a refused call leaves both layers as they were.
BOOL InvalidCall() {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

// The device record behind a surface. A surface without one is drawn as the
// engine draws it (*pdev NULL); a surface naming a record that is not valid
// is refused.
bool RecordOf(SURFOBJ* pso, CardPdev** pdev) {
    *pdev = nullptr;
    // This counts as success with no record, so a caller has to test pdev for NULL before it
    // reaches for BlackSurfObj or the side's options.
    if (pso->dhpdev == nullptr) {
        return true;
    }
    CardPdev* record = PdevOf(pso->dhpdev);
    // The record is handed out only after this test. On failure *pdev is still NULL, and the hook
    // stops there.
    if (!IsValidPdev(record)) {
        return false;
    }
    *pdev = record;
    return true;
}

// Where a call with a solid brush draws.
enum BrushRoute {
    kColourOnly,     // ColourSurface alone
    kColourClearing, // ColourSurface, after clearing the resin under the shape
    kResinOnly,      // BlackSurface alone
};

// Resin needs both a pure black brush and an open route for this particular hook. Clearing asks
// only whether the black layer is open. A black brush whose hook option is closed therefore still
// yields kColourClearing while the layer is open: the shape prints as colour black, with no older
// resin left under it.
BrushRoute RouteOfBrush(CardPdev* pdev, ResinHook hook, const BRUSHOBJ* pbo) {
    // A call without a brush stays on the colour path, so the other two routes can rely on pbo and
    // pdev being set, and WhiteCopy never receives NULL.
    if (pdev == nullptr || pbo == nullptr) {
        return kColourOnly;
    }
    if (IsPureBlack(pbo) && ResinRouteOpen(pdev, hook)) {
        return kResinOnly;
    }
    return BlackLayerOpen(pdev) ? kColourClearing : kColourOnly;
}

// Reads the record without a check, so callers test pdev first. The value comes from the side
// being drawn and may differ between front and back.
DWORD CompositeDetectOf(CardPdev* pdev) {
    return SideBlackOptions(pdev)->CompositeDetect;
}

// The type is tested along with the format because the separation code reads pixels straight from
// the surface's memory, which a surface of another type need not offer.
bool IsEngineBitmap(const SURFOBJ* pso, ULONG format) {
    return pso->iType == STYPE_BITMAP && pso->iBitmapFormat == format;
}

// rop4 values that DrvBitBlt routes by.
constexpr ROP4 kRopBlackness = 0x0000;
// The high byte of a rop4 applies where the mask is 0 and the low byte where it is 1. Here 0x00
// gives black and 0xAA keeps the destination.
constexpr ROP4 kRopBlacknessOrKeep = 0x00AA; // black where the mask is 0, else unchanged
// Both bytes are equal, so the mask makes no difference: 0xF0 copies the brush alone, and the
// brush decides the route.
constexpr ROP4 kRopPatCopy = 0xF0F0;
// 0xC0 is source AND brush, so black source pixels stay black under any brush. That is why the
// source is examined for this code.
constexpr ROP4 kRopMergeCopy = 0xC0C0;

} // namespace

extern "C" BOOL APIENTRY DrvPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                                  MIX mix) {
    CardPdev* pdev = nullptr;
    if (pso == nullptr || !RecordOf(pso, &pdev)) {
        return InvalidCall();
    }
    // The colour route and the clearing route both end in the final call on pso; only the resin
    // route returns early, leaving ColourSurface untouched.
    switch (RouteOfBrush(pdev, kHookPaint, pbo)) {
    case kResinOnly:
        return EngPaint(pdev->BlackSurfObj, pco, pbo, pptlBrushOrg, mix);
    case kColourClearing: {
        // White on BlackSurface means no resin. The copy is a local used for the clearing call
        // only, so the colour call below still draws with the caller's own brush.
        BRUSHOBJ white = WhiteCopy(pbo);
        // Clip, brush origin and mix are those of the colour call, so the same area is covered on
        // both layers. The hook's result is that of the colour call alone.
        EngPaint(pdev->BlackSurfObj, pco, &white, pptlBrushOrg, mix);
        break;
    }
    case kColourOnly:
        break;
    }
    return EngPaint(pso, pco, pbo, pptlBrushOrg, mix);
}

extern "C" BOOL APIENTRY DrvFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo,
                                     POINTL* pptlBrushOrg, MIX mix, FLONG flOptions) {
    CardPdev* pdev = nullptr;
    if (pso == nullptr || !RecordOf(pso, &pdev)) {
        return InvalidCall();
    }
    switch (RouteOfBrush(pdev, kHookFillPath, pbo)) {
    case kResinOnly:
        return EngFillPath(pdev->BlackSurfObj, ppo, pco, pbo, pptlBrushOrg, mix, flOptions);
    case kColourClearing: {
        BRUSHOBJ white = WhiteCopy(pbo);
        // The same path and flOptions go to both layers, so the fill rule, and with it any hole in
        // the shape, is the same for the clearing and the colour.
        EngFillPath(pdev->BlackSurfObj, ppo, pco, &white, pptlBrushOrg, mix, flOptions);
        break;
    }
    case kColourOnly:
        break;
    }
    return EngFillPath(pso, ppo, pco, pbo, pptlBrushOrg, mix, flOptions);
}

extern "C" BOOL APIENTRY DrvLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1,
                                   LONG x2, LONG y2, RECTL* prclBounds, MIX mix) {
    CardPdev* pdev = nullptr;
    if (pso == nullptr || !RecordOf(pso, &pdev)) {
        return InvalidCall();
    }
    switch (RouteOfBrush(pdev, kHookLineTo, pbo)) {
    case kResinOnly:
        // Coordinates pass through unchanged: both surfaces share one coordinate system, here and
        // in the other hooks.
        return EngLineTo(pdev->BlackSurfObj, pco, pbo, x1, y1, x2, y2, prclBounds, mix);
    case kColourClearing: {
        BRUSHOBJ white = WhiteCopy(pbo);
        EngLineTo(pdev->BlackSurfObj, pco, &white, x1, y1, x2, y2, prclBounds, mix);
        break;
    }
    case kColourOnly:
        break;
    }
    return EngLineTo(pso, pco, pbo, x1, y1, x2, y2, prclBounds, mix);
}

extern "C" BOOL APIENTRY DrvStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                       BRUSHOBJ* pbo, POINTL* pptlBrushOrg, LINEATTRS* plineattrs,
                                       MIX mix) {
    CardPdev* pdev = nullptr;
    if (pso == nullptr || !RecordOf(pso, &pdev)) {
        return InvalidCall();
    }
    switch (RouteOfBrush(pdev, kHookStrokePath, pbo)) {
    case kResinOnly:
        return EngStrokePath(pdev->BlackSurfObj, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix);
    case kColourClearing: {
        BRUSHOBJ white = WhiteCopy(pbo);
        EngStrokePath(pdev->BlackSurfObj, ppo, pco, pxo, &white, pptlBrushOrg, plineattrs, mix);
        break;
    }
    case kColourOnly:
        break;
    }
    return EngStrokePath(pso, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix);
}

extern "C" BOOL APIENTRY DrvStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco,
                                              XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                                              LINEATTRS* plineattrs, BRUSHOBJ* pboFill,
                                              POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions) {
    CardPdev* pdev = nullptr;
    if (pso == nullptr || !RecordOf(pso, &pdev)) {
        return InvalidCall();
    }
    // The shape goes to resin only when all of it is black: outline and
    // inside alike.
    BrushRoute route = kColourOnly;
    // With either brush missing the route stays kColourOnly, and neither the black test nor
    // WhiteCopy sees a NULL.
    if (pdev != nullptr && pboStroke != nullptr && pboFill != nullptr) {
        if (IsPureBlack(pboStroke) && IsPureBlack(pboFill) &&
            ResinRouteOpen(pdev, kHookStrokeAndFillPath)) {
            route = kResinOnly;
        } else if (BlackLayerOpen(pdev)) {
            // Reached by mixed shapes too. A black outline around a red inside fails the test
            // above, so the whole shape is drawn in colour and its black outline gets no resin.
            route = kColourClearing;
        }
    }
    switch (route) {
    case kResinOnly:
        return EngStrokeAndFillPath(pdev->BlackSurfObj, ppo, pco, pxo, pboStroke, plineattrs,
                                    pboFill, pptlBrushOrg, mixFill, flOptions);
    case kColourClearing: {
        // Both brushes need a white copy; whitening just one would draw the other part's colour
        // into the resin layer.
        BRUSHOBJ whiteStroke = WhiteCopy(pboStroke);
        BRUSHOBJ whiteFill = WhiteCopy(pboFill);
        EngStrokeAndFillPath(pdev->BlackSurfObj, ppo, pco, pxo, &whiteStroke, plineattrs,
                             &whiteFill, pptlBrushOrg, mixFill, flOptions);
        break;
    }
    case kColourOnly:
        break;
    }
    return EngStrokeAndFillPath(pso, ppo, pco, pxo, pboStroke, plineattrs, pboFill, pptlBrushOrg,
                                mixFill, flOptions);
}

extern "C" BOOL APIENTRY DrvTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco,
                                    RECTL* prclExtra, RECTL* prclOpaque, BRUSHOBJ* pboFore,
                                    BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
    CardPdev* pdev = nullptr;
    if (pso == nullptr || pstro == nullptr || pfo == nullptr || !RecordOf(pso, &pdev)) {
        return InvalidCall();
    }
    // Magnetic stripe data is kept for the encoder and never printed.
    if (pdev != nullptr && OfferText(pdev, pstro)) {
        return FALSE;
    }
    // The text brush alone picks the route; pboOpaque is not examined.
    switch (RouteOfBrush(pdev, kHookTextOut, pboFore)) {
    case kResinOnly:
        return EngTextOut(pdev->BlackSurfObj, pstro, pfo, pco, prclExtra, prclOpaque, pboFore,
                          pboOpaque, pptlOrg, mix);
    case kColourClearing: {
        BRUSHOBJ white = WhiteCopy(pboFore);
        EngTextOut(pdev->BlackSurfObj, pstro, pfo, pco, prclExtra, prclOpaque, &white, pboOpaque,
                   pptlOrg, mix);
        break;
    }
    case kColourOnly:
        break;
    }
    return EngTextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg,
                      mix);
}

extern "C" BOOL APIENTRY DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                   XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc,
                                   POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
    CardPdev* pdev = nullptr;
    if (psoTrg == nullptr || !RecordOf(psoTrg, &pdev)) {
        return InvalidCall();
    }
    SURFOBJ* target = psoTrg;
    // Unlike the brush hooks, the block hooks do everything inside this test: with the route
    // closed, nothing is erased from the resin layer and the call is drawn in colour as it came.
    if (pdev != nullptr && ResinRouteOpen(pdev, kHookBitBlt)) {
        switch (rop4) {
        case kRopBlackness:
        case kRopBlacknessOrKeep:
            // Blackness uses neither source nor brush, so there is nothing to examine before
            // sending it to resin.
            target = pdev->BlackSurfObj;
            break;
        case kRopPatCopy:
            if (IsPureBlack(pbo)) {
                target = pdev->BlackSurfObj;
            } else {
                // Erasing comes before the colour draw and is held to the target rectangle and
                // clip, so older resin does not print over the new colour.
                EraseBlack(pdev, prclTrg, pco);
            }
            break;
        case kRopMergeCopy:
            if (IsBlackWhiteSource(psoSrc, pxlo, CompositeDetectOf(pdev))) {
                target = pdev->BlackSurfObj;
            } else {
                EraseBlack(pdev, prclTrg, pco);
            }
            break;
        default:
            // For other codes the result is not judged and counts as colour. A plain source copy,
            // 0xCCCC, has no case of its own and lands here.
            EraseBlack(pdev, prclTrg, pco);
            break;
        }
    }
    // One call serves both outcomes: target is either the caller's surface or BlackSurfObj, never
    // both.
    return EngBitBlt(target, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush,
                     rop4);
}

extern "C" BOOL APIENTRY DrvStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask,
                                       CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
                                       POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                                       POINTL* pptlMask, ULONG iMode) {
    CardPdev* pdev = nullptr;
    if (psoDest == nullptr || !RecordOf(psoDest, &pdev)) {
        return InvalidCall();
    }
    SURFOBJ* target = psoDest;
    // The black and white test needs the source and its colour translation. Without either one,
    // the stretch goes to colour and the resin layer is left alone.
    if (pdev != nullptr && psoSrc != nullptr && pxlo != nullptr &&
        ResinRouteOpen(pdev, kHookStretchBlt)) {
        if (IsBlackWhiteSource(psoSrc, pxlo, CompositeDetectOf(pdev))) {
            target = pdev->BlackSurfObj;
        } else {
            EraseBlack(pdev, prclDest, pco);
        }
    }
    return EngStretchBlt(target, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc,
                         pptlMask, iMode);
}

extern "C" BOOL APIENTRY DrvCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco,
                                     XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc) {
    CardPdev* pdev = nullptr;
    if (psoDest == nullptr || !RecordOf(psoDest, &pdev)) {
        return InvalidCall();
    }
    if (pdev != nullptr && psoSrc != nullptr && pxlo != nullptr &&
        ResinRouteOpen(pdev, kHookCopyBits)) {
        if (IsBlackWhiteSource(psoSrc, pxlo, CompositeDetectOf(pdev))) {
            // Line art goes to resin alone; the dye panels get nothing.
            if (IsEngineBitmap(psoSrc, BMF_1BPP)) {
                // A bit is not black or white by itself; pxlo decides. If index 0 maps to white
                // and index 1 to black, the 1 bits become resin. The helper translates into a
                // 24-bit bitmap first and then copies that.
                return CopyMonoToResin(pdev, psoSrc, pco, pxlo, prclDest, pptlSrc);
            }
            return EngCopyBits(pdev->BlackSurfObj, psoSrc, pco, pxlo, prclDest, pptlSrc);
        }
        // The split reads three bytes per pixel, so only 24-bit engine bitmaps qualify.
        if (IsEngineBitmap(psoSrc, BMF_24BPP)) {
            // A logo of black and one colour is split; a picture with more
            // colours is copied as it is and leaves the resin alone.
            BOOL result = FALSE;
            // TRUE means both layers have been drawn, with the colour copy's status in result.
            // FALSE means neither was touched: a black and red logo is split, but a single green
            // pixel added to it makes the call fall through to the plain copy.
            if (SeparateCompositeBlack(pdev, psoDest, psoSrc, pco, pxlo, prclDest, pptlSrc,
                                       &result)) {
                // Returning here keeps the unsplit source from being copied over the dye part just
                // drawn.
                return result;
            }
        } else {
            // Sources in other formats are not split, so they print wholly in colour and the resin
            // beneath them is removed first.
            EraseBlack(pdev, prclDest, pco);
        }
    }
    return EngCopyBits(psoDest, psoSrc, pco, pxlo, prclDest, pptlSrc);
}
