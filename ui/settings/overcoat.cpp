// The Overcoat dialog (template 106) and the Custom Overcoat Area dialog
// (template 128) with its preview of the card.
//
// Every click in the Overcoat dialog writes all of its controls into the
// DialogSettings at once, so that what the user sees is what is stored;
// Cancel puts back the copy of the front OvercoatOptions and PatchPosition
// taken when the dialog opened, which also undoes whatever its custom-area
// dialogs changed. The custom-area dialog keeps its own copy of the one
// rectangle it edits, so its Cancel undoes only its own edits.
#include "common/devmode.h"
#include "ui/settings/dialog_common.h"
#include "ui/settings/dialogs.h"
#include "ui/settings/monitor_link.h"
#include "win_commctrl.h"
#include "win_gdi.h"
#include "win_user.h"

#include <cstring>

namespace {

// Control ids of template 106.
enum : int {
    kNoSecure = 1209,
    kLumivex = 1210,
    kDravon = 1211,
    kSeramark = 1226,
    kOvercoatOn = 1224,
    kUserArea = 1198,
    kArea1 = 1098,
    kDefineArea1 = 1200,
    kArea2 = 1099,
    kDefineArea2 = 1201,
    kChipNormal = 1202,
    kChipLarge = 1204,
    kStripeNormal = 1207,
    kStripeWide = 1208,
    kUserHole = 1203,
    kHole1 = 1100,
    kDefineHole1 = 1205,
    kHole2 = 1101,
    kDefineHole2 = 1206,
    kNoHole = 1213,
    kRotate = 1239,
    kPortrait = 1243,
    kLandscape = 1244,
};

// Control ids of template 128.
enum : int {
    // The spin ids run in the opposite direction to the edit ids: left is 1043 with 1050, right is
    // 1044 with 1049. Pairs must therefore come from kAreaFields and not from adding an offset.
    kPreview = 1117,
    kLeftEdit = 1043,
    kRightEdit = 1044,
    kTopEdit = 1045,
    kBottomEdit = 1046,
    kLeftSpin = 1050,
    kRightSpin = 1049,
    kTopSpin = 1048,
    kBottomSpin = 1047,
};

// The card image seen in landscape: x along the long edge to W, y along
// the short edge to 641.
constexpr LONG kCardBottom = 641;
// The width W in dots depends on the model flag. The spin ranges and the preview's scale both take
// it from here, so that an area at the far edge also reaches the edge of the preview.
LONG CardWidth(const DialogSettings* d) {
    return (d->Settings.ModelFlags & kModelWideHead) ? 1026 : 985;
}

// OvercoatArea and HoleType share these codes: 3 is the first area, 4 the second and 5 both. In
// both fields 2 means none, and an OvercoatArea of 1 covers the whole card.
BOOL IsUserArea(DWORD area) {
    return area == 3 || area == 4 || area == 5;
}
BOOL HasFirst(DWORD code) {
    return code == 3 || code == 5;
}
BOOL HasSecond(DWORD code) {
    return code == 4 || code == 5;
}
// The code of two "Area" boxes: only 1 -> 3, only 2 -> 4, both -> 5, and
// neither -> 3 (a user-defined choice always means at least area 1).
BYTE AreaCode(BOOL first, BOOL second) {
    // Because neither box gives 3, unchecking the last box of a pair brings the first one back as
    // soon as the controls are shown again.
    if (second) {
        return first ? 5 : 4;
    }
    return 3;
}

// Lives from WM_INITDIALOG to WM_DESTROY. Request is kept here because the custom-area dialog
// receives its address; that dialog is modal, so the address stays valid while it is open.
struct OverlayState {
    DialogSettings* Settings;
    ::OvercoatOptions SavedOptions;
    BYTE SavedPatch;
    CustomAreaRequest Request;
};

::OvercoatOptions& Front(DialogSettings* d) {
    return d->Settings.OvercoatOptions[0];
}

// Derives every check mark and enabled state from the settings alone, without reading a control.
// It can therefore follow any change to bring the dialog back in line.
void ShowOverlayValues(HWND dialog, const DialogSettings* d) {
    const ::OvercoatOptions& b = d->Settings.OvercoatOptions[0];
    const BOOL on = b.OvercoatArea != 2;
    const BOOL patch = d->Settings.PatchPosition != 0;
    const BYTE hole = b.HoleType;
    SetChecked(dialog, kNoSecure, b.SecureOvercoat == 0);
    SetChecked(dialog, kLumivex, b.SecureOvercoat == 1);
    SetChecked(dialog, kDravon, b.SecureOvercoat == 2);
    SetChecked(dialog, kRotate, b.SecureRotate180 != 0);
    SetChecked(dialog, kOvercoatOn, on);
    SetChecked(dialog, kSeramark, patch);
    SetChecked(dialog, kPortrait, b.SecureOrientation == 1);
    SetChecked(dialog, kLandscape, b.SecureOrientation == 2);
    SetChecked(dialog, kUserArea, IsUserArea(b.OvercoatArea));
    SetChecked(dialog, kArea1, HasFirst(b.OvercoatArea));
    SetChecked(dialog, kArea2, HasSecond(b.OvercoatArea));
    SetChecked(dialog, kChipNormal, hole == 6);
    SetChecked(dialog, kChipLarge, hole == 7);
    SetChecked(dialog, kStripeNormal, hole == 8);
    SetChecked(dialog, kStripeWide, hole == 9);
    SetChecked(dialog, kNoHole, hole == 2);
    SetChecked(dialog, kUserHole, IsUserArea(hole));
    SetChecked(dialog, kHole1, HasFirst(hole));
    SetChecked(dialog, kHole2, HasSecond(hole));

    static const int kWhenOn[] = {kNoSecure,  kLumivex,      kDravon,     kUserArea, kChipNormal,
                                  kChipLarge, kStripeNormal, kStripeWide, kUserHole, kNoHole};
    for (int id : kWhenOn) {
        EnableControl(dialog, id, on);
    }
    // Rotation and orientation apply to a secure overcoat or to the patch, and need the overcoat
    // to be on. With SecureOvercoat 0 and PatchPosition 6 they are still enabled.
    const BOOL secureOptions = (b.SecureOvercoat != 0 || patch) && on;
    EnableControl(dialog, kRotate, secureOptions);
    EnableControl(dialog, kPortrait, secureOptions);
    EnableControl(dialog, kLandscape, secureOptions);
    EnableControl(dialog, kArea1, IsUserArea(b.OvercoatArea));
    EnableControl(dialog, kArea2, IsUserArea(b.OvercoatArea));
    // Codes 3, 4 and 5 already imply that the overcoat is on, so the area controls need no further
    // test. HoleType keeps its value while the overcoat is off, which is why the hole controls
    // below also check for that.
    EnableControl(dialog, kDefineArea1, HasFirst(b.OvercoatArea));
    EnableControl(dialog, kDefineArea2, HasSecond(b.OvercoatArea));
    EnableControl(dialog, kHole1, IsUserArea(hole) && on);
    EnableControl(dialog, kHole2, IsUserArea(hole) && on);
    EnableControl(dialog, kDefineHole1, HasFirst(hole) && on);
    EnableControl(dialog, kDefineHole2, HasSecond(hole) && on);
    // These two stay enabled in any state. Otherwise the overcoat could not be switched on again
    // once it was off.
    EnableControl(dialog, kOvercoatOn, TRUE);
    EnableControl(dialog, kSeramark, TRUE);
}

void ReadOverlayValues(HWND dialog, DialogSettings* d) {
    ::OvercoatOptions& b = Front(d);
    // With none of the three buttons checked, the stored value is left as it was.
    if (IsChecked(dialog, kNoSecure)) {
        b.SecureOvercoat = 0;
    } else if (IsChecked(dialog, kLumivex)) {
        b.SecureOvercoat = 1;
    } else if (IsChecked(dialog, kDravon)) {
        b.SecureOvercoat = 2;
    }
    b.SecureRotate180 = IsChecked(dialog, kRotate) ? 1 : 0;
    // Any nonzero position shows as checked but is written back as 6, so another nonzero value in
    // the record becomes 6 at the first click that gets here.
    d->Settings.PatchPosition = IsChecked(dialog, kSeramark) ? 6 : 0;
    b.SecureOrientation = IsChecked(dialog, kLandscape) ? 2 : 1;
    // Has to follow the reading of the secure buttons, because switching the overcoat off
    // overrides their result: SecureOvercoat becomes 0 and the area 2. The patch and the hole type
    // are not reset.
    if (!IsChecked(dialog, kOvercoatOn)) {
        b.SecureOvercoat = 0;
        b.OvercoatArea = 2;
    } else if (!IsChecked(dialog, kUserArea)) {
        b.OvercoatArea = 1;
    } else {
        b.OvercoatArea = AreaCode(IsChecked(dialog, kArea1), IsChecked(dialog, kArea2));
    }
    // The first checked button of the hole group decides.
    static const struct {
        int Id;
        BYTE Code;
    } kHoles[] = {
        {kChipNormal, 6}, {kChipLarge, 7}, {kStripeNormal, 8}, {kStripeWide, 9}, {kNoHole, 2}};
    for (const auto& hole : kHoles) {
        if (IsChecked(dialog, hole.Id)) {
            b.HoleType = hole.Code;
            return;
        }
    }
    // Reached only when none of the five fixed choices is checked. If the user-defined button is
    // not checked either, HoleType keeps its old value.
    if (IsChecked(dialog, kUserHole)) {
        b.HoleType = AreaCode(IsChecked(dialog, kHole1), IsChecked(dialog, kHole2));
    }
}

// The area code the "Define..." button edits; 0 for any other control.
LONG DefinedArea(int id) {
    // OverlayCommand takes 0 as "not a Define button" and goes on to its ordinary click handling,
    // so the four area codes must all be nonzero.
    switch (id) {
    case kDefineArea1:
        return kAreaCoat1;
    case kDefineArea2:
        return kAreaCoat2;
    case kDefineHole1:
        return kAreaHole1;
    case kDefineHole2:
        return kAreaHole2;
    default:
        return 0;
    }
}

INT_PTR OverlayInit(HWND dialog, DialogSettings* d) {
    auto* state = CreateDialogState<OverlayState>(dialog);
    // Without settings or state the dialog ends with 2, the same result as Cancel. If the state
    // was created but the settings are null, it is still released at WM_DESTROY.
    if (d == nullptr || state == nullptr) {
        EndDialog(dialog, 2);
        return TRUE;
    }
    state->Settings = d;
    // Taken before the user can change anything. Only the front side is copied, because this
    // dialog edits nothing of the back side's options.
    std::memcpy(&state->SavedOptions, &Front(d), sizeof state->SavedOptions);
    state->SavedPatch = d->Settings.PatchPosition;
    SetFontOnChildren(dialog, d->Font);
    // Side 0 is the front and stays fixed for this dialog. The area code is filled in at each
    // click on a "Define..." button.
    state->Request.Side = 0;
    state->Request.Settings = d;
    ShowOverlayValues(dialog, d);
    return TRUE;
}

INT_PTR OverlayCommand(HWND dialog, OverlayState* state, WPARAM wParam) {
    const int id = CommandId(wParam);
    if (id == kHelpCommand) {
        OpenHelpContents(dialog);
        return TRUE;
    }
    // Notifications other than clicks are left to the dialog manager, so moving the focus does not
    // rewrite the settings.
    if (CommandCode(wParam) != BN_CLICKED) {
        return FALSE;
    }
    DialogSettings* d = state->Settings;
    if (id == IDOK) {
        // Nothing is stored here, because each earlier click has already written its result into
        // the settings.
        EndDialog(dialog, 1);
    } else if (id == IDCANCEL) {
        std::memcpy(&Front(d), &state->SavedOptions, sizeof state->SavedOptions);
        d->Settings.PatchPosition = state->SavedPatch;
        EndDialog(dialog, 2);
    } else if (const LONG area = DefinedArea(id); area != 0) {
        // The call returns after the custom-area dialog has closed, and that dialog edits the
        // rectangle in place. This dialog shows no coordinates, so nothing has to be refreshed
        // afterwards.
        state->Request.AreaCode = area;
        DialogBoxParamW(d->Instance, MAKEINTRESOURCEW(kCustomAreaTemplate), dialog,
                        OverlayCustomDlgProc, reinterpret_cast<LPARAM>(&state->Request));
    } else {
        // Reading first and showing afterwards also corrects the controls. If the user-defined
        // area is chosen with neither area box checked, reading stores 3, and showing then checks
        // the first box and enables its "Define..." button.
        ReadOverlayValues(dialog, d);
        ShowOverlayValues(dialog, d);
    }
    return TRUE;
}

// ---------------------------------------------------------------- custom area

struct CustomAreaState {
    // Area points straight into the settings, so edits take effect there while the dialog is open.
    // Saved is the copy that Cancel writes back.
    const CustomAreaRequest* Request;
    CardArea* Area;
    CardArea Saved;
};

CardArea* RequestedArea(const CustomAreaRequest* request) {
    // Side is used as an index into the two OvercoatOptions, so it is checked before the reference
    // is formed. A null result, also for an unknown area code, makes CustomAreaInit end the
    // dialog.
    if (request == nullptr || request->Settings == nullptr || request->Side < 0 ||
        request->Side > 1) {
        return nullptr;
    }
    ::OvercoatOptions& o = request->Settings->Settings.OvercoatOptions[request->Side];
    switch (request->AreaCode) {
    case kAreaCoat1:
        return &o.CoatArea1;
    case kAreaCoat2:
        return &o.CoatArea2;
    case kAreaHole1:
        return &o.HoleArea1;
    case kAreaHole2:
        return &o.HoleArea2;
    default:
        return nullptr;
    }
}

// Right never left of Left, Bottom never above Top; nothing else is
// checked here (the device mode's merge limits areas to the card).
void PutInOrder(CardArea* r) {
    // The far edge is moved up to the near one; the two are not swapped. Left 500 with Right 300
    // becomes 500 and 500, an area without width.
    if (r->Bottom < r->Top) {
        r->Bottom = r->Top;
    }
    if (r->Right < r->Left) {
        r->Right = r->Left;
    }
}

// Ties an edit field and its spin control to one member of CardArea, so that showing and reading
// the area can loop over the same table and cannot mix up edges.
struct AreaField {
    int Edit;
    int Spin;
    LONG CardArea::*Value;
};
constexpr AreaField kAreaFields[] = {
    {kLeftEdit, kLeftSpin, &CardArea::Left},
    {kRightEdit, kRightSpin, &CardArea::Right},
    {kTopEdit, kTopSpin, &CardArea::Top},
    {kBottomEdit, kBottomSpin, &CardArea::Bottom},
};

void ShowArea(HWND dialog, const CardArea* r) {
    for (const AreaField& f : kAreaFields) {
        SetDlgItemInt(dialog, f.Edit, static_cast<UINT>(r->*f.Value), FALSE);
    }
    for (const AreaField& f : kAreaFields) {
        // The message carries a 16-bit position in the low word, which is enough for the range up
        // to 1026.
        SendDlgItemMessageW(dialog, f.Spin, UDM_SETPOS, 0,
                            MAKELONG(static_cast<WORD>(r->*f.Value), 0));
    }
}

void ReadAreaEdits(HWND dialog, CardArea* r) {
    for (const AreaField& f : kAreaFields) {
        // A field without a number reads 0.
        r->*f.Value = static_cast<LONG>(GetDlgItemInt(dialog, f.Edit, nullptr, FALSE));
    }
}

void ReadAreaSpins(HWND dialog, CardArea* r) {
    for (const AreaField& f : kAreaFields) {
        // The high word of the result is an error flag and not part of the position, so it has to
        // be cut off.
        const LRESULT pos = SendDlgItemMessageW(dialog, f.Spin, UDM_GETPOS, 0, 0);
        // The ranges are 0..W and 0..641: the position is the low word.
        r->*f.Value = static_cast<LONG>(LOWORD(pos));
    }
}

// Control 1117's rectangle in the dialog's client coordinates.
RECT PreviewFrame(HWND dialog) {
    RECT r = {0, 0, 0, 0};
    GetWindowRect(GetDlgItem(dialog, kPreview), &r);
    // GetWindowRect gives screen coordinates, while painting and invalidating need client ones. A
    // RECT is converted as two points, its upper left and lower right corners.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<LPPOINT>(&r), 2);
    return r;
}

void RepaintPreview(HWND dialog) {
    const RECT frame = PreviewFrame(dialog);
    // TRUE has the background erased before the next WM_PAINT. Without it the rectangles of a
    // larger earlier area would remain visible around the new one.
    InvalidateRect(dialog, &frame, TRUE);
}

void UpdateArea(HWND dialog, CustomAreaState* state) {
    // Ordering comes first so that the fields and the preview show the corrected edges and not
    // what was typed.
    PutInOrder(state->Area);
    ShowArea(dialog, state->Area);
    RepaintPreview(dialog);
}

// Card dots to preview pixels: unsigned, multiplication first, truncated.
struct PreviewMap {
    RECT Frame;
    DWORD Width;  // Pw
    DWORD Height; // Ph
    DWORD CardWidth;

