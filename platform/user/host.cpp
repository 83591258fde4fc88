// The host API: window trees and their text dump, user input posted into
// the window threads' queues, the help hook.
#include "platform/user/host.h"

#include "platform/base/text.h"
#include "platform/user/internal.h"
#include "win_error.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

using namespace zephra::user::detail;

namespace zephra::user {

namespace {

// The map is allocated once and never freed, so it stays usable while other statics are being
// destroyed. RegisterDescriber and DescribeLocked reach it with the window system's lock held, and
// that lock is its only protection. Keys are lowercased class names.
std::map<std::u16string, Describer>& Describers() {
    static auto* m = new std::map<std::u16string, Describer>;
    return *m;
}

// This mutex guards the hook and the request list below. It is separate from the window system's
// lock.
std::mutex g_helpMutex;
HelpHook g_helpHook;
std::vector<HelpRequest> g_helpRequests;

// Works from the builtin class first and its style second. DumpLine and DescribeLocked compare the
// returned words, so changing one here means changing it there too.
std::string KindOf(const Window* w) {
    const DWORD s = w->Style;
    switch (w->Cls->Kind) {
    case Builtin::Dialog:
        return "dialog";
    case Builtin::Button:
        // The masked button type is a number, not a set of flags, so it is compared whole.
        // BS_AUTORADIOBUTTON is 9, for example, and a test for the bit of BS_DEFPUSHBUTTON (1)
        // would match it as well.
        switch (s & BS_TYPEMASK) {
        case BS_DEFPUSHBUTTON:
            return "default-button";
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE:
            return "checkbox";
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
            return "radio";
        case BS_GROUPBOX:
            return "groupbox";
        default:
            return "button";
        }
    case Builtin::Static:
        switch (s & SS_TYPEMASK) {
        case SS_ICON:
            return "icon";
        case SS_BLACKFRAME:
        case SS_GRAYFRAME:
        case SS_WHITEFRAME:
        case SS_ETCHEDFRAME:
            return "frame";
        case SS_BLACKRECT:
        case SS_GRAYRECT:
        case SS_WHITERECT:
            return "rect";
        case SS_ETCHEDHORZ:
        case SS_ETCHEDVERT:
            return "line";
        default:
            return "text";
        }
    case Builtin::Edit:
        return "edit";
    case Builtin::ListBox:
        return "listbox";
    case Builtin::ComboBox:
        return "combobox";
    case Builtin::UpDown:
        return "updown";
    case Builtin::TrackBar:
        return "trackbar";
    // Classes that are not builtin leave the switch and are named by the last line: "window"
    // without a parent, otherwise the lowercased class name.
    case Builtin::None:
        break;
    }
    return w->Parent == nullptr ? "window" : base::ToUtf8(Lower(w->Cls->Name));
}

// Fills info for w and then recurses into its children, so the caller must hold the window
// system's lock for the whole walk. Everything is copied into info, which can be read after the
// lock is released.
void DescribeLocked(Window* w, WindowInfo* info) {
    *info = WindowInfo{};
    info->Handle = w->Handle;
    info->Thread = w->Thread;
    info->Class = base::ToUtf8(w->Cls->Name);
    info->Kind = KindOf(w);
    // The low 16 bits of the id are read as a signed number, so a child with the id 0xFFFF gets
    // -1, which DumpLine prints as "-". Ids above 0xFFFF do not fit in a WORD and are taken whole
    // just below.
    info->Id = w->Parent ? static_cast<int>(static_cast<SHORT>(static_cast<WORD>(w->Id))) : 0;
    if (w->Parent && w->Id > 0xFFFF) {
        info->Id = static_cast<int>(w->Id);
    }
    info->Text = base::ToUtf8(w->Text);
    info->Style = w->Style;
    info->ExStyle = w->ExStyle;
    info->Enabled = !(w->Style & WS_DISABLED);
    info->Visible = (w->Style & WS_VISIBLE) != 0;
    // A thread may have no queue, in which case Focused and Active keep their false defaults.
    if (Queue* q = QueueOfLocked(w->Thread, false)) {
        info->Focused = q->Focus == w->Handle;
        info->Active = q->Active == w->Handle;
    }
    info->Rect = w->Rect;
    // Rect is relative to the parent for a child, so only its width and height are used here; the
    // corner comes from the computed origin.
    const POINT o = WindowOriginLocked(w);
    info->ScreenRect =
        RECT{o.x, o.y, o.x + (w->Rect.right - w->Rect.left), o.y + (w->Rect.bottom - w->Rect.top)};
    info->Units = w->Units;
    info->HasUnits = w->HasUnits;
    const ControlState& c = w->C;
    switch (w->Cls->Kind) {
    case Builtin::Button:
        // Other buttons keep Checked at -1, which is how DumpLine knows to print no check state
        // for them.
        if (info->Kind == "checkbox" || info->Kind == "radio") {
            info->Checked = c.Check;
        }
        break;
    case Builtin::UpDown:
    case Builtin::TrackBar:
        info->HasValue = true;
        info->Value = c.Pos;
        info->Min = c.Min;
        info->Max = c.Max;
        info->Buddy = c.Buddy;
        break;
    case Builtin::ListBox:
    case Builtin::ComboBox:
        // These lists are flat, so each entry gets level 0 and is not expanded. With c.Selected at
        // -1 no entry is marked as selected.
        for (size_t i = 0; i < c.Items.size(); ++i) {
            info->Items.push_back(
                ItemInfo{base::ToUtf8(c.Items[i]), 0, static_cast<int>(i) == c.Selected, false});
        }
        info->Selected = c.Selected;
        break;
    default:
        break;
    }
    // The class's describer runs after the generic fields are set, so it can replace them as well
    // as add to them. It runs under the lock and before the children are added.
    auto d = Describers().find(Lower(w->Cls->Name));
    if (d != Describers().end()) {
        d->second(w->Handle, info);
    }
    for (Window* k : w->Children) {
        // The child is built in place. The pointer to back() stays valid during the recursion
        // because that call grows only the child's own vector; the next emplace_back comes after
        // it has returned.
        info->Children.emplace_back();
        DescribeLocked(k, &info->Children.back());
    }
}

// Escapes line breaks and tabs so that a window's text cannot split its line in the dump. Going
// byte by byte is fine for UTF-8, since bytes of multibyte characters never equal these ASCII
// characters.
std::string Quote(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            out.push_back(c);
        }
    }
    return out + "\"";
}

