// zephra dialog NAME: one of the interface module's dialogs for the
// current printer (or on a given device mode) on the window system, with
// the DialogSettings the option trees would give it, driven by a script of
// user actions and dumped as a window tree; the settings dialogs' results
// can be written as a device mode. A new dialog is one row of the table in
// settings_dialogs.cpp.
#include "platform/base/text.h"
#include "platform/user/host.h"
#include "tools/script/script.h"
#include "tools/zephra/commands.h"
#include "tools/zephra/session.h"
#include "tools/zephra/settings_dialogs.h"
#include "tools/zephra/ui_module.h"
#include "tools/zephra/web_session.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

namespace zephra::tools {

namespace {

constexpr int kOpenTimeoutMs = 10000;

struct DialogArgs {
    std::string Name;
    std::string Script;
    std::string Capture;
    std::string In;
    std::string Out;
    bool Dump = false;
    bool Web = false;
    bool Open = false;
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
    const HostedDialog* entry = FindHostedDialog(args.Name);
    if (entry == nullptr) {
        return Fail("unknown dialog \"" + args.Name + "\" (known: " + HostedDialogNames() + ")");
    }
    std::string script, error;
    std::optional<std::vector<BYTE>> input;
    if (!args.In.empty()) {
        input = ReadDevmodeFile(args.In, &error);
        if (!input) {
            return Fail(error);
        }
    }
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
    // The printer's current record, with the given one merged in as an
    // application's record is.
    auto record = DocumentProperties(*session->Ui, session->Handle, session->Name,
                                     input ? &*input : nullptr, &error);
    if (!record) {
        return Fail(error);
    }
    auto proc = session->Ui->Get<DLGPROC>(entry->Procedure);
    if (proc == nullptr) {
        return Fail(std::string("the interface module has no ") + entry->Procedure);
    }
    DialogHost host;
    OpenDialogHost(&host, *record, session->Ui->Handle(), session->Handle);

    if (!args.Web) {
        user::SetHelpHook([](HWND, const std::u16string& path, UINT command, ULONG_PTR) {
            std::printf("help %s (%s)\n", base::ToUtf8(path).c_str(),
                        command == HELP_CONTENTS ? "contents" : "other");
            return true;
        });
    }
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
        CloseDialogHost(&host);
        return Fail("the dialog \"" + args.Name + "\" cannot open (error " +
                    std::to_string(openError) + ")");
    }
    script::Settle(dialog, kOpenTimeoutMs);
    if (args.Web) {
        // The browser is the user until the dialog is closed there.
        const int served = RunInBrowser(
            [&] {
                while (!thread.Join(1000)) {
                }
                return 0;
            },
            args.Open);
        if (served < 0) {
            CloseAll(thread);
            CloseDialogHost(&host);
            return 1;
        }
    }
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
    CloseDialogHost(&host);
    if (!ok) {
        return Fail(error);
    }
    if (!closed) {
        return Fail("the dialog does not close");
    }
    if (entry->WritesBack) {
        StoreDialogSettings(&host);
    }
    if (!args.Out.empty() && !WriteFileAtomically(args.Out, host.Record, &error)) {
        return Fail(error);
    }
    std::printf("dialog ended with %lld\n", static_cast<long long>(result));
    return 0;
}

} // namespace

void RegisterDialogCommand(CLI::App& app, Options& options) {
    auto args = std::make_shared<DialogArgs>();
    auto* cmd = app.add_subcommand("dialog", "open one of the driver's dialogs and act on it");
    cmd->add_option("name", args->Name, HostedDialogNames())->required();
    cmd->add_option("--script", args->Script, "user actions, one a line (see the README)");
    cmd->add_flag("--dump", args->Dump, "print the window tree at the end");
    cmd->add_option("--capture", args->Capture, "write the painted window as a .bmp at the end");
    cmd->add_option("--devmode-in", args->In, "device mode file to open the dialog on");
    cmd->add_option("--out", args->Out, "write the resulting device mode to this file");
    AddWebOptions(cmd, &args->Web, &args->Open);
    cmd->callback([&options, args] { options.Result = RunDialog(options, *args); });
}

} // namespace zephra::tools
