// The rendering module allocates only from the engine's pool: zero-filled,
// tagged "Tov1" so the engine can tell its blocks apart.
#pragma once

#include "win_ddi.h"

// The tag whose four bytes in memory read "Tov1".
constexpr ULONG kPoolTag = 'T' | ('o' << 8) | ('v' << 16) | (static_cast<ULONG>('1') << 24);

inline void* PoolAlloc(ULONG bytes) {
    return EngAllocMem(FL_ZERO_MEMORY, bytes, kPoolTag);
}

// Frees a pool block and clears the pointer that held it.
template <typename T> inline void PoolFree(T*& block) {
    if (block != nullptr) {
        EngFreeMem(const_cast<void*>(static_cast<const void*>(block)));
        block = nullptr;
    }
}
