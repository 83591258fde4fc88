// What the two property sheet entry points share: adding a sheet's pages
// through the library and the header the library puts around them.
#pragma once

#include "win_cpsui.h"
#include "win_types.h"

constexpr WORD kSheetCallerVersion = 0x0100;

// pfnComPropSheet(CPSFUNC_ADD_PCOMPROPSHEETUIW); FALSE when it adds nothing.
BOOL AddSheetPages(PPROPSHEETUI_INFO info, PCOMPROPSHEETUI header);

// Flags 6 (no Apply button, "<printer> Properties"), the printer name, the
// module, the printer icon. 1, or -1 without a header to fill.
LONG FillSheetInfoHeader(PPROPSHEETUI_INFO_HEADER header, LPWSTR printerName);

// The printer's property sheet: lParamInit is the DEVICEPROPERTYHEADER.
ZEPHRA_EXPORT LONG APIENTRY DrvDevicePropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam);
