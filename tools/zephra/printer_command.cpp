// zephra printer ...: the printers of the installation root.
#include "tools/zephra/commands.h"
#include "tools/zephra/session.h"

#include <cstdio>

namespace zephra::tools {

namespace {
void RegisterPrinterCommands(CLI::App& app, Options& options) {
    auto* printer = app.add_subcommand("printer", "manage printers");
    printer->require_subcommand(1);
    auto* list = printer->add_subcommand("list", "list the printers");
    list->callback([&options] {
        spooler::Store* store = OpenRoot(options);
        if (store == nullptr) {
            options.Result = 1;
            return;
        }
        for (const auto& p : store->ListPrinters()) {
            std::printf("%s%s\t%s\n", p.IsDefault ? "* " : "  ", p.Name.c_str(), p.Port.c_str());
        }
    });
}

} // namespace

ZEPHRA_COMMAND(RegisterPrinterCommands);

} // namespace zephra::tools
