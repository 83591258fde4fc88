/*
 * Adds the browser flags to a command and runs a window session through the web front, passing it
 * standard output and standard error.
 */
#include "tools/zephra/web_session.h"

#include "platform/user/web/session.h"

#include <CLI/CLI.hpp>

#include <iostream>

namespace zephra::tools {

// The parser writes through both pointers later, so they must outlive the parse.
void AddWebOptions(CLI::App* cmd, bool* web, bool* open) {
    cmd->add_flag("--web", *web, "show the windows in a browser (the address is printed)");
    cmd->add_flag("--open", *open, "with --web, also open the address in the desktop's browser");
}

int RunInBrowser(const std::function<int()>& session, bool open) {
    user::web::SessionOptions options;
    options.open = open;
    return user::web::RunInBrowser(session, options, std::cout, std::cerr);
}

} // namespace zephra::tools
