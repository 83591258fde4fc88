// ChooseColorA of the common dialog library: a modal colour chooser over
// the caller's window, built from this library's own dialog template. It
// offers 48 basic colours, the caller's sixteen custom colours, the red,
// green and blue values of the current colour, "Add to Custom Colors", OK
// and Cancel.
//
// The custom colours belong to the caller (lpCustColors): a colour the user
// adds is written there at once, so a caller that keeps its array keeps
// the user's custom colours from one opening to the next whatever the
// chooser returned. Hooks and caller templates are not offered: a block
// asking for them is refused, as one with a wrong size is.
#include "win_comdlg.h"
#include "win_error.h"
#include "win_gdi.h"
#include "win_user.h"

#include <cstring>

namespace {

// Template and control ids of the chooser's dialog (comdlg.rc).
constexpr WORD kChooserTemplate = 10;
enum : int {
    kFirstBasic = 1000,  // 48 swatches, row by row
    kFirstCustom = 1100, // 16 swatches
    kCurrent = 709,
    kRedEdit = 706,
    kGreenEdit = 707,
    kBlueEdit = 708,
    kAddCustom = 712,
};
constexpr int kBasicCount = 48;
constexpr int kCustomCount = 16;

// Six rows of eight: four rows of hues from light to dark, a row of muted
// hues and a row of greys from black to white.
constexpr COLORREF kBasicColours[kBasicCount] = {
    RGB(255, 128, 128), RGB(255, 192, 128), RGB(255, 255, 128), RGB(128, 255, 128),
    RGB(128, 255, 255), RGB(128, 192, 255), RGB(192, 128, 255), RGB(255, 128, 255),
    RGB(255, 0, 0),     RGB(255, 128, 0),   RGB(255, 255, 0),   RGB(0, 255, 0),
    RGB(0, 255, 255),   RGB(0, 128, 255),   RGB(128, 0, 255),   RGB(255, 0, 255),
    RGB(192, 0, 0),     RGB(192, 96, 0),    RGB(192, 192, 0),   RGB(0, 192, 0),
    RGB(0, 192, 192),   RGB(0, 96, 192),    RGB(96, 0, 192),    RGB(192, 0, 192),
    RGB(128, 0, 0),     RGB(128, 64, 0),    RGB(128, 128, 0),   RGB(0, 128, 0),
    RGB(0, 128, 128),   RGB(0, 0, 128),     RGB(64, 0, 128),    RGB(128, 0, 128),
    RGB(160, 96, 96),   RGB(160, 128, 96),  RGB(160, 160, 96),  RGB(96, 160, 96),
    RGB(96, 160, 160),  RGB(96, 128, 160),  RGB(128, 96, 160),  RGB(160, 96, 160),
    RGB(0, 0, 0),       RGB(36, 36, 36),    RGB(73, 73, 73),    RGB(109, 109, 109),
    RGB(146, 146, 146), RGB(182, 182, 182), RGB(219, 219, 219), RGB(255, 255, 255),
};

BYTE Red(COLORREF c) {
    return static_cast<BYTE>(c & 0xFF);
}
BYTE Green(COLORREF c) {
    return static_cast<BYTE>((c >> 8) & 0xFF);
}
BYTE Blue(COLORREF c) {
    return static_cast<BYTE>((c >> 16) & 0xFF);
}

HINSTANCE g_instance = nullptr;
// Per thread, as the platform keeps it: why the last call returned FALSE.
thread_local DWORD g_lastError = 0;

struct Chooser {
    LPCHOOSECOLORA Block;
    COLORREF Current;
    int NextCustom; // the slot "Add to Custom Colors" fills next
    BOOL Updating;  // the edits are being written, not typed
    HBRUSH Brushes[kBasicCount + kCustomCount + 1];
};

constexpr int kCurrentBrush = kBasicCount + kCustomCount;

Chooser* State(HWND dialog) {
    return reinterpret_cast<Chooser*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

// The swatch's index in Brushes, or -1 for any other control.
int SwatchIndex(int id) {
    if (id >= kFirstBasic && id < kFirstBasic + kBasicCount) {
        return id - kFirstBasic;
    }
    if (id >= kFirstCustom && id < kFirstCustom + kCustomCount) {
        return kBasicCount + id - kFirstCustom;
    }
    return id == kCurrent ? kCurrentBrush : -1;
}

COLORREF SwatchColour(const Chooser* c, int index) {
    if (index < kBasicCount) {
        return kBasicColours[index];
    }
    if (index < kCurrentBrush) {
        return c->Block->lpCustColors[index - kBasicCount] & 0x00FFFFFF;
    }
    return c->Current;
}

// Brushes are made when a swatch is first painted and remade when its
// colour changes.
void ForgetBrush(Chooser* c, int index) {
    if (c->Brushes[index] != nullptr) {
        DeleteObject(c->Brushes[index]);
        c->Brushes[index] = nullptr;
    }
}

HBRUSH SwatchBrush(Chooser* c, int index) {
    if (c->Brushes[index] == nullptr) {
        c->Brushes[index] = CreateSolidBrush(SwatchColour(c, index));
    }
    return c->Brushes[index];
}

void RepaintSwatch(HWND dialog, int id) {
    InvalidateRect(GetDlgItem(dialog, id), nullptr, TRUE);
}

void ShowCurrent(HWND dialog, Chooser* c) {
    c->Updating = TRUE;
    SetDlgItemInt(dialog, kRedEdit, Red(c->Current), FALSE);
    SetDlgItemInt(dialog, kGreenEdit, Green(c->Current), FALSE);
    SetDlgItemInt(dialog, kBlueEdit, Blue(c->Current), FALSE);
    c->Updating = FALSE;
    ForgetBrush(c, kCurrentBrush);
    RepaintSwatch(dialog, kCurrent);
}

// A value as typed: no number reads 0, above 255 reads 255.
BYTE ReadChannel(HWND dialog, int id) {
    const UINT v = GetDlgItemInt(dialog, id, nullptr, FALSE);
    return static_cast<BYTE>(v > 255 ? 255 : v);
}

void ReadCurrent(HWND dialog, Chooser* c) {
    c->Current = RGB(ReadChannel(dialog, kRedEdit), ReadChannel(dialog, kGreenEdit),
                     ReadChannel(dialog, kBlueEdit));
    ForgetBrush(c, kCurrentBrush);
    RepaintSwatch(dialog, kCurrent);
}

void AddCustom(HWND dialog, Chooser* c) {
    const int slot = c->NextCustom;
    c->Block->lpCustColors[slot] = c->Current;
    c->NextCustom = (slot + 1) % kCustomCount;
    ForgetBrush(c, kBasicCount + slot);
    RepaintSwatch(dialog, kFirstCustom + slot);
}

INT_PTR Command(HWND dialog, Chooser* c, WPARAM wParam) {
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    if (id == kRedEdit || id == kGreenEdit || id == kBlueEdit) {
        if (code == EN_CHANGE && !c->Updating) {
            ReadCurrent(dialog, c);
        }
        return TRUE;
    }
    if (code != BN_CLICKED) {
        return FALSE;
    }
    const int swatch = SwatchIndex(id);
    if (swatch >= 0 && swatch < kCurrentBrush) {
        c->Current = SwatchColour(c, swatch);
        if (swatch >= kBasicCount) {
            // Adding next replaces the custom colour just picked.
            c->NextCustom = swatch - kBasicCount;
        }
        ShowCurrent(dialog, c);
        return TRUE;
    }
    switch (id) {
    case kAddCustom:
        AddCustom(dialog, c);
        return TRUE;
    case IDOK:
        ReadCurrent(dialog, c);
        c->Block->rgbResult = c->Current;
        EndDialog(dialog, TRUE);
        return TRUE;
    case IDCANCEL:
        EndDialog(dialog, FALSE);
        return TRUE;
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK ChooserProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* c = reinterpret_cast<Chooser*>(lParam);
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        ShowCurrent(dialog, c);
        return TRUE;
    }
    Chooser* c = State(dialog);
    if (c == nullptr) {
        return FALSE;
    }
    switch (message) {
    case WM_CTLCOLORSTATIC: {
        const int index = SwatchIndex(GetDlgCtrlID(reinterpret_cast<HWND>(lParam)));
        return index < 0 ? FALSE : reinterpret_cast<INT_PTR>(SwatchBrush(c, index));
    }
    case WM_COMMAND:
        return Command(dialog, c, wParam);
    case WM_CLOSE:
        EndDialog(dialog, FALSE);
        return TRUE;
    case WM_DESTROY:
        for (int i = 0; i <= kCurrentBrush; ++i) {
            ForgetBrush(c, i);
        }
        SetWindowLongPtrW(dialog, DWLP_USER, 0);
        return FALSE;
    default:
        return FALSE;
    }
}

BOOL Refuse(DWORD error) {
    g_lastError = error;
    return FALSE;
}

} // namespace

ZEPHRA_EXPORT BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID) {
    if (fdwReason == DLL_PROCESS_ATTACH) {
        g_instance = hinstDLL;
        DisableThreadLibraryCalls(hinstDLL);
    }
    return TRUE;
}

