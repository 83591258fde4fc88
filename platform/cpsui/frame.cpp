// The property sheet frame: a modal dialog (the library's template) with
// a tab per page (a radio button, checked for the page shown), OK, Cancel
// and Apply. Pages are created when the
// frame opens and live until it closes; only the chosen one is shown. OK
// and Apply ask the current page to let go (PSN_KILLACTIVE), then apply
// every page (PSN_APPLY to a dialog page, Apply to a tree page's
// callback); a page that refuses keeps the frame open.
#include "platform/cpsui/cpsui.h"
#include "platform/cpsui/sheet.h"

#include <algorithm>

namespace zephra::cpsui {

namespace {

// Runs the sheet's dialog from creation to close. InitFrame stores the Sheet in the window's
// DWLP_USER slot, and FrameProc reads it back for later messages and hands clicks to Command. A
// page switch goes through SelectPage, which lets the current page object before ShowPage moves
// sheet->Current, the index that the tabs and the leave check both rely on. ApplyPages serves OK
// and Apply alike. RunFrame blocks until the dialog ends, so the Sheet must outlive that call.
Sheet* FrameSheet(HWND frame) {
    return reinterpret_cast<Sheet*>(GetWindowLongPtrW(frame, DWLP_USER));
}

// The answer is what the page's dialog procedure left in DWLP_MSGRESULT. The structure lives on
// this stack frame, so a page may use it only until it returns.
LRESULT Notify(Sheet* sheet, Page* page, UINT code, LPARAM lParam) {
    PSHNOTIFY n{};
    n.hdr.hwndFrom = sheet->Frame;
    n.hdr.idFrom = 0;
    n.hdr.code = code;
    n.lParam = lParam;
    return SendMessageW(page->Window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

Page* CurrentPage(Sheet* sheet) {
    if (sheet->Current < 0 || sheet->Current >= static_cast<int>(sheet->Pages.size())) {
        return nullptr;
    }
    return sheet->Pages[static_cast<size_t>(sheet->Current)].get();
}

// The current page lets go: FALSE when it wants to stay.
bool LeaveCurrent(Sheet* sheet) {
    Page* page = CurrentPage(sheet);
    if (page == nullptr || page->Kind != PageKind::Dialog) {
        return true;
    }
    return Notify(sheet, page, PSN_KILLACTIVE, 0) == 0;
}

// The current page's tab checked, the others clear.
void CheckTab(Sheet* sheet) {
    for (size_t i = 0; i < sheet->Pages.size(); ++i) {
        CheckDlgButton(sheet->Frame, kFrameTabBase + static_cast<int>(i),
                       static_cast<int>(i) == sheet->Current ? BST_CHECKED : BST_UNCHECKED);
    }
}

// Does not ask the old page, which lets InitFrame use it for the first one. Current is set before
// CheckTab and PSN_SETACTIVE because both work from it.
void ShowPage(Sheet* sheet, int index) {
    for (size_t i = 0; i < sheet->Pages.size(); ++i) {
        ShowWindow(sheet->Pages[i]->Window, static_cast<int>(i) == index ? SW_SHOW : SW_HIDE);
    }
    sheet->Current = index;
    CheckTab(sheet);
    Page* page = CurrentPage(sheet);
    if (page != nullptr && page->Kind == PageKind::Dialog) {
        Notify(sheet, page, PSN_SETACTIVE, 0);
    }
}

bool SelectPage(Sheet* sheet, int index) {
    if (index < 0 || index >= static_cast<int>(sheet->Pages.size())) {
        return false;
    }
    // Keeps a click on the shown tab from sending its page PSN_KILLACTIVE and PSN_SETACTIVE again.
    if (index == sheet->Current) {
        return true;
    }
    if (!LeaveCurrent(sheet)) {
        CheckTab(sheet); // the page that is still current
        return false;
    }
    ShowPage(sheet, index);
    return true;
}

// OK or Apply: every page applies; FALSE when one of them refuses.
bool ApplyPages(Sheet* sheet, bool closing) {
    if (!LeaveCurrent(sheet)) {
        return false;
    }
    // A page may report its function's result while it applies, which sets ResultGiven. Clearing
    // the flags first keeps a result from an earlier Apply from standing in for this OK.
    for (const auto& function : sheet->Functions) {
        function->ResultGiven = false;
    }
    // Pages apply in tab order up to the first refusal, with no undo: if page 1 of 0, 1 and 2
    // refuses, page 0 has applied and page 2 is not asked.
    for (size_t i = 0; i < sheet->Pages.size(); ++i) {
        Page* page = sheet->Pages[i].get();
        if (page->Kind == PageKind::Tree) {
            if (!ApplyTreePage(page)) {
                return false;
            }
            continue;
        }
        const LRESULT answer = Notify(sheet, page, PSN_APPLY, closing ? TRUE : FALSE);
        if (answer == PSNRET_INVALID || answer == PSNRET_INVALID_NOCHANGEPAGE) {
            // PSNRET_INVALID brings the refusing page to the front, provided the current page lets
            // go; PSNRET_INVALID_NOCHANGEPAGE leaves the shown page alone. Other answers count as
            // accepted.
            if (answer == PSNRET_INVALID) {
                SelectPage(sheet, static_cast<int>(i));
            }
            return false;
        }
    }
    return true;
}

HWND CreatePageWindow(Page* page, HWND frame) {
    if (page->Kind == PageKind::Tree) {
        return CreateTreePage(page, frame);
    }
    // The dialog procedure gets this address as the lParam of WM_INITDIALOG. The description is
    // part of the Page object, so it stays valid as long as the window.
    return CreateDialogParamW(page->Header->hInstCaller, MAKEINTRESOURCEW(page->TemplateId), frame,
                              page->Procedure, reinterpret_cast<LPARAM>(&page->Description.Page));
}

RECT ScaledRect(HWND frame, int x, int y, int w, int h) {
    RECT r{x, y, x + w, y + h};
    MapDialogRect(frame, &r);
    return r;
}

// The tabs in a row at the top, the largest page below them, the buttons
// in a row below it from the right, the frame around all.
void Layout(Sheet* sheet) {
    HWND frame = sheet->Frame;
    LONG pageWidth = 0;
    LONG pageHeight = 0;
    for (const auto& page : sheet->Pages) {
        RECT r{};
        GetWindowRect(page->Window, &r);
        pageWidth = std::max(pageWidth, r.right - r.left);
        pageHeight = std::max(pageHeight, r.bottom - r.top);
    }
    const RECT unit = ScaledRect(frame, 0, 0, 4, 14); // margin, tab and button height
    const RECT tab = ScaledRect(frame, 0, 0, 90, 12);
    const RECT button = ScaledRect(frame, 0, 0, 50, 14);
    const LONG margin = unit.right;
    for (size_t i = 0; i < sheet->Pages.size(); ++i) {
        MoveWindow(GetDlgItem(frame, kFrameTabBase + static_cast<int>(i)),
                   margin + static_cast<LONG>(i) * (tab.right + margin), margin, tab.right,
                   tab.bottom, TRUE);
    }
    const LONG pageTop = margin + tab.bottom + margin;
    for (const auto& page : sheet->Pages) {
        SetWindowPos(page->Window, nullptr, margin, pageTop, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // With a margin of 6 pixels and tabs 135 wide, three pages need 3 * 141 + 6 = 429. A 400 pixel
    // page needs 412, so here the tabs decide the width.
    const LONG tabsWidth = static_cast<LONG>(sheet->Pages.size()) * (tab.right + margin) + margin;
    const LONG clientWidth = std::max(pageWidth + 2 * margin, tabsWidth);
    const LONG buttonsTop = pageTop + pageHeight + margin;
    const LONG buttonWidth = button.right;
    // At width 429, margin 6 and buttons 75 wide, Apply lands at x 348, Cancel at 267 and OK at
    // 186. A hidden Apply does not move x, so Cancel then takes 348.
    LONG x = clientWidth - margin - buttonWidth;
    const int order[] = {IDD_APPLYNOW, IDCANCEL, IDOK};
    for (int id : order) {
        HWND control = GetDlgItem(frame, id);
        if (id == IDD_APPLYNOW && !sheet->ShowApply) {
            ShowWindow(control, SW_HIDE);
            continue;
        }
        MoveWindow(control, x, buttonsTop, buttonWidth, unit.bottom, TRUE);
        x -= buttonWidth + margin;
    }
    const LONG clientHeight = buttonsTop + unit.bottom + margin;
    RECT outer{};
    RECT inner{};
    GetWindowRect(frame, &outer);
    GetClientRect(frame, &inner);
    // SetWindowPos takes the outer size, so the border and caption have to be added to the client
    // size worked out above.
    const LONG extraW = (outer.right - outer.left) - (inner.right - inner.left);
    const LONG extraH = (outer.bottom - outer.top) - (inner.bottom - inner.top);
    SetWindowPos(frame, nullptr, 0, 0, clientWidth + extraW, clientHeight + extraH,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The tab's text: the page's title, else its template's caption.
std::u16string TabText(const Page* page) {
    if (!page->Title.empty()) {
        return page->Title;
    }
    WCHAR caption[256] = {};
    GetWindowTextW(page->Window, caption, 256);
    return caption;
}

INT_PTR InitFrame(HWND frame, Sheet* sheet) {
    sheet->Frame = frame;
    // Stored before the pages are created: a page may send PSM_CHANGED from its own WM_INITDIALOG,
    // and FrameProc ignores messages while this slot is null.
    SetWindowLongPtrW(frame, DWLP_USER, reinterpret_cast<LONG_PTR>(sheet));
    SetWindowTextW(frame, sheet->Title.c_str());
    MarkFrame(frame);
    for (const auto& page : sheet->Pages) {
        page->Window = CreatePageWindow(page.get(), frame);
        if (page->Window == nullptr) {
            EndDialog(frame, ERR_CPSUI_CREATEPROPPAGE_FAILED);
            return TRUE;
        }
    }
    // Tab ids run from 0x3100 to 0x313F, hence the limit of 64, tested before the first tab is
    // made.
    if (sheet->Pages.size() > kFrameMaxPages) {
        EndDialog(frame, ERR_CPSUI_TOO_MANY_PROPSHEETPAGES);
        return TRUE;
    }
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(frame, WM_GETFONT, 0, 0));
    for (size_t i = 0; i < sheet->Pages.size(); ++i) {
        const std::u16string text = TabText(sheet->Pages[i].get());
        // A BS_RADIOBUTTON does not check itself when clicked. The click reaches Command as the
        // tab's id and CheckTab sets the mark, so after a refused switch the old tab stays
        // checked.
        HWND tab = CreateWindowExW(
            0, WC_BUTTONW, text.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_RADIOBUTTON, 0, 0,
            10, 10, frame, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kFrameTabBase + i)),
            LibraryInstance(), nullptr);
        SendMessageW(tab, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    Layout(sheet);
    // Comes after page creation and before the first activation: a PSM_CHANGED sent while a page
    // was being created has no lasting effect, while one sent from PSN_SETACTIVE enables the
    // button.
    EnableWindow(GetDlgItem(frame, IDD_APPLYNOW), FALSE);
    ShowPage(sheet, 0);
    return TRUE;
}

INT_PTR Command(HWND frame, Sheet* sheet, int id) {
    switch (id) {
    case IDOK:
        if (ApplyPages(sheet, true)) {
            EndDialog(frame, CPSUI_OK);
        }
        return TRUE;
    case IDCANCEL:
        // No PSN_KILLACTIVE is sent here, so a page cannot hold the frame open against Cancel.
        for (const auto& page : sheet->Pages) {
            if (page->Kind == PageKind::Dialog) {
                Notify(sheet, page.get(), PSN_RESET, 0);
            }
        }
        EndDialog(frame, CPSUI_CANCEL);
        return TRUE;
    case IDD_APPLYNOW:
        if (sheet->ShowApply && ApplyPages(sheet, false)) {
            EnableWindow(GetDlgItem(frame, IDD_APPLYNOW), FALSE);
        }
        return TRUE;
    default:
        if (id >= kFrameTabBase && id < kFrameTabBase + static_cast<int>(sheet->Pages.size())) {
            SelectPage(sheet, id - kFrameTabBase);
            return TRUE;
        }
        return FALSE;
    }
}

INT_PTR CALLBACK FrameProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        return InitFrame(frame, reinterpret_cast<Sheet*>(lParam));
    }
    Sheet* sheet = FrameSheet(frame);
    if (sheet == nullptr) {
        return FALSE;
    }
    switch (message) {
    case WM_COMMAND:
        return Command(frame, sheet, LOWORD(wParam));
    case WM_CLOSE:
        return Command(frame, sheet, IDCANCEL);
    case PSM_CHANGED:
        if (sheet->ShowApply) {
            EnableWindow(GetDlgItem(frame, IDD_APPLYNOW), TRUE);
        }
        return TRUE;
    case PSM_UNCHANGED:
        EnableWindow(GetDlgItem(frame, IDD_APPLYNOW), FALSE);
        return TRUE;
    case PSM_SETCURSEL:
        // The dialog procedure's return value only says that the message was handled; the sender
        // gets its answer from DWLP_MSGRESULT.
        SetWindowLongPtrW(frame, DWLP_MSGRESULT, SelectPage(sheet, static_cast<int>(wParam)));
        return TRUE;
    case WM_DESTROY:
        UnmarkFrame(frame);
        sheet->Frame = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace

LONG RunFrame(Sheet* sheet) {
    const INT_PTR result =
        DialogBoxParamW(LibraryInstance(), MAKEINTRESOURCEW(kFrameTemplate), sheet->Owner,
                        FrameProc, reinterpret_cast<LPARAM>(sheet));
    // The page windows went with the frame, but the Page objects live on until the sheet functions
    // have been told DESTROY. Clearing the handles keeps them from naming dead windows.
    for (const auto& page : sheet->Pages) {
        page->Window = nullptr;
    }
    if (result == CPSUI_OK || result == CPSUI_CANCEL) {
        return static_cast<LONG>(result);
    }
    // Negative codes pass through, among them the -1 DialogBoxParamW gives when it cannot create
    // the dialog. Other unexpected values become the internal error.
    return result < 0 ? static_cast<LONG>(result) : ERR_CPSUI_INTERNAL_ERROR;
}

} // namespace zephra::cpsui
