// The About box and the Status Monitor dialog.
#include "ui/settings/about_box.h"

#include "ui/entry/sheet_data.h"
#include "ui/settings/dib.h"
#include "ui/settings/monitor_link.h"
#include "win_error.h"
#include "win_reg.h"
#include "win_spool.h"

#include <cstring>

namespace {

constexpr DWORD kAboutChars = 260; // the text, terminator included
// Both names begin with a backslash because DriverFile joins them to the directory without adding
// a separator.
constexpr WCHAR kConfigFile[] = u"\\PRNSETQ7.CFG";
constexpr WCHAR kPictureFile[] = u"\\2\\zephraq7.bmp";

// What an open About box keeps: its settings and the text's rectangle in
// the dialog's client coordinates.
struct AboutState {
    DialogSettings* Settings;
    RECT Text;
};

DWORD Length(const WCHAR* s) {
    DWORD n = 0;
    while (s[n] != 0) {
        ++n;
    }
    return n;
}

// The driver directory followed by name, in out (MAX_PATH characters);
// FALSE when the directory is unknown or the path would not fit.
BOOL DriverFile(const WCHAR* name, WCHAR out[MAX_PATH]) {
    DWORD needed = 0;
    if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(out),
                                    MAX_PATH * sizeof(WCHAR), &needed)) {
        return FALSE;
    }
    const DWORD dir = Length(out), add = Length(name);
    // The terminator needs a place too. With the 13 characters of kConfigFile, a directory of 246
    // gives 259 and fits; one of 247 gives 260 and is refused.
    if (dir + add >= MAX_PATH) {
        return FALSE;
    }
    std::memcpy(out + dir, name, (add + 1) * sizeof(WCHAR));
    return TRUE;
}

// Two characters backslash and n become one line feed.
void BreakLines(WCHAR* text) {
    // Rewrites the text in place: to never passes from, as each step writes one character and
    // reads one or two. A, backslash, n, B becomes A, line feed, B; a backslash before anything
    // else is kept.
    DWORD to = 0;
    for (DWORD from = 0; text[from] != 0; ++from) {
        if (text[from] == u'\\' && text[from + 1] == u'n') {
            text[to++] = u'\n';
            ++from;
        } else {
            text[to++] = text[from];
        }
    }
    text[to] = 0;
}

// The printer's "About" value; when it is missing, the configuration
// file's "Config" / "About", stored as the value when it is not empty.
void ReadAboutText(const DialogSettings* settings, WCHAR text[kAboutChars]) {
    WCHAR name[CCHDEVICENAME + 1];
    DialogPrinterName(settings, name);
    HANDLE printer = nullptr;
    // Leaving here does not touch text, so the caller has to pass it in already empty, as
    // AboutBoxProc does.
    if (name[0] == 0 || !OpenPrinterW(name, &printer, nullptr)) {
        return;
    }
    DWORD type = 0, needed = 0;
    if (GetPrinterDataW(printer, const_cast<LPWSTR>(u"About"), &type, reinterpret_cast<BYTE*>(text),
                        kAboutChars * sizeof(WCHAR), &needed) != ERROR_SUCCESS) {
        // Any failed read comes here, not only a missing value. Text is emptied first, so it stays
        // empty when no file path can be built.
        text[0] = 0;
        WCHAR file[MAX_PATH];
        if (DriverFile(kConfigFile, file)) {
            GetPrivateProfileStringW(u"Config", u"About", u"", text, kAboutChars, file);
            if (text[0] != 0) {
                // The size is in bytes and counts the terminator: 10 characters are stored as 22
                // bytes. The result is not checked, so the text is shown even if storing it fails.
                SetPrinterDataW(printer, const_cast<LPWSTR>(u"About"), REG_SZ,
                                reinterpret_cast<BYTE*>(text), (Length(text) + 1) * sizeof(WCHAR));
            }
        }
    }
    text[kAboutChars - 1] = 0; // a stored value of the full size has no terminator
    ClosePrinter(printer);
}

