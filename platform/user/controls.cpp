// The edit, list box and combo box controls, the common up-down and track
// bar controls, and the registration of every class the window system
// brings.
#include "platform/user/internal.h"

#include <algorithm>
#include <cstdio>

namespace zephra::user::detail {

namespace {

// Call with Lock() held, and use the pointer only inside that Guard scope. Code that lets go of
// the lock to send a message or notify the parent looks the window up again afterwards, since a
// handler may have destroyed it in between.
Window* W(HWND h) {
    return FindLocked(h);
}

bool Focused(HWND h) {
    return GetFocus() == h;
}

// ---------------------------------------------------------------- edit
void EditChanged(HWND h, bool notify) {
    // Called after the Guard scope of the change has closed, as with the other notifications to
    // the parent here: the parent may answer EN_UPDATE or EN_CHANGE by sending messages back to
    // this edit.
    RedrawControl(h);
    if (notify) {
        NotifyParent(h, EN_UPDATE);
        NotifyParent(h, EN_CHANGE);
    }
}

// Replaces the selection with text, as typing or EM_REPLACESEL does.
void ReplaceSelection(HWND h, const std::u16string& text) {
    {
        Guard g(Lock());
        Window* w = W(h);
        if (w == nullptr) {
            return;
        }
        ControlState& s = w->C;
        // SelStart may lie after SelEnd, because EM_SETSEL stores its ends as given, so the ends
        // are put in order first. They are then cut to the text length, which keeps replace() from
        // throwing on a position past the end.
        size_t a = std::min(s.SelStart, s.SelEnd), b = std::max(s.SelStart, s.SelEnd);
        a = std::min(a, w->Text.size()), b = std::min(b, w->Text.size());
        std::u16string put = text;
        // Limit bounds the whole text, and the characters being replaced count as free. With Limit
        // 10, 8 characters and 3 of them selected, 5 stay and room is 5, so a paste of 7 is cut to
        // 5. The comparison comes before the subtraction because size_t would wrap when the kept
        // text already reaches Limit; room is then 0 and the selection is only deleted.
        const size_t room =
            s.Limit > w->Text.size() - (b - a) ? s.Limit - (w->Text.size() - (b - a)) : 0;
        if (put.size() > room) {
            put.resize(room);
        }
        w->Text.replace(a, b - a, put);
        // Equal ends mean a bare caret, here placed just after the inserted text.
        s.SelStart = s.SelEnd = a + put.size();
        s.Modified = true;
    }
    EditChanged(h, true);
}

void PaintEdit(HWND h) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    if (dc == nullptr) {
        return;
    }
    RECT c;
    GetClientRect(h, &c);
    const Facts f = FactsOf(h);
    const bool enabled = IsWindowEnabled(h);
    // The lambda confines the lock to reading this one flag, as ParentBrush and the drawing below
    // run without it.
    const bool readOnly = [&] {
        Guard g(Lock());
        Window* w = W(h);
        return w && w->C.ReadOnly;
    }();
    // A disabled or read-only edit asks for its colours with WM_CTLCOLORSTATIC, the rule Windows
    // programs rely on when they colour edits in their parent's handler.
    HBRUSH bg = ParentBrush(h, dc, enabled && !readOnly ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC);
    FillRect(dc, &c, bg);
    std::u16string text;
    size_t a = 0, b = 0;
    {
        // Text and selection are copied in one lock scope so that they belong together; painting
        // then works on the copies. If the window has gone, the text stays empty and BeginPaint is
        // still matched by EndPaint.
        Guard g(Lock());
        Window* w = W(h);
        if (w) {
            text = w->Text;
            a = std::min(w->C.SelStart, w->C.SelEnd), b = std::max(w->C.SelStart, w->C.SelEnd);
        }
    }
    if (f.Style & ES_PASSWORD) {
        // One asterisk for each character keeps the length, so a and b still index the string and
        // the caret and highlight are measured on what is drawn.
        text.assign(text.size(), u'*');
    }
    a = std::min(a, text.size()), b = std::min(b, text.size());
    if (!enabled) {
        SetTextColor(dc, SysColour(COLOR_GRAYTEXT));
    }
    SetBkMode(dc, TRANSPARENT);
    SIZE ts{0, 0};
    // Measuring a fixed "0" gives a line height even when the text is empty, which the caret
    // needs. In a client area 20 high with a line height of 14, a single line starts at y = (20 -
    // 14) / 2 = 3.
    GetTextExtentPoint32W(dc, u"0", 1, &ts);
    const LONG x = c.left + 2;
    const LONG y = (f.Style & ES_MULTILINE) ? c.top + 1 : (c.top + c.bottom - ts.cy) / 2;
    RECT t{x, y, c.right - 1, c.bottom};
    // Multi-line text is only wrapped and drawn. The highlight and caret below depend on a single
    // line, since they turn character offsets straight into x positions.
    if (f.Style & ES_MULTILINE) {
        DrawTextW(dc, text.c_str(), -1, &t, DT_WORDBREAK | DT_NOPREFIX);
    } else {
        DrawTextW(dc, text.c_str(), -1, &t, DT_SINGLELINE | DT_NOPREFIX);
        const bool focus = Focused(h);
        auto width = [&](size_t n) {
            SIZE s{0, 0};
            GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(n), &s);
            return s.cx;
        };
        if (focus && b > a) {
            // The whole line is already drawn, so the selected part is covered with the highlight
            // colour and written again on top. Both edges come from the width of the text before
            // them, which puts the second drawing over the first.
            const LONG x0 = x + width(a), x1 = x + width(b);
            FillColour(dc, x0, y, x1, y + ts.cy, SysColour(COLOR_HIGHLIGHT));
            SetTextColor(dc, SysColour(COLOR_HIGHLIGHTTEXT));
            const std::u16string sel = text.substr(a, b - a);
            TextOutW(dc, x0, y, sel.c_str(), static_cast<int>(sel.size()));
        } else if (focus) {
            // With nothing selected a equals b, and the caret is a bar one pixel wide after the
            // first b characters.
            const LONG cx = x + width(b);
            FillColour(dc, cx, y, cx + 1, y + ts.cy, 0x000000);
        }
    }
    EndPaint(h, &ps);
}

// ---------------------------------------------------------------- lists
int AddItemLocked(Window* w, int at, const std::u16string& text, bool sorted) {
    // Returns the index used, or -1 when at is past the end; a negative at appends. With sorted
    // set, at is ignored and the entry goes after those whose Lower() form is equal or smaller:
    // adding "b" to "a", "b", "c" gives index 2, so equal entries keep the order in which they
    // were added.
    ControlState& s = w->C;
    int index = at;
    if (sorted) {
        index = 0;
        while (index < static_cast<int>(s.Items.size()) && Lower(s.Items[index]) <= Lower(text)) {
            ++index;
        }
    } else if (at < 0 || at > static_cast<int>(s.Items.size())) {
        if (at >= 0) {
            return -1;
        }
        index = static_cast<int>(s.Items.size());
    }
    // Items and ItemData run in parallel: an insertion or removal in one must be made at the same
    // index in the other.
    s.Items.insert(s.Items.begin() + index, text);
    s.ItemData.insert(s.ItemData.begin() + index, 0);
    // The selection follows its entry rather than its index. With entry 2 selected, an insertion
    // at 1 makes it 3. A Selected of -1 is left alone, as index is never negative here.
    if (s.Selected >= index) {
        ++s.Selected;
    }
    InvalidateLocked(w, nullptr, true, false);
    ChangedLocked();
    return index;
}

// Looks at the entry after start first, wraps round, and tries start itself last. With 4 entries
// and start 2 the order is 3, 0, 1, 2; with start -1 it is 0, 1, 2, 3. Without exact, an entry
// matches when its Lower() form begins with that of text, so an empty text matches the first entry
// looked at. An empty list gives -1 before the remainder by n is ever taken.
int FindItemLocked(Window* w, int start, const std::u16string& text, bool exact) {
    const auto& items = w->C.Items;
    const int n = static_cast<int>(items.size());
    const std::u16string want = Lower(text);
    for (int k = 1; k <= n; ++k) {
        const int i = (start + k + n) % n;
        const std::u16string have = Lower(items[i]);
        if (exact ? have == want : have.compare(0, want.size(), want) == 0) {
            return i;
        }
    }
    return -1;
}

