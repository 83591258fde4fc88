// What the two trees do when the user changes or presses an item: the
// callbacks, the enabling rules of the document tree, the dialogs the
// buttons open (one table), and the settings copy every dialog edits.
#include "common/devmode.h"
#include "ui/settings/about_box.h"
#include "ui/settings/dialogs.h"
#include "ui/settings/option_trees.h"

#include <cstring>

namespace {

// How a dialog gets its settings: the copy itself, or a black resin request
// for the front side holding it.
enum DialogParameter : BYTE { kParamSettings, kParamBlackResinFront };

// The dialogs the trees open, all modal over the callback's window, from
// the module's templates. An event without a row opens nothing.
struct TreeDialog {
    BOOL DeviceTree; // which tree's callback opens it
    WORD Reason;     // CPSUICB_REASON_*
    BYTE ItemId;     // the pressed item (0 for About)
    WORD TemplateId; // template in the module instance
    DLGPROC Procedure;
    BYTE Parameter; // DialogParameter
};

// A row applies only when tree, reason and item id all match, so the same reason can serve both
// trees: About appears twice, once per tree, with item id 0 because no item is pressed for it.
const TreeDialog kTreeDialogs[] = {
    {FALSE, CPSUICB_REASON_PUSHBUTTON, kDocItemResinBlack, kBlackResinTemplate, BlackResinProc,
     kParamBlackResinFront},
    {FALSE, CPSUICB_REASON_PUSHBUTTON, kDocItemOvercoat, kOvercoatTemplate, OverlayDlgProc,
     kParamSettings},
    {FALSE, CPSUICB_REASON_PUSHBUTTON, kDocItemRgbAdjust, kColourCorrectionTemplate,
     ColorCorrectionProc, kParamSettings},
    {FALSE, CPSUICB_REASON_EXTPUSH, kDocItemColourMatching, kAdvancedColoursTemplate,
     AdvancedColorsProc, kParamSettings},
    {FALSE, CPSUICB_REASON_ABOUT, 0, kAboutTemplate, AboutBoxProc, kParamSettings},
    {TRUE, CPSUICB_REASON_PUSHBUTTON, kDevItemStatusMonitor, kStatusMonitorTemplate,
     StatusmonitorBoxProc, kParamSettings},
    {TRUE, CPSUICB_REASON_ABOUT, 0, kAboutTemplate, AboutBoxProc, kParamSettings},
};

// Opens the dialog of the event, if it has one; its EndDialog value, or -1
// when there is none or it could not be created.
INT_PTR OpenTreeDialog(BOOL deviceTree, WORD reason, BYTE itemId, HWND owner,
                       DialogSettings* settings) {
    // The first matching row decides. A row whose Procedure is null counts as no row, so the event
    // falls through to -1 and no template is touched.
    for (const TreeDialog& row : kTreeDialogs) {
        if (row.DeviceTree != deviceTree || row.Reason != reason || row.ItemId != itemId ||
            row.Procedure == nullptr) {
            continue;
        }
        // The request lives on this stack frame. That is enough because DialogBoxParamW is modal
        // and returns only after the dialog has closed; a modeless dialog would be left with a
        // dangling pointer.
        BlackResinRequest request{0, settings};
        const LPARAM parameter = row.Parameter == kParamBlackResinFront
                                     ? reinterpret_cast<LPARAM>(&request)
                                     : reinterpret_cast<LPARAM>(settings);
        return DialogBoxParamW(settings->Instance, MAKEINTRESOURCEW(row.TemplateId), owner,
                               row.Procedure, parameter);
    }
    return -1;
}

// The tree's owner must have put a SheetData pointer in UserData; both callbacks dereference the
// result without a null check.
SheetData* SheetOf(PCPSUICBPARAM param) {
    return reinterpret_cast<SheetData*>(param->UserData);
}

void SetFlag(OPTITEM* item, DWORD flag, BOOL on) {
    if (on) {
        item->Flags |= flag;
    } else {
        item->Flags &= ~flag;
    }
}

// The card is described lying on its long side: width takes the long measure and length the short
// one, in both paper units and dots. ClampAreas comes last so that it works on the new size.
void ApplyCardFormat(DEVMODEW* record, LONG index) {
    const CardFormat& form = CardFormatByIndex(index);
    record->dmPaperSize = form.FormId;
    record->dmPaperLength = form.ShortSide;
    record->dmPaperWidth = form.LongSide;
    record->dmPelsWidth = form.LongDots;
    record->dmPelsHeight = form.ShortDots;
    ClampAreas(record);
}

// Copies the item's new selection into the record. Most cases write the private part, while the
// image size changes the public paper fields. An item id without a case changes nothing.
void DocumentSelectionChanged(DEVMODEW* record, const OPTITEM* item) {
    PrivateDevmode* p = PrivatePart(record);
    const LONG sel = item->Sel;
    switch (item->UserItemID) {
    case kDocItemRotate180:
        p->Rotate180 = static_cast<DWORD>(sel);
        break;
    case kDocItemSecureRotate:
        p->OvercoatOptions[0].SecureRotate180 = static_cast<DWORD>(sel);
        break;
    case kDocItemPowerColour:
    case kDocItemPowerResin:
    case kDocItemPowerOvercoat:
        // These items share one case because each carries the address of its own settings byte in
        // UserData; zero means there is nothing to write. The address must stay valid as long as
        // the tree does.
        if (item->UserData != 0) {
            *reinterpret_cast<BYTE*>(item->UserData) = LOBYTE(sel);
        }
        break;
    case kDocItemGamma:
        p->GammaCurve = LOBYTE(sel);
        break;
    // Only bit 0x02 belongs to this item and the other bits are kept: flags 0x05 become 0x07 for a
    // nonzero selection and return to 0x05 for selection 0.
    case kDocItemColourMatching:
        p->ColourFlags =
            static_cast<BYTE>(sel != 0 ? (p->ColourFlags | 0x02) : (p->ColourFlags & ~0x02));
        break;
    case kDocItemImageSize:
        ApplyCardFormat(record, sel);
        break;
    default:
        break;
    }
}

void DeviceSelectionChanged(DEVMODEW* record, const OPTITEM* item) {
    PrivateDevmode* p = PrivatePart(record);
    const LONG sel = item->Sel;
    switch (item->UserItemID) {
    // The stored flags do not depend on which entry was selected. The black options are normalised
    // after the flags are set, so they are checked against the new model.
    case kDevItemModel:
        p->ModelFlags = 0x15;
        NormaliseBlackOptions(p);
        break;
    case kDevItemHeadPosition:
        p->HeadPositionAdjust = LOBYTE(sel);
        break;
    case kDevItemImageStart:
        p->ImageStartAdjust = LOBYTE(sel);
        break;
    case kDevItemImageEnd:
        p->ImageEndAdjust = LOBYTE(sel);
        break;
    case kDevItemEncodeOnly:
        p->EncodeOnly = static_cast<DWORD>(sel);
        break;
    case kDevItemMagVerify:
        p->MagVerify = static_cast<DWORD>(sel);
        break;
    case kDevItemFeeding:
        // Any selection other than 0 or 1 leaves the stored feeding mode as it was.
        if (sel == 0 || sel == 1) {
            p->FeedFlags = static_cast<BYTE>(sel);
        }
        break;
    default:
        break;
    }
}

} // namespace

