// The host side of the library: the open frames, their pages, and the
// tree items as a user sees and reaches them.
#include "platform/base/text.h"
#include "platform/cpsui/cpsui.h"
#include "platform/cpsui/sheet.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace zephra::cpsui {

namespace {

// Keeps the list of open frames and lets outside code look into them. A lookup goes from the frame
// window to its Sheet, to the current page's window, to the TreeView kept there as a window
// property, and then pairs the view's rows with the caller's items by index. The queries change
// nothing in the tree; TreeActionTarget only returns the control to act on. This mutex guards the
// list and not the sheets or trees, which is why calls belong on the sheet window's thread.
std::mutex g_framesMutex;
// Callers hold g_framesMutex for as long as they use the reference.
std::vector<HWND>& Frames() {
    static std::vector<HWND> frames;
    return frames;
}

// The list is searched before the window is read, because in a foreign window DWLP_USER could hold
// anything. InitFrame fills the slot before it calls MarkFrame, so a listed frame has its Sheet.
Sheet* SheetOfFrame(HWND frame) {
    {
        std::lock_guard lock(g_framesMutex);
        const auto& frames = Frames();
        if (std::find(frames.begin(), frames.end(), frame) == frames.end()) {
            return nullptr;
        }
    }
    return reinterpret_cast<Sheet*>(GetWindowLongPtrW(frame, DWLP_USER));
}

TreeView* TreeOf(HWND page) {
    return page != nullptr ? static_cast<TreeView*>(GetPropW(page, kTreeViewProperty)) : nullptr;
}

// These types have one control per entry: row.Values[k] stands for pOptParam[k].
bool IsChoice(int type) {
    return type == TVOT_2STATES || type == TVOT_3STATES || type == TVOT_LISTBOX ||
           type == TVOT_COMBOBOX;
}
bool IsRange(int type) {
    return type == TVOT_TRACKBAR || type == TVOT_SCROLLBAR || type == TVOT_UDARROW;
}

// The whole text must be a decimal number: "12" gives 12, while "12a" and the empty text are
// refused and leave *value untouched.
bool ParseNumber(const std::string& text, LONG* value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0') {
        return false;
    }
    *value = static_cast<LONG>(v);
    return true;
}

std::string Narrow(const std::u16string& text) {
    return base::ToUtf8(text);
}

// IsWindowVisible also looks at the parents, so a control on a page that is not shown is not
// usable even if its own visible style is set.
bool Usable(HWND control) {
    return control != nullptr && IsWindowVisible(control) && IsWindowEnabled(control);
}

} // namespace

// The reverse of TreeItemControlId: 0x4085 is 0x85 (133) past the base, so index 133 / 64 = 2 and
// slot 5. An id below the base leaves both outputs unset.
bool DecodeTreeControlId(int id, size_t* index, int* slot) {
    if (id < kTreeItemBase) {
        return false;
    }
    *index = static_cast<size_t>((id - kTreeItemBase) / kTreeItemStride);
    *slot = (id - kTreeItemBase) % kTreeItemStride;
    return true;
}

// Returns a copy, so the caller can walk it without the lock while frames open and close.
std::vector<HWND> OpenFrames() {
    std::lock_guard lock(g_framesMutex);
    return Frames();
}

void MarkFrame(HWND frame) {
    std::lock_guard lock(g_framesMutex);
    Frames().push_back(frame);
}

void UnmarkFrame(HWND frame) {
    std::lock_guard lock(g_framesMutex);
    auto& frames = Frames();
    frames.erase(std::remove(frames.begin(), frames.end(), frame), frames.end());
}

// Positions match CurrentPageIndex. An unknown or closed frame gives an empty list.
std::vector<HWND> FramePages(HWND frame) {
    std::vector<HWND> pages;
    if (Sheet* sheet = SheetOfFrame(frame)) {
        for (const auto& page : sheet->Pages) {
            pages.push_back(page->Window);
        }
    }
    return pages;
}

int CurrentPageIndex(HWND frame) {
    Sheet* sheet = SheetOfFrame(frame);
    return sheet != nullptr ? sheet->Current : -1;
}

// This is the caller's own header, not a copy, so it is good only while the caller keeps it.
const COMPROPSHEETUI* TreeHeaderOf(HWND page) {
    TreeView* view = TreeOf(page);
    return view != nullptr ? view->Owner->Header : nullptr;
}

std::vector<TreeItemState> TreeItems(HWND page) {
    std::vector<TreeItemState> states;
    TreeView* view = TreeOf(page);
    if (view == nullptr) {
        return states;
    }
    const COMPROPSHEETUI* header = view->Owner->Header;
    // Bounded by both counts, since items and rows are read side by side.
    for (size_t i = 0; i < header->cOptItem && i < view->Rows.size(); ++i) {
        const OPTITEM& item = header->pOptItem[i];
        const TreeRow& row = view->Rows[i];
        TreeItemState s;
        s.Index = i;
        s.Caption = ResolveText(header->hInstCaller, item.pName);
        s.Sel = item.Sel;
        // The caption speaks for the row's visibility, or the first value control when there is no
        // caption. On a page that is not shown, each item therefore reads as hidden.
        HWND any = row.Caption != nullptr ? row.Caption
                   : row.Values.empty()   ? nullptr
                                          : row.Values[0];
        s.Hidden = any == nullptr || !IsWindowVisible(any);
        if (item.pOptType != nullptr) {
            s.ItemId = item.UserItemID;
            s.Type = item.pOptType->Type;
            // One enabled control is enough to change the value: an item with two entries, one of
            // them greyed, is not Disabled. A row without value controls is.
            s.Disabled = row.Values.empty() ||
                         std::none_of(row.Values.begin(), row.Values.end(),
                                      [](HWND c) { return IsWindowEnabled(c) != FALSE; });
            if (IsChoice(s.Type)) {
                // An entry's position here is the index TreeActionTarget accepts for Choose.
                for (size_t k = 0; k < row.Values.size(); ++k) {
                    s.Entries.push_back(
                        ResolveText(header->hInstCaller, item.pOptType->pOptParam[k].pData));
                }
            } else if (IsRange(s.Type)) {
                // For range types the second parameter carries the limits, the low one in IconID
                // and the high one in lParam.
                s.Low = static_cast<LONG>(item.pOptType->pOptParam[1].IconID);
                s.High = static_cast<LONG>(item.pOptType->pOptParam[1].lParam);
            }
        }
        s.HasExtPush = row.Ext != nullptr && IsWindowVisible(row.Ext);
        s.ExtPushEnabled = s.HasExtPush && IsWindowEnabled(row.Ext);
        states.push_back(std::move(s));
    }
    return states;
}

