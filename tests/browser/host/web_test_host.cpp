// A host for the browser tests of the front itself: a dialog with one
// control of every kind, a painted area whose colour follows the track
// bar, and a nested modal dialog, shown through the web front. On OK it
// prints the controls' final state, so the test can check that what the
// browser did reached the window system.
#include "platform/kernel/kernel.h"
#include "platform/user/web/session.h"

#include "win_commctrl.h"
#include "win_gdi.h"
#include "win_user.h"

#include <cstdio>
#include <iostream>

// Shows a modal dialog through the web front and reports on standard output what reached its
// controls. main registers the linked resources first, because both dialogs load their templates
// through the resulting instance, then hands RunInBrowser a callback that opens the main dialog.
// ControlsProc fills the controls, repaints the swatch as the track bar moves, and can open a
// nested dialog on top. OK prints the state line before the dialog ends, and the exit code tells
// OK from other outcomes.
extern "C" const ZEPHRA_RESOURCES ZephraResources;

namespace {

HINSTANCE g_instance = nullptr;

// Ends with the pressed button's identifier, which DialogBoxParamW returns to ControlsProc: 1 for
// IDOK, 2 for IDCANCEL.
INT_PTR CALLBACK NestedProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        return TRUE;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

// Reads the live controls, so it has to run before the dialog is destroyed. A list or combo
// without a selection prints -1, and an edit field that holds no number prints 0.
void PrintState(HWND dialog) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "state landscape=%u portrait=%u overcoat=%u left=%u updown=%d slider=%d "
                  "list=%d combo=%d",
                  IsDlgButtonChecked(dialog, 1000), IsDlgButtonChecked(dialog, 1001),
                  IsDlgButtonChecked(dialog, 1002), GetDlgItemInt(dialog, 1043, nullptr, FALSE),
                  static_cast<int>(SendDlgItemMessageW(dialog, 1050, UDM_GETPOS32, 0, 0)),
                  static_cast<int>(SendDlgItemMessageW(dialog, 1101, TBM_GETPOS, 0, 0)),
                  static_cast<int>(SendDlgItemMessageW(dialog, 1110, LB_GETCURSEL, 0, 0)),
                  static_cast<int>(SendDlgItemMessageW(dialog, 1111, CB_GETCURSEL, 0, 0)));
    std::cout << line << std::endl;
}

void PaintSwatch(HWND dialog) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(dialog, &ps);
    RECT frame;
    GetWindowRect(GetDlgItem(dialog, 1117), &frame);
    // A RECT is passed as two points to turn screen coordinates into the client coordinates that
    // FillRect needs.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&frame), 2);
    int position = static_cast<int>(SendDlgItemMessageW(dialog, 1101, TBM_GETPOS, 0, 0));
    // Maps 0..100 to 0..255 in integer arithmetic: position 50 gives red 127 and blue 128.
    BYTE red = static_cast<BYTE>(position * 255 / 100);
    HBRUSH brush = CreateSolidBrush(RGB(red, 0, 255 - red));
    RECT inside{frame.left + 1, frame.top + 1, frame.right - 1, frame.bottom - 1};
    FillRect(dc, &inside, brush);
    DeleteObject(brush);
    EndPaint(dialog, &ps);
}

INT_PTR CALLBACK ControlsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        CheckRadioButton(dialog, 1000, 1001, 1000);
        // The range is set before the position, since a position is held to the range in force.
        SendDlgItemMessageW(dialog, 1050, UDM_SETRANGE32, 0, 641);
        SendDlgItemMessageW(dialog, 1050, UDM_SETPOS32, 0, 100);
        SendDlgItemMessageW(dialog, 1101, TBM_SETRANGE, TRUE, MAKELONG(0, 100));
        SendDlgItemMessageW(dialog, 1101, TBM_SETPOS, TRUE, 50);
        for (const char16_t* text : {u"Hopper", u"Hand Feed", u"Both"}) {
            SendDlgItemMessageW(dialog, 1110, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
            SendDlgItemMessageW(dialog, 1111, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        }
        // Only the combo gets a starting selection; the list reports -1 until an entry is chosen.
        SendDlgItemMessageW(dialog, 1111, CB_SETCURSEL, 0, 0);
        return TRUE;
    }
    case WM_HSCROLL:
        // No erase is needed, as the swatch is painted over in full.
        InvalidateRect(dialog, nullptr, FALSE);
        return TRUE;
    case WM_PAINT:
        PaintSwatch(dialog);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            PrintState(dialog);
            EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 2);
            return TRUE;
        case 1300:
            // Blocks here until the nested dialog closes, while the outer one stays open.
            std::cout << "nested "
                      << DialogBoxParamW(g_instance, MAKEINTRESOURCEW(101), dialog, NestedProc, 0)
                      << std::endl;
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

} // namespace

int main() {
    g_instance = zephra::kernel::RegisterLinkedModule(&ZephraResources);
    if (g_instance == nullptr) {
        std::cerr << "web_test_host: cannot register the test resources\n";
        return 2;
    }
    zephra::user::web::SessionOptions options;
    int result = zephra::user::web::RunInBrowser(
        [] {
            return static_cast<int>(
                DialogBoxParamW(g_instance, MAKEINTRESOURCEW(100), nullptr, ControlsProc, 0));
        },
        options, std::cout, std::cerr);
    std::cout << "result " << result << std::endl;
    // 1 is the value the OK branch gives EndDialog; cancelling gives 2 and so exit code 1.
    return result == 1 ? 0 : 1;
}