// The messages list boxes and combo boxes share, with their own numbers.
struct ListMessages {
    // The two tables below are filled by position, so a field added or moved here must be added or
    // moved at the same place in both.
    UINT Add, Insert, Delete, Reset, SetCur, GetCur, GetText, GetTextLen, Count, Find, FindExact,
        GetData, SetData;
    DWORD SortStyle;
    int Err;
};
constexpr ListMessages kListBox{
    LB_ADDSTRING,       LB_INSERTSTRING, LB_DELETESTRING, LB_RESETCONTENT, LB_SETCURSEL,
    LB_GETCURSEL,       LB_GETTEXT,      LB_GETTEXTLEN,   LB_GETCOUNT,     LB_FINDSTRING,
    LB_FINDSTRINGEXACT, LB_GETITEMDATA,  LB_SETITEMDATA,  LBS_SORT,        LB_ERR};
constexpr ListMessages kComboBox{
    CB_ADDSTRING,       CB_INSERTSTRING, CB_DELETESTRING, CB_RESETCONTENT, CB_SETCURSEL,
    CB_GETCURSEL,       CB_GETLBTEXT,    CB_GETLBTEXTLEN, CB_GETCOUNT,     CB_FINDSTRING,
    CB_FINDSTRINGEXACT, CB_GETITEMDATA,  CB_SETITEMDATA,  CBS_SORT,        CB_ERR};

// Handles a list message; false when msg is not one.
bool ListMessage(const ListMessages& m, HWND h, UINT msg, WPARAM wParam, LPARAM lParam,
                 LRESULT* result) {
    // The lock is held for the whole message, so nothing in this function may notify the parent.
    // Changes made through these messages are therefore silent; the code that handles user input
    // sends the notifications itself.
    Guard g(Lock());
    Window* w = W(h);
    // For a window that no longer exists any message counts as handled and yields Err, so the
    // calling window procedure stops here.
    if (w == nullptr) {
        *result = m.Err;
        return true;
    }
    ControlState& s = w->C;
    const int n = static_cast<int>(s.Items.size());
    // Narrowing to int turns a WPARAM of -1 back into -1, which clears the selection in SetCur and
    // starts a search at the first entry in Find.
    const int i = static_cast<int>(wParam);
    // The kind of control is told by the address of the table, so callers must pass kComboBox
    // itself and not a copy of it.
    const bool combo = &m == &kComboBox;
    // A combo box's window text mirrors the chosen entry. Run this only after Items and Selected
    // agree again, since it indexes Items with Selected. Adding an entry does not need it: the
    // same entry stays chosen, only its index may move.
    auto selectText = [&] {
        if (combo) {
            w->Text = s.Selected >= 0 ? s.Items[s.Selected] : std::u16string();
        }
    };
    if (msg == m.Add || msg == m.Insert) {
        // Add passes -1, which appends unless the sort style is set. Insert passes its own index
        // and is not sorted even in a sorted list.
        const std::u16string text = FromWide(reinterpret_cast<LPCWSTR>(lParam));
        *result =
            AddItemLocked(w, msg == m.Add ? -1 : i, text, msg == m.Add && (w->Style & m.SortStyle));
        if (*result < 0) {
            *result = m.Err;
        }
    } else if (msg == m.Delete) {
        if (i < 0 || i >= n) {
            *result = m.Err;
            return true;
        }
        s.Items.erase(s.Items.begin() + i);
        s.ItemData.erase(s.ItemData.begin() + i);
        // Deleting the chosen entry leaves nothing chosen, and deleting an earlier one moves the
        // index down with its entry: with 3 chosen, deleting 1 makes it 2. This comes before
        // selectText(), which would otherwise read the wrong entry or one past the end.
        if (s.Selected == i) {
            s.Selected = -1;
        } else if (s.Selected > i) {
            --s.Selected;
        }
        selectText();
        InvalidateLocked(w, nullptr, true, false);
        ChangedLocked();
        *result = n - 1;
    } else if (msg == m.Reset) {
        s.Items.clear();
        s.ItemData.clear();
        // Cleared before selectText(), which would otherwise index the emptied list; with -1 it
        // sets a combo box's text to the empty string.
        s.Selected = -1;
        selectText();
        InvalidateLocked(w, nullptr, true, false);
        ChangedLocked();
        *result = 0;
    } else if (msg == m.SetCur) {
        // Any index outside the list clears the selection and returns Err, including the -1 that
        // callers pass on purpose to clear it.
        s.Selected = i >= 0 && i < n ? i : -1;
        selectText();
        InvalidateLocked(w, nullptr, true, false);
        ChangedLocked();
        *result = i >= 0 && i < n ? i : m.Err;
    } else if (msg == m.GetCur) {
        *result = s.Selected >= 0 ? s.Selected : m.Err;
    } else if (msg == m.GetText) {
        if (i < 0 || i >= n || lParam == 0) {
            *result = m.Err;
            return true;
        }
        // The message carries no buffer size: the caller must have room for the entry's length
        // plus one for the terminating null. GetTextLen gives that length without the null.
        auto* out = reinterpret_cast<LPWSTR>(lParam);
        std::copy(s.Items[i].begin(), s.Items[i].end(), out);
        out[s.Items[i].size()] = 0;
        *result = static_cast<LRESULT>(s.Items[i].size());
    } else if (msg == m.GetTextLen) {
        *result = i >= 0 && i < n ? static_cast<LRESULT>(s.Items[i].size()) : m.Err;
    } else if (msg == m.Count) {
        *result = n;
    } else if (msg == m.Find || msg == m.FindExact) {
        *result = n == 0 ? m.Err
                         : FindItemLocked(w, i, FromWide(reinterpret_cast<LPCWSTR>(lParam)),
                                          msg == m.FindExact);
        if (*result < 0) {
            *result = m.Err;
        }
    } else if (msg == m.GetData) {
        *result = i >= 0 && i < n ? s.ItemData[i] : m.Err;
    } else if (msg == m.SetData) {
        if (i < 0 || i >= n) {
            *result = m.Err;
            return true;
        }
        s.ItemData[i] = lParam;
        *result = TRUE;
    } else {
        // Not a list message: result is left unset, and the window procedure goes on to its own
        // cases.
        return false;
    }
    return true;
}

// The height of one row in pixels. PaintList multiplies by it to place rows and ListBoxProc
// divides by it to find the clicked one, so both must take it from here. It sends WM_GETFONT, and
// callers hold no lock around it.
LONG ItemHeight(HWND h) {
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0));
    return MetricsOf(FontOf(font)).Height + 1;
}

// The user picks entry index of a list box: it is selected and, with
// LBS_NOTIFY, the parent hears of it.
void PickListItem(HWND h, int index, bool notify) {
    bool changed;
    {
        Guard g(Lock());
        Window* w = W(h);
        // An index outside the list is ignored, which covers a click in the empty space below the
        // last entry.
        if (w == nullptr || index < 0 || index >= static_cast<int>(w->C.Items.size())) {
            return;
        }
        // Compared before Selected is overwritten, so picking the entry that is already selected
        // does not send LBN_SELCHANGE again.
        changed = w->C.Selected != index;
        w->C.Selected = index;
        InvalidateLocked(w, nullptr, true, false);
        ChangedLocked();
    }
    const Facts f = FactsOf(h);
    if (changed && notify && (f.Style & LBS_NOTIFY)) {
        NotifyParent(h, LBN_SELCHANGE);
    }
}