HWND TreeActionTarget(HWND frame, TreeAction action, int itemId, const std::string& value,
                      LONG* position, std::string* error) {
    Sheet* sheet = SheetOfFrame(frame);
    if (sheet == nullptr || sheet->Current < 0) {
        *error = "no property sheet is open";
        return nullptr;
    }
    TreeView* view = TreeOf(sheet->Pages[static_cast<size_t>(sheet->Current)]->Window);
    if (view == nullptr) {
        *error = "the current page is not an option tree";
        return nullptr;
    }
    const COMPROPSHEETUI* header = view->Owner->Header;
    for (size_t i = 0; i < header->cOptItem && i < view->Rows.size(); ++i) {
        const OPTITEM& item = header->pOptItem[i];
        // Headers have no type and are passed over. The first item with the id decides the
        // outcome, be it a control or an error; a later item with the same id is not tried.
        if (item.pOptType == nullptr || item.UserItemID != itemId) {
            continue;
        }
        const TreeRow& row = view->Rows[i];
        const int type = item.pOptType->Type;
        const std::string name = Narrow(ResolveText(header->hInstCaller, item.pName));
        HWND control = nullptr;
        if (action == TreeAction::ExtPush) {
            control = row.Ext;
            if (control == nullptr) {
                *error = "item " + std::to_string(itemId) + " (" + name +
                         ") has no extended push button";
                return nullptr;
            }
        } else if (action == TreeAction::Push) {
            if (type != TVOT_PUSHBUTTON || row.Values.empty()) {
                *error = "item " + std::to_string(itemId) + " (" + name + ") is not a push button";
                return nullptr;
            }
            control = row.Values[0];
        } else if (IsChoice(type)) {
            LONG index = -1;
            // A value that is a number is taken as an index, and entry texts are compared only
            // when it is not. With three entries "2" picks the last and "3" is refused. If two
            // entries share a text, the later one wins; without a match index stays -1 and fails
            // the check below.
            if (!ParseNumber(value, &index)) {
                for (size_t k = 0; k < row.Values.size(); ++k) {
                    if (Narrow(ResolveText(header->hInstCaller,
                                           item.pOptType->pOptParam[k].pData)) == value) {
                        index = static_cast<LONG>(k);
                    }
                }
            }
            if (index < 0 || index >= static_cast<LONG>(row.Values.size())) {
                *error = "item " + std::to_string(itemId) + " (" + name + ") has no entry \"" +
                         value + "\"";
                return nullptr;
            }
            control = row.Values[static_cast<size_t>(index)];
        } else if (IsRange(type) && !row.Values.empty()) {
            LONG v = 0;
            const LONG low = static_cast<LONG>(item.pOptType->pOptParam[1].IconID);
            const LONG high = static_cast<LONG>(item.pOptType->pOptParam[1].lParam);
            // Both limits are allowed: for a range of 1 to 10, "10" passes and "11" is refused.
            // *position is written only after this test.
            if (!ParseNumber(value, &v) || v < low || v > high) {
                *error = "item " + std::to_string(itemId) + " (" + name + ") takes " +
                         std::to_string(low) + " to " + std::to_string(high) + ", not \"" + value +
                         "\"";
                return nullptr;
            }
            *position = v;
            control = row.Values[0];
        } else {
            *error = "item " + std::to_string(itemId) + " (" + name + ") cannot be chosen";
            return nullptr;
        }
        // The control exists but the user could not click it now. Hidden is reported ahead of
        // disabled when both hold.
        if (!Usable(control)) {
            *error = "item " + std::to_string(itemId) + " (" + name + ") is " +
                     (control != nullptr && !IsWindowVisible(control) ? "hidden" : "disabled");
            return nullptr;
        }
        return control;
    }
    *error = "the tree has no item " + std::to_string(itemId);
    return nullptr;
}

HWND TreeAboutButton(HWND frame, std::string* error) {
    Sheet* sheet = SheetOfFrame(frame);
    if (sheet == nullptr || sheet->Current < 0) {
        *error = "no property sheet is open";
        return nullptr;
    }
    HWND page = sheet->Pages[static_cast<size_t>(sheet->Current)]->Window;
    // The id is looked up on tree pages alone, since a dialog page may use the same number for a
    // control of its own.
    HWND button = TreeOf(page) != nullptr ? GetDlgItem(page, kTreeAboutButton) : nullptr;
    if (!Usable(button)) {
        *error = "the current page has no About button";
        return nullptr;
    }
    return button;
}

} // namespace zephra::cpsui
