// The host side of the common property sheet library: what scripted
// sessions, the browser front and tests use to find the open property
// sheet frames, their pages and the controls that stand for a tree item,
// and to read a tree's items as the user sees them. Module code never sees
// this file; it calls the declarations in win_cpsui.h.
//
// Call these on the thread of the sheet's window, or while that thread
// waits for input (the window system's host API runs observers so).
#pragma once

#include "win_cpsui.h"
#include "win_user.h"

#include <cstddef>
#include <string>
#include <vector>

namespace zephra::cpsui {

// Control ids inside a tree page: each item has kTreeItemStride ids from
// kTreeItemBase + index * kTreeItemStride: its caption (slot 0), its
// entries or value control (slots 1 on), its extended push button.
constexpr int kTreeItemBase = 0x4000;
constexpr int kTreeItemStride = 0x40;
constexpr int kTreeExtPushSlot = kTreeItemStride - 1;
constexpr int kTreeAboutButton = 0x3210;
// The most items a tree page can give ids to; a longer tree is refused.
constexpr size_t kMaxTreeItems = (0x10000 - kTreeItemBase) / kTreeItemStride;
// The frame's tabs: a radio button per page, page i at kFrameTabBase + i,
// checked for the page shown. Its buttons are IDOK, IDCANCEL, IDD_APPLYNOW.
constexpr int kFrameTabBase = 0x3100;
constexpr int kFrameMaxPages = 0x40;

constexpr int TreeItemControlId(size_t index, int slot) {
    return kTreeItemBase + static_cast<int>(index) * kTreeItemStride + slot;
}
bool DecodeTreeControlId(int id, size_t* index, int* slot);

// The frames open now, in the order they opened (a nested sheet after the
// page that opened it).
std::vector<HWND> OpenFrames();
void MarkFrame(HWND frame);
void UnmarkFrame(HWND frame);

// Pages of a frame, in tab order, and the one shown.
std::vector<HWND> FramePages(HWND frame);
int CurrentPageIndex(HWND frame);
// The tree page's caller header, or NULL for a dialog page.
const COMPROPSHEETUI* TreeHeaderOf(HWND page);

// One item of a tree as the user sees it.
struct TreeItemState {
    size_t Index = 0;
    int ItemId = -1; // UserItemID; -1 for a header
    std::u16string Caption;
    int Type = -1; // TVOT_*; -1 for a header
    LONG Sel = 0;
    bool Hidden = false;
    bool Disabled = false; // its value cannot be changed (greyed, or the tree is read-only)
    std::vector<std::u16string> Entries;
    LONG Low = 0, High = 0; // a track bar's range
    bool HasExtPush = false;
    bool ExtPushEnabled = false;
};
std::vector<TreeItemState> TreeItems(HWND page);

// The control a user acts on for a tree action on the item with this item
// id in the frame's current page: the entry's radio button (choose, by
// index or entry text), the track bar (choose, with *position), the push
// button or the extended push button. NULL with a reason when the item or
// entry does not exist, is hidden or cannot be used.
enum class TreeAction { Choose, Push, ExtPush };
HWND TreeActionTarget(HWND frame, TreeAction action, int itemId, const std::string& value,
                      LONG* position, std::string* error);
// The About button of the frame's current page, or NULL.
HWND TreeAboutButton(HWND frame, std::string* error);

} // namespace zephra::cpsui
