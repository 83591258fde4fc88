// Local and global memory blocks: zero-filling, sizes, moveable blocks, the
// refusal of handles that are not live blocks, and the allocation fault
// switch the module tests rely on.
#include "platform/kernel/kernel.h"
#include "win_error.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

using zephra::kernel::FailAllocation;
using zephra::kernel::LiveGlobalBlocks;
using zephra::kernel::LiveLocalBlocks;

// These tests allocate local and global blocks, use them through their handles and free them
// again, comparing the live-block counters with a value taken at the start. The counters and the
// allocation fault switch are shared beyond a single test, so each test frees what it allocates
// and the last one resets the switch.
TEST(LocalMemory, FixedBlockIsItsAddressZeroFilledAndSized) {
    const size_t live = LiveLocalBlocks();
    HLOCAL h = LocalAlloc(LPTR, 676);
    ASSERT_NE(h, nullptr);
    // A fixed block's handle is its address, which is what allows the cast to a byte pointer
    // below.
    EXPECT_EQ(LocalLock(h), h);
    const auto* bytes = static_cast<const unsigned char*>(h);
    for (size_t i = 0; i < 676; ++i) {
        ASSERT_EQ(bytes[i], 0) << "byte " << i;
    }
    EXPECT_EQ(LocalSize(h), 676u);
    EXPECT_EQ(LiveLocalBlocks(), live + 1);
    EXPECT_EQ(LocalFree(h), nullptr);
    EXPECT_EQ(LiveLocalBlocks(), live);
}

TEST(LocalMemory, FreeingWhatIsNotALiveBlockIsRefused) {
    HLOCAL h = LocalAlloc(LMEM_FIXED, 16);
    ASSERT_EQ(LocalFree(h), nullptr);
    SetLastError(0);
    // LocalFree returns null on success and the handle itself on failure, so getting h back means
    // the call was refused.
    EXPECT_EQ(LocalFree(h), h) << "a second free must not reach the heap";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    int onStack = 0;
    EXPECT_EQ(LocalFree(&onStack), &onStack);
    EXPECT_EQ(LocalFree(nullptr), nullptr);
    // A global block is not a local one.
    HGLOBAL g = GlobalAlloc(GPTR, 8);
    EXPECT_EQ(LocalFree(g), g);
    // This free succeeds only if the refused LocalFree above left the global block alive.
    EXPECT_EQ(GlobalFree(g), nullptr);
}

TEST(GlobalMemory, MoveableBlockIsReachedThroughLock) {
    const size_t live = LiveGlobalBlocks();
    HGLOBAL h = GlobalAlloc(GHND, 32);
    ASSERT_NE(h, nullptr);
    void* p = GlobalLock(h);
    ASSERT_NE(p, nullptr);
    // A moveable block's handle is not its address: memory is reached through the locked pointer,
    // and GlobalHandle leads back from it.
    EXPECT_NE(p, h);
    EXPECT_EQ(GlobalHandle(p), h);
    std::memset(p, 0xAB, 32);
    EXPECT_EQ(GlobalSize(h), 32u);
    // One lock was taken, so this unlock brings the count to 0, for which GlobalUnlock returns
    // FALSE.
    EXPECT_FALSE(GlobalUnlock(h)) << "the last unlock reports the block unlocked";
    EXPECT_EQ(LiveGlobalBlocks(), live + 1);
    EXPECT_EQ(GlobalFree(h), nullptr);
    EXPECT_EQ(LiveGlobalBlocks(), live);
}

TEST(Memory, FailAllocationFailsExactlyTheNthAllocation) {
    // Local and global allocations share one count: the local block is 1, the global block is 2
    // and fails, and the next local block is 3.
    FailAllocation(2);
    HLOCAL first = LocalAlloc(LPTR, 4);
    SetLastError(0);
    HGLOBAL second = GlobalAlloc(GPTR, 4);
    // Saved at once, before the third allocation can change it.
    const DWORD error = GetLastError();
    HLOCAL third = LocalAlloc(LPTR, 4);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_NE(third, nullptr);
    LocalFree(first);
    LocalFree(third);
    FailAllocation(0);
}

} // namespace
