// zephra dialog NAME: one of the interface module's dialogs for the
// current printer on the window system, with the DialogSettings the
// option trees would give it, driven by a script of user actions and
// dumped as a window tree. A new dialog is one row of kDialogs.
#include "platform/base/text.h"
#include "platform/user/host.h"
#include "tools/script/script.h"
#include "tools/zephra/commands.h"
#include "tools/zephra/session.h"
#include "tools/zephra/ui_module.h"
#include "ui/entry/sheet_data.h"
#include "ui/settings/about_box.h"
#include "ui/settings/dialog_settings.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

namespace zephra::tools {

namespace {

constexpr int kOpenTimeoutMs = 10000;

// What a dialog opened from the command line works on: the printer's
// current record in a sheet of its own, and the settings copy the trees
// hand to their dialogs.
struct DialogHost {
    std::vector<BYTE> Record;
    SheetData Sheet{};
    DialogSettings Settings{};
};

LPARAM SettingsParam(DialogHost& host) {
    return reinterpret_cast<LPARAM>(&host.Settings);
}

struct DialogEntry {
    const char* Name;
    WORD Template;
    const char* Procedure; // the module's export
    LPARAM (*Param)(DialogHost& host);
};

constexpr DialogEntry kDialogs[] = {
    {"about", kAboutTemplate, "AboutBoxProc", SettingsParam},
    {"status-monitor", kStatusMonitorTemplate, "StatusmonitorBoxProc", SettingsParam},
};

struct DialogArgs {
    std::string Name;
    std::string Script;
    std::string Capture;
    bool Dump = false;
};

// Closes what is left open as the user would: the close button, else
// Escape; false when the windows do not go.
bool CloseAll(user::WindowThread& thread) {
    for (int i = 0; i < 50 && !thread.Done(); ++i) {
        HWND active = user::ActiveWindow();
        if (active != nullptr && !user::Close(active)) {
            user::Escape(active);
        }
        script::Settle(active, 2000);
        thread.Join(100);
    }
    return thread.Join(kOpenTimeoutMs);
}

int RunDialog(const Options& options, const DialogArgs& args) {
    const DialogEntry* entry = nullptr;
    std::string names;
    for (const DialogEntry& d : kDialogs) {
        names += std::string(names.empty() ? "" : ", ") + d.Name;
        if (args.Name == d.Name) {
            entry = &d;
        }
    }
    if (entry == nullptr) {
        return Fail("unknown dialog \"" + args.Name + "\" (known: " + names + ")");
    }
    std::string script, error;
    script::Runner runner;
    if (!args.Script.empty()) {
        std::ifstream in(args.Script, std::ios::binary);
        if (!in) {
            return Fail("cannot read the script " + args.Script);
        }
        std::ostringstream s;
        s << in.rdbuf();
        script = s.str();
        // A script that cannot run is refused before the dialog opens.
        if (!runner.Check(script, args.Script, &error)) {
            return Fail(error);
        }
    }
    auto session = OpenUiSession(options);
    if (!session) {
        return 1;
    }
    auto record = DocumentProperties(*session->Ui, session->Handle, session->Name, nullptr, &error);
    if (!record) {
        return Fail(error);
    }
    auto proc = session->Ui->Get<DLGPROC>(entry->Procedure);
    if (proc == nullptr) {
        return Fail(std::string("the interface module has no ") + entry->Procedure);
    }
    DialogHost host;
    host.Record = *record;
    auto* devmode = reinterpret_cast<DEVMODEW*>(host.Record.data());
    LOGFONTW font{};
    font.lfHeight = -11;
    font.lfWeight = FW_NORMAL;
    font.lfPitchAndFamily = FF_SWISS;
    std::memcpy(font.lfFaceName, u"Arial", sizeof u"Arial");
    host.Sheet.CurrentDevmode = devmode;
    host.Sheet.SheetDevmode = devmode;
    host.Sheet.Printer = session->Handle;
    host.Sheet.Instance = session->Ui->Handle();
    host.Sheet.Permission = TRUE;
    host.Sheet.DialogFont = CreateFontIndirectW(&font);
    host.Settings.Instance = session->Ui->Handle();
    host.Settings.Sheet = &host.Sheet;
    host.Settings.Font = host.Sheet.DialogFont;
    // The private fields after the signature, as the trees copy them.
    std::memcpy(reinterpret_cast<BYTE*>(&host.Settings.Settings) + 4,
                host.Record.data() + devmode->dmSize + 4, sizeof(PrivateDevmode) - 4);
    host.Settings.Settings.UiOrientation = static_cast<BYTE>(devmode->dmOrientation);

    user::SetHelpHook([](HWND, const std::u16string& path, UINT command, ULONG_PTR) {
        std::printf("help %s (%s)\n", base::ToUtf8(path).c_str(),
                    command == HELP_CONTENTS ? "contents" : "other");
        return true;
    });
    INT_PTR result = 0;
    DWORD openError = 0;
    const LPARAM param = entry->Param(host);
    HMODULE module = session->Ui->Handle();
    user::WindowThread thread([&] {
        result = DialogBoxParamW(module, MAKEINTRESOURCEW(entry->Template), nullptr, proc, param);
        openError = GetLastError();
    });
    HWND dialog = user::WaitForActiveChange(nullptr, kOpenTimeoutMs);
    if (dialog == nullptr) {
        thread.Join(kOpenTimeoutMs);
        DeleteObject(host.Sheet.DialogFont);
        return Fail("the dialog \"" + args.Name + "\" cannot open (error " +
                    std::to_string(openError) + ")");
    }
    script::Settle(dialog, kOpenTimeoutMs);
    std::ostringstream out;
    bool ok = runner.Run(script, args.Script, out, &error);
    std::cout << out.str();
    if (ok && args.Dump) {
        HWND active = user::ActiveWindow();
        std::cout << (active ? user::DumpTree(active) : std::string("no window is open\n"));
    }
    if (ok && !args.Capture.empty()) {
        HWND active = user::ActiveWindow();
        user::Image image;
        if (active == nullptr || !user::Capture(active, &image) ||
            !user::WriteBmp(image, args.Capture)) {
            error = "cannot write the picture " + args.Capture;
            ok = false;
        }
    }
    const bool closed = CloseAll(thread);
    user::SetHelpHook(nullptr);
    DeleteObject(host.Sheet.DialogFont);
    if (!ok) {
        return Fail(error);
    }
    if (!closed) {
        return Fail("the dialog does not close");
    }
    std::printf("dialog ended with %lld\n", static_cast<long long>(result));
    return 0;
}

} // namespace

void RegisterDialogCommand(CLI::App& app, Options& options) {
    auto args = std::make_shared<DialogArgs>();
    auto* cmd = app.add_subcommand("dialog", "open one of the driver's dialogs and act on it");
    cmd->add_option("name", args->Name, "about or status-monitor")->required();
    cmd->add_option("--script", args->Script, "user actions, one a line (see the README)");
    cmd->add_flag("--dump", args->Dump, "print the window tree at the end");
    cmd->add_option("--capture", args->Capture, "write the painted window as a .bmp at the end");
    cmd->callback([&options, args] { options.Result = RunDialog(options, *args); });
}

} // namespace zephra::tools