void PaintList(HWND h, bool combo) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    if (dc == nullptr) {
        return;
    }
    RECT c;
    GetClientRect(h, &c);
    const bool enabled = IsWindowEnabled(h);
    HBRUSH bg = ParentBrush(h, dc, enabled ? WM_CTLCOLORLISTBOX : WM_CTLCOLORSTATIC);
    FillRect(dc, &c, bg);
    std::vector<std::u16string> items;
    int sel;
    {
        Guard g(Lock());
        Window* w = W(h);
        if (w == nullptr) {
            // BeginPaint has succeeded by now, so even this early exit must pair it with EndPaint.
            EndPaint(h, &ps);
            return;
        }
        // The entries are copied so that the lock is free while ItemHeight sends its message and
        // the rows are drawn.
        items = w->C.Items;
        sel = w->C.Selected;
    }
    SetBkMode(dc, TRANSPARENT);
    if (!enabled) {
        SetTextColor(dc, SysColour(COLOR_GRAYTEXT));
    }
    const LONG ih = ItemHeight(h);
    if (combo) {
        // The closed combo box: the chosen entry and the arrow button.
        const LONG bw = std::min<LONG>(17, c.right);
        // The closed box takes one row plus 6 pixels, or less if the window is lower; a taller
        // client area keeps just the background below it.
        const LONG bh = std::min<LONG>(c.bottom, ih + 6);
        FillColour(dc, c.right - bw, 0, c.right, bh, SysColour(COLOR_BTNFACE));
        const LONG ax = c.right - bw / 2, ay = bh / 2 - 1;
        // Four one-pixel rows, 7, 5, 3 and 1 pixels wide, form an arrow pointing down.
        for (int k = 0; k < 4; ++k) {
            FillColour(dc, ax - 3 + k, ay + k, ax + 4 - k, ay + k + 1,
                       enabled ? 0 : SysColour(COLOR_GRAYTEXT));
        }
        RECT t{3, 0, c.right - bw - 1, bh};
        if (sel >= 0 && sel < static_cast<int>(items.size())) {
            DrawTextW(dc, items[sel].c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        }
    } else {
        // The selection stays in view.
        const LONG rows = std::max<LONG>(1, c.bottom / ih);
        // When the selection lies beyond the rows that fit, the list is shifted so that it becomes
        // the last full row: with 5 rows and entry 7 selected, top is 3 and entries 3 to 7 show.
        // No scroll position is stored, so the mouse code in ListBoxProc repeats this formula, and
        // the two must change together.
        const LONG top = sel >= rows ? sel - rows + 1 : 0;
        // The bound on the row's upper edge lets a last, partly visible row be drawn too.
        for (LONG i = top; i < static_cast<LONG>(items.size()) && (i - top) * ih < c.bottom; ++i) {
            const LONG y = (i - top) * ih;
            RECT t{2, y, c.right - 2, y + ih};
            if (i == sel) {
                FillColour(dc, 0, y, c.right, y + ih,
                           enabled ? SysColour(COLOR_HIGHLIGHT) : SysColour(COLOR_BTNSHADOW));
                // The text colour stays in the device context from row to row, so each row sets
                // its own; otherwise the rows after the selected one would keep the highlight
                // colour.
                SetTextColor(dc, SysColour(COLOR_HIGHLIGHTTEXT));
            } else {
                SetTextColor(dc, enabled ? SysColour(COLOR_WINDOWTEXT) : SysColour(COLOR_GRAYTEXT));
            }
            DrawTextW(dc, items[static_cast<size_t>(i)].c_str(), -1, &t,
                      DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        }
    }
    EndPaint(h, &ps);
}

// ---------------------------------------------------------------- up-down
std::u16string Number(int v, DWORD style) {
    // Widening before the negation matters for the smallest int: -2147483648 has no positive
    // counterpart in 32 bits. The sign is added separately, so it does not count in the grouping
    // below.
    const std::string digits = std::to_string(v < 0 ? -static_cast<int64_t>(v) : v);
    std::u16string out = v < 0 ? u"-" : u"";
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever a multiple of three digits is left. For 1234567 that is before
        // i = 1 (6 left) and i = 4 (3 left), giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0 && !(style & UDS_NOTHOUSANDS)) {
            out.push_back(u',');
        }
        out.push_back(static_cast<char16_t>(digits[i]));
    }
    return out;
}

void ShowInBuddy(HWND h) {
    HWND buddy;
    int pos;
    DWORD style;
    {
        Guard g(Lock());
        Window* w = W(h);
        if (w == nullptr) {
            return;
        }
        buddy = w->C.Buddy;
        pos = w->C.Pos;
        style = w->Style;
    }
    // The text is set after the lock is released, because SetWindowTextW sends WM_SETTEXT to the
    // buddy, and an edit then notifies its own parent of the change.
    if (buddy != nullptr && (style & UDS_SETBUDDYINT)) {
        SetWindowTextW(buddy, Number(pos, style).c_str());
    }
}

// With UDS_SETBUDDYINT the buddy's text is the position: it is read back
// before the position is used. False when the text is not a number in range.
bool ReadBuddy(HWND h) {
    HWND buddy;
    DWORD style;
    {
        Guard g(Lock());
        Window* w = W(h);
        if (w == nullptr) {
            return false;
        }
        buddy = w->C.Buddy;
        style = w->Style;
    }
    // Without a buddy, or without the style, the stored Pos is the position and there is nothing
    // to read.
    if (buddy == nullptr || !(style & UDS_SETBUDDYINT)) {
        return true;
    }
    // The buffer starts out zeroed, so if no text can be fetched the scan below finds no digits
    // and returns false with Pos unchanged.
    WCHAR buf[64] = {};
    GetWindowTextW(buddy, buf, 64);
    int64_t v = 0;
    bool digits = false, negative = false;
    size_t i = 0;
    while (buf[i] == u' ') {
        ++i;
    }
    if (buf[i] == u'-') {
        negative = true, ++i;
    }
    for (; buf[i] != 0; ++i) {
        // Commas are skipped wherever they stand, so the grouped text that Number writes can be
        // read back.
        if (buf[i] == u',') {
            continue;
        }
        // The size is checked before each further digit, so v * 10 stays well inside 64 bits
        // however long the text is. Giving up here leaves Pos as it was.
        if (buf[i] < u'0' || buf[i] > u'9' || v > 0x7FFFFFFF) {
            return false;
        }
        v = v * 10 + (buf[i] - u'0');
        digits = true;
    }
    if (!digits) {
        return false;
    }
    v = negative ? -v : v;
    Guard g(Lock());
    Window* w = W(h);
    if (w == nullptr) {
        return false;
    }
    // Min may be larger than Max in an up-down control, so the bounds are ordered before they are
    // used.
    const int lo = std::min(w->C.Min, w->C.Max), hi = std::max(w->C.Min, w->C.Max);
    if (v < lo || v > hi) {
        // A number outside the range still moves Pos to the nearer bound, although the read counts
        // as failed: with a range of 0 to 100, the text 250 leaves Pos at 100 and returns false.
        w->C.Pos = static_cast<int>(std::clamp<int64_t>(v, lo, hi));
        return false;
    }
    w->C.Pos = static_cast<int>(v);
    return true;
}

