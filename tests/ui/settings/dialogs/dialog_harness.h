// Settings dialogs of the loaded interface module, opened as the document
// tree opens them, with the test acting as the user through the window
// system's host API.
//
// A test root has the driver installed; the module is loaded from the
// driver directory by the platform's loader (so its DllMain runs and its
// own file name is the installed one, beside the preview bitmap). A
// DialogSettings is filled from a device mode and stored back as the tree
// does, so that every case is checked on the resulting record's fields.
//
// Actions are one line each, by control id, so a case reads as a session:
//   click ID         a click on the control (a button, a box, a swatch)
//   type ID TEXT     the edit gets the focus and the text, typed
//   clear ID         the edit gets the focus and its text is deleted
//   leave ID         the focus moves on from the control
//   slide ID POS     a track bar's thumb dragged to the position
//   spin ID POS      an up-down's arrows clicked until it shows the position
//   close            the active window's close button
//   ok / cancel      a click on button 1 / 2 of the active window
#pragma once

#include "common/devmode.h"
#include "platform/user/host.h"
#include "tests/support/devmode_builder.h"
#include "tests/support/root_fixture.h"
#include "tools/zephra/devmode_fields.h"
#include "tools/zephra/settings_dialogs.h"
#include "ui/settings/dialogs.h"
#include "win_user.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zephra::test {

// The dialog's modal loop runs on a thread of its own; the test thread is
// the user.
class ModalDialog {
  public:
    ModalDialog(HINSTANCE instance, WORD templateId, DLGPROC proc, LPARAM param);
    ~ModalDialog();
    ModalDialog(const ModalDialog&) = delete;
    ModalDialog& operator=(const ModalDialog&) = delete;

    // The innermost window of the session open now (a nested dialog or a
    // message box once one is up), or NULL when the session has ended.
    HWND Active() const;
    // Runs the action lines in order, each on the window active when it
    // starts, waiting for the dialog's thread to be idle after each. A line
    // that cannot be done fails the test with the line.
    void Do(const std::vector<std::string>& lines);
    // The state of a control of the active window.
    user::WindowInfo Control(int id) const;
    // Checks "ID:checked", "ID:unchecked", "ID:enabled", "ID:disabled",
    // "ID:text=..." and "ID:value=N" words against the active window.
    void ExpectStates(const std::string& words) const;
    // The painted client area of the active window, pixel (0, 0) at its
    // client origin.
    user::Image ClientImage() const;
    // Waits for the dialog to end; its EndDialog value (-1 when it could
    // not be created).
    INT_PTR Finish();
    bool Ended() const { return ended_; }

  private:
    bool WaitForWindow();
    std::thread thread_;
    DWORD threadId_ = 0;
    INT_PTR result_ = -1;
    bool joined_ = false;
    std::atomic<bool> ended_{false};
};

class DialogTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Module exports by name.
    DLGPROC Proc(const char* name) const;
    // Applies "FIELD=VALUE" assignments (device mode field names) to the
    // record the next dialog opens on.
    void Set(const std::vector<std::string>& assignments);
    // Opens the named dialog of `zephra dialog` on the record.
    ModalDialog& Open(const char* name);
    // Ends the session and writes the settings back into the record.
    INT_PTR Finish();
    // Checks "FIELD=VALUE" words against the record.
    void ExpectFields(const std::string& words) const;
    std::string Field(const std::string& name) const;

    TempRoot root_;
    HMODULE module_ = nullptr;
    std::vector<BYTE> record_;
    tools::DialogHost host_;
    DialogSettings& settings_ = host_.Settings; // what the open dialog edits
    std::unique_ptr<ModalDialog> dialog_;
};

std::vector<std::string> Lines(const std::string& text);

// A case's Name as a test name ("a-case" -> "a_case").
template <typename C> std::string CaseName(const ::testing::TestParamInfo<C>& param) {
    std::string name = param.param.Name;
    for (char& ch : name) {
        ch = ch == '-' ? '_' : ch;
    }
    return name;
}

} // namespace zephra::test
