// The standard controls of the dialogs: buttons of every style (push,
// default push, check boxes, radio buttons with their automatic groups,
// group boxes) and statics (text that wraps and breaks at line feeds,
// icons, frames and rectangles). Their state lives in the window record so
// that the host can read it.
#include "platform/user/internal.h"

#include <algorithm>

namespace zephra::user::detail {

// Copies what the callers need while the lock is held, so they can go on to send messages or draw
// without holding it. The copy may be out of date by the time it is used. For an unknown or Remote
// window Valid stays unset and callers must be ready for a null Parent.
Facts FactsOf(HWND hwnd) {
    Guard g(Lock());
    Facts f;
    Window* w = FindLocked(hwnd);
    if (w == nullptr || w->Remote) {
        return f;
    }
    f.Valid = true;
    f.Parent = w->Parent ? w->Parent->Handle : nullptr;
    f.Id = w->Id;
    f.Style = w->Style;
    f.Kind = w->Cls->Kind;
    return f;
}

// Sends the code with the control's id in the low word and the code in the high word: id 7 with
// BN_DOUBLECLICKED (5) gives 0x00050007. No lock is held during the send, because the parent's
// handler is free to call back into the control. A control without a parent notifies nobody.
void NotifyParent(HWND control, UINT code) {
    const Facts f = FactsOf(control);
    if (f.Valid && f.Parent != nullptr) {
        SendMessageW(f.Parent, WM_COMMAND, MAKELONG(static_cast<WORD>(f.Id), code),
                     reinterpret_cast<LPARAM>(control));
    }
}

// Takes the lock itself and invalidates the whole control. A handle that no longer finds a window
// is ignored, so this may be called after a message that could have destroyed the control.
void RedrawControl(HWND h, bool erase) {
    Guard g(Lock());
    if (Window* w = FindLocked(h)) {
        InvalidateLocked(w, nullptr, erase, false);
        ChangedLocked();
    }
}

// Asks the parent for the background brush. The default colours are set on the device context
// before the message is sent, so the parent's handler can override them; setting them afterwards
// would undo its choice. When the parent gives no brush, a system brush is returned. Callers must
// not delete the result.
HBRUSH ParentBrush(HWND h, HDC dc, UINT msg) {
    const Facts f = FactsOf(h);
    const int bg =
        msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX ? COLOR_WINDOW : COLOR_BTNFACE;
    SetTextColor(dc, SysColour(COLOR_WINDOWTEXT));
    SetBkColor(dc, SysColour(bg));
    HBRUSH b = nullptr;
    if (f.Parent != nullptr) {
        b = reinterpret_cast<HBRUSH>(
            SendMessageW(f.Parent, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h)));
    }
    return b ? b : GetSysColorBrush(bg);
}

// The right and bottom edges are excluded, as FillRect does it. The brush lives only for this
// call.
void FillColour(HDC dc, LONG l, LONG t, LONG r, LONG b, COLORREF c) {
    HBRUSH brush = CreateSolidBrush(c);
    const RECT rc{l, t, r, b};
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
}

// Four strips one pixel thick, drawn inside the rectangle. For 0, 0, 10, 10 the bottom strip is
// row 9 and the right one column 9.
void FrameColour(HDC dc, LONG l, LONG t, LONG r, LONG b, COLORREF c) {
    FillColour(dc, l, t, r, t + 1, c);
    FillColour(dc, l, b - 1, r, b, c);
    FillColour(dc, l, t, l + 1, b, c);
    FillColour(dc, r - 1, t, r, b, c);
}

