// CommonPropertySheetUIW and the PROPSHEETUI_INFO protocol: the sheet
// function is asked to INIT (adding its pages through pfnComPropSheet),
// for its header, then the frame runs, then every sheet function gets
// SET_RESULT (unless a page already reported one while OK was applied)
// and DESTROY, nested functions before the caller's own.
//
// Handles given out (sheet functions, pages) are registered while they
// live, so a stale or foreign handle is refused instead of followed.
#include "platform/cpsui/cpsui.h"
#include "platform/cpsui/sheet.h"
#include "platform/kernel/kernel.h"
#include "win_error.h"

#include <algorithm>
#include <mutex>
#include <set>

// Drives one sheet through its whole life, with the Sheet on the stack of CommonPropertySheetUIW.
// During INIT a sheet function calls back into ComPropSheet, which checks the handle and then adds
// pages through AddPages or runs a nested function's INIT on the spot. Handles are the addresses
// of the SheetFunction and Page objects, listed in one set shared by the sheets of the process. An
// object must be listed before its handle is given out and unlisted before it is freed. Pages and
// functions can be added only while no frame is open.
extern "C" const ZEPHRA_RESOURCES CpsuiResources;

namespace zephra::cpsui {

namespace {

// Guards the handle set alone and is not held while a sheet function runs: the function calls
// ComPropSheet, which takes this lock again, and a std::mutex cannot be locked twice by one
// thread.
std::mutex g_mutex;
std::set<const void*>& LiveHandles() {
    static std::set<const void*> handles;
    return handles;
}

void Register(const void* handle) {
    std::lock_guard lock(g_mutex);
    LiveHandles().insert(handle);
}
void Unregister(const void* handle) {
    std::lock_guard lock(g_mutex);
    LiveHandles().erase(handle);
}
// Compares the address without following it, so it can be asked about a value of unknown origin.
bool IsLive(const void* handle) {
    std::lock_guard lock(g_mutex);
    return LiveHandles().count(handle) != 0;
}

const WCHAR kUserDataProperty[] = u"ZephraCpsuiUserData";

// pDlgPage holds either an address or a small number, and 1 to 4 ask for the tree page. Null is
// not among them and is refused later as a missing page array.
bool IsTreePageValue(PDLGPAGE page) {
    const auto value = reinterpret_cast<ULONG_PTR>(page);
    return value >= 1 && value <= 4;
}

// The caller's items as the tree page will read them.
LONG CheckItems(const COMPROPSHEETUI* header) {
    // The limit is (0x10000 - 0x4000) / 0x40 = 768 items. Beyond that control ids would no longer
    // fit the 16 bits in which WM_COMMAND carries them.
    if (header->pOptItem == nullptr || header->cOptItem == 0 || header->cOptItem > kMaxTreeItems) {
        return ERR_CPSUI_INVALID_PDATA;
    }
    for (WORD i = 0; i < header->cOptItem; ++i) {
        const OPTITEM& item = header->pOptItem[i];
        // The size is compared before other fields are used, so a structure of another layout is
        // refused instead of misread.
        if (item.cbSize != sizeof(OPTITEM)) {
            return ERR_CPSUI_INVALID_OPTITEM_CBSIZE;
        }
        const OPTTYPE* type = item.pOptType;
        if (type == nullptr) {
            continue;
        }
        if (type->cbSize != sizeof(OPTTYPE)) {
            return ERR_CPSUI_INVALID_OPTTYPE_CBSIZE;
        }
        if (type->Type > TVOT_CHKBOX) {
            return ERR_CPSUI_INVALID_TVOT_TYPE;
        }
        // A type without parameters may leave the pointer null.
        if (type->Count > 0 && type->pOptParam == nullptr) {
            return ERR_CPSUI_INVALID_PDATA;
        }
        for (WORD k = 0; k < type->Count; ++k) {
            if (type->pOptParam[k].cbSize != sizeof(OPTPARAM)) {
                return ERR_CPSUI_INVALID_OPTPARAM_CBSIZE;
            }
        }
        // Count is tested first, so pOptParam[0] is read only if it exists; the checks above have
        // already covered its pointer and size.
        if (type->Type == TVOT_PUSHBUTTON &&
            (type->Count < 1 || type->pOptParam[0].Style > PUSHBUTTON_TYPE_CALLBACK)) {
            return ERR_CPSUI_INVALID_PUSHBUTTON_TYPE;
        }
        // The track bar's limits are read from pOptParam[1], so a shorter array cannot be
        // accepted.
        if (type->Type == TVOT_TRACKBAR && type->Count < 3) {
            return ERR_CPSUI_INVALID_PDATA;
        }
        // Without the flag, pExtPush is not treated as an EXTPUSH, and its size is not looked at.
        if ((item.Flags & OPTIF_EXT_IS_EXTPUSH) && item.pExtPush != nullptr &&
            item.pExtPush->cbSize != sizeof(EXTPUSH)) {
            return ERR_CPSUI_INVALID_ECB_CBSIZE;
        }
    }
    return 0;
}

LONG CheckHeader(const Sheet* sheet, const COMPROPSHEETUI* header) {
    if (header == nullptr || header->cbSize != sizeof(COMPROPSHEETUI)) {
        return ERR_CPSUI_INVALID_PDATA;
    }
    if (header->hInstCaller == nullptr) {
        return ERR_CPSUI_NULL_HINST;
    }
    if (header->pCallerName == nullptr) {
        return ERR_CPSUI_NULL_CALLERNAME;
    }
    if (IsTreePageValue(header->pDlgPage)) {
        // Looks at the pages of the whole sheet, so a nested function cannot add a second tree
        // page either.
        const bool haveTree = std::any_of(sheet->Pages.begin(), sheet->Pages.end(),
                                          [](const auto& p) { return p->Kind == PageKind::Tree; });
        if (haveTree) {
            return ERR_CPSUI_MORE_THAN_ONE_TVPAGE;
        }
        if (header->pOptItemName == nullptr) {
            return ERR_CPSUI_NULL_OPTITEMNAME;
        }
        return CheckItems(header);
    }
    if (header->pDlgPage == nullptr || header->cDlgPage == 0) {
        return ERR_CPSUI_INVALID_PDLGPAGE;
    }
    for (WORD i = 0; i < header->cDlgPage; ++i) {
        const DLGPAGE& page = header->pDlgPage[i];
        if (page.cbSize != sizeof(DLGPAGE)) {
            return ERR_CPSUI_INVALID_DLGPAGE_CBSIZE;
        }
        // CreatePageWindow builds dialogs from a template id, so a page that brings a template
        // handle is refused.
        if (page.DlgProc == nullptr || (page.Flags & DPF_USE_HDLGTEMPLATE)) {
            return ERR_CPSUI_INVALID_PDLGPAGE;
        }
    }
    return 0;
}

// The page is held by pointer, so its address, which is also its handle, stays the same when the
// vector grows. The header is kept as the caller's pointer and must stay valid until the sheet is
// gone.
Page* NewPage(SheetFunction* function, PCOMPROPSHEETUI header, PageKind kind) {
    Sheet* sheet = function->Owner;
    auto page = std::make_unique<Page>();
    page->Owner = sheet;
    page->Function = function;
    page->Kind = kind;
    page->Header = header;
    Page* raw = page.get();
    Register(raw);
    sheet->Pages.push_back(std::move(page));
    return raw;
}

// Every page of the caller's header; the first page's handle, or an error.
LONG_PTR AddPages(SheetFunction* function, PCOMPROPSHEETUI header, LONG* result) {
    Sheet* sheet = function->Owner;
    // Windows and tabs are created once, when the frame opens, so a page added later would get
    // neither.
    if (sheet->Frame != nullptr) {
        *result = ERR_CPSUI_INTERNAL_ERROR; // pages are added before the frame opens
        return 0;
    }
    // The whole header is checked before the first page is made, so a refused one adds nothing.
    // For three good dialog pages *result becomes 3 and the first page's handle is returned.
    const LONG problem = CheckHeader(sheet, header);
    if (problem < 0) {
        *result = problem;
        return 0;
    }
    Page* first = nullptr;
    if (IsTreePageValue(header->pDlgPage)) {
        first = NewPage(function, header, PageKind::Tree);
        first->Title = ResolveText(header->hInstCaller, header->pOptItemName);
        *result = 1;
        return reinterpret_cast<LONG_PTR>(first);
    }
    for (WORD i = 0; i < header->cDlgPage; ++i) {
        const DLGPAGE& dlg = header->pDlgPage[i];
        Page* page = NewPage(function, header, PageKind::Dialog);
        page->Procedure = dlg.DlgProc;
        page->TemplateId = dlg.DlgTemplateID;
        page->Title = ResolveText(header->hInstCaller, dlg.pTabName);
        PageDescription& d = page->Description;
        d.Page.dwSize = sizeof(PROPSHEETPAGEW);
        d.Page.hInstance = header->hInstCaller;
        d.Page.pszTemplate = MAKEINTRESOURCEW(dlg.DlgTemplateID);
        d.Page.pfnDlgProc = dlg.DlgProc;
        // The dialog procedure finds the caller's UserData here when it handles WM_INITDIALOG.
        d.Page.lParam = static_cast<LPARAM>(header->UserData);
        d.Info.cbSize = sizeof(PSPINFO);
        // With these handles and the function pointer the page can call ComPropSheet itself, for
        // example to report a result with CPSFUNC_SET_RESULT.
        d.Info.hComPropSheet = function;
        d.Info.hCPSUIPage = page;
        d.Info.pfnComPropSheet = ComPropSheet;
        if (first == nullptr) {
            first = page;
        }
    }
    *result = header->cDlgPage;
    return reinterpret_cast<LONG_PTR>(first);
}

// Registered and added to the sheet before INIT, because INIT calls ComPropSheet with this handle
// and ComPropSheet requires both.
SheetFunction* NewFunction(Sheet* sheet, PFNPROPSHEETUI fn, LPARAM lParam) {
    auto function = std::make_unique<SheetFunction>();
    function->Owner = sheet;
    function->Function = fn;
    PROPSHEETUI_INFO& info = function->Info;
    info.cbSize = sizeof(PROPSHEETUI_INFO);
    info.Version = PROPSHEETUI_INFO_VERSION;
    info.hComPropSheet = function.get();
    info.pfnComPropSheet = ComPropSheet;
    info.lParamInit = lParam;
    SheetFunction* raw = function.get();
    Register(raw);
    sheet->Functions.push_back(std::move(function));
    return raw;
}

// The same Info goes to the function each time, so what it stores there is still present at its
// next call.
LONG Call(SheetFunction* function, WORD reason, LPARAM lParam) {
    function->Info.Reason = reason;
    return function->Function(&function->Info, lParam);
}

// The pages a function added, and the function itself, out of the sheet.
void DropFunction(Sheet* sheet, SheetFunction* function) {
    auto& pages = sheet->Pages;
    for (auto it = pages.begin(); it != pages.end();) {
        if ((*it)->Function == function) {
            // Unlisted before the erase frees it, so the address is not accepted as a handle
            // afterwards.
            Unregister(it->get());
            it = pages.erase(it);
        } else {
            ++it;
        }
    }
    Unregister(function);
    auto& functions = sheet->Functions;
    functions.erase(std::remove_if(functions.begin(), functions.end(),
                                   [function](const auto& f) { return f.get() == function; }),
                    functions.end());
}

// INIT; a function that fails it is told DESTROY and leaves nothing.
bool InitFunction(Sheet* sheet, SheetFunction* function) {
    function->Info.Result = 0;
    // Success is 1 or more; 0 or a negative answer is a failure. After a failure the function
    // object is freed, and the caller must not use its pointer again.
    if (Call(function, PROPSHEETUI_REASON_INIT, 0) >= 1) {
        function->Initialised = true;
        return true;
    }
    Call(function, PROPSHEETUI_REASON_DESTROY, 0);
    DropFunction(sheet, function);
    return false;
}

void DestroySheet(Sheet* sheet) {
    // Nested functions were added after the caller's: they go first.
    for (auto it = sheet->Functions.rbegin(); it != sheet->Functions.rend(); ++it) {
        Call(it->get(), PROPSHEETUI_REASON_DESTROY, 0);
    }
    for (const auto& page : sheet->Pages) {
        Unregister(page.get());
    }
    for (const auto& function : sheet->Functions) {
        Unregister(function.get());
    }
    sheet->Pages.clear();
    sheet->Functions.clear();
}

// An exact title takes no suffix, and PSUIHDRF_PROPTITLE wins if the default flag is set as well.
// Without a title the suffix stands alone.
std::u16string FrameTitle(const PROPSHEETUI_INFO_HEADER& header) {
    std::u16string title = header.pTitle ? ResolveText(header.hInst, header.pTitle) : u"";
    if (header.Flags & PSUIHDRF_EXACT_PTITLE) {
        return title;
    }
    if (header.Flags & PSUIHDRF_PROPTITLE) {
        title += ResolveText(LibraryInstance(), MAKEINTRESOURCEW(kStringProperties));
    } else if (header.Flags & PSUIHDRF_DEFTITLE) {
        title += ResolveText(LibraryInstance(), MAKEINTRESOURCEW(kStringDefault));
    }
    return title;
}

} // namespace

Page::~Page() = default;

HINSTANCE LibraryInstance() {
    // Registered on the first call, and the same instance is returned from then on.
    static HINSTANCE instance = kernel::RegisterLinkedModule(&CpsuiResources);
    return instance;
}

// Takes null, a string, or a resource id in pointer form. A string that cannot be loaded gives
// empty text, and a loaded one is cut to the 511 characters that fit the buffer.
std::u16string ResolveText(HINSTANCE caller, LPCWSTR text) {
    if (text == nullptr) {
        return u"";
    }
    if (!IS_INTRESOURCE(text)) {
        return std::u16string(text);
    }
    const UINT id = LOWORD(reinterpret_cast<ULONG_PTR>(text));
    // The library's own strings have ids from 64700 on.
    HINSTANCE from = id >= 64700 ? LibraryInstance() : caller;
    WCHAR buffer[512];
    const int n = LoadStringW(from, id, buffer, 512);
    return n > 0 ? std::u16string(buffer, static_cast<size_t>(n)) : u"";
}

// The page is null when the library reports the frame's outcome itself. The structure is valid
// only during the call. Nothing here copies the result into Info.Result; that is left to the
// function.
void DeliverResult(SheetFunction* function, HANDLE page, LRESULT result) {
    SETRESULT_INFO info{};
    info.cbSize = sizeof info;
    info.hSetResult = page;
    info.Result = result;
    Call(function, PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&info));
    function->ResultGiven = true;
}