// Moves the up-down control as a user would. With step set, target is a direction; otherwise it is
// the new position. The parent is asked first, then the position is stored, then the buddy is
// updated, and only then do the scroll messages go out, so a parent that reacts to them finds the
// new value in both places.
void SpinTo(HWND h, int target, bool step) {
    // A number typed into the buddy becomes the starting point: after 42 is typed, the up arrow
    // leads to 43. The result can be ignored, since on failure Pos still holds a usable value,
    // either the last one or the nearer bound.
    ReadBuddy(h);
    int old, lo, hi;
    DWORD style;
    {
        Guard g(Lock());
        Window* w = W(h);
        if (w == nullptr) {
            return;
        }
        old = w->C.Pos;
        style = w->Style;
        lo = std::min(w->C.Min, w->C.Max), hi = std::max(w->C.Min, w->C.Max);
    }
    if (step) {
        // target is +1 (the up arrow: towards the maximum) or -1.
        int dir = 0;
        {
            Guard g(Lock());
            Window* w = W(h);
            // The up arrow leads towards Max, so in a reversed range such as Min 100, Max 0 it
            // lowers the number.
            dir = w && w->C.Max >= w->C.Min ? target : -target;
        }
        target = old + dir;
        // Stepping up from 100 in a range of 0 to 100 gives 101, which becomes 0 with UDS_WRAP and
        // 100 without it.
        if (target > hi) {
            target = (style & UDS_WRAP) ? lo : hi;
        } else if (target < lo) {
            target = (style & UDS_WRAP) ? hi : lo;
        }
    }
    target = std::clamp(target, lo, hi);
    const Facts f = FactsOf(h);
    // The parent gets the old position and the intended change before anything is stored. A
    // nonzero answer cancels the move. The message also goes out when the position is already at a
    // bound and the change is 0.
    NMUPDOWN nm{{h, f.Id, UDN_DELTAPOS}, old, target - old};
    if (f.Parent && SendMessageW(f.Parent, WM_NOTIFY, f.Id, reinterpret_cast<LPARAM>(&nm))) {
        return; // the parent refused the change
    }
    // The parent may have altered iDelta in the structure, so the target is worked out again from
    // it and held to the range once more.
    target = std::clamp(old + nm.iDelta, lo, hi);
    {
        Guard g(Lock());
        if (Window* w = W(h)) {
            w->C.Pos = target;
            InvalidateLocked(w, nullptr, true, false);
            ChangedLocked();
        }
    }
    ShowInBuddy(h);
    const UINT scroll = (style & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
    if (f.Parent) {
        // Only the low 16 bits of the position fit into the message: 70000 arrives as 4464. A
        // parent with a larger range has to ask with UDM_GETPOS32.
        SendMessageW(f.Parent, scroll, MAKELONG(SB_THUMBPOSITION, static_cast<WORD>(target)),
                     reinterpret_cast<LPARAM>(h));
        SendMessageW(f.Parent, scroll, MAKELONG(SB_ENDSCROLL, static_cast<WORD>(target)),
                     reinterpret_cast<LPARAM>(h));
    }
}

void PaintUpDown(HWND h) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    if (dc == nullptr) {
        return;
    }
    RECT c;
    GetClientRect(h, &c);
    const bool enabled = IsWindowEnabled(h);
    const COLORREF ink = enabled ? 0 : SysColour(COLOR_GRAYTEXT);
    const LONG mid = c.bottom / 2;
    for (const RECT& b : {RECT{0, 0, c.right, mid}, RECT{0, mid, c.right, c.bottom}}) {
        FillColour(dc, b.left, b.top, b.right, b.bottom, SysColour(COLOR_BTNFACE));
        // Dark lines along the lower and right edges make each half look like a raised button.
        FillColour(dc, b.left, b.bottom - 1, b.right, b.bottom, SysColour(COLOR_BTNSHADOW));
        FillColour(dc, b.right - 1, b.top, b.right, b.bottom, SysColour(COLOR_BTNSHADOW));
    }
    const LONG ax = c.right / 2;
    // Both arrows are drawn one row at a time: the upper one is 1, 3 and 5 pixels wide from the
    // top, the lower one 5, 3 and 1.
    for (int k = 0; k < 3; ++k) {
        FillColour(dc, ax - k, mid / 2 - 1 + k, ax + k + 1, mid / 2 + k, ink);
        FillColour(dc, ax - 2 + k, mid + (c.bottom - mid) / 2 - 1 + k, ax + 3 - k,
                   mid + (c.bottom - mid) / 2 + k, ink);
    }
    EndPaint(h, &ps);
}

// ---------------------------------------------------------------- track bar
void Scroll(HWND h, UINT code, int pos) {
    // Callers store the new position before calling this, so a parent that answers with TBM_GETPOS
    // reads the current one. That matters because the keyboard and page-click codes are sent with
    // pos 0, and because pos is cut to 16 bits.
    const Facts f = FactsOf(h);
    if (f.Parent) {
        SendMessageW(f.Parent, (f.Style & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL,
                     MAKELONG(code, static_cast<WORD>(pos)), reinterpret_cast<LPARAM>(h));
    }
}

// Returns the position actually stored, which ZM_DRAGTO passes on to the parent. It does not
// notify the parent itself, so TBM_SETPOS stays silent.
int SetTrackPos(HWND h, int pos) {
    Guard g(Lock());
    Window* w = W(h);
    if (w == nullptr) {
        return 0;
    }
    // std::clamp needs an upper bound that is not below the lower one. With Min 50 and Max 20 the
    // bound becomes 50, which pins the position to Min.
    pos = std::clamp(pos, w->C.Min, std::max(w->C.Min, w->C.Max));
    if (pos != w->C.Pos) {
        w->C.Pos = pos;
        InvalidateLocked(w, nullptr, true, false);
        ChangedLocked();
    }
    return pos;
}

// The one source of the thumb's place, used for painting, for hit testing and for the rectangle
// messages, so these agree.
RECT ThumbRect(HWND h) {
    RECT c;
    GetClientRect(h, &c);
    int lo, hi, pos;
    {
        Guard g(Lock());
        Window* w = W(h);
        lo = w ? w->C.Min : 0, hi = w ? w->C.Max : 0, pos = w ? w->C.Pos : 0;
    }
    // The thumb's centre travels between margins of 8 pixels. In a client area 116 wide with range
    // 0 to 100, span is 100 and position 25 puts the centre at 33 and the thumb from 28 to 38. The
    // product is taken in 64 bits because a wide range times the span can exceed 32, and an empty
    // range leaves the thumb at the left end instead of dividing by zero.
    const LONG span = std::max<LONG>(1, c.right - 8 - 8);
    const LONG x =
        8 + (hi > lo ? static_cast<LONG>(static_cast<int64_t>(pos - lo) * span / (hi - lo)) : 0);
    return RECT{x - 5, 2, x + 5, std::max<LONG>(c.bottom - 4, 6)};
}

void PaintTrackBar(HWND h) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    if (dc == nullptr) {
        return;
    }
    RECT c;
    GetClientRect(h, &c);
    FillRect(dc, &c, ParentBrush(h, dc, WM_CTLCOLORSTATIC));
    const Facts f = FactsOf(h);
    const bool enabled = IsWindowEnabled(h);
    const RECT thumb = ThumbRect(h);
    const LONG cy = (thumb.top + thumb.bottom) / 2;
    // The same rectangle that TBM_GETCHANNELRECT reports. The thumb is painted later so that it
    // covers the channel.
    FillColour(dc, 8, cy - 2, c.right - 8, cy + 2, 0xFFFFFF);
    FillColour(dc, 8, cy - 2, c.right - 8, cy - 1, SysColour(COLOR_BTNSHADOW));
    if (!(f.Style & TBS_NOTICKS)) {
        // One tick at each end, matching the 2 that TBM_GETNUMTICS returns.
        FillColour(dc, 8, c.bottom - 3, 9, c.bottom, 0);
        FillColour(dc, c.right - 9, c.bottom - 3, c.right - 8, c.bottom, 0);
    }
    FillColour(dc, thumb.left, thumb.top, thumb.right, thumb.bottom,
               enabled ? SysColour(COLOR_HIGHLIGHT) : SysColour(COLOR_BTNSHADOW));
    if (Focused(h)) {
        FillColour(dc, thumb.left, thumb.bottom, thumb.right, thumb.bottom + 1, 0);
    }
    EndPaint(h, &ps);
}

void SetRange(HWND h, int lo, int hi, bool redraw) {
    Guard g(Lock());
    Window* w = W(h);
    if (w == nullptr) {
        return;
    }
    w->C.Min = lo;
    w->C.Max = hi;
    // A track bar's position must fit the new range at once, since ThumbRect uses it as stored:
    // position 80 becomes 50 when the range shrinks to 0 to 50. An up-down control keeps its
    // bounds in the order given and brings its position into range when it is next set, stepped or
    // read from the buddy.
    if (w->Cls->Kind == Builtin::TrackBar) {
        w->C.Pos = std::clamp(w->C.Pos, lo, std::max(lo, hi));
    }
    if (redraw) {
        InvalidateLocked(w, nullptr, true, false);
    }
    ChangedLocked();
}

} // namespace

