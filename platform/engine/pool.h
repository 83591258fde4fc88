// Host-side view of the engine's pool: what is outstanding, and the test
// switch that makes the Nth allocation fail.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zephra::engine {

struct PoolStats {
    size_t Outstanding;      // blocks allocated and not yet freed
    size_t OutstandingBytes; // their sizes
    size_t Allocations;      // allocation calls since the last reset
    size_t PeakBytes;        // the most outstanding at once
};

PoolStats GetPoolStats();
void ResetPoolCounters(); // Allocations and PeakBytes start again
// Fail the Nth allocation from now (1 = the next); 0 turns it off.
void FailNthAllocation(size_t nth);
// Outstanding blocks with this tag.
size_t OutstandingWithTag(uint32_t tag);

} // namespace zephra::engine