namespace {

// The caller must hold the lock, and keep it for as long as it uses the pointer, which points into
// the window record itself.
ControlState* StateLocked(HWND h) {
    Window* w = FindLocked(h);
    return w ? &w->C : nullptr;
}

// Returns a copy, so the painting code can use the text after the lock is released.
std::u16string TextOf(HWND h) {
    Guard g(Lock());
    Window* w = FindLocked(h);
    return w ? w->Text : std::u16string();
}

// ---------------------------------------------------------------- buttons
DWORD TypeOf(DWORD style) {
    // The type is a number in the masked bits, not a set of flags, so it has to be masked and then
    // compared for equality.
    return style & BS_TYPEMASK;
}

bool IsRadio(DWORD style) {
    return TypeOf(style) == BS_RADIOBUTTON || TypeOf(style) == BS_AUTORADIOBUTTON;
}

bool IsCheck(DWORD style) {
    const DWORD t = TypeOf(style);
    return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE;
}

// An automatic radio button checks itself and unchecks the other radio
// buttons of its group: the siblings from the nearest one at or before it
// that starts a group (WS_GROUP) to the next one that does.
void CheckInGroup(HWND h) {
    // Handles are gathered under the lock and the messages sent after it is released, since each
    // send runs a window procedure that takes the lock itself. Handles are kept rather than window
    // pointers because a window may be gone by then.
    std::vector<HWND> group;
    {
        Guard g(Lock());
        Window* w = FindLocked(h);
        if (w == nullptr || w->Parent == nullptr) {
            return;
        }
        const auto& s = w->Parent->Children;
        size_t at = static_cast<size_t>(std::find(s.begin(), s.end(), w) - s.begin());
        size_t first = at;
        // Without a group start before it, the walk ends at the first sibling. Take siblings A, B,
        // C, D where A and D have WS_GROUP: for C the walk goes back to A, the loop below stops at
        // D, and A and B are collected.
        while (first > 0 && !(s[first]->Style & WS_GROUP)) {
            --first;
        }
        for (size_t i = first; i < s.size(); ++i) {
            // The test skips the first entry, which may carry WS_GROUP itself and still belongs to
            // this group.
            if (i > first && (s[i]->Style & WS_GROUP)) {
                break;
            }
            // Other controls between the radio buttons are passed over without ending the group.
            // Radio buttons that are not automatic are collected as well.
            if (s[i] != w && s[i]->Cls->Kind == Builtin::Button && IsRadio(s[i]->Style)) {
                group.push_back(s[i]->Handle);
            }
        }
    }
    SendMessageW(h, BM_SETCHECK, BST_CHECKED, 0);
    for (HWND o : group) {
        if (SendMessageW(o, BM_GETCHECK, 0, 0) != BST_UNCHECKED) {
            SendMessageW(o, BM_SETCHECK, BST_UNCHECKED, 0);
        }
    }
}

// Automatic types change their own state first and the parent hears of it afterwards, so a handler
// that asks for the check state gets the new one. For the other types only the notification is
// sent, and changing the check is up to the owner.
void Click(HWND h) {
    const Facts f = FactsOf(h);
    switch (TypeOf(f.Style)) {
    case BS_AUTOCHECKBOX:
        SendMessageW(
            h, BM_SETCHECK,
            SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
        break;
    case BS_AUTO3STATE:
        // Cycles from unchecked (0) to checked (1) to indeterminate (2) and back to unchecked.
        SendMessageW(h, BM_SETCHECK, (SendMessageW(h, BM_GETCHECK, 0, 0) + 1) % 3, 0);
        break;
    case BS_AUTORADIOBUTTON:
        CheckInGroup(h);
        break;
    default:
        break;
    }
    NotifyParent(h, BN_CLICKED);
}

// A 12 x 12 radio button: ring and dot.
constexpr const char* kRadio[12] = {
    "....oooo....", "..oo....oo..", ".o........o.", ".o........o.", "o..........o", "o..........o",
    "o..........o", "o..........o", ".o........o.", ".o........o.", "..oo....oo..", "....oooo....",
};

// Reads the state once under the lock and draws without it, because ParentBrush sends a message to
// the parent. A button is drawn in one of three ways: as a push button, as a group box, or as a
// box or ring with a label.
void PaintButton(HWND h) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    if (dc == nullptr) {
        return;
    }
    RECT c;
    GetClientRect(h, &c);
    const Facts f = FactsOf(h);
    const DWORD type = TypeOf(f.Style);
    bool pushed, focus;
    int check;
    {
        Guard g(Lock());
        ControlState* s = StateLocked(h);
        pushed = s && s->Pushed;
        check = s ? s->Check : 0;
        Queue* q = QueueOfLocked(CurrentThread(), false);
        // Focus is taken from the calling thread's queue; without a queue the button is drawn as
        // not focused.
        focus = q && q->Focus == h;
    }
    // A button in a disabled parent is greyed too, even when it is itself enabled.
    const bool enabled = IsWindowEnabled(h) && IsWindowEnabled(f.Parent);
    const std::u16string text = TextOf(h);
    SetBkMode(dc, TRANSPARENT);
    // A check box or radio button with BS_PUSHLIKE takes this path as well, and shows its checked
    // state by a lighter face instead of a mark.
    const bool push = type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || (f.Style & BS_PUSHLIKE);
    if (push) {
        HBRUSH bg = ParentBrush(h, dc, WM_CTLCOLORBTN);
        FillRect(dc, &c, bg);
        const bool def = type == BS_DEFPUSHBUTTON;
        // The default button has a black outline, so its face and border move in by one pixel to
        // keep that outline visible.
        const LONG o = def ? 1 : 0;
        if (def) {
            FrameColour(dc, c.left, c.top, c.right, c.bottom, 0x000000);
        }
        FillColour(dc, c.left + o, c.top + o, c.right - o, c.bottom - o,
                   pushed || (push && check == BST_CHECKED && (f.Style & BS_PUSHLIKE))
                       ? SysColour(COLOR_3DLIGHT)
                       : SysColour(COLOR_BTNFACE));
        FrameColour(dc, c.left + o, c.top + o, c.right - o, c.bottom - o,
                    pushed ? SysColour(COLOR_3DDKSHADOW) : SysColour(COLOR_BTNSHADOW));
        RECT t = c;
        if (pushed) {
            // Shifts the label one pixel right and down, so that the button looks pressed.
            OffsetRect(&t, 1, 1);
        }
        SetTextColor(dc, enabled ? SysColour(COLOR_BTNTEXT) : SysColour(COLOR_GRAYTEXT));
        DrawTextW(dc, text.c_str(), -1, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (focus) {
            FrameColour(dc, c.left + 3, c.top + 3, c.right - 3, c.bottom - 3,
                        SysColour(COLOR_BTNSHADOW));
        }
    } else if (type == BS_GROUPBOX) {
        HBRUSH bg = ParentBrush(h, dc, WM_CTLCOLORSTATIC);
        SIZE ts{0, 0};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &ts);
        // The frame's top edge runs through the middle of the caption: a caption 16 pixels high
        // puts it 8 pixels down.
        const LONG mid = ts.cy / 2;
        FrameColour(dc, c.left, c.top + mid, c.right, c.bottom, SysColour(COLOR_BTNSHADOW));
        if (!text.empty()) {
            // Clears the piece of frame behind the caption, with two pixels to spare on each side.
            // With the left edge at 0 and a caption 40 wide, the strip runs from 6 to 50 and the
            // text from 8 to 48.
            RECT t{c.left + 6, c.top, c.left + 10 + ts.cx, c.top + ts.cy};
            FillRect(dc, &t, bg);
            t.left += 2;
            SetTextColor(dc, enabled ? SysColour(COLOR_WINDOWTEXT) : SysColour(COLOR_GRAYTEXT));
            DrawTextW(dc, text.c_str(), -1, &t, DT_LEFT | DT_SINGLELINE);
        }
    } else {
        HBRUSH bg = ParentBrush(h, dc, WM_CTLCOLORSTATIC);
        FillRect(dc, &c, bg);
        const LONG box = 13;
        // Centres the 13-pixel box vertically: in a control 21 pixels high it starts at 4.
        const LONG by = (c.top + c.bottom - box) / 2;
        const bool left = (f.Style & BS_LEFTTEXT) != 0;
        const LONG bx = left ? c.right - box : c.left;
        const COLORREF ink = enabled ? 0x000000 : SysColour(COLOR_GRAYTEXT);
        if (IsRadio(f.Style)) {
            for (int y = 0; y < 12; ++y) {
                for (int x = 0; x < 12; ++x) {
                    const bool ring = kRadio[y][x] == 'o';
                    // Distances are measured from the centre at 5.5, 5.5. Pixel (5, 5) gives 0.5
                    // and belongs to the dot, (2, 5) gives 12.5 and is only filled, and (1, 1)
                    // gives 40.5 and keeps the parent's background, which leaves the corners
                    // outside the ring untouched.
                    const bool inside = !ring && y > 0 && y < 11 && x > 0 && x < 11 &&
                                        (x - 5.5) * (x - 5.5) + (y - 5.5) * (y - 5.5) < 25;
                    if (ring) {
                        SetPixel(dc, bx + x, by + y, SysColour(COLOR_BTNSHADOW));
                    } else if (inside) {
                        const bool dot = check == BST_CHECKED &&
                                         (x - 5.5) * (x - 5.5) + (y - 5.5) * (y - 5.5) < 7;
                        SetPixel(dc, bx + x, by + y,
                                 dot ? ink : (enabled ? 0xFFFFFF : SysColour(COLOR_BTNFACE)));
                    }
                }
            }
        } else {
            FillColour(dc, bx, by, bx + box, by + box,
                       enabled ? 0xFFFFFF : SysColour(COLOR_BTNFACE));
            FrameColour(dc, bx, by, bx + box, by + box, SysColour(COLOR_BTNSHADOW));
            if (check == BST_CHECKED) {
                // A tick: down from the left, then up to the right.
                for (int k = 0; k < 3; ++k) {
                    // The first stroke runs from (3, 5) to (5, 7) within the box and the second
                    // from (6, 7) up to (10, 3). The outer loop repeats both one row lower each
                    // time, which makes the tick three pixels thick.
                    for (int i = 0; i < 3; ++i) {
                        SetPixel(dc, bx + 3 + i, by + 5 + i + k, ink);
                    }
                    for (int i = 0; i < 5; ++i) {
                        SetPixel(dc, bx + 6 + i, by + 7 - i + k, ink);
                    }
                }
            } else if (check == BST_INDETERMINATE) {
                // Leaves three pixels free on each side, so a 7 by 7 square marks the third state.
                FillColour(dc, bx + 3, by + 3, bx + box - 3, by + box - 3,
                           SysColour(COLOR_BTNSHADOW));
            }
        }
        // Keeps four pixels between box and label. In a control 100 wide the label spans 17 to
        // 100, or 0 to 83 when BS_LEFTTEXT moves the box to the right.
        RECT t{left ? c.left : c.left + box + 4, c.top, left ? c.right - box - 4 : c.right,
               c.bottom};
        SetTextColor(dc, enabled ? SysColour(COLOR_WINDOWTEXT) : SysColour(COLOR_GRAYTEXT));
        const UINT fmt = (f.Style & BS_MULTILINE) ? DT_WORDBREAK : (DT_SINGLELINE | DT_VCENTER);
        DrawTextW(dc, text.c_str(), -1, &t, fmt);
        // The focus frame follows the measured text rather than the whole control and is cut off
        // at the right edge. A button without text gets none.
        if (focus && !text.empty()) {
            SIZE ts{0, 0};
            GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &ts);
            const LONG ty = (c.top + c.bottom - ts.cy) / 2;
            FrameColour(dc, t.left - 1, ty - 1, std::min(t.left + ts.cx + 1, c.right),
                        ty + ts.cy + 1, SysColour(COLOR_BTNSHADOW));
        }
    }
    EndPaint(h, &ps);
}

