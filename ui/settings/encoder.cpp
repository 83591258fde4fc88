// The Encoder settings dialog (template 104): macro processing of the
// encoding text on or off, and its two marker strings. The check box and
// "Restore Defaults" change the record at once; typed markers reach it
// when the dialog ends (and, once, when it opens, so that a marker the
// record held unterminated is stored terminated). There is no Cancel.
#include "common/devmode.h"
#include "ui/settings/dialog_common.h"
#include "ui/settings/dialogs.h"
#include "ui/settings/monitor_link.h"
#include "win_user.h"

#include <cstring>

namespace {

// Control ids of template 104.
enum : int {
    kMacroEnable = 1069,
    kStartLabel = 1070,
    kStartEdit = 1022,
    kEndLabel = 1071,
    kEndEdit = 1023,
    kAdvancedSettings = 1142,
    kRestoreDefaults = 1093,
    kClose = 1048,
};

// A marker is at most 9 characters in its 10 bytes.
constexpr int kMarkerBytes = 10;

void ShowMarker(HWND dialog, int id, const char (&marker)[kMarkerBytes]) {
    // The record's bytes need not be terminated.
    char text[kMarkerBytes + 1];
    std::memcpy(text, marker, kMarkerBytes);
    text[kMarkerBytes] = 0;
    SetDlgItemTextA(dialog, id, text);
}

void ShowEncoderValues(HWND dialog, const DialogSettings* d) {
    const BOOL on = d->Settings.MacroEnable == 1;
    SetChecked(dialog, kMacroEnable, on);
    static const int kWhenOn[] = {kStartEdit, kEndEdit, kStartLabel, kEndLabel, kAdvancedSettings};
    for (int id : kWhenOn) {
        EnableControl(dialog, id, on);
    }
    ShowMarker(dialog, kStartEdit, d->Settings.MacroStart);
    ShowMarker(dialog, kEndEdit, d->Settings.MacroEnd);
}

// Each marker cut to 9 characters and terminated.
void StoreMarkers(HWND dialog, DialogSettings* d) {
    GetDlgItemTextA(dialog, kStartEdit, d->Settings.MacroStart, kMarkerBytes);
    GetDlgItemTextA(dialog, kEndEdit, d->Settings.MacroEnd, kMarkerBytes);
}

void RestoreEncoderDefaults(DialogSettings* d) {
    d->Settings.MacroEnable = 1;
    std::memset(d->Settings.MacroStart, 0, kMarkerBytes);
    std::memset(d->Settings.MacroEnd, 0, kMarkerBytes);
    std::memcpy(d->Settings.MacroStart, "${", 2);
    std::memcpy(d->Settings.MacroEnd, "}$", 2);
}

INT_PTR EncoderCommand(HWND dialog, DialogSettings* d, WPARAM wParam) {
    if (CommandId(wParam) == kHelpCommand) {
        OpenHelpContents(dialog);
        return TRUE;
    }
    if (CommandCode(wParam) != BN_CLICKED) {
        return FALSE;
    }
    switch (CommandId(wParam)) {
    case kClose:
        StoreMarkers(dialog, d);
        EndDialog(dialog, 1);
        break;
    case kMacroEnable:
        d->Settings.MacroEnable = d->Settings.MacroEnable == 1 ? 0 : 1;
        ShowEncoderValues(dialog, d);
        break;
    case kRestoreDefaults:
        RestoreEncoderDefaults(d);
        ShowEncoderValues(dialog, d);
        break;
    default:
        // "Advanced settings..." offers nothing more here.
        break;
    }
    return TRUE;
}

} // namespace

ZEPHRA_EXPORT INT_PTR CALLBACK EncoderWindowProc(HWND hwnd, UINT message, WPARAM wParam,
                                                 LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* d = reinterpret_cast<DialogSettings*>(lParam);
        auto** state = d ? CreateDialogState<DialogSettings*>(hwnd) : nullptr;
        if (state == nullptr) {
            EndDialog(hwnd, 0);
            return TRUE;
        }
        *state = d;
        ShowEncoderValues(hwnd, d);
        StoreMarkers(hwnd, d);
        return TRUE;
    }
    auto** state = DialogState<DialogSettings*>(hwnd);
    if (state == nullptr) {
        return FALSE;
    }
    switch (message) {
    case WM_CLOSE:
        StoreMarkers(hwnd, *state);
        EndDialog(hwnd, 0);
        return TRUE;
    case WM_COMMAND:
        return EncoderCommand(hwnd, *state, wParam);
    case WM_DESTROY:
        ReleaseDialogState(hwnd);
        return FALSE;
    default:
        return FALSE;
    }
}
