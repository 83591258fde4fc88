// The script runner and its built-in actions.
#include "tools/script/script.h"

#include "platform/base/text.h"
#include "platform/user/host.h"

#include <chrono>
#include <ostream>
#include <sstream>

namespace zephra::script {

namespace {

// Accepts a whole decimal number, with a sign if there is one. stoll throws when there are no
// digits or the value does not fit, and both cases become false here.
bool ParseNumber(const std::string& s, long long* v) {
    if (s.empty()) {
        return false;
    }
    size_t used = 0;
    try {
        *v = std::stoll(s, &used, 10);
    } catch (...) {
        return false;
    }
    // stoll stops at the first character it cannot use, so "12x" uses 2 of 3 characters and is
    // refused.
    return used == s.size();
}

// For arguments that Runner::Parse has already checked as numbers in the range of int, which is
// why the result of ParseNumber is ignored. Any other text without a leading number would give 0.
int Int(const std::string& s) {
    long long v = 0;
    ParseNumber(s, &v);
    return static_cast<int>(v);
}

// Splits a line into its words; a word in double quotes may hold blanks.
bool Words(const std::string& line, std::vector<std::string>* words, std::vector<size_t>* starts,
           std::string* error) {
    size_t i = 0;
    while (i < line.size()) {
        // The carriage return counts as a blank because getline removes only the newline, so lines
        // ending in CR LF split the same way.
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) {
            ++i;
        }
        if (i >= line.size()) {
            break;
        }
        // Remembers where the word begins in the raw line, at the opening quote if it has one.
        // Parse needs this to take the rest of a line unsplit.
        starts->push_back(i);
        std::string w;
        // A quote opens a quoted word only at the word's start; inside a plain word it is an
        // ordinary character.
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                // A backslash takes the next character as it is, so \" gives a quote and \n gives
                // the letter n. Outside quotes a backslash has no special meaning.
                if (line[i] == '\\' && i + 1 < line.size()) {
                    w.push_back(line[i + 1]);
                    i += 2;
                } else if (line[i] == '"') {
                    ++i;
                    closed = true;
                    break;
                } else {
                    w.push_back(line[i++]);
                }
            }
            if (!closed) {
                *error = "a text in quotes is not closed";
                return false;
            }
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
                w.push_back(line[i++]);
            }
        }
        // A pair of quotes with nothing between them still counts as a word, an empty one, so an
        // empty text can be passed.
        words->push_back(w);
    }
    return true;
}

// For the action "spin" this gives "spin ID N".
std::string Usage(const Action& a) {
    std::string u = a.Name;
    for (const auto& [kind, name] : a.Args) {
        u += " " + name;
    }
    return u;
}

user::WindowInfo Info(HWND h) {
    user::WindowInfo info;
    user::Describe(h, &info);
    return info;
}

// The kinds are compared exactly with what Describe reports. On a mismatch the message names the
// kind found, and the false result ends the action.
bool RequireKind(Context& c, HWND h, int id, std::initializer_list<const char*> kinds,
                 const char* what) {
    const user::WindowInfo info = Info(h);
    for (const char* k : kinds) {
        if (info.Kind == k) {
            return true;
        }
    }
    return c.Fail("control " + std::to_string(id) + " is not " + what + " (it is a " + info.Kind +
                  ")");
}

bool SetChecked(Context& c, const std::vector<std::string>& a, bool want) {
    const int id = Int(a[0]);
    HWND h = c.Control(id);
    if (h == nullptr ||
        !RequireKind(c, h, id, {"checkbox", "radio"}, "a check box or radio button")) {
        return false;
    }
    // A click toggles a check box, so it is sent only when the state differs; "check" on a checked
    // box does nothing. A state other than BST_CHECKED, such as the third state, counts as not
    // checked.
    if ((Info(h).Checked == BST_CHECKED) != want) {
        user::Click(h); // a disabled box takes no click, as for a user
    }
    return true;
}

// Both ends are allowed. The limits are sorted first because a control may have its minimum above
// its maximum: Min 100 and Max 0 allow 0 to 100.
bool InRange(Context& c, HWND h, int id, int v) {
    const user::WindowInfo info = Info(h);
    const int lo = std::min(info.Min, info.Max), hi = std::max(info.Min, info.Max);
    if (v < lo || v > hi) {
        return c.Fail(std::to_string(v) + " is outside the range " + std::to_string(lo) + ".." +
                      std::to_string(hi) + " of control " + std::to_string(id));
    }
    return true;
}