// ---------------------------------------------------------------- statics
void PaintStatic(HWND h) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    if (dc == nullptr) {
        return;
    }
    RECT c;
    GetClientRect(h, &c);
    const Facts f = FactsOf(h);
    const DWORD type = f.Style & SS_TYPEMASK;
    HICON icon;
    {
        // The icon handle is read under the lock, and the drawing below happens after it is
        // released.
        Guard g(Lock());
        ControlState* s = StateLocked(h);
        icon = s ? s->Icon : nullptr;
    }
    switch (type) {
    case SS_BLACKFRAME:
        FrameColour(dc, c.left, c.top, c.right, c.bottom, SysColour(COLOR_WINDOWFRAME));
        break;
    case SS_GRAYFRAME:
        FrameColour(dc, c.left, c.top, c.right, c.bottom, SysColour(COLOR_BTNSHADOW));
        break;
    case SS_WHITEFRAME:
        FrameColour(dc, c.left, c.top, c.right, c.bottom, 0xFFFFFF);
        break;
    case SS_ETCHEDFRAME:
        FrameColour(dc, c.left, c.top, c.right, c.bottom, SysColour(COLOR_BTNSHADOW));
        // A white frame one pixel inside the dark one gives the etched look.
        FrameColour(dc, c.left + 1, c.top + 1, c.right - 1, c.bottom - 1, 0xFFFFFF);
        break;
    case SS_ETCHEDHORZ:
        FillColour(dc, c.left, c.top, c.right, c.top + 1, SysColour(COLOR_BTNSHADOW));
        FillColour(dc, c.left, c.top + 1, c.right, c.top + 2, 0xFFFFFF);
        break;
    case SS_ETCHEDVERT:
        FillColour(dc, c.left, c.top, c.left + 1, c.bottom, SysColour(COLOR_BTNSHADOW));
        FillColour(dc, c.left + 1, c.top, c.left + 2, c.bottom, 0xFFFFFF);
        break;
    case SS_BLACKRECT:
        FillColour(dc, c.left, c.top, c.right, c.bottom, SysColour(COLOR_WINDOWFRAME));
        break;
    case SS_GRAYRECT:
        FillColour(dc, c.left, c.top, c.right, c.bottom, SysColour(COLOR_BTNSHADOW));
        break;
    case SS_WHITERECT:
        FillColour(dc, c.left, c.top, c.right, c.bottom, 0xFFFFFF);
        break;
    case SS_ICON: {
        FillRect(dc, &c, ParentBrush(h, dc, WM_CTLCOLORSTATIC));
        if (icon != nullptr) {
            DrawIcon(dc, 0, 0, icon);
        }
        break;
    }
    default: {
        HBRUSH bg = ParentBrush(h, dc, WM_CTLCOLORSTATIC);
        FillRect(dc, &c, bg);
        const bool enabled = IsWindowEnabled(h);
        if (!enabled) {
            // Has to come after ParentBrush, which sets the text colour and lets the parent change
            // it; set earlier, the grey would be lost.
            SetTextColor(dc, SysColour(COLOR_GRAYTEXT));
        }
        SetBkMode(dc, TRANSPARENT);
        UINT fmt = type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT;
        if (type != SS_SIMPLE && type != SS_LEFTNOWORDWRAP) {
            fmt |= DT_WORDBREAK;
        }
        if (f.Style & SS_NOPREFIX) {
            fmt |= DT_NOPREFIX;
        }
        if (f.Style & SS_CENTERIMAGE) {
            // DT_VCENTER works only together with DT_SINGLELINE, so centring has to drop the word
            // wrapping chosen above.
            fmt = (fmt & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
        }
        const std::u16string text = TextOf(h);
        DrawTextW(dc, text.c_str(), -1, &c, fmt);
        break;
    }
    }
    EndPaint(h, &ps);
}

} // namespace

