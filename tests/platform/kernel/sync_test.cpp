// Critical sections: recursion, exclusion between threads, the counters the
// module tests use to see that a lock is released, and the stand-in's
// refusal of misuse.
#include "platform/kernel/kernel.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

BOOL TryFromAnotherThread(CRITICAL_SECTION* section) {
    BOOL got = FALSE;
    std::thread t([&] {
        got = TryEnterCriticalSection(section);
        if (got) {
            LeaveCriticalSection(section);
        }
    });
    t.join();
    return got;
}

TEST(CriticalSection, ExcludesOtherThreadsUntilFullyLeft) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    const int held = zephra::kernel::HeldCriticalSections();
    const unsigned long enters = zephra::kernel::CriticalSectionEnters();

    EnterCriticalSection(&section);
    EnterCriticalSection(&section); // recursion on one thread is allowed
    EXPECT_EQ(zephra::kernel::HeldCriticalSections(), held + 2);
    EXPECT_FALSE(TryFromAnotherThread(&section));
    LeaveCriticalSection(&section);
    EXPECT_FALSE(TryFromAnotherThread(&section)) << "still held once";
    LeaveCriticalSection(&section);
    EXPECT_TRUE(TryFromAnotherThread(&section));

    EXPECT_EQ(zephra::kernel::HeldCriticalSections(), held);
    EXPECT_EQ(zephra::kernel::CriticalSectionEnters(), enters + 3);
    DeleteCriticalSection(&section);
}

TEST(CriticalSectionDeathTest, MisuseStopsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CRITICAL_SECTION never{};
    EXPECT_DEATH(EnterCriticalSection(&never), "never initialised");
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EXPECT_DEATH(LeaveCriticalSection(&section), "not held");
    DeleteCriticalSection(&section);
}

} // namespace
