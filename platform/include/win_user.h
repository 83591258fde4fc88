// The user-mode window system as this system declares it, with the
// platform's names, signatures and values: windows and classes, messages
// and queues, dialogs built from templates, the standard controls, painting,
// message boxes, string, icon and dialog resources of a module, and the
// help hook. Declared by us; module code sees only this and win_gdi.h.
#pragma once

#include "win_gdi.h"
#include "win_kernel.h"
#include "win_types.h"

// Gives module code the window system as constants, records and C entry points. Handles are
// pointers to incomplete types that module code can pass around but not look into. A window class
// binds a name to a procedure; windows are created from it, messages reach the procedure through
// send, post and dispatch, and a dialog does the same from a template of items. Resource ids
// travel inside pointer parameters, and a message's arguments and result travel in pointer-sized
// integers, so many casts here are part of the contract. The numeric values and field orders are
// shared with separately built modules and must stay as they are.
typedef struct HMENU__* HMENU;
typedef struct HICON__* HICON;
// An alias of HICON and not a type of its own, so the compiler accepts an icon where a cursor is
// wanted and the other way round.
typedef HICON HCURSOR;
typedef struct HRSRC__* HRSRC;
typedef WORD ATOM;

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
// LRESULT and INT_PTR are both intptr_t, so this is the same type as WNDPROC and the compiler does
// not notice when one is passed for the other. The meaning differs: a dialog procedure answers
// TRUE or FALSE for handled or not, and gives a message's real result through DWLP_MSGRESULT.
typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);
// Returning FALSE ends the enumeration early, so a callback that wants to see the remaining
// windows must return TRUE.
typedef BOOL(CALLBACK* WNDENUMPROC)(HWND, LPARAM);
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

// ---------------------------------------------------------------- resources
// A module's resources are data compiled into the module from its resource
// scripts: an exported ZephraResources record (the name below) that the
// loader finds when it maps the module. Strings are a table of their own;
// every other resource is a typed block of bytes in the platform's layout
// (a dialog template, a packed bitmap, an icon image), found by type and id.
typedef struct _ZEPHRA_STRING_RESOURCE {
    UINT Id;
    // No length is kept beside the pointer, so the end of the text can only be found from the text
    // itself.
    const WCHAR* Text;
} ZEPHRA_STRING_RESOURCE;

// Type and Id together name a block, so a dialog and an icon may share an id.
typedef struct _ZEPHRA_RESOURCE {
    UINT Type; // RT_DIALOG, RT_BITMAP, RT_ICON
    UINT Id;
    const BYTE* Data;
    // Bytes in Data. A DLGTEMPLATE holds an item count but no total length, so this is the bound a
    // reader has when it walks the items.
    DWORD Size;
} ZEPHRA_RESOURCE;

// Each count belongs to the pointer after it. The record carries no size or version field, so a
// change to its fields or their order needs the loader and the modules rebuilt together.
typedef struct _ZEPHRA_RESOURCES {
    UINT StringCount;
    const ZEPHRA_STRING_RESOURCE* Strings;
    UINT ResourceCount;
    const ZEPHRA_RESOURCE* Resources;
} ZEPHRA_RESOURCES;

// Looked up as text, so it must match the exported variable's name letter for letter; C linkage,
// as ZEPHRA_EXPORT gives, keeps that name unmangled.
#define ZEPHRA_RESOURCES_EXPORT "ZephraResources"

// Packs an id into a pointer that must not be dereferenced. The WORD cast keeps 16 bits, so an id
// of 70000 silently becomes 4464 (70000 - 65536).
#define MAKEINTRESOURCEW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
// Gives the wide form whatever the call; an A function such as DialogBoxParamA needs
// MAKEINTRESOURCEA, because LPWSTR does not convert to LPCSTR.
#define MAKEINTRESOURCE MAKEINTRESOURCEW
// TRUE when nothing is set above the low 16 bits: 101 passes, a real address does not. NULL passes
// too, as id 0, so a caller that treats NULL specially must test for it first.
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)
#define MAKEINTATOM(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))

// Resource types (the numbers a resource block is filed under).
#define RT_CURSOR 1
// There is no BITMAPFILEHEADER in front, so the offset of the bits has to be worked out from the
// header's size and the length of the colour table.
#define RT_BITMAP 2 // a packed bitmap: BITMAPINFOHEADER, colour table, bits
#define RT_ICON 3   // an icon image, kept as a packed bitmap as RT_BITMAP
#define RT_MENU 4
#define RT_DIALOG 5 // a DLGTEMPLATE with its items
#define RT_STRING 6
#define RT_GROUP_ICON 14

// Copies string id of the module into the buffer (at most cchBufferMax - 1
// characters and a terminator) and returns the characters copied; 0 when
// the module has no such string. With cchBufferMax 0, LoadStringW stores a
// pointer to the read-only text in the buffer and returns its length.
extern "C" int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);
// The table holds 16-bit text, so this form has to convert it; the pointer shortcut for a buffer
// size of 0 is described for LoadStringW alone.
extern "C" int WINAPI LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);