ZEPHRA_EXPORT BOOL WINAPI ChooseColorA(LPCHOOSECOLORA lpcc) {
    if (lpcc == nullptr || lpcc->lStructSize != sizeof(CHOOSECOLORA)) {
        return Refuse(CDERR_STRUCTSIZE);
    }
    if (lpcc->Flags & (CC_ENABLEHOOK | CC_ENABLETEMPLATE | CC_ENABLETEMPLATEHANDLE)) {
        return Refuse(CDERR_NOTEMPLATE);
    }
    if (lpcc->lpCustColors == nullptr) {
        return Refuse(CDERR_INITIALIZATION);
    }
    Chooser c;
    std::memset(&c, 0, sizeof c);
    c.Block = lpcc;
    c.Current = (lpcc->Flags & CC_RGBINIT) ? (lpcc->rgbResult & 0x00FFFFFF) : 0;
    const INT_PTR result =
        DialogBoxParamW(g_instance, MAKEINTRESOURCEW(kChooserTemplate), lpcc->hwndOwner,
                        ChooserProc, reinterpret_cast<LPARAM>(&c));
    if (result == -1) {
        return Refuse(CDERR_INITIALIZATION);
    }
    g_lastError = 0;
    return result == TRUE ? TRUE : FALSE;
}

ZEPHRA_EXPORT DWORD WINAPI CommDlgExtendedError() {
    return g_lastError;
}