    LONG X(LONG x) const {
        // Dividing first would give 0 for any x below the card width. With a frame at left 10, 197
        // pixels wide, and a card of 985 dots, x = 260 gives 260 * 197 / 985 = 52, so pixel 62.
        return Frame.left + static_cast<LONG>(static_cast<DWORD>(x) * Width / CardWidth);
    }
    LONG Y(LONG y) const {
        // For a frame 128 pixels high, y = 190 gives 24320 / 641, cut to 37 pixels below the top.
        return Frame.top + static_cast<LONG>(static_cast<DWORD>(y) * Height / kCardBottom);
    }
    void Fill(HDC dc, LONG left, LONG top, LONG right, LONG bottom) const {
        // Rectangle draws the outline with the current pen and fills with the current brush, so
        // the caller must select both in the wanted colour. GDI leaves out the right and bottom
        // edges.
        Rectangle(dc, X(left), Y(top), X(right), Y(bottom));
    }
    void Fill(HDC dc, const CardArea& a) const { Fill(dc, a.Left, a.Top, a.Right, a.Bottom); }
};

void DrawPreview(HWND dialog, HDC dc, const DialogSettings* d, LONG side) {
    const ::OvercoatOptions& o = d->Settings.OvercoatOptions[side];
    PreviewMap map;
    map.Frame = PreviewFrame(dialog);
    map.Width = static_cast<DWORD>(map.Frame.right - map.Frame.left);
    map.Height = static_cast<DWORD>(map.Frame.bottom - map.Frame.top);
    map.CardWidth = static_cast<DWORD>(CardWidth(d));
    const LONG w = CardWidth(d);

    // Coated areas in white.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
    // The previous pen and brush are kept to be selected again at the end. The ones used here are
    // stock objects, which need no deleting.
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(WHITE_PEN));
    // Code 2 matches no case, so a card without overcoat shows no white at all.
    switch (o.OvercoatArea) {
    case 1:
        Rectangle(dc, map.Frame.left, map.Frame.top, map.Frame.right, map.Frame.bottom);
        break;
    case 3:
        map.Fill(dc, o.CoatArea1);
        break;
    case 4:
        map.Fill(dc, o.CoatArea2);
        break;
    case 5:
        map.Fill(dc, o.CoatArea1);
        map.Fill(dc, o.CoatArea2);
        break;
    default:
        break;
    }