void FillDialogSettings(DialogSettings* settings, const DEVMODEW* record, SheetData* sheet) {
    std::memset(settings, 0, sizeof *settings);
    const BYTE* from = reinterpret_cast<const BYTE*>(PrivatePart(record));
    // The first four bytes are skipped and stay zero from the memset, so the copy's leading field
    // is not usable as the record's.
    std::memcpy(reinterpret_cast<BYTE*>(&settings->Settings) + 4, from + 4,
                kPrivateDevmodeSize - 4);
    // Set after the block copy, so the public orientation wins over whatever the private part
    // held.
    settings->Settings.UiOrientation = LOBYTE(record->dmOrientation);
    settings->Instance = sheet->Instance;
    settings->Sheet = sheet;
    settings->Font = sheet->DialogFont;
}

// The reverse of FillDialogSettings. The record keeps its own first four bytes, which the copy
// holds only as zeros, and the orientation goes back to the public field.
void StoreDialogSettings(const DialogSettings* settings, DEVMODEW* record, SheetData*) {
    BYTE* to = reinterpret_cast<BYTE*>(PrivatePart(record));
    std::memcpy(to + 4, reinterpret_cast<const BYTE*>(&settings->Settings) + 4,
                kPrivateDevmodeSize - 4);
    record->dmOrientation = settings->Settings.UiOrientation;
}

LONG RefreshDocumentItems(SheetData* sheet, POPTITEM items, WORD count) {
    PrivateDevmode* p = PrivatePart(sheet->CurrentDevmode);
    // Normalising comes first so that the enabling rules below read settled values. An item that
    // is not in the tree is simply skipped.
    NormaliseBlackOptions(p);
    if (OPTITEM* resin = FindTreeItem(items, count, kDocItemResinBlack)) {
        SetFlag(resin, OPTIF_DISABLED, p->ColourFormat[0] == kFormatKd);
        // OPTIF_CHANGED marks the item for redrawing; the returned action makes the property sheet
        // look for such marks.
        resin->Flags |= OPTIF_CHANGED;
    }
    if (OPTITEM* rotate = FindTreeItem(items, count, kDocItemSecureRotate)) {
        const OvercoatOptions& front = p->OvercoatOptions[0];
        // Both conditions are needed: with secure overcoat on but the area set to kAreaNone, the
        // rotation item is still greyed out.
        const BOOL enabled = front.SecureOvercoat != 0 && front.OvercoatArea != kAreaNone;
        SetFlag(rotate, OPTIF_DISABLED, !enabled);
        rotate->Flags |= OPTIF_CHANGED;
    }
    return CPSUICB_ACTION_OPTIF_CHANGED;
}