// Appends one line for w and then its subtree. A child with id 5, text Fit and units 7,20 to 67,30
// gives, after its indent, 5 checkbox "Fit" at=7,20,60,10 checked: the last two units are width
// and height, not the far corner.
void DumpLine(const WindowInfo& w, int depth, const std::map<HWND, int>& ids, std::string* out) {
    out->append(static_cast<size_t>(depth) * 2, ' ');
    // The root line carries no id, since DescribeLocked gives a top-level window 0.
    if (depth > 0) {
        *out += (w.Id == -1 ? std::string("-") : std::to_string(w.Id)) + " ";
    }
    *out += w.Kind + " " + Quote(w.Text);
    if (w.HasUnits) {
        *out += " at=" + std::to_string(w.Units.left) + "," + std::to_string(w.Units.top) + "," +
                std::to_string(w.Units.right - w.Units.left) + "," +
                std::to_string(w.Units.bottom - w.Units.top);
    }
    if (w.Checked >= 0) {
        *out += w.Checked == BST_CHECKED         ? " checked"
                : w.Checked == BST_INDETERMINATE ? " indeterminate"
                                                 : " unchecked";
    }
    if (!w.Enabled) {
        *out += " disabled";
    }
    if (!w.Visible) {
        *out += " hidden";
    }
    if (w.Focused) {
        *out += " focus";
    }
    if (w.HasValue) {
        *out += " value=" + std::to_string(w.Value) + " range=" + std::to_string(w.Min) + ".." +
                std::to_string(w.Max);
    }
    if (w.Buddy != nullptr) {
        // The buddy is printed by its control id because handles differ between runs. A buddy
        // outside the dumped tree is not in the map and shows as "?".
        auto it = ids.find(w.Buddy);
        *out += " buddy=" + (it != ids.end() ? std::to_string(it->second) : std::string("?"));
    }
    // List and combo boxes print their brackets even when empty, so an empty list can be told from
    // a control that has none. Other kinds print them only when a describer has supplied items.
    if (!w.Items.empty() || w.Kind == "listbox" || w.Kind == "combobox") {
        *out += " items=[";
        for (size_t i = 0; i < w.Items.size(); ++i) {
            *out += (i ? "," : "") + std::string(static_cast<size_t>(w.Items[i].Level) * 2, ' ') +
                    Quote(w.Items[i].Text);
            if (w.Items[i].Expanded) {
                *out += "+";
            }
        }
        *out += "] selected=" + std::to_string(w.Selected);
    }
    for (const auto& [k, v] : w.Properties) {
        *out += " " + k + "=" + v;
    }
    *out += "\n";
    for (const WindowInfo& c : w.Children) {
        DumpLine(c, depth + 1, ids, out);
    }
}

