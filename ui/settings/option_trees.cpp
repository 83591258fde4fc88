// The document and device option trees: the two const tables, the build of
// a sheet's own copy of a tree (items, types, entries and header in one
// local block), and the values each item shows when the tree is built.
#include "ui/settings/option_trees.h"

#include "ui/entry/curve_list.h"
#include "ui/entry/module.h"
#include "ui/settings/monitor_link.h"

#include <cstring>

namespace {

// FillRow turns the kind into the library's type and decides how many OPTPARAM entries the item
// gets.
enum TreeKind : BYTE {
    kKindList,   // TVOT_LISTBOX: Sel is the entry index
    kKindNoYes,  // TVOT_2STATES with the platform's No and Yes
    kKindSlider, // TVOT_TRACKBAR 0..100
    kKindPush,   // TVOT_PUSHBUTTON of callback style
    kKindHeader, // no type; the icon id stands in Sel
};

// The entries of a list that are built when the tree is (the gamma curves).
constexpr WORD kCurveEntries = 0xFFFF;

// One row describes one item of a tree. It holds the fixed part only; the current selection comes
// later from SetDocumentValues or SetDeviceValues, which find their item by ItemId.
struct TreeRow {
    BYTE Level;      // 0 top, 1 inside the preceding header
    WORD Caption;    // string id of the caption
    BYTE Kind;       // TreeKind
    BYTE ItemId;     // OPTITEM UserItemID; 0 for a header
    DWORD Flags;     // OPTIF_* beside OPTIF_CALLBACK
    BYTE DMPubID;    // the standard item it stands for
    WORD Icon;       // header, push button and slider icon; icon of list entries
    WORD Entries[2]; // string ids of a list's entries (kCurveEntries: built)
    BYTE EntryCount;
    WORD TypeStyle; // OPTTYPE Style
};

// Platform icons of the library.
constexpr WORD kIconGenericOption = IDI_CPSUI_GENERIC_OPTION;
constexpr WORD kIconColour = IDI_CPSUI_COLOR;
constexpr WORD kSliderIcon = 134;

// Rows stand in display order, and a level 1 row belongs to the nearest header above it. Row i
// fills Items[i], Types[i] and Params[i] of the block, so a new row also needs a larger
// kDocumentTreeItems.
const TreeRow kDocumentTree[kDocumentTreeItems] = {
    {0,
     537,
     kKindList,
     kDocItemImageSize,
     0,
     DMPUB_FORMNAME,
     kIconGenericOption,
     {542, 557},
     2,
     0},                                                           // "Image size"
    {0, 447, kKindNoYes, kDocItemRotate180, 0, 0, 0, {}, 0, 0},    // "180º rotation"
    {0, 563, kKindNoYes, kDocItemSecureRotate, 0, 0, 0, {}, 0, 0}, // "180º Lumivex™ rotation"
    {0, 18, kKindPush, kDocItemResinBlack, 0, 0, 141, {}, 0, 0},   // "Resin Black"
    {0, 528, kKindPush, kDocItemOvercoat, 0, 0, 129, {}, 0, 0},    // "Overcoat"
    {0, 532, kKindHeader, 0, 0, 0, 133, {}, 0, 0},                 // "Printer head power"
    {1, 533, kKindSlider, kDocItemPowerColour, 0, 0, kSliderIcon, {}, 0, 0},   // "Yellow, ..."
    {1, 534, kKindSlider, kDocItemPowerResin, 0, 0, kSliderIcon, {}, 0, 0},    // "Black resin"
    {1, 528, kKindSlider, kDocItemPowerOvercoat, 0, 0, kSliderIcon, {}, 0, 0}, // "Overcoat"
    {0, 529, kKindHeader, 0, 0, 0, kIconColour, {}, 0, 0},                     // "Color"
    {1,
     524,
     kKindList,
     kDocItemGamma,
     0,
     0,
     kIconGenericOption,
     {kCurveEntries},
     0,
     0}, // "Gamma correction"
    {1,
     530,
     kKindNoYes,
     kDocItemColourMatching,
     OPTIF_HIDE | OPTIF_EXT_IS_EXTPUSH,
     0,
     0,
     {},
     0,
     0},                                                         // "Color matching"
    {1, 531, kKindPush, kDocItemRgbAdjust, 0, 0, 138, {}, 0, 0}, // "RGB adjustments"
};

// Item ids start again at 1 here, so an id has a meaning only together with its tree: 1 is the
// model in this table and the 180 degree rotation in the document table. The ten rows use the
// front of block arrays that are sized for thirteen.
const TreeRow kDeviceTree[kDeviceTreeItems] = {
    {0,
     467,
     kKindList,
     kDevItemModel,
     OPTIF_HIDE,
     0,
     118,
     {1},
     1,
     OTS_LBCB_NO_ICON16_IN_ITEM},                  // "Printer model"
    {0, 558, kKindHeader, 0, 0, 0, 134, {}, 0, 0}, // "Card Operation"
    {1,
     535,
     kKindList,
     kDevItemFeeding,
     0,
     DMPUB_DEFSOURCE,
     kIconGenericOption,
     {518, 519},
     2,
     0},                                                                      // "Card feeding"
    {1, 559, kKindSlider, kDevItemHeadPosition, 0, 0, kSliderIcon, {}, 0, 0}, // "Printhead ..."
    {1, 560, kKindSlider, kDevItemImageStart, 0, 0, kSliderIcon, {}, 0, 0},   // "Image start ..."
    {1, 561, kKindSlider, kDevItemImageEnd, 0, 0, kSliderIcon, {}, 0, 0},     // "Image end ..."
    {0, 494, kKindHeader, 0, 0, 0, 130, {}, 0, 0},                            // "Magnetic Encoder"
    {1, 485, kKindNoYes, kDevItemEncodeOnly, 0, 0, 0, {}, 0, 0},              // "Encode only"
    {1, 562, kKindNoYes, kDevItemMagVerify, 0, 0, 0, {}, 0, 0},    // "Magnetic stripe ..."
    {0, 573, kKindPush, kDevItemStatusMonitor, 0, 0, 0, {}, 0, 0}, // "Status monitor"
};

constexpr WORD kCallerVersion = 0x0100;
constexpr UINT kStringTreeName = 420;
constexpr UINT kStringAdvanced = 506;

// The text argument is a string id, a string pointer or a callback address, depending on the type
// that owns the entry. Style is not written and keeps the zero of the fresh block unless the
// caller sets it.
void FillParam(OPTPARAM* param, ULONG_PTR text, ULONG_PTR icon, LPARAM value) {
    param->cbSize = sizeof(OPTPARAM);
    param->pData = reinterpret_cast<LPWSTR>(text);
    param->IconID = icon;
    param->lParam = value;
}

// One row into its item and type. The entries of a built list are given.
void FillRow(const TreeRow& row, _CPSUICALLBACK callback, OPTITEM* item, OPTTYPE* type,
             OPTPARAM* params, POPTPARAM builtEntries, WORD builtCount) {
    // The block comes zero-filled from NewTreeBlock, so fields that are not set here, such as Sel
    // and UserData, start at zero.
    item->cbSize = sizeof(OPTITEM);
    item->Level = row.Level;
    item->pName = CPSUI_STRING_ID(row.Caption);
    item->DMPubID = row.DMPubID;
    // A header leaves before pOptType is set. That null pointer is what marks it as a header for
    // FindTreeItem, and its item id stays 0, which no case of the value functions matches.
    if (row.Kind == kKindHeader) {
        item->Sel = row.Icon;
        item->Flags = row.Flags;
        return;
    }
    item->UserItemID = row.ItemId;
    // OPTIF_CALLBACK asks the library to report changes of this item to the tree's callback; the
    // row's own flags are added to it.
    item->Flags = OPTIF_CALLBACK | row.Flags;
    item->pOptType = type;
    type->cbSize = sizeof(OPTTYPE);
    type->pOptParam = params;
    type->Style = row.TypeStyle;
    switch (row.Kind) {
    case kKindList:
        type->Type = TVOT_LISTBOX;
        // The number of curves is known only at run time and may exceed the three entries an item
        // has in the block, so the type is pointed at the separately allocated list and the item's
        // own Params stay unused.
        if (row.Entries[0] == kCurveEntries) {
            type->pOptParam = builtEntries;
            type->Count = builtCount;
            break;
        }
        // Here the count is the number of choices. The loop writes into the item's three Params
        // entries, so a table list may not have more than kTreeParamsPerItem strings.
        type->Count = row.EntryCount;
        for (BYTE i = 0; i < row.EntryCount; ++i) {
            FillParam(&params[i], row.Entries[i], row.Icon, 0);
        }
        break;
    case kKindNoYes:
        // No comes first, so Sel 0 means No and Sel 1 means Yes. The value functions rely on this
        // when they store flags in Sel.
        type->Type = TVOT_2STATES;
        type->Count = 2;
        FillParam(&params[0], IDS_CPSUI_NO, IDI_CPSUI_NO, 0);
        FillParam(&params[1], IDS_CPSUI_YES, IDI_CPSUI_YES, 0);
        break;
    case kKindSlider:
        // No unit text, the slider icon; the range 0..100; steps of 1.
        type->Type = TVOT_TRACKBAR;
        // For a slider the count is the number of describing entries, not of positions. In the
        // second entry the icon field carries the lower limit 0 and lParam the upper limit 100.
        type->Count = 3;
        FillParam(&params[0], 0, row.Icon, 0);
        FillParam(&params[1], 0, 0, 100);
        FillParam(&params[2], 0, 0, 1);
        break;
    case kKindPush:
        // A callback push button: its procedure is the tree's callback.
        type->Type = TVOT_PUSHBUTTON;
        type->Count = 1;
        // The function's address travels in the pointer field that holds text for other types.
        // Style has to say so, and is set after FillParam because that does not touch it.
        FillParam(&params[0], reinterpret_cast<ULONG_PTR>(callback), row.Icon, 0);
        params[0].Style = PUSHBUTTON_TYPE_CALLBACK;
        break;
    default:
        break;
    }
}

// Releases the old tree first, so a failed allocation leaves the sheet with no tree instead of an
// outdated one. The sheet owns the new block through TreeHeader; ReleaseTree can free it by that
// pointer because Header is the block's first member.
TreeBlock* NewTreeBlock(SheetData* sheet) {
    ReleaseTree(sheet);
    auto* block = static_cast<TreeBlock*>(LocalAlloc(LPTR, sizeof(TreeBlock)));
    if (block != nullptr) {
        sheet->TreeHeader = &block->Header;
    }
    return block;
}

void FillHeader(COMPROPSHEETUI* header, SheetData* sheet, BOOL permission, UINT treeName,
                _CPSUICALLBACK callback, POPTITEM items, WORD count, PDLGPAGE page) {
    header->cbSize = sizeof(COMPROPSHEETUI);
    // Without the update permission flag the library does not let the user change the settings.
    // The About flag routes that button to the tree's callback.
    header->Flags = CPSUIF_ABOUT_CALLBACK | (permission ? CPSUIF_UPDATE_PERMISSION : 0);
    header->hInstCaller = sheet->Instance;
    header->pCallerName = CPSUI_STRING_ID(kStringDriverName);
    header->pOptItemName = CPSUI_STRING_ID(treeName);
    // Gives the callback its way back from the header to the sheet, so the sheet must outlive the
    // property page.
    header->UserData = reinterpret_cast<ULONG_PTR>(sheet);
    header->pfnCallBack = callback;
    header->pOptItem = items;
    header->cOptItem = count;
    // The page is one of the library's predefined values and not an array of the driver's own
    // pages, so the count beside it is zero.
    header->pDlgPage = page;
    header->cDlgPage = 0;
    header->IconID = IDI_CPSUI_PRINTER;
    header->CallerVersion = kCallerVersion;
    header->OptItemVersion = 0;
}

// The gamma list's entries, one per curve name, into CurveChoices.
BOOL BuildCurveChoices(SheetData* sheet, DWORD* count) {
    // Both allocations are stored in the sheet at once. When a later step fails, nothing is freed
    // here; BuildDocumentTree calls ReleaseTree, which frees whatever was reached.
    sheet->CurveNames = BuildCurveNames(sheet->Printer, count);
    if (sheet->CurveNames == nullptr) {
        return FALSE;
    }
    sheet->CurveChoices = static_cast<POPTPARAM>(LocalAlloc(LPTR, *count * sizeof(OPTPARAM)));
    if (sheet->CurveChoices == nullptr) {
        return FALSE;
    }
    // The entries point at the strings in CurveNames and do not copy them, so the names must live
    // as long as the choices. ReleaseTree drops the two together.
    for (DWORD i = 0; i < *count; ++i) {
        FillParam(&sheet->CurveChoices[i], reinterpret_cast<ULONG_PTR>(sheet->CurveNames[i]),
                  kIconGenericOption, 0);
    }
    return TRUE;
}

// The position in kCardFormats is used directly as the selection of the "Image size" list, so both
// must keep the same order. A paper size that is not in the table selects entry 0.
LONG FormIndex(SHORT paperSize) {
    for (LONG i = 0; i < kCardFormatCount; ++i) {
        if (kCardFormats[i].FormId == paperSize) {
            return i;
        }
    }
    return 0;
}

void SetDocumentValues(TreeBlock* block, DEVMODEW* record, DWORD curveCount) {
    PrivateDevmode* p = PrivatePart(record);
    OPTITEM* items = block->Items;
    // Items are matched by id and not by position, so rows can be moved in the table without
    // changes here. Push buttons and headers fall to the default case and keep Sel as FillRow left
    // it.
    for (WORD i = 0; i < kDocumentTreeItems; ++i) {
        OPTITEM* item = &items[i];
        switch (item->UserItemID) {
        case kDocItemImageSize:
            item->Sel = FormIndex(record->dmPaperSize);
            break;
        case kDocItemRotate180:
            // One item stands for both sides of the card: it shows Yes as soon as either side is
            // rotated.
            item->Sel = (p->Rotate180 != 0 || p->Rotate180Back != 0) ? 1 : 0;
            break;
        case kDocItemSecureRotate:
            item->Sel = static_cast<LONG>(p->OvercoatOptions[0].SecureRotate180);
            break;
        case kDocItemPowerColour:
        case kDocItemPowerResin:
        case kDocItemPowerOvercoat: {
            // Picks the byte of the record that belongs to this slider. Its address is kept in
            // UserData, so it stays valid only as long as the record itself; a tree built on
            // another record needs new addresses.
            BYTE* bound = item->UserItemID == kDocItemPowerColour  ? &p->HeadPowerColour
                          : item->UserItemID == kDocItemPowerResin ? &p->HeadPowerResin
                                                                   : &p->HeadPowerOvercoat;
            item->UserData = reinterpret_cast<ULONG_PTR>(bound);
            item->Sel = *bound;
            break;
        }
        case kDocItemGamma:
            if (p->GammaCurve > curveCount) {
                p->GammaCurve = 1;
            }
            item->Sel = p->GammaCurve;
            break;
        case kDocItemColourMatching:
            // Only the one bit is tested; the other bits of ColourFlags do not affect the
            // selection. The extra button lies in the same block as the item and is freed with it.
            item->Sel = (p->ColourFlags & kColourMatching) ? 1 : 0;
            item->pExtPush = &block->ExtPush;
            break;
        default:
            break;
        }
    }
    // The extended push button of "Color matching": "Advanced", callback
    // type, no icon.
    block->ExtPush.cbSize = sizeof(EXTPUSH);
    block->ExtPush.pTitle = CPSUI_STRING_ID(kStringAdvanced);
}

void SetDeviceValues(TreeBlock* block, DEVMODEW* record, BOOL monitor) {
    PrivateDevmode* p = PrivatePart(record);
    for (WORD i = 0; i < kDeviceTreeItems; ++i) {
        OPTITEM* item = &block->Items[i];
        switch (item->UserItemID) {
        case kDevItemModel:
            // The model list has a single entry, so 0 is its one possible selection. The real
            // model information is reached through UserData.
            item->Sel = 0;
            item->UserData = reinterpret_cast<ULONG_PTR>(&p->ModelFlags);
            break;
        case kDevItemFeeding:
            item->UserData = reinterpret_cast<ULONG_PTR>(&p->FeedFlags);
            // Exactly 1 selects the second entry (string 519). Other values, for example 0 or 2,
            // show the first (string 518).
            item->Sel = p->FeedFlags == 1 ? 1 : 0;
            break;
        case kDevItemHeadPosition:
            item->Sel = p->HeadPositionAdjust;
            break;
        case kDevItemImageStart:
            item->Sel = p->ImageStartAdjust;
            break;
        case kDevItemImageEnd:
            item->Sel = p->ImageEndAdjust;
            break;
        case kDevItemEncodeOnly:
            item->Sel = static_cast<LONG>(p->EncodeOnly);
            break;
        case kDevItemMagVerify:
            item->Sel = static_cast<LONG>(p->MagVerify);
            break;
        case kDevItemStatusMonitor:
            // The item is hidden, not left out, so the item count and the indices stay the same
            // with or without a monitor. Both branches set the flag explicitly, whatever it was
            // before.
            if (monitor) {
                item->Flags &= ~static_cast<DWORD>(OPTIF_HIDE);
            } else {
                item->Flags |= OPTIF_HIDE;
            }
            break;
        default:
            break;
        }
    }
}

} // namespace

