// zephra settings: the device mode an application gets for the printer,
// through the interface module's windowless document-properties call (the
// size query, then DM_COPY), optionally from an input record and with
// fields edited as an application edits them, and merged once more by the
// driver unless --no-merge is given. Shows the record or writes its bytes.
#include "common/devmode.h"
#include "tools/zephra/commands.h"
#include "tools/zephra/devmode_fields.h"
#include "tools/zephra/field_guide.h"
#include "tools/zephra/plain_options.h"
#include "tools/zephra/session.h"
#include "tools/zephra/ui_module.h"

#include <cstdio>

namespace zephra::tools {

namespace {

struct SettingsArgs {
    std::string In;
    std::vector<std::string> Set;
    std::string Out;
    bool Show = false;
    bool NoMerge = false;
    bool List = false;
};

// Every field --set takes, with the driver's default record's values.
int ListSettings() {
    std::vector<BYTE> defaults(kFullDevmodeSize);
    SetDevmodeDefaults(reinterpret_cast<DEVMODEW*>(defaults.data()), u"Zephra");
    std::fputs(ListFields(defaults).c_str(), stdout);
    std::fputs("\nThe plain options of zephra print and the fields they set:\n", stdout);
    std::fputs(ListPlainOptions().c_str(), stdout);
    return 0;
}

int RunSettings(const Options& options, const SettingsArgs& args) {
    if (args.List) {
        return ListSettings();
    }
    std::string error;
    std::optional<std::vector<BYTE>> input;
    if (!ReadInputDevmode(args.In, &input, &error)) {
        return Fail(error);
    }
    auto session = OpenUiSession(options);
    if (!session) {
        return 1;
    }
    auto record = DocumentProperties(*session->Ui, session->Handle, session->Name,
                                     input ? &*input : nullptr, &error);
    if (!record) {
        return Fail(error);
    }
    if (!args.Set.empty()) {
        for (const std::string& assignment : args.Set) {
            if (!SetDevmodeField(*record, assignment, &error)) {
                return Fail(error);
            }
        }
        KeepResinChoiceConsistent(reinterpret_cast<DEVMODEW*>(record->data()));
        if (!args.NoMerge) {
            // An application hands its edited record back to the driver,
            // which takes what it honours and corrects the rest.
            record =
                DocumentProperties(*session->Ui, session->Handle, session->Name, &*record, &error);
            if (!record) {
                return Fail(error);
            }
        }
    }
    if (!args.Out.empty() && !WriteFileAtomically(args.Out, *record, &error)) {
        return Fail(error);
    }
    if (args.Show || args.Out.empty()) {
        std::fputs(ShowDevmode(*record).c_str(), stdout);
    }
    return 0;
}

} // namespace

void RegisterSettingsCommand(CLI::App& app, Options& options) {
    auto* cmd = app.add_subcommand("settings", "the device mode an application gets, edited");
    static SettingsArgs args;
    cmd->add_option("--devmode-in", args.In, "device mode file to start from");
    cmd->add_option("--set", args.Set, "FIELD=VALUE, as often as needed");
    cmd->add_option("--out", args.Out, "write the record's bytes to this file");
    cmd->add_flag("--show", args.Show, "show the record's fields (the default without --out)");
    cmd->add_flag("--no-merge", args.NoMerge, "keep the edits as they are, unchecked");
    cmd->add_flag("--list", args.List,
                  "list every field --set takes: its default, meaning and values");
    cmd->callback([&options] { options.Result = RunSettings(options, args); });
}

} // namespace zephra::tools
