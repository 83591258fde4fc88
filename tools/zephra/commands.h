// Subcommands of the zephra tool. Each registers itself on the app and sets
// Options::Result when it has run.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace zephra::tools {

struct Options {
    std::string Root;
    std::string Printer;
    int Result = 0;
};

void RegisterCommands(CLI::App& app, Options& options);
void RegisterDeviceCommand(CLI::App& app, Options& options);
void RegisterPrinterCommands(CLI::App& app, Options& options);

} // namespace zephra::tools
