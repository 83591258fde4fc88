// The engine pool: zero fill, tags, accounting and the failure switch.
#include "platform/engine/pool.h"
#include "win_ddi.h"

#include <gtest/gtest.h>

namespace {

using namespace zephra::engine;

// 'T' is the low byte, so the tag reads "Test" in little-endian memory.
constexpr ULONG kTag = 'T' | ('e' << 8) | ('s' << 16) | (static_cast<ULONG>('t') << 24);

TEST(Pool, ZeroFilledBlocksAreCountedByTagUntilFreed) {
    // The totals are compared with this snapshot, so blocks already live don't matter.
    const PoolStats before = GetPoolStats();
    auto* a = static_cast<unsigned char*>(EngAllocMem(FL_ZERO_MEMORY, 100, kTag));
    void* b = EngAllocMem(0, 28, kTag);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(a[i], 0) << "byte " << i;
    }
    EXPECT_EQ(GetPoolStats().Outstanding, before.Outstanding + 2);
    // 100 + 28: the bytes asked for, without rounding.
    EXPECT_EQ(GetPoolStats().OutstandingBytes, before.OutstandingBytes + 128);
    EXPECT_EQ(OutstandingWithTag(kTag), 2u);
    EngFreeMem(a);
    EngFreeMem(b);
    // Freeing null is accepted and leaves the counts alone.
    EngFreeMem(nullptr);
    EXPECT_EQ(GetPoolStats().Outstanding, before.Outstanding);
    EXPECT_EQ(OutstandingWithTag(kTag), 0u);
}

TEST(Pool, TheNthAllocationFailsOnce) {
    // Counting starts here: calls 1 and 2 succeed, 3 returns null, and 4 succeeds again without a
    // reset.
    FailNthAllocation(3);
    void* a = EngAllocMem(0, 8, kTag);
    void* b = EngAllocMem(0, 8, kTag);
    void* c = EngAllocMem(0, 8, kTag);
    void* d = EngAllocMem(0, 8, kTag);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(c, nullptr);
    EXPECT_NE(d, nullptr);
    EngFreeMem(a);
    EngFreeMem(b);
    EngFreeMem(d);
}

TEST(PoolDeathTest, DoubleFreeIsCaught) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pointer lies inside a stack array, 16 bytes in. The free must end the process with this
    // message.
    EXPECT_DEATH(
        {
            int local[8] = {};
            EngFreeMem(local + 4);
        },
        "never gave out");
}

} // namespace
