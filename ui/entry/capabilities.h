// Capability queries and device-mode conversion.
#pragma once

#include "win_ddiui.h"

// Entry points the print system calls by name; iDevCap decides what pvOutput receives.
ZEPHRA_EXPORT DWORD APIENTRY DrvDeviceCapabilities(HANDLE hPrinter, PWSTR pDeviceName, WORD iDevCap,
                                                   PVOID pvOutput, PDEVMODEW pDevMode);
// pcbNeeded goes both ways: pdmOut's size in bytes on entry, the size required on return.
ZEPHRA_EXPORT BOOL APIENTRY DrvConvertDevMode(LPWSTR pPrinterName, PDEVMODEW pdmIn,
                                              PDEVMODEW pdmOut, PLONG pcbNeeded, DWORD fMode);
