// The sheet actions of a scripted session: what a user does with a
// property sheet frame and its tree pages, as one line each, carried out
// through the window system's host API as clicks and drags on the controls
// the user would use. A control the user could not use (hidden, grey, not
// there) refuses the action with the reason.
#include "platform/cpsui/script.h"

#include "platform/cpsui/cpsui.h"
#include "platform/user/host.h"

#include <algorithm>
#include <cstdlib>

namespace zephra::cpsui {

namespace {

// The property sheet frame the user is looking at: the active window, when
// it is one.
HWND ActiveFrame(std::string* error) {
    HWND active = user::ActiveWindow();
    const std::vector<HWND> frames = OpenFrames();
    // A missing active window and one that is no frame are both refused here. The reason depends
    // on whether a frame is open at all, so a dialog standing over a sheet gives the second
    // message.
    if (active == nullptr || std::find(frames.begin(), frames.end(), active) == frames.end()) {
        *error = frames.empty() ? "no property sheet is open"
                                : "the active window is not a property sheet";
        return nullptr;
    }
    return active;
}

// The whole text must be a number: strtol stops at the first character it cannot use, so "3x"
// leaves end on the x and fails. Empty text would pass that test and is refused by itself. strtol
// takes a sign and *value is written even on failure, so callers test the result first and then
// the range.
bool ParseCount(const std::string& text, long* value) {
    char* end = nullptr;
    *value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0';
}

// The tests run in the order there, visible, enabled, so the reason names the first obstacle.
// IsWindowVisible is also false when a parent is hidden, which makes a control on a page out of
// view count as hidden.
bool ClickUsable(HWND control, const std::string& what, std::string* error) {
    if (control == nullptr) {
        *error = what + " is not there";
        return false;
    }
    if (!IsWindowVisible(control)) {
        *error = what + " is hidden";
        return false;
    }
    if (!IsWindowEnabled(control)) {
        *error = what + " is disabled";
        return false;
    }
    if (!user::Click(control)) {
        *error = "cannot click " + what;
        return false;
    }
    return true;
}

// Pages count from 1 in the script and from 0 in the control ids: "tab 3" clicks kFrameTabBase +
// 2. A frame without pages refuses any number.
bool Tab(HWND frame, const std::string& argument, std::string* error) {
    long n = 0;
    const std::vector<HWND> pages = FramePages(frame);
    if (!ParseCount(argument, &n) || n < 1 || n > static_cast<long>(pages.size())) {
        *error = "tab takes a page number from 1 to " + std::to_string(pages.size()) + ", not \"" +
                 argument + "\"";
        return false;
    }
    return ClickUsable(GetDlgItem(frame, kFrameTabBase + static_cast<int>(n - 1)),
                       "tab " + argument, error);
}

bool Tree(HWND frame, TreeAction action, const std::vector<std::string>& words,
          std::string* error) {
    const bool choose = action == TreeAction::Choose;
    // The value of a choose may run over several words, so three is a minimum there; push and
    // extpush take exactly two, and "push 4 5" is refused.
    if (words.size() < (choose ? 3u : 2u) || (!choose && words.size() > 2)) {
        *error = words[0] + (choose ? " takes an item id and a value" : " takes an item id");
        return false;
    }
    long itemId = 0;
    if (!ParseCount(words[1], &itemId) || itemId < 0 || itemId > 255) {
        *error = "\"" + words[1] + "\" is not an item id";
        return false;
    }
    std::string value;
    // The words from the third on are joined again with one blank each: choose 5 Letter Small
    // looks for "Letter Small".
    for (size_t i = 2; i < words.size(); ++i) {
        value += (i > 2 ? " " : "") + words[i];
    }
    // One pair of quotes around the joined value is dropped. The size test keeps a lone quote,
    // which is front and back at once, from counting as a pair.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
    }
    LONG position = 0;
    HWND control =
        TreeActionTarget(frame, action, static_cast<int>(itemId), value, &position, error);
    if (control == nullptr) {
        return false;
    }
    WCHAR wide[64] = {};
    GetClassNameW(control, wide, 64);
    // The class tells how to work the control: a track bar is dragged to the position
    // TreeActionTarget gave, anything else is clicked.
    if (std::u16string(wide) == TRACKBAR_CLASSW) {
        if (!user::Slide(control, static_cast<int>(position))) {
            *error = "cannot move item " + words[1] + " to " + value;
            return false;
        }
        return true;
    }
    return ClickUsable(control, "item " + words[1], error);
}

} // namespace

bool IsSheetAction(const std::string& verb) {
    static const char* const kVerbs[] = {"tab",    "ok",   "cancel",  "apply",
                                         "choose", "push", "extpush", "about"};
    return std::any_of(std::begin(kVerbs), std::end(kVerbs),
                       [&](const char* v) { return verb == v; });
}

bool RunSheetAction(const std::vector<std::string>& words, std::string* error) {
    // This test also guards the end of the function, where any verb not handled before is taken
    // for a tree action.
    if (words.empty() || !IsSheetAction(words[0])) {
        *error = "not a sheet action";
        return false;
    }
    HWND frame = ActiveFrame(error);
    if (frame == nullptr) {
        return false;
    }
    const std::string& verb = words[0];
    if (verb == "tab") {
        if (words.size() != 2) {
            *error = "tab takes a page number";
            return false;
        }
        return Tab(frame, words[1], error);
    }
    if (verb == "ok" || verb == "cancel" || verb == "apply" || verb == "about") {
        if (words.size() != 1) {
            *error = verb + " takes nothing";
            return false;
        }
        if (verb == "about") {
            HWND button = TreeAboutButton(frame, error);
            // A null button ends the action before ClickUsable, which would put its own "is not
            // there" over whatever TreeAboutButton left in *error.
            return button != nullptr && ClickUsable(button, "the About button", error);
        }
        const int id = verb == "ok" ? IDOK : verb == "cancel" ? IDCANCEL : IDD_APPLYNOW;
        return ClickUsable(GetDlgItem(frame, id), "the " + verb + " button", error);
    }
    // Only choose, push and extpush get this far, so what is neither of the first two is extpush.
    const TreeAction action = verb == "choose" ? TreeAction::Choose
                              : verb == "push" ? TreeAction::Push
                                               : TreeAction::ExtPush;
    return Tree(frame, action, words, error);
}

} // namespace zephra::cpsui
