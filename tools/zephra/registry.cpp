#include "tools/zephra/commands.h"

#include <vector>

namespace zephra::tools {

namespace {
std::vector<CommandRegistrar>& Registrars() {
    static std::vector<CommandRegistrar> all;
    return all;
}
} // namespace

RegisterCommand::RegisterCommand(CommandRegistrar registrar) {
    Registrars().push_back(registrar);
}

void RegisterCommands(CLI::App& app, Options& options) {
    for (CommandRegistrar r : Registrars()) {
        r(app, options);
    }
}

} // namespace zephra::tools
