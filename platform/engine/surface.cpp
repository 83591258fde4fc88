// Engine surfaces: bitmaps and device surfaces, association with a device
// and its hooks, locking and deletion, and erasing. Bits the engine
// allocates are zero-filled and each row is padded to a multiple of 4 bytes.
#include "platform/engine/surface.h"

#include "platform/engine/device.h"

#include "win_error.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_set>

namespace zephra::engine {

namespace {

std::mutex g_mutex;
// Each caller holds g_mutex while it touches the returned set; the lock covers the lookup or
// change, not later use of the record.
std::unordered_set<Surface*>& Live() {
    static std::unordered_set<Surface*> live;
    return live;
}

// Misuse a driver must never commit; in a debug build it stops the program
// where it happened, in a release build the call only fails.
void Misuse(const char* what, const void* p) {
#ifndef NDEBUG
    std::fprintf(stderr, "engine: %s (%p)\n", what, p);
    std::abort();
#else
    (void)what;
    (void)p;
#endif
}

// The largest bitmap the engine allocates; far above any card page.
constexpr uint64_t kMaxBitmapBytes = 1ull << 30;

uint64_t Align4(uint64_t n) {
    return (n + 3) & ~uint64_t{3};
}

// Checks the arguments, settles the row stride, allocates what is needed and registers the record.
// Every failure sets the last error and returns null with nothing left allocated. A non-null
// pvBits is used as it is, neither copied nor cleared.
Surface* NewSurface(SIZEL sizl, ULONG iFormat, FLONG fl, LONG lWidth, PVOID pvBits, USHORT iType) {
    if (sizl.cx <= 0 || sizl.cy <= 0 || lWidth < 0 || BitsPerPixel(iFormat) == 0) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const uint64_t need = RowBytes(iFormat, sizl.cx);
    uint64_t stride;
    if (pvBits != nullptr) {
        // The caller's memory: its row width stands, but it must hold a row.
        stride = lWidth != 0 ? static_cast<uint64_t>(lWidth) : Align4(need);
        if (stride < need) {
            EngSetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
    } else {
        // With engine-allocated bits lWidth is only a minimum: 33 pixels at 1 bpp need 5 bytes, so
        // lWidth 0 gives a stride of 8 and lWidth 10 gives 12.
        const uint64_t asked = static_cast<uint64_t>(lWidth);
        stride = Align4(asked > need ? asked : need);
    }
    const uint64_t total = stride * static_cast<uint64_t>(sizl.cy);
    // The stride must fit a signed LONG because lDelta stores it, negated for bottom-up bitmaps.
    // The 64-bit product cannot wrap before this test, even at the largest cx and cy.
    if (stride > static_cast<uint64_t>(INT32_MAX) || total > kMaxBitmapBytes) {
        EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Zeroed memory gives the fields not set below their start values: no hooks, no device, not
    // associated, no locks.
    auto* s = static_cast<Surface*>(std::calloc(1, sizeof(Surface)));
    if (s == nullptr) {
        EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    uint8_t* bits = static_cast<uint8_t*>(pvBits);
    if (bits == nullptr) {
        bits = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(total)));
        if (bits == nullptr) {
            std::free(s);
            EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        s->OwnsBits = true;
    }
    s->Magic = kSurfaceMagic;
    SURFOBJ& so = s->Obj;
    so.hsurf = reinterpret_cast<HSURF>(s);
    so.sizlBitmap = sizl;
    so.cjBits = static_cast<ULONG>(total);
    so.pvBits = bits;
    const bool topDown = (fl & BMF_TOPDOWN) != 0;
    // Bottom-up bitmaps keep the top scan line last in memory and step backwards. For 10 x 3 at 8
    // bpp the stride is 12, so pvScan0 is bits + 24 and lDelta is -12.
    so.lDelta = topDown ? static_cast<LONG>(stride) : -static_cast<LONG>(stride);
    so.pvScan0 = topDown ? bits : bits + stride * static_cast<uint64_t>(sizl.cy - 1);
    so.iBitmapFormat = iFormat;
    so.iType = iType;
    so.fjBitmap = static_cast<USHORT>(fl & 0xFFFF);
    so.iUniq = 1;
    // Registered last, so a lookup cannot find a record that is only partly filled in.
    std::lock_guard<std::mutex> lock(g_mutex);
    Live().insert(s);
    return s;
}

} // namespace

uint32_t BitsPerPixel(ULONG iFormat) {
    switch (iFormat) {
    case BMF_1BPP:
        return 1;
    case BMF_4BPP:
        return 4;
    case BMF_8BPP:
        return 8;
    case BMF_16BPP:
        return 16;
    case BMF_24BPP:
        return 24;
    case BMF_32BPP:
        return 32;
    default:
        return 0;
    }
}

ULONG FormatOfBitCount(uint32_t bits) {
    // Relies on the BMF_ codes from 1 to 32 bpp being consecutive; a gap would be harmless, since
    // BitsPerPixel gives 0 there.
    for (ULONG f = BMF_1BPP; f <= BMF_32BPP; ++f) {
        if (BitsPerPixel(f) == bits) {
            return f;
        }
    }
    return 0;
}

uint64_t RowBytes(ULONG iFormat, LONG cx) {
    // Widened before multiplying so a large cx cannot overflow 32 bits, then rounded up to whole
    // bytes: 9 pixels at 1 bpp give 2. cx must not be negative.
    return (static_cast<uint64_t>(cx) * BitsPerPixel(iFormat) + 7) / 8;
}

Surface* FindSurface(HSURF hsurf) {
    auto* s = reinterpret_cast<Surface*>(hsurf);
    std::lock_guard<std::mutex> lock(g_mutex);
    // The handle is only compared as an address here, never dereferenced.
    return Live().count(s) ? s : nullptr;
}

Surface* SurfaceOfObj(const SURFOBJ* pso) {
    if (pso == nullptr) {
        return nullptr;
    }
    Surface* s = FindSurface(pso->hsurf);
    // The address check turns away a copy of a SURFOBJ, whose hsurf would still name a live
    // surface.
    return (s != nullptr && &s->Obj == pso) ? s : nullptr;
}

size_t LiveSurfaceCount() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return Live().size();
}

} // namespace zephra::engine

using namespace zephra::engine;

extern "C" HBITMAP APIENTRY EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl,
                                            PVOID pvBits) {
    Surface* s = NewSurface(sizl, iFormat, fl, lWidth, pvBits, STYPE_BITMAP);
    return s ? reinterpret_cast<HBITMAP>(s) : nullptr;
}

