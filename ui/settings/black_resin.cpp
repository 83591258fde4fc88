// The Black Resin Options dialog (template 126) and the Advanced Solid
// Black options dialog (template 125), both on the BlackOptions of one side
// of a DialogSettings. Each keeps a copy of those 40 bytes from its own
// start, so the Advanced dialog's Cancel leaves what the outer dialog had
// chosen before "Advanced..." was pressed.
//
// The neutral colour is picked with the platform's colour chooser, bound
// at run time from "COMDLG32.DLL": without the library or its export the
// "Change..." button does nothing and everything else works. The chooser's
// sixteen custom colours are one array of the module, so the user's custom
// colours stay for the life of the loaded module.
#include "common/devmode.h"
#include "ui/settings/dialog_common.h"
#include "ui/settings/dialogs.h"
#include "ui/settings/monitor_link.h"
#include "win_comdlg.h"
#include "win_gdi.h"
#include "win_user.h"

#include <cstring>

namespace {

// Control ids of template 126.
enum : int {
    kResinGroup = 1063,
    kResinNever = 1010,
    kResinAlways = 1011,
    kResinTextOnly = 1012,
    kResinExceptPicture = 1013,
    kCompositeDetect = 1015,
    kLeaveComposite = 1190,
    kReplaceComposite = 1194,
    kAdvanced = 1024,
    kDispersion = 1060,
    kLineArt = 1062,
};

// Control ids of template 125.
enum : int {
    kSecondaryAnalysis = 1098,
    kAnalysisRatio = 1053,
    kSwatch = 1172,
    kChangeColour = 1171,
};

// Strings of the analysis ratio message.
constexpr UINT kStringRatioInvalid = 505;
constexpr UINT kStringDriverName = 56;

constexpr WCHAR kBrushProperty[] = u"ColorPreviewBrush";

// All black when the module loads; what the chooser keeps in them stays
// until the module is unloaded.
COLORREF g_customColours[16];

constexpr BYTE kYmck = 2;

::BlackOptions* RequestedOptions(const BlackResinRequest* request) {
    if (request == nullptr || request->Settings == nullptr || request->Side < 0 ||
        request->Side > 1) {
        return nullptr;
    }
    return &request->Settings->Settings.BlackOptions[request->Side];
}

BOOL IsYmck(const BlackResinRequest* request) {
    return request->Settings->Settings.ColourFormat[request->Side] == kYmck;
}

struct BlackResinState {
    const BlackResinRequest* Request;
    ::BlackOptions* Options;
    ::BlackOptions Saved;
};

void ShowBlackValues(HWND dialog, const BlackResinState* state) {
    const ::BlackOptions& b = *state->Options;
    const BOOL ymck = IsYmck(state->Request);
    SetChecked(dialog, kResinNever, b.ResinNever != 0);
    SetChecked(dialog, kResinAlways, b.ResinAlways != 0);
    SetChecked(dialog, kResinTextOnly, b.ResinTextOnly != 0);
    SetChecked(dialog, kResinExceptPicture, b.ResinExceptPicture != 0);
    SetChecked(dialog, kCompositeDetect, b.CompositeDetect == 1);
    SetChecked(dialog, kLeaveComposite, b.CompositeAction == 1);
    SetChecked(dialog, kReplaceComposite, b.CompositeAction == 2);
    SetChecked(dialog, kDispersion, b.Dithering == 1);
    SetChecked(dialog, kLineArt, b.Dithering == 3);

    static const int kWhenYmck[] = {kResinGroup, kResinNever, kResinAlways, kResinTextOnly,
                                    kResinExceptPicture};
    for (int id : kWhenYmck) {
        EnableControl(dialog, id, ymck);
    }
    const BOOL exceptPicture = b.ResinExceptPicture != 0 && ymck;
    EnableControl(dialog, kCompositeDetect, exceptPicture);
    const BOOL composite = b.CompositeDetect == 1 && exceptPicture;
    EnableControl(dialog, kLeaveComposite, composite);
    EnableControl(dialog, kReplaceComposite, composite);
    EnableControl(dialog, kAdvanced, composite);
}

void ReadBlackValues(HWND dialog, ::BlackOptions* b) {
    b->ResinNever = IsChecked(dialog, kResinNever) ? 1 : 0;
    b->ResinAlways = IsChecked(dialog, kResinAlways) ? 1 : 0;
    b->ResinTextOnly = IsChecked(dialog, kResinTextOnly) ? 1 : 0;
    b->ResinExceptPicture = IsChecked(dialog, kResinExceptPicture) ? 1 : 0;
    b->CompositeDetect = IsChecked(dialog, kCompositeDetect) ? 1 : 0;
    b->CompositeAction = IsChecked(dialog, kLeaveComposite) ? 1 : 2;
    b->Dithering = IsChecked(dialog, kDispersion) ? 1 : 3;
}

INT_PTR BlackResinInit(HWND dialog, const BlackResinRequest* request) {
    ::BlackOptions* options = RequestedOptions(request);
    auto* state = options ? CreateDialogState<BlackResinState>(dialog) : nullptr;
    if (state == nullptr) {
        EndDialog(dialog, 0);
        return TRUE;
    }
    state->Request = request;
    state->Options = options;
    std::memcpy(&state->Saved, options, sizeof state->Saved);
    ShowBlackValues(dialog, state);
    return TRUE;
}

INT_PTR BlackResinCommand(HWND dialog, BlackResinState* state, WPARAM wParam) {
    switch (CommandId(wParam)) {
    case IDOK:
        EndDialog(dialog, 1);
        break;
    case IDCANCEL:
        std::memcpy(state->Options, &state->Saved, sizeof state->Saved);
        EndDialog(dialog, 0);
        break;
    case kAdvanced:
        DialogBoxParamA(state->Request->Settings->Instance,
                        MAKEINTRESOURCEA(kAdvancedBlackTemplate), dialog, AdvancedBlackPanelBoxProc,
                        reinterpret_cast<LPARAM>(state->Request));
        break;
    default:
        ReadBlackValues(dialog, state->Options);
        ShowBlackValues(dialog, state);
        break;
    }
    return TRUE;
}

// ---------------------------------------------------------------- advanced

struct AdvancedBlackState {
    const BlackResinRequest* Request;
    ::BlackOptions* Options;
    ::BlackOptions Saved;
    HMODULE Chooser;
    LPCHOOSECOLORA_FUNCTION ChooseColour;
};

// The platform's rule for a library handle: above 32 means loaded.
BOOL IsLoaded(HMODULE library) {
    return reinterpret_cast<UINT_PTR>(library) > 32;
}

void EnableAnalysis(HWND dialog, BOOL on) {
    EnableControl(dialog, kAnalysisRatio, on);
    EnableControl(dialog, kSwatch, on);
    EnableControl(dialog, kChangeColour, on);
}

INT_PTR AdvancedBlackInit(HWND dialog, const BlackResinRequest* request) {
    ::BlackOptions* options = RequestedOptions(request);
    auto* state = options ? CreateDialogState<AdvancedBlackState>(dialog) : nullptr;
    if (state == nullptr) {
        EndDialog(dialog, 0);
        return TRUE;
    }
    state->Request = request;
    state->Options = options;
    std::memcpy(&state->Saved, options, sizeof state->Saved);
    state->Chooser = LoadLibraryA("COMDLG32.DLL");
    if (IsLoaded(state->Chooser)) {
        // A FARPROC is only an address: the export is ChooseColorA's own.
        state->ChooseColour = reinterpret_cast<LPCHOOSECOLORA_FUNCTION>(
            reinterpret_cast<void (*)()>(GetProcAddress(state->Chooser, "ChooseColorA")));
    }
    SetPropW(dialog, kBrushProperty, nullptr);
    SetChecked(dialog, kSecondaryAnalysis, options->SecondaryAnalysis != 0);
    SetDlgItemInt(dialog, kAnalysisRatio, options->AnalysisRatio, FALSE);
    EnableAnalysis(dialog, options->SecondaryAnalysis != 0);
    return TRUE;
}

// A fresh brush of the neutral colour for every paint of the swatch; the
// one before it is deleted, so the dialog holds at most one.
INT_PTR SwatchBrush(HWND dialog, const AdvancedBlackState* state) {
    HGDIOBJ old = GetPropW(dialog, kBrushProperty);
    if (old != nullptr) {
        DeleteObject(old);
    }
    LOGBRUSH description = {BS_SOLID, state->Options->NeutralColour, 0};
    HBRUSH brush = CreateBrushIndirect(&description);
    SetPropW(dialog, kBrushProperty, brush);
    return reinterpret_cast<INT_PTR>(brush);
}

void ChooseNeutralColour(HWND dialog, AdvancedBlackState* state) {
    if (state->ChooseColour == nullptr) {
        return;
    }
    CHOOSECOLORA choice;
    std::memset(&choice, 0, sizeof choice);
    choice.lStructSize = sizeof choice;
    choice.hwndOwner = dialog;
    choice.hInstance = reinterpret_cast<HWND>(state->Request->Settings->Instance);
    choice.rgbResult = state->Options->NeutralColour;
    choice.lpCustColors = g_customColours;
    choice.Flags = CC_RGBINIT;
    if (state->ChooseColour(&choice) && choice.rgbResult != state->Options->NeutralColour) {
        state->Options->NeutralColour = choice.rgbResult;
        InvalidateRect(dialog, nullptr, FALSE);
    }
}

INT_PTR AdvancedBlackCommand(HWND dialog, AdvancedBlackState* state, WPARAM wParam) {
    if (CommandCode(wParam) != BN_CLICKED) {
        return FALSE;
    }
    ::BlackOptions* b = state->Options;
    switch (CommandId(wParam)) {
    case IDOK: {
        // No number reads 0, and is refused with the rest.
        b->AnalysisRatio = GetDlgItemInt(dialog, kAnalysisRatio, nullptr, FALSE);
        const LONG ratio = static_cast<LONG>(b->AnalysisRatio);
        if (ratio >= 1 && ratio <= 20) {
            EndDialog(dialog, 1);
        } else {
            ShowModuleMessage(state->Request->Settings->Instance, dialog, kStringRatioInvalid,
                              kStringDriverName, MB_ICONHAND);
        }
        break;
    }
    case IDCANCEL:
        std::memcpy(b, &state->Saved, sizeof state->Saved);
        EndDialog(dialog, 0);
        break;
    case kSecondaryAnalysis:
        b->SecondaryAnalysis = IsChecked(dialog, kSecondaryAnalysis) ? 1 : 0;
        EnableAnalysis(dialog, b->SecondaryAnalysis != 0);
        break;
    case kChangeColour:
        ChooseNeutralColour(dialog, state);
        break;
    default:
        break;
    }
    return TRUE;
}

void AdvancedBlackDestroy(HWND dialog, AdvancedBlackState* state) {
    HGDIOBJ brush = GetPropW(dialog, kBrushProperty);
    if (brush != nullptr) {
        DeleteObject(brush);
    }
    if (IsLoaded(state->Chooser)) {
        FreeLibrary(state->Chooser);
    }
    RemovePropW(dialog, kBrushProperty);
    ReleaseDialogState(dialog);
}

} // namespace