// Finds the up-down control among the buddy's siblings that takes over its arrow keys. The link is
// stored only on the up-down side, hence the search. If several qualify the first child wins, and
// a window without a parent gives null.
HWND ArrowKeyUpDownOf(HWND buddy) {
    Guard g(Lock());
    Window* b = W(buddy);
    if (b == nullptr || b->Parent == nullptr) {
        return nullptr;
    }
    for (Window* s : b->Parent->Children) {
        if (s->Cls->Kind == Builtin::UpDown && s->C.Buddy == buddy && (s->Style & UDS_ARROWKEYS)) {
            return s->Handle;
        }
    }
    return nullptr;
}

LRESULT CALLBACK EditProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The facts are taken once per message, so the styles tested below are those in force when it
    // arrived.
    const Facts f = FactsOf(h);
    switch (msg) {
    case WM_CREATE: {
        Guard g(Lock());
        if (Window* w = W(h)) {
            // From here on typing and painting look at this flag and not at the style bit;
            // EM_SETREADONLY keeps the two in step.
            w->C.ReadOnly = (w->Style & ES_READONLY) != 0;
        }
        return 0;
    }
    case WM_SETTEXT: {
        {
            Guard g(Lock());
            Window* w = W(h);
            if (w == nullptr) {
                return FALSE;
            }
            w->Text = FromWide(reinterpret_cast<LPCWSTR>(lParam));
            // New text puts the caret at the start and counts as unmodified. Limit is not applied:
            // it holds for typing and EM_REPLACESEL, not for text set by the program.
            w->C.SelStart = w->C.SelEnd = 0;
            w->C.Modified = false;
        }
        // As in Windows, a multi-line edit does not send its change notifications when its text is
        // set by WM_SETTEXT.
        EditChanged(h, !(f.Style & ES_MULTILINE));
        return TRUE;
    }
    case WM_CHAR: {
        bool readOnly;
        {
            Guard g(Lock());
            Window* w = W(h);
            // A window that has gone counts as read-only, so the character is dropped.
            readOnly = w == nullptr || w->C.ReadOnly;
        }
        if (readOnly || !IsWindowEnabled(h)) {
            return 0;
        }
        char16_t ch = static_cast<char16_t>(wParam);
        // Backspace. With a bare caret the selection is first stretched one character to the left,
        // so that ReplaceSelection deletes it: in "abc" with the caret at 3 it becomes 2 to 3,
        // leaving "ab" with the caret at 2. An existing selection is deleted as it stands. It is
        // handled before the ES_NUMBER test, so it works in number edits too.
        if (ch == 8) {
            {
                Guard g(Lock());
                Window* w = W(h);
                ControlState& s = w->C;
                if (s.SelStart == s.SelEnd && s.SelStart > 0) {
                    s.SelStart = std::min(s.SelStart, w->Text.size()) - 1;
                }
            }
            ReplaceSelection(h, u"");
            return 0;
        }
        // Enter becomes two characters, carriage return and line feed. In any other edit it falls
        // through to the test below and is dropped.
        if (ch == u'\r' && (f.Style & ES_MULTILINE) && (f.Style & ES_WANTRETURN)) {
            ReplaceSelection(h, u"\r\n");
            return 0;
        }
        // Control characters go before the digit test, so Enter or Escape in a number edit is
        // ignored without a beep.
        if (ch < 0x20) {
            return 0;
        }
        if ((f.Style & ES_NUMBER) && (ch < u'0' || ch > u'9')) {
            MessageBeep(0); // only digits go into this edit
            return 0;
        }
        if (f.Style & ES_UPPERCASE) {
            // Only the letters a to z are converted, and A to Z in the branch below; other letters
            // pass through unchanged.
            ch = ch >= u'a' && ch <= u'z' ? static_cast<char16_t>(ch - 32) : ch;
        } else if (f.Style & ES_LOWERCASE) {
            ch = ch >= u'A' && ch <= u'Z' ? static_cast<char16_t>(ch + 32) : ch;
        }
        ReplaceSelection(h, std::u16string(1, ch));
        return 0;
    }
    case WM_KEYDOWN: {
        if (wParam == VK_UP || wParam == VK_DOWN) {
            if (HWND ud = ArrowKeyUpDownOf(h)) {
                // The lParam of 1 marks a step rather than a position. The -1 survives the trip
                // through WPARAM because UpDownProc narrows it back to int.
                SendMessageW(ud, ZM_SPINTO, wParam == VK_UP ? 1 : static_cast<WPARAM>(-1), 1);
                return 0;
            }
        }
        bool changed = false;
        {
            Guard g(Lock());
            Window* w = W(h);
            if (w == nullptr) {
                return 0;
            }
            ControlState& s = w->C;
            const size_t n = w->Text.size();
            switch (wParam) {
            case VK_LEFT:
                // SelEnd acts as the caret, and the movement keys drop the selection: with 2 to 5
                // selected, the left arrow puts the caret at 4.
                s.SelStart = s.SelEnd = s.SelEnd > 0 ? std::min(s.SelEnd, n) - 1 : 0;
                break;
            case VK_RIGHT:
                s.SelStart = s.SelEnd = std::min(s.SelEnd + 1, n);
                break;
            case VK_HOME:
                s.SelStart = s.SelEnd = 0;
                break;
            case VK_END:
                s.SelStart = s.SelEnd = n;
                break;
            case VK_DELETE:
                if (!s.ReadOnly) {
                    // With a bare caret, Delete selects the character after it. The removal itself
                    // waits for changed below, since ReplaceSelection takes the lock itself and
                    // notifies the parent.
                    if (s.SelStart == s.SelEnd && s.SelEnd < n) {
                        ++s.SelEnd;
                    }
                    changed = true;
                }
                break;
            default:
                return 0;
            }
            InvalidateLocked(w, nullptr, true, false);
            ChangedLocked();
        }
        if (changed) {
            ReplaceSelection(h, u"");
        }
        return 0;
    }
    case EM_SETSEL: {
        Guard g(Lock());
        Window* w = W(h);
        if (w == nullptr) {
            return 0;
        }
        const size_t n = w->Text.size();
        // Narrowing to int first makes a 32-bit -1 negative even where WPARAM is wider. A negative
        // start drops the selection and leaves the caret at its end; a negative end means the end
        // of the text, so 0 and -1 select everything.
        const auto a = static_cast<LONG_PTR>(static_cast<int>(wParam));
        const auto b = static_cast<LONG_PTR>(static_cast<int>(lParam));
        if (a < 0) {
            w->C.SelStart = w->C.SelEnd = std::min(w->C.SelEnd, n);
        } else {
            w->C.SelStart = std::min(static_cast<size_t>(a), n);
            w->C.SelEnd = b < 0 ? n : std::min(static_cast<size_t>(b), n);
        }
        InvalidateLocked(w, nullptr, true, false);
        ChangedLocked();
        return 0;
    }
    case EM_GETSEL: {
        Guard g(Lock());
        Window* w = W(h);
        if (w == nullptr) {
            return 0;
        }
        // The ends are reported in ascending order, whichever way they are stored. The return
        // value holds just 16 bits of each, so callers with long texts need the pointers, either
        // of which may be null.
        const auto a = static_cast<DWORD>(std::min(w->C.SelStart, w->C.SelEnd));
        const auto b = static_cast<DWORD>(std::max(w->C.SelStart, w->C.SelEnd));
        if (wParam) {
            *reinterpret_cast<DWORD*>(wParam) = a;
        }
        if (lParam) {
            *reinterpret_cast<DWORD*>(lParam) = b;
        }
        return MAKELONG(a, b);
    }
    case EM_REPLACESEL:
        ReplaceSelection(h, FromWide(reinterpret_cast<LPCWSTR>(lParam)));
        return 0;
    case EM_LIMITTEXT: {
        Guard g(Lock());
        if (Window* w = W(h)) {
            // Zero asks for the largest limit. Text already longer than a new limit is kept; only
            // later insertions are held to it.
            w->C.Limit = wParam ? wParam : 0x7FFFFFFE;
        }
        return 0;
    }
    case EM_GETMODIFY: {
        Guard g(Lock());
        Window* w = W(h);
        return w && w->C.Modified;
    }
    case EM_SETMODIFY: {
        Guard g(Lock());
        if (Window* w = W(h)) {
            w->C.Modified = wParam != 0;
        }
        return 0;
    }
    case EM_SETREADONLY: {
        {
            Guard g(Lock());
            if (Window* w = W(h)) {
                // The flag and the style bit change together, and the redraw below is needed
                // because the background depends on the flag.
                w->C.ReadOnly = wParam != 0;
                if (wParam) {
                    w->Style |= ES_READONLY;
                } else {
                    w->Style &= ~static_cast<DWORD>(ES_READONLY);
                }
            }
        }
        RedrawControl(h);
        return TRUE;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        SetFocus(h);
        // The caret goes to the character nearest the click.
        const LONG x = static_cast<SHORT>(LOWORD(lParam)) - 2;
        std::u16string text;
        HFONT font;
        {
            Guard g(Lock());
            Window* w = W(h);
            if (w == nullptr) {
                return 0;
            }
            text = w->Text;
            font = w->Font;
        }
        const FontSpec fs = FontOf(font);
        // A click to the right of the text leaves the caret at its end. Otherwise it goes before
        // the first character whose right edge lies beyond the click: with characters 8 wide, a
        // click at 10 passes the first (8) and stops at the second (16), so at is 1.
        size_t at = text.size();
        for (size_t i = 0; i < text.size(); ++i) {
            if (TextWidth(fs, text.substr(0, i + 1)) > x + 2) {
                at = i;
                break;
            }
        }
        Guard g(Lock());
        if (Window* w = W(h)) {
            // A double click selects the whole text, not just a word.
            w->C.SelStart = msg == WM_LBUTTONDBLCLK ? 0 : at;
            w->C.SelEnd = msg == WM_LBUTTONDBLCLK ? text.size() : at;
            InvalidateLocked(w, nullptr, true, false);
            ChangedLocked();
        }
        return 0;
    }
    case WM_SETFOCUS:
        RedrawControl(h);
        NotifyParent(h, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        RedrawControl(h);
        NotifyParent(h, EN_KILLFOCUS);
        return 0;
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        // The same condition under which WM_CHAR accepts Enter. Asking for all keys keeps the
        // dialog from using Enter for its default button.
        if ((f.Style & ES_MULTILINE) && (f.Style & ES_WANTRETURN)) {
            code |= DLGC_WANTALLKEYS;
        }
        return code;
    }
    case WM_ENABLE:
        RedrawControl(h);
        return 0;
    case WM_PAINT:
        PaintEdit(h);
        return 0;
    case WM_ERASEBKGND:
        // Claims the erasing is done, because PaintEdit fills the whole client area itself;
        // erasing first would only flicker.
        return 1;
    default:
        return DefWindowProcW(h, msg, wParam, lParam);
    }
}

