// Inside the common property sheet library: one Sheet per call of
// CommonPropertySheetUIW, the sheet functions that add pages to it (the
// caller's, and any nested one added with CPSFUNC_ADD_PFNPROPSHEETUIW),
// and its pages: the caller's dialog pages and the library's tree pages.
// Everything here runs on the thread of the sheet's window.
#pragma once

#include "win_commctrl.h"
#include "win_cpsui.h"
#include "win_user.h"

#include <memory>
#include <string>
#include <vector>

namespace zephra::cpsui {

struct Sheet;
struct Page;

// A sheet function and the PROPSHEETUI_INFO block it keeps; its address is
// the hComPropSheet the function passes back.
struct SheetFunction {
    Sheet* Owner = nullptr;
    PFNPROPSHEETUI Function = nullptr;
    PROPSHEETUI_INFO Info{};
    bool Initialised = false; // INIT answered 1 or more
    bool ResultGiven = false; // SET_RESULT delivered in this apply
};

enum class PageKind { Dialog, Tree };

// The controls of one tree item.
struct TreeRow {
    HWND Caption = nullptr;
    std::vector<HWND> Values; // one per entry, or the track bar, or the push button
    HWND Value = nullptr;     // a track bar's position as text
    HWND Ext = nullptr;
};

// A tree page: the page it shows and the rows of its window. The window
// carries it as DWLP_USER and as the kTreeViewProperty property.
struct TreeView {
    Page* Owner = nullptr;
    HWND Window = nullptr;
    std::vector<TreeRow> Rows;
    bool ReadOnly = false;
};
inline constexpr WCHAR kTreeViewProperty[] = u"ZephraCpsuiTree";

// A page's description as its dialog procedure gets it at WM_INITDIALOG:
// the PROPSHEETPAGEW, and the library's PSPINFO right behind it.
struct PageDescription {
    PROPSHEETPAGEW Page;
    PSPINFO Info;
};
static_assert(offsetof(PageDescription, Info) == sizeof(PROPSHEETPAGEW));

// A page; its address is the hCPSUIPage of CPSFUNC_SET_RESULT.
struct Page {
    Sheet* Owner = nullptr;
    SheetFunction* Function = nullptr; // the one that added it
    PageKind Kind = PageKind::Dialog;
    PCOMPROPSHEETUI Header = nullptr; // the caller's; lives as long as the sheet
    DLGPROC Procedure = nullptr;
    WORD TemplateId = 0;
    std::u16string Title;
    HWND Window = nullptr;
    PageDescription Description{};
    std::unique_ptr<TreeView> Tree;
    ULONG_PTR UserData = 0; // SetCPSUIUserData on the page window
    ~Page();
};

struct Sheet {
    HWND Owner = nullptr;
    std::vector<std::unique_ptr<SheetFunction>> Functions;
    std::vector<std::unique_ptr<Page>> Pages;
    PROPSHEETUI_INFO_HEADER Header{};
    std::u16string Title;
    HWND Frame = nullptr;
    int Current = -1;
    bool ShowApply = true;
};

// The library's module handle: its string table, icons and templates.
HINSTANCE LibraryInstance();

// The text of a caller field: a string of the caller's module or the
// library's (ids below 0x10000), or the text itself.
std::u16string ResolveText(HINSTANCE caller, LPCWSTR text);

// The pfnComPropSheet the library hands to sheet functions.
LONG_PTR CALLBACK ComPropSheet(HANDLE hComPropSheet, UINT Function, LPARAM lParam1, LPARAM lParam2);

// Delivers SET_RESULT to a page's sheet function.
void DeliverResult(SheetFunction* function, HANDLE page, LRESULT result);

// The frame: runs the sheet modally over its owner. CPSUI_OK or
// CPSUI_CANCEL, or ERR_CPSUI_CREATEPROPPAGE_FAILED when a page cannot be
// created.
LONG RunFrame(Sheet* sheet);

// Tree pages.
HWND CreateTreePage(Page* page, HWND frame);
// The Apply of a tree page (OK or Apply of the frame): FALSE when the
// callback asks to stay.
bool ApplyTreePage(Page* page);

// Template ids in the library's resources.
constexpr WORD kFrameTemplate = 100;
constexpr WORD kTreePageTemplate = 101;
// String ids in the library's resources.
constexpr UINT kStringProperties = 64750;
constexpr UINT kStringDefault = 64751;
constexpr UINT kStringAdvancedSuffix = 64752;

} // namespace zephra::cpsui