// Each entry holds a name, the arguments and the function. Parse checks the words against the
// argument list before a function runs, so the functions read a[0] and a[1] without testing the
// size.
std::vector<Action> BuiltIn() {
    using A = std::vector<std::string>;
    const auto id = std::make_pair(Arg::Number, std::string("ID"));
    const auto n = std::make_pair(Arg::Number, std::string("N"));
    return {
        {"click",
         {id},
         [](Context& c, const A& a) {
             HWND h = c.Control(Int(a[0]));
             if (h != nullptr) {
                 user::Click(h); // disabled or hidden: nothing happens
             }
             return h != nullptr;
         }},
        {"dblclick",
         {{Arg::Number, "X"}, {Arg::Number, "Y"}},
         [](Context& c, const A& a) {
             user::DoubleClickAt(c.Window, POINT{Int(a[0]), Int(a[1])});
             return true;
         }},
        {"check", {id}, [](Context& c, const A& a) { return SetChecked(c, a, true); }},
        {"uncheck", {id}, [](Context& c, const A& a) { return SetChecked(c, a, false); }},
        {"type",
         {id, {Arg::Text, "TEXT"}},
         [](Context& c, const A& a) {
             const int i = Int(a[0]);
             HWND h = c.Control(i);
             if (h == nullptr || !RequireKind(c, h, i, {"edit"}, "an edit")) {
                 return false;
             }
             // Settle comes before Leave so that whatever the typing set off is given time to
             // finish while the edit is still in use. Its result is not needed here, since Run
             // settles again after the action.
             if (user::Type(h, base::ToUtf16(a[1]))) {
                 Settle(h, c.TimeoutMs);
                 user::Leave(h);
             }
             return true;
         }},
        {"spin",
         {id, n},
         [](Context& c, const A& a) {
             const int i = Int(a[0]);
             HWND h = c.Control(i);
             // The order of the tests matters: the kind comes before the range, because Min and
             // Max mean something only for the right kind of control.
             if (h == nullptr || !RequireKind(c, h, i, {"updown"}, "an up-down control") ||
                 !InRange(c, h, i, Int(a[1]))) {
                 return false;
             }
             user::Spin(h, Int(a[1]));
             return true;
         }},
        {"slide",
         {id, n},
         [](Context& c, const A& a) {
             const int i = Int(a[0]);
             HWND h = c.Control(i);
             if (h == nullptr || !RequireKind(c, h, i, {"trackbar"}, "a track bar") ||
                 !InRange(c, h, i, Int(a[1]))) {
                 return false;
             }
             user::Slide(h, Int(a[1]));
             return true;
         }},
        {"select",
         {id, n},
         [](Context& c, const A& a) {
             const int i = Int(a[0]);
             HWND h = c.Control(i);
             if (h == nullptr || !RequireKind(c, h, i, {"listbox", "combobox"}, "a list")) {
                 return false;
             }
             const int count = static_cast<int>(Info(h).Items.size());
             // Entries count from 0, so a list of three takes 0, 1 and 2.
             if (Int(a[1]) < 0 || Int(a[1]) >= count) {
                 return c.Fail("control " + std::to_string(i) + " has no entry " + a[1] +
                               " (it has " + std::to_string(count) + ")");
             }
             user::Select(h, Int(a[1]));
             return true;
         }},
        {"enter", {}, [](Context& c, const A&) { return user::Enter(c.Window) || true; }},
        {"escape", {}, [](Context& c, const A&) { return user::Escape(c.Window) || true; }},
        {"close", {}, [](Context& c, const A&) { return user::Close(c.Window) || true; }},
        {"dump",
         {},
         [](Context& c, const A&) {
             *c.Out << user::DumpTree(c.Window);
             return true;
         }},
    };
}

} // namespace

// A null result means the error has already been recorded through Fail, so an action only has to
// return false.
HWND Context::Control(int id) {
    HWND h = user::FindControl(Window, id);
    if (h == nullptr) {
        Fail("the window \"" + Info(Window).Text + "\" has no control " + std::to_string(id));
        return nullptr;
    }
    // A user cannot act on a greyed control: a script that does has gone
    // wrong, and what it would do next is not what its author meant.
    if (!IsWindowEnabled(h)) {
        Fail("control " + std::to_string(id) + " of \"" + Info(Window).Text + "\" is disabled");
        return nullptr;
    }
    return h;
}

// Waits until the thread of the window is idle, and then follows the active window if that belongs
// to another thread. True means things have come to rest or there is no thread to wait for; false
// means the time ran out or a wait failed.
bool Settle(HWND window, int timeoutMs) {
    // One deadline covers the whole chain of threads, so passing from one to the next does not
    // extend the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    DWORD thread = window ? GetWindowThreadProcessId(window, nullptr) : 0;
    // Reached when no window was given or when the window is already gone, for example after an
    // action closed it. The active window's thread then takes its place.
    if (thread == 0) {
        HWND active = user::ActiveWindow();
        thread = active ? GetWindowThreadProcessId(active, nullptr) : 0;
    }
    while (thread != 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        // The thread is idle only once a dialog it opened waits in its loop.
        if (left.count() <= 0 || !user::WaitThreadIdle(thread, static_cast<int>(left.count()))) {
            return false;
        }
        HWND active = user::ActiveWindow();
        const DWORD next = active ? GetWindowThreadProcessId(active, nullptr) : 0;
        // Settled when the active window is on the thread just waited for, or when none is active.
        // Otherwise the loop waits for the new thread too.
        if (next == 0 || next == thread) {
            return true;
        }
        thread = next;
    }
    return true;
}

