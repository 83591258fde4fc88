// The common property sheet UI contract: the PROPSHEETUI_INFO protocol
// between the library and a sheet function, the sheet, page and option
// tree records a caller hands to the library (COMPROPSHEETUI, DLGPAGE,
// OPTITEM, OPTTYPE, OPTPARAM, EXTPUSH), the tree callback's CPSUICBPARAM,
// the page information behind a page's description (PSPINFO), the
// property sheet page messages and notifications, and the library's own
// resource ids. Declared by us with the platform's names.
//
// Records that hold pointers follow our 64-bit declarations: their cbSize
// is their real sizeof, not the 32-bit sizes (64, 52, 20 bytes) a 32-bit
// caller would give. The library checks cbSize against these sizes.
#pragma once

#include "win_commctrl.h"
#include "win_kernel.h"
#include "win_types.h"
#include "win_user.h"

// ---------------------------------------------------------------- the sheet function protocol
typedef LONG_PTR(CALLBACK* PFNCOMPROPSHEET)(HANDLE hComPropSheet, UINT Function, LPARAM lParam1,
                                            LPARAM lParam2);

typedef struct _PROPSHEETUI_INFO {
    WORD cbSize;
    WORD Version;
    WORD Flags;
    WORD Reason;
    HANDLE hComPropSheet;
    PFNCOMPROPSHEET pfnComPropSheet;
    LPARAM lParamInit; // the lParam given to CommonPropertySheetUIW
    ULONG_PTR UserData;
    ULONG_PTR Result;
} PROPSHEETUI_INFO, *PPROPSHEETUI_INFO;
static_assert(sizeof(PROPSHEETUI_INFO) == 48);

#define PROPSHEETUI_INFO_VERSION 0x0100

// A sheet function: called once per reason; the answer is 1 (or a count)
// when handled, -1 (or any value below 1) when not.
typedef LONG(CALLBACK* PFNPROPSHEETUI)(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam);

#define PROPSHEETUI_REASON_INIT 0
#define PROPSHEETUI_REASON_GET_INFO_HEADER 1
#define PROPSHEETUI_REASON_DESTROY 2
#define PROPSHEETUI_REASON_SET_RESULT 3
#define PROPSHEETUI_REASON_GET_ICON 4
#define PROPSHEETUI_REASON_BEFORE_INIT 5

// lParam of GET_INFO_HEADER: what the frame shows around the pages.
typedef struct _PROPSHEETUI_INFO_HEADER {
    WORD cbSize;
    WORD Flags; // PSUIHDRF_*
    LPWSTR pTitle;
    HWND hWndParent;
    HINSTANCE hInst;
    __extension__ union {
        HICON hIcon;
        ULONG_PTR IconID;
    };
} PROPSHEETUI_INFO_HEADER, *PPROPSHEETUI_INFO_HEADER;
static_assert(sizeof(PROPSHEETUI_INFO_HEADER) == 40);

#define PSUIHDRF_OBSOLETE 0x0001
#define PSUIHDRF_NOAPPLYNOW 0x0002   // no Apply button
#define PSUIHDRF_PROPTITLE 0x0004    // "<title> Properties"
#define PSUIHDRF_USEHICON 0x0008     // hIcon is a handle, not an id
#define PSUIHDRF_DEFTITLE 0x0010     // "<title> Default"
#define PSUIHDRF_EXACT_PTITLE 0x0020 // the title as it stands

// lParam of SET_RESULT: the result a page (hSetResult) or the frame's
// closing reports to the sheet function that added it.
typedef struct _SETRESULT_INFO {
    WORD cbSize;
    WORD wReserved;
    HANDLE hSetResult;
    LRESULT Result;
} SETRESULT_INFO, *PSETRESULT_INFO;
static_assert(sizeof(SETRESULT_INFO) == 24);

#define CPSUI_CANCEL 0
#define CPSUI_OK 1
#define CPSUI_RESTARTWINDOWS 2
#define CPSUI_REBOOTSYSTEM 3

