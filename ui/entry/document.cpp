// DrvDocumentPropertySheets. Without a PROPSHEETUI_INFO it is the
// windowless call an application makes to get or fill in a device mode;
// with one it is the document property sheet: one Document Settings page
// on the sheet's record, handed back to the caller when it closes with OK.
#include "ui/entry/document.h"

#include "common/devmode.h"
#include "ui/entry/module.h"
#include "ui/entry/printer_data.h"
#include "ui/entry/sheet_data.h"
#include "ui/entry/sheet_entry.h"
#include "ui/settings/doc_props.h"
#include "win_ddiui.h"
#include "win_error.h"

#include <cstring>

void WriteOutputDevmode(const DEVMODEW* record, const DEVMODEW* input, DEVMODEW* output) {
    // An input record that a merge refuses says nothing about the caller's
    // layout either; the caller gets the whole record, as without one.
    if (input == nullptr || DevmodeVersion(input) == 0) {
        std::memcpy(output, record, size_t{record->dmSize} + record->dmDriverExtra);
        return;
    }
    // Read everything of the input before the output is touched: the two
    // are often the same buffer.
    const WORD inSize = input->dmSize;
    const WORD inSpecVersion = input->dmSpecVersion;
    const WORD inDriverVersion = input->dmDriverVersion;
    const WORD inExtra = input->dmDriverExtra;
    if (inSize >= record->dmSize) {
        output->dmSpecVersion = record->dmSpecVersion;
        output->dmSize = record->dmSize;
    } else {
        output->dmSpecVersion = inSpecVersion;
        output->dmSize = inSize;
    }
    if (inExtra >= record->dmDriverExtra) {
        output->dmDriverVersion = record->dmDriverVersion;
        output->dmDriverExtra = record->dmDriverExtra;
    } else {
        output->dmDriverVersion = inDriverVersion;
        output->dmDriverExtra = inExtra;
    }
    CopyDevmode(record, output);
    if (output->dmDriverExtra < kPrivateDevmodeSize) {
        std::memcpy(PrivatePart(output), PrivatePart(record), kPrivateDevmodeSize);
        output->dmDriverExtra = kPrivateDevmodeSize;
        output->dmDriverVersion = kDevmodeDriverVersion;
    }
}

namespace {

LONG WindowlessDocumentProperties(DOCUMENTPROPERTYHEADER* header) {
    header->cbOut = kFullDevmodeSize;
    if (header->fMode == 0 || header->pdmOut == nullptr) {
        return static_cast<LONG>(kFullDevmodeSize);
    }
    DEVMODEW* record = BuildCurrentRecord(header->hPrinter, header->pdmIn);
    if (record == nullptr) {
        return -1;
    }
    if (header->fMode & (DM_UPDATE | DM_COPY)) {
        WriteOutputDevmode(record, header->pdmIn, header->pdmOut);
    }
    LocalFree(record);
    return 1;
}

// The document sheet's header, its placeholder item, its single page and
// the page's empty tab name: each sheet's own copy.
struct DocumentHeaderBlock {
    COMPROPSHEETUI Header;
    OPTITEM Placeholder;
    DLGPAGE Page;
    WCHAR TabName[1];
};

BOOL AddDocumentPage(PPROPSHEETUI_INFO info, SheetData* sheet) {
    auto* block = static_cast<DocumentHeaderBlock*>(LocalAlloc(LPTR, sizeof(DocumentHeaderBlock)));
    if (block == nullptr) {
        return FALSE;
    }
    sheet->DocumentHeader = block;
    block->Placeholder.cbSize = sizeof(OPTITEM);
    block->Page.cbSize = sizeof(DLGPAGE);
    block->Page.DlgProc = DocPropsProc;
    block->Page.pTabName = block->TabName;
    block->Page.DlgTemplateID = kDocumentSettingsTemplate;
    COMPROPSHEETUI* header = &block->Header;
    header->cbSize = sizeof(COMPROPSHEETUI);
    header->Flags = sheet->Permission ? CPSUIF_UPDATE_PERMISSION : 0;
    header->hInstCaller = sheet->Instance;
    // The record's first field is the printer name.
    header->pCallerName = sheet->CurrentDevmode->dmDeviceName;
    header->pOptItemName = sheet->CurrentDevmode->dmDeviceName;
    header->UserData = reinterpret_cast<ULONG_PTR>(sheet);
    header->pOptItem = &block->Placeholder;
    header->cOptItem = 1;
    header->pDlgPage = &block->Page;
    header->cDlgPage = 1;
    header->IconID = IDI_CPSUI_PRINTER;
    header->CallerVersion = kSheetCallerVersion;
    return AddSheetPages(info, header);
}

LONG InitDocumentSheet(PPROPSHEETUI_INFO info, DOCUMENTPROPERTYHEADER* header) {
    SheetData* sheet = CreateSheetData(header->hPrinter, header->pdmIn);
    if (sheet == nullptr) {
        return -1;
    }
    sheet->CallerInfo = info;
    sheet->Permission = (header->fMode & DM_NOPERMISSION) ? FALSE : TRUE;
    CheckFppValue(header->hPrinter, header->pszPrinterName);
    if (!AddDocumentPage(info, sheet)) {
        DestroySheetData(sheet);
        return -1;
    }
    return KeepSheet(info, sheet);
}

} // namespace

ZEPHRA_EXPORT LONG APIENTRY DrvDocumentPropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) {
    if (pPSUIInfo == nullptr) {
        auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(lParam);
        if (header == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return -1;
        }
        return WindowlessDocumentProperties(header);
    }
    auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(pPSUIInfo->lParamInit);
    if (header == nullptr) {
        return -1;
    }
    auto* sheet = reinterpret_cast<SheetData*>(pPSUIInfo->UserData);
    if (pPSUIInfo->Reason == PROPSHEETUI_REASON_INIT) {
        return InitDocumentSheet(pPSUIInfo, header);
    }
    // Closed with OK: the caller's buffer gets the sheet's record.
    const auto* result = reinterpret_cast<PSETRESULT_INFO>(lParam);
    if (pPSUIInfo->Reason == PROPSHEETUI_REASON_SET_RESULT && result != nullptr &&
        result->Result == CPSUI_OK && (header->fMode & (DM_UPDATE | DM_COPY)) && sheet != nullptr &&
        header->pdmOut != nullptr) {
        WriteOutputDevmode(sheet->CurrentDevmode, header->pdmIn, header->pdmOut);
    }
    return AnswerSheetReason(pPSUIInfo, lParam, header->pszPrinterName);
}