// A press sets Pushed and Captured and takes the mouse; the release clears both and calls Click
// when the pointer is still inside. The space key reaches Click through BM_SETSTATE instead, and
// BM_CLICK replays the mouse messages. The style in f is a snapshot from the start of the message,
// so a message sent while handling this one may have changed the real one.
LRESULT CALLBACK ButtonProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    const Facts f = FactsOf(h);
    const DWORD type = TypeOf(f.Style);
    switch (msg) {
    case BM_GETCHECK: {
        Guard g(Lock());
        ControlState* s = StateLocked(h);
        // Push buttons and group boxes report unchecked whatever the record holds.
        return s && (IsCheck(f.Style) || IsRadio(f.Style)) ? s->Check : BST_UNCHECKED;
    }
    case BM_SETCHECK: {
        Guard g(Lock());
        Window* w = FindLocked(h);
        if (w == nullptr || (!IsCheck(f.Style) && !IsRadio(f.Style))) {
            return 0;
        }
        // Only the three-state types accept the indeterminate value. Sent to an ordinary check
        // box, it ends up as unchecked.
        const int v = wParam == BST_INDETERMINATE && (type == BS_3STATE || type == BS_AUTO3STATE)
                          ? BST_INDETERMINATE
                          : (wParam == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED);
        // Repaints only on a real change. The tab stop below is updated even when the value stays
        // the same.
        if (w->C.Check != v) {
            w->C.Check = v;
            InvalidateLocked(w, nullptr, true, false);
            ChangedLocked();
        }
        // The radio button that is checked is its group's tab stop.
        if (IsRadio(f.Style) && type == BS_AUTORADIOBUTTON) {
            if (v == BST_CHECKED) {
                w->Style |= WS_TABSTOP;
            } else {
                w->Style &= ~WS_TABSTOP;
            }
        }
        return 0;
    }
    case BM_GETSTATE: {
        Guard g(Lock());
        ControlState* s = StateLocked(h);
        Queue* q = QueueOfLocked(CurrentThread(), false);
        // The parts share one number: checked (1), pushed (4) and focused (8) together give 13.
        return s ? s->Check | (s->Pushed ? BST_PUSHED : 0) | (q && q->Focus == h ? BST_FOCUS : 0)
                 : 0;
    }
    case BM_SETSTATE: {
        {
            // The inner block ends the lock before RedrawControl, which takes it itself.
            Guard g(Lock());
            if (ControlState* s = StateLocked(h)) {
                s->Pushed = wParam != 0;
            }
        }
        RedrawControl(h);
        return 0;
    }
    case BM_SETSTYLE: {
        {
            Guard g(Lock());
            if (Window* w = FindLocked(h)) {
                // Swaps the type and keeps the remaining style bits; bits of wParam outside the
                // type mask are dropped.
                w->Style = (w->Style & ~static_cast<DWORD>(BS_TYPEMASK)) | (wParam & BS_TYPEMASK);
                ChangedLocked();
            }
        }
        if (LOWORD(lParam)) {
            RedrawControl(h);
        }
        return 0;
    }
    case BM_CLICK:
        if (IsWindowEnabled(h)) {
            // Goes through the mouse handlers at point 0, 0, which lies inside any client area
            // that is not empty, so the release counts as a click.
            SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, 0);
            SendMessageW(h, WM_LBUTTONUP, 0, 0);
        }
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (type == BS_GROUPBOX) {
            return 0;
        }
        // Done before the lock is taken, because moving the focus sends messages to this control
        // and to the one losing it.
        SetFocus(h);
        {
            Guard g(Lock());
            if (ControlState* s = StateLocked(h)) {
                s->Pushed = true;
                s->Captured = true;
            }
        }
        SetCapture(h);
        RedrawControl(h);
        // The second press of a double click also works as an ordinary press, so its release
        // clicks again. The extra notification goes out for radio buttons, or when BS_NOTIFY asks
        // for it.
        if (msg == WM_LBUTTONDBLCLK && (IsRadio(f.Style) || (f.Style & BS_NOTIFY))) {
            NotifyParent(h, BN_DOUBLECLICKED);
        }
        return 0;
    case WM_LBUTTONUP: {
        bool captured;
        {
            Guard g(Lock());
            ControlState* s = StateLocked(h);
            // Remembers whether the press began on this button, then clears the flag in the same
            // locked step. A release without such a press ends below without a click.
            captured = s && s->Captured;
            if (s) {
                s->Captured = false;
                s->Pushed = false;
            }
        }
        ReleaseCapture();
        if (!captured) {
            return 0;
        }
        RedrawControl(h);
        RECT c;
        GetClientRect(h, &c);
        // The coordinates are signed: with the mouse captured the pointer may be left of or above
        // the button, and 0xFFFB has to read as -5, not 65531. Releasing outside cancels the
        // click.
        const POINT p{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
        if (PtInRect(&c, p)) {
            Click(h);
        }
        return 0;
    }
    case WM_KEYDOWN:
        if (wParam == VK_SPACE && type != BS_GROUPBOX) {
            SendMessageW(h, BM_SETSTATE, TRUE, 0);
        }
        return 0;
    case WM_KEYUP:
        if (wParam == VK_SPACE && type != BS_GROUPBOX) {
            // The button is raised before the click is reported, so the parent's handler finds it
            // no longer pushed.
            SendMessageW(h, BM_SETSTATE, FALSE, 0);
            Click(h);
        }
        return 0;
    case WM_GETDLGCODE:
        if (type == BS_GROUPBOX) {
            return DLGC_STATIC;
        }
        if (IsRadio(f.Style)) {
            return DLGC_BUTTON | DLGC_RADIOBUTTON;
        }
        if (IsCheck(f.Style)) {
            return DLGC_BUTTON;
        }
        // Tells the dialog code whether this push button is currently the default one.
        return DLGC_BUTTON | (type == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    case WM_NCHITTEST:
        // Lets the mouse reach the controls that a group box surrounds.
        return type == BS_GROUPBOX ? HTTRANSPARENT : HTCLIENT;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // The focus frame is part of the painting, so both gaining and losing the focus need a
        // redraw.
        RedrawControl(h);
        if (f.Style & BS_NOTIFY) {
            NotifyParent(h, msg == WM_SETFOCUS ? BN_SETFOCUS : BN_KILLFOCUS);
        }
        return 0;
    case WM_ENABLE:
        RedrawControl(h);
        return 0;
    case WM_PAINT:
        PaintButton(h);
        return 0;
    case WM_ERASEBKGND:
        // Reports the background as done, so nothing is erased ahead of PaintButton, which fills
        // what it needs. A group box leaves its inside as it was.
        return 1;
    default:
        return DefWindowProcW(h, msg, wParam, lParam);
    }
}