// Must run over the whole tree before the first line is printed, because an up-down may come
// before its buddy.
void CollectIds(const WindowInfo& w, std::map<HWND, int>* ids) {
    (*ids)[w.Handle] = w.Id;
    for (const WindowInfo& c : w.Children) {
        CollectIds(c, ids);
    }
}

// The window a click at a point of the window's top-level window reaches:
// the deepest visible child under it that does not let the mouse through
// (statics without SS_NOTIFY and group boxes do); a disabled child passes
// the click to its parent.
Window* HitLocked(Window* w, POINT screen) {
    // Children are tried in stored order and the first match wins. A hidden child is skipped
    // together with everything inside it.
    for (Window* k : w->Children) {
        if (!(k->Style & WS_VISIBLE)) {
            continue;
        }
        const POINT o = WindowOriginLocked(k);
        const RECT r{o.x, o.y, o.x + (k->Rect.right - k->Rect.left),
                     o.y + (k->Rect.bottom - k->Rect.top)};
        // PtInRect leaves out the right and bottom edges, so of two controls that share an edge
        // only one matches.
        if (!PtInRect(&r, screen)) {
            continue;
        }
        const bool transparent =
            (k->Cls->Kind == Builtin::Static && !(k->Style & SS_NOTIFY)) ||
            (k->Cls->Kind == Builtin::Button && (k->Style & BS_TYPEMASK) == BS_GROUPBOX);
        Window* deeper = HitLocked(k, screen);
        // A result other than k means something inside k took the click. Getting k back means
        // nothing deeper did, and k is then judged by its own style.
        if (deeper != k) {
            return deeper;
        }
        // Moving on to the next sibling lets a click inside a group box reach a control drawn
        // within it that is a sibling rather than a child.
        if (transparent) {
            continue;
        }
        // Returning w looks to the caller one level up like "nothing deeper", so w is then tested
        // in the same way. A click on a disabled button in an enabled panel thus ends at the
        // panel.
        return (k->Style & WS_DISABLED) ? w : k;
    }
    return w;
}

bool PostAll(HWND target, const std::vector<MSG>& msgs) {
    return PostInput(target, msgs);
}

// Where a click at a client point of window lands, with the point in the
// target's client coordinates; NULL when nothing takes it.
HWND Route(HWND window, POINT client, LPARAM* at, bool* dblclks) {
    // On a NULL result at and dblclks are not written, so callers must test the handle before
    // reading them.
    Guard g(Lock());
    Window* w = FindLocked(window);
    if (w == nullptr || w->Remote) {
        return nullptr;
    }
    // The point goes through screen coordinates because the target may be another window. With the
    // client origin at 100,50, the point 5,6 is 105,56 on the screen; a target whose client origin
    // is 90,40 receives 15,16.
    const POINT co = ClientOriginLocked(w);
    const POINT screen{co.x + client.x, co.y + client.y};
    Window* top = RootLocked(w);
    if (!VisibleLocked(w) || (top->Style & WS_DISABLED)) {
        return nullptr; // a window under a modal dialog takes no input
    }
    // The search starts at the top-level window rather than at w, so a sibling that covers w at
    // this point gets the click, as it would from a real mouse.
    Window* t = HitLocked(top, screen);
    if (t->Style & WS_DISABLED) {
        return nullptr;
    }
    const POINT to = ClientOriginLocked(t);
    *at = MAKELONG(static_cast<WORD>(screen.x - to.x), static_cast<WORD>(screen.y - to.y));
    *dblclks = (t->Cls->Style & CS_DBLCLKS) != 0;
    return t->Handle;
}

