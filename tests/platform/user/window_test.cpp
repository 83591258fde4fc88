// The window system's own behaviour, driven as a user drives it: a modal
// dialog runs on a window thread, the test acts through the host API and
// reads the dialog's state back.
#include "platform/kernel/kernel.h"
#include "platform/user/host.h"
#include "tests/support/root_fixture.h"
#include "win_commctrl.h"
#include "win_error.h"
#include "win_user.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Runs dialogs and plain windows on threads of their own while the test thread clicks, types and
// sends messages, then compares control state, logged messages and dialog results. A typical test
// calls Open, acts on a control, calls Settle so that the window thread has caught up, and reads
// the state back. It then ends the dialog and calls Finish, which joins the thread and hands over
// the result. The window procedures report through the log, which is shared by all threads and
// outlives each test, so tests empty it before an action whose messages they check.
extern "C" const ZEPHRA_RESOURCES ZephraResources;

namespace zephra::user {
namespace {

// The limit given to the waits and joins, so that a dialog that hangs fails its test instead of
// blocking the run.
constexpr int kWait = 5000;

// Guards g_log, which window procedures append to on their own threads while the test thread reads
// it.
std::mutex g_logMutex;
std::vector<std::string> g_log;
HINSTANCE g_module = nullptr;
// Set by TestProc on WM_USER + 5. The test reads it after SendMessageW has returned, when the
// handler has already run.
DWORD g_handlerThread = 0;

void Log(const std::string& s) {
    std::lock_guard<std::mutex> l(g_logMutex);
    g_log.push_back(s);
}

// Empties the log as it returns it. Several tests ignore the result and call this just to drop old
// entries, so that a later match can come only from the next action.
std::vector<std::string> TakeLog() {
    std::lock_guard<std::mutex> l(g_logMutex);
    auto out = g_log;
    g_log.clear();
    return out;
}

// Compares whole entries, so "command 1 0" does not match "command 11 0". It says nothing of order
// or of how often an entry came; tests that care compare TakeLog's list.
bool Logged(const std::string& s) {
    std::lock_guard<std::mutex> l(g_logMutex);
    for (const auto& e : g_log) {
        if (e == s) {
            return true;
        }
    }
    return false;
}

INT_PTR CALLBACK InnerProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        // 11 and 12 differ from the 1 and 2 that TestProc uses, so a result shows which of the two
        // dialogs gave it.
        EndDialog(hDlg, LOWORD(wParam) == IDOK ? 11 : 12);
        return TRUE;
    }
    // TRUE for WM_INITDIALOG lets the dialog manager set the first focus; FALSE for the rest
    // leaves the message to the default handling.
    return msg == WM_INITDIALOG;
}

// Turns commands and scrolls into log lines that the tests match word for word, so a change to the
// text here breaks them. It runs on the dialog's thread, also when another thread sent the
// message.
INT_PTR CALLBACK TestProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        Log("init " + std::to_string(lParam));
        // Only EndDialogResults passes -1.
        if (lParam == -1) {
            EndDialog(hDlg, 77); // ended before it is shown
        }
        return TRUE;
    case WM_COMMAND: {
        // A click on button 11 logs "command 11 0", as BN_CLICKED is 0. Escape and closing the
        // window arrive here as IDCANCEL, which is why both give the result 2.
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        Log("command " + std::to_string(id) + " " + std::to_string(code));
        if (code == BN_CLICKED && id == IDOK) {
            EndDialog(hDlg, 1);
        } else if (code == BN_CLICKED && id == IDCANCEL) {
            EndDialog(hDlg, 2);
        } else if (code == BN_CLICKED && id == 80) {
            Log("owner enabled " + std::to_string(IsWindowEnabled(hDlg)));
            // Does not return until the inner dialog ends; its own message loop keeps this
            // thread's windows running meanwhile. The entries before and after it show that the
            // owner was enabled, and is enabled again.
            const INT_PTR r = DialogBoxParamW(g_module, MAKEINTRESOURCEW(101), hDlg, InnerProc, 0);
            Log("inner " + std::to_string(r) + " owner enabled " +
                std::to_string(IsWindowEnabled(hDlg)));
        }
        return TRUE;
    }
    case WM_VSCROLL:
    case WM_HSCROLL:
        // lParam is the control that scrolled, and the high word of wParam its position. The cast
        // to SHORT brings back the sign: without it, -30 would be logged as 65506.
        Log(std::string(msg == WM_VSCROLL ? "vscroll " : "hscroll ") +
            std::to_string(GetDlgCtrlID(reinterpret_cast<HWND>(lParam))) + " " +
            std::to_string(LOWORD(wParam)) + " " +
            std::to_string(static_cast<SHORT>(HIWORD(wParam))));
        return TRUE;
    case WM_USER + 5:
        g_handlerThread = GetCurrentThreadId();
        // The return value of a dialog procedure only says whether it handled the message, so the
        // answer for the sender goes into DWLP_MSGRESULT. Sending 21 answers 42.
        SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, static_cast<LONG_PTR>(wParam * 2));
        return TRUE;
    default:
        return FALSE;
    }
}

