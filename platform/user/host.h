// The host side of the window system: what tests, the scripted sessions
// and the browser front use to observe windows and to act as the user.
//
// Observing: the top-level windows of this process and each window's tree
// (class, id, text, style, state, position in pixels and in dialog units,
// the values of track bars, up-downs and lists), the painted pixels of any
// window, and a change counter a front can wait on.
//
// Acting: every input is posted into the queue of the thread that owns the
// window, as the platform's input system would deliver it (button down and
// up at a point, keys and characters to the focus window), never called
// directly, so a modal loop inside a dialog sees it exactly as it would see
// a user. The functions return false only when the window is gone or the
// input does not apply to it (a value outside a control's range, an entry
// a list does not have); what the dialog then does is its own business.
//
// Nothing here knows a particular dialog. Module code never sees this file.
#pragma once

#include "win_commctrl.h"
#include "win_user.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zephra::user {

// ---------------------------------------------------------------- observing
// One entry of a list, combo box or tree view.
struct ItemInfo {
    std::string Text; // UTF-8
    int Level = 0;    // nesting in a tree view
    bool Selected = false;
    bool Expanded = false;
};

struct WindowInfo {
    HWND Handle = nullptr;
    DWORD Thread = 0;
    std::string Class; // the class name as registered, UTF-8
    // What the control is, from its class and style: "dialog", "window",
    // "button", "default-button", "checkbox", "radio", "groupbox", "text",
    // "icon", "frame", "rect", "edit", "updown", "trackbar", "listbox",
    // "combobox", "treeview", "tab", or the class name for other classes.
    std::string Kind;
    int Id = 0; // the control id (GWLP_ID) of a child; 0 for a top-level window
    std::string Text;
    DWORD Style = 0;
    DWORD ExStyle = 0;
    bool Enabled = true; // the window itself, not its ancestors
    bool Visible = true; // WS_VISIBLE of the window itself
    bool Focused = false;
    bool Active = false; // the active (foreground) window of its thread
    int Checked = -1;    // BST_* of check boxes and radio buttons, else -1
    RECT Rect{};         // pixels; a child's in its parent's client area
    RECT ScreenRect{};   // pixels on the screen
    RECT Units{};        // dialog units from the template, when known
    bool HasUnits = false;
    bool HasValue = false; // track bars and up-downs
    int Value = 0, Min = 0, Max = 0;
    HWND Buddy = nullptr;        // an up-down's buddy
    std::vector<ItemInfo> Items; // lists, combo boxes, tree views, tabs
    int Selected = -1;           // the selected entry of a list, combo or tab
    std::vector<std::pair<std::string, std::string>> Properties; // class-specific extras
    std::vector<WindowInfo> Children; // in z-order, first is topmost... as created
};

// The top-level windows of this process, the active one first, then in
// the order they were created; hidden ones only with includeHidden.
std::vector<HWND> TopLevelWindows(bool includeHidden = false);
// The active top-level window: the last one activated that is still a
// visible, enabled window (the innermost modal dialog), or NULL.
HWND ActiveWindow();
// A snapshot of the window and its descendants.
bool Describe(HWND window, WindowInfo* info);
// The first descendant (depth first, visible ones before hidden ones) of
// window whose control id is id, or NULL.
HWND FindControl(HWND window, int id);
// The stable text form of a window tree: one window a line, indented by
// depth: id, kind, the text in quotes, then its state words (checked,
// disabled, hidden, focus, default, value=, range=, items=, selected=).
std::string DumpTree(const WindowInfo& info);
std::string DumpTree(HWND window);

// A class's own description: called with the window system's lock held,
// on the observing thread, for every window of the class; it may read its
// control's record and fill Items, Selected, value fields and Properties,
// but must not send messages.
using Describer = std::function<void(HWND, WindowInfo*)>;
void RegisterDescriber(const std::u16string& className, Describer describer);

// Counts every change a front could show (windows created, destroyed,
// moved, shown, enabled, text, control state, painting). WaitForChange
// returns when the count differs from since, or false at the timeout.
uint64_t ChangeCount();
bool WaitForChange(uint64_t since, int timeoutMs);

