// What the document and device sheet entry points share.
#include "ui/entry/sheet_entry.h"

#include "ui/entry/module.h"

// Passes the header to the library's own callback and reduces the answer to a BOOL. A missing
// callback is refused before the call, and the count the library reports goes into a local that is
// dropped.
BOOL AddSheetPages(PPROPSHEETUI_INFO info, PCOMPROPSHEETUI header) {
    if (info->pfnComPropSheet == nullptr) {
        return FALSE;
    }
    LONG added = 0;
    return info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PCOMPROPSHEETUIW,
                                 reinterpret_cast<LPARAM>(header),
                                 reinterpret_cast<LPARAM>(&added)) != 0;
}

LONG KeepSheet(PPROPSHEETUI_INFO info, SheetData* sheet) {
    // From here the DESTROY reason owns the sheet data: AnswerSheetReason reads it back from
    // UserData and frees it.
    info->UserData = reinterpret_cast<ULONG_PTR>(sheet);
    info->Result = 0;
    return 1;
}

LONG AnswerSheetReason(PPROPSHEETUI_INFO info, LPARAM lParam, LPWSTR printerName) {
    switch (info->Reason) {
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
        auto* header = reinterpret_cast<PPROPSHEETUI_INFO_HEADER>(lParam);
        if (header == nullptr) {
            return -1;
        }
        header->Flags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE;
        // Only the pointer is stored, so printerName has to outlive this call.
        header->pTitle = printerName;
        header->hInst = ModuleInstance();
        header->IconID = IDI_CPSUI_PRINTER;
        return 1;
    }
    case PROPSHEETUI_REASON_DESTROY:
        DestroySheetData(reinterpret_cast<SheetData*>(info->UserData));
        // Cleared so that a second DESTROY passes null, which DestroySheetData ignores.
        info->UserData = 0;
        return 1;
    case PROPSHEETUI_REASON_SET_RESULT: {
        auto* result = reinterpret_cast<PSETRESULT_INFO>(lParam);
        if (result == nullptr) {
            return -1;
        }
        info->Result = static_cast<ULONG_PTR>(result->Result);
        return 1;
    }
    default:
        return -1;
    }
}