namespace {

// What list boxes and combo boxes answer alike: focus, dialog code,
// enabling, painting.
LRESULT ListDefault(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, bool combo) {
    switch (msg) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        RedrawControl(h);
        // A combo box reports focus changes to its parent unconditionally, a list box only if it
        // was created with LBS_NOTIFY.
        if (combo) {
            NotifyParent(h, msg == WM_SETFOCUS ? CBN_SETFOCUS : CBN_KILLFOCUS);
        } else if (FactsOf(h).Style & LBS_NOTIFY) {
            NotifyParent(h, msg == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
        }
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_ENABLE:
        RedrawControl(h);
        return 0;
    case WM_PAINT:
        PaintList(h, combo);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    default:
        return DefWindowProcW(h, msg, wParam, lParam);
    }
}

} // namespace

LRESULT CALLBACK ListBoxProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT r;
    // LB_SETSEL and LB_GETSEL are translated into the single-selection messages, which come back
    // through this procedure and are answered by ListMessage.
    if (msg == LB_SETSEL) {
        // A single-selection list: the entry becomes the selection.
        return SendMessageW(h, LB_SETCURSEL,
                            wParam ? static_cast<WPARAM>(lParam) : static_cast<WPARAM>(-1),
                            0) == LB_ERR
                   ? LB_ERR
                   : 0;
    }
    if (msg == LB_GETSEL) {
        return SendMessageW(h, LB_GETCURSEL, 0, 0) == static_cast<LRESULT>(wParam);
    }
    if (ListMessage(kListBox, h, msg, wParam, lParam, &r)) {
        return r;
    }
    switch (msg) {
    // A pick without mouse coordinates: wParam is the entry, and a nonzero lParam makes it a
    // double click. The parent hears of the selection change before LBN_DBLCLK, as it does with a
    // real mouse.
    case ZM_PICK:
        SetFocus(h);
        PickListItem(h, static_cast<int>(wParam), true);
        if (lParam) { // a double click on the entry
            if (FactsOf(h).Style & LBS_NOTIFY) {
                NotifyParent(h, LBN_DBLCLK);
            }
        }
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        SetFocus(h);
        const LONG y = static_cast<SHORT>(HIWORD(lParam));
        RECT c;
        GetClientRect(h, &c);
        const LONG ih = ItemHeight(h);
        const LONG rows = std::max<LONG>(1, c.bottom / ih);
        int sel;
        {
            Guard g(Lock());
            Window* w = W(h);
            sel = w ? w->C.Selected : -1;
        }
        // The same shift as in PaintList, taken from the selection before the click changes it, so
        // y is matched with the rows last drawn. With 5 rows of height 14 and entry 7 selected,
        // top is 3 and a click at y = 30 hits row 2, entry 5.
        const LONG top = sel >= rows ? sel - rows + 1 : 0;
        PickListItem(h, static_cast<int>(top + y / ih), true);
        if (msg == WM_LBUTTONDBLCLK && (FactsOf(h).Style & LBS_NOTIFY)) {
            NotifyParent(h, LBN_DBLCLK);
        }
        return 0;
    }
    case WM_KEYDOWN: {
        int sel, n;
        {
            Guard g(Lock());
            Window* w = W(h);
            sel = w ? w->C.Selected : -1;
            n = w ? static_cast<int>(w->C.Items.size()) : 0;
        }
        // With nothing selected sel is -1, so the down key picks the first entry. Neither key
        // wraps round at the ends.
        if (wParam == VK_DOWN && sel + 1 < n) {
            PickListItem(h, sel + 1, true);
        } else if (wParam == VK_UP && sel > 0) {
            PickListItem(h, sel - 1, true);
        }
        return 0;
    }
    default:
        return ListDefault(h, msg, wParam, lParam, false);
    }
}