// A client rectangle starts at 0,0, so half of right and bottom is its middle: 75 by 23 gives
// 37,11.
POINT Centre(HWND window) {
    RECT c{0, 0, 0, 0};
    GetClientRect(window, &c);
    return POINT{c.right / 2, c.bottom / 2};
}

bool InRange(HWND window, Builtin kind, int value) {
    Guard g(Lock());
    Window* w = FindLocked(window);
    if (w == nullptr || w->Cls->Kind != kind) {
        return false;
    }
    // The bounds are put in order first because a control's range may run backwards. With Min 100
    // and Max 0, the value 30 is accepted.
    return value >= std::min(w->C.Min, w->C.Max) && value <= std::max(w->C.Min, w->C.Max) &&
           EnabledLocked(w) && VisibleLocked(w) && !(RootLocked(w)->Style & WS_DISABLED);
}

} // namespace

// When it returns false, info is left as it was.
bool Describe(HWND window, WindowInfo* info) {
    Guard g(Lock());
    Window* w = FindLocked(window);
    if (w == nullptr || w->Remote || info == nullptr) {
        return false;
    }
    DescribeLocked(w, info);
    return true;
}

// Searches a snapshot, so the lock is not held during the walk. The window itself is not a
// candidate, only its descendants.
HWND FindControl(HWND window, int id) {
    WindowInfo info;
    if (!Describe(window, &info)) {
        return nullptr;
    }
    HWND hidden = nullptr;
    std::vector<const WindowInfo*> stack;
    // Children are pushed in reverse so that the first one is popped first, which gives the same
    // depth-first order as the dump. The pointers stay valid because info does not change during
    // the search.
    for (auto it = info.Children.rbegin(); it != info.Children.rend(); ++it) {
        stack.push_back(&*it);
    }
    while (!stack.empty()) {
        const WindowInfo* w = stack.back();
        stack.pop_back();
        if (w->Id == id) {
            // A visible match ends the search at once, while the first hidden one is only kept as
            // a fallback. If two pages both hold id 100 and the first control is hidden, the
            // second is returned. Visible is the control's own style bit, not that of its
            // ancestors.
            if (w->Visible) {
                return w->Handle;
            }
            if (hidden == nullptr) {
                hidden = w->Handle;
            }
        }
        for (auto it = w->Children.rbegin(); it != w->Children.rend(); ++it) {
            stack.push_back(&*it);
        }
    }
    return hidden;
}

std::string DumpTree(const WindowInfo& info) {
    std::map<HWND, int> ids;
    CollectIds(info, &ids);
    std::string out;
    DumpLine(info, 0, ids, &out);
    return out;
}

std::string DumpTree(HWND window) {
    WindowInfo info;
    return Describe(window, &info) ? DumpTree(info) : std::string();
}

// Lowercasing here matches the lookup in DescribeLocked, so the case of the class name does not
// matter. Registering a class again replaces its describer.
void RegisterDescriber(const std::u16string& className, Describer describer) {
    Guard g(Lock());
    Describers()[Lower(className)] = std::move(describer);
}

// Both messages go to the window Route chose, which need not be the one passed in; true means the
// click was posted, not that this window received it. MK_LBUTTON is absent on the button up
// because the button is no longer held.
bool ClickAt(HWND window, POINT client) {
    LPARAM at;
    bool dbl;
    HWND t = Route(window, client, &at, &dbl);
    return t != nullptr && PostAll(t, {MSG{t, WM_LBUTTONDOWN, MK_LBUTTON, at, 0, {}},
                                       MSG{t, WM_LBUTTONUP, 0, at, 0, {}}});
}

