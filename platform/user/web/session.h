// Runs one settings session (a sheet or a dialog on this thread) with the
// browser front showing it: the host's --web form of its scripted form.
#pragma once

#include <functional>
#include <ostream>
#include <string>

namespace zephra::user::web {

struct SessionOptions {
    // Also open the address in the desktop's default browser (xdg-open).
    bool open = false;
    // 0 = a free port.
    int port = 0;
};

// Starts the front, prints the address to `out`, runs `session` (which
// creates its windows and runs their loops on this thread) and stops the
// front when it returns. Returns what the session returned, or -1 with a
// sentence on `err` when the front cannot start.
int RunInBrowser(const std::function<int()>& session, const SessionOptions& options,
                 std::ostream& out, std::ostream& err);

} // namespace zephra::user::web