// Holds the window thread of one modal dialog and the result it leaves. The result is written on
// that thread without a lock, so it may be read only once Finish has joined the thread.
class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_module = kernel::RegisterLinkedModule(&ZephraResources);
        // Drops what an earlier test left, since the log is not part of the fixture.
        TakeLog();
    }
    void TearDown() override {
        // The thread goes before the module whose templates its dialog is built from. Only after
        // that must no window be left, so a test that leaks one fails here.
        thread_.reset();
        kernel::ReleaseLinkedModule(g_module);
        EXPECT_EQ(LiveWindows(), 0u);
    }

    // Opens template id modally on a window thread and waits for it.
    HWND Open(int id, LPARAM param = 0) {
        // Taken before the thread starts, so that the wait below can tell the new dialog from
        // whatever was active already.
        HWND before = ActiveWindow();
        thread_ = std::make_unique<WindowThread>([this, id, param] {
            // Blocks the window thread until the dialog ends, so result_ says nothing about a
            // dialog that is still open.
            result_ = DialogBoxParamW(g_module, MAKEINTRESOURCEW(id), nullptr, TestProc, param);
            error_ = GetLastError();
        });
        HWND h = WaitForActiveChange(before, kWait);
        EXPECT_NE(h, nullptr);
        return h;
    }
    // The dialog must have been told to end first, by a key, a close or EndDialog. Otherwise the
    // join runs to its limit and the test fails.
    INT_PTR Finish() {
        EXPECT_TRUE(thread_->Join(kWait));
        return result_;
    }
    // Reports a missing control by its id but still returns the null handle, and the test goes on
    // with it.
    HWND Item(HWND dlg, int id) {
        HWND h = FindControl(dlg, id);
        EXPECT_NE(h, nullptr) << "control " << id;
        return h;
    }
    // Waits until the dialog's thread has dealt with its input; a check made earlier could still
    // see the old state. The ASSERT leaves only this helper, so a failed wait is recorded but does
    // not stop the test that called it.
    void Settle(HWND dlg) { ASSERT_TRUE(WaitIdle(dlg, kWait)); }

    test::TempRoot root_; // windows seen by other processes live under it
    std::unique_ptr<WindowThread> thread_;
    INT_PTR result_ = 0;
    DWORD error_ = 0;
};

TEST_F(WindowTest, AutoRadioGroupsAndCheckBoxesBehaveAsThePlatformDoes) {
    // The rows build on each other: each starts from the state the last one left, and Checked is
    // the full set expected after its click.
    struct Step {
        int Click;
        std::vector<int> Checked; // of 10, 11, 12, 20, 21, 30
    };
    // 10 to 12 form one radio group, 20 and 21 another, and 30 is a check box. Clicking 12 after
    // {11, 20} clears 11 but leaves 20 alone, and the second click on 30 clears it again.
    const Step steps[] = {
        {11, {11}},         {20, {11, 20}}, {12, {12, 20}}, {21, {12, 21}},
        {30, {12, 21, 30}}, {30, {12, 21}}, {10, {10, 21}},
    };
    HWND dlg = Open(100);
    for (const Step& s : steps) {
        ASSERT_TRUE(Click(Item(dlg, s.Click)));
        Settle(dlg);
        for (int id : {10, 11, 12, 20, 21, 30}) {
            const bool want = std::find(s.Checked.begin(), s.Checked.end(), id) != s.Checked.end();
            EXPECT_EQ(IsDlgButtonChecked(dlg, id), want ? BST_CHECKED : BST_UNCHECKED)
                << "after clicking " << s.Click << ", button " << id;
        }
        EXPECT_TRUE(Logged("command " + std::to_string(s.Click) + " 0"));
    }
    // CheckRadioButton and CheckDlgButton from another thread reach the
    // controls through their thread, and a click on a disabled button does
    // nothing.
    CheckRadioButton(dlg, 10, 12, 11);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 11), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 10), BST_UNCHECKED);
    EnableWindow(Item(dlg, 12), FALSE);
    // Button 12 was clicked in the loop above, and that old entry would match the check below.
    TakeLog();
    Click(Item(dlg, 12));
    Settle(dlg);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 12), BST_UNCHECKED);
    EXPECT_FALSE(Logged("command 12 0"));
    ASSERT_TRUE(Escape(dlg));
    EXPECT_EQ(Finish(), 2);
}

