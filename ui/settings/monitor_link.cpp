// The status monitor link, the help location and the message box routine
// of the settings user interface.
#include "ui/settings/monitor_link.h"

#include "win_error.h"
#include "win_kernel.h"
#include "win_reg.h"

#include <cstring>

namespace {

// The trailing backslash lets FindStatusMonitor append the printer name directly.
constexpr WCHAR kPrinterKeys[] = u"System\\CurrentControlSet\\control\\Print\\Printers\\";
constexpr DWORD kPortBytes = 519; // the most of the port name read

DWORD Length(const WCHAR* s) {
    DWORD n = 0;
    while (s[n] != 0) {
        ++n;
    }
    return n;
}

} // namespace

ZEPHRA_EXPORT HWND FindStatusMonitor(const WCHAR* printerName) {
    if (printerName == nullptr) {
        return nullptr;
    }
    // Length leaves out the terminator, hence the extra character. LPTR zero-fills the block, so
    // the two copies below need not write an ending zero.
    const DWORD keyChars = Length(kPrinterKeys) + Length(printerName) + 1;
    auto* key = static_cast<WCHAR*>(LocalAlloc(LPTR, keyChars * sizeof(WCHAR)));
    // One character more than is read, so that the name is always ended.
    auto* port = static_cast<WCHAR*>(LocalAlloc(LPTR, kPortBytes + 1 + sizeof(WCHAR)));
    // LocalFree accepts NULL, so both pointers can be freed whichever allocation failed.
    if (key == nullptr || port == nullptr) {
        LocalFree(key);
        LocalFree(port);
        return nullptr;
    }
    std::memcpy(key, kPrinterKeys, Length(kPrinterKeys) * sizeof(WCHAR));
    std::memcpy(key + Length(kPrinterKeys), printerName, Length(printerName) * sizeof(WCHAR));
    HKEY k = nullptr;
    // If the key does not open, port is still the zero-filled empty string, and the search below
    // runs as it does for an unreadable value.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &k) == ERROR_SUCCESS) {
        DWORD type = 0, size = kPortBytes;
        // A value longer than 519 bytes also fails here, and the buffer's contents are then
        // undefined, which is why the title is reset.
        if (RegQueryValueExW(k, u"Port", nullptr, &type, reinterpret_cast<BYTE*>(port), &size) !=
            ERROR_SUCCESS) {
            port[0] = 0; // unreadable: the empty title, which no monitor has
        }
        RegCloseKey(k);
    }
    HWND monitor = FindWindowW(kMonitorClass, port);
    LocalFree(key);
    LocalFree(port);
    return monitor;
}

ZEPHRA_EXPORT BOOL NotifyStatusMonitor(const WCHAR* printerName, WPARAM show) {
    HWND monitor = FindStatusMonitor(printerName);
    if (monitor == nullptr) {
        return 0;
    }
    // Windows returns the same number for the same string throughout the session, so sender and
    // monitor agree on the message without a shared constant.
    const UINT message = RegisterWindowMessageW(kMonitorMessage);
    if (message == 0) {
        return 0;
    }
    // The message is only queued. A nonzero result does not mean that the monitor has acted on it.
    return PostMessageW(monitor, message, show, 0);
}

ZEPHRA_EXPORT BOOL GetHelpFilePath(WCHAR* path) {
    const UINT n = GetWindowsDirectoryW(path, 256);
    // On success n is the length without the terminator; a buffer that is too small gives the size
    // needed instead. With "C:\WINDOWS" n is 10, and the name is copied from path[10], over the
    // old terminator.
    if (n == 0 || n >= 256) {
        path[0] = 0;
        return FALSE;
    }
    std::memcpy(path + n, kHelpFileName, (Length(kHelpFileName) + 1) * sizeof(WCHAR));
    return TRUE;
}

void OpenHelpContents(HWND dialog) {
    WCHAR path[kHelpPathChars];
    if (GetHelpFilePath(path)) {
        WinHelpW(GetParent(dialog), path, HELP_CONTENTS, 0);
    }
}

ZEPHRA_EXPORT int ShowModuleMessage(HINSTANCE instance, HWND owner, UINT textId, UINT captionId,
                                    UINT icon) {
    CHAR text[256];
    CHAR caption[256];
    LoadStringA(instance, textId, text, sizeof text);
    LoadStringA(instance, captionId, caption, sizeof caption);
    return MessageBoxA(owner, text, caption, MB_OK | icon);
}
