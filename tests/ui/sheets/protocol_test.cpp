// The sheet entry points through the real property sheet library: what the
// document sheet hands back on OK and Cancel, the device sheet's header
// and read-only tree without permission, the library's protocol with a
// recording sheet function, and every allocation of the interface module
// failed in turn over a whole session without a leak.
#include "tests/ui/sheets/sheet_fixture.h"

namespace zephra::test {
namespace {

using SheetProtocolTest = SheetTest;

// Sheet functions run under CommonPropertySheetUIW while a script plays the user, and the tests
// compare errors, control states, results and callback reasons with what the protocol asks for.
// Some sessions use the driver's document and device sheets, others use small sheet functions
// defined here. Those write to a log through a global pointer, which a test must set before Run
// and clears afterwards, since the log lives on its stack. Leaks are found by comparing the counts
// of live blocks, fonts and windows before and after.
TEST_F(SheetProtocolTest, DocumentSheetHandsBackItsRecordOnlyOnOk) {
    // The output buffer is filled with 0xCD before the session, so a single byte written on Cancel
    // shows up in the comparison.
    const std::vector<BYTE> untouched(kFullDevmodeSize, 0xCD);
    // Taken before the sessions: with no input record and no change, OK must return exactly this
    // record.
    const std::vector<BYTE> current = CurrentRecord();
    struct Case {
        const char* Name;
        std::vector<std::string> Lines;
        LONG Shown;
        DWORD Result;
        bool Written;
    } cases[] = {
        {"ok", {"ok"}, CPSUI_OK, CPSUI_OK, true},
        {"cancel", {"cancel"}, CPSUI_CANCEL, CPSUI_CANCEL, false},
        {"a change then cancel", {"click 1001", "cancel"}, CPSUI_CANCEL, CPSUI_CANCEL, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const SheetRun run = RunDocument(nullptr, c.Lines);
        EXPECT_TRUE(run.Errors.empty()) << Joined(run.Errors);
        EXPECT_EQ(run.Shown, c.Shown);
        EXPECT_EQ(run.Result, c.Result);
        if (c.Written) {
            EXPECT_EQ(run.Out, current) << "the sheet's record, whole";
        } else {
            EXPECT_EQ(run.Out, untouched) << "pdmOut is left as the caller gave it";
        }
    }
}

TEST_F(SheetProtocolTest, BothSheetsHaveNoApplyButtonAndThePrinterNameInTheTitle) {
    // The first line is refused because the button is hidden. The script goes on, so "ok" still
    // closes the sheet and After[0] shows it open.
    const SheetRun document = RunDocument(nullptr, {"apply", "ok"});
    ASSERT_EQ(document.Errors.size(), 1u);
    EXPECT_NE(document.Errors[0].find("1: the apply button is hidden"), std::string::npos)
        << document.Errors[0];
    EXPECT_EQ(document.After[0].Title, "Zephra Properties");
    // A page that is a dialog has no tree, which is reported as -1.
    EXPECT_EQ(document.After[0].TreeFlags, -1) << "the document sheet's page is a dialog";

    // The device sheet has to refuse "apply" in the same way and must still close with OK.
    const SheetRun device = RunDevice({"apply", "ok"});
    ASSERT_EQ(device.Errors.size(), 1u);
    EXPECT_EQ(device.After[0].Title, "Zephra Properties");
    EXPECT_EQ(device.Shown, CPSUI_OK);
}

TEST_F(SheetProtocolTest, DeviceSheetWithoutPermissionIsReadOnlyAndStoresNothing) {
    struct Case {
        const char* Name;
        WORD Flags;
        int TreeFlags;
        bool Stored;
    } cases[] = {
        {"permission", 0, CPSUIF_ABOUT_CALLBACK | CPSUIF_UPDATE_PERMISSION, true},
        {"DPS_NOPERMISSION", DPS_NOPERMISSION, CPSUIF_ABOUT_CALLBACK, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The first case stores a value. Left in place, it would make the case without permission
        // look as if it had stored one.
        root_.Store().DeleteData(kPrinter, "Private devmode");
        // The same script serves both cases: with permission item 7 changes and is stored, without
        // it the choice is refused and becomes the one error.
        const SheetRun run = RunDevice({"choose 7 1", "ok"}, c.Flags);
        EXPECT_EQ(run.Shown, CPSUI_OK);
        ASSERT_FALSE(run.After.empty());
        EXPECT_EQ(run.After[0].TreeFlags, c.TreeFlags);
        const cpsui::TreeItemState* feeding = run.After[0].Item(7);
        ASSERT_NE(feeding, nullptr);
        // Three results hang on the permission together: the item is usable, the script has no
        // error and the settings are stored, or none of these holds.
        EXPECT_EQ(feeding->Disabled, !c.Stored);
        EXPECT_EQ(run.Errors.empty(), c.Stored) << Joined(run.Errors);
        EXPECT_EQ(StoredDeviceSettings().has_value(), c.Stored);
    }
}

// A sheet function that records every reason and adds whatever page it is
// given.
struct Recorder {
    // By default the Apply button is hidden; the test that needs it leaves out
    // PSUIHDRF_NOAPPLYNOW.
    WORD HeaderFlags = PSUIHDRF_EXACT_PTITLE | PSUIHDRF_NOAPPLYNOW;
    std::vector<WORD> CallbackReasons;
    std::vector<WORD> Reasons;
    // Not owned: it points to a header in the test, which must live until the sheet has closed.
    PCOMPROPSHEETUI Header = nullptr;
    // Receives the number of pages added, or a negative error code if the header was refused.
    LONG Added = 0;
    std::vector<LRESULT> Results;
};
// The sheet function and the tree callback reach their log through this pointer and do not check
// it, so it must be set for as long as a sheet runs.
Recorder* g_recorder = nullptr;

LONG CALLBACK RecordingSheet(PPROPSHEETUI_INFO info, LPARAM lParam) {
    g_recorder->Reasons.push_back(info->Reason);
    switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT:
        // A zero handle means that the page was not added. The answer is then -1, which keeps the
        // sheet from opening, and the cause is left in Added.
        return info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PCOMPROPSHEETUIW,
                                     reinterpret_cast<LPARAM>(g_recorder->Header),
                                     reinterpret_cast<LPARAM>(&g_recorder->Added)) != 0
                   ? 1
                   : -1;
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
        auto* header = reinterpret_cast<PPROPSHEETUI_INFO_HEADER>(lParam);
        header->pTitle = const_cast<LPWSTR>(u"Recorder");
        // The flags come from the recorder, so one sheet function serves sheets with and without
        // an Apply button.
        header->Flags = g_recorder->HeaderFlags;
        return 1;
    }
    case PROPSHEETUI_REASON_SET_RESULT:
        g_recorder->Results.push_back(reinterpret_cast<PSETRESULT_INFO>(lParam)->Result);
        // The result is passed on as well as recorded, so that it can reach the caller of the
        // property sheet.
        info->Result = static_cast<ULONG_PTR>(reinterpret_cast<PSETRESULT_INFO>(lParam)->Result);
        return 1;
    default:
        // Other reasons, the destroy call among them, need no work here; they were recorded before
        // the switch.
        return 1;
    }
}

LONG CALLBACK RecordingCallback(PCPSUICBPARAM param) {
    g_recorder->CallbackReasons.push_back(param->Reason);
    // This answer asks for nothing to be read again, so the callback watches without influencing
    // the tree.
    return CPSUICB_ACTION_NONE;
}

// A tree with a two-state item, for the library's own protocol.
struct SmallTree {
    // The order gives the numbers: No is 0 and Yes is 1, so "choose 3 Yes" sets Sel to 1.
    OPTPARAM Entries[2] = {{sizeof(OPTPARAM), 0, 0, CPSUI_STRING_ID(IDS_CPSUI_NO), 0, 0, {}},
                           {sizeof(OPTPARAM), 0, 0, CPSUI_STRING_ID(IDS_CPSUI_YES), 0, 0, {}}};
    OPTTYPE Type{};
    OPTITEM Item{};
    COMPROPSHEETUI Header{};
    // The header points to the item, the item to the type and the type to the entries, all inside
    // this object. A copy of the whole would still point into the first one, so the tree must stay
    // where it was built and outlive the session.
    explicit SmallTree(HINSTANCE instance) {
        Type.cbSize = sizeof Type;
        Type.Type = TVOT_2STATES;
        Type.Count = 2;
        Type.pOptParam = Entries;
        Item.cbSize = sizeof Item;
        Item.pName = const_cast<LPWSTR>(u"Switch");
        Item.pOptType = &Type;
        // This is the number by which script lines name the item, as in "choose 3 Yes".
        Item.UserItemID = 3;
        Header.cbSize = sizeof Header;
        Header.hInstCaller = instance;
        Header.pCallerName = const_cast<LPWSTR>(u"Test");
        Header.pOptItemName = const_cast<LPWSTR>(u"Tree");
        Header.pOptItem = &Item;
        Header.cOptItem = 1;
        Header.pDlgPage = CPSUI_PDLGPAGE_TREEVIEWONLY;
        // Without this flag the tree is read-only and a choice in it would be refused.
        Header.Flags = CPSUIF_UPDATE_PERMISSION;
    }
};

TEST_F(SheetProtocolTest, ApplyIsGreyUntilAPageChangesAndAppliesTheTreeAgain) {
    SmallTree tree(module_);
    tree.Item.Flags = OPTIF_CALLBACK;
    tree.Header.pfnCallBack = RecordingCallback;
    Recorder recorder;
    recorder.Header = &tree.Header;
    // The hiding flag is left out, so Apply is shown and its grey state can be tested.
    recorder.HeaderFlags = PSUIHDRF_EXACT_PTITLE;
    g_recorder = &recorder;
    // The first "apply" finds nothing changed and is refused. The choice enables the button, the
    // third line applies the change and greys it again, so the fourth is refused too.
    const SheetRun run = Run(
        [](DWORD* result) { return CommonPropertySheetUIW(nullptr, RecordingSheet, 0, result); },
        {"apply", "choose 3 Yes", "apply", "apply", "ok"});
    g_recorder = nullptr;
    EXPECT_EQ(run.Errors, (std::vector<std::string>{"1: the apply button is disabled",
                                                    "4: the apply button is disabled"}));
    EXPECT_EQ(run.After[1].Enabled(IDD_APPLYNOW), true) << "a change enables Apply";
    // One reason comes from the choice, one from the accepted "apply" and one from "ok", which
    // applies the tree again although nothing changed in between. The two refused lines reach no
    // callback.
    EXPECT_EQ(recorder.CallbackReasons,
              (std::vector<WORD>{CPSUICB_REASON_SEL_CHANGED, CPSUICB_REASON_APPLYNOW,
                                 CPSUICB_REASON_APPLYNOW}));
    // Apply alone reports no result; the single entry comes from closing the sheet with OK.
    EXPECT_EQ(recorder.Results, (std::vector<LRESULT>{CPSUI_OK}));
    EXPECT_EQ(run.Shown, CPSUI_OK);
}

// A callback that answers each event with what the test asks for.
struct Answers {
    std::vector<WORD> Reasons;
    OPTITEM* Items = nullptr;
};
// Used by the callback without a check, so it must be set before the sheet opens.
Answers* g_answers = nullptr;

LONG CALLBACK AnsweringCallback(PCPSUICBPARAM param) {
    // Recorded before the switch, so the reasons that get no special answer are logged as well.
    g_answers->Reasons.push_back(param->Reason);
    // This is the start of the whole item array, not the item that changed, so an event on the
    // first item can change the second.
    OPTITEM* items = param->pOptItem;
    switch (param->Reason) {
    case CPSUICB_REASON_SEL_CHANGED:
        // Yes greys the push button, No gives it back; only the flagged
        // item is read again.
        items[1].Flags = (items[1].Flags & ~static_cast<DWORD>(OPTIF_DISABLED)) |
                         (param->pCurItem->Sel ? OPTIF_DISABLED : 0) | OPTIF_CHANGED;
        return CPSUICB_ACTION_OPTIF_CHANGED;
    case CPSUICB_REASON_PUSHBUTTON:
        items[0].Sel = 1; // every item read again
        return CPSUICB_ACTION_REINIT_ITEMS;
    default:
        return CPSUICB_ACTION_NONE;
    }
}

TEST_F(SheetProtocolTest, TheCallbacksAnswerSaysWhichItemsAreReadAgain) {
    SmallTree tree(module_);
    // Both copies still point to the type inside tree. The second gets a type of its own further
    // down, while the first keeps the No and Yes entries.
    OPTITEM items[2] = {tree.Item, tree.Item};
    // The second flag tells the library to read the extension pointer as a push button and not as
    // a check box.
    items[0].Flags = OPTIF_CALLBACK | OPTIF_EXT_IS_EXTPUSH;
    EXTPUSH ext{};
    ext.cbSize = sizeof ext;
    ext.pTitle = const_cast<LPWSTR>(u"More");
    items[0].pExtPush = &ext;
    OPTPARAM push{sizeof(OPTPARAM), 0, PUSHBUTTON_TYPE_CALLBACK, nullptr, 0, 0, {}};
    OPTTYPE pushType{};
    pushType.cbSize = sizeof pushType;
    pushType.Type = TVOT_PUSHBUTTON;
    pushType.Count = 1;
    pushType.pOptParam = &push;
    items[1].pName = const_cast<LPWSTR>(u"Press");
    items[1].pOptType = &pushType;
    // The copy brought along the number 3, and without a number of its own the script could not
    // tell the two items apart.
    items[1].UserItemID = 4;
    items[1].Flags = OPTIF_CALLBACK;
    tree.Header.pOptItem = items;
    tree.Header.cOptItem = 2;
    tree.Header.pfnCallBack = AnsweringCallback;
    // Asks for the About button to be reported to the callback, which the "about" line relies on.
    tree.Header.Flags |= CPSUIF_ABOUT_CALLBACK;
    Recorder recorder;
    recorder.Header = &tree.Header;
    Answers answers;
    g_recorder = &recorder;
    g_answers = &answers;
    // Yes greys item 4, so the first "push 4" is refused. No gives it back, and the second push
    // runs the callback, which sets the first item to Yes. After[n] is the state after script line
    // n + 1.
    const SheetRun run = Run(
        [](DWORD* result) { return CommonPropertySheetUIW(nullptr, RecordingSheet, 0, result); },
        {"choose 3 Yes", "push 4", "choose 3 No", "push 4", "extpush 3", "about", "cancel"});
    g_recorder = nullptr;
    g_answers = nullptr;
    EXPECT_EQ(run.Errors, (std::vector<std::string>{"2: item 4 (Press) is disabled"}));
    EXPECT_TRUE(run.After[0].Item(4)->Disabled);
    EXPECT_FALSE(run.After[2].Item(4)->Disabled);
    EXPECT_EQ(run.After[2].Item(3)->Sel, 0);
    EXPECT_EQ(run.After[3].Item(3)->Sel, 1) << "read again after REINIT_ITEMS";
    // Seven lines give five reasons: the refused push never gets to the callback, and "cancel"
    // does not call it either.
    EXPECT_EQ(answers.Reasons,
              (std::vector<WORD>{CPSUICB_REASON_SEL_CHANGED, CPSUICB_REASON_SEL_CHANGED,
                                 CPSUICB_REASON_PUSHBUTTON, CPSUICB_REASON_EXTPUSH,
                                 CPSUICB_REASON_ABOUT}));
    EXPECT_EQ(items[1].Flags & OPTIF_CHANGED, 0u) << "the library clears what it has read";
}

TEST_F(SheetProtocolTest, TheLibraryRunsTheReasonsInOrderAndRefusesBadHeaders) {
    SmallTree tree(module_);
    // Unspoilt copies, so that what one case changes does not carry over into the next.
    const COMPROPSHEETUI good = tree.Header;
    const OPTITEM item = tree.Item;

    struct Case {
        const char* Name;
        // Empty for the cases that use a good header; otherwise it damages one field.
        std::function<void(COMPROPSHEETUI*, OPTITEM*)> Spoil;
        // Either the one page added or the error code for the damaged field.
        LONG Added;
        // Empty where the sheet never opens, as there is then nothing for a user to do.
        std::vector<std::string> Lines;
        LONG Shown;
        // In numbers, 0 is init, 1 the request for the title header, 3 the result and 2 destroy. A
        // good sheet sees 0, 1, 3, 2; a refused one sees 0 and 2, so destroy comes even after a
        // failed init and is the place to free what init made.
        std::vector<WORD> Reasons;
        std::vector<LRESULT> Results;
    } cases[] = {
        {"ok", nullptr, 1, {"choose 3 Yes", "ok"}, CPSUI_OK, {0, 1, 3, 2}, {CPSUI_OK}},
        {"cancel", nullptr, 1, {"cancel"}, CPSUI_CANCEL, {0, 1, 3, 2}, {CPSUI_CANCEL}},
        {"32-bit header size",
         [](COMPROPSHEETUI* h, OPTITEM*) { h->cbSize = 64; },
         ERR_CPSUI_INVALID_PDATA,
         {},
         ERR_CPSUI_GETLASTERROR,
         {0, 2},
         {}},
        {"32-bit item size",
         [](COMPROPSHEETUI*, OPTITEM* i) { i->cbSize = 52; },
         ERR_CPSUI_INVALID_OPTITEM_CBSIZE,
         {},
         ERR_CPSUI_GETLASTERROR,
         {0, 2},
         {}},
        {"no instance",
         [](COMPROPSHEETUI* h, OPTITEM*) { h->hInstCaller = nullptr; },
         ERR_CPSUI_NULL_HINST,
         {},
         ERR_CPSUI_GETLASTERROR,
         {0, 2},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        COMPROPSHEETUI header = good;
        OPTITEM spoiltItem = item;
        // The copied header still points to the item in tree, so it has to be turned to the local
        // copy, or spoiling the item would have no effect.
        header.pOptItem = &spoiltItem;
        if (c.Spoil) {
            c.Spoil(&header, &spoiltItem);
        }
        Recorder recorder;
        recorder.Header = &header;
        g_recorder = &recorder;
        const SheetRun run = Run(
            [](DWORD* result) {
                return CommonPropertySheetUIW(nullptr, RecordingSheet, 0, result);
            },
            c.Lines);
        // The recorder ends with this round of the loop, so the global pointer must not keep its
        // address.
        g_recorder = nullptr;
        EXPECT_TRUE(run.Errors.empty()) << Joined(run.Errors);
        EXPECT_EQ(recorder.Added, c.Added);
        EXPECT_EQ(run.Shown, c.Shown);
        EXPECT_EQ(recorder.Reasons, c.Reasons);
        EXPECT_EQ(recorder.Results, c.Results);
        // With at least one line before the closing one, After[0] shows a sheet that is still open
        // and has a title to compare.
        if (c.Lines.size() > 1) {
            EXPECT_EQ(run.After[0].Title, "Recorder");
        }
        if (!c.Lines.empty()) {
            // The session closed with OK chose Yes before, which gives 1. The cancelled one chose
            // nothing, so its item stays at 0.
            EXPECT_EQ(spoiltItem.Sel, c.Shown == CPSUI_OK ? 1 : 0);
        }
    }
}

LONG_PTR CALLBACK RefusingComPropSheet(HANDLE, UINT, LPARAM, LPARAM) {
    // A zero handle tells the sheet function that its page was not taken, which brings it to the
    // point where it has built a sheet and must undo it.
    return 0;
}

// The entry points as any host calls them: a registration the host refuses
// frees the sheet; a missing header or an unknown reason is -1.
TEST_F(SheetProtocolTest, EntryPointsRefuseWhatTheyCannotUseAndLeaveNothing) {
    DOCUMENTPROPERTYHEADER document{};
    document.cbSize = sizeof document;
    document.hPrinter = printer_;
    document.pszPrinterName = name_.data();
    DEVICEPROPERTYHEADER device{};
    device.cbSize = sizeof device;
    device.hPrinter = printer_;
    device.pszPrinterName = name_.data();
    struct Case {
        const char* Name;
        // The document and the device entry points have the same signature, so one pointer type
        // serves both.
        PFN_DrvDocumentPropertySheets Entry;
        LPARAM Header;
        WORD Reason;
    } cases[] = {
        {"document, refused page", DrvDocumentPropertySheets, reinterpret_cast<LPARAM>(&document),
         PROPSHEETUI_REASON_INIT},
        {"device, refused page", DrvDevicePropertySheets, reinterpret_cast<LPARAM>(&device),
         PROPSHEETUI_REASON_INIT},
        {"document, no header", DrvDocumentPropertySheets, 0, PROPSHEETUI_REASON_INIT},
        {"device, no header", DrvDevicePropertySheets, 0, PROPSHEETUI_REASON_GET_INFO_HEADER},
        {"document, unknown reason", DrvDocumentPropertySheets, reinterpret_cast<LPARAM>(&document),
         PROPSHEETUI_REASON_BEFORE_INIT},
        {"device, unknown reason", DrvDevicePropertySheets, reinterpret_cast<LPARAM>(&device), 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Counted afresh for each case, so a leak is reported under the case that caused it.
        const size_t blocks = kernel::LiveLocalBlocks();
        const size_t fonts = user::LiveFonts();
        PROPSHEETUI_INFO info{};
        info.cbSize = sizeof info;
        info.Reason = c.Reason;
        info.pfnComPropSheet = RefusingComPropSheet;
        // The header travels to the entry point in this member; 0 stands for a host that gave
        // none.
        info.lParamInit = c.Header;
        PROPSHEETUI_INFO_HEADER header{};
        // The second argument matters where the reason asks for the title header; it gives the
        // entry point a real structure to write to even though it must refuse.
        EXPECT_EQ(c.Entry(&info, reinterpret_cast<LPARAM>(&header)), -1);
        // The sheet is kept in UserData between calls, so after a failure no pointer to freed
        // memory may remain there.
        EXPECT_EQ(info.UserData, 0u);
        EXPECT_EQ(kernel::LiveLocalBlocks(), blocks);
        EXPECT_EQ(user::LiveFonts(), fonts);
    }
}

// Pages of the caller's own that record the frame's notifications; the
// first time a page is asked to let go it refuses.
struct PageLog {
    // Both pages write to this one list, so it shows the order across the pages and not just
    // within one.
    std::vector<UINT> Codes;
    // Counts down to 0, after which the pages let go whenever they are asked.
    int Refusals = 1;
};
PageLog* g_pages = nullptr;

// Both pages share this procedure. A message other than the two handled here returns FALSE, which
// leaves it to the default dialog handling.
INT_PTR CALLBACK RecordingPage(HWND page, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        return TRUE;
    }
    if (message != WM_NOTIFY) {
        return FALSE;
    }
    const UINT code = reinterpret_cast<const NMHDR*>(lParam)->code;
    g_pages->Codes.push_back(code);
    LONG_PTR answer = 0;
    if (code == PSN_KILLACTIVE && g_pages->Refusals > 0) {
        --g_pages->Refusals;
        answer = TRUE;
    }
    // For a notification the return value says only that it was handled; the answer itself goes
    // through DWLP_MSGRESULT. It is written each time, so a refusal is not left standing for the
    // next code.
    SetWindowLongPtrW(page, DWLP_MSGRESULT, answer);
    return TRUE;
}

LONG CALLBACK TwoPageSheet(PPROPSHEETUI_INFO info, LPARAM lParam) {
    // These are static because the library goes on using the pages and the header after the init
    // call has returned. Init fills them anew, so a second session does not start with leftovers.
    static DLGPAGE pages[2];
    static COMPROPSHEETUI header;
    static OPTITEM placeholder;
    if (info->Reason == PROPSHEETUI_REASON_INIT) {
        for (DLGPAGE& p : pages) {
            p = DLGPAGE{};
            p.cbSize = sizeof p;
            p.DlgProc = RecordingPage;
            p.pTabName = const_cast<LPWSTR>(&p == &pages[0] ? u"One" : u"Two");
            // The template is looked up in the module given as hInstCaller, which is why the test
            // passes its module as the start parameter.
            p.DlgTemplateID = 131;
        }
        placeholder = OPTITEM{};
        placeholder.cbSize = sizeof placeholder;
        header = COMPROPSHEETUI{};
        header.cbSize = sizeof header;
        header.hInstCaller = reinterpret_cast<HINSTANCE>(info->lParamInit);
        header.pCallerName = const_cast<LPWSTR>(u"Test");
        // The header gets one item although both pages run their own procedure and never look at
        // it.
        header.pOptItem = &placeholder;
        header.cOptItem = 1;
        header.pDlgPage = pages;
        header.cDlgPage = 2;
        header.UserData = 1;
        LONG added = 0;
        // Init succeeds only if a handle came back and both pages were added; one page out of two
        // counts as a failure.
        return info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PCOMPROPSHEETUIW,
                                     reinterpret_cast<LPARAM>(&header),
                                     reinterpret_cast<LPARAM>(&added)) != 0 &&
                       added == 2
                   ? 1
                   : -1;
    }
    if (info->Reason == PROPSHEETUI_REASON_GET_INFO_HEADER) {
        reinterpret_cast<PPROPSHEETUI_INFO_HEADER>(lParam)->pTitle = const_cast<LPWSTR>(u"Pages");
    }
    return 1;
}

TEST_F(SheetProtocolTest, PagesAreToldWhenTheyAreEnteredLeftAndApplied) {
    PageLog log;
    g_pages = &log;
    HINSTANCE module = module_;
    const SheetRun run = Run(
        [module](DWORD* result) {
            return CommonPropertySheetUIW(nullptr, TwoPageSheet, reinterpret_cast<LPARAM>(module),
                                          result);
        },
        {"tab 2", "tab 2", "ok", "tab 3"});
    g_pages = nullptr;
    EXPECT_EQ(run.Errors, (std::vector<std::string>{"4: the property sheet is closed"}));
    ASSERT_GE(run.After.size(), 2u);
    // The tabs are buttons counted from 0x3100, so 0x3100 is page one and 0x3101 page two.
    EXPECT_EQ(run.After[0].Checked(0x3100), BST_CHECKED) << "page one refused to be left";
    EXPECT_EQ(run.After[1].Checked(0x3101), BST_CHECKED);
    EXPECT_EQ(run.Shown, CPSUI_OK);
    // One entered, asked to let go twice (refusing once), two entered and
    // left at OK, both applied.
    EXPECT_EQ(log.Codes, (std::vector<UINT>{PSN_SETACTIVE, PSN_KILLACTIVE, PSN_KILLACTIVE,
                                            PSN_SETACTIVE, PSN_KILLACTIVE, PSN_APPLY, PSN_APPLY}));
}

// Every allocation of the interface module's memory blocks, failed in
// turn, over a session that opens the Advanced Options window, changes an
// item and closes both with OK: the sheet either never opens or runs with
// what it has, and nothing it allocated or created outlives it.
TEST_F(SheetProtocolTest, EveryFailedAllocationOfASessionLeavesNothingBehind) {
    // The first "ok" closes the Advanced Options window and the second the sheet itself.
    const std::vector<std::string> lines = {"click 1024", "choose 5 70", "ok", "ok"};
    const size_t blocks = kernel::LiveLocalBlocks();
    const size_t globals = kernel::LiveGlobalBlocks();
    const size_t fonts = user::LiveFonts();
    // The counter keeps running, so the number of allocations in one session is the difference
    // across a clean run. That number sets how many rounds the loop makes.
    const unsigned long before = kernel::AllocationsMade();
    const SheetRun clean = RunDocument(nullptr, lines);
    const auto count = static_cast<unsigned>(kernel::AllocationsMade() - before);
    ASSERT_TRUE(clean.Errors.empty()) << Joined(clean.Errors);
    ASSERT_EQ(clean.Shown, CPSUI_OK);
    // With a count of zero the loop would not run and the test would pass without testing
    // anything.
    ASSERT_GT(count, 5u);
    RecordProperty("allocations", static_cast<int>(count));
    for (unsigned n = 1; n <= count; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(count));
        kernel::FailAllocation(n);
        // The script errors are not checked here: if the sheet or the window did not open, its
        // lines must fail.
        const SheetRun run = RunDocument(nullptr, lines);
        // Switched off before the checks, so that a failure that was not reached cannot hit the
        // next session.
        kernel::FailAllocation(0);
        EXPECT_EQ(kernel::LiveLocalBlocks(), blocks);
        EXPECT_EQ(kernel::LiveGlobalBlocks(), globals);
        EXPECT_EQ(user::LiveFonts(), fonts);
        EXPECT_EQ(user::LiveWindows(), windows_);
        // An accepted session may have lost the Advanced Options window, so both the chosen 70 and
        // the default 50 are right, but no value in between or beside them.
        if (run.Shown == CPSUI_OK) {
            const PrivateDevmode p = PrivateOf(reinterpret_cast<const DEVMODEW*>(run.Out.data()));
            // Either the change went through, or the window never opened.
            EXPECT_TRUE(p.HeadPowerColour == 70 || p.HeadPowerColour == 50);
        } else {
            EXPECT_EQ(run.Out, std::vector<BYTE>(kFullDevmodeSize, 0xCD))
                << "a sheet that never opened wrote nothing";
        }
    }
}

} // namespace
} // namespace zephra::test
