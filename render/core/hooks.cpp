// Page bitmaps and drawing hooks. Not built yet: every hook refuses.
#include "render/core/driver.h"
#include "render/core/pdev.h"
#include "win_error.h"

namespace {
BOOL Refuse() {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}
} // namespace

extern "C" HSURF APIENTRY DrvEnableSurface(DHPDEV) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}
extern "C" void APIENTRY DrvDisableSurface(DHPDEV) {}
extern "C" BOOL APIENTRY DrvTextOut(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*,
                                    BRUSHOBJ*, BRUSHOBJ*, POINTL*, MIX) {
    return Refuse();
}
extern "C" BOOL APIENTRY DrvPaint(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX) {
    return Refuse();
}
extern "C" BOOL APIENTRY DrvStrokePath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*,
                                       LINEATTRS*, MIX) {
    return Refuse();
}
extern "C" BOOL APIENTRY DrvFillPath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG) {
    return Refuse();
}
extern "C" BOOL APIENTRY DrvStrokeAndFillPath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*,
                                              LINEATTRS*, BRUSHOBJ*, POINTL*, MIX, FLONG) {
    return Refuse();
}
extern "C" BOOL APIENTRY DrvLineTo(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, LONG, LONG, LONG, LONG, RECTL*,
                                   MIX) {
    return Refuse();
}
extern "C" BOOL APIENTRY DrvBitBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*,
                                   POINTL*, POINTL*, BRUSHOBJ*, POINTL*, ROP4) {
    return Refuse();
}
extern "C" BOOL APIENTRY DrvStretchBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*,
                                       COLORADJUSTMENT*, POINTL*, RECTL*, RECTL*, POINTL*, ULONG) {
    return Refuse();
}
extern "C" BOOL APIENTRY DrvCopyBits(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*) {
    return Refuse();
}