ZEPHRA_EXPORT INT_PTR CALLBACK BlackResinProc(HWND hwnd, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        return BlackResinInit(hwnd, reinterpret_cast<const BlackResinRequest*>(lParam));
    }
    auto* state = DialogState<BlackResinState>(hwnd);
    if (state == nullptr) {
        return FALSE;
    }
    switch (message) {
    case WM_COMMAND:
        return BlackResinCommand(hwnd, state, wParam);
    case WM_DESTROY:
        ReleaseDialogState(hwnd);
        return FALSE;
    default:
        return FALSE;
    }
}

ZEPHRA_EXPORT INT_PTR CALLBACK AdvancedBlackPanelBoxProc(HWND hwnd, UINT message, WPARAM wParam,
                                                         LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        return AdvancedBlackInit(hwnd, reinterpret_cast<const BlackResinRequest*>(lParam));
    }
    auto* state = DialogState<AdvancedBlackState>(hwnd);
    if (state == nullptr) {
        return FALSE;
    }
    switch (message) {
    case WM_CTLCOLORSTATIC:
        if (GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) == kSwatch) {
            return SwatchBrush(hwnd, state);
        }
        return FALSE;
    case WM_COMMAND:
        return AdvancedBlackCommand(hwnd, state, wParam);
    case WM_DESTROY:
        AdvancedBlackDestroy(hwnd, state);
        return FALSE;
    default:
        return FALSE;
    }
}
