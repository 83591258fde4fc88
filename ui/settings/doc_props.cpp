// The Document Settings page (template 131): orientation, the front's
// colour format, overcoat and holographic overcoat, read into the sheet's
// device mode at every command, and the button that opens the Advanced
// Options window.
#include "ui/settings/doc_props.h"

#include "common/devmode.h"
#include "ui/settings/option_trees.h"

namespace {

// Mirrors the front side's main settings between the page's controls and the sheet's current
// device mode. Initialisation attaches the sheet to the window and shows its values. Each command
// then reads all controls back, opens the Advanced Options window if its button was pressed, and
// shows the values again so that dependent controls follow. The device mode is therefore already
// current when the page is applied, and applying only reports the result.
constexpr int kLandscape = 1000;
constexpr int kPortrait = 1001;
constexpr int kButtonYmc = 1181;
constexpr int kButtonYmck = 1182;
constexpr int kButtonKr = 1184;
constexpr int kOvercoatEnabled = 1224;
constexpr int kSecureGroup = 1236;
constexpr int kSecureEnable = 1226;
constexpr int kAdvancedOptions = 1024;

// The page's SheetData, kept on its window for as long as it exists.
const WCHAR kSheetProperty[] = u"ZephraSheetData";

// NULL until InitPage has attached a sheet and again after WM_DESTROY; Command does nothing then.
SheetData* PageSheet(HWND page) {
    return static_cast<SheetData*>(GetPropW(page, kSheetProperty));
}

void Check(HWND page, int id, BOOL on) {
    CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED);
}

BOOL Checked(HWND page, int id) {
    return IsDlgButtonChecked(page, id) == BST_CHECKED;
}

void ShowValues(HWND page, SheetData* sheet) {
    DEVMODEW* record = sheet->CurrentDevmode;
    PrivateDevmode* p = PrivatePart(record);
    // Showing also writes: the private copy of the orientation is refreshed here, and ReadValues
    // compares against it to detect a change.
    p->UiOrientation = LOBYTE(record->dmOrientation);
    Check(page, kLandscape, record->dmOrientation == DMORIENT_LANDSCAPE);
    // A value that is neither, such as 0, leaves both buttons clear, and ReadValues then takes it
    // as portrait.
    Check(page, kPortrait, p->UiOrientation == DMORIENT_PORTRAIT);
    const BYTE format = p->ColourFormat[0];
    Check(page, kButtonYmc, format == kFormatYmc);
    Check(page, kButtonYmck, format == kFormatYmck);
    Check(page, kButtonKr, format == kFormatKr);
    const OvercoatOptions& front = p->OvercoatOptions[0];
    const BOOL coated = front.OvercoatArea != kAreaNone;
    Check(page, kOvercoatEnabled, coated);
    Check(page, kSecureEnable, front.SecureOvercoat == kSecureHolographic);
    // Without permission every control but the Advanced Options button
    // stays grey, whatever the overcoat.
    const BOOL enable = coated && sheet->Permission;
    // Without an overcoat there can be no secure overcoat, so these two controls follow the
    // overcoat box.
    EnableWindow(GetDlgItem(page, kSecureGroup), enable);
    EnableWindow(GetDlgItem(page, kSecureEnable), enable);
}

void ReadValues(HWND page, SheetData* sheet) {
    DEVMODEW* record = sheet->CurrentDevmode;
    PrivateDevmode* p = PrivatePart(record);
    OvercoatOptions& front = p->OvercoatOptions[0];
    const BYTE orientation = Checked(page, kLandscape) ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    // The secure orientation follows only a real change. Going from portrait to landscape sets it
    // to landscape, but a later click on another control leaves a differing value alone.
    if (orientation != p->UiOrientation) {
        front.SecureOrientation = orientation;
    }
    p->UiOrientation = orientation;
    record->dmOrientation = orientation;
    // With none of the three buttons checked, the stored format is kept, so a format that has no
    // button here survives.
    if (Checked(page, kButtonYmc)) {
        p->ColourFormat[0] = kFormatYmc;
    } else if (Checked(page, kButtonYmck)) {
        p->ColourFormat[0] = kFormatYmck;
    } else if (Checked(page, kButtonKr)) {
        p->ColourFormat[0] = kFormatKr;
    }
    // The box shows the holographic overcoat only; a secure overcoat (2),
    // chosen in the Overcoat dialog, is not the box's to clear.
    if (Checked(page, kSecureEnable)) {
        front.SecureOvercoat = kSecureHolographic;
    } else if (front.SecureOvercoat == kSecureHolographic) {
        front.SecureOvercoat = kSecureNone;
    }
    // Comes after the secure box because a cleared overcoat overrides it: secure checked with
    // overcoat unchecked ends as none for both. An area already chosen is kept; only "none"
    // becomes the whole card.
    if (Checked(page, kOvercoatEnabled)) {
        if (front.OvercoatArea == kAreaNone) {
            front.OvercoatArea = kAreaWholeCard;
        }
    } else {
        front.SecureOvercoat = kSecureNone;
        front.OvercoatArea = kAreaNone;
    }
    NormaliseBlackOptions(p);
}