// Typed resource blocks of a module. lpName and lpType are integer ids
// (MAKEINTRESOURCEW); names as text are not kept.
extern "C" HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType);
extern "C" HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo);
// Takes what LoadResource returned, not the HRSRC. HGLOBAL is void*, so passing the HRSRC compiles
// without a word. The pointer lacks const although the record's Data is const; treat the bytes as
// read-only and copy them before changing anything.
extern "C" LPVOID WINAPI LockResource(HGLOBAL hResData);
extern "C" DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo);

// ---------------------------------------------------------------- dialog templates
// The platform's in-memory dialog template: a DLGTEMPLATE followed by the
// menu, class and title (each a 0x0000 word, a 0xFFFF word and an ordinal,
// or a terminated UTF-16 text), the point size and face name when the style
// has DS_SETFONT, and then cdit items, each starting on a DWORD boundary: a
// DLGITEMTEMPLATE, its class (0xFFFF and a predefined class atom, or a
// text), its title (0xFFFF and a resource ordinal, or a text) and a word
// counting creation-data bytes that follow. All values little endian.
#pragma pack(push, 2)
typedef struct {
    // Packed to 2 bytes the record is 4 + 4 + 2 + 4 * 2 = 18 bytes. Natural alignment would round
    // it up to 20, and the menu word that follows in memory would then be read two bytes too late.
    DWORD style;
    DWORD dwExtendedStyle;
    WORD cdit;
    // Position and size are in dialog units, which depend on the dialog's font; MapDialogRect
    // turns such values into pixels.
    short x;
    short y;
    short cx;
    short cy;
} DLGTEMPLATE;
typedef struct {
    // The extra 18-byte record also ends off a DWORD boundary. After an item's creation data the
    // reader must round up before the next one: data ending at offset 50 puts the next item at 52.
    DWORD style;
    DWORD dwExtendedStyle;
    short x;
    short y;
    short cx;
    short cy;
    WORD id;
} DLGITEMTEMPLATE;
#pragma pack(pop)
static_assert(sizeof(DLGTEMPLATE) == 18 && sizeof(DLGITEMTEMPLATE) == 18);
// Points at the fixed head of a longer block. Copying sizeof(DLGTEMPLATE) bytes loses the menu,
// class, title, font and items behind it.
typedef const DLGTEMPLATE* LPCDLGTEMPLATEW;
typedef DLGTEMPLATE* LPDLGTEMPLATEW;

// Predefined class atoms of dialog items.
#define DLGITEM_BUTTON 0x0080
#define DLGITEM_EDIT 0x0081
#define DLGITEM_STATIC 0x0082
#define DLGITEM_LISTBOX 0x0083
#define DLGITEM_SCROLLBAR 0x0084
#define DLGITEM_COMBOBOX 0x0085

// ---------------------------------------------------------------- records
typedef struct tagMSG {
    // NULL for a message posted with PostThreadMessageW. DispatchMessageW has no window to give
    // such a message to, so the loop must handle it before dispatching.
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG, *PMSG, *LPMSG;

typedef struct tagPAINTSTRUCT {
    // The DC that BeginPaint also returns; it is good until EndPaint is called with this same
    // record, so the record must be kept between the two calls.
    HDC hdc;
    BOOL fErase; // TRUE when the background was not erased
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
} PAINTSTRUCT, *PPAINTSTRUCT, *LPPAINTSTRUCT;

typedef struct tagWNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    // May hold a system colour index plus one, cast to a brush, in place of a real one:
    // COLOR_BTNFACE is 15 and is written as 16. Without the added one, COLOR_SCROLLBAR (0) would
    // look like no brush.
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
} WNDCLASSW, *PWNDCLASSW, *LPWNDCLASSW;

typedef struct tagWNDCLASSEXW {
    // Set to sizeof(WNDCLASSEXW) before registering. The field pushes style from offset 0 to
    // offset 4, so a WNDCLASSW cannot be passed here by a cast.
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
    HICON hIconSm;
} WNDCLASSEXW, *PWNDCLASSEXW, *LPWNDCLASSEXW;

