// Routing of black drawing to the resin layer. The hooks ask here whether a
// call's black goes to BlackSurface instead of ColourSurface (by the side's
// black resin options, one row per hook), and these helpers do the work the
// engine cannot: the black-and-white test of a source bitmap, the copy of a
// 1-bit bitmap into the resin layer and the separation of a logo made of
// black and one other colour.
#pragma once

#include "render/device/pdev.h"

// The hooks that route black, as rows of the option table.
enum ResinHook {
    kHookPaint,
    kHookFillPath,
    kHookLineTo,
    kHookStrokePath,
    kHookStrokeAndFillPath,
    kHookTextOut,
    kHookBitBlt,
    kHookStretchBlt,
    kHookCopyBits,
};

// The black resin options of the side being drawn.
const BlackOptions* SideBlackOptions(CardPdev* pdev);

// TRUE when the side's options send this hook's pure black to resin.
BOOL ResinOptionHolds(CardPdev* pdev, ResinHook hook);

// The layer can take drawing: a record, a locked BlackSurface and a page
// that has been started.
BOOL BlackLayerOpen(const CardPdev* pdev);

// The resin route is taken for this hook's black: the layer is open and the
// side's options hold for the hook.
BOOL ResinRouteOpen(CardPdev* pdev, ResinHook hook);

inline BOOL IsPureBlack(const BRUSHOBJ* pbo) {
    return pbo != nullptr && pbo->iSolidColor == 0;
}

// A brush that paints no resin but keeps the realisation of the one it
// copies, so the engine draws the same shape.
BRUSHOBJ WhiteCopy(const BRUSHOBJ* pbo);

// Removes the resin under a rectangle about to be drawn in colour.
void EraseBlack(CardPdev* pdev, RECTL* prcl, CLIPOBJ* pco);

// TRUE when the source is made only of black and white. mode is the low 16
// bits of the side's CompositeDetect: 1 scans every pixel, 2 samples one
// pixel per column; any other mode accepts only 1-bit sources.
BOOL IsBlackWhiteSource(SURFOBJ* pso, XLATEOBJ* pxlo, DWORD compositeDetect);

// A black-and-white 1-bit bitmap into BlackSurface through a 24-bit copy, so
// the colour table of the call decides which bits are black. The result of
// the copy into the resin layer; FALSE when any step before it failed.
BOOL CopyMonoToResin(CardPdev* pdev, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                     POINTL* pptlSrc);

// Splits a 24-bit bitmap of black and at most one other colour: the black
// into BlackSurface, the colour into psoDest. FALSE when the bitmap cannot be
// split (more colours, or no memory for the parts): nothing has been drawn
// then. Otherwise TRUE, with *result the result of the copy into psoDest.
BOOL SeparateCompositeBlack(CardPdev* pdev, SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco,
                            XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc, BOOL* result);