LRESULT CALLBACK ComboBoxProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT r;
    if (ListMessage(kComboBox, h, msg, wParam, lParam, &r)) {
        return r;
    }
    switch (msg) {
    case CB_SELECTSTRING: {
        int found;
        {
            Guard g(Lock());
            Window* w = W(h);
            // The search begins after entry wParam and matches by prefix. The list is tested for
            // entries here as well, so an empty one leads to CB_ERR.
            found = w && !w->C.Items.empty()
                        ? FindItemLocked(w, static_cast<int>(wParam),
                                         FromWide(reinterpret_cast<LPCWSTR>(lParam)), false)
                        : -1;
        }
        if (found < 0) {
            return CB_ERR;
        }
        // Going through CB_SETCURSEL keeps the window text in step with the choice. CBN_SELCHANGE
        // is not sent, as the program and not the user made the choice.
        SendMessageW(h, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
        return found;
    }
    case CB_SHOWDROPDOWN:
        return TRUE;
    case 0x0157: // CB_GETDROPPEDSTATE: the list is never left open
        return FALSE;
    case ZM_PICK: {
        // A choice from the list as the user makes it: the list opens, the
        // entry is chosen, the list closes.
        const int index = static_cast<int>(wParam);
        SetFocus(h);
        // Sent before the index is checked, so a parent that fills the list on CBN_DROPDOWN has
        // its new entries counted. The parent then hears CBN_SELCHANGE if the choice changed,
        // CBN_SELENDOK and CBN_CLOSEUP, in that order.
        NotifyParent(h, CBN_DROPDOWN);
        bool changed = false;
        {
            Guard g(Lock());
            Window* w = W(h);
            if (w != nullptr && index >= 0 && index < static_cast<int>(w->C.Items.size())) {
                changed = w->C.Selected != index;
                w->C.Selected = index;
                // Selected is set directly here, so the text has to be updated by hand as
                // selectText does in ListMessage.
                w->Text = w->C.Items[index];
                InvalidateLocked(w, nullptr, true, false);
                ChangedLocked();
            }
        }
        if (changed) {
            NotifyParent(h, CBN_SELCHANGE);
        }
        NotifyParent(h, CBN_SELENDOK);
        NotifyParent(h, CBN_CLOSEUP);
        return 0;
    }
    case WM_LBUTTONDOWN:
        SetFocus(h);
        return 0;
    case WM_KEYDOWN: {
        int sel, n;
        {
            Guard g(Lock());
            Window* w = W(h);
            sel = w ? w->C.Selected : -1;
            n = w ? static_cast<int>(w->C.Items.size()) : 0;
        }
        // Keys other than up and down leave next equal to sel and do nothing. From an empty
        // selection, down leads to entry 0, while up gives -2 and is rejected by the range test.
        const int next = wParam == VK_DOWN ? sel + 1 : wParam == VK_UP ? sel - 1 : sel;
        if (next != sel && next >= 0 && next < n) {
            SendMessageW(h, CB_SETCURSEL, static_cast<WPARAM>(next), 0);
            NotifyParent(h, CBN_SELCHANGE);
        }
        return 0;
    }
    default:
        return ListDefault(h, msg, wParam, lParam, true);
    }
}

LRESULT CALLBACK UpDownProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE: {
        const Facts f = FactsOf(h);
        // With UDS_AUTOBUDDY the buddy is the sibling just before this one in the window order, so
        // a program creates the buddy first.
        HWND buddy = (f.Style & UDS_AUTOBUDDY) ? GetWindow(h, GW_HWNDPREV) : nullptr;
        {
            Guard g(Lock());
            if (Window* w = W(h)) {
                w->C.Min = 0, w->C.Max = 100, w->C.Pos = 0;
                w->C.Buddy = buddy;
            }
        }
        if (buddy != nullptr && (f.Style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT))) {
            // Placed against the buddy's side, which gives up the room.
            Guard g(Lock());
            Window* w = W(h);
            Window* b = W(buddy);
            if (w && b) {
                const LONG uw = w->Rect.right - w->Rect.left;
                const LONG bh = b->Rect.bottom - b->Rect.top;
                // The control keeps its width, takes the buddy's height and sits in the space the
                // buddy gives up. With a buddy from 10 to 110 and a width of 18, right alignment
                // leaves the buddy 10 to 92 and puts the control at 92 to 110. In the left case
                // the control is placed before the buddy's left edge moves, because it starts at
                // the old edge.
                if (f.Style & UDS_ALIGNRIGHT) {
                    b->Rect.right -= uw;
                    w->Rect =
                        RECT{b->Rect.right, b->Rect.top, b->Rect.right + uw, b->Rect.top + bh};
                } else {
                    w->Rect = RECT{b->Rect.left, b->Rect.top, b->Rect.left + uw, b->Rect.top + bh};
                    b->Rect.left += uw;
                }
            }
        }
        return 0;
    }
    case UDM_SETRANGE:
        // The maximum is in the low word and the minimum in the high word, the reverse of
        // TBM_SETRANGE. The casts to SHORT keep negative bounds negative.
        SetRange(h, static_cast<SHORT>(HIWORD(lParam)), static_cast<SHORT>(LOWORD(lParam)), false);
        return 0;
    case UDM_SETRANGE32:
        SetRange(h, static_cast<int>(wParam), static_cast<int>(lParam), false);
        return 0;
    case UDM_GETRANGE: {
        Guard g(Lock());
        Window* w = W(h);
        return w ? MAKELONG(static_cast<WORD>(w->C.Max), static_cast<WORD>(w->C.Min)) : 0;
    }
    case UDM_GETRANGE32: {
        Guard g(Lock());
        Window* w = W(h);
        if (w && wParam) {
            *reinterpret_cast<int*>(wParam) = w->C.Min;
        }
        if (w && lParam) {
            *reinterpret_cast<int*>(lParam) = w->C.Max;
        }
        return 0;
    }
    case UDM_SETPOS:
    case UDM_SETPOS32: {
        const int want =
            msg == UDM_SETPOS ? static_cast<SHORT>(LOWORD(lParam)) : static_cast<int>(lParam);
        int old;
        {
            Guard g(Lock());
            Window* w = W(h);
            if (w == nullptr) {
                return 0;
            }
            old = w->C.Pos;
            // Either order of Min and Max is accepted. Unlike SpinTo, this neither asks nor tells
            // the up-down control's parent; it only refreshes the buddy's text.
            w->C.Pos = std::clamp(want, std::min(w->C.Min, w->C.Max), std::max(w->C.Min, w->C.Max));
            InvalidateLocked(w, nullptr, true, false);
            ChangedLocked();
        }
        ShowInBuddy(h);
        return old;
    }
    case UDM_GETPOS:
    case UDM_GETPOS32: {
        // Done before taking the lock, as reading the buddy sends it a message. On failure the
        // stored position is still returned, together with an error mark: TRUE through lParam for
        // UDM_GETPOS32, 1 in the high word for UDM_GETPOS.
        const bool ok = ReadBuddy(h);
        Guard g(Lock());
        Window* w = W(h);
        if (w == nullptr) {
            return 0;
        }
        if (msg == UDM_GETPOS32) {
            if (lParam) {
                *reinterpret_cast<BOOL*>(lParam) = ok ? FALSE : TRUE;
            }
            return w->C.Pos;
        }
        return MAKELONG(static_cast<WORD>(w->C.Pos), ok ? 0 : 1);
    }
    case UDM_SETBUDDY: {
        Guard g(Lock());
        Window* w = W(h);
        if (w == nullptr) {
            return 0;
        }
        HWND old = w->C.Buddy;
        // Only the link changes. The new buddy is not moved or resized, and its text is first
        // written when the position is next set.
        w->C.Buddy = reinterpret_cast<HWND>(wParam);
        ChangedLocked();
        return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY: {
        Guard g(Lock());
        Window* w = W(h);
        return w ? reinterpret_cast<LRESULT>(w->C.Buddy) : 0;
    }
    case UDM_SETBASE:
    case UDM_GETBASE:
        // Positions are written and read in decimal only, so setting another base has no effect.
        return 10;
    case UDM_SETACCEL:
    case UDM_GETACCEL:
        return 0;
    case ZM_SPINTO:
        SpinTo(h, static_cast<int>(wParam), lParam != 0);
        return 0;
    case WM_LBUTTONDOWN: {
        RECT c;
        GetClientRect(h, &c);
        const bool horizontal = (FactsOf(h).Style & UDS_HORZ) != 0;
        // Side by side, the right half counts as up; one above the other, the upper half does.
        const bool up = horizontal ? static_cast<SHORT>(LOWORD(lParam)) >= c.right / 2
                                   : static_cast<SHORT>(HIWORD(lParam)) < c.bottom / 2;
        SpinTo(h, up ? 1 : -1, true);
        return 0;
    }
    case WM_ENABLE:
        RedrawControl(h);
        return 0;
    case WM_PAINT:
        PaintUpDown(h);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    default:
        return DefWindowProcW(h, msg, wParam, lParam);
    }
}

