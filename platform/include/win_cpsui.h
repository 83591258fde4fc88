// The common property sheet UI contract, as far as the interface module's
// entry points need it now: the PROPSHEETUI_INFO block the platform hands to
// the sheet entry points and the records a sheet keeps pointers to. The
// option items, pages and the callback protocol come with the window system.
#pragma once

#include "win_kernel.h"
#include "win_types.h"

typedef LONG_PTR(CALLBACK* PFNCOMPROPSHEET)(HANDLE hComPropSheet, UINT Function, LPARAM lParam1,
                                            LPARAM lParam2);

typedef struct _PROPSHEETUI_INFO {
    WORD cbSize;
    WORD Version;
    WORD Flags;
    WORD Reason;
    HANDLE hComPropSheet;
    PFNCOMPROPSHEET pfnComPropSheet;
    LPARAM lParamInit; // the DOCUMENTPROPERTYHEADER or DEVICEPROPERTYHEADER
    ULONG_PTR UserData;
    ULONG_PTR Result;
} PROPSHEETUI_INFO, *PPROPSHEETUI_INFO;
static_assert(sizeof(PROPSHEETUI_INFO) == 48);

// Declared with the window system; a sheet only owns pointers to them.
typedef struct _COMPROPSHEETUI COMPROPSHEETUI, *PCOMPROPSHEETUI;
typedef struct _OPTPARAM OPTPARAM, *POPTPARAM;

#define PROPSHEETUI_REASON_INIT 0
#define PROPSHEETUI_REASON_GET_INFO_HEADER 1
#define PROPSHEETUI_REASON_DESTROY 2
#define PROPSHEETUI_REASON_SET_RESULT 3

#define CPSUI_CANCEL 0
#define CPSUI_OK 1

#define CPSFUNC_ADD_PCOMPROPSHEETUIW 3