// Failures of CommonPropertySheetUIW and pfnComPropSheet.
#define ERR_CPSUI_GETLASTERROR (-1)
#define ERR_CPSUI_ALLOCMEM_FAILED (-2)
#define ERR_CPSUI_INVALID_PDATA (-3)
#define ERR_CPSUI_INVALID_LPARAM (-4)
#define ERR_CPSUI_NULL_HINST (-5)
#define ERR_CPSUI_NULL_CALLERNAME (-6)
#define ERR_CPSUI_NULL_OPTITEMNAME (-7)
#define ERR_CPSUI_NO_PROPSHEETPAGE (-8)
#define ERR_CPSUI_TOO_MANY_PROPSHEETPAGES (-9)
#define ERR_CPSUI_CREATEPROPPAGE_FAILED (-10)
#define ERR_CPSUI_MORE_THAN_ONE_TVPAGE (-11)
#define ERR_CPSUI_INVALID_DLGPAGEIDX (-16)
#define ERR_CPSUI_INVALID_TVOT_TYPE (-25)
#define ERR_CPSUI_INVALID_OPTITEM_CBSIZE (-34)
#define ERR_CPSUI_INVALID_OPTTYPE_CBSIZE (-35)
#define ERR_CPSUI_INVALID_OPTPARAM_CBSIZE (-37)
#define ERR_CPSUI_INVALID_DLGPAGE_CBSIZE (-38)
#define ERR_CPSUI_INVALID_PDLGPAGE (-39)
#define ERR_CPSUI_INVALID_ECB_CBSIZE (-44)
#define ERR_CPSUI_INVALID_PUSHBUTTON_TYPE (-45)
#define ERR_CPSUI_SUBITEM_DIFF_DLGPAGEIDX (-63)
#define ERR_CPSUI_INTERNAL_ERROR (-10000)

// pfnComPropSheet function codes.
#define CPSFUNC_ADD_HPROPSHEETPAGE 0
#define CPSFUNC_ADD_PROPSHEETPAGEW 1
#define CPSFUNC_ADD_PCOMPROPSHEETUIA 2
#define CPSFUNC_ADD_PCOMPROPSHEETUIW 3
#define CPSFUNC_ADD_PFNPROPSHEETUIA 4
#define CPSFUNC_ADD_PFNPROPSHEETUIW 5
#define CPSFUNC_DELETE_HCOMPROPSHEET 6
#define CPSFUNC_SET_HSTARTPAGE 7
#define CPSFUNC_GET_PAGECOUNT 8
#define CPSFUNC_SET_RESULT 9
#define CPSFUNC_GET_HPSUIPAGES 10
#define CPSFUNC_LOAD_CPSUI_STRINGA 11
#define CPSFUNC_LOAD_CPSUI_STRINGW 12
#define CPSFUNC_LOAD_CPSUI_ICON 13
#define CPSFUNC_GET_PFNPROPSHEETUI_ICON 14
#define CPSFUNC_ADD_PROPSHEETPAGEA 15
#define CPSFUNC_INSERT_PSUIPAGEA 16
#define CPSFUNC_INSERT_PSUIPAGEW 17
#define CPSFUNC_SET_PSUIPAGE_TITLEA 18
#define CPSFUNC_SET_PSUIPAGE_TITLEW 19
#define CPSFUNC_SET_PSUIPAGE_ICON 20
#define CPSFUNC_SET_DATABLOCK 21
#define CPSFUNC_QUERY_DATABLOCK 22
#define CPSFUNC_SET_DMPUB_HIDEBITS 23
#define CPSFUNC_IGNORE_CPSUI_PSN_APPLY 24
#define CPSFUNC_DO_APPLY_CPSUI 25
#define CPSFUNC_SET_FUSION_CONTEXT 26

// The library's entry: runs the sheet function through INIT, GET_INFO_HEADER,
// the frame, SET_RESULT and DESTROY. Returns CPSUI_OK when the frame was
// closed with OK, CPSUI_CANCEL when it was cancelled, an ERR_CPSUI_* value
// when it could not be shown; pResult (when given) receives the sheet
// function's Result.
extern "C" LONG WINAPI CommonPropertySheetUIW(HWND hWndOwner, PFNPROPSHEETUI pfnPropSheetUI,
                                              LPARAM lParam, LPDWORD pResult);
// A value kept for the caller on one of its page windows.
extern "C" ULONG_PTR WINAPI GetCPSUIUserData(HWND hDlg);
extern "C" BOOL WINAPI SetCPSUIUserData(HWND hDlg, ULONG_PTR CPSUIUserData);

