// The property sheet frame: a modal dialog (the library's template) with
// the pages as tabs, OK, Cancel and Apply. Pages are created when the
// frame opens and live until it closes; only the chosen one is shown. OK
// and Apply ask the current page to let go (PSN_KILLACTIVE), then apply
// every page (PSN_APPLY to a dialog page, Apply to a tree page's
// callback); a page that refuses keeps the frame open.
#include "platform/cpsui/cpsui.h"
#include "platform/cpsui/sheet.h"

#include <algorithm>

namespace zephra::cpsui {

namespace {

constexpr int kTabControl = 0x3020;

Sheet* FrameSheet(HWND frame) {
    return reinterpret_cast<Sheet*>(GetWindowLongPtrW(frame, DWLP_USER));
}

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

void ShowPage(Sheet* sheet, int index) {
    for (size_t i = 0; i < sheet->Pages.size(); ++i) {
        ShowWindow(sheet->Pages[i]->Window, static_cast<int>(i) == index ? SW_SHOW : SW_HIDE);
    }
    sheet->Current = index;
    SendDlgItemMessageW(sheet->Frame, kTabControl, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    Page* page = CurrentPage(sheet);
    if (page != nullptr && page->Kind == PageKind::Dialog) {
        Notify(sheet, page, PSN_SETACTIVE, 0);
    }
}

bool SelectPage(Sheet* sheet, int index) {
    if (index < 0 || index >= static_cast<int>(sheet->Pages.size())) {
        return false;
    }
    if (index == sheet->Current) {
        return true;
    }
    if (!LeaveCurrent(sheet)) {
        // Stay: the tab control shows the page that is still current.
        SendDlgItemMessageW(sheet->Frame, kTabControl, TCM_SETCURSEL,
                            static_cast<WPARAM>(sheet->Current), 0);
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
    for (const auto& function : sheet->Functions) {
        function->ResultGiven = false;
    }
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
    return CreateDialogParamW(page->Header->hInstCaller, MAKEINTRESOURCEW(page->TemplateId), frame,
                              page->Procedure, reinterpret_cast<LPARAM>(&page->Description.Page));
}

RECT ScaledRect(HWND frame, int x, int y, int w, int h) {
    RECT r{x, y, x + w, y + h};
    MapDialogRect(frame, &r);
    return r;
}

// The tab control around the largest page, the buttons in a row below it
// from the right, the frame around both.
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
    const RECT unit = ScaledRect(frame, 0, 0, 4, 14); // margin, tab strip and button height
    const RECT button = ScaledRect(frame, 0, 0, 50, 14);
    const LONG margin = unit.right;
    const LONG strip = unit.bottom;
    const LONG tabWidth = pageWidth + 2 * margin;
    const LONG tabHeight = strip + pageHeight + margin;
    MoveWindow(GetDlgItem(frame, kTabControl), margin, margin, tabWidth, tabHeight, TRUE);
    for (const auto& page : sheet->Pages) {
        SetWindowPos(page->Window, nullptr, 2 * margin, margin + strip, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    const LONG clientWidth = tabWidth + 2 * margin;
    const LONG buttonsTop = margin + tabHeight + margin;
    const LONG buttonWidth = button.right;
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
    for (size_t i = 0; i < sheet->Pages.size(); ++i) {
        std::u16string text = TabText(sheet->Pages[i].get());
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = text.data();
        SendDlgItemMessageW(frame, kTabControl, TCM_INSERTITEMW, i,
                            reinterpret_cast<LPARAM>(&item));
    }
    Layout(sheet);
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
        SetWindowLongPtrW(frame, DWLP_MSGRESULT, SelectPage(sheet, static_cast<int>(wParam)));
        return TRUE;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header == nullptr || header->idFrom != kTabControl) {
            return FALSE;
        }
        if (header->code == TCN_SELCHANGE) {
            const auto index =
                static_cast<int>(SendDlgItemMessageW(frame, kTabControl, TCM_GETCURSEL, 0, 0));
            SelectPage(sheet, index);
        }
        return TRUE;
    }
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
    for (const auto& page : sheet->Pages) {
        page->Window = nullptr;
    }
    if (result == CPSUI_OK || result == CPSUI_CANCEL) {
        return static_cast<LONG>(result);
    }
    return result < 0 ? static_cast<LONG>(result) : ERR_CPSUI_INTERNAL_ERROR;
}

} // namespace zephra::cpsui