LONG_PTR CALLBACK ComPropSheet(HANDLE hComPropSheet, UINT Function, LPARAM lParam1,
                               LPARAM lParam2) {
    if (!IsLive(hComPropSheet)) {
        return 0;
    }
    auto* function = static_cast<SheetFunction*>(hComPropSheet);
    Sheet* sheet = function->Owner;
    if (std::none_of(sheet->Functions.begin(), sheet->Functions.end(),
                     [function](const auto& f) { return f.get() == function; })) {
        return 0; // a page handle given as the sheet handle
    }
    switch (Function) {
    case CPSFUNC_ADD_PCOMPROPSHEETUIW: {
        LONG result = 0;
        const LONG_PTR handle =
            AddPages(function, reinterpret_cast<PCOMPROPSHEETUI>(lParam1), &result);
        // The count or error code is optional: a caller may pass 0 and rely on the returned
        // handle.
        if (lParam2 != 0) {
            *reinterpret_cast<LONG*>(lParam2) = result;
        }
        return handle;
    }
    case CPSFUNC_ADD_PFNPROPSHEETUIW: {
        auto fn = reinterpret_cast<PFNPROPSHEETUI>(lParam1);
        if (fn == nullptr || sheet->Frame != nullptr) {
            return 0;
        }
        // The nested function's INIT runs before this call returns, so its pages take their tab
        // places between those its caller added before and those it adds after.
        SheetFunction* nested = NewFunction(sheet, fn, lParam2);
        return InitFunction(sheet, nested) ? reinterpret_cast<LONG_PTR>(nested) : 0;
    }
    case CPSFUNC_SET_RESULT: {
        auto* page = reinterpret_cast<Page*>(lParam1);
        if (!IsLive(page) || page->Owner != sheet) {
            return 0;
        }
        // The result goes to the function that added the page, which need not be the one whose
        // handle was passed in.
        DeliverResult(page->Function, page, lParam2);
        return 1;
    }
    case CPSFUNC_GET_PAGECOUNT:
        // Counts the pages of the whole sheet, not just those this function added.
        return static_cast<LONG_PTR>(sheet->Pages.size());
    default:
        return 0;
    }
}

} // namespace zephra::cpsui

