// DialogSettings: the copy of the private settings that every settings
// dialog edits. The tree's callback fills it from the device mode before a
// dialog opens and writes it back after the dialog has closed, whatever the
// dialog returned; the dialogs never see the device mode itself.
//
// Settings keeps the private part's own layout, so that every field is
// reached by the name it has in the device mode. Only its bytes 4 to 455
// (everything after the "UM20" signature) are copied in and out; the
// signature bytes of the copy mean nothing. UiOrientation holds the low
// byte of the device mode's dmOrientation while the copy is out.
#pragma once

#include "common/devmode.h"
#include "win_types.h"

struct SheetData;

struct DialogSettings {
    HINSTANCE Instance;      // module instance: nested templates and message strings
    PrivateDevmode Settings; // bytes 4..455 of the private part
    SheetData* Sheet;        // the sheet that opened the dialog (printer name and handle)
    HFONT Font;              // the sheet's DialogFont, for dialogs that set it on controls
};
