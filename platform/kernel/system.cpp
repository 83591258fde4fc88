// System information of the user-mode kernel services: the Windows
// directory of the installation, thread and process ids, time and sleep.
#include "platform/base/root.h"
#include "win_error.h"
#include "win_kernel.h"
#include "win_user.h"

#include <chrono>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

extern "C" UINT WINAPI GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize) {
    static constexpr char16_t kDir[] = u"C:\\Windows";
    constexpr UINT n = sizeof kDir / sizeof kDir[0] - 1;
    // n is 10, the length without the terminator, so a size of 10 is still too small: it gets 11,
    // the size needed, and the buffer stays untouched. A size of 11 succeeds and returns 10.
    if (lpBuffer == nullptr || uSize <= n) {
        return n + 1;
    }
    // Runs to n inclusive so that the terminating null is copied too.
    for (UINT i = 0; i <= n; ++i) {
        lpBuffer[i] = kDir[i];
    }
    return n;
}

extern "C" DWORD WINAPI GetCurrentThreadId() {
    // Initialised on each thread's first call, so later calls make no system call.
    thread_local DWORD id = static_cast<DWORD>(syscall(SYS_gettid));
    return id;
}

extern "C" DWORD WINAPI GetCurrentProcessId() {
    return static_cast<DWORD>(getpid());
}

extern "C" void WINAPI Sleep(DWORD dwMilliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}

extern "C" DWORD WINAPI GetTickCount() {
    // The steady clock ignores changes to the wall time; the cast keeps the low 32 bits, so the
    // count wraps to 0 about every 49.7 days.
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now().time_since_epoch())
                                  .count());
}
