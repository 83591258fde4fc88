// Subcommands of the zephra tool. Each command file registers itself with a
// ZEPHRA_COMMAND line, so that adding a command touches no other file; a
// command sets Options::Result when it has run.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace zephra::tools {

struct Options {
    std::string Root;
    std::string Printer;
    int Result = 0;
};

using CommandRegistrar = void (*)(CLI::App& app, Options& options);

// Registration of one command file, in the order the files are linked;
// the help lists commands in name order whatever that is.
struct RegisterCommand {
    explicit RegisterCommand(CommandRegistrar registrar);
};
void RegisterCommands(CLI::App& app, Options& options);

#define ZEPHRA_COMMAND(fn) static ::zephra::tools::RegisterCommand zephra_command_##fn(fn)

} // namespace zephra::tools
