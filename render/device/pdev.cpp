// The checks every entry point makes of the record it is handed, and the
// release and reuse of a side's panel buffer.
#include "render/device/pdev.h"
#include "render/device/pool.h"

#include <cstring>

// Checks device records by the signatures at both ends, and passes panel buffers between a side's
// PanelSet and two spare slots. A buffer has one owner at a time: RecyclePanelSet gives it to a
// slot or the pool, TakeSparePanels to the caller.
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

void RecyclePanelSet(CardPdev* pdev, PanelSet* set) {
    if (set->Data == nullptr) {
        std::memset(set, 0, sizeof *set);
        return;
    }
    // The block's size is what the pool gave for it: its capacity.
    int slot = pdev->SparePanels[0] == nullptr ? 0 : (pdev->SparePanels[1] == nullptr ? 1 : -1);
    if (slot < 0) {
        // The smaller spare is the candidate, slot 0 on a tie: with spares of 100 and 300, a block
        // of 200 replaces the 100, one of 100 is freed.
        slot = pdev->SpareBytes[0] <= pdev->SpareBytes[1] ? 0 : 1;
        if (pdev->SpareBytes[slot] >= set->Capacity) {
            FreePanelSet(set);
            return;
        }
        PoolFree(pdev->SparePanels[slot]);
    }
    pdev->SparePanels[slot] = set->Data;
    pdev->SpareBytes[slot] = set->Capacity;
    // Cleared without freeing: the slot owns the block now.
    std::memset(set, 0, sizeof *set);
}

BYTE* TakeSparePanels(CardPdev* pdev, DWORD bytes) {
    for (int slot = 0; slot < 2; ++slot) {
        // First fit: slot 0 wins if large enough.
        if (pdev->SparePanels[slot] != nullptr && pdev->SpareBytes[slot] >= bytes) {
            BYTE* block = pdev->SparePanels[slot];
            pdev->SparePanels[slot] = nullptr;
            pdev->SpareBytes[slot] = 0;
            return block;
        }
    }
    return nullptr;
}

void FreeSparePanels(CardPdev* pdev) {
    for (int slot = 0; slot < 2; ++slot) {
        // PoolFree nulls the slot, so a repeated call frees nothing twice.
        PoolFree(pdev->SparePanels[slot]);
        pdev->SpareBytes[slot] = 0;
    }
}