typedef struct tagCREATESTRUCTW {
    // The lpParam given to CreateWindowExW, which is how a window procedure receives its
    // per-window state during WM_NCCREATE and WM_CREATE.
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    // Height comes before width, and y before x below, the reverse of CreateWindowExW's arguments;
    // an initialiser written in the usual order swaps them without a diagnostic.
    int cy;
    int cx;
    int y;
    int x;
    // Signed here but a DWORD in CreateWindowExW: a style with WS_POPUP set reads as a negative
    // number, so test bits with a mask and not by comparing sizes.
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCTW, *LPCREATESTRUCTW;

typedef struct tagWINDOWPLACEMENT {
    // Set to sizeof(WINDOWPLACEMENT) before the call. That is 44: three UINTs (12), two points
    // (16) and a rectangle (16).
    UINT length;
    UINT flags;
    UINT showCmd;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition; // in the parent's client coordinates for a child
} WINDOWPLACEMENT, *PWINDOWPLACEMENT, *LPWINDOWPLACEMENT;
static_assert(sizeof(WINDOWPLACEMENT) == 44);

// The header every WM_NOTIFY carries.
typedef struct tagNMHDR {
    // WM_NOTIFY passes a pointer to this header in lParam, and larger notification records begin
    // with it. Check the sender and code here first, since they tell which larger record the
    // pointer may be cast to.
    HWND hwndFrom;
    UINT_PTR idFrom;
    // Unsigned, while many notification codes are defined as negative numbers: -200 arrives as
    // 0xFFFFFF38, so a code should be cast to UINT before comparing.
    UINT code;
} NMHDR, *LPNMHDR;

// ---------------------------------------------------------------- messages
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
// Taken by GetMessageW as the end of the loop, which then returns 0, so a window procedure should
// not expect to see it. PostQuitMessage asks for it.
#define WM_QUIT 0x0012
// A nonzero answer says the background is done; zero leaves it to the painter, who sees fErase set
// in the PAINTSTRUCT.
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_NEXTDLGCTL 0x0028
#define WM_DRAWITEM 0x002B
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_NOTIFY 0x004E
#define WM_HELP 0x0053
#define WM_NCCREATE 0x0081
// Comes after WM_DESTROY and after the child windows are gone, which makes it the place to release
// state the window procedure still needs until then.
#define WM_NCDESTROY 0x0082
#define WM_NCHITTEST 0x0084
#define WM_GETDLGCODE 0x0087
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
// lParam carries the dwInitParam of the creating call. Returning TRUE lets the dialog manager set
// the first focus; a procedure that has called SetFocus itself returns FALSE so its choice stays.
#define WM_INITDIALOG 0x0110
// For a control, wParam holds the id in the low word and the notification in the high word, and
// lParam the control's window. EN_CHANGE from control 1001 gives 0x030003E9: LOWORD is 1001,
// HIWORD is 0x0300. Notification numbers overlap between control kinds, so the id must be checked
// as well.
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_CTLCOLORMSGBOX 0x0132
// In this family wParam is the control's DC and the answer is a brush. A dialog procedure returns
// that brush directly, not through DWLP_MSGRESULT, and the brush must outlive the call.
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSCROLLBAR 0x0137
#define WM_CTLCOLORSTATIC 0x0138
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
// The wheel movement is a signed value in the high word of wParam, but HIWORD yields an unsigned
// WORD: 0xFF88 must be cast to SHORT to read as -120.
#define WM_MOUSEWHEEL 0x020A
// Numbers from here to 0x7FFF belong to the window class that defines them, so the same number
// means different things to different classes. WM_APP opens the application's range, which ends
// before the 0xC000 where registered messages begin.
#define WM_USER 0x0400
#define WM_APP 0x8000

// Dialog manager messages.
#define DM_GETDEFID (WM_USER + 0)
// Equals WM_USER + 1, a number that other classes may use for their own purposes, so it may be
// sent only to a window known to be a dialog.
#define DM_SETDEFID (WM_USER + 1)
// Found in the high word of DM_GETDEFID's answer, with the default button's id in the low word; an
// answer of 0 means there is no default button.
#define DC_HASDEFID 0x534B

#define SC_CLOSE 0xF060

#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002

#define HTERROR (-2)
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1

// Keys.
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_DELETE 0x2E
#define VK_F1 0x70

// WM_GETDLGCODE answers.
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
// The same bit as DLGC_WANTALLKEYS. A control sets it to keep a key, such as Enter, that the
// dialog manager would otherwise use itself.
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

// ---------------------------------------------------------------- styles
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
// WS_BORDER and WS_DLGFRAME together, so testing for a nonzero result also matches a window with
// just a border. Compare (style & WS_CAPTION) with WS_CAPTION.
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
// Shares its bit with WS_GROUP, as WS_MAXIMIZEBOX does with WS_TABSTOP. Which one is meant depends
// on the window: box buttons on a captioned window, keyboard navigation on a control in a dialog.
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_OVERLAPPEDWINDOW                                                                        \
    (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)

#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_NOPARENTNOTIFY 0x00000004L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_TRANSPARENT 0x00000020L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_CONTEXTHELP 0x00000400L
#define WS_EX_CONTROLPARENT 0x00010000L
#define WS_EX_STATICEDGE 0x00020000L

#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_3DLOOK 0x04L
#define DS_FIXEDSYS 0x08L
#define DS_NOFAILCREATE 0x10L
#define DS_LOCALEDIT 0x20L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_NOIDLEMSG 0x100L
#define DS_SETFOREGROUND 0x200L
#define DS_CONTROL 0x0400L
#define DS_CENTER 0x0800L
#define DS_CENTERMOUSE 0x1000L
#define DS_CONTEXTHELP 0x2000L
// Works out to 0x48 and includes DS_SETFONT, so a template with this style does carry the point
// size and face name, and a parser must step over them.
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_CLASSDC 0x0040
#define CS_PARENTDC 0x0080
#define CS_NOCLOSE 0x0200
#define CS_SAVEBITS 0x0800
#define CS_GLOBALCLASS 0x4000

// The lowest int, -2147483648, chosen from outside the range of useful coordinates so that it can
// stand for a request.
#define CW_USEDEFAULT ((int)0x80000000)

// The dialog class.
#define WC_DIALOG (MAKEINTATOM(0x8002))

// ---------------------------------------------------------------- buttons
#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
#define BS_CHECKBOX 0x00000002L
#define BS_AUTOCHECKBOX 0x00000003L
#define BS_RADIOBUTTON 0x00000004L
#define BS_3STATE 0x00000005L
#define BS_AUTO3STATE 0x00000006L
#define BS_GROUPBOX 0x00000007L
#define BS_USERBUTTON 0x00000008L
#define BS_AUTORADIOBUTTON 0x00000009L
#define BS_PUSHBOX 0x0000000AL
#define BS_OWNERDRAW 0x0000000BL
// The low four bits are a number and not flags: BS_GROUPBOX (7) contains the bit of
// BS_DEFPUSHBUTTON (1). Mask first, then compare for equality.
#define BS_TYPEMASK 0x0000000FL
#define BS_LEFTTEXT 0x00000020L
#define BS_TEXT 0x00000000L
#define BS_ICON 0x00000040L
#define BS_BITMAP 0x00000080L
#define BS_LEFT 0x00000100L
#define BS_RIGHT 0x00000200L
// Left and right together, as BS_VCENTER is top and bottom together; a test for BS_LEFT alone is
// also true for a centred button.
#define BS_CENTER 0x00000300L
#define BS_TOP 0x00000400L
#define BS_BOTTOM 0x00000800L
#define BS_VCENTER 0x00000C00L
#define BS_PUSHLIKE 0x00001000L
#define BS_MULTILINE 0x00002000L
#define BS_NOTIFY 0x00004000L
#define BS_FLAT 0x00008000L

#define BN_CLICKED 0
#define BN_PAINT 1
#define BN_HILITE 2
#define BN_UNHILITE 3
#define BN_DISABLE 4
#define BN_DOUBLECLICKED 5
#define BN_SETFOCUS 6
#define BN_KILLFOCUS 7

#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
// Adds the pushed and focus bits to the check state. A checked button with the focus gives 0x0009,
// so mask with 3 before comparing with a BST_ check value.
#define BM_GETSTATE 0x00F2
#define BM_SETSTATE 0x00F3
#define BM_SETSTYLE 0x00F4
#define BM_CLICK 0x00F5
#define BM_GETIMAGE 0x00F6
#define BM_SETIMAGE 0x00F7

#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
#define BST_INDETERMINATE 0x0002
#define BST_PUSHED 0x0004
#define BST_FOCUS 0x0008

// ---------------------------------------------------------------- statics
#define SS_LEFT 0x00000000L
#define SS_CENTER 0x00000001L
#define SS_RIGHT 0x00000002L
#define SS_ICON 0x00000003L
#define SS_BLACKRECT 0x00000004L
#define SS_GRAYRECT 0x00000005L
#define SS_WHITERECT 0x00000006L
#define SS_BLACKFRAME 0x00000007L
#define SS_GRAYFRAME 0x00000008L
#define SS_WHITEFRAME 0x00000009L
#define SS_USERITEM 0x0000000AL
#define SS_SIMPLE 0x0000000BL
#define SS_LEFTNOWORDWRAP 0x0000000CL
#define SS_OWNERDRAW 0x0000000DL
#define SS_BITMAP 0x0000000EL
#define SS_ETCHEDHORZ 0x00000010L
#define SS_ETCHEDVERT 0x00000011L
#define SS_ETCHEDFRAME 0x00000012L
// Five bits wide, unlike the button mask. Masking SS_ETCHEDHORZ (0x10) with 0x0F would give 0,
// which is SS_LEFT.
#define SS_TYPEMASK 0x0000001FL
#define SS_NOPREFIX 0x00000080L
// Without this style a static control keeps its STN_ clicks to itself and the parent gets no
// WM_COMMAND.
#define SS_NOTIFY 0x00000100L
#define SS_CENTERIMAGE 0x00000200L
#define SS_RIGHTJUST 0x00000400L
#define SS_REALSIZEIMAGE 0x00000800L
#define SS_SUNKEN 0x00001000L

#define STM_SETICON 0x0170
#define STM_GETICON 0x0171
#define STM_SETIMAGE 0x0172
#define STM_GETIMAGE 0x0173
#define STN_CLICKED 0
#define STN_DBLCLK 1
#define STN_ENABLE 2
#define STN_DISABLE 3

// Goes in wParam of STM_SETIMAGE and BM_SETIMAGE to say what kind of handle lParam is; the handle
// alone does not tell.
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1

// ---------------------------------------------------------------- edits
#define ES_LEFT 0x0000L
#define ES_CENTER 0x0001L
#define ES_RIGHT 0x0002L
#define ES_MULTILINE 0x0004L
#define ES_UPPERCASE 0x0008L
#define ES_LOWERCASE 0x0010L
#define ES_PASSWORD 0x0020L
#define ES_AUTOVSCROLL 0x0040L
#define ES_AUTOHSCROLL 0x0080L
#define ES_NOHIDESEL 0x0100L
#define ES_OEMCONVERT 0x0400L
#define ES_READONLY 0x0800L
#define ES_WANTRETURN 0x1000L
#define ES_NUMBER 0x2000L

#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
// Also arrives when a program sets the text of a single-line edit, so a handler that writes to the
// same edit needs a guard against calling itself again.
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define EN_ERRSPACE 0x0500
#define EN_MAXTEXT 0x0501

#define EM_GETSEL 0x00B0
#define EM_SETSEL 0x00B1
#define EM_GETMODIFY 0x00B8
#define EM_SETMODIFY 0x00B9
#define EM_REPLACESEL 0x00C2
#define EM_LIMITTEXT 0x00C5
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_SETREADONLY 0x00CF

// ---------------------------------------------------------------- list boxes
#define LBS_NOTIFY 0x0001L
#define LBS_SORT 0x0002L
#define LBS_NOREDRAW 0x0004L
#define LBS_MULTIPLESEL 0x0008L
#define LBS_HASSTRINGS 0x0040L
#define LBS_NOINTEGRALHEIGHT 0x0100L
// Includes LBS_SORT, so the index of an added string is its sorted place and can shift with later
// additions. Identify entries by item data and not by the order they were added.
#define LBS_STANDARD (LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER)

#define LB_OKAY 0
// Negative, so keep results in a signed type. An item whose data is -1 cannot be told from a
// failed LB_GETITEMDATA.
#define LB_ERR (-1)
#define LB_ERRSPACE (-2)

#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
#define LB_DELETESTRING 0x0182
#define LB_RESETCONTENT 0x0184
#define LB_SETSEL 0x0185
#define LB_SETCURSEL 0x0186
#define LB_GETSEL 0x0187
#define LB_GETCURSEL 0x0188
// The message has no room for a buffer size. Ask LB_GETTEXTLEN first and provide one character
// more for the terminator, or the copy runs past the buffer; CB_GETLBTEXT and CB_GETLBTEXTLEN pair
// the same way.
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_FINDSTRING 0x018F
#define LB_GETITEMDATA 0x0199
#define LB_SETITEMDATA 0x019A
// Compares whole strings, where LB_FINDSTRING accepts a prefix: searching for "10" with the latter
// can stop at "100".
#define LB_FINDSTRINGEXACT 0x01A2

#define LBN_ERRSPACE (-2)
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2
#define LBN_SELCANCEL 3
#define LBN_SETFOCUS 4
#define LBN_KILLFOCUS 5

// ---------------------------------------------------------------- combo boxes
#define CBS_SIMPLE 0x0001L
#define CBS_DROPDOWN 0x0002L
// The value 3 has both the simple and the dropdown bits set, so mask with 3 and compare for
// equality to tell the three kinds apart.
#define CBS_DROPDOWNLIST 0x0003L
#define CBS_AUTOHSCROLL 0x0040L
#define CBS_SORT 0x0100L
#define CBS_HASSTRINGS 0x0200L

#define CB_OKAY 0
#define CB_ERR (-1)
#define CB_ERRSPACE (-2)

#define CB_GETEDITSEL 0x0140
#define CB_LIMITTEXT 0x0141
#define CB_SETEDITSEL 0x0142
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
#define CB_FINDSTRING 0x014C
#define CB_SELECTSTRING 0x014D
// Does not send CBN_SELCHANGE, so dependent controls must be updated by the caller. An index of -1
// clears the selection and answers CB_ERR although it worked.
#define CB_SETCURSEL 0x014E
#define CB_SHOWDROPDOWN 0x014F
#define CB_GETITEMDATA 0x0150
#define CB_SETITEMDATA 0x0151
#define CB_FINDSTRINGEXACT 0x0158

#define CBN_ERRSPACE (-1)
#define CBN_SELCHANGE 1
#define CBN_DBLCLK 2
// One less than LBN_SETFOCUS, and CBN_ERRSPACE differs from LBN_ERRSPACE too; list box and combo
// box codes cannot be exchanged even though SELCHANGE is 1 in both.
#define CBN_SETFOCUS 3
#define CBN_KILLFOCUS 4
#define CBN_EDITCHANGE 5
#define CBN_EDITUPDATE 6
#define CBN_DROPDOWN 7
#define CBN_CLOSEUP 8
#define CBN_SELENDOK 9
#define CBN_SELENDCANCEL 10

// ---------------------------------------------------------------- scrolling
#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
#define SB_LINEUP 0
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
// For this code and SB_THUMBTRACK the position is in the high word of wParam, so it is cut to 16
// bits.
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8

// ---------------------------------------------------------------- window slots
#define GWL_WNDPROC (-4)
// Holds an address, so it needs the LongPtr calls; GetWindowLongW returns a 32-bit LONG and would
// cut a 64-bit pointer in half.
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWL_ID (-12)
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)
#define GWLP_USERDATA (-21)

