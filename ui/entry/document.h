// The document-properties entry point and the copy of a finished record
// into the caller's output buffer.
#pragma once

#include "win_cpsui.h"
#include "win_gdi.h"
#include "win_kernel.h"

ZEPHRA_EXPORT LONG APIENTRY DrvDocumentPropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam);

// Writes the sheet's record into the caller's 676-byte output buffer in the
// smaller of the two layouts (the record's and the caller's input record's).
void WriteOutputDevmode(const DEVMODEW* record, const DEVMODEW* input, DEVMODEW* output);
