// zephra preferences and zephra properties: the printing preferences of a
// job and the printer's own property sheet, run as an application and the
// printers folder run them: the interface module's sheet entry point
// through CommonPropertySheetUIW, with a script as the user (--script). On
// OK the preferences write the device mode the application gets; the
// printer's sheet stores its settings itself when it is applied. Cancel,
// or a script line that cannot be done, stores and writes nothing.
#include "common/devmode.h"
#include "platform/cpsui/session.h"
#include "tools/zephra/commands.h"
#include "tools/zephra/devmode_fields.h"
#include "tools/zephra/session.h"
#include "tools/zephra/sheet_script.h"
#include "tools/zephra/ui_module.h"
#include "tools/zephra/web_session.h"
#include "win_cpsui.h"
#include "win_ddiui.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace zephra::tools {

namespace {

struct SheetArgs {
    std::string In;
    std::string Out;
    std::string Script;
    bool Dump = false;
    bool NoPermission = false;
    bool Web = false;
    bool Open = false;
};

int NoScreen(const char* command) {
    std::fprintf(stderr,
                 "zephra %s: there is no screen to show the sheet on here; give --script FILE "
                 "to run it with a script, or open it in the browser with zephra %s --web\n",
                 command, command);
    return 2;
}

bool ReadScript(const std::string& path, std::string* text, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read the script " + path;
        return false;
    }
    text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// The module's sheet entry point run through CommonPropertySheetUIW with
// the header as its lParam and the script as the user; CPSUI_OK,
// CPSUI_CANCEL, or -1 after a message (no such entry, a script line that
// cannot be done, a sheet that will not open).
LONG RunSheetEntry(const UiSession& printer, const char* name, LPARAM header,
                   const SheetArgs& args) {
    auto entry = printer.Ui->Get<PFNPROPSHEETUI>(name);
    if (entry == nullptr) {
        Fail(std::string("the interface module has no ") + name);
        return -1;
    }
    const std::string& scriptPath = args.Script;
    cpsui::SheetSession::OpenSheet open = [entry, header](DWORD* result) {
        return CommonPropertySheetUIW(nullptr, entry, header, result);
    };
    if (args.Web) {
        // The browser is the user: the sheet runs until its OK, Cancel or
        // close button is pressed there.
        LONG shown = -1;
        const int served = RunInBrowser(
            [&] {
                cpsui::SheetSession session(std::move(open), RunSheetLine);
                DWORD result = 0;
                shown = session.Wait(&result);
                return 0;
            },
            args.Open);
        if (served < 0) {
            return -1;
        }
        if (shown != CPSUI_OK && shown != CPSUI_CANCEL) {
            Fail("the property sheet failed (result " + std::to_string(shown) + ")");
            return -1;
        }
        return shown;
    }
    std::string script;
    std::string error;
    if (!ReadScript(scriptPath, &script, &error)) {
        Fail(error);
        return -1;
    }
    // A script that cannot run is refused before the sheet opens.
    if (!SheetRunner().Check(script, scriptPath, &error)) {
        Fail(error);
        return -1;
    }
    cpsui::SheetSession session(std::move(open), RunSheetLine);
    if (!session.WaitOpen()) {
        DWORD result = 0;
        const LONG shown = session.Wait(&result);
        Fail("the property sheet did not open (result " + std::to_string(shown) + ")");
        return -1;
    }
    std::string log;
    const bool ok = session.RunScript(script, args.Dump, &log, &error);
    std::fputs(log.c_str(), stdout);
    if (!ok) {
        session.Wait(nullptr);
        Fail(scriptPath + ":" + error + "; nothing was stored");
        return -1;
    }
    if (!session.Closed()) {
        session.Abort();
        Fail(scriptPath + ": the script ended with the sheet still open; nothing was stored");
        return -1;
    }
    DWORD result = 0;
    const LONG shown = session.Wait(&result);
    if (shown != CPSUI_OK && shown != CPSUI_CANCEL) {
        Fail("the property sheet failed (result " + std::to_string(shown) + ")");
        return -1;
    }
    return shown;
}

int RunPreferences(const Options& options, const SheetArgs& args) {
    std::string error;
    std::optional<std::vector<BYTE>> input;
    if (!ReadInputDevmode(args.In, &input, &error)) {
        return Fail(error);
    }
    if (args.Script.empty() && !args.Web) {
        return NoScreen("preferences");
    }
    auto session = OpenUiSession(options);
    if (!session) {
        return 1;
    }
    std::vector<BYTE> in = input ? *input : std::vector<BYTE>();
    std::vector<BYTE> out(kFullDevmodeSize, 0);
    DOCUMENTPROPERTYHEADER header{};
    header.cbSize = sizeof header;
    header.hPrinter = session->Handle;
    header.pszPrinterName = session->Name.data();
    header.pdmIn = input ? reinterpret_cast<DEVMODEW*>(in.data()) : nullptr;
    header.pdmOut = reinterpret_cast<DEVMODEW*>(out.data());
    header.cbOut = kFullDevmodeSize;
    header.fMode = DM_OUT_BUFFER | DM_IN_PROMPT | (input ? DM_IN_BUFFER : 0) |
                   (args.NoPermission ? DM_NOPERMISSION : 0);
    const LONG shown = RunSheetEntry(*session, "DrvDocumentPropertySheets",
                                     reinterpret_cast<LPARAM>(&header), args);
    if (shown < 0) {
        return 1;
    }
    if (shown != CPSUI_OK) {
        std::fputs("cancelled: nothing written\n", stderr);
        return 1;
    }
    const auto* dm = reinterpret_cast<const DEVMODEW*>(out.data());
    out.resize(std::min<size_t>(out.size(), size_t{dm->dmSize} + dm->dmDriverExtra));
    if (!args.Out.empty()) {
        if (!WriteFileAtomically(args.Out, out, &error)) {
            return Fail(error);
        }
        std::printf("wrote the device mode (%zu bytes) to %s\n", out.size(), args.Out.c_str());
    } else {
        std::fputs(ShowDevmode(out).c_str(), stdout);
    }
    return 0;
}

int RunProperties(const Options& options, const SheetArgs& args) {
    if (args.Script.empty() && !args.Web) {
        return NoScreen("properties");
    }
    auto session = OpenUiSession(options);
    if (!session) {
        return 1;
    }
    DEVICEPROPERTYHEADER header{};
    header.cbSize = sizeof header;
    header.Flags = args.NoPermission ? DPS_NOPERMISSION : 0;
    header.hPrinter = session->Handle;
    header.pszPrinterName = session->Name.data();
    const LONG shown =
        RunSheetEntry(*session, "DrvDevicePropertySheets", reinterpret_cast<LPARAM>(&header), args);
    if (shown < 0) {
        return 1;
    }
    if (shown != CPSUI_OK) {
        std::fputs("cancelled: nothing stored\n", stderr);
        return 1;
    }
    std::printf("closed the properties of \"%s\" with OK\n", session->Printer.Name.c_str());
    return 0;
}

void AddSheetOptions(CLI::App* cmd, SheetArgs* args) {
    cmd->add_option("--script", args->Script, "run the sheet with this script as the user");
    cmd->add_flag("--dump", args->Dump, "print the active window's tree after every line");
    cmd->add_flag("--no-permission", args->NoPermission,
                  "as a user who may look at the settings but not change them");
    AddWebOptions(cmd, &args->Web, &args->Open);
}

} // namespace

void RegisterSheetCommands(CLI::App& app, Options& options) {
    static SheetArgs preferences;
    auto* prefs = app.add_subcommand("preferences", "the printing preferences of a job");
    prefs->add_option("--devmode-in", preferences.In, "device mode file the job starts from");
    prefs->add_option("--out", preferences.Out,
                      "write the device mode to this file on OK (else show its fields)");
    AddSheetOptions(prefs, &preferences);
    prefs->callback([&options] { options.Result = RunPreferences(options, preferences); });

    static SheetArgs properties;
    auto* props = app.add_subcommand("properties", "the printer's property sheet");
    AddSheetOptions(props, &properties);
    props->callback([&options] { options.Result = RunProperties(options, properties); });
}

} // namespace zephra::tools