// ---------------------------------------------------------------- option trees
typedef struct _OPTPARAM {
    WORD cbSize;
    BYTE Flags;   // OPTPF_*
    BYTE Style;   // PUSHBUTTON_TYPE_* for a push button
    LPWSTR pData; // entry text, or a string id of the caller below 0x10000
    ULONG_PTR IconID;
    LPARAM lParam; // a track bar's low end, a push button's callback
    ULONG_PTR dwReserved[2];
} OPTPARAM, *POPTPARAM;
static_assert(sizeof(OPTPARAM) == 48);

#define OPTPF_HIDE 0x01
#define OPTPF_DISABLED 0x02
#define OPTPF_ICONID_AS_HICON 0x04
#define OPTPF_OVERLAY_WARNING_ICON 0x08
#define OPTPF_OVERLAY_STOP_ICON 0x10
#define OPTPF_OVERLAY_NO_ICON 0x20
#define OPTPF_USE_HDLGTEMPLATE 0x40

typedef struct _OPTTYPE {
    WORD cbSize;
    BYTE Type;  // TVOT_*
    BYTE Flags; // OTS_*
    WORD Count; // entries of pOptParam
    WORD BegCtrlID;
    POPTPARAM pOptParam;
    WORD Style; // OTS_*
    WORD wReserved[3];
    ULONG_PTR dwReserved[3];
} OPTTYPE, *POPTTYPE;
static_assert(sizeof(OPTTYPE) == 48);

#define TVOT_2STATES 0
#define TVOT_3STATES 1
#define TVOT_UDARROW 2
#define TVOT_TRACKBAR 3
#define TVOT_SCROLLBAR 4
#define TVOT_LISTBOX 5
#define TVOT_COMBOBOX 6
#define TVOT_EDITBOX 7
#define TVOT_PUSHBUTTON 8
#define TVOT_CHKBOX 9
#define TVOT_NSTATES_EX 10

#define OPTTF_TYPE_DISABLED 0x01
#define OPTTF_NOSPACE_BEFORE_POSTFIX 0x02
#define OTS_LBCB_SORT 0x0001
#define OTS_LBCB_PROPPAGE_LBUSECB 0x0002
#define OTS_LBCB_PROPPAGE_CBUSELB 0x0004
#define OTS_LBCB_INCL_ITEM_NONE 0x0008
#define OTS_LBCB_NO_ICON16_IN_ITEM 0x0010 // list entries without small icons
#define OTS_PUSH_INCL_SETUP_TITLE 0x0020
#define OTS_PUSH_NO_DOT_DOT_DOT 0x0040
#define OTS_PUSH_ENABLE_ALWAYS 0x0080

#define PUSHBUTTON_TYPE_DLGPROC 0
#define PUSHBUTTON_TYPE_CALLBACK 1
#define PUSHBUTTON_TYPE_HTCLRADJ 2
#define PUSHBUTTON_TYPE_HTSETUP 3

typedef struct _CPSUICBPARAM CPSUICBPARAM, *PCPSUICBPARAM;
typedef LONG(CALLBACK* _CPSUICALLBACK)(PCPSUICBPARAM pCPSUICBParam);

// The extended push button of an item (OPTIF_EXT_IS_EXTPUSH).
typedef struct _EXTPUSH {
    WORD cbSize;
    WORD Flags; // EPF_*
    LPWSTR pTitle;
    __extension__ union {
        DLGPROC DlgProc;
        FARPROC pfnCallBack;
    };
    ULONG_PTR IconID;
    __extension__ union {
        WORD DlgTemplateID;
        HANDLE hDlgTemplate;
    };
    ULONG_PTR dwReserved[3];
} EXTPUSH, *PEXTPUSH;
static_assert(sizeof(EXTPUSH) == 64);

#define EPF_PUSH_TYPE_DLGPROC 0x0001
#define EPF_INCL_SETUP_TITLE 0x0002
#define EPF_NO_DOT_DOT_DOT 0x0004
#define EPF_ICONID_AS_HICON 0x0008
#define EPF_OVERLAY_WARNING_ICON 0x0010
#define EPF_OVERLAY_STOP_ICON 0x0020
#define EPF_OVERLAY_NO_ICON 0x0040
#define EPF_USE_HDLGTEMPLATE 0x0080

