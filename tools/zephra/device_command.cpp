// zephra device: enables a device record on the printer's driver and shows
// what the driver reports about the page.
#include "common/devmode.h"
#include "tools/zephra/commands.h"
#include "tools/zephra/session.h"

#include <cstdio>

namespace zephra::tools {

namespace {

// Returns the status stored in options.Result: 1 when no session opens, Fail's result when
// enabling fails, and 0 once the report is printed. An orientation of 0 means none was asked for.
int RunDevice(const Options& options, int orientation) {
    auto session = OpenPrinterSession(options);
    if (!session) {
        return 1;
    }
    // dm is only a view into this vector, so record must not be resized or destroyed while dm is
    // in use.
    std::vector<BYTE> record(kFullDevmodeSize);
    auto* dm = reinterpret_cast<DEVMODEW*>(record.data());
    SetDevmodeDefaults(dm, nullptr);
    // Applied after the defaults so that they cannot overwrite the requested value.
    if (orientation != 0) {
        dm->dmOrientation = static_cast<SHORT>(orientation);
    }
    std::string error;
    auto device = engine::Device::Enable(*session->Module, session->DeviceOptions(), dm, &error);
    if (!device) {
        return Fail(error);
    }
    const GDIINFO& gi = device->Caps();
    std::printf("printer        %s\n", session->Printer.Name.c_str());
    std::printf("driver         %s\n", session->Driver.DriverPath.c_str());
    std::printf("page           %u x %u dots\n", gi.ulHorzRes, gi.ulVertRes);
    std::printf("resolution     %u x %u dpi\n", gi.ulLogPixelsX, gi.ulLogPixelsY);
    std::printf("size           %u x %u mm\n", gi.ulHorzSize, gi.ulVertSize);
    std::printf("colour         %u bits per pixel, dither format %u\n", gi.cBitsPixel,
                device->Info().iDitherFormat);
    return 0;
}

} // namespace

void RegisterDeviceCommand(CLI::App& app, Options& options) {
    auto* cmd = app.add_subcommand("device", "enable a device record and show its page geometry");
    // Static because the callback runs during parsing, after this function has returned. Range(1,
    // 2) rejects a typed 0, so 0 can only mean the option was absent.
    static int orientation = 0;
    cmd->add_option("--orientation", orientation, "1 portrait, 2 landscape")
        ->check(CLI::Range(1, 2));
    // options is held by reference and must outlive the parse.
    cmd->callback([&options] { options.Result = RunDevice(options, orientation); });
}

} // namespace zephra::tools
