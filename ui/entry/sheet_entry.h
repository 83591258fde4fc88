// What the two property sheet entry points share: adding a sheet's pages
// through the library, keeping the sheet data the INIT made, and the
// reasons both answer alike.
#pragma once

#include "ui/entry/sheet_data.h"
#include "win_cpsui.h"
#include "win_types.h"

constexpr WORD kSheetCallerVersion = 0x0100;

// pfnComPropSheet(CPSFUNC_ADD_PCOMPROPSHEETUIW); FALSE when it adds nothing.
BOOL AddSheetPages(PPROPSHEETUI_INFO info, PCOMPROPSHEETUI header);

// The end of a successful INIT: the sheet data in UserData, Result 0; 1.
LONG KeepSheet(PPROPSHEETUI_INFO info, SheetData* sheet);

// GET_INFO_HEADER (flags 6: no Apply button, "<printer> Properties"; the
// printer name, the module, the printer icon), DESTROY (the sheet data
// freed) and SET_RESULT (the result kept); -1 for any other reason.
LONG AnswerSheetReason(PPROPSHEETUI_INFO info, LPARAM lParam, LPWSTR printerName);

// The printer's property sheet: lParamInit is the DEVICEPROPERTYHEADER.
ZEPHRA_EXPORT LONG APIENTRY DrvDevicePropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam);
