// A property sheet run as a host runs it, with a script in place of a
// user: the sheet (whatever calls CommonPropertySheetUIW) runs on a window
// thread of its own, and each script line is carried out from the calling
// thread once the window thread waits for input, as posted input. Used by
// the sheet commands of the zephra tool and by tests.
#pragma once

#include "win_types.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace zephra::cpsui {

class SheetSession {
  public:
    // What the window thread runs: the CommonPropertySheetUIW call, its
    // return value and the result place.
    using OpenSheet = std::function<LONG(DWORD* result)>;
    // How a script line is carried out (a host's script runner): false
    // with the reason when it cannot be done. Without one, the session
    // knows the sheet actions only.
    using LineAction = std::function<bool(const std::string& line, std::string* error)>;

    explicit SheetSession(OpenSheet open, LineAction run = nullptr);
    // Closes whatever is still open (as Cancel) and joins the thread.
    ~SheetSession();
    SheetSession(const SheetSession&) = delete;
    SheetSession& operator=(const SheetSession&) = delete;

    // Waits until a sheet frame is open and the window thread is idle;
    // false when the sheet ended or never opened.
    bool WaitOpen(int timeoutMs = 10000);
    // One script line; false with the reason (the line is not done).
    bool Run(const std::string& line, std::string* error);
    // Runs every line of a script text; false with "LINE: reason" at the
    // first line that cannot be done (the sheet is then cancelled). With
    // dump, the window tree of the active window is appended to *log after
    // each line.
    bool RunScript(const std::string& text, bool dump, std::string* log, std::string* error);
    // Waits until the window thread is idle again.
    bool WaitIdle(int timeoutMs = 10000);
    // True once the CommonPropertySheetUIW call has returned.
    bool Closed() const { return done_.load(); }
    // Closes every window of the sheet, innermost first (as Cancel), and
    // waits for the call to return.
    void Abort();
    // Waits for the call to return; its value and result place.
    LONG Wait(DWORD* result);

  private:
    LineAction run_;
    std::atomic<bool> done_{false};
    std::atomic<DWORD> thread_{0};
    LONG shown_ = 0;
    DWORD result_ = 0;
    std::thread worker_;
};

// The words of a script line: split at blanks, a double-quoted text is one
// word (without its quotes). Empty for a blank line or a # comment.
std::vector<std::string> ScriptWords(const std::string& line);

} // namespace zephra::cpsui
