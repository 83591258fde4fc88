// The subcommands of the zephra tool, in the order the help lists them. A
// new command declares its function in commands.h and adds one row here.
#include "tools/zephra/commands.h"

namespace zephra::tools {

namespace {

using CommandRegistrar = void (*)(CLI::App& app, Options& options);

constexpr CommandRegistrar kCommands[] = {
    RegisterCapsCommand,   RegisterConvertCommand,  RegisterCupsCommand,     RegisterDeviceCommand,
    RegisterDialogCommand, RegisterPrintCommand,    RegisterPrinterCommands, RegisterInspectCommand,
    RegisterJobsCommand,   RegisterSettingsCommand, RegisterSheetCommands,
};

} // namespace

void RegisterCommands(CLI::App& app, Options& options) {
    for (CommandRegistrar r : kCommands) {
        r(app, options);
    }
}

} // namespace zephra::tools