Runner::Runner() : actions_(BuiltIn()) {}

// An action with a known name replaces the old one, built-in ones included, so names stay unique.
// Parsed lines point into actions_, and adding may move its elements, so do not add actions while
// such lines are in use.
void Runner::Add(Action action) {
    for (Action& a : actions_) {
        if (a.Name == action.Name) {
            a = std::move(action);
            return;
        }
    }
    actions_.push_back(std::move(action));
}

// Turns the text into lines ready to run and stops at the first problem, with a message that
// starts like "name:3: ". Nothing is executed here, so a mistake in the last line is found before
// the first action runs.
bool Runner::Parse(const std::string& script, const std::string& name, std::vector<Line>* lines,
                   std::string* error) const {
    std::istringstream in(script);
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        // Blank and comment lines are counted too, so the number matches the one an editor shows.
        ++number;
        const std::string where = name + ":" + std::to_string(number) + ": ";
        std::vector<std::string> words;
        std::vector<size_t> starts;
        std::string problem;
        if (!Words(text, &words, &starts, &problem)) {
            *error = where + problem;
            return false;
        }
        // words[0] may be empty when the line begins with a pair of quotes. Index 0 of an empty
        // std::string is the null character, so the test holds and the line ends as an unknown
        // action.
        if (words.empty() || words[0][0] == '#') {
            continue;
        }
        const Action* action = nullptr;
        for (const Action& a : actions_) {
            if (a.Name == words[0]) {
                action = &a;
            }
        }
        if (action == nullptr) {
            *error = where + "unknown action \"" + words[0] + "\"";
            return false;
        }
        std::vector<std::string> args;
        // Index of the next unused word; word 0 is the action's name.
        size_t w = 1;
        bool ok = true;
        for (const auto& [kind, argName] : action->Args) {
            if (w >= words.size()) {
                ok = false;
                break;
            }
            // With one word left, its split form is used, without quotes. With more, the raw line
            // is taken from that word on, so "type 12 Hello  big world" keeps both blanks after
            // Hello. Either way all words are used up, so a text argument has to be the last one.
            if (kind == Arg::Text) {
                // The rest of the line, or one word in quotes.
                args.push_back(words.size() == w + 1 ? words[w] : text.substr(starts[w]));
                w = words.size();
                continue;
            }
            long long v;
            // The limits are those of a 32-bit int, so the cast in Int cannot change the value
            // later.
            if (!ParseNumber(words[w], &v) || v < -2147483647LL - 1 || v > 2147483647LL) {
                *error = where + argName + " is not a number: \"" + words[w] + "\"";
                return false;
            }
            args.push_back(words[w++]);
        }
        // "spin 5" runs out of words before N, and "click 5 6" has one left over; both get the
        // usage line.
        if (!ok || w != words.size()) {
            *error = where + "usage: " + Usage(*action);
            return false;
        }
        lines->push_back(Line{number, action, args});
    }
    return true;
}

// Parses and throws the lines away, so a script can be checked with no window open.
bool Runner::Check(const std::string& script, const std::string& name, std::string* error) const {
    std::vector<Line> lines;
    return Parse(script, name, &lines, error);
}

// Parses everything first, then runs line by line and stops at the first failure. What earlier
// lines did is not undone. A script without actions succeeds even when no window is open.
bool Runner::Run(const std::string& script, const std::string& name, std::ostream& out,
                 std::string* error) const {
    std::vector<Line> lines;
    if (!Parse(script, name, &lines, error)) {
        return false;
    }
    for (const Line& l : lines) {
        const std::string where = name + ":" + std::to_string(l.Number) + ": ";
        // A new context for each line keeps an error or a window of one line from reaching the
        // next.
        Context c;
        c.Out = &out;
        if (!Settle(nullptr, c.TimeoutMs)) {
            *error = where + "the window does not answer";
            return false;
        }
        // Looked up again for each line, after settling, because the line before may have opened
        // or closed a dialog. The script thus acts on whichever window is active now.
        c.Window = user::ActiveWindow();
        if (c.Window == nullptr) {
            *error = where + "no window is open";
            return false;
        }
        if (!l.Do->Run(c, l.Args)) {
            *error = where + c.Error;
            return false;
        }
        // The action may have closed c.Window; Settle then uses the active window instead. This
        // wait also lets the last line's effects finish before Run reports success.
        if (!Settle(c.Window, c.TimeoutMs)) {
            *error = where + "the window does not answer";
            return false;
        }
    }
    return true;
}

} // namespace zephra::script
