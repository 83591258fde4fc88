// The two option trees the property sheet library draws: the document tree
// of the Advanced Options window and the printer's device tree, built from
// const tables into each sheet's own block, their callbacks, the enabling
// rules, and the copy of the settings every dialog the trees open edits.
#pragma once

#include "common/devmode.h"
#include "ui/entry/sheet_data.h"
#include "ui/settings/dialog_settings.h"
#include "win_cpsui.h"
#include "win_types.h"

constexpr WORD kDocumentTreeItems = 13;
constexpr WORD kDeviceTreeItems = 10;

// A tree as one local block: the header first (SheetData's TreeHeader is
// the block's address and frees it), then the items and what they point at.
// The entries of a list with more than kTreeParamsPerItem entries (the
// gamma curves) live in SheetData's CurveChoices.
constexpr int kTreeParamsPerItem = 3;
struct TreeBlock {
    COMPROPSHEETUI Header;
    OPTITEM Items[kDocumentTreeItems];
    OPTTYPE Types[kDocumentTreeItems];
    OPTPARAM Params[kDocumentTreeItems][kTreeParamsPerItem];
    EXTPUSH ExtPush;
};

// Item ids (OPTITEM UserItemID) of the document tree.
constexpr BYTE kDocItemRotate180 = 1;
constexpr BYTE kDocItemSecureRotate = 2;
constexpr BYTE kDocItemResinBlack = 3;
constexpr BYTE kDocItemOvercoat = 4;
constexpr BYTE kDocItemPowerColour = 5;
constexpr BYTE kDocItemPowerResin = 6;
constexpr BYTE kDocItemPowerOvercoat = 7;
constexpr BYTE kDocItemGamma = 8;
constexpr BYTE kDocItemColourMatching = 9;
constexpr BYTE kDocItemRgbAdjust = 10;
constexpr BYTE kDocItemImageSize = 11;
// Item ids of the device tree.
constexpr BYTE kDevItemModel = 1;
constexpr BYTE kDevItemHeadPosition = 2;
constexpr BYTE kDevItemImageStart = 3;
constexpr BYTE kDevItemImageEnd = 4;
constexpr BYTE kDevItemEncodeOnly = 5;
constexpr BYTE kDevItemMagVerify = 6;
constexpr BYTE kDevItemFeeding = 7;
constexpr BYTE kDevItemStatusMonitor = 8;

// Fills the document tree and its header into a new TreeHeader block from
// CurrentDevmode (a tree built before is released first). 0 when the block
// or the curve choices cannot be allocated; nothing is left behind then.
BOOL BuildDocumentTree(SheetData* sheet, HINSTANCE instance);
// The device tree's items and header, likewise; permission comes from the
// caller's header flags.
BOOL BuildDeviceTree(SheetData* sheet, BOOL permission);
// Frees the tree block and the gamma list of the sheet and clears them.
void ReleaseTree(SheetData* sheet);

LONG CALLBACK DocumentTreeCallback(PCPSUICBPARAM param);
LONG CALLBACK DeviceTreeCallback(PCPSUICBPARAM param);

// Enabling rules of the document tree; returns CPSUICB_ACTION_OPTIF_CHANGED.
LONG RefreshDocumentItems(SheetData* sheet, POPTITEM items, WORD count);
void LimitKkkLevel(SheetData* sheet);

void FillDialogSettings(DialogSettings* settings, const DEVMODEW* record, SheetData* sheet);
void StoreDialogSettings(const DialogSettings* settings, DEVMODEW* record, SheetData* sheet);

// The sheet function of the Advanced Options window (lParamInit = SheetData).
LONG CALLBACK AdvancedOptionsSheet(PPROPSHEETUI_INFO info, LPARAM lParam);
// Copies source's public part (the smaller dmSize) and private part (the
// smaller of its dmDriverExtra and 456) into destination. Returns 1.
LONG CopyDevmodeInto(DEVMODEW* destination, const DEVMODEW* source);

// The item of a tree with this item id, or NULL.
POPTITEM FindTreeItem(POPTITEM items, WORD count, BYTE itemId);
