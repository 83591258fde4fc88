// DrvDocumentPropertySheets. Without a PROPSHEETUI_INFO it is the
// windowless call an application makes to get or fill in a device mode;
// with one it is the document property sheet, which comes with the window
// system and is refused until then.
#include "ui/entry/document.h"

#include "common/devmode.h"
#include "ui/entry/sheet_data.h"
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
    // The document sheet is built with the window system.
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return -1;
}