extern "C" HSURF APIENTRY EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat) {
    // Null bits and a zero width make the engine allocate the page with the smallest padded
    // stride.
    Surface* s = NewSurface(sizl, iFormatCompat, BMF_TOPDOWN, 0, nullptr, STYPE_DEVICE);
    if (s == nullptr) {
        return nullptr;
    }
    s->Obj.dhsurf = dhsurf;
    return reinterpret_cast<HSURF>(s);
}

extern "C" BOOL APIENTRY EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks) {
    Surface* s = FindSurface(hsurf);
    EngineDevice* d = DeviceFromHdev(hdev);
    // Both handles are checked before anything is written, so a failed call keeps the earlier
    // association. A later success replaces the device and hooks.
    if (s == nullptr || d == nullptr) {
        EngSetLastError(s == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    s->Hdev = hdev;
    s->Hooks = flHooks;
    s->Associated = true;
    s->Obj.hdev = hdev;
    s->Obj.dhpdev = d->Pdev;
    return TRUE;
}

extern "C" SURFOBJ* APIENTRY EngLockSurface(HSURF hsurf) {
    Surface* s = FindSurface(hsurf);
    if (s == nullptr) {
        EngSetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Locking only counts; it excludes nobody, and repeated locks return the same SURFOBJ.
    ++s->Locks;
    return &s->Obj;
}

extern "C" void APIENTRY EngUnlockSurface(SURFOBJ* pso) {
    Surface* s = SurfaceOfObj(pso);
    // The zero test keeps the unsigned count from wrapping.
    if (s == nullptr || s->Locks == 0) {
        Misuse("unlock of a surface that is not locked", pso);
        return;
    }
    --s->Locks;
}

extern "C" BOOL APIENTRY EngDeleteSurface(HSURF hsurf) {
    Surface* s = nullptr;
    {
        // Finding and erasing under one lock means that of two deletes of the same handle, only
        // one gets the record to free.
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = Live().find(reinterpret_cast<Surface*>(hsurf));
        if (it != Live().end()) {
            s = *it;
            Live().erase(it);
        }
    }
    if (s == nullptr) {
        Misuse("delete of a surface that does not exist (deleted twice?)", hsurf);
        EngSetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A surface still locked is deleted anyway, as the engine does; its
    // SURFOBJ must not be used afterwards.
    s->Magic = 0;
    // Caller-supplied bits are left to the caller. Owned bits go first, because their pointer
    // lives in the record.
    if (s->OwnsBits) {
        std::free(s->Obj.pvBits);
    }
    std::free(s);
    return TRUE;
}
