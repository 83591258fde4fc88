// The platform's common dialog library ("COMDLG32.DLL") as far as the
// interface module binds it at run time: the colour chooser ChooseColorA
// and its CHOOSECOLORA block. Declared by us with the platform's names.
//
// CHOOSECOLORA holds pointers, so it follows our 64-bit declaration: 72
// bytes here where the 32-bit platform has 36. lStructSize must be its
// real sizeof.
#pragma once

#include "win_kernel.h"
#include "win_types.h"

typedef DWORD COLORREF;
typedef UINT_PTR(CALLBACK* LPCCHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagCHOOSECOLORA {
    DWORD lStructSize;
    HWND hwndOwner;
    HWND hInstance;         // a module instance when a template is named; else unused
    COLORREF rgbResult;     // in: the first colour with CC_RGBINIT; out: the chosen colour
    COLORREF* lpCustColors; // sixteen colours, read and kept by the chooser
    DWORD Flags;
    LPARAM lCustData;
    LPCCHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
} CHOOSECOLORA, *LPCHOOSECOLORA;
static_assert(sizeof(void*) != 8 || sizeof(CHOOSECOLORA) == 72);
static_assert(sizeof(void*) != 4 || sizeof(CHOOSECOLORA) == 36);

// Flags.
#define CC_RGBINIT 0x00000001
#define CC_FULLOPEN 0x00000002
#define CC_PREVENTFULLOPEN 0x00000004
#define CC_SHOWHELP 0x00000008
#define CC_ENABLEHOOK 0x00000010
#define CC_ENABLETEMPLATE 0x00000020
#define CC_ENABLETEMPLATEHANDLE 0x00000040
#define CC_SOLIDCOLOR 0x00000080
#define CC_ANYCOLOR 0x00000100

// What CommDlgExtendedError reports after a chooser returned FALSE: 0 when
// the user cancelled, else why the block was refused.
#define CDERR_STRUCTSIZE 0x0001
#define CDERR_INITIALIZATION 0x0002
#define CDERR_NOTEMPLATE 0x0003
#define CDERR_NOHOOK 0x000B

// Shows the modal colour chooser over hwndOwner. TRUE when the user chose
// a colour with OK (rgbResult holds it); FALSE for Cancel or a refused
// block. Custom colours the user adds are written into lpCustColors.
extern "C" BOOL WINAPI ChooseColorA(LPCHOOSECOLORA lpcc);
typedef BOOL(WINAPI* LPCHOOSECOLORA_FUNCTION)(LPCHOOSECOLORA lpcc);
extern "C" DWORD WINAPI CommDlgExtendedError();
