// The window system's own records, shared by its source files only.
//
// One lock guards every record (windows, classes, queues, graphics
// objects). It is never held while a window procedure, a dialog procedure,
// a timer procedure or a host hook runs: those may call back into the
// window system from any depth. Functions named ...Locked expect the lock
// to be held by the caller; every other function takes it itself.
#pragma once

#include "platform/user/host.h"
#include "win_commctrl.h"
#include "win_user.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace zephra::user::detail {

using Guard = std::unique_lock<std::mutex>;

// The screen the windows are placed on.
constexpr LONG kScreenWidth = 1920;
constexpr LONG kScreenHeight = 1080;
std::mutex& Lock();

// ---------------------------------------------------------------- classes
enum class Builtin { None, Dialog, Button, Static, Edit, ListBox, ComboBox, UpDown, TrackBar };

struct Class {
    std::u16string Name;
    ATOM Atom = 0;
    UINT Style = 0;
    WNDPROC Proc = nullptr;
    int ClsExtra = 0;
    int WndExtra = 0;
    HINSTANCE Instance = nullptr;
    HBRUSH Background = nullptr;
    HICON Icon = nullptr;
    Builtin Kind = Builtin::None;
    bool System = false; // registered by the window system, never removed
    unsigned Windows = 0;
};

// ---------------------------------------------------------------- windows
struct Queue;

// The state of the built-in controls, kept here so that the host can read
// it under the lock without asking the control's thread.
struct ControlState {
    int Check = BST_UNCHECKED;
    bool Pushed = false;   // a button held down
    bool Captured = false; // the mouse went down on it
    // Edits.
    size_t SelStart = 0, SelEnd = 0;
    size_t Limit = 30000;
    bool Modified = false;
    bool ReadOnly = false;
    // Lists and combo boxes.
    std::vector<std::u16string> Items;
    std::vector<LPARAM> ItemData;
    int Selected = -1;
    // Track bars and up-downs.
    int Min = 0, Max = 100, Pos = 0;
    int LineSize = 1, PageSize = 20;
    HWND Buddy = nullptr;
    // Statics.
    HICON Icon = nullptr;
};

struct DialogState {
    DLGPROC Proc = nullptr;
    HFONT Font = nullptr; // the template's font, owned by the dialog
    bool OwnsFont = false;
    LONG BaseX = 0, BaseY = 0; // dialog base units of that font
    bool Modal = false;
    bool Ended = false;
    INT_PTR Result = 0;
    int DefId = 0;
    HWND SavedFocus = nullptr;
};

struct Window {
    HWND Handle = nullptr;
    Class* Cls = nullptr;
    Window* Parent = nullptr; // NULL for a top-level window
    Window* Owner = nullptr;  // a top-level window's owner
    std::vector<Window*> Children;
    DWORD Thread = 0;
    Queue* Q = nullptr;
    DWORD Style = 0;
    DWORD ExStyle = 0;
    UINT_PTR Id = 0;
    std::u16string Text;
    RECT Rect{}; // the window's rectangle: in its parent's client area, or on the screen
    WNDPROC Proc = nullptr;
    HINSTANCE Instance = nullptr;
    LONG_PTR UserData = 0;
    std::vector<uint8_t> Extra;
    std::vector<std::pair<std::u16string, HANDLE>> Props;
    HFONT Font = nullptr;
    // Painting.
    RECT Update{}; // client coordinates
    bool HasUpdate = false;
    bool Erase = false;
    bool FrameDirty = true; // the non-client part needs drawing
    // Lifetime.
    bool Destroying = false;
    uint64_t Serial = 0; // creation order
    // Controls and dialogs.
    ControlState C;
    std::unique_ptr<DialogState> Dlg;
    RECT Units{}; // the template rectangle in dialog units
    bool HasUnits = false;
    // A top-level window's surface: 24-bit, top-down, the frame included.
    std::vector<uint8_t> Pixels;
    int SurfaceWidth = 0, SurfaceHeight = 0;
    LONG Stride = 0;
    // A window of another process, found by FindWindowW: only posting works.
    bool Remote = false;
    std::string PublishedAs; // the entry file other processes find it by
    std::string RemoteAddress;
    uint64_t RemoteId = 0;
};

struct Timer {
    HWND Window;
    UINT_PTR Id;
    UINT Elapse;
    TIMERPROC Proc;
    uint64_t Due; // milliseconds on the steady clock
};

struct Sent {
    HWND Window;
    UINT Message;
    WPARAM WParam;
    LPARAM LParam;
    LRESULT Result = 0;
    bool Done = false;
    Queue* Sender = nullptr;
};

struct Queue {
    DWORD Thread = 0;
    std::deque<MSG> Posted;
    std::deque<Sent*> Incoming;
    std::condition_variable Wake;
    bool Waiting = false; // in its message loop with nothing to do
    bool Quit = false;
    int QuitCode = 0;
    HWND Focus = nullptr;
    HWND Active = nullptr;
    HWND Capture = nullptr;
    std::vector<Timer> Timers;
    int InSend = 0; // handling a message another thread sent
    DWORD MessageTime = 0;
    uint8_t KeyDown[256] = {};
    bool Gone = false; // the thread ended
};

