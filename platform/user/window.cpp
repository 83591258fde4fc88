// Windows and window classes: creation and destruction, parent, owner and
// children, ids, styles, text, window slots and properties, geometry,
// visibility, enabling, focus and activation.
//
// A window handle is a number the window system hands out once; every call
// looks it up, so a stale or made-up handle fails with
// ERROR_INVALID_WINDOW_HANDLE instead of being followed. Windows belong to
// the thread that created them; that thread's queue gets their messages.
#include "platform/user/internal.h"
#include "win_error.h"

#include "platform/base/text.h"

#include <algorithm>
#include <cstring>
#include <sys/syscall.h>
#include <unistd.h>

namespace zephra::user::detail {

namespace {

// Keeps the process-wide tables of windows, classes and queues and builds the Win32 window calls
// on them. One plain std::mutex guards the tables: functions ending in Locked expect it to be held
// and must not call anything that takes it again. Calls that change a window edit the tables under
// the lock and release it before they send messages, because window procedures call back into this
// API. Code that goes on with a window after such a message looks it up again by handle, since a
// handler may have destroyed it. A top-level rectangle is in screen coordinates, a child's in its
// parent's client coordinates.
struct Tables {
    // Owns the windows through raw pointers: FreeWindowLocked and DropRemoteLocked remove an entry
    // and delete its Window together.
    std::unordered_map<uintptr_t, Window*> Windows;
    std::vector<Window*> TopLevels; // creation order
    std::vector<std::unique_ptr<Class>> Classes;
    std::unordered_map<DWORD, std::unique_ptr<Queue>> Queues;
    // Holds each handle at most once, since NoteActivatedLocked removes the old entry before it
    // appends.
    std::vector<HWND> Activations; // most recent last
    // Grows by 4 with each window and is never set back, so the handle of a destroyed window does
    // not come to name a newer one.
    uintptr_t NextHandle = 0x10010;
    uint64_t NextSerial = 1;
    ATOM NextAtom = 0xC100;
    bool SystemClasses = false;
};

Tables& T() {
    static Tables* t = new Tables; // lives as long as the process
    return *t;
}

// Ends the window system's part of a thread when the thread ends: its
// windows go (without messages: nobody is left to handle them) and a
// thread waiting for an answer from it gets 0.
struct ThreadExit {
    // Stays 0 until the thread first asks for its queue through CurrentQueueLocked; the destructor
    // then has nothing to clean up.
    DWORD Thread = 0;
    ~ThreadExit();
};
thread_local ThreadExit t_exit;

constexpr LONG kCaption = 20;

void FreeWindowLocked(Window* w);

} // namespace

std::mutex& Lock() {
    // Allocated and never freed, like the tables, so destructors that run while a thread or the
    // process ends can still take it.
    static std::mutex* m = new std::mutex;
    return *m;
}

DWORD CurrentThread() {
    // The system call is made once per thread and its answer kept, since nearly every ownership
    // check asks for this id.
    thread_local DWORD id = static_cast<DWORD>(syscall(SYS_gettid));
    return id;
}

// Folds A to Z only and leaves other letters as they are, so class and property names that differ
// in the case of an accented letter count as different.
std::u16string Lower(const std::u16string& s) {
    std::u16string r = s;
    for (auto& c : r) {
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c + 32);
        }
    }
    return r;
}

bool SameText(const std::u16string& a, const std::u16string& b) {
    return a.size() == b.size() && Lower(a) == Lower(b);
}

std::u16string FromWide(LPCWSTR s) {
    // A small integer passed in place of a string pointer must not be read as memory, so it gives
    // an empty text, as null does.
    if (s == nullptr || IS_INTRESOURCE(s)) {
        return {};
    }
    size_t n = 0;
    while (s[n] != 0) {
        ++n;
    }
    return std::u16string(s, n);
}

// The handle serves only as a key and is never followed as a pointer, so a stale or invented value
// simply gives null.
Window* FindLocked(HWND hwnd) {
    auto& w = T().Windows;
    auto it = w.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == w.end() ? nullptr : it->second;
}

// The pointer handed out stays valid when the table grows, because the table holds the queue
// through a unique_ptr and only that pointer moves.
Queue* QueueOfLocked(DWORD thread, bool create) {
    auto& q = T().Queues;
    auto it = q.find(thread);
    if (it != q.end()) {
        return it->second.get();
    }
    if (!create) {
        return nullptr;
    }
    auto fresh = std::make_unique<Queue>();
    fresh->Thread = thread;
    Queue* p = fresh.get();
    q.emplace(thread, std::move(fresh));
    return p;
}

Queue* CurrentQueueLocked() {
    // Arms the thread's exit cleanup; without this line the destructor would see 0 and leave the
    // thread's windows behind.
    t_exit.Thread = CurrentThread();
    Queue* q = QueueOfLocked(CurrentThread(), true);
    // The queue of an ended thread stays in the table marked as gone, so a new thread that gets
    // the same id takes it over and must revive it.
    q->Gone = false;
    return q;
}

std::vector<Window*>& TopLevelsLocked() {
    return T().TopLevels;
}

void ChangedLocked();

Class* FindClassLocked(const std::u16string& name, HINSTANCE instance) {
    if (!T().SystemClasses) {
        // Set before the registration runs, so a class lookup made during it does not start it a
        // second time.
        T().SystemClasses = true;
        RegisterSystemClassesLocked();
    }
    Class* any = nullptr;
    for (auto& c : T().Classes) {
        if (SameText(c->Name, name)) {
            // A class of the asking instance or a system class ends the search. A class of the
            // same name from another instance is only remembered, and the last such one is the
            // answer when nothing better turns up.
            if (c->Instance == instance || c->System) {
                return c.get();
            }
            any = c.get();
        }
    }
    return any;
}

Class* FindClassLocked(LPCWSTR name, HINSTANCE instance) {
    if (name == nullptr) {
        return nullptr;
    }
    if (IS_INTRESOURCE(name)) {
        // The name is really a class atom. Atoms are compared without regard to the instance.
        const auto atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
        FindClassLocked(u"", instance); // registers the system classes
        for (auto& c : T().Classes) {
            if (c->Atom == atom) {
                return c.get();
            }
        }
        return nullptr;
    }
    return FindClassLocked(FromWide(name), instance);
}

// Follows parents, not owners, so for an owned dialog the answer is the dialog itself. Null in
// gives null out.
Window* RootLocked(Window* w) {
    while (w != nullptr && w->Parent != nullptr) {
        w = w->Parent;
    }
    return w;
}

// A window counts as visible only if it and all its ancestors have the style; one hidden ancestor
// is enough for false. Owners play no part.
bool VisibleLocked(const Window* w) {
    for (; w != nullptr; w = w->Parent) {
        if (!(w->Style & WS_VISIBLE)) {
            return false;
        }
    }
    return true;
}

bool EnabledLocked(const Window* w) {
    for (; w != nullptr; w = w->Parent) {
        if (w->Style & WS_DISABLED) {
            return false;
        }
    }
    return true;
}

void NoteActivatedLocked(Window* w) {
    auto& a = T().Activations;
    // Taking out the earlier entry first moves the window to the most recent place without leaving
    // a duplicate.
    a.erase(std::remove(a.begin(), a.end(), w->Handle), a.end());
    a.push_back(w->Handle);
}

