// DrvDeviceCapabilities answers from a record built for the query
// (defaults, the printer's stored device settings, the caller's record) and
// the card form table; DrvConvertDevMode moves records between the current
// layout and the old one. The answers are one table, one row per index.
#include "ui/entry/capabilities.h"

#include "common/devmode.h"
#include "ui/entry/module.h"
#include "ui/entry/printer_data.h"
#include "win_error.h"
#include "win_kernel.h"
#include "win_user.h"

#include <cstring>

namespace {

// Old layout of CDM_CONVERT351: a 188-byte public part and the private part.
constexpr WORD kOldPublicSize = 188;
constexpr WORD kOldSpecVersion = 0x0320;
constexpr WORD kOldDriverVersion = 0x0350;
constexpr LONG kOldFullSize = kOldPublicSize + kPrivateDevmodeSize; // 644
constexpr WORD kSingleBin = 257;

// One answered capability index: how its result is found and what it
// writes when the caller gave an output buffer. The output may sit at any
// alignment, so values are copied in as bytes.
struct Capability {
    WORD Index;
    DWORD (*Answer)(DEVMODEW* record, BYTE* output); // output NULL: result only
};

template <typename T> void Put(BYTE* output, size_t at, T value) {
    std::memcpy(output + at, &value, sizeof value);
}

// A name into a slot of the given width, zero-filled behind the text.
void PutName(BYTE* output, size_t slot, UINT id, int width) {
    WCHAR name[CCHPAPERNAME];
    std::memset(name, 0, sizeof name);
    LoadStringW(ModuleInstance(), id, name, width);
    std::memcpy(output + slot * width * sizeof(WCHAR), name, width * sizeof(WCHAR));
}

DWORD Extent(DEVMODEW* record) {
    NormaliseOrientation(record);
    return static_cast<DWORD>(static_cast<WORD>(record->dmPaperLength)) |
           (static_cast<DWORD>(static_cast<WORD>(record->dmPaperWidth)) << 16);
}

DWORD PaperNames(DEVMODEW*, BYTE* output) {
    if (output) {
        for (int row = 0; row < kCardFormatCount; ++row) {
            PutName(output, row, static_cast<UINT>(kCardFormats[row].FormId), CCHPAPERNAME);
        }
    }
    return kCardFormatCount;
}

const Capability kCapabilities[] = {
    // DC_FIELDS: the fields the record honours.
    {DC_FIELDS, [](DEVMODEW* r, BYTE*) -> DWORD { return r->dmFields; }},
    // DC_PAPERS: the form ids of the card form table.
    {DC_PAPERS,
     [](DEVMODEW*, BYTE* out) -> DWORD {
         for (int row = 0; out && row < kCardFormatCount; ++row) {
             Put<WORD>(out, row * sizeof(WORD), static_cast<WORD>(kCardFormats[row].FormId));
         }
         return kCardFormatCount;
     }},
    // DC_PAPERSIZE: (short side, long side) of each form in 0.1 mm.
    {DC_PAPERSIZE,
     [](DEVMODEW*, BYTE* out) -> DWORD {
         for (int row = 0; out && row < kCardFormatCount; ++row) {
             const POINT size = {kCardFormats[row].ShortSide, kCardFormats[row].LongSide};
             Put<POINT>(out, row * sizeof(POINT), size);
         }
         return kCardFormatCount;
     }},
    // DC_MINEXTENT, DC_MAXEXTENT: the record's own card, length low, width high.
    {DC_MINEXTENT, [](DEVMODEW* r, BYTE*) -> DWORD { return Extent(r); }},
    {DC_MAXEXTENT, [](DEVMODEW* r, BYTE*) -> DWORD { return Extent(r); }},
    // DC_BINS: the single card feeder.
    {DC_BINS,
     [](DEVMODEW*, BYTE* out) -> DWORD {
         if (out) {
             Put<WORD>(out, 0, kSingleBin);
         }
         return 1;
     }},
    // DC_DUPLEX: reported as none, whatever the model.
    {DC_DUPLEX, [](DEVMODEW*, BYTE*) -> DWORD { return 0; }},
    {DC_SIZE, [](DEVMODEW* r, BYTE*) -> DWORD { return r->dmSize; }},
    {DC_EXTRA, [](DEVMODEW* r, BYTE*) -> DWORD { return r->dmDriverExtra; }},
    {DC_VERSION, [](DEVMODEW* r, BYTE*) -> DWORD { return r->dmSpecVersion; }},
    {DC_DRIVER, [](DEVMODEW* r, BYTE*) -> DWORD { return r->dmDriverVersion; }},
    // DC_BINNAMES: the feeder's name in one bin-name slot.
    {DC_BINNAMES,
     [](DEVMODEW*, BYTE* out) -> DWORD {
         if (out) {
             PutName(out, 0, kStringBinName, CCHBINNAME);
         }
         return 1;
     }},
    // DC_ENUMRESOLUTIONS: one pair, the record's two resolutions.
    {DC_ENUMRESOLUTIONS,
     [](DEVMODEW* r, BYTE* out) -> DWORD {
         if (out) {
             Put<LONG>(out, 0, r->dmPrintQuality);
             Put<LONG>(out, sizeof(LONG), r->dmYResolution);
         }
         return 1;
     }},
    // DC_FILEDEPENDENCIES: one empty name.
    {DC_FILEDEPENDENCIES,
     [](DEVMODEW*, BYTE* out) -> DWORD {
         if (out) {
             Put<WCHAR>(out, 0, 0);
         }
         return 1;
     }},
    {DC_TRUETYPE, [](DEVMODEW*, BYTE*) -> DWORD { return DCTT_BITMAP; }},
    // DC_PAPERNAMES: the forms' display names, 64-character slots.
    {DC_PAPERNAMES, PaperNames},
    // DC_ORIENTATION: landscape is portrait turned by 90 degrees.
    {DC_ORIENTATION, [](DEVMODEW*, BYTE*) -> DWORD { return 90; }},
    {DC_COPIES, [](DEVMODEW*, BYTE*) -> DWORD { return kMaxCopies; }},
    // DC_MEDIAREADY: both forms, by name.
    {DC_MEDIAREADY, PaperNames},
    {DC_STAPLE, [](DEVMODEW*, BYTE*) -> DWORD { return 0; }},
    {DC_COLORDEVICE, [](DEVMODEW*, BYTE*) -> DWORD { return 1; }},
};

const Capability* FindCapability(WORD index) {
    for (const Capability& c : kCapabilities) {
        if (c.Index == index) {
            return &c;
        }
    }
    return nullptr;
}

DWORD AnswerCapability(HANDLE printer, PWSTR deviceName, WORD index, PVOID output,
                       const DEVMODEW* callerRecord) {
    auto* record = static_cast<DEVMODEW*>(LocalAlloc(LPTR, kFullDevmodeSize));
    if (record == nullptr) {
        return GDI_ERROR;
    }
    SetDevmodeDefaults(record, deviceName);
    ApplyPrinterDeviceSettings(printer, record);
    DWORD result = GDI_ERROR;
    if (MergeDevmode(record, callerRecord)) {
        if (const Capability* c = FindCapability(index)) {
            result = c->Answer(record, static_cast<BYTE*>(output));
        }
    }
    LocalFree(record);
    return result;
}

} // namespace

