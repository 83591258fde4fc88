// The engine's pool. Each block carries a header with its tag and size, so
// that the engine can count what is outstanding and catch a double free or a
// pointer it never gave out.
#include "platform/engine/pool.h"

#include "win_ddi.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace zephra::engine {

namespace {

constexpr uint64_t kLive = 0x4C4F4F50454E4721ull; // "!GNEPOOL"
constexpr uint64_t kFreed = 0x4445455246474E45ull;

// The header is exactly 16 bytes, so the caller's memory at h + 1 keeps the 16-byte alignment of
// the block, and EngFreeMem finds the header by stepping back one.
struct alignas(16) BlockHeader {
    uint64_t Magic;
    uint32_t Tag;
    uint32_t Size;
};
static_assert(sizeof(BlockHeader) == 16);

std::mutex g_mutex;
PoolStats g_stats{};
size_t g_failAt = 0;
// Live blocks by tag, for the per-tag count; a short list serves a driver.
struct TagCount {
    uint32_t Tag;
    size_t Count;
};
// A slot is free when its Count is 0, whatever Tag it still holds, so each lookup tests Count
// before Tag.
TagCount g_tags[32];

// The caller holds g_mutex. A tag whose count falls to 0 gives up its slot without further work.
void CountTag(uint32_t tag, long delta) {
    for (auto& t : g_tags) {
        if (t.Count != 0 && t.Tag == tag) {
            t.Count = static_cast<size_t>(static_cast<long>(t.Count) + delta);
            return;
        }
    }
    // Only an allocation claims a slot; a decrement for a tag that has none changes nothing.
    if (delta > 0) {
        for (auto& t : g_tags) {
            if (t.Count == 0) {
                t = {tag, 1};
                return;
            }
        }
    }
}

[[noreturn]] void Misuse(const char* what, const void* p) {
    std::fprintf(stderr, "engine: %s (%p)\n", what, p);
    std::abort();
}

} // namespace

PoolStats GetPoolStats() {
    std::lock_guard lock(g_mutex);
    return g_stats;
}

void ResetPoolCounters() {
    std::lock_guard lock(g_mutex);
    g_stats.Allocations = 0;
    // The peak restarts from what is still held, not from 0, since those blocks remain
    // outstanding.
    g_stats.PeakBytes = g_stats.OutstandingBytes;
}

void FailNthAllocation(size_t nth) {
    std::lock_guard lock(g_mutex);
    g_failAt = nth;
}

size_t OutstandingWithTag(uint32_t tag) {
    std::lock_guard lock(g_mutex);
    for (const auto& t : g_tags) {
        if (t.Count != 0 && t.Tag == tag) {
            return t.Count;
        }
    }
    return 0;
}

} // namespace zephra::engine

using namespace zephra::engine;

extern "C" PVOID APIENTRY EngAllocMem(ULONG Flags, ULONG MemSize, ULONG Tag) {
    {
        std::lock_guard lock(g_mutex);
        ++g_stats.Allocations;
        // Counts down once per call and disarms itself on reaching 0: set to 2, the next call
        // leaves 1 and goes on, the one after leaves 0 and fails. The failed call still counts in
        // Allocations.
        if (g_failAt != 0 && --g_failAt == 0) {
            return nullptr;
        }
    }
    // A MemSize of 0 still allocates the header, so success gives a non-null pointer.
    auto* h = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + MemSize));
    if (h == nullptr) {
        return nullptr;
    }
    h->Magic = kLive;
    h->Tag = Tag;
    h->Size = MemSize;
    void* p = h + 1;
    if (Flags & FL_ZERO_MEMORY) {
        std::memset(p, 0, MemSize);
    }
    // Taken again only once the block exists, so a failed allocation leaves the outstanding
    // figures alone and malloc and memset run outside the lock.
    std::lock_guard lock(g_mutex);
    ++g_stats.Outstanding;
    g_stats.OutstandingBytes += MemSize;
    if (g_stats.OutstandingBytes > g_stats.PeakBytes) {
        g_stats.PeakBytes = g_stats.OutstandingBytes;
    }
    CountTag(Tag, +1);
    return p;
}

extern "C" void APIENTRY EngFreeMem(PVOID Mem) {
    if (Mem == nullptr) {
        return;
    }
    auto* h = static_cast<BlockHeader*>(Mem) - 1;
    if (h->Magic == kFreed) {
        Misuse("EngFreeMem of a block freed before", Mem);
    }
    if (h->Magic != kLive) {
        Misuse("EngFreeMem of memory the pool never gave out", Mem);
    }
    h->Magic = kFreed;
    {
        // Size and Tag are read from the header, so this accounting must come before the free.
        std::lock_guard lock(g_mutex);
        --g_stats.Outstanding;
        g_stats.OutstandingBytes -= h->Size;
        CountTag(h->Tag, -1);
    }
    std::free(h);
}
