// DrvDevicePropertySheets: the printer's own property sheet, the device
// option tree on the printer's current record. Nothing reaches the
// printer's stored settings before the library reports Apply to the
// tree's callback, which saves them (SaveDeviceSettings).
#include "ui/entry/module.h"
#include "ui/entry/printer_data.h"
#include "ui/entry/sheet_data.h"
#include "ui/entry/sheet_entry.h"
#include "ui/settings/option_trees.h"
#include "win_ddiui.h"

BOOL AddSheetPages(PPROPSHEETUI_INFO info, PCOMPROPSHEETUI header) {
    if (info->pfnComPropSheet == nullptr) {
        return FALSE;
    }
    LONG added = 0;
    return info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PCOMPROPSHEETUIW,
                                 reinterpret_cast<LPARAM>(header),
                                 reinterpret_cast<LPARAM>(&added)) != 0;
}

LONG FillSheetInfoHeader(PPROPSHEETUI_INFO_HEADER header, LPWSTR printerName) {
    if (header == nullptr) {
        return -1;
    }
    header->Flags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE;
    header->pTitle = printerName;
    header->hInst = ModuleInstance();
    header->IconID = IDI_CPSUI_PRINTER;
    return 1;
}

namespace {

LONG InitDeviceSheet(PPROPSHEETUI_INFO info, const DEVICEPROPERTYHEADER* header) {
    SheetData* sheet = CreateSheetData(header->hPrinter, nullptr);
    if (sheet == nullptr) {
        return -1;
    }
    sheet->Permission = (header->Flags & DPS_NOPERMISSION) ? FALSE : TRUE;
    if (!BuildDeviceTree(sheet, sheet->Permission)) {
        DestroySheetData(sheet);
        return -1;
    }
    CheckFppValue(header->hPrinter, header->pszPrinterName);
    if (!AddSheetPages(info, sheet->TreeHeader)) {
        DestroySheetData(sheet);
        return -1;
    }
    info->UserData = reinterpret_cast<ULONG_PTR>(sheet);
    info->Result = 0;
    return 1;
}

} // namespace

ZEPHRA_EXPORT LONG APIENTRY DrvDevicePropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) {
    if (pPSUIInfo == nullptr) {
        return -1;
    }
    auto* header = reinterpret_cast<DEVICEPROPERTYHEADER*>(pPSUIInfo->lParamInit);
    if (header == nullptr) {
        return -1;
    }
    switch (pPSUIInfo->Reason) {
    case PROPSHEETUI_REASON_INIT:
        return InitDeviceSheet(pPSUIInfo, header);
    case PROPSHEETUI_REASON_GET_INFO_HEADER:
        return FillSheetInfoHeader(reinterpret_cast<PPROPSHEETUI_INFO_HEADER>(lParam),
                                   header->pszPrinterName);
    case PROPSHEETUI_REASON_DESTROY:
        DestroySheetData(reinterpret_cast<SheetData*>(pPSUIInfo->UserData));
        pPSUIInfo->UserData = 0;
        return 1;
    case PROPSHEETUI_REASON_SET_RESULT: {
        auto* result = reinterpret_cast<PSETRESULT_INFO>(lParam);
        if (result == nullptr) {
            return -1;
        }
        pPSUIInfo->Result = static_cast<ULONG_PTR>(result->Result);
        return 1;
    }
    default:
        return -1;
    }
}
