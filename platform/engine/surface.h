// The engine's surfaces: the record behind each HSURF, the lookups the
// drawing services use, and the host-side counts tests check for leaks.
//
// A surface handle is the address of its Surface record, but no handle is
// trusted before it is found in the table of live surfaces, so a stale or
// made-up handle fails cleanly instead of being followed.
//
// Device surfaces: on a printer this engine backs a device surface
// (EngCreateDeviceSurface) with engine-allocated bits of its compatible
// format, top-down, exactly like an engine bitmap. The Eng* drawing services
// and the driver both reach the page through pvBits, and the spooled page is
// read from those bits. Drawing calls the surface was associated with hooks
// for are routed to the driver by the drawing front, never by the services.
#pragma once

#include "win_ddi.h"

#include <cstddef>
#include <cstdint>

namespace zephra::engine {

struct Surface {
    uint32_t Magic;
    SURFOBJ Obj;     // what EngLockSurface hands out
    FLONG Hooks;     // from EngAssociateSurface
    HDEV Hdev;       // the device it was associated with, or NULL
    bool Associated; // EngAssociateSurface succeeded at least once
    bool OwnsBits;   // the engine allocated Obj.pvBits
    uint32_t Locks;  // outstanding EngLockSurface calls
};

constexpr uint32_t kSurfaceMagic = 0x5A535246; // "ZSRF"

// The live surface behind a handle, or NULL.
Surface* FindSurface(HSURF hsurf);
// The live surface whose SURFOBJ this is, or NULL (a SURFOBJ the caller
// built itself is not the engine's and has no record).
Surface* SurfaceOfObj(const SURFOBJ* pso);
// Surfaces created and not yet deleted.
size_t LiveSurfaceCount();

// Bits per pixel of a BMF_ format, 0 when the engine cannot draw it.
uint32_t BitsPerPixel(ULONG iFormat);
// The BMF_ format of a bitmap with that many bits per pixel, 0 when the
// engine has none.
ULONG FormatOfBitCount(uint32_t bits);
// The bytes one row of cx pixels needs, unpadded.
uint64_t RowBytes(ULONG iFormat, LONG cx);

} // namespace zephra::engine
