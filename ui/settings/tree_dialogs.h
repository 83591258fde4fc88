// The About box and the Status Monitor dialog the trees open, and the
// status monitor lookup of the device tree. (Until they land: no dialog,
// no monitor.)
#pragma once

#include "win_types.h"
#include "win_user.h"

constexpr WORD kAboutTemplate = 114;
constexpr WORD kStatusMonitorTemplate = 137;
constexpr DLGPROC AboutBoxProc = nullptr;
constexpr DLGPROC StatusmonitorBoxProc = nullptr;
inline HWND FindStatusMonitor(const WCHAR*) {
    return nullptr;
}