// Serves text, frame and icon statics alike. The icon handle in the control state is set on
// creation or by message, and read back when painting.
LRESULT CALLBACK StaticProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    const Facts f = FactsOf(h);
    switch (msg) {
    case WM_CREATE: {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        if ((f.Style & SS_TYPEMASK) == SS_ICON && cs->lpszName != nullptr) {
            HICON icon = nullptr;
            // The window name can give the icon in three ways: as an integer resource, as 0xFFFF
            // followed by the resource number, or as a resource name. An empty name leaves the
            // icon null.
            if (IS_INTRESOURCE(cs->lpszName)) {
                icon = LoadIconW(cs->hInstance, cs->lpszName);
            } else if (cs->lpszName[0] == 0xFFFF) {
                icon = LoadIconW(cs->hInstance, MAKEINTRESOURCEW(cs->lpszName[1]));
            } else if (cs->lpszName[0] != 0) {
                icon = LoadIconW(cs->hInstance, cs->lpszName);
            }
            // Taken only after the icon has been loaded, so the lock is not held during the load.
            Guard g(Lock());
            if (ControlState* s = StateLocked(h)) {
                s->Icon = icon;
            }
        }
        return 0;
    }
    case STM_SETICON:
    case STM_SETIMAGE: {
        // Only icons are kept; a request for another image type changes nothing and returns 0.
        if (msg == STM_SETIMAGE && wParam != IMAGE_ICON) {
            return 0;
        }
        // The two messages carry the handle in different places: STM_SETICON in wParam,
        // STM_SETIMAGE in lParam.
        HICON icon = reinterpret_cast<HICON>(msg == STM_SETICON ? wParam : lParam);
        HICON old;
        {
            Guard g(Lock());
            ControlState* s = StateLocked(h);
            if (s == nullptr) {
                return 0;
            }
            old = s->Icon;
            s->Icon = icon;
        }
        RedrawControl(h);
        // Hands the previous icon back without destroying it, which leaves its release to the
        // sender.
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON:
    case STM_GETIMAGE: {
        Guard g(Lock());
        ControlState* s = StateLocked(h);
        return s ? reinterpret_cast<LRESULT>(s->Icon) : 0;
    }
    case WM_NCHITTEST:
        // A static passes the mouse to what lies under it, unless it
        // asked for notifications.
        return (f.Style & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_LBUTTONDOWN:
        if (f.Style & SS_NOTIFY) {
            NotifyParent(h, STN_CLICKED);
        }
        return 0;
    case WM_LBUTTONDBLCLK:
        if (f.Style & SS_NOTIFY) {
            NotifyParent(h, STN_DBLCLK);
        }
        return 0;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_ENABLE:
        RedrawControl(h);
        if (f.Style & SS_NOTIFY) {
            // wParam carries the new enabled state, which picks the notification.
            NotifyParent(h, wParam ? STN_ENABLE : STN_DISABLE);
        }
        return 0;
    case WM_PAINT:
        PaintStatic(h);
        return 0;
    case WM_ERASEBKGND:
        // Text statics fill themselves when they paint; frames leave what
        // is behind them.
        return 1;
    default:
        return DefWindowProcW(h, msg, wParam, lParam);
    }
}

} // namespace zephra::user::detail
