// Building the printer's current record, the life of SheetData, and saving
// the device sheet's settings.
#include "ui/entry/sheet_data.h"

#include "ui/entry/curve_list.h"
#include "ui/entry/module.h"
#include "ui/entry/printer_data.h"
#include "win_error.h"
#include "win_kernel.h"
#include "win_reg.h"
#include "win_spool.h"

#include <cstring>

namespace {

// Arial, height -11, normal weight, swiss family; everything else 0.
HFONT CreateDialogFont() {
    LOGFONTW font;
    std::memset(&font, 0, sizeof font);
    font.lfHeight = -11;
    font.lfWeight = FW_NORMAL;
    font.lfPitchAndFamily = FF_SWISS;
    static const WCHAR face[] = u"Arial";
    std::memcpy(font.lfFaceName, face, sizeof face);
    return CreateFontIndirectW(&font);
}

} // namespace

DEVMODEW* BuildCurrentRecord(HANDLE printer, const DEVMODEW* incoming) {
    PRINTER_INFO_2W* info = ReadPrinterInfo(printer);
    if (info == nullptr) {
        return nullptr;
    }
    auto* record = static_cast<DEVMODEW*>(LocalAlloc(LPTR, kFullDevmodeSize));
    if (record == nullptr) {
        LocalFree(info);
        return nullptr;
    }
    SetDevmodeDefaults(record, info->pPrinterName);
    // A record that is refused leaves the current one as it was.
    MergeDevmode(record, info->pDevMode);
    MergeDevmode(record, incoming);
    ApplyPrinterDeviceSettings(printer, record);
    LocalFree(info);
    return record;
}

SheetData* CreateSheetData(HANDLE printer, const DEVMODEW* incoming) {
    auto* sheet = static_cast<SheetData*>(LocalAlloc(LPTR, sizeof(SheetData)));
    if (sheet == nullptr) {
        return nullptr;
    }
    DEVMODEW* record = BuildCurrentRecord(printer, incoming);
    if (record == nullptr) {
        LocalFree(sheet);
        return nullptr;
    }
    sheet->CurrentDevmode = record;
    sheet->SheetDevmode = record;
    sheet->Printer = printer;
    sheet->Instance = ModuleInstance();
    // Without the font the pages keep their template's font; nothing else
    // depends on it.
    sheet->DialogFont = CreateDialogFont();
    return sheet;
}

void DestroySheetData(SheetData* sheet) {
    if (sheet == nullptr) {
        return;
    }
    // Destroyed while the Advanced Options window holds its working copy:
    // the sheet's own record is freed as well.
    if (sheet->SheetDevmode != nullptr && sheet->SheetDevmode != sheet->CurrentDevmode) {
        LocalFree(sheet->SheetDevmode);
    }
    LocalFree(sheet->CurrentDevmode);
    LocalFree(sheet->TreeHeader);
    LocalFree(sheet->DocumentHeader);
    LocalFree(sheet->CurveChoices);
    FreeCurveNames(sheet->CurveNames);
    if (sheet->DialogFont != nullptr) {
        DeleteObject(sheet->DialogFont);
    }
    LocalFree(sheet);
}

void SaveDeviceSettings(const SheetData* sheet) {
    if (sheet == nullptr || sheet->CurrentDevmode == nullptr) {
        return;
    }
    const DEVMODEW* mine = sheet->CurrentDevmode;
    const BYTE* minePrivate = reinterpret_cast<const BYTE*>(PrivatePart(mine));
    PRINTER_INFO_2W* info = ReadPrinterInfo(sheet->Printer);
    DEVMODEW* theirs = info ? info->pDevMode : nullptr;
    // Only a default record that carries this driver's whole private part
    // is written back; another driver's part is not ours to overwrite.
    if (theirs != nullptr && theirs->dmDriverExtra >= kPrivateDevmodeSize &&
        std::memcmp(PrivatePart(theirs), minePrivate, 4) == 0) {
        if (mine->dmFields & DM_DUPLEX) {
            theirs->dmFields |= DM_DUPLEX;
            theirs->dmDuplex = mine->dmDuplex;
        }
        std::memcpy(PrivatePart(theirs), minePrivate, kPrivateDevmodeSize);
        SetPrinterW(sheet->Printer, 2, reinterpret_cast<LPBYTE>(info), 0);
    }
    LocalFree(info);
    WCHAR name[sizeof kValuePrivateDevmode / sizeof(WCHAR)];
    std::memcpy(name, kValuePrivateDevmode, sizeof name);
    SetPrinterDataW(sheet->Printer, name, REG_BINARY, const_cast<LPBYTE>(minePrivate),
                    kPrivateDevmodeSize);
}
