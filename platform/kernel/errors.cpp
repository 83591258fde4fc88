// The user-mode last-error slot: one per thread, apart from the engine's.
#include "win_kernel.h"

namespace {
thread_local DWORD t_lastError = 0;
} // namespace

extern "C" void WINAPI SetLastError(DWORD dwErrCode) {
    t_lastError = dwErrCode;
}

extern "C" DWORD WINAPI GetLastError() {
    return t_lastError;
}