LRESULT CALLBACK TrackBarProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    // get and put take the lock for a single field at a time, so it is free again before SetRange,
    // SetTrackPos or Scroll is called. put returns the previous value, which is what the size
    // messages answer.
    auto get = [&](int ControlState::*field) {
        Guard g(Lock());
        Window* w = W(h);
        return w ? w->C.*field : 0;
    };
    auto put = [&](int ControlState::*field, int v) {
        Guard g(Lock());
        Window* w = W(h);
        if (w == nullptr) {
            return 0;
        }
        const int old = w->C.*field;
        w->C.*field = v;
        return old;
    };
    switch (msg) {
    case WM_CREATE: {
        Guard g(Lock());
        if (Window* w = W(h)) {
            w->C.Min = 0, w->C.Max = 100, w->C.Pos = 0, w->C.LineSize = 1, w->C.PageSize = 20;
        }
        return 0;
    }
    case TBM_GETPOS:
        return get(&ControlState::Pos);
    case TBM_SETPOS:
        SetTrackPos(h, static_cast<int>(lParam));
        return 0;
    case TBM_SETRANGE:
        SetRange(h, static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam)),
                 wParam != 0);
        return 0;
    case TBM_SETRANGEMIN:
        // The other bound is read first and passed back unchanged, since SetRange stores both.
        SetRange(h, static_cast<int>(lParam), get(&ControlState::Max), wParam != 0);
        return 0;
    case TBM_SETRANGEMAX:
        SetRange(h, get(&ControlState::Min), static_cast<int>(lParam), wParam != 0);
        return 0;
    case TBM_GETRANGEMIN:
        return get(&ControlState::Min);
    case TBM_GETRANGEMAX:
        return get(&ControlState::Max);
    case TBM_SETPAGESIZE:
        return put(&ControlState::PageSize, static_cast<int>(lParam));
    case TBM_GETPAGESIZE:
        return get(&ControlState::PageSize);
    case TBM_SETLINESIZE:
        return put(&ControlState::LineSize, static_cast<int>(lParam));
    case TBM_GETLINESIZE:
        return get(&ControlState::LineSize);
    case TBM_SETTICFREQ:
    case TBM_CLEARTICS:
    case TBM_SETTIC:
    case TBM_SETSEL:
    case TBM_SETSELSTART:
    case TBM_SETSELEND:
    case TBM_CLEARSEL:
        // These are accepted but store nothing: ticks are drawn only at the two ends, and no
        // selection range is shown.
        return TRUE;
    case TBM_GETNUMTICS:
        return 2;
    case TBM_GETTHUMBRECT:
        if (lParam) {
            *reinterpret_cast<RECT*>(lParam) = ThumbRect(h);
        }
        return 0;
    case TBM_GETCHANNELRECT:
        if (lParam) {
            RECT c;
            GetClientRect(h, &c);
            const RECT t = ThumbRect(h);
            const LONG cy = (t.top + t.bottom) / 2;
            *reinterpret_cast<RECT*>(lParam) = RECT{8, cy - 2, c.right - 8, cy + 2};
        }
        return 0;
    case ZM_DRAGTO: {
        // The thumb dragged to a position and let go.
        SetFocus(h);
        // The position is stored first, and the value sent to the parent is the clamped one, which
        // may differ from wParam.
        const int pos = SetTrackPos(h, static_cast<int>(wParam));
        Scroll(h, TB_THUMBTRACK, pos);
        Scroll(h, TB_THUMBPOSITION, pos);
        Scroll(h, TB_ENDTRACK, pos);
        return 0;
    }
    case WM_KEYDOWN: {
        const int pos = get(&ControlState::Pos);
        const int line = get(&ControlState::LineSize), page = get(&ControlState::PageSize);
        int to = pos;
        UINT code;
        switch (wParam) {
        case VK_LEFT:
        case VK_UP:
            // The keys compute a target without regard to the range and leave that to SetTrackPos:
            // from 95, a page of 20 gives 115, which is stored as 100 when Max is 100.
            to = pos - line, code = TB_LINEUP;
            break;
        case VK_RIGHT:
        case VK_DOWN:
            to = pos + line, code = TB_LINEDOWN;
            break;
        case VK_PRIOR:
            to = pos - page, code = TB_PAGEUP;
            break;
        case VK_NEXT:
            to = pos + page, code = TB_PAGEDOWN;
            break;
        case VK_HOME:
            to = get(&ControlState::Min), code = TB_TOP;
            break;
        case VK_END:
            to = get(&ControlState::Max), code = TB_BOTTOM;
            break;
        default:
            return 0;
        }
        SetTrackPos(h, to);
        // Sent even when the position was already at its bound. The closing TB_ENDTRACK follows
        // when the key is released.
        Scroll(h, code, 0);
        return 0;
    }
    case WM_KEYUP:
        Scroll(h, TB_ENDTRACK, 0);
        return 0;
    case WM_LBUTTONDOWN: {
        SetFocus(h);
        const RECT t = ThumbRect(h);
        const LONG x = static_cast<SHORT>(LOWORD(lParam));
        // A press on the thumb only takes the focus. Beside it, the thumb moves one page towards
        // the click, and TB_ENDTRACK follows at once because no key release will send it.
        if (x < t.left || x >= t.right) {
            const int page = get(&ControlState::PageSize);
            const int pos = get(&ControlState::Pos);
            SetTrackPos(h, x < t.left ? pos - page : pos + page);
            Scroll(h, x < t.left ? TB_PAGEUP : TB_PAGEDOWN, 0);
            Scroll(h, TB_ENDTRACK, 0);
        }
        return 0;
    }
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
        RedrawControl(h);
        return 0;
    case WM_PAINT:
        PaintTrackBar(h);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    default:
        return DefWindowProcW(h, msg, wParam, lParam);
    }
}

void RegisterSystemClassesLocked() {
    // Windows reads a small brush value in a class as a system colour index plus one, so this
    // stands for the button face colour without creating a brush.
    const auto face = reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_BTNFACE + 1));
    AddSystemClassLocked(u"Button", DLGITEM_BUTTON, CS_DBLCLKS | CS_PARENTDC, ButtonProc, 0,
                         Builtin::Button, nullptr);
    AddSystemClassLocked(u"Edit", DLGITEM_EDIT, CS_DBLCLKS | CS_PARENTDC, EditProc, 0,
                         Builtin::Edit, nullptr);
    AddSystemClassLocked(u"Static", DLGITEM_STATIC, CS_DBLCLKS | CS_PARENTDC, StaticProc, 0,
                         Builtin::Static, nullptr);
    AddSystemClassLocked(u"ListBox", DLGITEM_LISTBOX, CS_DBLCLKS | CS_PARENTDC, ListBoxProc, 0,
                         Builtin::ListBox, nullptr);
    AddSystemClassLocked(u"ComboBox", DLGITEM_COMBOBOX, CS_DBLCLKS | CS_PARENTDC, ComboBoxProc, 0,
                         Builtin::ComboBox, nullptr);
    AddSystemClassLocked(u"#32770", 0x8002, CS_DBLCLKS | CS_SAVEBITS, DialogClassProc,
                         DLGWINDOWEXTRA, Builtin::Dialog, face);
    // The Builtin kind given here is what SetRange and ArrowKeyUpDownOf test, so it must match the
    // window procedure beside it. The up-down and track bar classes are registered with the rest,
    // which leaves InitCommonControls nothing to do.
    AddSystemClassLocked(UPDOWN_CLASSW, 0, 0, UpDownProc, 0, Builtin::UpDown, nullptr);
    AddSystemClassLocked(TRACKBAR_CLASSW, 0, 0, TrackBarProc, 0, Builtin::TrackBar, nullptr);
}

} // namespace zephra::user::detail

extern "C" void WINAPI InitCommonControls() {}

extern "C" BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce) {
    // Only the structure size is checked. The requested set of classes is not looked at, since no
    // class is registered on demand.
    return picce != nullptr && picce->dwSize == sizeof(INITCOMMONCONTROLSEX);
}