// Gives the width of the frame on each side, between the outer rectangle and the client area. A
// top-level window uses the first border style that matches, while the edges of a child add up: a
// client edge and a border make 2 + 1 = 3.
RECT FrameInsetsLocked(const Window* w) {
    RECT r{0, 0, 0, 0};
    LONG b = 0;
    if (w->Parent == nullptr) {
        if ((w->Style & WS_THICKFRAME)) {
            b = 4;
        } else if ((w->Style & WS_DLGFRAME) || (w->ExStyle & WS_EX_DLGMODALFRAME) ||
                   (w->Cls && w->Cls->Kind == Builtin::Dialog && (w->Style & DS_MODALFRAME))) {
            b = 3;
        } else if (w->Style & WS_BORDER) {
            b = 1;
        }
        r = RECT{b, b, b, b};
        // WS_CAPTION consists of two bits, WS_BORDER and WS_DLGFRAME, so the comparison asks for
        // both; a mere border gets no caption. With a dialog frame the top inset becomes 3 + 20 =
        // 23.
        if ((w->Style & WS_CAPTION) == WS_CAPTION) {
            r.top += kCaption;
        }
        return r;
    }
    if (w->ExStyle & WS_EX_CLIENTEDGE) {
        b += 2;
    }
    if (w->ExStyle & WS_EX_STATICEDGE) {
        b += 1;
    }
    if (w->Style & WS_BORDER) {
        b += 1;
    }
    return RECT{b, b, b, b};
}

RECT ClientRectLocked(const Window* w) {
    const RECT in = FrameInsetsLocked(w);
    const LONG cw = (w->Rect.right - w->Rect.left) - in.left - in.right;
    const LONG ch = (w->Rect.bottom - w->Rect.top) - in.top - in.bottom;
    // A captioned dialog frame around 200 by 100 leaves 194 by 74. A window smaller than its frame
    // gets an empty client area instead of a negative one.
    return RECT{0, 0, cw > 0 ? cw : 0, ch > 0 ? ch : 0};
}

POINT WindowOriginLocked(const Window* w) {
    if (w->Parent == nullptr) {
        return POINT{w->Rect.left, w->Rect.top};
    }
    // Climbs by mutual recursion with ClientOriginLocked until it reaches the top-level window. A
    // child at (10,10) in a window at (100,100) with insets 3 and 23 lands at (113,133).
    const POINT p = ClientOriginLocked(w->Parent);
    return POINT{p.x + w->Rect.left, p.y + w->Rect.top};
}

POINT ClientOriginLocked(const Window* w) {
    const POINT o = WindowOriginLocked(w);
    const RECT in = FrameInsetsLocked(w);
    return POINT{o.x + in.left, o.y + in.top};
}

// Gives the client origin relative to the outer corner of the top-level window, since one surface
// covers the whole top-level window, frame included.
POINT SurfaceOriginLocked(const Window* w) {
    const Window* top = w;
    while (top->Parent != nullptr) {
        top = top->Parent;
    }
    const POINT c = ClientOriginLocked(w);
    return POINT{c.x - top->Rect.left, c.y - top->Rect.top};
}

RECT VisibleClientLocked(const Window* w) {
    const POINT o = SurfaceOriginLocked(w);
    const RECT c = ClientRectLocked(w);
    RECT r{o.x, o.y, o.x + c.right, o.y + c.bottom};
    // Cuts the client rectangle down by the client area of each ancestor, all in surface
    // coordinates. Siblings lying over the window are not taken into account.
    for (const Window* p = w->Parent; p != nullptr; p = p->Parent) {
        const POINT po = SurfaceOriginLocked(p);
        const RECT pc = ClientRectLocked(p);
        const RECT pr{po.x, po.y, po.x + pc.right, po.y + pc.bottom};
        r = RECT{std::max(r.left, pr.left), std::max(r.top, pr.top), std::min(r.right, pr.right),
                 std::min(r.bottom, pr.bottom)};
    }
    // Without an overlap the right edge can end up left of the left edge. Such a result is
    // collapsed to zero size so that widths computed from it do not turn negative.
    if (r.right < r.left) {
        r.right = r.left;
    }
    if (r.bottom < r.top) {
        r.bottom = r.top;
    }
    return r;
}

void ResizeSurfaceLocked(Window* top) {
    const int w = std::max<LONG>(0, top->Rect.right - top->Rect.left);
    const int h = std::max<LONG>(0, top->Rect.bottom - top->Rect.top);
    // Leaves early when the size is unchanged and pixels exist, so a mere move keeps the drawing
    // and the window's objects.
    if (w == top->SurfaceWidth && h == top->SurfaceHeight && !top->Pixels.empty()) {
        return;
    }
    // Rounds a row of three-byte pixels up to a multiple of four: a width of 5 needs 15 bytes and
    // gets 16, a width of 4 keeps its 12.
    const LONG stride = (w * 3 + 3) & ~3;
    std::vector<uint8_t> pixels(static_cast<size_t>(stride) * static_cast<size_t>(h), 0xFF);
    // What was drawn stays where it was.
    for (int y = 0; y < std::min(h, top->SurfaceHeight); ++y) {
        std::copy_n(top->Pixels.begin() + static_cast<ptrdiff_t>(y) * top->Stride,
                    std::min(w, top->SurfaceWidth) * 3,
                    pixels.begin() + static_cast<ptrdiff_t>(y) * stride);
    }
    // Runs after the old pixels were copied and before the buffer is replaced, so the window's
    // objects are gone by the time the old memory is given up.
    DestroyWindowObjectsLocked(top);
    top->Pixels.swap(pixels);
    top->SurfaceWidth = w;
    top->SurfaceHeight = h;
    top->Stride = stride;
}

namespace {

ThreadExit::~ThreadExit() {
    if (Thread == 0) {
        return;
    }
    Guard g(Lock());
    Queue* q = QueueOfLocked(Thread, false);
    if (q == nullptr) {
        return;
    }
    // The windows are collected first because freeing them erases entries from the very table
    // being walked. Those with a parent are left out of the list, as freeing a parent frees its
    // children.
    std::vector<Window*> mine;
    for (auto& [h, w] : T().Windows) {
        if (w->Thread == Thread && w->Parent == nullptr && !w->Remote) {
            mine.push_back(w);
        }
    }
    for (Window* w : mine) {
        FreeWindowLocked(w);
    }
    for (Sent* s : q->Incoming) {
        // Marks the unanswered message as done and wakes its sender, which would otherwise go on
        // waiting for a thread that no longer exists.
        s->Done = true;
        if (s->Sender) {
            WakeLocked(s->Sender);
        }
    }
    q->Incoming.clear();
    q->Posted.clear();
    q->Timers.clear();
    // The queue object itself is kept, so pointers to it stay valid; CurrentQueueLocked clears the
    // mark if the thread id is used again.
    q->Gone = true;
    q->Waiting = true;
    ChangedLocked();
    NotifyIdleLocked();
}

// Frees a window and its children without any message: for threads that
// ended and for the last step of DestroyWindow.
void FreeWindowLocked(Window* w) {
    // Walks a copy, because each child freed removes itself from the list of its parent.
    for (Window* c : std::vector<Window*>(w->Children)) {
        FreeWindowLocked(c);
    }
    if (w->Parent != nullptr) {
        auto& s = w->Parent->Children;
        s.erase(std::remove(s.begin(), s.end(), w), s.end());
    } else {
        WithdrawLocked(w);
        auto& t = T().TopLevels;
        t.erase(std::remove(t.begin(), t.end(), w), t.end());
    }
    // Owned windows survive at this level and only lose their link, so no owner pointer is left
    // dangling. DestroyWindow destroys them beforehand.
    for (Window* o : T().TopLevels) {
        if (o->Owner == w) {
            o->Owner = nullptr;
        }
    }
    // Clears what the queue still knows of the window: focus, activation, capture, timers and
    // posted messages. The lookup does not create a queue, since there would be nothing to clear
    // in a new one.
    if (Queue* q = QueueOfLocked(w->Thread, false)) {
        if (q->Focus == w->Handle) {
            q->Focus = nullptr;
        }
        if (q->Active == w->Handle) {
            q->Active = nullptr;
        }
        if (q->Capture == w->Handle) {
            q->Capture = nullptr;
        }
        q->Timers.erase(std::remove_if(q->Timers.begin(), q->Timers.end(),
                                       [&](const Timer& t) { return t.Window == w->Handle; }),
                        q->Timers.end());
        for (auto it = q->Posted.begin(); it != q->Posted.end();) {
            it = it->hwnd == w->Handle ? q->Posted.erase(it) : it + 1;
        }
    }
    auto& a = T().Activations;
    a.erase(std::remove(a.begin(), a.end(), w->Handle), a.end());
    DestroyWindowObjectsLocked(w);
    if (w->Cls != nullptr) {
        // Lets UnregisterClassW remove the class once the count is back to zero.
        --w->Cls->Windows;
    }
    T().Windows.erase(reinterpret_cast<uintptr_t>(w->Handle));
    delete w;
    ChangedLocked();
}

} // namespace

