// The hosts here are the driver's own: they read the device record the
// driver returned, since a copy of its steps could not be kept in step with
// it (the working record's size rules, the order of the merge steps, what
// the printer's model removes). Nothing is written to the record.
#include "platform/engine/pages/working_record.h"

#include "render/device/pdev.h"

#include <algorithm>
#include <cstring>

namespace zephra::pages {

namespace {

bool HasDriverSignature(const CardPdev* pdev) {
    return std::memcmp(pdev->Signature, "Tov1", 4) == 0 &&
           std::memcmp(pdev->SignatureEnd, "Tov1", 4) == 0;
}

} // namespace

std::optional<std::vector<BYTE>> DriverWorkingRecord(const engine::Device& device) {
    const CardPdev* pdev = PdevOf(device.Pdev());
    if (pdev == nullptr || !HasDriverSignature(pdev) || pdev->Devmode == nullptr) {
        return std::nullopt;
    }
    const DEVMODEW* dm = pdev->Devmode;
    // The working record always has room for a whole private part behind
    // its public part (and at least 676 bytes).
    const size_t size =
        std::max<size_t>({size_t{kFullDevmodeSize}, size_t{dm->dmSize} + dm->dmDriverExtra,
                          size_t{dm->dmSize} + kPrivateDevmodeSize});
    const auto* bytes = reinterpret_cast<const BYTE*>(dm);
    return std::vector<BYTE>(bytes, bytes + size);
}

bool PrintsBothSides(const std::vector<BYTE>& working) {
    const auto* dm = reinterpret_cast<const DEVMODEW*>(working.data());
    return (PrivatePart(dm)->SideFlags & kSideBoth) != 0;
}

} // namespace zephra::pages
