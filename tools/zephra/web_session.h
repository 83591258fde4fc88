// The --web form of the commands that show windows: the window system's
// windows shown in a browser through the web front, the browser as the
// user, instead of a script.
#pragma once

#include <functional>

namespace CLI {
class App;
}

namespace zephra::tools {

// Adds --web (show the windows in a browser) and --open (also open the
// address in the desktop's browser) to a command.
void AddWebOptions(CLI::App* cmd, bool* web, bool* open);

// Starts the front, prints its address, runs the session (which opens its
// windows and returns once they are closed) and stops the front. The
// session's result, or -1 after a message when the front cannot start.
int RunInBrowser(const std::function<int()>& session, bool open);

} // namespace zephra::tools
