// The interface module's entry (DllMain) and the two entry points that
// need nothing of the printer: every job can print, and an upgrade of the
// driver has nothing to carry over.
#include "ui/entry/module.h"

#include "win_ddiui.h"

namespace {
HINSTANCE g_instance = nullptr;
CRITICAL_SECTION g_lock;
} // namespace

HINSTANCE ModuleInstance() {
    return g_instance;
}

LPCRITICAL_SECTION ModuleLock() {
    return &g_lock;
}

ZEPHRA_EXPORT BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID) {
    if (fdwReason == DLL_PROCESS_ATTACH) {
        InitializeCriticalSection(&g_lock);
        DisableThreadLibraryCalls(hinstDLL);
        g_instance = hinstDLL;
    } else if (fdwReason == DLL_PROCESS_DETACH) {
        DeleteCriticalSection(&g_lock);
    }
    return TRUE;
}

ZEPHRA_EXPORT BOOL APIENTRY DevQueryPrintEx(PDEVQUERYPRINT_INFO) {
    return TRUE;
}

ZEPHRA_EXPORT BOOL APIENTRY DrvUpgradePrinter(DWORD, LPBYTE) {
    return TRUE;
}
