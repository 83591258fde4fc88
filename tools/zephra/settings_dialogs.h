// The settings dialogs of the document option tree as a host opens them on
// a device mode: the private settings copied into a DialogSettings, the
// exported dialog procedure of the loaded interface module run on its
// template, and the settings written back, as the tree's push button does.
#pragma once

#include "ui/settings/dialog_settings.h"
#include "win_types.h"

#include <string>
#include <vector>

namespace zephra::tools {

struct SettingsDialog {
    const char* Name;      // as `zephra dialog` names it
    WORD Template;         // the module's template id
    const char* Procedure; // the module's export
    bool BlackRequest;     // the procedure takes {side 0, DialogSettings}, not the record
};

// The dialog of that name, or NULL.
const SettingsDialog* FindSettingsDialog(const std::string& name);
// The names, for help texts: "overcoat|black-resin|...".
std::string SettingsDialogNames();

// What the tree's callback does around a dialog: the private fields after
// the signature and the orientation go into the DialogSettings, and back.
// The record is a full device mode of this driver (public part and private
// part behind dmSize).
void FillDialogSettings(DialogSettings* settings, const std::vector<BYTE>& record,
                        HINSTANCE module);
void StoreDialogSettings(const DialogSettings& settings, std::vector<BYTE>* record);

} // namespace zephra::tools