    // Holes in black.
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    SelectObject(dc, GetStockObject(BLACK_PEN));
    // Holes are drawn after the coated areas, because they must cover the white where the two
    // overlap.
    switch (o.HoleType) {
    case 3:
        map.Fill(dc, o.HoleArea1);
        break;
    case 4:
        map.Fill(dc, o.HoleArea2);
        break;
    case 5:
        map.Fill(dc, o.HoleArea1);
        map.Fill(dc, o.HoleArea2);
        break;
    case 6: // chip, normal
        // Fixed card dots, scaled like any other area: 170 wide and 155 high. The large variant
        // below is 205 by 195 and extends past this one on all four sides.
        map.Fill(dc, 90, 190, 260, 345);
        break;
    case 7: // chip, large
        map.Fill(dc, 75, 170, 280, 365);
        break;
    case 8: // magnetic stripe, normal
        // A stripe runs over the full width w, so it follows the model's card width. The normal
        // one is 170 dots high and the wide one 210, both centred on y = 135.
        map.Fill(dc, 0, 50, w, 220);
        break;
    case 9: // magnetic stripe, wide
        map.Fill(dc, 0, 30, w, 240);
        break;
    default:
        break;
    }
    // The device context must get its original objects back before EndPaint releases it.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
}

INT_PTR CustomAreaInit(HWND dialog, const CustomAreaRequest* request) {
    CardArea* area = RequestedArea(request);
    // State is created only for a valid area, so one test below covers both a bad request and a
    // failed allocation.
    auto* state = area ? CreateDialogState<CustomAreaState>(dialog) : nullptr;
    if (state == nullptr) {
        EndDialog(dialog, 0);
        return TRUE;
    }
    state->Request = request;
    state->Area = area;
    std::memcpy(&state->Saved, area, sizeof state->Saved);
    const LONG w = CardWidth(request->Settings);
    // UDM_SETRANGE takes the maximum in the low word and the minimum in the high word, so
    // MAKELONG(w, 0) means 0 to w.
    SendDlgItemMessageW(dialog, kLeftSpin, UDM_SETRANGE, 0, MAKELONG(w, 0));
    SendDlgItemMessageW(dialog, kRightSpin, UDM_SETRANGE, 0, MAKELONG(w, 0));
    SendDlgItemMessageW(dialog, kTopSpin, UDM_SETRANGE, 0, MAKELONG(kCardBottom, 0));
    SendDlgItemMessageW(dialog, kBottomSpin, UDM_SETRANGE, 0, MAKELONG(kCardBottom, 0));
    // Follows the range messages because a spin control limits a position to its current range;
    // set earlier, a larger value would be cut.
    ShowArea(dialog, area);
    return TRUE;
}

