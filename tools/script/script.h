// Scripted sessions: one user action a line, run against the windows of
// this process through the window system's host API, as a user would act
// on the active (innermost modal) window. The same runner drives every
// dialog and property sheet; a host adds its own actions with one Add.
//
// A line is an action and its arguments, separated by blanks; a text
// argument may be written in double quotes (with \" and \\). Blank lines
// and lines starting with # are ignored. Built-in actions (ID is a
// control id of the active window):
//
//   click ID          left click on the control
//   dblclick X Y      double click at a point of the active window's client area
//   check ID          tick a check box or radio button (nothing if ticked)
//   uncheck ID        untick a check box (nothing if not ticked)
//   type ID TEXT      give an edit the focus, type TEXT over its text, leave it
//   spin ID N         click an up-down's arrows until it shows N
//   slide ID N        drag a track bar's thumb to N
//   select ID N       choose entry N (from 0) of a list or combo box
//   enter             press Enter
//   escape            press Escape
//   close             the active window's close button
//   dump              write the active window's tree
//
// After every action the runner waits until the windows' threads have
// handled everything (a dialog that opens is then the active window).
#pragma once

#include "win_user.h"

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace zephra::script {

// What an action sees: the active window, where dumps go, and a way to
// fail with a message (the runner adds the line).
struct Context {
    HWND Window = nullptr;
    std::ostream* Out = nullptr;
    int TimeoutMs = 10000;
    std::string Error;

    // The active window's control with this id (visible ones first), or
    // NULL with Error set; a disabled control is refused as well.
    HWND Control(int id);
    bool Fail(const std::string& message) {
        Error = message;
        return false;
    }
};

// An argument's kind, checked before any line runs.
enum class Arg {
    Number, // an integer (ids, values, points)
    Text,   // the rest of the line
};

struct Action {
    std::string Name;
    std::vector<std::pair<Arg, std::string>> Args; // kind and the name the usage shows
    std::function<bool(Context&, const std::vector<std::string>&)> Run;
};

class Runner {
  public:
    Runner(); // with the built-in actions
    // Adds an action, or replaces the one of the same name.
    void Add(Action action);
    // Every line known and well formed; false with "NAME:LINE: what is wrong".
    bool Check(const std::string& script, const std::string& name, std::string* error) const;
    // Checks, then runs the lines in order. The first line that fails ends
    // the run: false with "NAME:LINE: what is wrong".
    bool Run(const std::string& script, const std::string& name, std::ostream& out,
             std::string* error) const;

  private:
    struct Line {
        int Number;
        const Action* Do;
        std::vector<std::string> Args;
    };
    bool Parse(const std::string& script, const std::string& name, std::vector<Line>* lines,
               std::string* error) const;
    std::vector<Action> actions_;
};

// Waits until the thread of window (NULL: of the active window) has
// handled all its input, and then the thread of the window that is active
// after it (a dialog it opened); false at the timeout.
bool Settle(HWND window, int timeoutMs);

} // namespace zephra::script