typedef struct _OPTITEM {
    WORD cbSize;
    BYTE Level; // 0 top; 1 inside the preceding header
    BYTE DlgPageIdx;
    DWORD Flags; // OPTIF_*
    ULONG_PTR UserData;
    LPWSTR pName; // caption, or a string id of the caller below 0x10000
    __extension__ union {
        LONG Sel; // value; the icon id of a header
        LPWSTR pSel;
    };
    __extension__ union {
        void* pExtChkBox;
        PEXTPUSH pExtPush;
    };
    POPTTYPE pOptType; // none for a header
    DWORD HelpIndex;
    BYTE DMPubID; // DMPUB_*
    BYTE UserItemID;
    WORD wReserved;
    void* pOIExt;
    ULONG_PTR dwReserved[3];
} OPTITEM, *POPTITEM;
static_assert(sizeof(OPTITEM) == 88);

#define OPTIF_COLLAPSE 0x00000001L
#define OPTIF_HIDE 0x00000002L
#define OPTIF_CALLBACK 0x00000004L
#define OPTIF_CHANGED 0x00000008L
#define OPTIF_CHANGEONCE 0x00000010L
#define OPTIF_DISABLED 0x00000020L
#define OPTIF_ECB_CHECKED 0x00000040L
#define OPTIF_EXT_HIDE 0x00000080L
#define OPTIF_EXT_DISABLED 0x00000100L
#define OPTIF_SEL_AS_HICON 0x00000200L
#define OPTIF_EXT_IS_EXTPUSH 0x00000400L
#define OPTIF_NO_GROUPBOX_NAME 0x00000800L
#define OPTIF_OVERLAY_WARNING_ICON 0x00001000L
#define OPTIF_OVERLAY_STOP_ICON 0x00002000L
#define OPTIF_OVERLAY_NO_ICON 0x00004000L
#define OPTIF_INITIAL_TVITEM 0x00008000L
#define OPTIF_HAS_POIEXT 0x00010000L

// Standard items a tree may mark (OPTITEM DMPubID).
#define DMPUB_NONE 0
#define DMPUB_ORIENTATION 1
#define DMPUB_SCALE 2
#define DMPUB_COPIES_COLLATE 3
#define DMPUB_DEFSOURCE 4
#define DMPUB_PRINTQUALITY 5
#define DMPUB_COLOR 6
#define DMPUB_DUPLEX 7
#define DMPUB_TTOPTION 8
#define DMPUB_FORMNAME 9
#define DMPUB_ICMMETHOD 10
#define DMPUB_ICMINTENT 11
#define DMPUB_MEDIATYPE 12
#define DMPUB_DITHERTYPE 13

// ---------------------------------------------------------------- the tree callback
struct _CPSUICBPARAM {
    WORD cbSize;
    WORD Reason; // CPSUICB_REASON_*
    HWND hDlg;   // owner for the dialogs the callback opens
    POPTITEM pOptItem;
    WORD cOptItem;
    WORD Flags;
    POPTITEM pCurItem; // the changed or pressed item, its new Sel in place
    __extension__ union {
        LONG OldSel;
        LPWSTR pOldSel;
    };
    ULONG_PTR UserData; // the COMPROPSHEETUI's UserData
    ULONG_PTR Result;
};
static_assert(sizeof(CPSUICBPARAM) == 64);

#define CPSUICB_REASON_SEL_CHANGED 0
#define CPSUICB_REASON_PUSHBUTTON 1
#define CPSUICB_REASON_ECB_CHANGED 2
#define CPSUICB_REASON_DLGPROC 3
#define CPSUICB_REASON_UNDO_CHANGES 4
#define CPSUICB_REASON_EXTPUSH 5
#define CPSUICB_REASON_APPLYNOW 6
#define CPSUICB_REASON_OPTITEM_SETFOCUS 7
#define CPSUICB_REASON_ITEMS_REVERTED 8
#define CPSUICB_REASON_ABOUT 9
#define CPSUICB_REASON_SETACTIVE 10
#define CPSUICB_REASON_KILLACTIVE 11

#define CPSUICB_ACTION_NONE 0
#define CPSUICB_ACTION_OPTIF_CHANGED 1 // redraw the items flagged OPTIF_CHANGED
#define CPSUICB_ACTION_REINIT_ITEMS 2  // re-read every item's value and flags
#define CPSUICB_ACTION_NO_APPLY_EXIT 3
#define CPSUICB_ACTION_ITEMS_APPLIED 4

