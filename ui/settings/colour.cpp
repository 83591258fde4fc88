// The Color correction dialog (template 109): intensity and contrast of
// red, green and blue with a live preview of the test bitmap beside the
// module.
//
// The preview keeps two blocks of the test file: the unadjusted source and
// the working copy that every slider move recomputes from it, so moving a
// slider back and forth ends with the same picture as a fresh start.
#include "common/devmode.h"
#include "ui/settings/dialog_common.h"
#include "ui/settings/dialogs.h"
#include "ui/settings/dib.h"
#include "ui/settings/monitor_link.h"
#include "win_commctrl.h"
#include "win_gdi.h"
#include "win_user.h"

#include <cstring>

namespace {

// Control ids of template 109: the track bars and, six ids above each,
// its value text.
enum : int {
    kIntensityRed = 1101,
    kContrastBlue = 1106,
    kValueOffset = 6,
    kRestoreDefaults = 1041,
};

// Where the preview is drawn, in pixels of the dialog's client area.
constexpr int kPreviewX = 10;
constexpr int kPreviewY = 10;

// The test bitmap beside the interface module's file.
constexpr WCHAR kPreviewFile[] = u"ZPCLRTST.BMP";
constexpr DWORD kModulePathChars = 272;

// Bit 0 has no reader; "Restore defaults" clears it all the same.
constexpr BYTE kColourFlagsBit0 = 0x01;

struct ColourState {
    DialogSettings* Settings;
    DialogSettings Saved;
    HGLOBAL Source;
    HGLOBAL Working;
    LONG Width;
    LONG Height;
};

// The field a track bar edits: intensity red, green, blue, then contrast.
SHORT* SliderField(DialogSettings* d, int id) {
    const int i = id - kIntensityRed;
    return i < 3 ? &d->Settings.Intensity[i] : &d->Settings.Contrast[i - 3];
}

void ShowColourValues(HWND dialog, DialogSettings* d) {
    for (int id = kIntensityRed; id <= kContrastBlue; ++id) {
        const SHORT value = *SliderField(d, id);
        SetDlgItemInt(dialog, id + kValueOffset, static_cast<UINT>(static_cast<LONG>(value)), TRUE);
        SendDlgItemMessageW(dialog, id, TBM_SETPOS, TRUE, value);
    }
}

void ComputePreview(ColourState* state) {
    if (state->Source == nullptr || state->Working == nullptr) {
        return;
    }
    const PrivateDevmode& p = state->Settings->Settings;
    PreviewAdjust(p.Intensity[0], p.Intensity[1], p.Intensity[2], p.Contrast[0], p.Contrast[1],
                  p.Contrast[2], state->Source, state->Working);
}

void RepaintPreview(HWND dialog, const ColourState* state) {
    const RECT r = {kPreviewX, kPreviewY, kPreviewX + state->Width, kPreviewY + state->Height};
    InvalidateRect(dialog, &r, FALSE);
}

// The module's file name with everything after its last backslash
// replaced by the test file's name; a name without a backslash is replaced
// as a whole.
void PreviewPath(HINSTANCE instance, WCHAR* path, DWORD chars) {
    const DWORD length = GetModuleFileNameW(instance, path, kModulePathChars);
    DWORD cut = 0;
    for (DWORD i = 0; i < length && i < kModulePathChars; ++i) {
        if (path[i] == u'\\') {
            cut = i + 1;
        }
    }
    const DWORD nameChars = sizeof kPreviewFile / sizeof kPreviewFile[0];
    if (cut + nameChars > chars) {
        cut = 0;
    }
    std::memcpy(path + cut, kPreviewFile, sizeof kPreviewFile);
}

void LoadPreview(ColourState* state) {
    WCHAR path[kModulePathChars + sizeof kPreviewFile / sizeof kPreviewFile[0]];
    PreviewPath(state->Settings->Instance, path, sizeof path / sizeof path[0]);
    state->Source = LoadDibFile(path);
    state->Working = LoadDibFile(path);
    if (state->Source == nullptr) {
        return;
    }
    const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(state->Source));
    if (header != nullptr) {
        state->Width = header->biWidth;
        // A top-down file is drawn at its height all the same.
        state->Height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
        GlobalUnlock(state->Source);
    }
}

