// Critical sections over a recursive mutex. The stand-in checks its caller:
// entering a section that was never initialised, or leaving one the thread
// does not hold, stops the process with a message rather than corrupt
// state silently.
#include "platform/kernel/kernel.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

thread_local int t_held = 0;
std::atomic<unsigned long> g_enters{0};

HANDLE ThisThread() {
    // Any value unique to the thread and never 0 will do.
    static thread_local char marker;
    return &marker;
}

std::recursive_mutex* LockOf(LPCRITICAL_SECTION section, const char* call) {
    if (section == nullptr || section->DebugInfo == nullptr) {
        std::fprintf(stderr, "%s: critical section %p was never initialised\n", call,
                     static_cast<void*>(section));
        std::abort();
    }
    return static_cast<std::recursive_mutex*>(section->DebugInfo);
}

void Entered(LPCRITICAL_SECTION section) {
    section->OwningThread = ThisThread();
    ++section->RecursionCount;
    ++section->LockCount;
    ++t_held;
    ++g_enters;
}

} // namespace

namespace zephra::kernel {
int HeldCriticalSections() {
    return t_held;
}
unsigned long CriticalSectionEnters() {
    return g_enters;
}
} // namespace zephra::kernel

extern "C" void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    *lpCriticalSection = CRITICAL_SECTION{};
    lpCriticalSection->DebugInfo = new std::recursive_mutex;
}

extern "C" void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    delete LockOf(lpCriticalSection, "DeleteCriticalSection");
    *lpCriticalSection = CRITICAL_SECTION{};
}

extern "C" void WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    LockOf(lpCriticalSection, "EnterCriticalSection")->lock();
    Entered(lpCriticalSection);
}

extern "C" BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    if (!LockOf(lpCriticalSection, "TryEnterCriticalSection")->try_lock()) {
        return FALSE;
    }
    Entered(lpCriticalSection);
    return TRUE;
}

extern "C" void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    std::recursive_mutex* lock = LockOf(lpCriticalSection, "LeaveCriticalSection");
    if (lpCriticalSection->OwningThread != ThisThread() || lpCriticalSection->RecursionCount <= 0) {
        std::fprintf(stderr, "LeaveCriticalSection: section %p is not held by this thread\n",
                     static_cast<void*>(lpCriticalSection));
        std::abort();
    }
    --lpCriticalSection->LockCount;
    if (--lpCriticalSection->RecursionCount == 0) {
        lpCriticalSection->OwningThread = nullptr;
    }
    --t_held;
    lock->unlock();
}