// A dialog's own slots, byte offsets into its window extra bytes.
#define DWLP_MSGRESULT 0
// With 8-byte pointers the slots fall at 0, 8 and 16, so an offset written as a literal for 4-byte
// pointers would land in the wrong slot.
#define DWLP_DLGPROC (DWLP_MSGRESULT + sizeof(LRESULT))
#define DWLP_USER (DWLP_DLGPROC + sizeof(DLGPROC))
#define DWL_MSGRESULT DWLP_MSGRESULT
#define DWL_DLGPROC DWLP_DLGPROC
#define DWL_USER DWLP_USER
// The three slots end at 16 + 8 = 24, within these 30 bytes. A class of its own that uses
// DefDlgProcW must ask for at least this much in cbWndExtra and put its own data after it.
#define DLGWINDOWEXTRA 30

#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5
#define GW_ENABLEDPOPUP 6

#define GA_PARENT 1
#define GA_ROOT 2
#define GA_ROOTOWNER 3

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// The same value as NULL, so a NULL hWndInsertAfter means the top and not "leave the order alone";
// SWP_NOZORDER says that. The other special values are likewise numbers and not windows.
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)-1)
#define HWND_NOTOPMOST ((HWND)-2)
#define HWND_MESSAGE ((HWND)-3)

#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
// Needed after the frame styles are changed through GWL_STYLE, because the frame is not
// recalculated by the store itself.
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080