// On a wide-head model a level of 9 becomes 6, while 6 or less is kept; other models are not
// limited.
void LimitKkkLevel(SheetData* sheet) {
    PrivateDevmode* p = PrivatePart(sheet->CurrentDevmode);
    if ((p->ModelFlags & kModelWideHead) && p->KkkLevel > 6) {
        p->KkkLevel = 6;
    }
}

LONG CALLBACK DocumentTreeCallback(PCPSUICBPARAM param) {
    param->Result = CPSUI_OK;
    SheetData* sheet = SheetOf(param);
    DEVMODEW* record = sheet->CurrentDevmode;
    OPTITEM* item = param->pCurItem;
    const BYTE itemId = item != nullptr ? item->UserItemID : 0;
    DialogSettings settings;
    switch (param->Reason) {
    case CPSUICB_REASON_SEL_CHANGED:
        if (item != nullptr) {
            DocumentSelectionChanged(record, item);
        }
        return RefreshDocumentItems(sheet, param->pOptItem, param->cOptItem);
    case CPSUICB_REASON_PUSHBUTTON: {
        FillDialogSettings(&settings, record, sheet);
        // The dialog edits the copy, not the record, so the record stays unchanged while it is
        // open.
        const INT_PTR result =
            OpenTreeDialog(FALSE, CPSUICB_REASON_PUSHBUTTON, itemId, param->hDlg, &settings);
        BOOL reinit = FALSE;
        // The overcoat dialog can change the rotation that the tree also shows. On result 1 the
        // new value is put in the tree item, which would otherwise keep displaying the old
        // selection.
        if (itemId == kDocItemOvercoat && result == 1) {
            if (OPTITEM* rotate =
                    FindTreeItem(param->pOptItem, param->cOptItem, kDocItemSecureRotate)) {
                rotate->Sel =
                    static_cast<LONG>(settings.Settings.OvercoatOptions[0].SecureRotate180);
            }
            reinit = TRUE;
        }
        // Stored whatever the dialog returned, so anything its procedure leaves in the copy takes
        // effect. The refresh must follow, since it reads the record and not the copy.
        StoreDialogSettings(&settings, record, sheet);
        RefreshDocumentItems(sheet, param->pOptItem, param->cOptItem);
        // A changed Sel needs the items reinitialised; changed flags alone need only the lighter
        // action.
        return reinit ? CPSUICB_ACTION_REINIT_ITEMS : CPSUICB_ACTION_OPTIF_CHANGED;
    }
    case CPSUICB_REASON_EXTPUSH:
        FillDialogSettings(&settings, record, sheet);
        if (itemId == kDocItemColourMatching) {
            OpenTreeDialog(FALSE, CPSUICB_REASON_EXTPUSH, itemId, param->hDlg, &settings);
        }
        StoreDialogSettings(&settings, record, sheet);
        return CPSUICB_ACTION_NONE;
    case CPSUICB_REASON_ABOUT:
        // The copy is only a parameter here and is dropped afterwards.
        FillDialogSettings(&settings, record, sheet);
        OpenTreeDialog(FALSE, CPSUICB_REASON_ABOUT, 0, param->hDlg, &settings);
        return CPSUICB_ACTION_NONE;
    default:
        return CPSUICB_ACTION_NONE;
    }
}

LONG CALLBACK DeviceTreeCallback(PCPSUICBPARAM param) {
    param->Result = CPSUI_OK;
    SheetData* sheet = SheetOf(param);
    DEVMODEW* record = sheet->CurrentDevmode;
    OPTITEM* item = param->pCurItem;
    DialogSettings settings;
    switch (param->Reason) {
    case CPSUICB_REASON_SEL_CHANGED:
        if (item != nullptr) {
            DeviceSelectionChanged(record, item);
        }
        // Runs after the selection is stored, because a model change rewrites the flags this limit
        // depends on.
        LimitKkkLevel(sheet);
        return CPSUICB_ACTION_NONE;
    case CPSUICB_REASON_PUSHBUTTON:
        // The status monitor dialog only talks to the monitor: nothing of
        // the copy is written back.
        FillDialogSettings(&settings, record, sheet);
        if (item != nullptr && item->UserItemID == kDevItemStatusMonitor) {
            OpenTreeDialog(TRUE, CPSUICB_REASON_PUSHBUTTON, kDevItemStatusMonitor, param->hDlg,
                           &settings);
        }
        return CPSUICB_ACTION_NONE;
    // Selection changes only alter the record in memory; in this callback, saving happens only on
    // Apply.
    case CPSUICB_REASON_APPLYNOW:
        SaveDeviceSettings(sheet);
        return CPSUICB_ACTION_ITEMS_APPLIED;
    case CPSUICB_REASON_ABOUT:
        FillDialogSettings(&settings, record, sheet);
        OpenTreeDialog(TRUE, CPSUICB_REASON_ABOUT, 0, param->hDlg, &settings);
        return CPSUICB_ACTION_NONE;
    default:
        return CPSUICB_ACTION_NONE;
    }
}