// Clearing each pointer after its release keeps a second call from freeing the same memory again,
// which matters because NewTreeBlock calls this before every build. Afterwards item pointers taken
// from the old tree are invalid.
void ReleaseTree(SheetData* sheet) {
    LocalFree(sheet->TreeHeader);
    sheet->TreeHeader = nullptr;
    LocalFree(sheet->CurveChoices);
    sheet->CurveChoices = nullptr;
    FreeCurveNames(sheet->CurveNames);
    sheet->CurveNames = nullptr;
}

// Headers have no type and are passed over, so asking for id 0 returns NULL and not the first
// header. A null item array also gives NULL.
POPTITEM FindTreeItem(POPTITEM items, WORD count, BYTE itemId) {
    for (WORD i = 0; items != nullptr && i < count; ++i) {
        if (items[i].pOptType != nullptr && items[i].UserItemID == itemId) {
            return &items[i];
        }
    }
    return nullptr;
}

BOOL BuildDocumentTree(SheetData* sheet, HINSTANCE instance) {
    // Must be set before FillHeader, which copies it into the header as the caller's instance.
    sheet->Instance = instance;
    TreeBlock* block = NewTreeBlock(sheet);
    if (block == nullptr) {
        return FALSE;
    }
    DWORD curveCount = 0;
    // By now the block hangs on the sheet, and the names may too. ReleaseTree removes both, so the
    // caller finds cleared pointers.
    if (!BuildCurveChoices(sheet, &curveCount)) {
        ReleaseTree(sheet);
        return FALSE;
    }
    for (WORD i = 0; i < kDocumentTreeItems; ++i) {
        FillRow(kDocumentTree[i], DocumentTreeCallback, &block->Items[i], &block->Types[i],
                block->Params[i], sheet->CurveChoices, static_cast<WORD>(curveCount));
    }
    FillHeader(&block->Header, sheet, sheet->Permission, kStringTreeName, DocumentTreeCallback,
               block->Items, kDocumentTreeItems, CPSUI_PDLGPAGE_ADVDOCPROP);
    // Needs the item ids that FillRow has written, so it cannot move above the loop. The enabling
    // rules in the next call then run on items that already have their selections.
    SetDocumentValues(block, sheet->CurrentDevmode, curveCount);
    RefreshDocumentItems(sheet, block->Items, kDocumentTreeItems);
    return TRUE;
}

// Unlike BuildDocumentTree this does not set sheet->Instance, although FillHeader reads it, so the
// caller must have filled it in beforehand.
BOOL BuildDeviceTree(SheetData* sheet, BOOL permission) {
    TreeBlock* block = NewTreeBlock(sheet);
    if (block == nullptr) {
        return FALSE;
    }
    for (WORD i = 0; i < kDeviceTreeItems; ++i) {
        // No row of the device table asks for a built list, so there are no entries to pass.
        FillRow(kDeviceTree[i], DeviceTreeCallback, &block->Items[i], &block->Types[i],
                block->Params[i], nullptr, 0);
    }
    FillHeader(&block->Header, sheet, permission, kStringDriverName, DeviceTreeCallback,
               block->Items, kDeviceTreeItems, CPSUI_PDLGPAGE_PRINTERPROP);
    // The monitor is looked for once per build, by the name in SheetDevmode, while the values
    // shown come from CurrentDevmode.
    const BOOL monitor = FindStatusMonitor(sheet->SheetDevmode->dmDeviceName) != nullptr;
    SetDeviceValues(block, sheet->CurrentDevmode, monitor);
    LimitKkkLevel(sheet);
    return TRUE;
}
