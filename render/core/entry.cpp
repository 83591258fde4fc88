// The module's only entry point: the engine calls it once per load and gets
// the table of driver functions, in the order the engine expects them.
#include "render/core/driver.h"
#include "win_error.h"

namespace {

#define DRVFN_ENTRY(name)                                                                          \
    { INDEX_##name, reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(name)) }

const DRVFN kDriverFunctions[] = {
    DRVFN_ENTRY(DrvEnablePDEV),
    DRVFN_ENTRY(DrvResetPDEV),
    DRVFN_ENTRY(DrvCompletePDEV),
    DRVFN_ENTRY(DrvDisablePDEV),
    DRVFN_ENTRY(DrvEnableSurface),
    DRVFN_ENTRY(DrvDisableSurface),
    DRVFN_ENTRY(DrvTextOut),
    DRVFN_ENTRY(DrvPaint),
    DRVFN_ENTRY(DrvStrokePath),
    DRVFN_ENTRY(DrvFillPath),
    DRVFN_ENTRY(DrvStrokeAndFillPath),
    DRVFN_ENTRY(DrvLineTo),
    DRVFN_ENTRY(DrvBitBlt),
    DRVFN_ENTRY(DrvStretchBlt),
    DRVFN_ENTRY(DrvCopyBits),
    DRVFN_ENTRY(DrvEscape),
    DRVFN_ENTRY(DrvSendPage),
    DRVFN_ENTRY(DrvStartPage),
    DRVFN_ENTRY(DrvStartDoc),
    DRVFN_ENTRY(DrvEndDoc),
    DRVFN_ENTRY(DrvQuerySpoolType),
};
static_assert(sizeof(kDriverFunctions) / sizeof(kDriverFunctions[0]) == 21);

#undef DRVFN_ENTRY

} // namespace

ZEPHRA_EXPORT BOOL APIENTRY DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
    // The engine must speak at least the version this driver was written
    // for, and hand over room for the whole record.
    if (iEngineVersion < DDI_DRIVER_VERSION_NT4 || cj < sizeof(DRVENABLEDATA) || pded == nullptr) {
        EngSetLastError(ERROR_BAD_DRIVER_LEVEL);
        return FALSE;
    }
    pded->iDriverVersion = DDI_DRIVER_VERSION_NT4;
    pded->c = sizeof(kDriverFunctions) / sizeof(kDriverFunctions[0]);
    pded->pdrvfn = const_cast<DRVFN*>(kDriverFunctions);
    return TRUE;
}
