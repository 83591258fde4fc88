// Creation, completion, reset and tear-down of the per-device record.
#include "render/core/driver.h"
#include "render/core/file_module.h"
#include "render/device/pdev.h"
#include "render/device/pool.h"
#include "win_error.h"

#include <cmath>
#include <cstring>

namespace {

// The smallest public part that holds every public field this driver
// fills in (the form name and the page size in dots end there).
constexpr WORD kSettablePublicSize = offsetof(DEVMODEW, dmDisplayFlags);

// The working record: the caller's sizes, room for the whole merge, and
// nothing else set. A caller's record too short to hold its own header
// gets the driver's public size instead. So does one whose public part ends
// before the fields the merge and the page size write: its private part
// would lie under them, and writing the page size would overwrite the
// settings (or reading it back would report them as the page). Its private
// part still merges, from behind its own public part.
DEVMODEW* AllocateWorkingDevmode(const DEVMODEW* pdm) {
    WORD size = kPublicDevmodeSize;
    WORD extra = 0;
    if (pdm != nullptr && pdm->dmSize >= kMinimumPublicSize) {
        size = pdm->dmSize < kSettablePublicSize ? kPublicDevmodeSize : pdm->dmSize;
        extra = pdm->dmDriverExtra;
    }
    DWORD bytes = static_cast<DWORD>(size) + extra;
    if (bytes < kFullDevmodeSize) {
        bytes = kFullDevmodeSize;
    }
    if (bytes < static_cast<DWORD>(size) + kPrivateDevmodeSize) {
        bytes = static_cast<DWORD>(size) + kPrivateDevmodeSize;
    }
    auto* dm = static_cast<DEVMODEW*>(PoolAlloc(bytes));
    if (dm == nullptr) {
        return nullptr;
    }
    dm->dmSize = size;
    dm->dmDriverExtra = extra;
    dm->dmSpecVersion = kDevmodeSpecVersion;
    dm->dmDriverVersion = kDevmodeDriverVersion;
    return dm;
}

void ApplyCustomSize(DEVMODEW* dm) {
    if (dm->dmPaperSize != DMPAPER_USER) {
        return;
    }
    // Twelve dots to the millimetre; the paper fields are tenths.
    dm->dmPelsWidth = static_cast<DWORD>((dm->dmPaperWidth / 10) * 12);
    dm->dmPelsHeight = static_cast<DWORD>((dm->dmPaperLength / 10) * 12);
    dm->dmFields |= DM_PELSWIDTH | DM_PELSHEIGHT;
}

void ApplyPrinterSettings(CardPdev* pdev) {
    BYTE stored[kPrivateDevmodeSize] = {};
    DWORD needed = 0;
    WCHAR name[] = u"Private devmode";
    if (EngGetPrinterData(pdev->Printer, name, nullptr, stored, sizeof stored, &needed) != 0) {
        return;
    }
    ApplyStoredDeviceSettings(pdev->Devmode, stored,
                              needed < sizeof stored ? needed : static_cast<DWORD>(sizeof stored));
}

void CopyDataFileName(CardPdev* pdev, HDEV hdev) {
    const WCHAR* name = EngGetPrinterDataFileName(hdev);
    if (name == nullptr || name[0] == 0) {
        return;
    }
    ULONG length = 0;
    while (name[length] != 0) {
        ++length;
    }
    auto* copy = static_cast<WCHAR*>(PoolAlloc(length * 2 + 2));
    if (copy == nullptr) {
        return;
    }
    std::memcpy(copy, name, length * 2 + 2);
    pdev->DataFileName = copy;
}

void FillGdiInfo(const DEVMODEW* dm, ULONG cjCaps, ULONG* pdevcaps) {
    if (pdevcaps == nullptr || cjCaps == 0) {
        return;
    }
    const CardFormat& row = CardFormatById(dm->dmPaperSize);
    const bool landscape = dm->dmOrientation == DMORIENT_LANDSCAPE;
    const ULONG x = static_cast<ULONG>(landscape ? row.LongDpi : row.ShortDpi);
    const ULONG y = static_cast<ULONG>(landscape ? row.ShortDpi : row.LongDpi);

    GDIINFO gi;
    std::memset(&gi, 0, sizeof gi);
    gi.ulVersion = GDI_INFO_VERSION_310;
    gi.ulTechnology = DT_RASPRINTER;
    gi.ulHorzSize = static_cast<ULONG>(dm->dmPaperWidth / 10);
    gi.ulVertSize = static_cast<ULONG>(dm->dmPaperLength / 10);
    gi.ulHorzRes = dm->dmPelsWidth;
    gi.ulVertRes = dm->dmPelsHeight;
    gi.szlPhysSize.cx = static_cast<LONG>(dm->dmPelsWidth);
    gi.szlPhysSize.cy = static_cast<LONG>(dm->dmPelsHeight);
    gi.cBitsPixel = 24;
    gi.cPlanes = 1;
    gi.ulNumColors = 0xFFFFFFFF;
    gi.ulLogPixelsX = gi.ulAspectX = gi.ulDevicePelsDPI = x;
    gi.ulLogPixelsY = gi.ulAspectY = y;
    gi.flTextCaps = TC_SCROLLBLT;
    gi.ulAspectXY = static_cast<ULONG>(std::sqrt(static_cast<double>(x * x + y * y)));
    gi.xStyleStep = 1;
    gi.yStyleStep = 1;
    gi.denStyleStep = 12;
    gi.ulPrimaryOrder = PRIMARY_ORDER_CBA;
    gi.ulHTPatternSize = HT_PATSIZE_6x6_M;
    gi.ulHTOutputFormat = HT_FORMAT_24BPP;
    // A caller asking for more than the record gets zeros beyond it.
    const ULONG n = cjCaps < sizeof gi ? cjCaps : static_cast<ULONG>(sizeof gi);
    std::memcpy(pdevcaps, &gi, n);
    if (cjCaps > n) {
        std::memset(reinterpret_cast<BYTE*>(pdevcaps) + n, 0, cjCaps - n);
    }
}

HPALETTE FillDevInfo(ULONG cjDevInfo, DEVINFO* pdi) {
    if (pdi == nullptr) {
        return nullptr;
    }
    DEVINFO di;
    std::memset(&di, 0, sizeof di);
    di.iDitherFormat = BMF_24BPP;
    di.hpalDefault = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    const ULONG n = cjDevInfo < sizeof di ? cjDevInfo : static_cast<ULONG>(sizeof di);
    std::memcpy(pdi, &di, n);
    return di.hpalDefault;
}

} // namespace