#define IDOK 1
// Also what the dialog manager sends for Escape, so a dialog without a Cancel button must still
// handle it in order to be closed from the keyboard.
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

// ---------------------------------------------------------------- message boxes
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_TYPEMASK 0x0000000FL
// The icon is a number within these bits: MB_ICONEXCLAMATION (0x30) contains both the hand and the
// question bits. A type of 0x34 splits into 0x30 for that icon and 4, MB_YESNO, under MB_TYPEMASK.
#define MB_ICONMASK 0x000000F0L
#define MB_DEFMASK 0x00000F00L

// ---------------------------------------------------------------- system colours and icons
#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_WINDOWTEXT 8
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_BTNSHADOW 16
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DHILIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22

#define IDI_APPLICATION MAKEINTRESOURCEW(32512)
#define IDI_HAND MAKEINTRESOURCEW(32513)
#define IDI_QUESTION MAKEINTRESOURCEW(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCEW(32515)
#define IDI_ASTERISK MAKEINTRESOURCEW(32516)
#define IDI_ERROR IDI_HAND
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_INFORMATION IDI_ASTERISK
// The same number as IDI_APPLICATION; whether it is a cursor or an icon depends on calling
// LoadCursorW or LoadIconW.
#define IDC_ARROW MAKEINTRESOURCEW(32512)