TEST_F(WindowTest, EnterPressesTheDefaultButtonOrTheFocusedOneAndEscapeCancels) {
    struct Case {
        const char* Name;
        int FocusFirst; // a control clicked before the key, 0 for none
        UINT Key;
        INT_PTR Result;
    };
    // The results are those of TestProc: 1 from OK, 2 from Cancel. In the last row Enter presses
    // the focused Cancel and not the default button.
    const Case cases[] = {
        {"enter", 0, VK_RETURN, 1},
        {"escape", 0, VK_ESCAPE, 2},
        {"enter in an edit", 40, VK_RETURN, 1},
        {"enter on a focused push button", IDCANCEL, VK_RETURN, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        HWND dlg = Open(100);
        if (c.FocusFirst == IDCANCEL) {
            // Tab moves the focus from the last tab stop round to it.
            HWND cancel = Item(dlg, IDCANCEL);
            // TRUE says that wParam is the control to focus and not a direction. Clicking Cancel
            // to focus it would end the dialog before the key is sent.
            SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(cancel), TRUE);
        } else if (c.FocusFirst != 0) {
            ASSERT_TRUE(Click(Item(dlg, c.FocusFirst)));
        }
        Settle(dlg);
        ASSERT_TRUE(Key(dlg, c.Key));
        EXPECT_EQ(Finish(), c.Result);
    }
}

TEST_F(WindowTest, AModalDialogInsideAModalDialogDisablesItsOwner) {
    HWND dlg = Open(100);
    ASSERT_TRUE(Click(Item(dlg, 80)));
    HWND inner = WaitForActiveChange(dlg, kWait);
    ASSERT_NE(inner, nullptr);
    WindowInfo info;
    ASSERT_TRUE(Describe(inner, &info));
    EXPECT_EQ(info.Text, "Inner");
    EXPECT_FALSE(IsWindowEnabled(dlg));
    // Logged before the inner dialog opened, so it holds 1 although the owner is disabled by now.
    EXPECT_TRUE(Logged("owner enabled 1"));
    // The owner takes no input while the inner dialog is open.
    EXPECT_FALSE(Click(Item(dlg, 30)));
    EXPECT_FALSE(Close(dlg));
    ASSERT_TRUE(Escape(inner));
    // Escape ends the inner dialog with 12, and the activation has to come back to its owner.
    ASSERT_EQ(WaitForActiveChange(inner, kWait), dlg);
    // TestProc logs the inner result only after DialogBoxParamW has returned to it, so the owner's
    // thread must be idle before the log is read.
    Settle(dlg);
    EXPECT_TRUE(Logged("inner 12 owner enabled 1"));
    EXPECT_TRUE(IsWindowEnabled(dlg));
    // The click refused above was dropped, not kept and delivered once the owner was enabled.
    EXPECT_EQ(IsDlgButtonChecked(dlg, 30), BST_UNCHECKED);
    ASSERT_TRUE(Close(dlg));
    EXPECT_EQ(Finish(), 2);
}

TEST_F(WindowTest, EndDialogResults) {
    // EndDialog during WM_INITDIALOG: the dialog is never shown.
    thread_ = std::make_unique<WindowThread>([this] {
        // Started without Open, which would wait for a dialog to become active and fail.
        result_ = DialogBoxParamW(g_module, MAKEINTRESOURCEW(100), nullptr, TestProc, -1);
    });
    EXPECT_EQ(Finish(), 77);
    // Whatever value it is given; a second EndDialog does not change it.
    for (INT_PTR want : {INT_PTR(0), INT_PTR(1), INT_PTR(-5), INT_PTR(1) << 40}) {
        HWND dlg = Open(100);
        // Called from the test thread, not the dialog's own. The value 1 << 40 does not fit in 32
        // bits, so a result narrowed on its way would come back as 0.
        EXPECT_TRUE(EndDialog(dlg, want));
        EndDialog(dlg, want + 1); // the dialog may be gone already

        EXPECT_EQ(Finish(), want);
        EXPECT_FALSE(IsWindow(dlg));
        // The dialog is gone after Finish, so its old handle must be refused.
        EXPECT_FALSE(EndDialog(dlg, 3));
    }
}

TEST_F(WindowTest, SendMessageFromAnotherThreadRunsOnTheWindowsThread) {
    HWND dlg = Open(100);
    const DWORD windowThread = GetWindowThreadProcessId(dlg, nullptr);
    EXPECT_NE(windowThread, GetCurrentThreadId());
    EXPECT_EQ(SendMessageW(dlg, WM_USER + 5, 21, 0), 42);
    EXPECT_EQ(g_handlerThread, windowThread);
    // Several threads at once: each gets its own answer.
    std::vector<std::thread> senders;
    // One slot for each sender, made before the threads start, so they write to different elements
    // and need no lock. The joins come before the slots are read.
    std::vector<LRESULT> answers(8);
    for (int i = 0; i < 8; ++i) {
        senders.emplace_back([&, i] {
            answers[static_cast<size_t>(i)] =
                SendMessageW(dlg, WM_USER + 5, static_cast<WPARAM>(i), 0);
        });
    }
    for (auto& t : senders) {
        t.join();
    }
    for (int i = 0; i < 8; ++i) {
        // Sender 3 must get 6; a reply handed to the wrong thread would show up as another even
        // number.
        EXPECT_EQ(answers[static_cast<size_t>(i)], 2 * i);
    }
    ASSERT_TRUE(Enter(dlg));
    EXPECT_EQ(Finish(), 1);
}