bool Click(HWND window) {
    return IsWindow(window) && ClickAt(window, Centre(window));
}

// The third message depends on the target's class: only windows with CS_DBLCLKS receive
// WM_LBUTTONDBLCLK, and others see a second plain button down, as on the platform.
bool DoubleClickAt(HWND window, POINT client) {
    LPARAM at;
    bool dbl;
    HWND t = Route(window, client, &at, &dbl);
    return t != nullptr &&
           PostAll(t, {MSG{t, WM_LBUTTONDOWN, MK_LBUTTON, at, 0, {}},
                       MSG{t, WM_LBUTTONUP, 0, at, 0, {}},
                       MSG{t,
                           static_cast<UINT>(dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN),
                           MK_LBUTTON,
                           at,
                           0,
                           {}},
                       MSG{t, WM_LBUTTONUP, 0, at, 0, {}}});
}

bool Type(HWND edit, const std::u16string& text) {
    // A double click in the edit selects its text; each character replaces
    // what is selected.
    if (!IsWindow(edit)) {
        return false;
    }
    LPARAM at;
    bool dbl;
    // This trial run makes sure that a click at the centre would land on the edit itself. If the
    // edit is hidden, disabled or covered there, nothing is posted.
    HWND t = Route(edit, Centre(edit), &at, &dbl);
    if (t != edit) {
        return false;
    }
    if (!DoubleClickAt(edit, Centre(edit))) {
        return false;
    }
    std::vector<MSG> chars;
    // One message is sent per UTF-16 unit, so a character outside the basic plane arrives as two
    // WM_CHARs. Empty text posts nothing after the double click and still counts as success.
    for (char16_t c : text) {
        chars.push_back(MSG{edit, WM_CHAR, c, 1, 0, {}});
    }
    return chars.empty() || PostAll(edit, chars);
}

bool Key(HWND window, UINT vk) {
    HWND target = window;
    {
        Guard g(Lock());
        Window* w = FindLocked(window);
        if (w == nullptr || w->Remote) {
            return false;
        }
        Window* top = RootLocked(w);
        if (top->Style & WS_DISABLED) {
            return false;
        }
        // The focus window is used only when it lies in the same top-level window. Otherwise the
        // key goes to the window passed in, so it cannot end up in another dialog of the same
        // thread.
        if (Queue* q = QueueOfLocked(w->Thread, false)) {
            Window* f = FindLocked(q->Focus);
            if (f != nullptr && RootLocked(f) == top) {
                target = f->Handle;
            }
        }
    }
    // The lock has been released by this point. In the lParam of WM_KEYUP, bits 30 and 31 are set
    // for a released key, and the low word is a repeat count of 1.
    return PostAll(target, {MSG{target, WM_KEYDOWN, vk, 1, 0, {}},
                            MSG{target, WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001), 0, {}}});
}

// The Tab goes wherever Key sends it, which is the focus window and not necessarily this one. A
// true result means the key was posted, not that the focus has already moved.
bool Leave(HWND window) {
    return IsWindow(window) && Key(window, VK_TAB);
}

bool Enter(HWND window) {
    return Key(window, VK_RETURN);
}

bool Escape(HWND window) {
    return Key(window, VK_ESCAPE);
}

bool Close(HWND topLevel) {
    {
        Guard g(Lock());
        Window* w = FindLocked(topLevel);
        // Refuses children, disabled windows (an owner under a modal dialog, for instance) and
        // windows without a system menu, which have no close button to press.
        if (w == nullptr || w->Remote || w->Parent != nullptr || (w->Style & WS_DISABLED) ||
            !(w->Style & WS_SYSMENU)) {
            return false;
        }
    }
    // SC_CLOSE is what the close button itself sends, so the window procedure can still handle or
    // refuse it before any WM_CLOSE follows.
    return PostMessageW(topLevel, WM_SYSCOMMAND, SC_CLOSE, 0) != FALSE;
}

// An out-of-range position or an unusable control stops at InRange and posts nothing. A negative
// position is sign-extended into WPARAM, so casting it back to int restores it.
bool Slide(HWND trackbar, int position) {
    return InRange(trackbar, Builtin::TrackBar, position) &&
           PostMessageW(trackbar, ZM_DRAGTO, static_cast<WPARAM>(position), 0);
}