// Takes ownership of the window and gives it a handle from the same sequence as local ones, so the
// two cannot collide. It enters the window in the handle table but not in the top-level list.
HWND AddRemoteLocked(Window* w) {
    w->Handle = reinterpret_cast<HWND>(T().NextHandle);
    T().NextHandle += 4;
    w->Serial = T().NextSerial++;
    w->Remote = true;
    T().Windows[reinterpret_cast<uintptr_t>(w->Handle)] = w;
    return w->Handle;
}

// Deletes the window without the cleanup of FreeWindowLocked, so it suits only windows entered by
// AddRemoteLocked. The pointer is invalid afterwards.
void DropRemoteLocked(Window* w) {
    T().Windows.erase(reinterpret_cast<uintptr_t>(w->Handle));
    delete w;
}

// Returns a copy that stays usable while windows are added or removed, though a pointer in it dies
// with its window. The order is that of the hash table and means nothing.
std::vector<Window*> WindowsLocked() {
    std::vector<Window*> out;
    for (auto& [h, w] : T().Windows) {
        out.push_back(w);
    }
    return out;
}

} // namespace zephra::user::detail

using namespace zephra::user::detail;

// ---------------------------------------------------------------- classes

namespace {

ATOM Register(UINT style, WNDPROC proc, int clsExtra, int wndExtra, HINSTANCE instance, HICON icon,
              HBRUSH background, LPCWSTR name) {
    if (proc == nullptr || name == nullptr || IS_INTRESOURCE(name) || name[0] == 0 ||
        clsExtra < 0 || wndExtra < 0 || wndExtra > 4096) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Guard g(Lock());
    const std::u16string n = FromWide(name);
    Class* existing = FindClassLocked(n, instance);
    // The lookup may fall back to a class of another instance. That is no conflict, so only a
    // class of the same instance or of the system blocks the name.
    if (existing != nullptr && (existing->Instance == instance || existing->System)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto c = std::make_unique<Class>();
    c->Name = n;
    c->Atom = T().NextAtom++;
    c->Style = style;
    c->Proc = proc;
    c->ClsExtra = clsExtra;
    c->WndExtra = wndExtra;
    c->Instance = instance;
    c->Icon = icon;
    c->Background = background;
    const ATOM atom = c->Atom;
    T().Classes.push_back(std::move(c));
    return atom;
}

} // namespace

namespace zephra::user::detail {

// The window system's own classes: registered once, never removed.
void AddSystemClassLocked(const char16_t* name, ATOM atom, UINT style, WNDPROC proc, int extra,
                          Builtin kind, HBRUSH background) {
    auto c = std::make_unique<Class>();
    c->Name = name;
    // An atom of 0 asks for the next free one from the counter that Register also uses.
    c->Atom = atom != 0 ? atom : T().NextAtom++;
    c->Style = style;
    c->Proc = proc;
    c->WndExtra = extra;
    c->Kind = kind;
    c->System = true;
    c->Background = background;
    T().Classes.push_back(std::move(c));
}

} // namespace zephra::user::detail

extern "C" ATOM WINAPI RegisterClassW(const WNDCLASSW* wc) {
    if (wc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return Register(wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra, wc->hInstance,
                    wc->hIcon, wc->hbrBackground, wc->lpszClassName);
}

extern "C" ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* wc) {
    // The size field must match exactly; it guards against a caller that left the structure
    // unfilled or uses another layout.
    if (wc == nullptr || wc->cbSize != sizeof(WNDCLASSEXW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return Register(wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra, wc->hInstance,
                    wc->hIcon, wc->hbrBackground, wc->lpszClassName);
}

extern "C" BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance) {
    Guard g(Lock());
    Class* c = FindClassLocked(lpClassName, hInstance);
    if (c == nullptr || c->System) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // Windows point to their class directly, so it must outlive the last of them.
    if (c->Windows != 0) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    auto& cs = T().Classes;
    cs.erase(std::remove_if(cs.begin(), cs.end(), [&](auto& p) { return p.get() == c; }), cs.end());
    return TRUE;
}

extern "C" BOOL WINAPI GetClassInfoW(HINSTANCE hInstance, LPCWSTR lpClassName,
                                     LPWNDCLASSW lpWndClass) {
    Guard g(Lock());
    Class* c = FindClassLocked(lpClassName, hInstance);
    // The class name in the answer is the caller's own pointer, not the stored text, so it lives
    // only as long as the caller keeps it.
    if (c == nullptr || lpWndClass == nullptr) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    *lpWndClass = WNDCLASSW{c->Style, c->Proc, c->ClsExtra,   c->WndExtra, c->Instance,
                            c->Icon,  nullptr, c->Background, nullptr,     lpClassName};
    return TRUE;
}

extern "C" int WINAPI GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount) {
    Guard g(Lock());
    Window* w = FindLocked(hWnd);
    if (w == nullptr || lpClassName == nullptr || nMaxCount <= 0) {
        SetLastError(w == nullptr ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::u16string name = w->Remote ? u"" : w->Cls->Name;
    // Leaves room for the terminator: "Button" in a buffer of 4 gives "But" and the return value
    // 3.
    const int n = std::min<int>(static_cast<int>(name.size()), nMaxCount - 1);
    std::copy_n(name.begin(), n, lpClassName);
    lpClassName[n] = 0;
    return n;
}

// ---------------------------------------------------------------- creation

extern "C" HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName,
                                       DWORD dwStyle, int X, int Y, int nWidth, int nHeight,
                                       HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                                       LPVOID lpParam) {
    HWND handle = nullptr;
    WNDPROC proc = nullptr;
    CREATESTRUCTW cs{};
    {
        Guard g(Lock());
        Class* c = FindClassLocked(lpClassName, hInstance);
        if (c == nullptr) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        Window* parent = nullptr;
        Window* owner = nullptr;
        if (hWndParent != nullptr) {
            Window* p = FindLocked(hWndParent);
            if (p == nullptr || p->Remote) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
            if (dwStyle & WS_CHILD) {
                parent = p;
            } else {
                // An owner is always raised to its top-level window, so a dialog opened from a
                // button belongs to the button's window. GetAncestor relies on this when it
                // follows owners.
                owner = RootLocked(p);
            }
        } else if (dwStyle & WS_CHILD) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        auto* w = new Window;
        w->Handle = reinterpret_cast<HWND>(T().NextHandle);
        T().NextHandle += 4;
        w->Serial = T().NextSerial++;
        w->Cls = c;
        ++c->Windows;
        w->Parent = parent;
        w->Owner = owner;
        w->Thread = CurrentThread();
        w->Q = CurrentQueueLocked();
        // Shown only once created, as the platform does for WS_VISIBLE.
        w->Style = dwStyle & ~WS_VISIBLE;
        if (parent == nullptr && !(dwStyle & WS_POPUP) && !(dwStyle & WS_CHILD)) {
            // Added when neither WS_POPUP nor WS_CHILD is given, so FrameInsetsLocked finds a
            // caption even if the caller passed a style of 0.
            w->Style |= WS_CAPTION | WS_CLIPSIBLINGS; // an overlapped window has a caption
        }
        w->ExStyle = dwExStyle;
        // For a child the menu argument carries its control id; a top-level window gets id 0.
        w->Id = parent ? reinterpret_cast<UINT_PTR>(hMenu) : 0;
        // A title starting with 0xFFFF is a resource number as dialog templates write it, not
        // text, so the window starts with an empty title.
        w->Text = lpWindowName && !IS_INTRESOURCE(lpWindowName) && lpWindowName[0] != 0xFFFF
                      ? FromWide(lpWindowName)
                      : std::u16string();
        w->Proc = c->Proc;
        w->Instance = hInstance;
        w->Extra.assign(static_cast<size_t>(c->WndExtra), 0);
        if (parent == nullptr) {
            if (X == CW_USEDEFAULT) {
                // Cascades new windows in eight steps: with three top-level windows present the
                // next one starts at x 80 + 3 * 24 = 152. The given Y is replaced along with X.
                X = 80 + static_cast<int>(T().TopLevels.size() % 8) * 24, Y = 60;
            }
            if (nWidth == CW_USEDEFAULT) {
                nWidth = 480, nHeight = 360;
            }
        }
        w->Rect = RECT{X, Y, X + std::max(0, nWidth), Y + std::max(0, nHeight)};
        // Entered in the tables before the first message, because the window procedure may already
        // use the handle during WM_NCCREATE.
        T().Windows[reinterpret_cast<uintptr_t>(w->Handle)] = w;
        if (parent) {
            parent->Children.push_back(w);
        } else {
            T().TopLevels.push_back(w);
            ResizeSurfaceLocked(w);
        }
        handle = w->Handle;
        proc = w->Proc;
        // Filled after the defaults were resolved, so handlers see the real position and size. The
        // style is the caller's own, still with WS_VISIBLE.
        cs = CREATESTRUCTW{lpParam,
                           hInstance,
                           hMenu,
                           hWndParent,
                           nHeight,
                           nWidth,
                           Y,
                           X,
                           static_cast<LONG>(dwStyle),
                           lpWindowName,
                           lpClassName,
                           dwExStyle};
        ChangedLocked();
    }
    (void)proc;
    // Either message can refuse the window: WM_NCCREATE by returning 0, in which case WM_CREATE is
    // not sent, or WM_CREATE by returning -1. The half-made window is then destroyed the normal
    // way.
    if (!SendMessageW(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
        SendMessageW(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(handle);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A handler may have destroyed the window while still reporting success, so the handle is
    // checked before it goes out.
    if (!IsWindow(handle)) {
        return nullptr;
    }
    {
        Guard g(Lock());
        if (Window* w = FindLocked(handle); w && w->Parent == nullptr) {
            PublishLocked(w);
        }
    }
    if (dwStyle & WS_VISIBLE) {
        ShowWindow(handle, SW_SHOWNORMAL);
    }
    return handle;
}

// Destroys a window from its own thread only. Owned windows go first, then the window is hidden,
// its tree is told, and the memory is freed last, so handlers can still query the window while
// they run.
extern "C" BOOL WINAPI DestroyWindow(HWND hWnd) {
    std::vector<HWND> owned;
    {
        Guard g(Lock());
        Window* w = FindLocked(hWnd);
        if (w == nullptr || w->Remote) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (w->Thread != CurrentThread()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // A handler that destroys the window again during its own destruction gets success at once
        // instead of starting a second round.
        if (w->Destroying) {
            return TRUE;
        }
        w->Destroying = true;
        for (Window* o : T().TopLevels) {
            if (o->Owner == w) {
                owned.push_back(o->Handle);
            }
        }
    }
    // Works on collected handles and without the lock, because each call takes the lock itself and
    // changes the list of top-level windows.
    for (HWND o : owned) {
        DestroyWindow(o);
    }
    ShowWindow(hWnd, SW_HIDE);
    // Every window of the tree hears WM_DESTROY, the parent first, then
    // WM_NCDESTROY, the children first.
    std::vector<HWND> order;
    {
        Guard g(Lock());
        // The window may have vanished while it was being hidden; the lookup then gives null,
        // which the loop skips, and no messages are sent.
        std::vector<Window*> stack{FindLocked(hWnd)};
        while (!stack.empty()) {
            Window* w = stack.back();
            stack.pop_back();
            if (w == nullptr) {
                continue;
            }
            w->Destroying = true;
            order.push_back(w->Handle);
            // Pushing the children in reverse makes the first one come off the stack first. For A
            // with children B and C the order is A, B, C, and the second message walks it
            // backwards as C, B, A.
            for (auto it = w->Children.rbegin(); it != w->Children.rend(); ++it) {
                stack.push_back(*it);
            }
        }
    }
    for (HWND h : order) {
        SendMessageW(h, WM_DESTROY, 0, 0);
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        SendMessageW(*it, WM_NCDESTROY, 0, 0);
    }
    Guard g(Lock());
    Window* w = FindLocked(hWnd);
    if (w != nullptr) {
        // The parent is read before the window is freed, as it is still needed to have the
        // uncovered area repainted.
        Window* parent = w->Parent;
        FreeWindowLocked(w);
        if (parent != nullptr) {
            InvalidateLocked(parent, nullptr, true, true);
        }
    }
    return TRUE;
}

extern "C" BOOL WINAPI IsWindow(HWND hWnd) {
    Guard g(Lock());
    return FindLocked(hWnd) != nullptr;
}

extern "C" BOOL WINAPI IsWindowVisible(HWND hWnd) {
    Guard g(Lock());
    Window* w = FindLocked(hWnd);
    return w != nullptr && VisibleLocked(w);
}

extern "C" BOOL WINAPI IsWindowEnabled(HWND hWnd) {
    Guard g(Lock());
    Window* w = FindLocked(hWnd);
    // Looks at the window's own style only; a child of a disabled parent still counts as enabled
    // here, unlike in EnabledLocked.
    return w != nullptr && !(w->Style & WS_DISABLED);
}

extern "C" BOOL WINAPI IsChild(HWND hWndParent, HWND hWnd) {
    Guard g(Lock());
    Window* p = FindLocked(hWndParent);
    Window* w = FindLocked(hWnd);
    // Climbs from the window towards its root, so grandchildren count too, but a window is not its
    // own child.
    for (; w != nullptr && p != nullptr; w = w->Parent) {
        if (w->Parent == p) {
            return TRUE;
        }
    }
    return FALSE;
}

extern "C" BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable) {
    bool wasDisabled;
    {
        Guard g(Lock());
        Window* w = FindLocked(hWnd);
        if (w == nullptr || w->Remote) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        wasDisabled = (w->Style & WS_DISABLED) != 0;
        // Nothing is repainted or sent when the state already is the wanted one. The return value
        // tells in each case whether the window was disabled before.
        if (wasDisabled == !bEnable) {
            return wasDisabled;
        }
        if (bEnable) {
            w->Style &= ~WS_DISABLED;
        } else {
            w->Style |= WS_DISABLED;
        }
        InvalidateLocked(w, nullptr, true, true);
        w->FrameDirty = true;
        ChangedLocked();
    }
    if (!bEnable) {
        // A disabled window gives up the focus.
        HWND focus = GetFocus();
        // A focused descendant counts as well, since SetFocus accepts no window with a disabled
        // ancestor.
        if (focus == hWnd || IsChild(hWnd, focus)) {
            SetFocus(nullptr);
        }
    }
    SendMessageW(hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
    return wasDisabled;
}

extern "C" BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
    bool was, activate = false, top = false;
    {
        Guard g(Lock());
        Window* w = FindLocked(hWnd);
        if (w == nullptr || w->Remote) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        was = (w->Style & WS_VISIBLE) != 0;
        const bool show = nCmdShow != SW_HIDE;
        top = w->Parent == nullptr;
        // Only a top-level window can be activated by showing it, and the commands listed here
        // show without activating.
        activate = show && top &&
                   !(nCmdShow == SW_SHOWNOACTIVATE || nCmdShow == SW_SHOWNA ||
                     nCmdShow == SW_SHOWMINNOACTIVE);
        if (show == was) {
            // Showing a visible window changes nothing in the tables, but it may still have to be
            // brought to the front, so the call goes on when activation is wanted.
            if (!activate) {
                return was;
            }
        } else {
            if (show) {
                w->Style |= WS_VISIBLE;
                w->FrameDirty = true;
                InvalidateLocked(w, nullptr, true, true);
            } else {
                w->Style &= ~WS_VISIBLE;
                if (w->Parent != nullptr) {
                    // The window's rectangle is already in the client coordinates of its parent,
                    // so it names the uncovered area without conversion.
                    const RECT r = w->Rect;
                    InvalidateLocked(w->Parent, &r, true, true);
                }
            }
            ChangedLocked();
        }
    }
    if (was != (nCmdShow != SW_HIDE)) {
        SendMessageW(hWnd, WM_SHOWWINDOW, nCmdShow != SW_HIDE, 0);
    }
    if (nCmdShow == SW_HIDE) {
        // A hidden window must not go on receiving keys, whether it or one of its descendants
        // holds the focus.
        HWND focus = GetFocus();
        if (focus == hWnd || IsChild(hWnd, focus)) {
            SetFocus(nullptr);
        }
    }
    if (activate) {
        SetActiveWindow(hWnd);
    }
    return was;
}

extern "C" HWND WINAPI GetParent(HWND hWnd) {
    Guard g(Lock());
    Window* w = FindLocked(hWnd);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (w->Parent) {
        return w->Parent->Handle;
    }
    // A popup's "parent" is its owner, as the platform answers.
    return (w->Style & WS_POPUP) && w->Owner ? w->Owner->Handle : nullptr;
}

extern "C" HWND WINAPI GetAncestor(HWND hwnd, UINT gaFlags) {
    Guard g(Lock());
    Window* w = FindLocked(hwnd);
    if (w == nullptr) {
        return nullptr;
    }
    switch (gaFlags) {
    case GA_PARENT:
        return w->Parent ? w->Parent->Handle : nullptr;
    case GA_ROOT:
        return RootLocked(w)->Handle;
    case GA_ROOTOWNER: {
        Window* r = RootLocked(w);
        // Owners are top-level windows already, so following their links is enough and no parents
        // need to be climbed in between.
        while (r->Owner != nullptr) {
            r = r->Owner;
        }
        return r->Handle;
    }
    default:
        return nullptr;
    }
}

extern "C" HWND WINAPI GetWindow(HWND hWnd, UINT uCmd) {
    Guard g(Lock());
    Window* w = FindLocked(hWnd);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // Children are searched among the parent's children and the rest among the top-level windows.
    // Both lists are in creation order, so first, next and last refer to that order.
    const std::vector<Window*>& siblings = w->Parent ? w->Parent->Children : T().TopLevels;
    const auto it = std::find(siblings.begin(), siblings.end(), w);
    switch (uCmd) {
    case GW_CHILD:
        return w->Children.empty() ? nullptr : w->Children.front()->Handle;
    case GW_HWNDFIRST:
        return siblings.empty() ? nullptr : siblings.front()->Handle;
    case GW_HWNDLAST:
        return siblings.empty() ? nullptr : siblings.back()->Handle;
    case GW_HWNDNEXT:
        // The end is checked first, because a window that is not in the list has no neighbours and
        // stepping past the end would be invalid.
        return it == siblings.end() || it + 1 == siblings.end() ? nullptr : (*(it + 1))->Handle;
    case GW_HWNDPREV:
        return it == siblings.begin() || it == siblings.end() ? nullptr : (*(it - 1))->Handle;
    case GW_OWNER:
        return w->Owner ? w->Owner->Handle : nullptr;
    case GW_ENABLEDPOPUP:
        for (Window* o : T().TopLevels) {
            // Takes the first owned window in creation order that is both visible and enabled.
            if (o->Owner == w && (o->Style & WS_VISIBLE) && !(o->Style & WS_DISABLED)) {
                return o->Handle;
            }
        }
        return nullptr;
    default:
        SetLastError(ERROR_INVALID_GW_COMMAND);
        return nullptr;
    }
}

extern "C" BOOL WINAPI EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam) {
    if (lpEnumFunc == nullptr) {
        return FALSE;
    }
    // Every descendant, depth first, taken before any is visited so that
    // the callback may create or destroy windows.
    std::vector<HWND> all;
    {
        Guard g(Lock());
        Window* p = FindLocked(hWndParent);
        if (p == nullptr) {
            return FALSE;
        }
        std::vector<Window*> stack(p->Children.rbegin(), p->Children.rend());
        while (!stack.empty()) {
            Window* w = stack.back();
            stack.pop_back();
            all.push_back(w->Handle);
            for (auto it = w->Children.rbegin(); it != w->Children.rend(); ++it) {
                stack.push_back(*it);
            }
        }
    }
    for (HWND h : all) {
        // A handle destroyed by an earlier callback is skipped. A callback returning FALSE ends
        // the walk, yet the function still returns TRUE.
        if (IsWindow(h) && !lpEnumFunc(h, lParam)) {
            break;
        }
    }
    return TRUE;
}

extern "C" DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
    Guard g(Lock());
    Window* w = FindLocked(hWnd);
    if (w == nullptr) {
        return 0;
    }
    if (lpdwProcessId) {
        *lpdwProcessId = w->Remote ? 0 : static_cast<DWORD>(getpid());
    }
    return w->Thread;
}

// ---------------------------------------------------------------- text

extern "C" BOOL WINAPI SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
    if (!IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The text goes through the window procedure, so a control can react to it. Null is replaced
    // by an empty text before handlers see it.
    return SendMessageW(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString ? lpString : u""))
               ? TRUE
               : FALSE;
}

extern "C" BOOL WINAPI SetWindowTextA(HWND hWnd, LPCSTR lpString) {
    std::u16string w;
    for (const char* p = lpString ? lpString : ""; *p; ++p) {
        // Converts one byte to one character, so it does not handle encodings that use several
        // bytes for a character.
        w.push_back(zephra::base::AnsiToWide(static_cast<uint8_t>(*p)));
    }
    return SetWindowTextW(hWnd, w.c_str());
}

extern "C" int WINAPI GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
    if (lpString == nullptr || nMaxCount <= 0) {
        return 0;
    }
    // Terminated before anything can fail, so the caller holds a valid empty string even when the
    // handle is bad.
    lpString[0] = 0;
    if (!IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return static_cast<int>(SendMessageW(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount),
                                         reinterpret_cast<LPARAM>(lpString)));
}

extern "C" int WINAPI GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) {
    if (lpString == nullptr || nMaxCount <= 0) {
        return 0;
    }
    // Zero-filled and one longer than asked, so the wide text is terminated whatever the handler
    // leaves in it.
    std::vector<WCHAR> w(static_cast<size_t>(nMaxCount) + 1, 0);
    const int n = GetWindowTextW(hWnd, w.data(), nMaxCount);
    for (int i = 0; i < n; ++i) {
        lpString[i] = static_cast<char>(zephra::base::WideToAnsi(w[static_cast<size_t>(i)]));
    }
    lpString[n] = 0;
    return n;
}

