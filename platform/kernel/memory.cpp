// Local and global memory blocks. Both kinds come from the C heap with a
// small header; every live block is registered, so a handle that is not a
// live block (a double free, a stray pointer) is refused with
// ERROR_INVALID_HANDLE instead of corrupting the heap. A fixed block's
// handle is its address; a moveable block's handle is its header.
#include "platform/base/fault.h"
#include "platform/kernel/kernel.h"
#include "win_error.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

// Backs the local and global allocation families with one set of helpers, told apart by a Kind
// value. A block is a Block record plus a separate data buffer, entered in two maps: one by
// handle, which validates the handles callers pass in, and one by data address, which serves
// GlobalHandle. One mutex guards both maps and the records, while the counters are atomic and read
// without it. GlobalReAlloc edits the record itself, so it must keep both maps in step when the
// data moves.
enum class Kind { Local, Global };

// The data has its own malloc, so it can move while the record, and with it a moveable handle,
// keeps its address. The lock count of a fixed block stays 0.
struct Block {
    Kind kind;
    bool moveable;
    SIZE_T size;
    void* data;
    unsigned locks;
};

std::mutex g_mutex;
// Built on first use, so it is ready even if another file's static initialiser allocates. Callers
// hold g_mutex.
std::unordered_map<const void*, Block*>& Handles() {
    static std::unordered_map<const void*, Block*> handles;
    return handles;
}
std::unordered_map<const void*, Block*>& Addresses() {
    static std::unordered_map<const void*, Block*> addresses;
    return addresses;
}
zephra::base::FaultCountdown g_allocationFault;
std::atomic<unsigned long> g_allocations{0};
std::atomic<size_t> g_liveLocal{0};
std::atomic<size_t> g_liveGlobal{0};

void* Allocate(Kind kind, UINT flags, SIZE_T bytes) {
    ++g_allocations;
    if (g_allocationFault.Strike()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // A zero-byte block still gets an address of its own.
    void* data = std::malloc(bytes ? bytes : 1);
    auto* block = static_cast<Block*>(std::malloc(sizeof(Block)));
    // Either malloc may have failed; free accepts null, so both results are released without
    // asking which.
    if (data == nullptr || block == nullptr) {
        std::free(data);
        std::free(block);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (flags & LMEM_ZEROINIT) {
        std::memset(data, 0, bytes);
    }
    const bool moveable = (flags & LMEM_MOVEABLE) != 0;
    *block = Block{kind, moveable, bytes, data, 0};
    void* handle = moveable ? static_cast<void*>(block) : data;
    std::lock_guard lock(g_mutex);
    Handles()[handle] = block;
    Addresses()[data] = block;
    (kind == Kind::Local ? g_liveLocal : g_liveGlobal)++;
    return handle;
}

// The caller must hold g_mutex. A handle of the other kind counts as unknown, so LocalFree refuses
// a GlobalAlloc handle and the block stays live.
Block* Find(const void* handle, Kind kind) {
    auto it = Handles().find(handle);
    if (it == Handles().end() || it->second->kind != kind) {
        return nullptr;
    }
    return it->second;
}

// Null means success or a null argument; on failure the handle itself comes back, as the platform
// defines it.
void* Free(void* handle, Kind kind) {
    if (handle == nullptr) {
        return nullptr;
    }
    Block* block;
    {
        std::lock_guard lock(g_mutex);
        block = Find(handle, kind);
        if (block == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return handle;
        }
        // Both entries go under the mutex, so a second free of this handle finds nothing, and the
        // memory can then be released outside the lock.
        Handles().erase(handle);
        Addresses().erase(block->data);
        (kind == Kind::Local ? g_liveLocal : g_liveGlobal)--;
    }
    std::free(block->data);
    std::free(block);
    return nullptr;
}

// Reports the size asked for: a zero-byte block gives 0 although one byte was allocated.
SIZE_T Size(const void* handle, Kind kind) {
    std::lock_guard lock(g_mutex);
    Block* block = Find(handle, kind);
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return block->size;
}

void* Lock(const void* handle, Kind kind) {
    std::lock_guard lock(g_mutex);
    Block* block = Find(handle, kind);
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (block->moveable) {
        ++block->locks;
    }
    return block->data;
}

BOOL Unlock(const void* handle, Kind kind) {
    std::lock_guard lock(g_mutex);
    Block* block = Find(handle, kind);
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!block->moveable || block->locks == 0) {
        SetLastError(ERROR_SUCCESS);
        return FALSE;
    }
    // After two locks, the first unlock leaves 1 and returns TRUE; the second leaves 0 and returns
    // FALSE, which here means fully unlocked.
    return --block->locks != 0;
}

} // namespace