// Waits until the window's thread has handled everything in its queue,
// painted every invalid window and waits in its message loop (or has no
// windows left); false at the timeout.
bool WaitIdle(HWND window, int timeoutMs);
bool WaitThreadIdle(DWORD thread, int timeoutMs);

// ---------------------------------------------------------------- pixels
// 24-bit pixels, top-down rows of Width * 3 bytes, blue, green, red.
struct Image {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Bgr;
    uint32_t Pixel(int x, int y) const { // 0x00RRGGBB
        const uint8_t* p = &Bgr[(static_cast<size_t>(y) * Width + x) * 3];
        return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
    }
};
// The painted pixels of a window (its part of its top-level window's
// surface, the window frame included for a top-level window).
bool Capture(HWND window, Image* image);
// Writes an image as a 24-bit .bmp file.
bool WriteBmp(const Image& image, const std::string& path);

// A control that shows one item of a larger list (a row of an option
// tree) carries the item's id plus one as this window property, so that
// screens and scripts can name the item rather than the control.
inline constexpr char16_t kItemIdProperty[] = u"ZephraItemId";

// ---------------------------------------------------------------- acting
// Left button down and up at the centre of the window (or at a point of
// its client area): the window under the point gets it, as a user's click.
bool Click(HWND window);
bool ClickAt(HWND window, POINT client);
// Down, up, double click and up at a point of the window's client area.
bool DoubleClickAt(HWND window, POINT client);
// Gives an edit the focus, selects its text and types the characters
// (each a WM_CHAR, so an ES_NUMBER edit refuses what is not a digit).
bool Type(HWND edit, const std::u16string& text);
// Moves the focus on from the window, as the Tab key does in a dialog.
bool Leave(HWND window);
// Drags a track bar's thumb to the position / clicks an up-down's arrows
// until it shows the position; false for a position outside the range.
bool Slide(HWND trackbar, int position);
bool Spin(HWND updown, int position);
// Chooses entry index of a list or combo box, as a click on it.
bool Select(HWND list, int index);
// A key pressed and released at the focus window of the window's thread
// (the window itself when nothing has the focus).
bool Key(HWND window, UINT virtualKey);
bool Enter(HWND window);
bool Escape(HWND window);
// The window's close button.
bool Close(HWND topLevel);

// ---------------------------------------------------------------- hosting
// A thread of its own for windows: a host starts a modal dialog there and
// drives it from its own thread through the functions above. The
// destructor waits for the function to return.
class WindowThread {
  public:
    explicit WindowThread(std::function<void()> run);
    ~WindowThread();
    WindowThread(const WindowThread&) = delete;
    WindowThread& operator=(const WindowThread&) = delete;
    DWORD Id() const;
    bool Done() const;
    // Waits for the function to return; false at the timeout.
    bool Join(int timeoutMs);

  private:
    struct State;
    std::shared_ptr<State> state_;
};

// Waits until the active top-level window is one other than previous (a
// dialog opened, or closed back to its owner) and returns it; NULL at the
// timeout or when no window is left.
HWND WaitForActiveChange(HWND previous, int timeoutMs);
// Waits until a visible top-level window matches and returns it.
HWND WaitForWindow(const std::function<bool(const WindowInfo&)>& match, int timeoutMs);

// How a help file is shown: the browser opens its page, a terminal prints
// a line. Without a hook WinHelpW records the request and succeeds.
using HelpHook =
    std::function<bool(HWND owner, const std::u16string& path, UINT command, ULONG_PTR data)>;
void SetHelpHook(HelpHook hook);
struct HelpRequest {
    std::u16string Path;
    UINT Command;
};
std::vector<HelpRequest> HelpRequests();

// Live objects, for leak checks in tests.
size_t LiveWindows();
size_t LiveGdiObjects(); // fonts, brushes, pens and device contexts, stock ones aside
size_t LiveFonts();

// UTF-16 <-> UTF-8 for hosts.
std::string Utf8(const std::u16string& text);
std::u16string Utf16(const std::string& text);

} // namespace zephra::user
