// zephra convert MODE: one DrvConvertDevMode call of the interface module.
// MODE is convert (CDM_CONVERT: the input into an output record of the
// current layout, or of --template's), convert351 (CDM_CONVERT351: the old
// 188-byte layout) or default (CDM_DRIVER_DEFAULT), or a mode number. The
// first line is the result (1 or 0), then "size N", then "error N" when it
// failed; the output record goes to --out and, with --show, to the screen.
#include "tools/zephra/commands.h"
#include "tools/zephra/devmode_fields.h"
#include "tools/zephra/session.h"
#include "tools/zephra/ui_module.h"

#include "common/devmode.h"
#include "win_ddiui.h"

#include <cstdio>
#include <cstring>

namespace zephra::tools {

namespace {

struct ConvertArgs {
    std::string Mode;
    std::string In;
    std::string Template;
    std::string Out;
    long Size = -1;
    bool Show = false;
};

int RunConvert(const Options& options, const ConvertArgs& args) {
    DWORD mode = 0;
    LONG needed = 0;
    if (args.Mode == "convert") {
        mode = CDM_CONVERT;
        needed = kFullDevmodeSize;
    } else if (args.Mode == "convert351") {
        mode = CDM_CONVERT351;
        needed = 644;
    } else if (args.Mode == "default") {
        mode = CDM_DRIVER_DEFAULT;
        needed = kFullDevmodeSize;
    } else {
        char* end = nullptr;
        mode = static_cast<DWORD>(std::strtoul(args.Mode.c_str(), &end, 0));
        if (args.Mode.empty() || *end != 0) {
            return Fail("the mode is convert, convert351, default or a number, not \"" + args.Mode +
                        "\"");
        }
        needed = kFullDevmodeSize;
    }
    std::string error;
    std::optional<std::vector<BYTE>> input;
    if (!args.In.empty() && !(input = ReadDevmodeFile(args.In, &error))) {
        return Fail(error);
    }
    std::vector<BYTE> output(kFullDevmodeSize);
    if (!args.Template.empty()) {
        auto t = ReadDevmodeFile(args.Template, &error);
        if (!t) {
            return Fail(error);
        }
        output = *t;
    } else {
        // An empty record of the current layout: the conversion fills it.
        auto* dm = reinterpret_cast<DEVMODEW*>(output.data());
        dm->dmSpecVersion = kDevmodeSpecVersion;
        dm->dmDriverVersion = kDevmodeDriverVersion;
        dm->dmSize = kPublicDevmodeSize;
        dm->dmDriverExtra = kPrivateDevmodeSize;
    }
    LONG size = args.Size >= 0 ? static_cast<LONG>(args.Size) : needed;
    // The call may write as many bytes as the size it is told; the buffer
    // always has them.
    if (output.size() < static_cast<size_t>(std::max<LONG>(size, 0))) {
        output.resize(static_cast<size_t>(size));
    }
    auto session = OpenUiSession(options);
    if (!session) {
        return 1;
    }
    auto convert = session->Ui->Get<PFN_DrvConvertDevMode>("DrvConvertDevMode");
    if (convert == nullptr) {
        return Fail("the interface module has no DrvConvertDevMode");
    }
    SetLastError(0);
    const BOOL ok =
        convert(session->Name.data(), input ? reinterpret_cast<DEVMODEW*>(input->data()) : nullptr,
                reinterpret_cast<DEVMODEW*>(output.data()), &size, mode);
    const DWORD lastError = GetLastError();
    std::printf("%d\nsize %d\n", ok, size);
    if (!ok) {
        std::printf("error %u\n", lastError);
        return 0;
    }
    const auto* dm = reinterpret_cast<const DEVMODEW*>(output.data());
    output.resize(std::min(output.size(), size_t{dm->dmSize} + dm->dmDriverExtra));
    if (!args.Out.empty() && !WriteFileAtomically(args.Out, output, &error)) {
        return Fail(error);
    }
    if (args.Show) {
        std::fputs(ShowDevmode(output).c_str(), stdout);
    }
    return 0;
}

} // namespace

void RegisterConvertCommand(CLI::App& app, Options& options) {
    auto* cmd = app.add_subcommand("convert", "convert a device mode (DrvConvertDevMode)");
    static ConvertArgs args;
    cmd->add_option("mode", args.Mode, "convert, convert351, default, or a mode number")
        ->required();
    cmd->add_option("--devmode-in", args.In, "the input device mode file");
    cmd->add_option("--template", args.Template, "output record to convert into (convert)");
    cmd->add_option("--size", args.Size, "buffer size to report to the driver");
    cmd->add_option("--out", args.Out, "write the output record to this file");
    cmd->add_flag("--show", args.Show, "show the output record's fields");
    cmd->callback([&options] { options.Result = RunConvert(options, args); });
}

} // namespace zephra::tools