// Lives on InitPage's stack, which is enough because EnumChildWindows returns only after the last
// callback.
struct ChildContext {
    HFONT Font;
    BOOL Disable;
};

BOOL CALLBACK PrepareChild(HWND child, LPARAM lParam) {
    const auto* context = reinterpret_cast<const ChildContext*>(lParam);
    if (context->Font != nullptr) {
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(context->Font), TRUE);
    }
    if (context->Disable && GetDlgCtrlID(child) != kAdvancedOptions) {
        EnableWindow(child, FALSE);
    }
    // TRUE continues the enumeration; FALSE would leave the remaining controls unprepared.
    return TRUE;
}

INT_PTR InitPage(HWND page, LPARAM lParam) {
    const auto* description = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
    if (description == nullptr) {
        return TRUE;
    }
    // The library's page information lies right behind the description.
    auto* info =
        reinterpret_cast<PSPINFO*>(reinterpret_cast<ULONG_PTR>(description) + description->dwSize);
    // Kept for Notify, which reports through this record on apply. It is stored before the sheet
    // is checked, so a page without a sheet can still report.
    SetCPSUIUserData(page, reinterpret_cast<ULONG_PTR>(info));
    auto* sheet = reinterpret_cast<SheetData*>(description->lParam);
    if (sheet == nullptr) {
        return TRUE;
    }
    SetPropW(page, kSheetProperty, sheet);
    ChildContext context{sheet->DialogFont, !sheet->Permission};
    EnumChildWindows(page, PrepareChild, reinterpret_cast<LPARAM>(&context));
    ShowValues(page, sheet);
    return TRUE;
}

void Command(HWND page, WPARAM wParam) {
    SheetData* sheet = PageSheet(page);
    if (sheet == nullptr) {
        return;
    }
    // Read first, so the Advanced Options window starts from what the page shows. These values
    // stay in the device mode even if that window is cancelled.
    ReadValues(page, sheet);
    if (LOWORD(wParam) == kAdvancedOptions) {
        DWORD result = 0;
        const LONG shown = CommonPropertySheetUIW(page, AdvancedOptionsSheet,
                                                  reinterpret_cast<LPARAM>(sheet), &result);
        if (shown != 1 || result != 1) {
            return;
        }
    }
    // Picks up what the Advanced Options window changed and updates the greyed controls.
    ShowValues(page, sheet);
    // Tells the property sheet that the page has changed, which enables its Apply button.
    SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
}

INT_PTR Notify(HWND page, const NMHDR* header) {
    switch (header->code) {
    case PSN_APPLY:
        // Sets this page's result to CPSUI_OK through the sheet's own callback.
        if (auto* info = reinterpret_cast<PSPINFO*>(GetCPSUIUserData(page))) {
            info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_SET_RESULT,
                                  reinterpret_cast<LPARAM>(info->hCPSUIPage), CPSUI_OK);
        }
        SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
        return FALSE;
    case PSN_SETACTIVE:
    case PSN_KILLACTIVE:
        // Zero accepts the activation, or lets the page lose it; TRUE makes the dialog manager use
        // this stored result.
        SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

ZEPHRA_EXPORT INT_PTR CALLBACK DocPropsProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        return InitPage(hwnd, lParam);
    case WM_COMMAND:
        Command(hwnd, wParam);
        return FALSE;
    case WM_NOTIFY:
        return lParam != 0 ? Notify(hwnd, reinterpret_cast<const NMHDR*>(lParam)) : FALSE;
    case WM_DESTROY:
        // Only the property goes; the page does not own the sheet and does not free it.
        RemovePropW(hwnd, kSheetProperty);
        return FALSE;
    default:
        return FALSE;
    }
}
