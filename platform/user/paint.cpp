// Invalidation and the default window procedure.
//
// A window's update area is one rectangle in its client coordinates (the
// union of what was invalidated) with an erase flag. Invalidating a window
// also invalidates the parts of its children that lie in the area (unless
// it clips its children), so that after the parent has painted over them
// they paint themselves again; a parent paints before its children.
#include "platform/user/internal.h"
#include "win_error.h"

#include <algorithm>

namespace zephra::user::detail {

// Clips the request to the client area, joins it to the area already pending, wakes the owning
// thread and then calls itself for the children. A null rectangle stands for the whole client
// area. With a client area of 200 by 100, a request of (150, 50, 300, 300) is cut to (150, 50,
// 200, 100). The caller holds the lock.
void InvalidateLocked(Window* w, const RECT* client, bool erase, bool children) {
    if (w == nullptr || w->Remote) {
        return;
    }
    const RECT c = ClientRectLocked(w);
    RECT r = c;
    if (client != nullptr) {
        r = RECT{std::max(client->left, c.left), std::max(client->top, c.top),
                 std::min(client->right, c.right), std::min(client->bottom, c.bottom)};
    }
    // Nothing visible was hit, so the erase flag, the queue and the children stay untouched. This
    // also ends the recursion for a child touched on its frame alone.
    if (r.right <= r.left || r.bottom <= r.top) {
        return;
    }
    // Update means something only while HasUpdate is set. Validation clears the flag and leaves
    // the old rectangle behind, so joining with it here would bring back an area that was already
    // painted.
    if (w->HasUpdate) {
        UnionRect(&w->Update, &w->Update, &r);
    } else {
        w->Update = r;
        w->HasUpdate = true;
    }
    // Once an erase has been asked for it stays asked for, even if a later call passes false,
    // until the area is validated.
    w->Erase = w->Erase || erase;
    if (Queue* q = QueueOfLocked(w->Thread, false)) {
        WakeLocked(q);
    }
    if (!children || (w->Style & WS_CLIPCHILDREN)) {
        return;
    }
    // Children are tested against r, the part just invalidated, and not against the whole of
    // w->Update, so a child that lies in an older area alone is not disturbed again.
    for (Window* k : w->Children) {
        RECT over;
        if (!IntersectRect(&over, &r, &k->Rect)) {
            continue;
        }
        const RECT in = FrameInsetsLocked(k);
        // Moves the overlap from the parent's client coordinates to the child's, whose origin lies
        // inside its frame. For a child at (40, 30) with insets of 2, the parent's point (50, 40)
        // becomes (8, 8). Parts over the frame fall outside the child's client area and are
        // clipped in the recursive call.
        OffsetRect(&over, -k->Rect.left - in.left, -k->Rect.top - in.top);
        // A child with no insets has no frame to redraw. The flag is set before the call below
        // because that call returns early when the client part is missed.
        if (in.left || in.top || in.right || in.bottom) {
            k->FrameDirty = true;
        }
        InvalidateLocked(k, &over, erase, true);
    }
}

namespace {

// Searches depth first and tests a window before its children, which gives the parent-first order.
// A hidden window ends the search for its whole subtree, so areas recorded there wait until it is
// shown.
Window* FirstToPaint(Window* w) {
    if (!(w->Style & WS_VISIBLE)) {
        return nullptr;
    }
    if (w->FrameDirty || w->HasUpdate) {
        return w;
    }
    for (Window* k : w->Children) {
        if (Window* p = FirstToPaint(k)) {
            return p;
        }
    }
    return nullptr;
}

} // namespace

// Only looks and clears nothing: the same window comes back until its frame flag is cleared and
// its area validated. Callers must keep the lock while they use the pointer.
Window* NextToPaintLocked(Queue* q) {
    for (Window* top : TopLevelsLocked()) {
        if (top->Thread == q->Thread && !top->Remote) {
            if (Window* p = FirstToPaint(top)) {
                return p;
            }
        }
    }
    return nullptr;
}

} // namespace zephra::user::detail

using namespace zephra::user::detail;

extern "C" BOOL WINAPI InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase) {
    Guard g(Lock());
    Window* w = FindLocked(hWnd);
    if (w == nullptr || w->Remote) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    InvalidateLocked(w, lpRect, bErase != FALSE, true);
    return TRUE;
}

extern "C" BOOL WINAPI ValidateRect(HWND hWnd, const RECT* lpRect) {
    Guard g(Lock());
    Window* w = FindLocked(hWnd);
    if (w == nullptr || w->Remote) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // One rectangle cannot hold what is left when a part is validated; only
    // an area that covers the whole update area validates it.
    if (lpRect == nullptr ||
        (lpRect->left <= w->Update.left && lpRect->top <= w->Update.top &&
         lpRect->right >= w->Update.right && lpRect->bottom >= w->Update.bottom)) {
        // Children keep their own update areas, and FrameDirty stays as it is, since the frame is
        // painted separately by the message loop.
        w->HasUpdate = false;
        w->Erase = false;
    }
    return TRUE;
}