// ---------------------------------------------------------------- sheets and pages
typedef struct _DLGPAGE {
    WORD cbSize;
    WORD Flags; // DPF_*
    DLGPROC DlgProc;
    LPWSTR pTabName; // tab text, or a string id of the caller
    ULONG_PTR IconID;
    __extension__ union {
        WORD DlgTemplateID; // from the COMPROPSHEETUI's hInstCaller
        HANDLE hDlgTemplate;
    };
} DLGPAGE, *PDLGPAGE;
static_assert(sizeof(DLGPAGE) == 40);

#define DPF_ICONID_AS_HICON 0x0001
#define DPF_USE_HDLGTEMPLATE 0x0002

// pDlgPage values that ask for the library's own tree pages.
#define CPSUI_PDLGPAGE_DOCPROP ((PDLGPAGE)(ULONG_PTR)1)
#define CPSUI_PDLGPAGE_ADVDOCPROP ((PDLGPAGE)(ULONG_PTR)2)
#define CPSUI_PDLGPAGE_PRINTERPROP ((PDLGPAGE)(ULONG_PTR)3)
#define CPSUI_PDLGPAGE_TREEVIEWONLY ((PDLGPAGE)(ULONG_PTR)4)

typedef struct _COMPROPSHEETUI {
    WORD cbSize;
    WORD Flags; // CPSUIF_*
    HINSTANCE hInstCaller;
    LPWSTR pCallerName; // text, or a string id of the caller
    ULONG_PTR UserData;
    LPWSTR pHelpFile;
    _CPSUICALLBACK pfnCallBack;
    POPTITEM pOptItem;
    PDLGPAGE pDlgPage;
    WORD cOptItem;
    WORD cDlgPage;
    ULONG_PTR IconID;
    LPWSTR pOptItemName; // text, or a string id of the caller
    WORD CallerVersion;
    WORD OptItemVersion;
    ULONG_PTR dwReserved[4];
} COMPROPSHEETUI, *PCOMPROPSHEETUI;
static_assert(sizeof(COMPROPSHEETUI) == 128);

#define CPSUIF_UPDATE_PERMISSION 0x0001
#define CPSUIF_ICONID_AS_HICON 0x0002
#define CPSUIF_ABOUT_CALLBACK 0x0004

// A text field below 0x10000 is a string id of the caller's module.
#define IS_CPSUI_STRING_ID(p) (((ULONG_PTR)(p)) < 0x10000)
#define CPSUI_STRING_ID(id) ((LPWSTR)(ULONG_PTR)(id))

// ---------------------------------------------------------------- property sheet pages
// What a page's dialog procedure gets as the second parameter of
// WM_INITDIALOG: the page description, with lParam the caller's UserData,
// and the library's PSPINFO right behind it (at the description + dwSize).
typedef struct _PROPSHEETPAGEW {
    DWORD dwSize;
    DWORD dwFlags;
    HINSTANCE hInstance;
    LPCWSTR pszTemplate; // a template id below 0x10000
    ULONG_PTR hIcon;
    LPCWSTR pszTitle;
    DLGPROC pfnDlgProc;
    LPARAM lParam;
    void* pfnCallback;
    UINT* pcRefParent;
} PROPSHEETPAGEW, *LPPROPSHEETPAGEW;
typedef const PROPSHEETPAGEW* LPCPROPSHEETPAGEW;

#define PSP_DEFAULT 0x0000
#define PSP_DLGINDIRECT 0x0001
#define PSP_USETITLE 0x0008

typedef struct _PSPINFO {
    WORD cbSize;
    WORD wReserved;
    HANDLE hComPropSheet; // the sheet handle for pfnComPropSheet
    HANDLE hCPSUIPage;    // this page, as CPSFUNC_SET_RESULT names it
    PFNCOMPROPSHEET pfnComPropSheet;
} PSPINFO, *PPSPINFO;
static_assert(sizeof(PSPINFO) == 32);

// The frame's buttons.
#define IDD_APPLYNOW 0x3021

// ---------------------------------------------------------------- the library's resources
#define IDI_CPSUI_NO 64003
#define IDI_CPSUI_YES 64004
#define IDI_CPSUI_COLOR 64040
#define IDI_CPSUI_ADVANCE 64058
#define IDI_CPSUI_PRINTER 64062
#define IDI_CPSUI_GENERIC_OPTION 64066

#define IDS_CPSUI_NO 64728
#define IDS_CPSUI_YES 64729
