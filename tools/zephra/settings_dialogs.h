// The interface module's dialogs as a host opens them on a device mode,
// as the option trees' buttons do: the printer's record in a sheet of its
// own, the private settings copied into a DialogSettings with the sheet's
// font, the exported procedure run on its template with the parameter it
// takes, and the settings written back into the record afterwards. Used by
// `zephra dialog` and the dialog tests; a new dialog is one row of the
// table in settings_dialogs.cpp.
#pragma once

#include "ui/entry/sheet_data.h"
#include "ui/settings/dialog_settings.h"
#include "ui/settings/dialogs.h"
#include "win_types.h"

#include <string>
#include <vector>

namespace zephra::tools {

struct DialogHost {
    std::vector<BYTE> Record; // a full device mode of this driver
    SheetData Sheet{};
    DialogSettings Settings{};
    BlackResinRequest Request{}; // {side 0, Settings}, for the black resin dialogs
};

struct HostedDialog {
    const char* Name; // as `zephra dialog` names it
    WORD Template;
    const char* Procedure; // the module's export
    LPARAM (*Param)(DialogHost& host);
    bool WritesBack; // the tree stores the DialogSettings after it closes
};

// The dialog of that name, or NULL; the names, "a, b, ...".
const HostedDialog* FindHostedDialog(const std::string& name);
std::string HostedDialogNames();

// Fills the host around the record (a full device mode) for the module and
// the printer handle; the sheet's font is made here.
void OpenDialogHost(DialogHost* host, const std::vector<BYTE>& record, HMODULE module,
                    HANDLE printer);
// Deletes the font.
void CloseDialogHost(DialogHost* host);
// The settings back into the record, as the tree does whatever the dialog
// returned: the private fields after the signature, the orientation, and
// the black resin choice kept true to the colour formats.
void StoreDialogSettings(DialogHost* host);

} // namespace zephra::tools