// A window of the test thread that sends back to the dialog's thread while
// the dialog's thread waits for it: neither waits for ever.
LRESULT CALLBACK EchoProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_USER + 9) {
        // lParam carries the dialog to call. A wParam of 5 comes back from TestProc as 10, and the
        // 1 added here makes 11, which shows that the answer passed through both procedures.
        return SendMessageW(reinterpret_cast<HWND>(lParam), WM_USER + 5, wParam, 0) + 1;
    }
    return DefWindowProcW(h, msg, wParam, lParam);
}

TEST_F(WindowTest, TwoThreadsSendingToEachOtherDoNotDeadlock) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = EchoProc;
    wc.lpszClassName = u"ZephraEcho";
    wc.hInstance = g_module;
    ASSERT_NE(RegisterClassW(&wc), 0);
    // A window belongs to the thread that creates it, so EchoProc can run only while this thread
    // handles messages.
    HWND echo = CreateWindowExW(0, u"ZephraEcho", u"echo", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                g_module, nullptr);
    ASSERT_NE(echo, nullptr);
    HWND dlg = Open(100);
    // Another thread sends to the echo window (this thread), which sends
    // on to the dialog's thread before it answers.
    LRESULT got = 0;
    WindowThread other(
        [&] { got = SendMessageW(echo, WM_USER + 9, 5, reinterpret_cast<LPARAM>(dlg)); });
    // This thread answers messages sent to it while it waits in its loop.
    MSG m;
    // A plain Join here would never run EchoProc, and the other thread would be left without its
    // answer. PeekMessageW delivers messages sent from other threads even when no posted one is
    // found and it returns FALSE.
    while (!other.Done()) {
        if (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&m);
        }
        std::this_thread::yield();
    }
    EXPECT_EQ(got, 11);
    // The window goes before its class, as a class still in use cannot be unregistered, and on
    // this thread, as only the creating thread may destroy it.
    DestroyWindow(echo);
    UnregisterClassW(u"ZephraEcho", g_module);
    ASSERT_TRUE(Enter(dlg));
    EXPECT_EQ(Finish(), 1);
}

TEST_F(WindowTest, MapDialogRectUsesTheTemplatesFont) {
    HWND small = Open(100);
    RECT a{0, 0, 100, 40};
    // Kept for the comparison with the second dialog below.
    ASSERT_TRUE(MapDialogRect(small, &a));
    // A control's pixels are its template rectangle mapped.
    RECT ok{84, 130, 84 + 50, 130 + 14};
    MapDialogRect(small, &ok);
    RECT got;
    GetWindowRect(Item(small, IDOK), &got);
    // GetWindowRect gives screen coordinates; this turns them into the dialog's client
    // coordinates. The 2 treats the rectangle as two points, its top left and bottom right.
    MapWindowPoints(nullptr, small, reinterpret_cast<POINT*>(&got), 2);
    EXPECT_EQ(got.left, ok.left);
    EXPECT_EQ(got.top, ok.top);
    EXPECT_EQ(got.right, ok.right);
    EXPECT_EQ(got.bottom, ok.bottom);
    // The client area is the template's size.
    RECT client;
    GetClientRect(small, &client);
    RECT size{0, 0, 200, 150};
    MapDialogRect(small, &size);
    // A client rectangle starts at 0, 0, so right and bottom are its width and height.
    EXPECT_EQ(client.right, size.right);
    EXPECT_EQ(client.bottom, size.bottom);
    ASSERT_TRUE(Escape(small));
    Finish();

    HWND large = Open(102);
    RECT b{0, 0, 100, 40};
    ASSERT_TRUE(MapDialogRect(large, &b));
    // The same 100 by 40 units must give more than one and a half times the pixels of the first
    // dialog: if a.right were 200, b.right would have to exceed 300. One fixed font for all
    // dialogs would fail this.
    EXPECT_GT(b.right, a.right + a.right / 2);
    EXPECT_GT(b.bottom, a.bottom + a.bottom / 2);
    EXPECT_FALSE(MapDialogRect(Item(large, IDOK), &b)); // not a dialog
    ASSERT_TRUE(Close(large));
    Finish();
}

