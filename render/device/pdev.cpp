// The checks every entry point makes of the record it is handed, and the
// release of a side's panel set.
#include "render/device/pdev.h"
#include "render/device/pool.h"

#include <cstring>

BOOL IsValidPdev(const CardPdev* pdev) {
    return pdev != nullptr && std::memcmp(pdev->Signature, kPdevSignature, 4) == 0 &&
           std::memcmp(pdev->SignatureEnd, kPdevSignature, 4) == 0;
}

CardPdev* PdevFromSurface(SURFOBJ* pso) {
    if (pso == nullptr) {
        return nullptr;
    }
    CardPdev* pdev = PdevOf(pso->dhpdev);
    return IsValidPdev(pdev) ? pdev : nullptr;
}

void FreePanelSet(PanelSet* set) {
    PoolFree(set->Data);
    std::memset(set, 0, sizeof *set);
}
