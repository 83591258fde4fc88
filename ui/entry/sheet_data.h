// SheetData: the record every property sheet and every windowless
// document-properties call works on, and the printer's current device mode
// it is built around. The fields the option trees and pages fill in
// (TreeHeader, CurveChoices, CurveNames, CallerInfo) are owned here so that
// destroying a sheet frees them whoever filled them in.
#pragma once

#include "common/devmode.h"
#include "win_cpsui.h"
#include "win_types.h"
#include "win_user.h"

struct SheetData {
    DEVMODEW* CurrentDevmode; // owned, 676 bytes: the record the sheet edits
    // The same record; the Advanced Options window puts a working copy in
    // CurrentDevmode while it runs and restores the record from here.
    DEVMODEW* SheetDevmode;
    HANDLE Printer;
    HINSTANCE Instance;
    PCOMPROPSHEETUI TreeHeader; // owned, local block
    POPTPARAM CurveChoices;     // owned, local block
    // Owned: a local block of pointers to local-block strings, ended by a
    // NULL entry. Filled by the document option tree.
    WCHAR** CurveNames;
    PPROPSHEETUI_INFO CallerInfo; // the document sheet's caller block
    BOOL Permission;              // 1 when the user may change the settings
    HFONT DialogFont;             // owned
    // Owned: the document sheet's own header block (its COMPROPSHEETUI,
    // placeholder item and page), alive as long as the sheet; kept apart
    // from TreeHeader, which the Advanced Options window rebuilds.
    void* DocumentHeader;
};

// The printer's current record in a 676-byte local block: defaults with the
// printer's name, its default device mode, the incoming record, its stored
// device settings. NULL when the printer record cannot be read or memory
// runs out.
DEVMODEW* BuildCurrentRecord(HANDLE printer, const DEVMODEW* incoming);

// NULL when the record cannot be allocated or the current record built;
// nothing is left behind then.
SheetData* CreateSheetData(HANDLE printer, const DEVMODEW* incoming);
void DestroySheetData(SheetData* sheet);

// Stores the sheet's device settings for the printer: into its default
// device mode when that carries this driver's private part, and always as
// "Private devmode".
void SaveDeviceSettings(const SheetData* sheet);