using namespace zephra::cpsui;

extern "C" LONG WINAPI CommonPropertySheetUIW(HWND hWndOwner, PFNPROPSHEETUI pfnPropSheetUI,
                                              LPARAM lParam, LPDWORD pResult) {
    if (pfnPropSheetUI == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return ERR_CPSUI_GETLASTERROR;
    }
    Sheet sheet;
    sheet.Owner = hWndOwner;
    SheetFunction* root = NewFunction(&sheet, pfnPropSheetUI, lParam);
    if (!InitFunction(&sheet, root)) {
        return ERR_CPSUI_GETLASTERROR;
    }
    // INIT succeeded, so the functions are still owed their DESTROY even though no frame opens.
    if (sheet.Pages.empty()) {
        DestroySheet(&sheet);
        return ERR_CPSUI_NO_PROPSHEETPAGE;
    }
    sheet.Header.cbSize = sizeof(PROPSHEETUI_INFO_HEADER);
    sheet.Header.hWndParent = hWndOwner;
    // Only the caller's function is asked; nested ones have no say in the title or flags.
    root->Info.Reason = PROPSHEETUI_REASON_GET_INFO_HEADER;
    if (root->Function(&root->Info, reinterpret_cast<LPARAM>(&sheet.Header)) < 1) {
        // Drops whatever a failing function wrote. With the flags at zero the sheet has an empty
        // title and shows Apply.
        sheet.Header = PROPSHEETUI_INFO_HEADER{};
    }
    sheet.Title = FrameTitle(sheet.Header);
    sheet.ShowApply = (sheet.Header.Flags & PSUIHDRF_NOAPPLYNOW) == 0;

    const LONG shown = RunFrame(&sheet);
    // If the frame failed, no result is sent, but DESTROY still follows below.
    if (shown == CPSUI_OK || shown == CPSUI_CANCEL) {
        for (const auto& function : sheet.Functions) {
            // Cancel is sent even to a function that got a result during an earlier Apply. After
            // OK, a function whose page has already reported keeps that result.
            if (shown == CPSUI_CANCEL || !function->ResultGiven) {
                DeliverResult(function.get(), nullptr, shown);
            }
        }
    }
    // Read before DestroySheet, which makes the DESTROY calls and then frees root.
    const ULONG_PTR result = root->Info.Result;
    DestroySheet(&sheet);
    if (pResult != nullptr) {
        *pResult = static_cast<DWORD>(result);
    }
    return shown;
}

// Gives 0 when nothing was set, which looks the same as a stored 0.
extern "C" ULONG_PTR WINAPI GetCPSUIUserData(HWND hDlg) {
    return reinterpret_cast<ULONG_PTR>(GetPropW(hDlg, kUserDataProperty));
}

extern "C" BOOL WINAPI SetCPSUIUserData(HWND hDlg, ULONG_PTR CPSUIUserData) {
    if (!IsWindow(hDlg)) {
        return FALSE;
    }
    return SetPropW(hDlg, kUserDataProperty, reinterpret_cast<HANDLE>(CPSUIUserData));
}
