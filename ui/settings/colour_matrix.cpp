// The Advanced Color Correction dialog (template 132): the nine
// coefficients of the colour matching matrix, editable only while colour
// matching is on. Its Cancel puts back the 56 bytes from ColourFlags to the
// end of the private part, as they were when it opened.
#include "common/devmode.h"
#include "ui/settings/dialog_common.h"
#include "ui/settings/dialogs.h"
#include "win_user.h"

#include <cstddef>
#include <cstring>

namespace {

// Control ids of template 132.
enum : int {
    kMatrixGroup = 1174,
};
constexpr int kMatrixEdits[9] = {1175, 1176, 1177, 1178, 1179, 1180, 1182, 1183, 1184};

// Strings of the matrix message.
constexpr UINT kStringMatrixInvalid = 504;
constexpr UINT kStringInvalidValues = 19;

constexpr BYTE kColourFlagsMatching = 0x02;

// ColourFlags to the end of the private part: the flags, intensity,
// contrast, the matrix, the three head powers and GammaCurve.
constexpr size_t kMatrixSavedOffset = offsetof(PrivateDevmode, ColourFlags);
constexpr size_t kMatrixSavedBytes = sizeof(PrivateDevmode) - kMatrixSavedOffset;
static_assert(kMatrixSavedBytes == 56);

struct MatrixState {
    DialogSettings* Settings;
    BYTE Saved[kMatrixSavedBytes];
};

BYTE* MatrixSavedBytes(DialogSettings* d) {
    return reinterpret_cast<BYTE*>(&d->Settings) + kMatrixSavedOffset;
}

INT_PTR MatrixInit(HWND dialog, DialogSettings* d) {
    auto* state = d ? CreateDialogState<MatrixState>(dialog) : nullptr;
    if (state == nullptr) {
        EndDialog(dialog, 0);
        return TRUE;
    }
    state->Settings = d;
    std::memcpy(state->Saved, MatrixSavedBytes(d), kMatrixSavedBytes);
    const BOOL editable = (d->Settings.ColourFlags & kColourFlagsMatching) != 0;
    for (int i = 0; i < 9; ++i) {
        SetDlgItemInt(dialog, kMatrixEdits[i], static_cast<UINT>(d->Settings.ColourMatrix[i]),
                      TRUE);
        EnableControl(dialog, kMatrixEdits[i], editable);
    }
    EnableControl(dialog, kMatrixGroup, editable);
    return TRUE;
}

void ShowMatrixMessage(HWND dialog, HINSTANCE instance) {
    WCHAR text[256];
    WCHAR caption[256];
    LoadStringW(instance, kStringMatrixInvalid, text, 256);
    LoadStringW(instance, kStringInvalidValues, caption, 256);
    MessageBoxW(dialog, text, caption, MB_OK | MB_ICONEXCLAMATION);
}

// Stores each edit as soon as it is read; at the first that is not an
// integer the message is shown and the dialog stays (the values read
// before it are kept). No range is checked.
void AcceptMatrix(HWND dialog, MatrixState* state) {
    DialogSettings* d = state->Settings;
    for (int i = 0; i < 9; ++i) {
        BOOL ok = FALSE;
        const UINT value = GetDlgItemInt(dialog, kMatrixEdits[i], &ok, TRUE);
        if (!ok) {
            ShowMatrixMessage(dialog, d->Instance);
            return;
        }
        d->Settings.ColourMatrix[i] = static_cast<LONG>(value);
    }
    EndDialog(dialog, 1);
}

} // namespace

ZEPHRA_EXPORT INT_PTR CALLBACK AdvancedColorsProc(HWND hwnd, UINT message, WPARAM wParam,
                                                  LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        return MatrixInit(hwnd, reinterpret_cast<DialogSettings*>(lParam));
    }
    auto* state = DialogState<MatrixState>(hwnd);
    if (state == nullptr) {
        return FALSE;
    }
    switch (message) {
    case WM_COMMAND:
        if (CommandCode(wParam) != BN_CLICKED) {
            return FALSE;
        }
        if (CommandId(wParam) == IDOK) {
            AcceptMatrix(hwnd, state);
            return TRUE;
        }
        if (CommandId(wParam) == IDCANCEL) {
            std::memcpy(MatrixSavedBytes(state->Settings), state->Saved, kMatrixSavedBytes);
            EndDialog(hwnd, 0);
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        AcceptMatrix(hwnd, state);
        return TRUE;
    case WM_DESTROY:
        ReleaseDialogState(hwnd);
        return FALSE;
    default:
        return FALSE;
    }
}