ZEPHRA_EXPORT DWORD APIENTRY DrvDeviceCapabilities(HANDLE hPrinter, PWSTR pDeviceName, WORD iDevCap,
                                                   PVOID pvOutput, PDEVMODEW pDevMode) {
    EnterCriticalSection(ModuleLock());
    const DWORD result = AnswerCapability(hPrinter, pDeviceName, iDevCap, pvOutput, pDevMode);
    LeaveCriticalSection(ModuleLock());
    return result;
}

ZEPHRA_EXPORT BOOL APIENTRY DrvConvertDevMode(LPWSTR pPrinterName, PDEVMODEW pdmIn,
                                              PDEVMODEW pdmOut, PLONG pcbNeeded, DWORD fMode) {
    if (pcbNeeded == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    switch (fMode) {
    case CDM_CONVERT: {
        if (pdmOut == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        const LONG size = LONG{pdmOut->dmSize} + pdmOut->dmDriverExtra;
        if (*pcbNeeded < size || CopyDevmode(pdmIn, pdmOut) <= 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        *pcbNeeded = LONG{pdmOut->dmSize} + pdmOut->dmDriverExtra;
        return TRUE;
    }
    case CDM_CONVERT351:
        if (pdmOut == nullptr || *pcbNeeded < kOldFullSize) {
            *pcbNeeded = kOldFullSize;
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        pdmOut->dmSpecVersion = kOldSpecVersion;
        pdmOut->dmSize = kOldPublicSize;
        pdmOut->dmDriverVersion = kOldDriverVersion;
        pdmOut->dmDriverExtra = kPrivateDevmodeSize;
        if (CopyDevmode(pdmIn, pdmOut) <= 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        *pcbNeeded = kOldFullSize;
        return TRUE;
    case CDM_DRIVER_DEFAULT:
        if (pdmOut == nullptr || *pcbNeeded < static_cast<LONG>(kFullDevmodeSize)) {
            *pcbNeeded = static_cast<LONG>(kFullDevmodeSize);
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        *pcbNeeded = static_cast<LONG>(kFullDevmodeSize);
        SetDevmodeDefaults(pdmOut, pPrinterName);
        return TRUE;
    default:
        return FALSE;
    }
}