BOOL IsAreaEdit(int id) {
    return id == kLeftEdit || id == kRightEdit || id == kTopEdit || id == kBottomEdit;
}

INT_PTR CustomAreaCommand(HWND dialog, CustomAreaState* state, WPARAM wParam) {
    const int id = CommandId(wParam);
    // Typed numbers are taken over when the focus leaves a field, not at each key, so a half-typed
    // right edge is not raised to the left one in the middle of typing.
    if (CommandCode(wParam) == EN_KILLFOCUS && IsAreaEdit(id)) {
        ReadAreaEdits(dialog, state->Area);
        UpdateArea(dialog, state);
        return TRUE;
    }
    if (CommandCode(wParam) != BN_CLICKED) {
        return FALSE;
    }
    if (id == IDOK) {
        // The fields are read once more because Enter can trigger OK while the focus is still in
        // an edit field, before any EN_KILLFOCUS has stored its text.
        ReadAreaEdits(dialog, state->Area);
        PutInOrder(state->Area);
        EndDialog(dialog, 1);
    } else if (id == IDCANCEL) {
        // Restores just this one rectangle; the other areas and the choices in the Overcoat dialog
        // keep their values.
        std::memcpy(state->Area, &state->Saved, sizeof state->Saved);
        EndDialog(dialog, 0);
    }
    return TRUE;
}

} // namespace

