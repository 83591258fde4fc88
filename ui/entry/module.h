// Module-wide state of the interface module and the names it shares
// between its entry points: the instance handle the loader gave DllMain
// (used for string resources) and the one critical section, held for the
// whole of every capability query.
//
// The platform's loader (LoadLibraryW) runs DllMain after mapping the
// module and before its first call; code that links the module's library
// directly (unit tests) calls DllMain itself with a handle from the
// platform.
#pragma once

#include "win_ddiui.h"
#include "win_kernel.h"
#include "win_types.h"
#include "win_user.h"

ZEPHRA_EXPORT BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved);
// Every job can print; an upgrade has nothing to carry over.
ZEPHRA_EXPORT BOOL APIENTRY DevQueryPrintEx(PDEVQUERYPRINT_INFO pDQPInfo);
ZEPHRA_EXPORT BOOL APIENTRY DrvUpgradePrinter(DWORD Level, LPBYTE pDriverUpgradeInfo);

// The string table compiled into the module (ui/resources/strings.txt).
extern "C" const ZEPHRA_RESOURCES ZephraResources;

HINSTANCE ModuleInstance();
LPCRITICAL_SECTION ModuleLock();

// String resource ids the entry points use.
constexpr UINT kStringDriverName = 56;
constexpr UINT kStringBinName = 70;
constexpr UINT kStringFormName = 71;
constexpr UINT kStringCurveNone = 64;
constexpr UINT kStringCurveGamma2 = 553;
constexpr UINT kStringCurveGamma1 = 554;