// ---------------------------------------------------------------- help
#define HELP_CONTEXT 0x0001L
#define HELP_QUIT 0x0002L
#define HELP_INDEX 0x0003L
#define HELP_CONTENTS 0x0003L
#define HELP_HELPONHELP 0x0004L
#define HELP_SETINDEX 0x0005L
#define HELP_SETCONTENTS 0x0005L
#define HELP_CONTEXTPOPUP 0x0008L
#define HELP_FINDER 0x000BL

// ---------------------------------------------------------------- classes and windows
extern "C" ATOM WINAPI RegisterClassW(const WNDCLASSW* lpWndClass);
extern "C" ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* lpWndClass);
// Destroy the class's windows first. A module that registers a class must remove it before it is
// unloaded, or the class keeps the address of a procedure that is no longer mapped.
extern "C" BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance);
extern "C" BOOL WINAPI GetClassInfoW(HINSTANCE hInstance, LPCWSTR lpClassName,
                                     LPWNDCLASSW lpWndClass);
extern "C" int WINAPI GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount);

// Runs the window procedure for WM_NCCREATE and WM_CREATE before it returns, so a variable meant
// to receive the handle is not yet set while those messages are handled; use the procedure's own
// hWnd there.
extern "C" HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName,
                                       DWORD dwStyle, int X, int Y, int nWidth, int nHeight,
                                       HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                                       LPVOID lpParam);
#define CreateWindowW(c, n, s, x, y, w, h, p, m, i, l)                                             \
    CreateWindowExW(0, c, n, s, x, y, w, h, p, m, i, l)
extern "C" BOOL WINAPI DestroyWindow(HWND hWnd);
extern "C" BOOL WINAPI IsWindow(HWND hWnd);
extern "C" BOOL WINAPI IsWindowVisible(HWND hWnd);
extern "C" BOOL WINAPI IsWindowEnabled(HWND hWnd);
extern "C" BOOL WINAPI IsChild(HWND hWndParent, HWND hWnd);
// Returns whether the window was disabled before, not whether the call worked; ShowWindow likewise
// reports the earlier visibility.
extern "C" BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable);
extern "C" BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow);
extern "C" BOOL WINAPI UpdateWindow(HWND hWnd);
extern "C" HWND WINAPI GetParent(HWND hWnd);
extern "C" HWND WINAPI GetAncestor(HWND hwnd, UINT gaFlags);
extern "C" HWND WINAPI GetWindow(HWND hWnd, UINT uCmd);
extern "C" BOOL WINAPI EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam);
extern "C" DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId);

extern "C" BOOL WINAPI SetWindowTextW(HWND hWnd, LPCWSTR lpString);
extern "C" BOOL WINAPI SetWindowTextA(HWND hWnd, LPCSTR lpString);
// The count includes the terminator, so a buffer for the whole text needs GetWindowTextLengthW
// plus one.
extern "C" int WINAPI GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount);
extern "C" int WINAPI GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount);
extern "C" int WINAPI GetWindowTextLengthW(HWND hWnd);

