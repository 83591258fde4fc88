// The browser front's window source on a real dialog of the window
// system: the page's JSON from the window tree, and input that a user
// could not give refused with its status while the dialog stays as it was.
#include "platform/kernel/kernel.h"
#include "platform/user/host.h"
#include "platform/user/web/source.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

// The linked-in resource table; SetUp registers it as a module so that dialog 100 can be loaded
// from it.
extern "C" const ZEPHRA_RESOURCES ZephraResources;

namespace zephra::user::web {
namespace {

INT_PTR CALLBACK PlainProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        // MAKELONG puts the minimum 0 in the low word and the maximum 100 in the high word. The
        // tests rely on this range: the snapshot reports 100 and a slide to 101 is refused.
        SendDlgItemMessageW(dialog, 1101, TBM_SETRANGE, TRUE, MAKELONG(0, 100));
        return TRUE;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        // The button id becomes the return value of DialogBoxParamW and so ends up in result_.
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

class WindowSourceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        module_ = kernel::RegisterLinkedModule(&ZephraResources);
        ASSERT_NE(module_, nullptr);
        // DialogBoxParamW returns only when the dialog ends, so it runs on its own thread while
        // the test works from outside.
        thread_ = std::make_unique<WindowThread>([this] {
            result_ = DialogBoxParamW(module_, MAKEINTRESOURCEW(100), nullptr, PlainProc, 0);
        });
        dialog_ = WaitForActiveChange(nullptr, 10000);
        ASSERT_NE(dialog_, nullptr);
        // Input and snapshots should start from a dialog that has finished its initial messages.
        ASSERT_TRUE(WaitIdle(dialog_, 10000));
        handle_ = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(dialog_));
    }
    void TearDown() override {
        // Null when SetUp failed early or a test has already closed the dialog; otherwise the
        // dialog must be closed so that its thread can end. The module goes last, as the dialog
        // was made from its resources.
        if (dialog_ != nullptr) {
            Escape(dialog_);
        }
        thread_.reset();
        kernel::ReleaseLinkedModule(module_);
    }

    // Takes a fresh snapshot per call, so a result shows the state at that moment. Only direct
    // children of a window are searched, and an unknown id gives a JSON null.
    nlohmann::json Control(long id) {
        nlohmann::json state = nlohmann::json::parse(source_.Snapshot());
        for (const auto& w : state["windows"]) {
            for (const auto& c : w["children"]) {
                if (c["id"] == id) {
                    return c;
                }
            }
        }
        return nullptr;
    }

    HostWindowSource source_;
    HMODULE module_ = nullptr;
    std::unique_ptr<WindowThread> thread_;
    HWND dialog_ = nullptr;
    std::uint64_t handle_ = 0;
    INT_PTR result_ = 0;
};

TEST_F(WindowSourceTest, SnapshotDescribesEveryControlByKind) {
    nlohmann::json state = nlohmann::json::parse(source_.Snapshot());
    ASSERT_EQ(state["windows"].size(), 1u);
    EXPECT_EQ(state["windows"][0]["title"], "Every Control");
    struct Row {
        long id;
        const char* kind;
    };
    for (const Row& row :
         {Row{1000, "radio"}, Row{1002, "checkbox"}, Row{1043, "edit"}, Row{1050, "updown"},
          Row{1101, "trackbar"}, Row{1110, "list"}, Row{1111, "combo"}, Row{1117, "frame"},
          Row{1, "defpush"}, Row{1300, "push"}}) {
        nlohmann::json c = Control(row.id);
        // Checked first so that a missing control is not reported as one of the wrong kind.
        ASSERT_FALSE(c.is_null()) << row.id;
        EXPECT_EQ(c["kind"], row.kind) << row.id;
    }
    EXPECT_EQ(Control(1043)["number"], true);
    EXPECT_EQ(Control(1003)["enabled"], false);
    EXPECT_EQ(Control(1101)["max"], 100);
}

TEST_F(WindowSourceTest, InputAUserCouldNotGiveIsRefused) {
    struct Case {
        const char* name;
        Input input;
        int status;
    };
    // 404 means the target does not exist, 400 that the request makes no sense, and 409 that the
    // target exists but cannot take this input. So a slide to "far" is 400, while "101" is a
    // number beyond the range of 0 to 100 and gives 409.
    const Case cases[] = {
        {"unknown window", {"click", handle_ + 1, 1002}, 404},
        {"unknown control", {"click", handle_, 4242}, 404},
        {"disabled control", {"click", handle_, 1003}, 409},
        {"unknown action", {"paint", handle_, 1002}, 400},
        {"text into a button", {"type", handle_, 1002, -1, "12"}, 409},
        {"slide without a number", {"slide", handle_, 1101, -1, "far"}, 400},
        {"slide past the range", {"slide", handle_, 1101, -1, "101"}, 409},
        {"unknown key", {"key", handle_, -1, -1, "f1"}, 400},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(source_.Post(c.input).status, c.status) << c.name;
    }
    // Input is handled on the dialog's thread, so a message that slipped through must get time to
    // take effect before the boxes are read.
    ASSERT_TRUE(WaitIdle(dialog_, 10000));
    EXPECT_EQ(Control(1002)["checked"], 0) << "nothing refused reached the dialog";
    EXPECT_EQ(Control(1003)["checked"], 0);

    // The accepted click goes to the same box, which shows that the unchanged state above was due
    // to the refusals.
    EXPECT_EQ(source_.Post({"click", handle_, 1002}).status, 202);
    ASSERT_TRUE(WaitIdle(dialog_, 10000));
    EXPECT_EQ(Control(1002)["checked"], 1);
}

TEST_F(WindowSourceTest, APostedKeyReachesTheModalLoop) {
    std::uint64_t before = source_.Version();
    EXPECT_EQ(source_.Post({"key", handle_, -1, -1, "escape"}).status, 202);
    // The window thread writes result_, so it must have ended before the value is read.
    ASSERT_TRUE(thread_->Join(10000));
    // Keeps TearDown from sending Escape to a window that is gone.
    dialog_ = nullptr;
    EXPECT_EQ(result_, IDCANCEL);
    EXPECT_NE(source_.Version(), before);
    std::string png;
    EXPECT_FALSE(source_.Surface(handle_, png)) << "a closed window has no surface";
}

} // namespace
} // namespace zephra::user::web