bool Spin(HWND updown, int position) {
    return InRange(updown, Builtin::UpDown, position) &&
           PostMessageW(updown, ZM_SPINTO, static_cast<WPARAM>(position), 0);
}

bool Select(HWND list, int index) {
    {
        Guard g(Lock());
        Window* w = FindLocked(list);
        if (w == nullptr ||
            (w->Cls->Kind != Builtin::ListBox && w->Cls->Kind != Builtin::ComboBox) || index < 0 ||
            index >= static_cast<int>(w->C.Items.size()) || !EnabledLocked(w) ||
            !VisibleLocked(w) || (RootLocked(w)->Style & WS_DISABLED)) {
            return false;
        }
    }
    return PostMessageW(list, ZM_PICK, static_cast<WPARAM>(index), 0) != FALSE;
}

// Passing an empty hook returns WinHelpW to its behaviour of recording the request and succeeding.
void SetHelpHook(HelpHook hook) {
    std::lock_guard<std::mutex> l(g_helpMutex);
    g_helpHook = std::move(hook);
}

// Returns a copy, so the caller can walk it while other threads add requests. Entries are never
// removed, so a test should compare with an earlier count.
std::vector<HelpRequest> HelpRequests() {
    std::lock_guard<std::mutex> l(g_helpMutex);
    return g_helpRequests;
}

// The image must hold at least Width * Height * 3 bytes in Bgr, since the copy below does not
// check its size.
bool WriteBmp(const Image& image, const std::string& path) {
    // BMP rows are padded to a multiple of four bytes. A width of 5 needs 15 bytes, and (15 + 3) &
    // ~3 gives 16; the spare byte stays zero from the vector's fill.
    const uint32_t stride = (static_cast<uint32_t>(image.Width) * 3 + 3) & ~3u;
    const uint32_t bits = stride * static_cast<uint32_t>(image.Height);
    std::vector<uint8_t> f(54 + bits, 0);
    // Writes the low n bytes of v, lowest first, as the format requires whatever the host's byte
    // order: put(10, 54, 4) stores 54, 0, 0, 0.
    auto put = [&](size_t o, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) {
            f[o + i] = static_cast<uint8_t>(v >> (8 * i));
        }
    };
    f[0] = 'B', f[1] = 'M';
    put(2, static_cast<uint32_t>(f.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<uint32_t>(image.Width), 4);
    // A positive height means the rows are stored bottom-up, while Image keeps them top-down. The
    // loop below therefore flips them: with a height of 3, row 0 goes to row 2 of the file.
    put(22, static_cast<uint32_t>(image.Height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, bits, 4);
    for (int y = 0; y < image.Height; ++y) {
        std::copy_n(image.Bgr.begin() + static_cast<ptrdiff_t>(y) * image.Width * 3,
                    image.Width * 3,
                    f.begin() + 54 + static_cast<ptrdiff_t>(image.Height - 1 - y) * stride);
    }
    const std::string tmp = path + ".tmp";
    {
        // The inner block closes the stream, which flushes its buffer, before the file is renamed
        // to its final name.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
        if (!out) {
            std::remove(tmp.c_str());
            return false;
        }
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

} // namespace zephra::user

extern "C" BOOL WINAPI WinHelpW(HWND hWndMain, LPCWSTR lpszHelp, UINT uCommand, ULONG_PTR dwData) {
    const std::u16string path = FromWide(lpszHelp);
    zephra::user::HelpHook hook;
    {
        // The request is recorded before the hook runs, so it is listed even if the hook fails.
        // The hook is copied and called after the mutex is released, so it may itself call
        // HelpRequests or SetHelpHook without deadlock.
        std::lock_guard<std::mutex> l(zephra::user::g_helpMutex);
        zephra::user::g_helpRequests.push_back({path, uCommand});
        hook = zephra::user::g_helpHook;
    }
    return hook ? (hook(hWndMain, path, uCommand, dwData) ? TRUE : FALSE) : TRUE;
}
