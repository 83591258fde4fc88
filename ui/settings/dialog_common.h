// Small pieces every settings dialog uses: the dialog's own state record
// (one local block per open dialog window, in its DWLP_USER slot, so that
// dialogs of different sheets never share saved state), check boxes and
// enabled states by control id, and the sheet's font on every child.
#pragma once

#include "win_kernel.h"
#include "win_types.h"
#include "win_user.h"

// Allocates the zero-filled state record of an opening dialog and keeps it
// on the window; NULL when memory is short.
void* CreateDialogState(HWND dialog, SIZE_T bytes);
template <typename T> T* CreateDialogState(HWND dialog) {
    return static_cast<T*>(CreateDialogState(dialog, sizeof(T)));
}
// The record, or NULL before initialisation and after destruction.
void* FindDialogState(HWND dialog);
template <typename T> T* DialogState(HWND dialog) {
    return static_cast<T*>(FindDialogState(dialog));
}
// Frees the record and clears the slot.
void ReleaseDialogState(HWND dialog);

void SetChecked(HWND dialog, int id, BOOL checked);
BOOL IsChecked(HWND dialog, int id);
void EnableControl(HWND dialog, int id, BOOL enabled);

// WM_SETFONT with the font on every child window; nothing without a font
// (the template's own font stays).
void SetFontOnChildren(HWND dialog, HFONT font);

// The notification code and the control id of a WM_COMMAND.
inline WORD CommandCode(WPARAM wParam) {
    return HIWORD(wParam);
}
inline WORD CommandId(WPARAM wParam) {
    return LOWORD(wParam);
}
