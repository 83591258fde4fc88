// The About box and the Status Monitor dialog that both option trees open,
// each with a DialogSettings as its initialisation parameter.
#pragma once

#include "ui/settings/dialog_settings.h"
#include "win_types.h"
#include "win_user.h"

constexpr WORD kAboutTemplate = 114;         // "About "
constexpr WORD kStatusMonitorTemplate = 137; // "Status Monitor"

// Controls and strings the two dialogs use.
constexpr int kAboutText = 1156;
constexpr int kAboutPicture = 1246;
constexpr int kShowMonitor = 1200;
constexpr int kHideMonitor = 1201;
constexpr UINT kCaptionString = 56; // "Tovalen Printer Driver"
constexpr UINT kVersionString = 57; // "1.0.0.3"

// Template 114: the printer's About text beside the driver's picture; a
// double click on the text shows the module's version. Ends with 1.
ZEPHRA_EXPORT INT_PTR CALLBACK AboutBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Template 137: Show and Hide ask the printer's status monitor to show or
// hide its window; the dialog stays open until Close. Ends with 1.
ZEPHRA_EXPORT INT_PTR CALLBACK StatusmonitorBoxProc(HWND hwnd, UINT message, WPARAM wParam,
                                                    LPARAM lParam);

// The printer name the dialogs work for: dmDeviceName of the sheet's
// SheetDevmode, ended; empty without a sheet.
void DialogPrinterName(const DialogSettings* settings, WCHAR name[CCHDEVICENAME + 1]);
