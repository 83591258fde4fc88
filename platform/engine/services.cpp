// The engine's basic services for drivers: last error, palettes, printer
// data, device names, image loading and text conversion.
#include "platform/base/root.h"
#include "platform/base/text.h"
#include "platform/engine/device.h"
#include "platform/spooler/printer.h"
#include "win_error.h"

#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <vector>

namespace zephra::engine {

namespace {

// Each thread keeps its own value, so a failure on one thread does not overwrite the code another
// is about to read.
thread_local ULONG t_lastError = 0;
// Atomic because the counts are shared by all threads, unlike the last error.
std::atomic<size_t> g_palettes{0};
std::atomic<size_t> g_images{0};

constexpr uint32_t kPaletteMagic = 0x5A50414C; // "ZPAL"
constexpr uint32_t kImageMagic = 0x5A494D47;   // "ZIMG"

// An HPALETTE is the address of one of these. Colours is filled only for PAL_INDEXED and stays
// empty otherwise, while Masks keeps the three FLONG arguments in every mode.
struct Palette {
    uint32_t Magic;
    ULONG Mode;
    std::vector<ULONG> Colours;
    FLONG Masks[3];
};

// What a module HANDLE points to. It owns one dlopen reference, held in Handle, which
// EngUnloadImage gives back.
struct Image {
    uint32_t Magic;
    void* Handle;
};

} // namespace

size_t LivePaletteCount() {
    return g_palettes;
}
// Counts successful loads not yet unloaded, not distinct libraries: loading the same path twice
// adds 2.
size_t LoadedImageCount() {
    return g_images;
}

} // namespace zephra::engine

using namespace zephra;
using namespace zephra::engine;

extern "C" void APIENTRY EngSetLastError(ULONG iError) {
    t_lastError = iError;
}
// Reading leaves the value in place, so it stays until the same thread sets another.
extern "C" ULONG APIENTRY EngGetLastError() {
    return t_lastError;
}

extern "C" HPALETTE APIENTRY EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors,
                                              FLONG flRed, FLONG flGreen, FLONG flBlue) {
    // A null table is refused only when entries would be read from it; with cColors 0, or in
    // another mode, it is accepted.
    if (iMode == PAL_INDEXED && cColors != 0 && pulColors == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* p = new Palette{kPaletteMagic, iMode, {}, {flRed, flGreen, flBlue}};
    if (iMode == PAL_INDEXED && cColors != 0) {
        // The entries are copied, so the palette does not depend on the caller's array after the
        // call.
        p->Colours.assign(pulColors, pulColors + cColors);
    }
    ++g_palettes;
    return reinterpret_cast<HPALETTE>(p);
}

extern "C" BOOL APIENTRY EngDeletePalette(HPALETTE hpal) {
    auto* p = reinterpret_cast<Palette*>(hpal);
    if (p == nullptr || p->Magic != kPaletteMagic) {
        EngSetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    p->Magic = 0;
    delete p;
    --g_palettes;
    return TRUE;
}

extern "C" DWORD APIENTRY EngGetPrinterData(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType,
                                            LPBYTE pData, DWORD cSize, LPDWORD pcbNeeded) {
    // The error code is the return value here; the thread's last error is not set.
    if (pValueName == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    return spooler::GetPrinterDataValue(hPrinter, std::u16string(base::WideView(pValueName)), pType,
                                        pData, cSize, pcbNeeded);
}

extern "C" BOOL APIENTRY EngWritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf,
                                         LPDWORD pcWritten) {
    return spooler::WriteToPrinter(hPrinter, pBuf, cbBuf, pcWritten);
}

extern "C" LPWSTR APIENTRY EngGetPrinterDataFileName(HDEV hdev) {
    EngineDevice* d = DeviceFromHdev(hdev);
    if (d == nullptr || d->DataFile.empty()) {
        return nullptr;
    }
    // The pointer leads into the device's own string, not a copy, so the caller must not free it,
    // and it is good only while that string stays unchanged.
    return d->DataFile.data();
}

extern "C" LPWSTR APIENTRY EngGetDriverName(HDEV hdev) {
    EngineDevice* d = DeviceFromHdev(hdev);
    if (d == nullptr || d->DriverPath.empty()) {
        return nullptr;
    }
    return d->DriverPath.data();
}

extern "C" HANDLE APIENTRY EngLoadImage(LPWSTR pwszDriver) {
    if (pwszDriver == nullptr) {
        return nullptr;
    }
    const auto path = base::MapWindowsPath(base::WideView(pwszDriver));
    if (!path) {
        return nullptr;
    }
    // RTLD_NOW resolves every undefined symbol at once, so a library with a missing function fails
    // here and not at its first call. RTLD_LOCAL keeps its symbols from resolving those of
    // libraries loaded later.
    void* handle = dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        return nullptr;
    }
    ++g_images;
    return new Image{kImageMagic, handle};
}

extern "C" PVOID APIENTRY EngFindImageProcAddress(HANDLE hModule, LPSTR lpProcName) {
    auto* image = static_cast<Image*>(hModule);
    if (image == nullptr || image->Magic != kImageMagic || lpProcName == nullptr) {
        return nullptr;
    }
    // The address is usable only while the image stays loaded.
    return dlsym(image->Handle, lpProcName);
}

extern "C" void APIENTRY EngUnloadImage(HANDLE hModule) {
    auto* image = static_cast<Image*>(hModule);
    if (image == nullptr || image->Magic != kImageMagic) {
        return;
    }
    image->Magic = 0;
    dlclose(image->Handle);
    delete image;
    --g_images;
}

extern "C" void APIENTRY EngUnicodeToMultiByteN(LPSTR MultiByteString,
                                                ULONG MaxBytesInMultiByteString,
                                                PULONG BytesInMultiByteString, PWSTR UnicodeString,
                                                ULONG BytesInUnicodeString) {
    // The input size is in bytes, two to a UTF-16 unit, and an odd last byte is dropped: 7 bytes
    // give 3 units. Each unit becomes one byte, and no terminator is added.
    const ULONG chars = BytesInUnicodeString / 2;
    const ULONG n = chars < MaxBytesInMultiByteString ? chars : MaxBytesInMultiByteString;
    for (ULONG i = 0; i < n; ++i) {
        MultiByteString[i] = static_cast<char>(base::WideToAnsi(UnicodeString[i]));
    }
    if (BytesInMultiByteString) {
        *BytesInMultiByteString = n;
    }
}

extern "C" void APIENTRY EngMultiByteToUnicodeN(LPWSTR UnicodeString, ULONG MaxBytesInUnicodeString,
                                                PULONG BytesInUnicodeString, LPSTR MultiByteString,
                                                ULONG BytesInMultiByteString) {
    // Both Unicode sizes are in bytes: with 7 bytes of room and 5 input characters, 3 are
    // converted and 6 is reported.
    const ULONG room = MaxBytesInUnicodeString / 2;
    const ULONG n = BytesInMultiByteString < room ? BytesInMultiByteString : room;
    for (ULONG i = 0; i < n; ++i) {
        // Where char is signed, a byte such as 0xE9 would be negative; the cast keeps it at 233.
        UnicodeString[i] = base::AnsiToWide(static_cast<uint8_t>(MultiByteString[i]));
    }
    if (BytesInUnicodeString) {
        *BytesInUnicodeString = n * 2;
    }
}