extern "C" LONG WINAPI GetWindowLongW(HWND hWnd, int nIndex);
extern "C" LONG WINAPI SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong);
extern "C" LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex);
// Returns the former value, which a subclassing caller must keep and hand to CallWindowProcW. As 0
// can be a former value too, clear the last error first to tell it from a failure.
extern "C" LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong);

// The window keeps the handle but does not own what it refers to; take it back with RemovePropW
// and release it before the window is gone.
extern "C" BOOL WINAPI SetPropW(HWND hWnd, LPCWSTR lpString, HANDLE hData);
extern "C" HANDLE WINAPI GetPropW(HWND hWnd, LPCWSTR lpString);
extern "C" HANDLE WINAPI RemovePropW(HWND hWnd, LPCWSTR lpString);

extern "C" BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect);
extern "C" BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect);
// A RECT can be passed as two points with cPoints 2. This is the usual step between GetWindowRect,
// which gives screen coordinates, and MoveWindow, which wants a child's position in its parent's
// client area.
extern "C" int WINAPI MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints);
extern "C" BOOL WINAPI ScreenToClient(HWND hWnd, LPPOINT lpPoint);
extern "C" BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint);
extern "C" BOOL WINAPI GetWindowPlacement(HWND hWnd, WINDOWPLACEMENT* lpwndpl);
// Takes a width and a height, not the right and bottom edges: a rectangle 100, 50, 180, 73 is
// moved with 80 and 23.
extern "C" BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint);
extern "C" BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy,
                                    UINT uFlags);
extern "C" HWND WINAPI ChildWindowFromPoint(HWND hWndParent, POINT Point);

extern "C" HWND WINAPI FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName);

// ---------------------------------------------------------------- rectangles
extern "C" BOOL WINAPI PtInRect(const RECT* lprc, POINT pt);
extern "C" BOOL WINAPI SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom);
extern "C" BOOL WINAPI SetRectEmpty(LPRECT lprc);
extern "C" BOOL WINAPI CopyRect(LPRECT lprcDst, const RECT* lprcSrc);
extern "C" BOOL WINAPI OffsetRect(LPRECT lprc, int dx, int dy);
// Moves each edge, so the size changes by twice the amount: dx of -3 makes a width of 80 into 74.
extern "C" BOOL WINAPI InflateRect(LPRECT lprc, int dx, int dy);
// Right and bottom edges lie outside a rectangle, so 0..10 and 10..20 only touch; the result is
// then empty and the call returns FALSE.
extern "C" BOOL WINAPI IntersectRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2);
extern "C" BOOL WINAPI UnionRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2);
extern "C" BOOL WINAPI IsRectEmpty(const RECT* lprc);
extern "C" BOOL WINAPI EqualRect(const RECT* lprc1, const RECT* lprc2);

// ---------------------------------------------------------------- messages and queues
// Each thread that creates a window has a queue. A message sent to a window
// of the calling thread is handled at once; one sent to a window of another
// thread waits in that thread's queue until its loop handles it, and the
// sender handles messages sent to itself while it waits.
extern "C" LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
extern "C" LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Returns before the message is handled, so lParam must not point at a local variable of the
// caller.
extern "C" BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
extern "C" BOOL WINAPI PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam);
extern "C" void WINAPI PostQuitMessage(int nExitCode);
// Despite the BOOL type the result can be -1 on an error, so a loop should test for greater than 0
// and not merely for nonzero.
extern "C" BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
extern "C" BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                                    UINT wRemoveMsg);
extern "C" BOOL WINAPI TranslateMessage(const MSG* lpMsg);
extern "C" LRESULT WINAPI DispatchMessageW(const MSG* lpMsg);
// TRUE means the message has been dealt with; passing it on to TranslateMessage and
// DispatchMessageW would handle it a second time.
extern "C" BOOL WINAPI IsDialogMessageW(HWND hDlg, LPMSG lpMsg);
extern "C" LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
extern "C" LRESULT WINAPI CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam,
                                          LPARAM lParam);
extern "C" BOOL WINAPI InSendMessage();
// The same number for the same name (case-insensitive) in every process of
// the installation, from 0xC000 to 0xFFFF; 0 on failure.
extern "C" UINT WINAPI RegisterWindowMessageW(LPCWSTR lpString);
// With a NULL window the id passed in does not name the timer; the returned value does, and
// KillTimer needs it.
extern "C" UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse,
                                    TIMERPROC lpTimerFunc);
extern "C" BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent);
extern "C" DWORD WINAPI GetMessageTime();
// Milliseconds in 32 bits, which wrap after about 49.7 days. Subtract as unsigned and compare the
// difference: from 0xFFFFFFF6 to 5 is 15, while comparing the two readings directly would put them
// in the wrong order.
extern "C" DWORD WINAPI GetTickCount();

// ---------------------------------------------------------------- focus and activation
extern "C" HWND WINAPI SetFocus(HWND hWnd);
extern "C" HWND WINAPI GetFocus();
extern "C" HWND WINAPI GetActiveWindow();
extern "C" HWND WINAPI SetActiveWindow(HWND hWnd);
extern "C" HWND WINAPI GetCapture();
extern "C" HWND WINAPI SetCapture(HWND hWnd);
extern "C" BOOL WINAPI ReleaseCapture();
extern "C" BOOL WINAPI MessageBeep(UINT uType);
// The state of a key as the messages this thread has taken from its queue
// left it: the high bit set while it is down.
extern "C" SHORT WINAPI GetKeyState(int nVirtKey);

