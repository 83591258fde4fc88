// The Advanced Options window: the document tree on a working copy of the
// page's device mode, shown by the property sheet library over the
// Document Settings page and written back only when it is closed with OK.
#include "ui/settings/option_trees.h"

#include "ui/entry/sheet_data.h"

#include <cstring>

namespace {

struct AdvancedOptions {
    SheetData* Sheet;
    DEVMODEW* PageDevmode; // the page's record, put back at the end
    DEVMODEW* Working;     // owned: what the tree and its dialogs edit
};

constexpr WORD kAdvancedOptionsIcon = IDI_CPSUI_ADVANCE;

// The page's record back in place, the tree and the copy released.
void EndAdvancedOptions(AdvancedOptions* window) {
    SheetData* sheet = window->Sheet;
    sheet->CurrentDevmode = window->PageDevmode;
    sheet->SheetDevmode = window->PageDevmode;
    ReleaseTree(sheet);
    LocalFree(window->Working);
    LocalFree(window);
}

LONG InitAdvancedOptions(PPROPSHEETUI_INFO info) {
    auto* sheet = reinterpret_cast<SheetData*>(info->lParamInit);
    if (sheet == nullptr || info->pfnComPropSheet == nullptr) {
        return -1;
    }
    auto* window = static_cast<AdvancedOptions*>(LocalAlloc(LPTR, sizeof(AdvancedOptions)));
    if (window == nullptr) {
        return -1;
    }
    window->Sheet = sheet;
    window->PageDevmode = sheet->CurrentDevmode;
    window->Working = BuildCurrentRecord(sheet->Printer, sheet->CurrentDevmode);
    if (window->Working == nullptr) {
        LocalFree(window);
        return -1;
    }
    sheet->CurrentDevmode = window->Working;
    sheet->SheetDevmode = window->Working;
    LONG added = 0;
    if (!BuildDocumentTree(sheet, sheet->Instance) ||
        info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PCOMPROPSHEETUIW,
                              reinterpret_cast<LPARAM>(sheet->TreeHeader),
                              reinterpret_cast<LPARAM>(&added)) == 0) {
        EndAdvancedOptions(window);
        return -1;
    }
    info->UserData = reinterpret_cast<ULONG_PTR>(window);
    info->Result = 0;
    return 1;
}

} // namespace

LONG CopyDevmodeInto(DEVMODEW* destination, const DEVMODEW* source) {
    // The destination keeps its own layout: only its contents change.
    const WORD size = destination->dmSize;
    const WORD extra = destination->dmDriverExtra;
    const WORD publicBytes = size < source->dmSize ? size : source->dmSize;
    const WORD privateBytes =
        source->dmDriverExtra < kPrivateDevmodeSize ? source->dmDriverExtra : kPrivateDevmodeSize;
    std::memmove(destination, source, publicBytes);
    destination->dmSize = size;
    destination->dmDriverExtra = extra;
    std::memmove(reinterpret_cast<BYTE*>(destination) + size,
                 reinterpret_cast<const BYTE*>(source) + source->dmSize, privateBytes);
    return 1;
}

LONG CALLBACK AdvancedOptionsSheet(PPROPSHEETUI_INFO info, LPARAM lParam) {
    if (info == nullptr) {
        return -1;
    }
    auto* window = reinterpret_cast<AdvancedOptions*>(info->UserData);
    switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT:
        return InitAdvancedOptions(info);
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
        auto* header = reinterpret_cast<PPROPSHEETUI_INFO_HEADER>(lParam);
        if (header == nullptr || window == nullptr) {
            return -1;
        }
        header->Flags = PSUIHDRF_NOAPPLYNOW;
        header->pTitle = window->Working->dmDeviceName;
        header->hInst = window->Sheet->Instance;
        header->IconID = kAdvancedOptionsIcon;
        return 1;
    }
    case PROPSHEETUI_REASON_GET_ICON:
        return 0;
    case PROPSHEETUI_REASON_SET_RESULT: {
        auto* result = reinterpret_cast<PSETRESULT_INFO>(lParam);
        if (result != nullptr && window != nullptr && result->Result == CPSUI_OK) {
            CopyDevmodeInto(window->PageDevmode, window->Working);
            info->Result = 1;
        }
        return 1;
    }
    case PROPSHEETUI_REASON_DESTROY:
        if (window != nullptr) {
            EndAdvancedOptions(window);
            info->UserData = 0;
        }
        return 1;
    default:
        return -1;
    }
}