TEST_F(WindowTest, UpDownWithItsBuddyAndRange) {
    HWND dlg = Open(100);
    HWND ud = Item(dlg, 41), buddy = Item(dlg, 40);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(ud, UDM_GETBUDDY, 0, 0)), buddy);
    // wParam is the lowest position and lParam the highest, so the range is 0 to 1026.
    SendMessageW(ud, UDM_SETRANGE32, 0, 1026);
    SendMessageW(ud, UDM_SETPOS32, 0, 1000);
    WCHAR text[32];
    GetWindowTextW(buddy, text, 32);
    EXPECT_EQ(std::u16string(text), u"1000"); // no thousands separator
    // Up-down 43 writes to edit 42 with a thousands separator, unlike 41 above.
    SendMessageW(Item(dlg, 43), UDM_SETRANGE32, 0, 5000);
    SendMessageW(Item(dlg, 43), UDM_SETPOS32, 0, 1234);
    GetWindowTextW(Item(dlg, 42), text, 32);
    EXPECT_EQ(std::u16string(text), u"1,234");
    SendMessageW(ud, UDM_SETPOS32, 0, 5000);
    EXPECT_EQ(SendMessageW(ud, UDM_GETPOS32, 0, 0), 1026); // kept in range
    struct Case {
        int Spin;
        bool Accepted;
        // The position expected afterwards. A refused spin changes nothing, so 1027 and -1 both
        // leave the 1026 of the row before them.
        int Pos;
    };
    for (const Case& c : {Case{12, true, 12}, Case{0, true, 0}, Case{1026, true, 1026},
                          Case{1027, false, 1026}, Case{-1, false, 1026}}) {
        TakeLog();
        EXPECT_EQ(Spin(ud, c.Spin), c.Accepted) << c.Spin;
        Settle(dlg);
        EXPECT_EQ(SendMessageW(ud, UDM_GETPOS32, 0, 0), c.Pos) << c.Spin;
        if (c.Accepted) {
            // The number after the control's id is the scroll code: an accepted spin reports code
            // 4 and code 8, each with the new position.
            EXPECT_TRUE(Logged("vscroll 41 4 " + std::to_string(c.Pos))) << c.Spin;
            EXPECT_TRUE(Logged("vscroll 41 8 " + std::to_string(c.Pos))) << c.Spin;
        }
    }
    // Typed text is the position the up-down reads back; the arrow keys in
    // the buddy spin it.
    ASSERT_TRUE(Type(buddy, u"7x00"));
    Settle(dlg);
    GetWindowTextW(buddy, text, 32);
    EXPECT_EQ(std::u16string(text), u"700");
    // Starts as TRUE, so the check below passes only if the call clears it.
    BOOL error = TRUE;
    EXPECT_EQ(SendMessageW(ud, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error)), 700);
    EXPECT_FALSE(error);
    // The key goes to the edit, not to the up-down, yet both the position and the text must move
    // from 700 to 701.
    ASSERT_TRUE(Key(buddy, VK_UP));
    Settle(dlg);
    EXPECT_EQ(SendMessageW(ud, UDM_GETPOS32, 0, 0), 701);
    GetWindowTextW(buddy, text, 32);
    EXPECT_EQ(std::u16string(text), u"701");
    ASSERT_TRUE(Escape(dlg));
    Finish();
}

TEST_F(WindowTest, TrackBarRangeAndPosition) {
    HWND dlg = Open(100);
    HWND tb = Item(dlg, 50);
    EXPECT_EQ(SendMessageW(tb, TBM_GETRANGEMIN, 0, 0), 0);
    EXPECT_EQ(SendMessageW(tb, TBM_GETRANGEMAX, 0, 0), 100);
    // The two ends share one 32-bit value, the minimum in its low word and the maximum in its high
    // word, so each is limited to 16 signed bits.
    SendMessageW(tb, TBM_SETRANGE, TRUE, MAKELONG(-100, 100));
    EXPECT_EQ(SendMessageW(tb, TBM_GETRANGEMIN, 0, 0), -100);
    // Beyond the range, 150 is pulled back to 100. Slide differs: it refuses 101 below.
    SendMessageW(tb, TBM_SETPOS, TRUE, 150);
    EXPECT_EQ(SendMessageW(tb, TBM_GETPOS, 0, 0), 100);
    SendMessageW(tb, TBM_SETPOS, TRUE, -42);
    EXPECT_EQ(static_cast<int>(SendMessageW(tb, TBM_GETPOS, 0, 0)), -42);
    TakeLog();
    ASSERT_TRUE(Slide(tb, -30));
    Settle(dlg);
    EXPECT_EQ(static_cast<int>(SendMessageW(tb, TBM_GETPOS, 0, 0)), -30);
    EXPECT_TRUE(Logged("hscroll 50 5 -30")); // TB_THUMBTRACK
    EXPECT_TRUE(Logged("hscroll 50 4 -30")); // TB_THUMBPOSITION
    EXPECT_FALSE(Slide(tb, 101));
    // The refused slide left the position at -30, so one step to the right gives -29.
    ASSERT_TRUE(Key(tb, VK_RIGHT));
    Settle(dlg);
    EXPECT_EQ(static_cast<int>(SendMessageW(tb, TBM_GETPOS, 0, 0)), -29);
    WindowInfo info;
    // Describe reads the control through the host API and must agree with what the messages above
    // returned.
    ASSERT_TRUE(Describe(tb, &info));
    EXPECT_TRUE(info.HasValue);
    EXPECT_EQ(info.Value, -29);
    EXPECT_EQ(info.Min, -100);
    ASSERT_TRUE(Escape(dlg));
    Finish();
}