extern "C" DHPDEV APIENTRY DrvEnablePDEV(DEVMODEW* pdm, LPWSTR, ULONG cPat, HSURF* phsurfPatterns,
                                         ULONG cjCaps, ULONG* pdevcaps, ULONG cjDevInfo,
                                         DEVINFO* pdi, HDEV hdev, LPWSTR, HANDLE hDriver) {
    auto* pdev = static_cast<CardPdev*>(PoolAlloc(sizeof(CardPdev)));
    if (pdev == nullptr) {
        return nullptr;
    }
    pdev->Devmode = AllocateWorkingDevmode(pdm);
    if (pdev->Devmode == nullptr) {
        PoolFree(pdev);
        return nullptr;
    }
    pdev->Printer = hDriver;
    // A rejected record leaves the working record as it is: zero settings.
    MergeDevmode(pdev->Devmode, pdm);
    ApplyCustomSize(pdev->Devmode);
    ApplyPrinterSettings(pdev);
    SyncDuplex(pdev->Devmode);
    NormaliseOrientation(pdev->Devmode);

    std::memcpy(pdev->Signature, kPdevSignature, 4);
    std::memcpy(pdev->SignatureEnd, kPdevSignature, 4);
    pdev->PageCount = 0;
    pdev->ColourSurfaceHandle = nullptr;
    pdev->DocStarted = 0;

    CopyDataFileName(pdev, hdev);
    if (phsurfPatterns != nullptr) {
        for (ULONG i = 0; i < cPat; ++i) {
            phsurfPatterns[i] = nullptr;
        }
    }
    FillGdiInfo(pdev->Devmode, cjCaps, pdevcaps);
    pdev->DefaultPalette = FillDevInfo(cjDevInfo, pdi);
    return reinterpret_cast<DHPDEV>(pdev);
}

extern "C" void APIENTRY DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev) {
    CardPdev* pdev = PdevOf(dhpdev);
    if (!IsValidPdev(pdev)) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return;
    }
    pdev->Hdev = hdev;
}

extern "C" BOOL APIENTRY DrvResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew) {
    CardPdev* old = PdevOf(dhpdevOld);
    CardPdev* fresh = PdevOf(dhpdevNew);
    if (!IsValidPdev(old) || !IsValidPdev(fresh)) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    fresh->PageCount = old->PageCount;
    fresh->Side = old->Side;
    fresh->DocStarted = old->DocStarted;
    fresh->BlackLayerActive = old->BlackLayerActive;
    fresh->Fpp = old->Fpp;
    // Panel buffers change hands: the old record must not free them.
    FreePanelSet(&fresh->Panels);
    FreePanelSet(&fresh->HeldPanels);
    fresh->Panels = old->Panels;
    fresh->HeldPanels = old->HeldPanels;
    std::memset(&old->Panels, 0, sizeof old->Panels);
    std::memset(&old->HeldPanels, 0, sizeof old->HeldPanels);

    ReleaseFileModule(fresh);
    fresh->FileModule = old->FileModule;
    fresh->OpenFile = old->OpenFile;
    fresh->CloseFile = old->CloseFile;
    fresh->ReadFile = old->ReadFile;
    fresh->WriteFile = old->WriteFile;
    fresh->CreateFile = old->CreateFile;
    old->FileModule = nullptr;
    old->OpenFile = nullptr;
    old->CloseFile = nullptr;
    old->ReadFile = nullptr;
    old->WriteFile = nullptr;
    old->CreateFile = nullptr;

    for (int t = 0; t < 3; ++t) {
        PoolFree(fresh->TrackData[t]);
        fresh->TrackData[t] = old->TrackData[t];
        old->TrackData[t] = nullptr;
    }
    // The document's curve tables go with the document.
    PoolFree(fresh->Tables);
    fresh->Tables = old->Tables;
    old->Tables = nullptr;
    return TRUE;
}

extern "C" void APIENTRY DrvDisablePDEV(DHPDEV dhpdev) {
    CardPdev* pdev = PdevOf(dhpdev);
    if (!IsValidPdev(pdev)) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return;
    }
    ReleaseFileModule(pdev);
    std::memset(pdev->Signature, 0, 4);
    std::memset(pdev->SignatureEnd, 0, 4);
    PoolFree(pdev->Devmode);
    PoolFree(pdev->DataFileName);
    if (pdev->DefaultPalette != nullptr) {
        EngDeletePalette(pdev->DefaultPalette);
        pdev->DefaultPalette = nullptr;
    }
    for (char*& track : pdev->TrackData) {
        PoolFree(track);
    }
    // Whatever a document left behind goes with the record, so that a
    // document never ended leaks nothing.
    FreePanelSet(&pdev->Panels);
    FreePanelSet(&pdev->HeldPanels);
    FreeSparePanels(pdev);
    PoolFree(pdev->Tables);
    PoolFree(pdev);
}