extern "C" int WINAPI GetWindowTextLengthW(HWND hWnd) {
    return static_cast<int>(SendMessageW(hWnd, WM_GETTEXTLENGTH, 0, 0));
}

// ---------------------------------------------------------------- slots

namespace {

bool ExtraSlot(Window* w, int index, size_t bytes) {
    // The whole value must lie within the extra bytes. With 8 of them, an 8-byte value fits at
    // index 0 but not at 4, where a 4-byte value still fits.
    return index >= 0 && static_cast<size_t>(index) + bytes <= w->Extra.size();
}

} // namespace

extern "C" LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex) {
    Guard g(Lock());
    Window* w = FindLocked(hWnd);
    if (w == nullptr || w->Remote) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (nIndex) {
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w->Proc);
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(w->Instance);
    case GWLP_HWNDPARENT:
        // Answers with the parent for a child and with the owner for a top-level window, whatever
        // its style, whereas GetParent names an owner only for popups.
        return reinterpret_cast<LONG_PTR>(w->Parent ? w->Parent->Handle
                                                    : (w->Owner ? w->Owner->Handle : nullptr));
    case GWLP_ID:
        return static_cast<LONG_PTR>(w->Id);
    case GWL_STYLE:
        // The cast to the signed LONG comes first, so a style with its top bit set, such as
        // WS_POPUP, is returned as a negative number.
        return static_cast<LONG>(w->Style);
    case GWL_EXSTYLE:
        return static_cast<LONG>(w->ExStyle);
    case GWLP_USERDATA:
        return w->UserData;
    default:
        break;
    }
    if (!ExtraSlot(w, nIndex, sizeof(LONG_PTR))) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    LONG_PTR v;
    // Copied bytewise because the index need not be a multiple of the value's alignment.
    std::memcpy(&v, w->Extra.data() + nIndex, sizeof v);
    return v;
}