TEST_F(WindowTest, EditsTakeDigitsOnlyAndReportLeavingTheField) {
    HWND dlg = Open(100);
    // Letters and the minus sign are dropped one by one, so this leaves 501.
    ASSERT_TRUE(Type(Item(dlg, 40), u"5a0-1"));
    Settle(dlg);
    EXPECT_EQ(GetDlgItemInt(dlg, 40, nullptr, FALSE), 501u);
    TakeLog();
    ASSERT_TRUE(Leave(Item(dlg, 40)));
    Settle(dlg);
    EXPECT_TRUE(Logged("command 40 512")); // EN_KILLFOCUS
    // Edit 42 keeps every character: the digit filter belongs to edit 40 and not to all edits.
    ASSERT_TRUE(Type(Item(dlg, 42), u"x-y"));
    Settle(dlg);
    WCHAR text[16];
    GetDlgItemTextW(dlg, 42, text, 16);
    EXPECT_EQ(std::u16string(text), u"x-y");
    ASSERT_TRUE(Escape(dlg));
    Finish();
}

TEST_F(WindowTest, GetDlgItemIntReadsNumbersAsThePlatformDoes) {
    HWND dlg = Open(100);
    struct Case {
        const char16_t* Text;
        BOOL Signed;
        bool Ok;
        int Value;
    };
    // A refused text gives 0 and a cleared flag: -80 when read unsigned, or 4294967296, one more
    // than 32 bits hold. The lowest int is written as -2147483647 - 1 because 2147483648 does not
    // fit in an int.
    const Case cases[] = {
        {u"123", FALSE, true, 123},
        {u"  42 ", FALSE, true, 42},
        {u"-80", TRUE, true, -80},
        {u"-80", FALSE, false, 0},
        {u"", TRUE, false, 0},
        {u"1.5", TRUE, false, 0},
        {u"12a", FALSE, false, 0},
        {u"999999", TRUE, true, 999999},
        {u"4294967296", FALSE, false, 0},
        {u"-2147483648", TRUE, true, -2147483647 - 1},
    };
    for (const Case& c : cases) {
        SetDlgItemTextW(dlg, 42, c.Text);
        // A call that left this 2 alone would look like a success and fail the rows that expect a
        // refusal.
        BOOL ok = 2;
        const UINT v = GetDlgItemInt(dlg, 42, &ok, c.Signed);
        EXPECT_EQ(ok != FALSE, c.Ok)
            << std::string(c.Text, c.Text + std::char_traits<char16_t>::length(c.Text));
        // Signed numbers come back in a UINT: -80 arrives as 4294967216, and the cast restores it.
        EXPECT_EQ(static_cast<int>(v), c.Value);
    }
    SetDlgItemInt(dlg, 42, static_cast<UINT>(-100), TRUE);
    WCHAR text[16];
    GetDlgItemTextW(dlg, 42, text, 16);
    EXPECT_EQ(std::u16string(text), u"-100");
    // Above the highest int; written as signed it would read -294967296.
    SetDlgItemInt(dlg, 42, 4000000000u, FALSE);
    GetDlgItemTextW(dlg, 42, text, 16);
    EXPECT_EQ(std::u16string(text), u"4000000000");
    ASSERT_TRUE(Escape(dlg));
    Finish();
}

TEST_F(WindowTest, ListsAndComboBoxesReportTheUsersChoice) {
    HWND dlg = Open(100);
    HWND list = Item(dlg, 60), combo = Item(dlg, 61);
    for (const char16_t* s : {u"one", u"two", u"three"}) {
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    }
    TakeLog();
    ASSERT_TRUE(Select(list, 2));
    ASSERT_TRUE(Select(combo, 1));
    // Three entries are numbered 0 to 2, so 3 is refused and the choice stays at 1.
    EXPECT_FALSE(Select(combo, 3));
    Settle(dlg);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_TRUE(Logged("command 60 1")); // LBN_SELCHANGE
    EXPECT_TRUE(Logged("command 61 1")); // CBN_SELCHANGE
    WCHAR text[16];
    GetWindowTextW(combo, text, 16);
    EXPECT_EQ(std::u16string(text), u"two");
    const std::string dump = DumpTree(dlg);
    // Fixes the exact wording, order and spacing of a list's entry, so a change to the format of
    // DumpTree fails here.
    EXPECT_NE(dump.find("60 listbox \"\" at=8,88,60,30 items=[\"one\",\"two\",\"three\"] "
                        "selected=2"),
              std::string::npos)
        << dump;
    ASSERT_TRUE(Escape(dlg));
    Finish();
}