// ---------------------------------------------------------------- dialogs
extern "C" INT_PTR WINAPI DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName,
                                          HWND hWndParent, DLGPROC lpDialogFunc,
                                          LPARAM dwInitParam);
extern "C" INT_PTR WINAPI DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName,
                                          HWND hWndParent, DLGPROC lpDialogFunc,
                                          LPARAM dwInitParam);
extern "C" INT_PTR WINAPI DialogBoxIndirectParamW(HINSTANCE hInstance,
                                                  LPCDLGTEMPLATEW hDialogTemplate, HWND hWndParent,
                                                  DLGPROC lpDialogFunc, LPARAM dwInitParam);
// Returns while the dialog is still open, unlike the DialogBox calls. The caller's loop must pass
// messages to IsDialogMessageW for Tab and Enter to work, and the dialog is ended with
// DestroyWindow, not EndDialog.
extern "C" HWND WINAPI CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName,
                                          HWND hWndParent, DLGPROC lpDialogFunc,
                                          LPARAM dwInitParam);
extern "C" HWND WINAPI CreateDialogIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW lpTemplate,
                                                  HWND hWndParent, DLGPROC lpDialogFunc,
                                                  LPARAM dwInitParam);
// Marks a modal dialog as finished; the dialog procedure goes on running after the call, and
// nResult becomes the DialogBox call's return value. Avoid -1, which those calls use for failure.
extern "C" BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult);
// Calls the dialog procedure itself, so calling it from there would recurse; a dialog procedure
// returns FALSE to get the default handling.
extern "C" LRESULT WINAPI DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam);
extern "C" HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem);
extern "C" int WINAPI GetDlgCtrlID(HWND hWnd);
extern "C" BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck);
extern "C" UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton);
extern "C" BOOL WINAPI CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton,
                                        int nIDCheckButton);
extern "C" BOOL WINAPI SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString);
extern "C" BOOL WINAPI SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString);
extern "C" UINT WINAPI GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax);
extern "C" UINT WINAPI GetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax);
extern "C" BOOL WINAPI SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned);
// A result of 0 is both a valid number and the answer for text that is not one; lpTranslated tells
// them apart.
extern "C" UINT WINAPI GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned);
extern "C" LRESULT WINAPI SendDlgItemMessageW(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam,
                                              LPARAM lParam);
// Dialog units of the dialog's template font to pixels.
extern "C" BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect);
extern "C" LONG WINAPI GetDialogBaseUnits();
extern "C" HWND WINAPI GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious);
extern "C" HWND WINAPI GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious);

// ---------------------------------------------------------------- message boxes
extern "C" int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);
extern "C" int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);

// ---------------------------------------------------------------- painting
extern "C" BOOL WINAPI InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);
extern "C" BOOL WINAPI ValidateRect(HWND hWnd, const RECT* lpRect);
extern "C" BOOL WINAPI GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL bErase);
extern "C" HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint);
// Must follow each BeginPaint, and belongs in WM_PAINT handling. BeginPaint is what marks the area
// as painted; a handler that skips it gets WM_PAINT again and again.
extern "C" BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);
extern "C" HDC WINAPI GetDC(HWND hWnd);
// Pairs with GetDC. A DC from BeginPaint goes back through EndPaint instead.
extern "C" int WINAPI ReleaseDC(HWND hWnd, HDC hDC);
extern "C" HWND WINAPI WindowFromDC(HDC hDC);
extern "C" int WINAPI FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
extern "C" int WINAPI FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
extern "C" DWORD WINAPI GetSysColor(int nIndex);
// The brush belongs to the system, so the caller does not delete it, which makes it convenient to
// return from a WM_CTLCOLOR message.
extern "C" HBRUSH WINAPI GetSysColorBrush(int nIndex);

#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_NOCLIP 0x00000100
// Measures without drawing and writes the needed size into the rectangle, so the first of two
// calls can size the area for the second.
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
// Draws text into the rectangle in the DC's font and text colour; a '&'
// marks the next character as a mnemonic (underlined) unless DT_NOPREFIX.
// Returns the height of the text drawn.
extern "C" int WINAPI DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format);

// ---------------------------------------------------------------- icons
// An icon of a module's resources (RT_ICON) or a system icon (IDI_*).
extern "C" HICON WINAPI LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName);
// Meant for icons the caller created; one obtained from LoadIconW is shared and is left alone.
extern "C" BOOL WINAPI DestroyIcon(HICON hIcon);
extern "C" BOOL WINAPI DrawIcon(HDC hDC, int X, int Y, HICON hIcon);
extern "C" HCURSOR WINAPI LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName);

// ---------------------------------------------------------------- help
// Shows a help file. The host decides how (a browser page, a viewer, a
// line on the terminal); without a host hook the call succeeds and
// records the request.
extern "C" BOOL WINAPI WinHelpW(HWND hWndMain, LPCWSTR lpszHelp, UINT uCommand, ULONG_PTR dwData);
