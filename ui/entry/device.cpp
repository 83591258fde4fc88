// DrvDevicePropertySheets: the printer's own property sheet, the device
// option tree on the printer's current record. Nothing reaches the
// printer's stored settings before the library reports Apply to the
// tree's callback, which saves them (SaveDeviceSettings).
#include "ui/entry/printer_data.h"
#include "ui/entry/sheet_data.h"
#include "ui/entry/sheet_entry.h"
#include "ui/settings/option_trees.h"
#include "win_ddiui.h"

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
    return KeepSheet(info, sheet);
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
    if (pPSUIInfo->Reason == PROPSHEETUI_REASON_INIT) {
        return InitDeviceSheet(pPSUIInfo, header);
    }
    return AnswerSheetReason(pPSUIInfo, lParam, header->pszPrinterName);
}
