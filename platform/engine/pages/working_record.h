// The device mode the driver prints with: the working record that
// DrvEnablePDEV built from the application's record (merged, with the
// printer-wide settings laid over and duplex checked against the model).
// Hosts decide from it, never from the application's record, what the
// driver will do: whether cards are two-sided, which settings it replaced.
#pragma once

#include "common/devmode.h"
#include "platform/engine/loader.h"

#include <optional>
#include <vector>

namespace zephra::pages {

// A copy of the enabled device's working record (its 676 bytes at least),
// or nullopt when the device holds no record of this driver.
std::optional<std::vector<BYTE>> DriverWorkingRecord(const engine::Device& device);

// Whether the driver prints both sides of a card with this record.
bool PrintsBothSides(const std::vector<BYTE>& working);

} // namespace zephra::pages
