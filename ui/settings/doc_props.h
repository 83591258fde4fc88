// The Document Settings page: the single page of the document property
// sheet, on template 131.
#pragma once

#include "win_cpsui.h"
#include "win_types.h"
#include "win_user.h"

constexpr WORD kDocumentSettingsTemplate = 131;

// Its dialog procedure; the page description at WM_INITDIALOG carries the
// sheet's SheetData as its lParam and the library's PSPINFO behind it.
ZEPHRA_EXPORT INT_PTR CALLBACK DocPropsProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