INT_PTR ColourInit(HWND dialog, DialogSettings* d) {
    auto* state = d ? CreateDialogState<ColourState>(dialog) : nullptr;
    if (state == nullptr) {
        EndDialog(dialog, 0);
        return TRUE;
    }
    state->Settings = d;
    std::memcpy(&state->Saved, d, sizeof state->Saved);
    LoadPreview(state);
    for (int id = kIntensityRed; id <= kContrastBlue; ++id) {
        SendDlgItemMessageW(dialog, id, TBM_SETRANGE, TRUE, MAKELONG(-100, 100));
    }
    ShowColourValues(dialog, d);
    ComputePreview(state);
    return TRUE;
}

void SliderMoved(HWND dialog, ColourState* state, HWND slider) {
    const int id = GetDlgCtrlID(slider);
    if (id < kIntensityRed || id > kContrastBlue) {
        return;
    }
    const LONG pos = static_cast<LONG>(SendMessageW(slider, TBM_GETPOS, 0, 0));
    SetDlgItemInt(dialog, id + kValueOffset, static_cast<UINT>(pos), TRUE);
    *SliderField(state->Settings, id) = static_cast<SHORT>(pos);
    ComputePreview(state);
    RepaintPreview(dialog, state);
}

void PaintPreview(HWND dialog, const ColourState* state) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(dialog, &ps);
    if (dc != nullptr && state->Working != nullptr) {
        DrawDib(dc, kPreviewX, kPreviewY, state->Width, state->Height, state->Working, 0, 0,
                state->Width, state->Height, SRCCOPY);
    }
    EndPaint(dialog, &ps);
}

INT_PTR ColourCommand(HWND dialog, ColourState* state, WPARAM wParam) {
    DialogSettings* d = state->Settings;
    switch (CommandId(wParam)) {
    case IDOK:
        EndDialog(dialog, 1);
        break;
    case IDCANCEL:
        std::memcpy(d, &state->Saved, sizeof state->Saved);
        EndDialog(dialog, 0);
        break;
    case kRestoreDefaults:
        d->Settings.ColourFlags &= static_cast<BYTE>(~kColourFlagsBit0);
        for (int i = 0; i < 3; ++i) {
            d->Settings.Intensity[i] = 0;
            d->Settings.Contrast[i] = 0;
        }
        ShowColourValues(dialog, d);
        ComputePreview(state);
        RepaintPreview(dialog, state);
        break;
    case kHelpCommand:
        OpenHelpContents(dialog);
        break;
    default:
        break;
    }
    return TRUE;
}

void ColourDestroy(HWND dialog, ColourState* state) {
    if (state->Source != nullptr) {
        GlobalFree(state->Source);
    }
    if (state->Working != nullptr) {
        GlobalFree(state->Working);
    }
    ReleaseDialogState(dialog);
}

} // namespace

ZEPHRA_EXPORT INT_PTR CALLBACK ColorCorrectionProc(HWND hwnd, UINT message, WPARAM wParam,
                                                   LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        return ColourInit(hwnd, reinterpret_cast<DialogSettings*>(lParam));
    }
    auto* state = DialogState<ColourState>(hwnd);
    if (state == nullptr) {
        return FALSE;
    }
    switch (message) {
    case WM_HSCROLL:
        SliderMoved(hwnd, state, reinterpret_cast<HWND>(lParam));
        return TRUE;
    case WM_PAINT:
        PaintPreview(hwnd, state);
        return TRUE;
    case WM_COMMAND:
        return ColourCommand(hwnd, state, wParam);
    case WM_CLOSE:
        // The adjustments made so far stay in the settings.
        EndDialog(hwnd, 0);
        return TRUE;
    case WM_DESTROY:
        ColourDestroy(hwnd, state);
        return FALSE;
    default:
        return FALSE;
    }
}