TEST_F(WindowTest, DamagedOrMissingTemplatesFailTheDialog) {
    DWORD size = 0;
    // Takes the bytes of a template that works, so that each damaged one is a true beginning of
    // it.
    HRSRC r = FindResourceW(g_module, MAKEINTRESOURCEW(100), MAKEINTRESOURCEW(RT_DIALOG));
    ASSERT_NE(r, nullptr);
    size = SizeofResource(g_module, r);
    const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(g_module, r)));
    // A module whose template is cut short, at every length: refused
    // whatever its cut, never read past its end.
    for (DWORD cut = 0; cut < size; cut += 7) {
        // Shares the good template's bytes and differs only in the length it states. The table
        // points at this object, and the module is released before either goes out of scope.
        const ZEPHRA_RESOURCE damaged{RT_DIALOG, 100, bytes, cut};
        const ZEPHRA_RESOURCES table{0, nullptr, 1, &damaged};
        HMODULE m = kernel::RegisterLinkedModule(&table);
        // Cleared so that the code left by the round before cannot pass for this one.
        SetLastError(0);
        // Called on the test thread itself: a dialog that cannot be created returns -1 at once
        // instead of waiting for input.
        EXPECT_EQ(DialogBoxParamW(m, MAKEINTRESOURCEW(100), nullptr, TestProc, 0), -1) << cut;
        EXPECT_EQ(GetLastError(), ERROR_RESOURCE_DATA_NOT_FOUND) << cut;
        kernel::ReleaseLinkedModule(m);
    }
    struct Case {
        const char* Name;
        int Id;
        DWORD Error;
    };
    const Case cases[] = {
        {"missing template", 999, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"unknown control class", 103, ERROR_CANNOT_FIND_WND_CLASS},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(DialogBoxParamW(g_module, MAKEINTRESOURCEW(c.Id), nullptr, TestProc, 0), -1)
            << c.Name;
        // Both cases return -1, so only the error code tells them apart.
        EXPECT_EQ(GetLastError(), c.Error) << c.Name;
    }
    // A dialog that fails over one of its controls must not leave behind windows that were already
    // made.
    EXPECT_EQ(LiveWindows(), 0u);
}

// A window that paints a black square at (2, 2) on every paint.
LRESULT CALLBACK SquareProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        // fErase is set when the background still needs erasing after BeginPaint. DefWindowProcW
        // erases it here, so the test expects the plain "paint".
        Log(ps.fErase ? "paint unerased" : "paint");
        SelectObject(dc, GetStockObject(BLACK_BRUSH));
        // Without a pen the square has no outline and only the black brush marks it.
        SelectObject(dc, GetStockObject(NULL_PEN));
        Rectangle(dc, 2, 2, 6, 6);
        EndPaint(h, &ps);
        return 0;
    }
    if (msg == WM_ERASEBKGND) {
        // Only logs, then falls through to DefWindowProcW, which fills the window with the white
        // brush of its class.
        Log("erase");
    }
    return DefWindowProcW(h, msg, wParam, lParam);
}

TEST_F(WindowTest, PaintWithAndWithoutErase) {
    HWND win = nullptr;
    // The class, the window, its message loop and its end all stay on this one thread, as a
    // window's messages are handled by the thread that created it.
    WindowThread t([&] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = SquareProc;
        wc.lpszClassName = u"ZephraSquare";
        wc.hInstance = g_module;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        RegisterClassW(&wc);
        win = CreateWindowExW(0, u"ZephraSquare", u"square", WS_POPUP | WS_VISIBLE, 10, 10, 20, 20,
                              nullptr, nullptr, g_module, nullptr);
        MSG m;
        // Ends when GetMessageW returns 0 for the WM_QUIT posted at the end of the test, or -1 for
        // an error.
        while (GetMessageW(&m, nullptr, 0, 0) > 0) {
            DispatchMessageW(&m);
        }
        DestroyWindow(win);
        UnregisterClassW(u"ZephraSquare", g_module);
    });
    ASSERT_NE(WaitForWindow([](const WindowInfo& i) { return i.Text == "square"; }, kWait),
              nullptr);
    Settle(win);
    Image img;
    ASSERT_TRUE(Capture(win, &img));
    EXPECT_EQ(img.Pixel(3, 3), 0x000000u);
    EXPECT_EQ(img.Pixel(10, 10), 0xFFFFFFu);
    // Something drawn outside the paint handler stays until the background
    // is erased.
    HDC dc = GetDC(win);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT r{10, 10, 12, 12};
    FillRect(dc, &r, red);
    ReleaseDC(win, dc);
    DeleteObject(red);
    // Drops the paints of the window's first appearance, so that the exact lists below hold just
    // one request each.
    TakeLog();
    // FALSE asks for a paint without an erase: the red drawn above stays, and the handler draws
    // its square over it.
    InvalidateRect(win, nullptr, FALSE);
    Settle(win);
    ASSERT_TRUE(Capture(win, &img));
    // Pixel has red in its high byte, unlike a COLORREF, where RGB(255, 0, 0) is 0x0000FF.
    EXPECT_EQ(img.Pixel(10, 10), 0xFF0000u);
    EXPECT_EQ(img.Pixel(3, 3), 0x000000u);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"paint"});
    // TRUE has BeginPaint erase first, so the red turns white, and "erase" comes before "paint" in
    // the log.
    InvalidateRect(win, nullptr, TRUE);
    Settle(win);
    ASSERT_TRUE(Capture(win, &img));
    EXPECT_EQ(img.Pixel(10, 10), 0xFFFFFFu);
    EXPECT_EQ(img.Pixel(3, 3), 0x000000u);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"erase", "paint"}));
    // Posted to the thread and not to the window. It ends the loop, after which the thread
    // destroys the window before TearDown counts those left.
    PostThreadMessageW(t.Id(), WM_QUIT, 0, 0);
    ASSERT_TRUE(t.Join(kWait));
}

