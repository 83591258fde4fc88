// The zephra command line: printers, device records, printing and
// inspecting cards. The subcommands are listed in registry.cpp.
#include "tools/zephra/commands.h"

#include <CLI/CLI.hpp>
#include <cstdio>

int main(int argc, char** argv) {
    CLI::App app{"zephra: the Zephra card printer driver from the command line"};
    app.require_subcommand(1);
    zephra::tools::Options options;
    app.add_option("--root", options.Root,
                   "installation root (default $ZEPHRA_ROOT, else ~/.local/share/zephra)");
    app.add_option("--printer", options.Printer, "printer to use (default: the default printer)");
    zephra::tools::RegisterCommands(app, options);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }
    return options.Result;
}