// ---------------------------------------------------------------- lookups (locked)
Window* FindLocked(HWND hwnd);
Queue* QueueOfLocked(DWORD thread, bool create);
Queue* CurrentQueueLocked();
DWORD CurrentThread();
Class* FindClassLocked(const std::u16string& name, HINSTANCE instance);
Class* FindClassLocked(LPCWSTR name, HINSTANCE instance);
std::vector<Window*>& TopLevelsLocked();
bool VisibleLocked(const Window* w); // the window and its ancestors are visible
bool EnabledLocked(const Window* w); // the window and its top-level are enabled
Window* RootLocked(Window* w);
void ChangedLocked();
void NotifyIdleLocked();
void WakeLocked(Queue* q);
// Posts the messages of one gesture (a key's press and release, a click's
// button down and up) together, so that the first cannot end the window
// before the others are queued.
bool PostInput(HWND target, const std::vector<MSG>& messages);
void NoteActivatedLocked(Window* w);
// Proxies of other processes' windows share the handle table.
HWND AddRemoteLocked(Window* w);
void DropRemoteLocked(Window* w);
std::vector<Window*> WindowsLocked();
void AddSystemClassLocked(const char16_t* name, ATOM atom, UINT style, WNDPROC proc, int extra,
                          Builtin kind, HBRUSH background);

// ---------------------------------------------------------------- geometry (locked)
// Insets of the non-client part: left, top, right, bottom.
RECT FrameInsetsLocked(const Window* w);
RECT ClientRectLocked(const Window* w); // (0, 0, width, height)
// The window's client origin and window origin on the screen.
POINT ClientOriginLocked(const Window* w);
POINT WindowOriginLocked(const Window* w);
// The client origin in its top-level window's surface.
POINT SurfaceOriginLocked(const Window* w);
// The part of the surface the window's client area shows (clipped by its
// ancestors' client areas), in surface coordinates.
RECT VisibleClientLocked(const Window* w);
void ResizeSurfaceLocked(Window* top);

// ---------------------------------------------------------------- painting (locked)
void InvalidateLocked(Window* w, const RECT* client, bool erase, bool children);
Window* NextToPaintLocked(Queue* q);
void PaintFrameLocked(Window* w);

// ---------------------------------------------------------------- controls
void RegisterSystemClassesLocked();
LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK UpDownProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TrackBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK DialogClassProc(HWND, UINT, WPARAM, LPARAM);

// Messages the host's input posts to a control: the user drags a track
// bar's thumb, spins an up-down or picks a list entry (wParam: the value).
constexpr UINT ZM_DRAGTO = 0x7F01;
constexpr UINT ZM_SPINTO = 0x7F02;
constexpr UINT ZM_PICK = 0x7F03;

// Sends WM_COMMAND with a notification code to the control's parent.
void NotifyParent(HWND control, UINT code);
// A control's id, parent and style, read under the lock.
struct Facts {
    bool Valid = false;
    HWND Parent = nullptr;
    UINT_PTR Id = 0;
    DWORD Style = 0;
    Builtin Kind = Builtin::None;
};
Facts FactsOf(HWND hwnd);

// Drawing the controls share: a repaint of the whole control, the brush
// (and DC colours) the parent picks with a WM_CTLCOLOR... message, solid
// fills and one-pixel frames.
void RedrawControl(HWND h, bool erase = true);
HBRUSH ParentBrush(HWND h, HDC dc, UINT ctlColorMessage);
void FillColour(HDC dc, LONG l, LONG t, LONG r, LONG b, COLORREF c);
void FrameColour(HDC dc, LONG l, LONG t, LONG r, LONG b, COLORREF c);

// The up-down whose buddy is this window and that spins with the arrow
// keys, or NULL.
HWND ArrowKeyUpDownOf(HWND buddy);

// ---------------------------------------------------------------- drawing helpers
// Fonts as the rasteriser uses them: a family fontconfig finds and a size
// in pixels per em.
struct FontSpec {
    std::string Family;
    double Pixels = 11;
    bool Bold = false;
    bool Underline = false;
};
FontSpec FontOf(HFONT font); // NULL: the default dialog font
struct Metrics {
    LONG Ascent = 0, Descent = 0, Height = 0, AveCharWidth = 0;
};
Metrics MetricsOf(const FontSpec& font);
LONG TextWidth(const FontSpec& font, const std::u16string& text);
// The dialog base units of a font (average width of the 52 letters, height).
void BaseUnitsOf(HFONT font, LONG* x, LONG* y);
HFONT DefaultGuiFont();
// System colours as COLORREF values.
COLORREF SysColour(int index);
// Draws the window's non-client part (frame, caption, border).
void PaintFrame(HWND hwnd);
// A DC over the whole window (frame included), for the frame painter.
HDC WindowDcLocked(Window* w);
HDC ClientDcLocked(Window* w, const RECT* clipClient);
void ReleaseDcLocked(HDC dc);
void DestroyWindowObjectsLocked(Window* w);

// ---------------------------------------------------------------- dialogs
LRESULT DialogDefault(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
// The size of a template handed over in memory, which it does not carry.
constexpr DWORD kSizeUnknown = 0xFFFFFFFF;
HWND CreateDialogInternal(HINSTANCE instance, LPCDLGTEMPLATEW tmpl, DWORD size, HWND owner,
                          DLGPROC proc, LPARAM param, bool modal);
INT_PTR RunModal(HWND dialog, HWND owner);
// The raw template bytes of a module's dialog resource, or NULL with the
// last error set.
const DLGTEMPLATE* FindTemplate(HINSTANCE instance, LPCWSTR name, DWORD* size);

// ---------------------------------------------------------------- other processes
// Publishes or withdraws a top-level window for FindWindowW elsewhere.
void PublishLocked(Window* w);
void WithdrawLocked(Window* w);
HWND FindRemote(LPCWSTR className, LPCWSTR title);
bool PostRemote(Window* proxy, UINT msg, WPARAM wParam, LPARAM lParam);

// ---------------------------------------------------------------- text helpers
std::u16string Lower(const std::u16string& s);
bool SameText(const std::u16string& a, const std::u16string& b); // case-insensitive
std::u16string FromWide(LPCWSTR s);

} // namespace zephra::user::detail
