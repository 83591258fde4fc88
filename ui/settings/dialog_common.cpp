// Shared pieces of the settings dialogs (see dialog_common.h).
#include "ui/settings/dialog_common.h"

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
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
}

// PENDING: the help location and the message box routine of the monitor
// link replace these two once they are in.
void ShowHelpContents(HWND dialog) {
    static const WCHAR kName[] = u"\\system32\\spool\\drivers\\w32x86\\2\\tovaq7.HLP";
    WCHAR path[256 + sizeof kName / sizeof kName[0]];
    UINT n = GetWindowsDirectoryW(path, 256);
    if (n == 0 || n >= 256) {
        return;
    }
    for (UINT i = 0; i < sizeof kName / sizeof kName[0]; ++i) {
        path[n + i] = kName[i];
    }
    WinHelpW(GetParent(dialog), path, HELP_CONTENTS, 0);
}

int ShowModuleMessage(HINSTANCE instance, HWND owner, UINT text, UINT caption, UINT icon) {
    char t[256];
    char c[256];
    LoadStringA(instance, text, t, 256);
    LoadStringA(instance, caption, c, 256);
    return MessageBoxA(owner, t, c, MB_OK | icon);
}
