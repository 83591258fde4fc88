// The two page bitmaps of a device record: ColourSurface, the hooked 24-bit
// device surface the engine draws into (blue, green, red; white is no ink),
// and BlackSurface, the 1-bit resin layer (0 resin black, 1 none), locked
// for as long as it exists so the hooks can draw into it directly.
#include "render/core/driver.h"
#include "render/device/pdev.h"
#include "win_error.h"

namespace {

// The drawing calls the engine sends to the driver's hooks for
// ColourSurface; the rest it draws itself.
constexpr FLONG kColourHooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_PAINT |
                               HOOK_STROKEPATH | HOOK_FILLPATH | HOOK_STROKEANDFILLPATH |
                               HOOK_LINETO | HOOK_COPYBITS;
static_assert(kColourHooks == 0x5FB);

void ReleaseSurfaces(CardPdev* pdev) {
    if (pdev->ColourSurfaceHandle != nullptr && EngDeleteSurface(pdev->ColourSurfaceHandle)) {
        pdev->ColourSurfaceHandle = nullptr;
    }
    if (pdev->BlackSurfObj != nullptr) {
        EngUnlockSurface(pdev->BlackSurfObj);
        pdev->BlackSurfObj = nullptr;
    }
    // Deleted even when it was never locked, so that a failed lock does not
    // keep the bitmap for the life of the process.
    if (pdev->BlackSurfaceHandle != nullptr && EngDeleteSurface(pdev->BlackSurfaceHandle)) {
        pdev->BlackSurfaceHandle = nullptr;
    }
}

// A surface that could not be made: nothing half-made is kept, and the
// engine's reason stays the last error.
HSURF EnableFailed(CardPdev* pdev) {
    const ULONG error = EngGetLastError();
    ReleaseSurfaces(pdev);
    EngSetLastError(error);
    return nullptr;
}

HSURF AsSurface(HBITMAP bitmap) {
    return reinterpret_cast<HSURF>(bitmap);
}

} // namespace

extern "C" HSURF APIENTRY DrvEnableSurface(DHPDEV dhpdev) {
    CardPdev* pdev = PdevOf(dhpdev);
    if (!IsValidPdev(pdev)) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const SIZEL size = {static_cast<LONG>(pdev->Devmode->dmPelsWidth),
                        static_cast<LONG>(pdev->Devmode->dmPelsHeight)};

    pdev->BlackSurfaceHandle = AsSurface(EngCreateBitmap(size, 0, BMF_1BPP, BMF_TOPDOWN, nullptr));
    if (pdev->BlackSurfaceHandle == nullptr ||
        !EngAssociateSurface(pdev->BlackSurfaceHandle, pdev->Hdev, 0)) {
        return EnableFailed(pdev);
    }
    // Without the lock the hooks simply draw everything in colour.
    pdev->BlackSurfObj = EngLockSurface(pdev->BlackSurfaceHandle);

    pdev->ColourSurfaceHandle =
        AsSurface(EngCreateBitmap(size, 0, BMF_24BPP, BMF_TOPDOWN, nullptr));
    if (pdev->ColourSurfaceHandle == nullptr ||
        !EngAssociateSurface(pdev->ColourSurfaceHandle, pdev->Hdev, kColourHooks)) {
        return EnableFailed(pdev);
    }
    return pdev->ColourSurfaceHandle;
}

extern "C" void APIENTRY DrvDisableSurface(DHPDEV dhpdev) {
    CardPdev* pdev = PdevOf(dhpdev);
    if (!IsValidPdev(pdev)) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return;
    }
    ReleaseSurfaces(pdev);
}