// The erase argument is ignored, and the pending area is reported without being validated.
extern "C" BOOL WINAPI GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL) {
    Guard g(Lock());
    Window* w = FindLocked(hWnd);
    if (w == nullptr) {
        return FALSE;
    }
    if (lpRect != nullptr) {
        *lpRect = w->HasUpdate ? w->Update : RECT{0, 0, 0, 0};
    }
    return w->HasUpdate;
}

extern "C" BOOL WINAPI UpdateWindow(HWND hWnd) {
    bool paint;
    {
        // The decision is made in its own scope because SendMessageW takes the same lock, a plain
        // mutex that cannot be taken twice by one thread.
        Guard g(Lock());
        Window* w = FindLocked(hWnd);
        if (w == nullptr || w->Remote) {
            return FALSE;
        }
        paint = w->HasUpdate && VisibleLocked(w) && w->Thread == CurrentThread();
    }
    if (paint) {
        SendMessageW(hWnd, WM_PAINT, 0, 0);
        // A procedure that handled WM_PAINT without validating would otherwise be asked to paint
        // again by the message loop.
        ValidateRect(hWnd, nullptr);
    }
    return TRUE;
}

extern "C" LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    switch (Msg) {
    case WM_NCCREATE:
        return TRUE;
    case WM_SETTEXT: {
        Guard g(Lock());
        Window* w = FindLocked(hWnd);
        if (w == nullptr) {
            return FALSE;
        }
        w->Text = FromWide(reinterpret_cast<LPCWSTR>(lParam));
        w->FrameDirty = true;
        // The text belongs to this window alone, so the children are not invalidated with it.
        InvalidateLocked(w, nullptr, true, false);
        ChangedLocked();
        if (w->Parent == nullptr) {
            PublishLocked(w);
        }
        return TRUE;
    }
    case WM_GETTEXT: {
        Guard g(Lock());
        Window* w = FindLocked(hWnd);
        auto* out = reinterpret_cast<LPWSTR>(lParam);
        if (w == nullptr || out == nullptr || wParam == 0) {
            return 0;
        }
        // One place is kept for the terminator: seven characters with a wParam of 5 give four
        // copied, a zero after them and a result of 4. The zero wParam refused above would wrap
        // round here to a huge limit.
        const size_t n = std::min<size_t>(w->Text.size(), wParam - 1);
        std::copy_n(w->Text.begin(), n, out);
        out[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
        Guard g(Lock());
        Window* w = FindLocked(hWnd);
        return w ? static_cast<LRESULT>(w->Text.size()) : 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        if (BeginPaint(hWnd, &ps)) {
            EndPaint(hWnd, &ps);
        }
        return 0;
    }
    case WM_ERASEBKGND: {
        HBRUSH brush;
        {
            // The brush is fetched under the lock, but the drawing happens after it is released,
            // as the public calls below may need the lock themselves.
            Guard g(Lock());
            Window* w = FindLocked(hWnd);
            if (w == nullptr || w->Cls->Background == nullptr) {
                return 0;
            }
            brush = w->Cls->Background;
        }
        RECT c;
        GetClientRect(hWnd, &c);
        FillRect(reinterpret_cast<HDC>(wParam), &c, brush);
        return 1;
    }
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of wParam are reserved by the system in this message, so 0xF063 still
        // counts as SC_CLOSE, 0xF060. WM_CLOSE is sent rather than the window destroyed here,
        // which lets the window's own procedure decline.
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            SendMessageW(hWnd, WM_CLOSE, 0, 0);
        }
        return 0;
    case WM_SETFONT: {
        Guard g(Lock());
        Window* w = FindLocked(hWnd);
        if (w != nullptr) {
            w->Font = reinterpret_cast<HFONT>(wParam);
            if (LOWORD(lParam)) {
                InvalidateLocked(w, nullptr, true, false);
            }
        }
        return 0;
    }
    case WM_GETFONT: {
        Guard g(Lock());
        Window* w = FindLocked(hWnd);
        return w ? reinterpret_cast<LRESULT>(w->Font) : 0;
    }
    case WM_NCHITTEST:
        return HTCLIENT;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORSCROLLBAR:
        // The reply is a shared system brush that the control paints its background with; the
        // receiver must not delete it.
        SetTextColor(reinterpret_cast<HDC>(wParam), SysColour(COLOR_WINDOWTEXT));
        SetBkColor(reinterpret_cast<HDC>(wParam), SysColour(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
        SetTextColor(reinterpret_cast<HDC>(wParam), SysColour(COLOR_WINDOWTEXT));
        SetBkColor(reinterpret_cast<HDC>(wParam), SysColour(COLOR_WINDOW));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    case WM_ACTIVATE:
        if (LOWORD(wParam) != 0) {
            HWND focus = GetFocus();
            // Focus that is already on the window or inside it is left alone, so activation does
            // not pull it away from a child control.
            if (focus != hWnd && !IsChild(hWnd, focus)) {
                SetFocus(hWnd);
            }
        }
        return 0;
    default:
        return 0;
    }
}
