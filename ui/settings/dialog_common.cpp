// Shared pieces of the settings dialogs (see dialog_common.h).
#include "ui/settings/dialog_common.h"

// Keeps one zero-filled block per dialog in its DWLP_USER slot from creation to release, and wraps
// control calls that take an id. When allocation fails the slot is left untouched.
void* CreateDialogState(HWND dialog, SIZE_T bytes) {
    void* state = LocalAlloc(LPTR, bytes);
    if (state != nullptr) {
        SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
    }
    return state;
}

void* FindDialogState(HWND dialog) {
    return reinterpret_cast<void*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

void ReleaseDialogState(HWND dialog) {
    void* state = FindDialogState(dialog);
    // Cleared before the block is freed, so a later lookup finds NULL and a second release frees
    // nothing.
    SetWindowLongPtrW(dialog, DWLP_USER, 0);
    if (state != nullptr) {
        LocalFree(state);
    }
}

void SetChecked(HWND dialog, int id, BOOL checked) {
    CheckDlgButton(dialog, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

BOOL IsChecked(HWND dialog, int id) {
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

void EnableControl(HWND dialog, int id, BOOL enabled) {
    EnableWindow(GetDlgItem(dialog, id), enabled ? TRUE : FALSE);
}

void SetFontOnChildren(HWND dialog, HFONT font) {
    if (font == nullptr) {
        return;
    }
    // Walks direct children only; controls inside a nested child dialog are not reached.
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
}