TEST_F(WindowTest, MessageBoxesAreModalWindowsWithTheirTextAndButtons) {
    int answer = 0;
    // MessageBoxA blocks its caller until it is answered, so it gets a thread of its own, and the
    // answer is read only after the join.
    WindowThread asker([&] {
        answer = MessageBoxA(nullptr, "The analisys ratio\nis invalid.", "Tovalen Printer Driver",
                             MB_OK | MB_ICONHAND);
    });
    HWND mb = WaitForWindow([](const WindowInfo& i) { return i.Text == "Tovalen Printer Driver"; },
                            kWait);
    ASSERT_NE(mb, nullptr);
    const std::string dump = DumpTree(mb);
    // The dump writes the line break as a backslash and an n, which keeps the text on one line.
    EXPECT_NE(dump.find("text \"The analisys ratio\\nis invalid.\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("1 default-button \"OK\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("20 icon"), std::string::npos) << dump;
    // A box whose only button is OK answers Escape with IDOK.
    ASSERT_TRUE(Escape(mb));
    ASSERT_TRUE(asker.Join(kWait));
    EXPECT_EQ(answer, IDOK);
}

TEST_F(WindowTest, RegisteredMessagesKeepTheirNumberAndWindowsAreFoundByClassAndTitle) {
    const UINT a = RegisterWindowMessageW(u"Tovalen_Q7_Monitor_Message");
    EXPECT_GE(a, 0xC000u);
    // Names that differ only in case share one number.
    EXPECT_EQ(RegisterWindowMessageW(u"tovalen_q7_monitor_message"), a);
    EXPECT_NE(RegisterWindowMessageW(u"Another"), a);
    EXPECT_EQ(RegisterWindowMessageW(u""), 0u);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"Tovalen Monitor Status";
    wc.hInstance = g_module;
    ASSERT_NE(RegisterClassW(&wc), 0);
    HWND w = CreateWindowExW(0, u"Tovalen Monitor Status", u"socket://192.0.2.1:9100", WS_POPUP, 0,
                             0, 10, 10, nullptr, nullptr, g_module, nullptr);
    EXPECT_EQ(FindWindowW(u"Tovalen Monitor Status", u"socket://192.0.2.1:9100"), w);
    // The class is matched without regard to case, and a null title matches whatever the title is.
    EXPECT_EQ(FindWindowW(u"tovalen monitor status", nullptr), w);
    EXPECT_EQ(FindWindowW(u"Tovalen Monitor Status", u"socket://192.0.2.2:9100"), nullptr);
    EXPECT_EQ(FindWindowW(u"Other", u"socket://192.0.2.1:9100"), nullptr);
    DestroyWindow(w);
    // A destroyed window must no longer be found, even though its class is still registered.
    EXPECT_EQ(FindWindowW(u"Tovalen Monitor Status", nullptr), nullptr);
    UnregisterClassW(u"Tovalen Monitor Status", g_module);
}

TEST_F(WindowTest, StaleHandlesAndBadArgumentsFailCleanly) {
    // A made-up value that no call returned; each function must look it up and refuse it, not
    // follow it as a pointer.
    HWND fake = reinterpret_cast<HWND>(0x1234);
    SetLastError(0);
    EXPECT_FALSE(IsWindow(fake));
    EXPECT_EQ(SendMessageW(fake, WM_USER, 0, 0), 0);
    // 0 could also be a real answer from a window, so the error code is what shows the failure.
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(PostMessageW(fake, WM_USER, 0, 0));
    EXPECT_EQ(GetDlgItem(fake, 1), nullptr);
    EXPECT_FALSE(Click(fake));
    EXPECT_FALSE(DeleteObject(fake));
    EXPECT_EQ(
        CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
    // The class exists this time; it is the missing parent that a WS_CHILD window cannot do
    // without.
    EXPECT_EQ(CreateWindowExW(0, u"Button", u"", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                              nullptr),
              nullptr);
}

} // namespace
} // namespace zephra::user
