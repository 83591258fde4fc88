// The zephra command line: printers, device records, printing and
// inspecting cards. The subcommands are listed in registry.cpp.
#include "tools/zephra/commands.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <new>

int main(int argc, char** argv) {
    CLI::App app{"zephra: the Zephra card printer driver from the command line"};
    app.require_subcommand(1);
    // The driver's version as its records carry it (dmDriverVersion).
    app.set_version_flag("--version", "zephra 1.0, driver version 0x0100");
    zephra::tools::Options options;
    app.add_option("--root", options.Root,
                   "installation root (default $ZEPHRA_ROOT, else ~/.local/share/zephra)");
    app.add_option("--printer", options.Printer, "printer to use (default: the default printer)");
    zephra::tools::RegisterCommands(app, options);
    // The commands run inside parse. Whatever a library throws at them ends
    // here as a message and a failure, never as an abort.
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "zephra: out of memory\n");
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zephra: %s\n", e.what());
        return 1;
    }
    return options.Result;
}
