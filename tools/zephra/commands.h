// Subcommands of the zephra tool. Each command file defines one function
// that adds its subcommands to the application; registry.cpp lists them,
// so that the commands and their order are read in one place. A command
// sets Options::Result when it has run.
#pragma once

#include "tools/zephra/options.h"

#include <CLI/CLI.hpp>

namespace zephra::tools {

void RegisterCapsCommand(CLI::App& app, Options& options);
void RegisterConvertCommand(CLI::App& app, Options& options);
void RegisterCupsCommand(CLI::App& app, Options& options);
void RegisterDeviceCommand(CLI::App& app, Options& options);
void RegisterDialogCommand(CLI::App& app, Options& options);
void RegisterInspectCommand(CLI::App& app, Options& options);
void RegisterJobsCommand(CLI::App& app, Options& options);
void RegisterPrintCommand(CLI::App& app, Options& options);
void RegisterPrinterCommands(CLI::App& app, Options& options);
void RegisterSettingsCommand(CLI::App& app, Options& options);
void RegisterSheetCommands(CLI::App& app, Options& options);

// Adds every subcommand of the list in registry.cpp.
void RegisterCommands(CLI::App& app, Options& options);

} // namespace zephra::tools