extern "C" LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    Guard g(Lock());
    Window* w = FindLocked(hWnd);
    if (w == nullptr || w->Remote) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LONG_PTR old = 0;
    switch (nIndex) {
    case GWLP_WNDPROC:
        old = reinterpret_cast<LONG_PTR>(w->Proc);
        w->Proc = reinterpret_cast<WNDPROC>(dwNewLong);
        return old;
    case GWLP_HINSTANCE:
        old = reinterpret_cast<LONG_PTR>(w->Instance);
        w->Instance = reinterpret_cast<HINSTANCE>(dwNewLong);
        return old;
    case GWLP_ID:
        old = static_cast<LONG_PTR>(w->Id);
        w->Id = static_cast<UINT_PTR>(dwNewLong);
        ChangedLocked();
        return old;
    case GWL_STYLE:
        old = static_cast<LONG>(w->Style);
        // Stores the bits as they are. Unlike ShowWindow and EnableWindow, changing visibility or
        // enabling this way sends no message and leaves focus and activation alone.
        w->Style = static_cast<DWORD>(dwNewLong);
        w->FrameDirty = true;
        ChangedLocked();
        return old;
    case GWL_EXSTYLE:
        old = static_cast<LONG>(w->ExStyle);
        w->ExStyle = static_cast<DWORD>(dwNewLong);
        ChangedLocked();
        return old;
    case GWLP_USERDATA:
        old = w->UserData;
        w->UserData = dwNewLong;
        return old;
    default:
        break;
    }
    if (!ExtraSlot(w, nIndex, sizeof(LONG_PTR))) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    std::memcpy(&old, w->Extra.data() + nIndex, sizeof old);
    std::memcpy(w->Extra.data() + nIndex, &dwNewLong, sizeof dwNewLong);
    // An old value of 0 looks like a failure, so the error is cleared to let the caller tell the
    // two apart.
    SetLastError(0);
    return old;
}

