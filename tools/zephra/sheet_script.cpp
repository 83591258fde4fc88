// Script lines of a sheet session that act on a page's own controls, by
// control id in the active window: "click ID".
#include "tools/zephra/sheet_script.h"

#include "platform/user/host.h"

#include <cstdlib>

namespace zephra::tools {

bool RunPageAction(const std::vector<std::string>& words, std::string* error) {
    if (words[0] != "click" || words.size() != 2) {
        *error = "unknown action \"" + words[0] + "\"";
        return false;
    }
    char* end = nullptr;
    const long id = std::strtol(words[1].c_str(), &end, 0);
    HWND active = user::ActiveWindow();
    HWND control = *end == '\0' && active != nullptr
                       ? user::FindControl(active, static_cast<int>(id))
                       : nullptr;
    if (control == nullptr) {
        *error = "no control " + words[1] + " in the active window";
        return false;
    }
    if (!IsWindowVisible(control) || !IsWindowEnabled(control)) {
        *error =
            "control " + words[1] + " is " + (IsWindowVisible(control) ? "disabled" : "hidden");
        return false;
    }
    return user::Click(control);
}

} // namespace zephra::tools