namespace zephra::kernel {
void FailAllocation(unsigned nth) {
    g_allocationFault.Arm(nth);
}
unsigned long AllocationsMade() {
    return g_allocations;
}
size_t LiveLocalBlocks() {
    return g_liveLocal;
}
size_t LiveGlobalBlocks() {
    return g_liveGlobal;
}
} // namespace zephra::kernel

extern "C" HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes) {
    return static_cast<HLOCAL>(Allocate(Kind::Local, uFlags, uBytes));
}
extern "C" HLOCAL WINAPI LocalFree(HLOCAL hMem) {
    return static_cast<HLOCAL>(Free(hMem, Kind::Local));
}
extern "C" SIZE_T WINAPI LocalSize(HLOCAL hMem) {
    return Size(hMem, Kind::Local);
}
extern "C" LPVOID WINAPI LocalLock(HLOCAL hMem) {
    return Lock(hMem, Kind::Local);
}
extern "C" BOOL WINAPI LocalUnlock(HLOCAL hMem) {
    return Unlock(hMem, Kind::Local);
}

extern "C" HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
    return static_cast<HGLOBAL>(Allocate(Kind::Global, uFlags, dwBytes));
}
extern "C" HGLOBAL WINAPI GlobalFree(HGLOBAL hMem) {
    return static_cast<HGLOBAL>(Free(hMem, Kind::Global));
}
extern "C" SIZE_T WINAPI GlobalSize(HGLOBAL hMem) {
    return Size(hMem, Kind::Global);
}
extern "C" LPVOID WINAPI GlobalLock(HGLOBAL hMem) {
    return Lock(hMem, Kind::Global);
}
extern "C" BOOL WINAPI GlobalUnlock(HGLOBAL hMem) {
    return Unlock(hMem, Kind::Global);
}
// A moveable block keeps its handle; a fixed one may move only with
// GMEM_MOVEABLE. New bytes are zero with GMEM_ZEROINIT. A locked moveable
// block still moves: the platform allows it for movable blocks reallocated
// with GMEM_MOVEABLE, and callers lock again after reallocating.
extern "C" HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) {
    // A reallocation counts as an allocation, so FailAllocation can strike here too; the block is
    // then left as it was.
    ++g_allocations;
    if (g_allocationFault.Strike()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::lock_guard lock(g_mutex);
    Block* block = Find(hMem, Kind::Global);
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!block->moveable && !(uFlags & GMEM_MOVEABLE) && dwBytes > block->size) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* data = std::realloc(block->data, dwBytes ? dwBytes : 1);
    if (data == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Runs before the size is updated, because the old size marks where the new bytes begin:
    // growing 16 to 24 clears 8 bytes at offset 16.
    if ((uFlags & GMEM_ZEROINIT) && dwBytes > block->size) {
        std::memset(static_cast<char*>(data) + block->size, 0, dwBytes - block->size);
    }
    // Erase comes before insert because realloc may return the same address; the other order would
    // remove the fresh entry.
    Addresses().erase(block->data);
    Addresses()[data] = block;
    block->data = data;
    block->size = dwBytes;
    if (block->moveable) {
        return hMem;
    }
    // A fixed block's handle is its address, so the caller must go on with the returned handle.
    Handles().erase(hMem);
    Handles()[data] = block;
    return data;
}

// Finds only the exact start of a block's data; a pointer into its middle is refused.
extern "C" HGLOBAL WINAPI GlobalHandle(LPCVOID pMem) {
    std::lock_guard lock(g_mutex);
    auto it = Addresses().find(pMem);
    if (it == Addresses().end() || it->second->kind != Kind::Global) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    Block* block = it->second;
    return static_cast<HGLOBAL>(block->moveable ? static_cast<void*>(block) : block->data);
}
