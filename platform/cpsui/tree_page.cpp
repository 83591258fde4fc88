// The library's tree page: the caller's OPTITEM array as rows of standard
// controls. A header is a caption; a list or No/Yes item a caption and a
// radio button per entry; a track bar a caption and a track bar with the
// item's range; a push button a button; an extended push button a second
// button beside its item. Level-1 items are indented under their header.
//
// Every change goes to the item (Sel, with the old value in the
// callback's OldSel) and then to the caller's callback when the item has
// OPTIF_CALLBACK; the callback's answer says which items to read again.
// Hidden items (OPTIF_HIDE, or inside a hidden header) have no row on
// screen; disabled ones are grey; without CPSUIF_UPDATE_PERMISSION every
// item is grey and nothing is applied.
#include "platform/cpsui/cpsui.h"
#include "platform/cpsui/sheet.h"
#include "platform/user/host.h"

#include <algorithm>

namespace zephra::cpsui {

namespace {

// Each item owns kTreeItemStride control ids. Slot 0 is the caption and kTreeExtPushSlot the
// extended push button, which leaves two fewer for entries.
constexpr int kMaxEntries = kTreeItemStride - 2;

// Null until WM_INITDIALOG has stored the view; TreePageProc turns away the messages that come
// before that.
TreeView* ViewOf(HWND window) {
    return reinterpret_cast<TreeView*>(GetWindowLongPtrW(window, DWLP_USER));
}

COMPROPSHEETUI* HeaderOf(const TreeView* view) {
    return view->Owner->Header;
}

OPTITEM* ItemOf(const TreeView* view, size_t index) {
    return &HeaderOf(view)->pOptItem[index];
}

bool IsChoiceType(BYTE type) {
    return type == TVOT_2STATES || type == TVOT_3STATES || type == TVOT_LISTBOX ||
           type == TVOT_COMBOBOX;
}

bool IsRangeType(BYTE type) {
    return type == TVOT_TRACKBAR || type == TVOT_SCROLLBAR || type == TVOT_UDARROW;
}

// The walk back looks for the first item on a lower level and asks the same of it. With levels 0,
// 1, 1 the third item passes the second and is hidden when the first is. The level falls with each
// call, so the recursion ends at level 0.
bool ItemHidden(const TreeView* view, size_t index) {
    const OPTITEM* item = ItemOf(view, index);
    if (item->Flags & OPTIF_HIDE) {
        return true;
    }
    // Inside a hidden header: the nearest item before it on a lower level.
    for (size_t j = index; item->Level > 0 && j-- > 0;) {
        const OPTITEM* parent = ItemOf(view, j);
        if (parent->Level < item->Level) {
            return ItemHidden(view, j);
        }
    }
    return false;
}

// Grey comes from three places: the page without update permission, the item's own flag and the
// flag of its type. An item without a type has only the first two.
bool ItemEnabled(const TreeView* view, const OPTITEM* item) {
    if (view->ReadOnly || (item->Flags & OPTIF_DISABLED)) {
        return false;
    }
    return item->pOptType == nullptr || (item->pOptType->Flags & OPTTF_TYPE_DISABLED) == 0;
}

HWND MakeControl(TreeView* view, LPCWSTR className, const std::u16string& text, DWORD style,
                 int id) {
    // The size is a placeholder, as Layout places every control it shows.
    HWND control = CreateWindowExW(
        0, className, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, view->Window,
        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), LibraryInstance(), nullptr);
    if (control != nullptr) {
        // A control made by hand does not take over the dialog's font as one from the template
        // does.
        SendMessageW(control, WM_SETFONT, SendMessageW(view->Window, WM_GETFONT, 0, 0), FALSE);
    }
    return control;
}

void BuildRow(TreeView* view, size_t index) {
    const OPTITEM* item = ItemOf(view, index);
    const HINSTANCE caller = HeaderOf(view)->hInstCaller;
    const std::u16string name = ResolveText(caller, item->pName);
    // Ids count up from the caption: base is slot 0 and entry k is base + 1 + k, which Command
    // turns back into k.
    const int base = TreeItemControlId(index, 0);
    TreeRow& row = view->Rows[index];
    const OPTTYPE* type = item->pOptType;
    // A push button carries the item's name itself and gets no caption.
    if (type == nullptr || type->Type != TVOT_PUSHBUTTON) {
        row.Caption = MakeControl(view, WC_STATICW, name, SS_LEFT, base);
    }
    if (type == nullptr) {
        return;
    }
    if (IsChoiceType(type->Type)) {
        // Entries past kMaxEntries get no button, since their ids would run beyond the item's
        // slots.
        const int count = std::min<int>(type->Count, kMaxEntries);
        for (int k = 0; k < count; ++k) {
            const std::u16string text = ResolveText(caller, type->pOptParam[k].pData);
            // BS_RADIOBUTTON does not check itself when clicked: the mark moves only when
            // RefreshRow copies Sel, so a refused choice leaves it where it was. WS_GROUP on the
            // first entry starts a new group for the item.
            const DWORD style = BS_RADIOBUTTON | WS_TABSTOP | (k == 0 ? WS_GROUP : 0);
            row.Values.push_back(MakeControl(view, WC_BUTTONW, text, style, base + 1 + k));
        }
    } else if (IsRangeType(type->Type)) {
        // Scroll bar and up-down items are shown as a track bar too. Its range and position come
        // from RefreshRow.
        row.Values.push_back(
            MakeControl(view, TRACKBAR_CLASSW, u"", TBS_HORZ | TBS_NOTICKS | WS_TABSTOP, base + 1));
        row.Value = MakeControl(view, WC_STATICW, u"", SS_LEFT, base + 2);
    } else if (type->Type == TVOT_PUSHBUTTON) {
        row.Values.push_back(
            MakeControl(view, WC_BUTTONW, name + u"...", BS_PUSHBUTTON | WS_TABSTOP, base + 1));
    }
    // The button is made only when both the flag and the pointer are there; ExtPush counts on that
    // when it reads pExtPush.
    if ((item->Flags & OPTIF_EXT_IS_EXTPUSH) && item->pExtPush != nullptr) {
        const std::u16string title = ResolveText(caller, item->pExtPush->pTitle);
        row.Ext = MakeControl(view, WC_BUTTONW, title + u"...", BS_PUSHBUTTON | WS_TABSTOP,
                              TreeItemControlId(index, kTreeExtPushSlot));
    }
}

// Values and states of one item into its controls.
void RefreshRow(TreeView* view, size_t index) {
    const OPTITEM* item = ItemOf(view, index);
    TreeRow& row = view->Rows[index];
    const bool enabled = ItemEnabled(view, item);
    if (row.Caption != nullptr) {
        // The caption follows the item's own flag alone, so on a page without update permission
        // the names are not greyed along with the values.
        EnableWindow(row.Caption, (item->Flags & OPTIF_DISABLED) == 0);
    }
    const OPTTYPE* type = item->pOptType;
    if (type == nullptr) {
        return;
    }
    if (IsChoiceType(type->Type)) {
        for (size_t k = 0; k < row.Values.size(); ++k) {
            // BuildRow made the buttons in entry order, so button k belongs to pOptParam[k]. A Sel
            // that matches no button leaves all of them unchecked.
            const OPTPARAM& param = type->pOptParam[k];
            SendMessageW(row.Values[k], BM_SETCHECK,
                         item->Sel == static_cast<LONG>(k) ? BST_CHECKED : BST_UNCHECKED, 0);
            EnableWindow(row.Values[k], enabled && (param.Flags & OPTPF_DISABLED) == 0);
        }
    } else if (IsRangeType(type->Type) && !row.Values.empty()) {
        // The second parameter holds the range: low in IconID, high in lParam.
        const OPTPARAM& range = type->pOptParam[1];
        // TBM_SETRANGE takes both ends in one value, low in the lower 16 bits and high in the
        // upper: a range of 1 to 100 is sent as 0x00640001.
        const auto low = static_cast<LONG>(range.IconID);
        const auto high = static_cast<LONG>(range.lParam);
        SendMessageW(row.Values[0], TBM_SETRANGE, TRUE,
                     static_cast<LPARAM>((low & 0xFFFF) | ((high & 0xFFFF) << 16)));
        // The position comes after the range, because a track bar holds a position within the
        // range it has at that moment.
        SendMessageW(row.Values[0], TBM_SETPOS, TRUE, item->Sel);
        EnableWindow(row.Values[0], enabled);
        const std::string number = std::to_string(item->Sel);
        SetWindowTextW(row.Value, std::u16string(number.begin(), number.end()).c_str());
    } else if (!row.Values.empty()) {
        EnableWindow(row.Values[0], enabled);
    }
    if (row.Ext != nullptr) {
        EnableWindow(row.Ext, enabled && (item->Flags & OPTIF_EXT_DISABLED) == 0);
    }
}

RECT Scaled(HWND window, int x, int y, int w, int h) {
    RECT r{x, y, x + w, y + h};
    // Dialog units depend on the dialog's font, so the window must be the page itself.
    MapDialogRect(window, &r);
    return r;
}

void Place(HWND window, HWND control, int x, int y, int w, int h, bool show) {
    // Rows lack some controls, such as the caption of a push button, and Layout passes them on
    // without a test.
    if (control == nullptr) {
        return;
    }
    if (!show) {
        ShowWindow(control, SW_HIDE);
        return;
    }
    const RECT r = Scaled(window, x, y, w, h);
    // Moved without repainting; Act invalidates the whole page once its layout is done.
    MoveWindow(control, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
    ShowWindow(control, SW_SHOW);
}

// Rows top to bottom in dialog units, hidden ones left out; the page grows
// to hold them.
void Layout(TreeView* view) {
    HWND window = view->Window;
    constexpr int kValueColumn = 126;
    int y = 6;
    for (size_t i = 0; i < view->Rows.size(); ++i) {
        const OPTITEM* item = ItemOf(view, i);
        TreeRow& row = view->Rows[i];
        const bool show = !ItemHidden(view, i);
        // Dialog units: a level-0 row starts at 6, a level-1 row at 16.
        const int indent = 6 + 10 * item->Level;
        const OPTTYPE* type = item->pOptType;
        int height = 12;
        if (type != nullptr && IsChoiceType(type->Type)) {
            int shown = 0;
            for (size_t k = 0; k < row.Values.size(); ++k) {
                // Only shown entries take a line, so a hidden one leaves no gap: with entry 1 of
                // three hidden, entry 2 stands at y + 11.
                const bool entryShown = show && (type->pOptParam[k].Flags & OPTPF_HIDE) == 0;
                Place(window, row.Values[k], kValueColumn, y + 11 * shown, 124, 10, entryShown);
                shown += entryShown ? 1 : 0;
            }
            // Three shown entries need 34 units; with one or none the row keeps the 12 of a plain
            // caption.
            height = std::max(height, 11 * shown + 1);
        } else if (type != nullptr && IsRangeType(type->Type) && !row.Values.empty()) {
            Place(window, row.Values[0], kValueColumn, y, 96, 14, show);
            Place(window, row.Value, kValueColumn + 100, y + 3, 24, 9, show);
            height = 16;
        } else if (type != nullptr && !row.Values.empty()) {
            Place(window, row.Values[0], indent, y, 150, 14, show);
            height = 16;
        }
        if (row.Ext != nullptr) {
            // The extended button goes below the values in the value column and makes the row 16
            // units higher while it is shown.
            const bool extShown = show && (item->Flags & OPTIF_EXT_HIDE) == 0;
            Place(window, row.Ext, kValueColumn, y + height, 60, 14, extShown);
            height += extShown ? 16 : 0;
        }
        // A long caption wraps onto the lines its row has.
        Place(window, row.Caption, indent, y + 1, kValueColumn - indent - 4,
              std::max(9, height - 2), show);
        // A hidden row takes no height, so the rows after it move up.
        y += show ? height : 0;
    }
    const bool about = (HeaderOf(view)->Flags & CPSUIF_ABOUT_CALLBACK) != 0;
    Place(window, GetDlgItem(window, kTreeAboutButton), 6, y + 4, 60, 14, about);
    // The page is at least 257 by 203 units and grows once the rows end below 179. The 24 units
    // cover the gap above the About button, its height and a margin.
    const RECT size = Scaled(window, 0, 0, 257, std::max(203, y + 24));
    SetWindowPos(window, nullptr, 0, 0, size.right, size.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LONG Callback(TreeView* view, WORD reason, OPTITEM* item, LONG oldSel, _CPSUICALLBACK callback) {
    COMPROPSHEETUI* header = HeaderOf(view);
    // A push button may bring its own callback; otherwise the sheet's is used. With neither, the
    // answer is the one that asks for nothing, so callers need no test of their own.
    if (callback == nullptr) {
        callback = header->pfnCallBack;
    }
    if (callback == nullptr) {
        return CPSUICB_ACTION_NONE;
    }
    CPSUICBPARAM param{};
    param.cbSize = sizeof param;
    param.Reason = reason;
    param.hDlg = view->Window;
    // The callback gets the whole item array and may change any item, which is why Act goes over
    // all of them and not just the current one.
    param.pOptItem = header->pOptItem;
    param.cOptItem = header->cOptItem;
    param.Flags = header->Flags;
    // Null for the About and apply reasons, which concern no single item.
    param.pCurItem = item;
    param.OldSel = oldSel;
    param.UserData = header->UserData;
    return callback(&param);
}

// What the callback asked for, and the row that changed.
void Act(TreeView* view, LONG action, size_t changed) {
    const WORD count = HeaderOf(view)->cOptItem;
    for (size_t i = 0; i < count; ++i) {
        OPTITEM* item = ItemOf(view, i);
        const bool flagged = (item->Flags & OPTIF_CHANGED) != 0;
        // The changed row is read again whatever the answer; an index beyond the items, as
        // ApplyTreePage passes, stands for no such row.
        if (action == CPSUICB_ACTION_REINIT_ITEMS ||
            (action == CPSUICB_ACTION_OPTIF_CHANGED && flagged) || i == changed) {
            RefreshRow(view, i);
        }
        // The marks are cleared once they have been acted on, or the next such answer would read
        // the same items again. With other answers they stay.
        if (action == CPSUICB_ACTION_REINIT_ITEMS || action == CPSUICB_ACTION_OPTIF_CHANGED) {
            item->Flags &= ~static_cast<DWORD>(OPTIF_CHANGED);
        }
    }
    // Needed even when no value changed, since the callback may have hidden or shown items.
    Layout(view);
    InvalidateRect(view->Window, nullptr, TRUE);
}

void Changed(TreeView* view) {
    // CreateTreePage makes the page a child of the frame, so the parent is the window to tell;
    // wParam names the page that changed.
    SendMessageW(GetParent(view->Window), PSM_CHANGED, reinterpret_cast<WPARAM>(view->Window), 0);
}

void Choose(TreeView* view, size_t index, LONG value) {
    OPTITEM* item = ItemOf(view, index);
    // A choice that is refused or changes nothing still refreshes the row, because a track bar has
    // already moved its thumb and must go back to Sel. The test for an equal value also stops
    // repeated scroll messages at one position from calling the callback again.
    if (!ItemEnabled(view, item) || ItemHidden(view, index) || item->Sel == value) {
        RefreshRow(view, index);
        return;
    }
    // Kept before Sel is overwritten, for the callback's OldSel.
    const LONG old = item->Sel;
    item->Sel = value;
    // The controls show the new value before the callback runs. Act reads the row again
    // afterwards, as the callback may set Sel itself.
    RefreshRow(view, index);
    if (item->Flags & OPTIF_CALLBACK) {
        Act(view, Callback(view, CPSUICB_REASON_SEL_CHANGED, item, old, nullptr), index);
    }
    // Reported with or without a callback: the item has changed either way.
    Changed(view);
}

void Push(TreeView* view, size_t index) {
    OPTITEM* item = ItemOf(view, index);
    if (!ItemEnabled(view, item) || ItemHidden(view, index)) {
        return;
    }
    const OPTPARAM& param = item->pOptType->pOptParam[0];
    // Other styles of push button do nothing. For this one the first parameter's pData is the
    // function to call, and a null there falls back to the sheet's callback.
    if (param.Style != PUSHBUTTON_TYPE_CALLBACK) {
        return;
    }
    auto callback = reinterpret_cast<_CPSUICALLBACK>(param.pData);
    Act(view, Callback(view, CPSUICB_REASON_PUSHBUTTON, item, item->Sel, callback), index);
    Changed(view);
}

void ExtPush(TreeView* view, size_t index) {
    OPTITEM* item = ItemOf(view, index);
    if (!ItemEnabled(view, item) || ItemHidden(view, index) ||
        (item->Flags & (OPTIF_EXT_DISABLED | OPTIF_EXT_HIDE))) {
        return;
    }
    const EXTPUSH* ext = item->pExtPush;
    // With this flag the caller's own dialog runs modally over the page, from a template in the
    // caller's module. No callback follows, no row is read again and no change is reported.
    if (ext->Flags & EPF_PUSH_TYPE_DLGPROC) {
        if (ext->DlgProc != nullptr) {
            DialogBoxParamW(HeaderOf(view)->hInstCaller, MAKEINTRESOURCEW(ext->DlgTemplateID),
                            view->Window, ext->DlgProc, 0);
        }
        return;
    }
    Act(view, Callback(view, CPSUICB_REASON_EXTPUSH, item, item->Sel, nullptr), index);
    Changed(view);
}

INT_PTR Command(TreeView* view, int id) {
    // Tested before the id is decoded, as this button belongs to no item. The callback's answer is
    // not used.
    if (id == kTreeAboutButton) {
        Callback(view, CPSUICB_REASON_ABOUT, nullptr, 0, nullptr);
        return TRUE;
    }
    size_t index = 0;
    int slot = 0;
    if (!DecodeTreeControlId(id, &index, &slot) || index >= view->Rows.size()) {
        return FALSE;
    }
    const OPTTYPE* type = ItemOf(view, index)->pOptType;
    // An item without a type got nothing but a caption from BuildRow, so there is nothing to
    // press.
    if (type == nullptr) {
        return FALSE;
    }
    // Comes before the tests of the type, because an item of any type, a push button too, can have
    // an extended button beside it.
    if (slot == kTreeExtPushSlot) {
        ExtPush(view, index);
    } else if (type->Type == TVOT_PUSHBUTTON) {
        Push(view, index);
    } else if (IsChoiceType(type->Type) && slot >= 1) {
        // Slot 1 is entry 0. Slot 0, the caption, chooses nothing.
        Choose(view, index, slot - 1);
    }
    return TRUE;
}

// Every control of a row names its item, for the screens that show items.
void TagRow(TreeView* view, size_t index) {
    const TreeRow& row = view->Rows[index];
    // Stored one higher than the id: GetPropW answers null for a missing property, so item id 0
    // must not be stored as null.
    HANDLE tag =
        reinterpret_cast<HANDLE>(static_cast<INT_PTR>(ItemOf(view, index)->UserItemID) + 1);
    std::vector<HWND> controls = row.Values;
    controls.push_back(row.Caption);
    controls.push_back(row.Value);
    controls.push_back(row.Ext);
    for (HWND control : controls) {
        if (control != nullptr) {
            SetPropW(control, user::kItemIdProperty, tag);
        }
    }
}

INT_PTR CALLBACK TreePageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* page = reinterpret_cast<Page*>(lParam);
        TreeView* view = page->Tree.get();
        view->Window = window;
        SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(view));
        SetPropW(window, kTreeViewProperty, view);
        const WORD count = page->Header->cOptItem;
        // Sized before any row is built, as BuildRow fills its row in place and the handlers check
        // decoded indexes against this size.
        view->Rows.resize(count);
        for (size_t i = 0; i < count; ++i) {
            // The order matters: tagging and refreshing work on the controls BuildRow has just
            // made.
            BuildRow(view, i);
            TagRow(view, i);
            RefreshRow(view, i);
        }
        for (size_t i = 0; i < count; ++i) {
            // Every item has just been read, so marks the caller left set are out of date and
            // would cause needless refreshes later.
            ItemOf(view, i)->Flags &= ~static_cast<DWORD>(OPTIF_CHANGED);
        }
        Layout(view);
        return TRUE;
    }
    TreeView* view = ViewOf(window);
    if (view == nullptr) {
        return FALSE;
    }
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) != BN_CLICKED) {
            return FALSE;
        }
        return Command(view, LOWORD(wParam));
    case WM_HSCROLL: {
        size_t index = 0;
        int slot = 0;
        // A null lParam means a scroll bar of the window itself, not a control.
        if (lParam == 0 ||
            !DecodeTreeControlId(GetDlgCtrlID(reinterpret_cast<HWND>(lParam)), &index, &slot) ||
            index >= view->Rows.size()) {
            return FALSE;
        }
        // The position is asked of the control, since wParam carries one only for the thumb codes.
        // Each new position during a drag passes through Choose, and so reaches the callback of an
        // item that has one.
        const auto position =
            static_cast<LONG>(SendMessageW(reinterpret_cast<HWND>(lParam), TBM_GETPOS, 0, 0));
        Choose(view, index, position);
        return TRUE;
    }
    case WM_DESTROY:
        // Properties have to be taken off a window before it is gone. The view itself belongs to
        // the Page and is not freed here.
        RemovePropW(window, kTreeViewProperty);
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace

HWND CreateTreePage(Page* page, HWND frame) {
    // The view must be complete before the dialog is created, because WM_INITDIALOG arrives inside
    // CreateDialogParamW and already uses Owner and ReadOnly. The window keeps only a plain
    // pointer to it.
    page->Tree = std::make_unique<TreeView>();
    page->Tree->Owner = page;
    page->Tree->ReadOnly = (page->Header->Flags & CPSUIF_UPDATE_PERMISSION) == 0;
    return CreateDialogParamW(LibraryInstance(), MAKEINTRESOURCEW(kTreePageTemplate), frame,
                              TreePageProc, reinterpret_cast<LPARAM>(page));
}

bool ApplyTreePage(Page* page) {
    TreeView* view = page->Tree.get();
    // A page that was never created or may not be changed has nothing to apply. It counts as
    // applied without a call to the callback.
    if (view == nullptr || view->ReadOnly) {
        return true;
    }
    const LONG action = Callback(view, CPSUICB_REASON_APPLYNOW, nullptr, 0, nullptr);
    // The one answer that keeps the frame from going on; others count as applied.
    if (action == CPSUICB_ACTION_NO_APPLY_EXIT) {
        return false;
    }
    if (action == CPSUICB_ACTION_OPTIF_CHANGED || action == CPSUICB_ACTION_REINIT_ITEMS) {
        // No item has this index, so only the rows the callback asked for are read again.
        Act(view, action, static_cast<size_t>(-1));
    }
    return true;
}

} // namespace zephra::cpsui