// Loads the picture anew at each paint and frees it before returning, so nothing is kept between
// paints. A missing file, size or frame control just leaves the picture out.
void PaintPicture(HWND hwnd) {
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint run even without a picture: they validate the update region, and
    // without that WM_PAINT would keep coming.
    HDC dc = BeginPaint(hwnd, &ps);
    WCHAR file[MAX_PATH];
    HGLOBAL picture = DriverFile(kPictureFile, file) ? LoadDibFile(file) : nullptr;
    if (picture != nullptr) {
        const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(picture));
        const LONG width = header ? header->biWidth : 0;
        const LONG height = header ? header->biHeight : 0;
        if (header != nullptr) {
            GlobalUnlock(picture);
        }
        HWND frame = GetDlgItem(hwnd, kAboutPicture);
        RECT r;
        if (width != 0 && height != 0 && frame != nullptr && GetClientRect(frame, &r)) {
            // GetClientRect answers in the frame's own coordinates; both corners are moved into
            // the dialog's, which dc draws in.
            MapWindowPoints(frame, hwnd, reinterpret_cast<POINT*>(&r), 2);
            SetStretchBltMode(dc, COLORONCOLOR);
            DrawDib(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, picture, 0, 0, width,
                    height, SRCCOPY);
        }
        GlobalFree(picture);
    }
    EndPaint(hwnd, &ps);
}

} // namespace

void DialogPrinterName(const DialogSettings* settings, WCHAR name[CCHDEVICENAME + 1]) {
    name[0] = 0;
    if (settings == nullptr || settings->Sheet == nullptr ||
        settings->Sheet->SheetDevmode == nullptr) {
        return;
    }
    // The device name may fill its array without a terminator, so the whole array is copied and
    // the extra place in name ends it.
    std::memcpy(name, settings->Sheet->SheetDevmode->dmDeviceName, CCHDEVICENAME * sizeof(WCHAR));
    name[CCHDEVICENAME] = 0;
}

ZEPHRA_EXPORT INT_PTR CALLBACK AboutBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG has stored the state and again after WM_DESTROY, so the cases that
    // use it test it first.
    auto* state = reinterpret_cast<AboutState*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        state = static_cast<AboutState*>(LocalAlloc(LPTR, sizeof(AboutState)));
        if (state == nullptr) {
            EndDialog(hwnd, 1);
            return TRUE;
        }
        state->Settings = reinterpret_cast<DialogSettings*>(lParam);
        WINDOWPLACEMENT place{};
        place.length = sizeof place;
        // For a child window this position is in the parent's client coordinates, as a mouse
        // message's point is, so the two compare directly. On failure Text stays all zero and no
        // click falls inside it.
        if (GetWindowPlacement(GetDlgItem(hwnd, kAboutText), &place)) {
            state->Text = place.rcNormalPosition;
        }
        SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
        WCHAR text[kAboutChars] = {};
        ReadAboutText(state->Settings, text);
        BreakLines(text);
        SetDlgItemTextW(hwnd, kAboutText, text);
        return TRUE;
    }
    case WM_LBUTTONDBLCLK: {
        const POINT p{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
        if (state != nullptr && PtInRect(&state->Text, p)) {
            ShowModuleMessage(state->Settings ? state->Settings->Instance : nullptr, hwnd,
                              kVersionString, kCaptionString, MB_ICONASTERISK);
        }
        return TRUE;
    }
    case WM_PAINT:
        PaintPicture(hwnd);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            EndDialog(hwnd, 1);
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        EndDialog(hwnd, 1);
        return TRUE;
    case WM_DESTROY:
        EndDialog(hwnd, 1);
        if (state != nullptr) {
            // Cleared before the block is freed, so a later message finds null rather than a stale
            // pointer.
            SetWindowLongPtrW(hwnd, DWLP_USER, 0);
            LocalFree(state);
        }
        return TRUE;
    default:
        return FALSE;
    }
}

ZEPHRA_EXPORT INT_PTR CALLBACK StatusmonitorBoxProc(HWND hwnd, UINT message, WPARAM wParam,
                                                    LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        // The settings pointer itself is kept, so there is nothing to free, but the settings must
        // outlive the dialog.
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        return TRUE;
    case WM_COMMAND: {
        // Escape and the close box send IDCANCEL with a zero high word, which equals BN_CLICKED,
        // so they pass this test.
        if (HIWORD(wParam) != BN_CLICKED) {
            return FALSE;
        }
        const auto* settings =
            reinterpret_cast<const DialogSettings*>(GetWindowLongPtrW(hwnd, DWLP_USER));
        WCHAR name[CCHDEVICENAME + 1];
        switch (LOWORD(wParam)) {
        case kShowMonitor:
        case kHideMonitor:
            // Whether the monitor heard is not shown: the dialog stays.
            DialogPrinterName(settings, name);
            NotifyStatusMonitor(name, LOWORD(wParam) == kShowMonitor ? kMonitorShow : kMonitorHide);
            return TRUE;
        case IDOK:
        case IDCANCEL: // the close box and Escape close it as Close does
            EndDialog(hwnd, 1);
            return TRUE;
        default:
            return FALSE;
        }
    }
    default:
        return FALSE;
    }
}