ZEPHRA_EXPORT INT_PTR CALLBACK OverlayDlgProc(HWND hwnd, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        return OverlayInit(hwnd, reinterpret_cast<DialogSettings*>(lParam));
    }
    // Some messages arrive before WM_INITDIALOG has created the state, and others may come after
    // it was released. Both find null and get the default handling.
    auto* state = DialogState<OverlayState>(hwnd);
    if (state == nullptr) {
        return FALSE;
    }
    switch (message) {
    case WM_COMMAND:
        return OverlayCommand(hwnd, state, wParam);
    case WM_DESTROY:
        ReleaseDialogState(hwnd);
        return FALSE;
    default:
        return FALSE;
    }
}

ZEPHRA_EXPORT INT_PTR CALLBACK OverlayCustomDlgProc(HWND hwnd, UINT message, WPARAM wParam,
                                                    LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        return CustomAreaInit(hwnd, reinterpret_cast<const CustomAreaRequest*>(lParam));
    }
    auto* state = DialogState<CustomAreaState>(hwnd);
    if (state == nullptr) {
        return FALSE;
    }
    switch (message) {
    // A click on a spin arrow arrives here as a scroll message. All four positions are read again,
    // so it does not matter which control sent it.
    case WM_VSCROLL:
        ReadAreaSpins(hwnd, state->Area);
        UpdateArea(hwnd, state);
        return TRUE;
    case WM_COMMAND:
        return CustomAreaCommand(hwnd, state, wParam);
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        // EndPaint is called even without a device context, to pair with BeginPaint. The pair also
        // marks the region as painted; otherwise WM_PAINT would keep coming.
        if (dc != nullptr) {
            DrawPreview(hwnd, dc, state->Request->Settings, state->Request->Side);
        }
        EndPaint(hwnd, &ps);
        return TRUE;
    }
    case WM_DESTROY:
        ReleaseDialogState(hwnd);
        return FALSE;
    default:
        return FALSE;
    }
}
