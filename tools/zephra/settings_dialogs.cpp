#include "tools/zephra/settings_dialogs.h"

#include "common/devmode.h"
#include "ui/settings/dialogs.h"

#include <cstring>

namespace zephra::tools {

namespace {

const SettingsDialog kDialogs[] = {
    {"overcoat", kOvercoatTemplate, "OverlayDlgProc", false},
    {"black-resin", kBlackResinTemplate, "BlackResinProc", true},
    {"colour-correction", kColourCorrectionTemplate, "ColorCorrectionProc", false},
    {"advanced-colour", kAdvancedColoursTemplate, "AdvancedColorsProc", false},
    {"encoder", kEncoderTemplate, "EncoderWindowProc", false},
};

// Everything after the "UM20" signature.
constexpr size_t kCopied = sizeof(PrivateDevmode) - 4;

} // namespace

const SettingsDialog* FindSettingsDialog(const std::string& name) {
    for (const SettingsDialog& d : kDialogs) {
        if (name == d.Name) {
            return &d;
        }
    }
    return nullptr;
}

std::string SettingsDialogNames() {
    std::string names;
    for (const SettingsDialog& d : kDialogs) {
        names += (names.empty() ? "" : "|") + std::string(d.Name);
    }
    return names;
}

void FillDialogSettings(DialogSettings* settings, const std::vector<BYTE>& record,
                        HINSTANCE module) {
    std::memset(settings, 0, sizeof *settings);
    const auto* dm = reinterpret_cast<const DEVMODEW*>(record.data());
    const BYTE* priv = record.data() + dm->dmSize;
    std::memcpy(reinterpret_cast<BYTE*>(&settings->Settings) + 4, priv + 4, kCopied);
    settings->Settings.UiOrientation = static_cast<BYTE>(dm->dmOrientation & 0xFF);
    settings->Instance = module;
}

void StoreDialogSettings(const DialogSettings& settings, std::vector<BYTE>* record) {
    auto* dm = reinterpret_cast<DEVMODEW*>(record->data());
    BYTE* priv = record->data() + dm->dmSize;
    std::memcpy(priv + 4, reinterpret_cast<const BYTE*>(&settings.Settings) + 4, kCopied);
    dm->dmOrientation = settings.Settings.UiOrientation;
    // The tree keeps the black resin choice true to the colour formats
    // whenever a dialog closes.
    KeepResinChoiceConsistent(dm);
}

} // namespace zephra::tools
