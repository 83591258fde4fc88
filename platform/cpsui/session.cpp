// The scripted property sheet: the sheet's own window thread, the script
// lines carried out between its idle moments, and the way out (every window
// closed, innermost first) when a line cannot be done.
#include "platform/cpsui/session.h"

#include "platform/cpsui/cpsui.h"
#include "platform/cpsui/script.h"
#include "platform/user/host.h"
#include "win_kernel.h"

#include <chrono>
#include <sstream>

namespace zephra::cpsui {

namespace {

using Clock = std::chrono::steady_clock;

bool SheetOpen() {
    return !OpenFrames().empty();
}

} // namespace

// A carriage return counts as a blank, so lines of a CRLF text split like others.
std::vector<std::string> ScriptWords(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) {
            ++i;
        }
        // A # starts a comment only where the first word would begin; in "tab 1 #2" it is part of
        // the third word.
        if (i >= line.size() || (words.empty() && line[i] == '#')) {
            break;
        }
        std::string word;
        if (line[i] == '"') {
            // Without a closing quote the word takes the rest of the line. A closing quote ends
            // the word even with no blank after it, and "" gives an empty word.
            const size_t end = line.find('"', i + 1);
            word = line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            i = end == std::string::npos ? line.size() : end + 1;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
                word += line[i++];
            }
        }
        words.push_back(word);
    }
    return words;
}

SheetSession::SheetSession(OpenSheet open, LineAction run) : run_(std::move(run)) {
    worker_ = std::thread([this, open = std::move(open)] {
        // The id is stored before the sheet opens, so that WaitIdle has a thread to ask about
        // while open is still running.
        thread_ = GetCurrentThreadId();
        DWORD result = 0;
        const LONG shown = open(&result);
        shown_ = shown;
        result_ = result;
        // Set last: whoever sees done_ true may then read shown_ and result_.
        done_ = true;
    });
}

SheetSession::~SheetSession() {
    if (!done_) {
        Abort();
    }
    // A std::thread must not be destroyed while joinable. If Abort gave up before the sheet ended,
    // the join waits here until open returns.
    if (worker_.joinable()) {
        worker_.join();
    }
}

bool SheetSession::WaitIdle(int timeoutMs) {
    const DWORD thread = thread_.load();
    // True also when the call has returned or the thread has not stored its id yet, so true does
    // not mean that a sheet is open.
    return done_ || thread == 0 || user::WaitThreadIdle(thread, timeoutMs);
}

bool SheetSession::WaitOpen(int timeoutMs) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done_ && !SheetOpen() && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // All is asked again because the sheet may have ended since the loop. The idle wait gets the
    // full timeout anew, so the call can last about twice timeoutMs.
    return !done_ && SheetOpen() && WaitIdle(timeoutMs);
}

bool SheetSession::Run(const std::string& line, std::string* error) {
    const std::vector<std::string> words = ScriptWords(line);
    if (words.empty()) {
        return true;
    }
    if (done_ || !WaitIdle()) {
        *error = "the property sheet is closed";
        return false;
    }
    bool ok = false;
    if (run_) {
        // A host's runner gets the raw line and takes the place of the built-in actions, which are
        // not tried after it.
        ok = run_(line, error);
    } else if (IsSheetAction(words[0])) {
        ok = RunSheetAction(words, error);
    } else {
        *error = "unknown action \"" + words[0] + "\"";
    }
    // Lets the window thread work off the posted input before the next line, or a dump, looks at
    // the windows.
    WaitIdle();
    return ok;
}

bool SheetSession::RunScript(const std::string& text, bool dump, std::string* log,
                             std::string* error) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines count too, so the number in the error is the line of the text.
        ++number;
        if (ScriptWords(line).empty()) {
            continue;
        }
        std::string why;
        if (!Run(line, &why)) {
            *error = std::to_string(number) + ": " + why;
            Abort();
            return false;
        }
        if (dump && log != nullptr) {
            *log += "> " + line + "\n";
            HWND active = user::ActiveWindow();
            *log += done_ || active == nullptr ? "(closed)\n" : user::DumpTree(active);
        }
    }
    return true;
}

void SheetSession::Abort() {
    // Innermost first: a dialog over the frame ends with its own close.
    for (int attempt = 0; attempt < 64 && !done_; ++attempt) {
        // Each pass closes one window and asks for the active one anew. A pass without an active
        // window sleeps and still counts, so the loop ends after 64 passes even when a window will
        // not close.
        WaitIdle(2000);
        HWND active = user::ActiveWindow();
        if (active == nullptr) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        user::Close(active);
    }
    // Joined only once the call has returned; otherwise the join would block here.
    if (worker_.joinable() && done_) {
        worker_.join();
    }
}

LONG SheetSession::Wait(DWORD* result) {
    // After an Abort that already joined, the thread is no longer joinable and the stored values
    // are returned at once.
    if (worker_.joinable()) {
        worker_.join();
    }
    if (result != nullptr) {
        *result = result_;
    }
    return shown_;
}

} // namespace zephra::cpsui