extern "C" LONG WINAPI GetWindowLongW(HWND hWnd, int nIndex) {
    // Indexes from 0 up name extra bytes and are read here as four-byte values, since the
    // pointer-sized call would need eight bytes and reject the last slot. Negative indexes go to
    // that call.
    if (nIndex >= 0) {
        Guard g(Lock());
        Window* w = FindLocked(hWnd);
        if (w == nullptr || !ExtraSlot(w, nIndex, sizeof(LONG))) {
            SetLastError(w ? ERROR_INVALID_INDEX : ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        LONG v;
        std::memcpy(&v, w->Extra.data() + nIndex, sizeof v);
        return v;
    }
    return static_cast<LONG>(GetWindowLongPtrW(hWnd, nIndex));
}

extern "C" LONG WINAPI SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong) {
    if (nIndex >= 0) {
        Guard g(Lock());
        Window* w = FindLocked(hWnd);
        if (w == nullptr || !ExtraSlot(w, nIndex, sizeof(LONG))) {
            SetLastError(w ? ERROR_INVALID_INDEX : ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        LONG v;
        std::memcpy(&v, w->Extra.data() + nIndex, sizeof v);
        std::memcpy(w->Extra.data() + nIndex, &dwNewLong, sizeof dwNewLong);
        return v;
    }
    return static_cast<LONG>(SetWindowLongPtrW(hWnd, nIndex, dwNewLong));
}

// ---------------------------------------------------------------- properties

namespace {

std::u16string PropName(LPCWSTR s) {
    if (IS_INTRESOURCE(s)) {
        // A numeric name such as 5 is stored as "#5", so it finds the same property as that text.
        // Text names are folded to lower case, which makes the lookup ignore ASCII case.
        return u"#" + zephra::base::ToUtf16(std::to_string(reinterpret_cast<ULONG_PTR>(s)));
    }
    return Lower(FromWide(s));
}

} // namespace

extern "C" BOOL WINAPI SetPropW(HWND hWnd, LPCWSTR lpString, HANDLE hData) {
    Guard g(Lock());
    Window* w = FindLocked(hWnd);
    if (w == nullptr || lpString == nullptr || w->Remote) {
        SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const std::u16string n = PropName(lpString);
    // Replaces the value under an existing name, so a name occurs once per window and the getters
    // may stop at the first match.
    for (auto& p : w->Props) {
        if (p.first == n) {
            p.second = hData;
            return TRUE;
        }
    }
    w->Props.emplace_back(n, hData);
    return TRUE;
}

extern "C" HANDLE WINAPI GetPropW(HWND hWnd, LPCWSTR lpString) {
    Guard g(Lock());
    Window* w = FindLocked(hWnd);
    if (w == nullptr || lpString == nullptr) {
        return nullptr;
    }
    const std::u16string n = PropName(lpString);
    for (auto& p : w->Props) {
        if (p.first == n) {
            return p.second;
        }
    }
    // A missing property and one stored as null give the same answer, so a caller that must store
    // zero has to shift its values.
    return nullptr;
}

extern "C" HANDLE WINAPI RemovePropW(HWND hWnd, LPCWSTR lpString) {
    Guard g(Lock());
    Window* w = FindLocked(hWnd);
    if (w == nullptr || lpString == nullptr) {
        return nullptr;
    }
    const std::u16string n = PropName(lpString);
    for (auto it = w->Props.begin(); it != w->Props.end(); ++it) {
        if (it->first == n) {
            // Hands the stored value back to the caller; nothing is released here, as the window
            // does not own what its properties refer to.
            HANDLE h = it->second;
            w->Props.erase(it);
            return h;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------- geometry

extern "C" BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect) {
    Guard g(Lock());
    Window* w = FindLocked(hWnd);
    if (w == nullptr || lpRect == nullptr || w->Remote) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // A child's own rectangle is relative to its parent, so the screen origin is computed and only
    // the size is taken from the rectangle.
    const POINT o = WindowOriginLocked(w);
    *lpRect =
        RECT{o.x, o.y, o.x + (w->Rect.right - w->Rect.left), o.y + (w->Rect.bottom - w->Rect.top)};
    return TRUE;
}

extern "C" BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
    Guard g(Lock());
    Window* w = FindLocked(hWnd);
    if (w == nullptr || lpRect == nullptr || w->Remote) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *lpRect = ClientRectLocked(w);
    return TRUE;
}

extern "C" int WINAPI MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints) {
    Guard g(Lock());
    POINT from{0, 0}, to{0, 0};
    if (hWndFrom != nullptr) {
        Window* f = FindLocked(hWndFrom);
        if (f == nullptr || f->Remote) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        from = ClientOriginLocked(f);
    }
    if (hWndTo != nullptr) {
        Window* t = FindLocked(hWndTo);
        if (t == nullptr || t->Remote) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        to = ClientOriginLocked(t);
    }
    // Both origins are in screen coordinates, and a null window stands for the screen at (0,0).
    // From a client area at (103,123) to the screen the shift is 103 and 123, so (5,5) becomes
    // (108,128).
    const LONG dx = from.x - to.x, dy = from.y - to.y;
    for (UINT i = 0; lpPoints != nullptr && i < cPoints; ++i) {
        lpPoints[i].x += dx;
        lpPoints[i].y += dy;
    }
    // Two windows with the same origin give a shift of 0, which is also the failure value; the
    // cleared error marks it as success.
    SetLastError(0);
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

extern "C" BOOL WINAPI ScreenToClient(HWND hWnd, LPPOINT lpPoint) {
    if (lpPoint == nullptr || !IsWindow(hWnd)) {
        return FALSE;
    }
    MapWindowPoints(nullptr, hWnd, lpPoint, 1);
    return TRUE;
}

extern "C" BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
    if (lpPoint == nullptr || !IsWindow(hWnd)) {
        return FALSE;
    }
    MapWindowPoints(hWnd, nullptr, lpPoint, 1);
    return TRUE;
}

extern "C" BOOL WINAPI GetWindowPlacement(HWND hWnd, WINDOWPLACEMENT* lpwndpl) {
    Guard g(Lock());
    Window* w = FindLocked(hWnd);
    if (w == nullptr || lpwndpl == nullptr || w->Remote) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    lpwndpl->length = sizeof(WINDOWPLACEMENT);
    lpwndpl->flags = 0;
    lpwndpl->showCmd = (w->Style & WS_VISIBLE) ? SW_SHOWNORMAL : SW_HIDE;
    lpwndpl->ptMinPosition = POINT{-1, -1};
    lpwndpl->ptMaxPosition = POINT{-1, -1};
    lpwndpl->rcNormalPosition = w->Rect;
    return TRUE;
}

extern "C" BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy,
                                    UINT uFlags) {
    (void)hWndInsertAfter;
    {
        Guard g(Lock());
        Window* w = FindLocked(hWnd);
        if (w == nullptr || w->Remote) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        const RECT old = w->Rect;
        RECT r = w->Rect;
        if (!(uFlags & SWP_NOMOVE)) {
            // Moves first and keeps the size, then the sizing below starts from the moved corner.
            // (10,10,110,60) moved to (20,30) becomes (20,30,120,80), and a width of 50 then sets
            // the right edge to 70.
            r = RECT{X, Y, X + (r.right - r.left), Y + (r.bottom - r.top)};
        }
        if (!(uFlags & SWP_NOSIZE)) {
            r.right = r.left + std::max(0, cx);
            r.bottom = r.top + std::max(0, cy);
        }
        if (r.left != old.left || r.top != old.top || r.right != old.right ||
            r.bottom != old.bottom) {
            w->Rect = r;
            w->FrameDirty = true;
            if (w->Parent == nullptr) {
                // The surface covers the whole top-level window, so it must match the new size
                // before repainting is asked for. A child has no surface of its own; its old place
                // in the parent is repainted instead.
                ResizeSurfaceLocked(w);
            } else if (!(uFlags & SWP_NOREDRAW)) {
                InvalidateLocked(w->Parent, &old, true, true);
            }
            if (!(uFlags & SWP_NOREDRAW)) {
                InvalidateLocked(w, nullptr, true, true);
            }
            ChangedLocked();
        }
    }
    if (uFlags & SWP_SHOWWINDOW) {
        ShowWindow(hWnd, (uFlags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    } else if (uFlags & SWP_HIDEWINDOW) {
        ShowWindow(hWnd, SW_HIDE);
    }
    // Sent even when position and size stayed the same, and with a null parameter, so a handler
    // has to ask for the rectangle itself.
    SendMessageW(hWnd, WM_WINDOWPOSCHANGED, 0, 0);
    return TRUE;
}

extern "C" BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint) {
    // Turns off redrawing when the caller wants no repaint; the size and position are stored all
    // the same.
    return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight,
                        SWP_NOZORDER | SWP_NOACTIVATE | (bRepaint ? 0 : SWP_NOREDRAW));
}

extern "C" HWND WINAPI ChildWindowFromPoint(HWND hWndParent, POINT Point) {
    Guard g(Lock());
    Window* p = FindLocked(hWndParent);
    if (p == nullptr) {
        return nullptr;
    }
    const RECT c = ClientRectLocked(p);
    if (!PtInRect(&c, Point)) {
        return nullptr;
    }
    // Takes the first child in creation order whose rectangle holds the point, hidden and disabled
    // ones included. A point on no child gives the parent, a point outside its client area gives
    // null.
    for (Window* w : p->Children) {
        if (PtInRect(&w->Rect, Point)) {
            return w->Handle;
        }
    }
    return hWndParent;
}

// ---------------------------------------------------------------- rectangles

extern "C" BOOL WINAPI PtInRect(const RECT* lprc, POINT pt) {
    // Left and top belong to the rectangle, right and bottom do not, so a point on the seam
    // between two adjoining rectangles lies in exactly one.
    return lprc != nullptr && pt.x >= lprc->left && pt.x < lprc->right && pt.y >= lprc->top &&
           pt.y < lprc->bottom;
}

extern "C" BOOL WINAPI SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom) {
    if (lprc == nullptr) {
        return FALSE;
    }
    *lprc = RECT{xLeft, yTop, xRight, yBottom};
    return TRUE;
}

extern "C" BOOL WINAPI SetRectEmpty(LPRECT lprc) {
    return SetRect(lprc, 0, 0, 0, 0);
}

extern "C" BOOL WINAPI CopyRect(LPRECT lprcDst, const RECT* lprcSrc) {
    if (lprcDst == nullptr || lprcSrc == nullptr) {
        return FALSE;
    }
    *lprcDst = *lprcSrc;
    return TRUE;
}

extern "C" BOOL WINAPI OffsetRect(LPRECT lprc, int dx, int dy) {
    if (lprc == nullptr) {
        return FALSE;
    }
    lprc->left += dx, lprc->right += dx, lprc->top += dy, lprc->bottom += dy;
    return TRUE;
}

extern "C" BOOL WINAPI InflateRect(LPRECT lprc, int dx, int dy) {
    if (lprc == nullptr) {
        return FALSE;
    }
    // Moves each edge outwards, so the width grows by twice dx; negative amounts shrink the
    // rectangle and may leave it empty.
    lprc->left -= dx, lprc->right += dx, lprc->top -= dy, lprc->bottom += dy;
    return TRUE;
}

extern "C" BOOL WINAPI IsRectEmpty(const RECT* lprc) {
    // A null pointer and a rectangle with swapped edges count as empty too.
    return lprc == nullptr || lprc->right <= lprc->left || lprc->bottom <= lprc->top;
}

extern "C" BOOL WINAPI IntersectRect(LPRECT lprcDst, const RECT* a, const RECT* b) {
    if (lprcDst == nullptr || a == nullptr || b == nullptr) {
        return FALSE;
    }
    // Computed in a local first, because the destination may be one of the two sources.
    // (0,0,10,10) and (5,5,20,20) give (5,5,10,10); rectangles that merely touch give an all-zero
    // one.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        *lprcDst = RECT{0, 0, 0, 0};
        return FALSE;
    }
    *lprcDst = r;
    return TRUE;
}

extern "C" BOOL WINAPI UnionRect(LPRECT lprcDst, const RECT* a, const RECT* b) {
    if (lprcDst == nullptr || a == nullptr || b == nullptr) {
        return FALSE;
    }
    // An empty rectangle is ignored rather than merged, since its coordinates would otherwise
    // stretch the result. If both are empty, the second is copied and the answer is FALSE.
    if (IsRectEmpty(a)) {
        *lprcDst = *b;
    } else if (IsRectEmpty(b)) {
        *lprcDst = *a;
    } else {
        *lprcDst = RECT{std::min(a->left, b->left), std::min(a->top, b->top),
                        std::max(a->right, b->right), std::max(a->bottom, b->bottom)};
    }
    return !IsRectEmpty(lprcDst);
}

extern "C" BOOL WINAPI EqualRect(const RECT* a, const RECT* b) {
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right &&
           a->bottom == b->bottom;
}

// ---------------------------------------------------------------- focus and activation

extern "C" HWND WINAPI GetFocus() {
    Guard g(Lock());
    // Only looks the queue up: a thread that never had one gets null, and the question does not
    // create it.
    Queue* q = QueueOfLocked(CurrentThread(), false);
    return q ? q->Focus : nullptr;
}

// Moves the keyboard focus within the calling thread; null takes it away. A null result is
// ambiguous: it means either a refusal or that no window had the focus before.
extern "C" HWND WINAPI SetFocus(HWND hWnd) {
    HWND old;
    {
        Guard g(Lock());
        Queue* q = CurrentQueueLocked();
        if (hWnd != nullptr) {
            Window* w = FindLocked(hWnd);
            if (w == nullptr || w->Remote) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
            if (w->Thread != CurrentThread()) {
                SetLastError(ERROR_ACCESS_DENIED);
                return nullptr;
            }
            if (!EnabledLocked(w)) {
                return nullptr;
            }
        }
        old = q->Focus;
        if (old == hWnd) {
            return old;
        }
        // Stored before the messages go out, so a handler that asks for the focus already sees the
        // new window.
        q->Focus = hWnd;
        ChangedLocked();
    }
    if (old != nullptr && IsWindow(old)) {
        SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
    }
    // The window losing the focus may have moved it elsewhere or destroyed the new one in its
    // handler; the new window is told only if it still has the focus.
    if (hWnd != nullptr && IsWindow(hWnd) && GetFocus() == hWnd) {
        SendMessageW(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    }
    return old;
}

extern "C" HWND WINAPI GetActiveWindow() {
    Guard g(Lock());
    Queue* q = QueueOfLocked(CurrentThread(), false);
    return q ? q->Active : nullptr;
}

extern "C" HWND WINAPI SetActiveWindow(HWND hWnd) {
    HWND old;
    {
        Guard g(Lock());
        Window* w = FindLocked(hWnd);
        if (w == nullptr || w->Remote) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        // Activation belongs to top-level windows, so a child passed in stands for its root. The
        // queue is that of the window's thread, which may differ from the caller's.
        w = RootLocked(w);
        Queue* q = QueueOfLocked(w->Thread, true);
        old = q->Active;
        q->Active = w->Handle;
        // Recorded even if the window was already active in its thread, since another thread's
        // window may have been activated in between.
        NoteActivatedLocked(w);
        w->FrameDirty = true;
        if (Window* o = FindLocked(old)) {
            o->FrameDirty = true;
            InvalidateLocked(o, nullptr, false, false);
        }
        InvalidateLocked(w, nullptr, false, false);
        ChangedLocked();
        // The root's handle replaces the caller's, so the comparison and the messages below
        // concern the top-level window.
        hWnd = w->Handle;
    }
    if (old != hWnd) {
        if (old != nullptr && IsWindow(old)) {
            SendMessageW(old, WM_ACTIVATE, 0, reinterpret_cast<LPARAM>(hWnd));
        }
        SendMessageW(hWnd, WM_ACTIVATE, 1, reinterpret_cast<LPARAM>(old));
    }
    return old;
}

extern "C" HWND WINAPI GetCapture() {
    Guard g(Lock());
    Queue* q = QueueOfLocked(CurrentThread(), false);
    return q ? q->Capture : nullptr;
}

extern "C" HWND WINAPI SetCapture(HWND hWnd) {
    Guard g(Lock());
    Queue* q = CurrentQueueLocked();
    HWND old = q->Capture;
    // An unknown or null handle clears the capture instead of failing.
    q->Capture = FindLocked(hWnd) ? hWnd : nullptr;
    return old;
}

extern "C" BOOL WINAPI ReleaseCapture() {
    Guard g(Lock());
    CurrentQueueLocked()->Capture = nullptr;
    return TRUE;
}

extern "C" BOOL WINAPI MessageBeep(UINT) {
    return TRUE;
}

// ---------------------------------------------------------------- host

namespace zephra::user {

HWND ActiveWindow() {
    Guard g(Lock());
    auto& a = T().Activations;
    // Walks back from the latest activation over the windows of all threads. While a modal dialog
    // disables its owner the dialog is found, and once it has gone the search falls back to the
    // owner, provided that is enabled again.
    for (auto it = a.rbegin(); it != a.rend(); ++it) {
        Window* w = FindLocked(*it);
        if (w != nullptr && !w->Remote && (w->Style & WS_VISIBLE) && !(w->Style & WS_DISABLED)) {
            return w->Handle;
        }
    }
    return nullptr;
}

std::vector<HWND> TopLevelWindows(bool includeHidden) {
    // Asked before the lock is taken, because ActiveWindow takes the same lock itself and a second
    // attempt by this thread would hang.
    const HWND active = ActiveWindow();
    Guard g(Lock());
    std::vector<HWND> out;
    if (active != nullptr) {
        out.push_back(active);
    }
    for (Window* w : T().TopLevels) {
        // The active window already stands at the front and is left out here; the others follow in
        // creation order.
        if (w->Handle != active && !w->Remote && (includeHidden || (w->Style & WS_VISIBLE))) {
            out.push_back(w->Handle);
        }
    }
    return out;
}

size_t LiveWindows() {
    Guard g(Lock());
    size_t n = 0;
    for (auto& [h, w] : T().Windows) {
        // Counts children as well as top-level windows, adding 1 for each local window and 0 for a
        // remote one.
        n += !w->Remote;
    }
    return n;
}

} // namespace zephra::user
