// The engine's own record of a device (its HDEV): which driver file it runs,
// the printer's data file and the printer handle handed to the driver.
#pragma once

#include "win_ddi.h"

#include <cstdint>
#include <string>

namespace zephra::engine {

struct EngineDevice {
    uint32_t Magic;
    std::u16string DriverPath; // Windows path of the rendering module
    std::u16string DataFile;   // Windows path of the printer's data file
    HANDLE Printer;
    // The driver's record for this device, which EngAssociateSurface puts
    // into each associated surface's dhpdev.
    DHPDEV Pdev = nullptr;
};

constexpr uint32_t kEngineDeviceMagic = 0x5A484456; // "ZHDV"

inline EngineDevice* DeviceFromHdev(HDEV hdev) {
    auto* d = reinterpret_cast<EngineDevice*>(hdev);
    return (d && d->Magic == kEngineDeviceMagic) ? d : nullptr;
}
inline HDEV HdevOf(EngineDevice* d) {
    return reinterpret_cast<HDEV>(d);
}

// Palettes the engine made and has not deleted.
size_t LivePaletteCount();
// Images the engine loaded and has not unloaded.
size_t LoadedImageCount();

} // namespace zephra::engine
