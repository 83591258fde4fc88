/*
 * Sets up a private copy of a device mode for the interface module's dialogs and brings the edited
 * settings back into it. OpenDialogHost copies the record and builds the sheet and the settings
 * block around that copy; StoreDialogSettings later carries the settings block into the record,
 * and CloseDialogHost releases the font. The caller's own record stays as it was, so the result is
 * read from the host.
 */
#include "tools/zephra/settings_dialogs.h"

#include "common/devmode.h"
#include "ui/settings/about_box.h"
#include "win_gdi.h"
#include "win_user.h"

#include <cstring>

namespace zephra::tools {

namespace {

LPARAM SettingsParam(DialogHost& host) {
    return reinterpret_cast<LPARAM>(&host.Settings);
}

LPARAM RequestParam(DialogHost& host) {
    // The request is kept in the host because the dialog gets a pointer to it, which a local
    // variable would not outlive.
    host.Request = {0, &host.Settings};
    return reinterpret_cast<LPARAM>(&host.Request);
}

const HostedDialog kDialogs[] = {
    {"about", kAboutTemplate, "AboutBoxProc", SettingsParam, false},
    {"status-monitor", kStatusMonitorTemplate, "StatusmonitorBoxProc", SettingsParam, false},
    {"overcoat", kOvercoatTemplate, "OverlayDlgProc", SettingsParam, true},
    {"black-resin", kBlackResinTemplate, "BlackResinProc", RequestParam, true},
    {"colour-correction", kColourCorrectionTemplate, "ColorCorrectionProc", SettingsParam, true},
    {"advanced-colour", kAdvancedColoursTemplate, "AdvancedColorsProc", SettingsParam, true},
    {"encoder", kEncoderTemplate, "EncoderWindowProc", SettingsParam, true},
};

// Everything after the "UM20" signature.
constexpr size_t kCopied = sizeof(PrivateDevmode) - 4;

} // namespace

const HostedDialog* FindHostedDialog(const std::string& name) {
    for (const HostedDialog& d : kDialogs) {
        if (name == d.Name) {
            return &d;
        }
    }
    return nullptr;
}

std::string HostedDialogNames() {
    std::string names;
    for (const HostedDialog& d : kDialogs) {
        names += (names.empty() ? "" : ", ") + std::string(d.Name);
    }
    return names;
}

void OpenDialogHost(DialogHost* host, const std::vector<BYTE>& record, HMODULE module,
                    HANDLE printer) {
    // The sheet points into this copy and the settings point at the sheet, so after this call the
    // host must stay where it is and its Record must not be resized.
    host->Record = record;
    auto* dm = reinterpret_cast<DEVMODEW*>(host->Record.data());
    // The sheet's DialogFont.
    LOGFONTW font{};
    // A negative height asks GDI for the character height rather than the cell height.
    font.lfHeight = -11;
    font.lfWeight = FW_NORMAL;
    font.lfPitchAndFamily = FF_SWISS;
    std::memcpy(font.lfFaceName, u"Arial", sizeof u"Arial");
    host->Sheet = SheetData{};
    host->Sheet.CurrentDevmode = dm;
    host->Sheet.SheetDevmode = dm;
    host->Sheet.Printer = printer;
    host->Sheet.Instance = module;
    host->Sheet.Permission = TRUE;
    host->Sheet.DialogFont = CreateFontIndirectW(&font);
    host->Settings = DialogSettings{};
    host->Settings.Instance = module;
    host->Settings.Sheet = &host->Sheet;
    host->Settings.Font = host->Sheet.DialogFont;
    // The private part starts dmSize bytes into the record, and 4 more skip its signature: with a
    // dmSize of 220 the copy begins at byte 224.
    std::memcpy(reinterpret_cast<BYTE*>(&host->Settings.Settings) + 4,
                host->Record.data() + dm->dmSize + 4, kCopied);
    // Must follow the copy, which would otherwise overwrite it with the record's stored
    // UiOrientation.
    host->Settings.Settings.UiOrientation = static_cast<BYTE>(dm->dmOrientation & 0xFF);
}

void CloseDialogHost(DialogHost* host) {
    if (host->Sheet.DialogFont != nullptr) {
        DeleteObject(host->Sheet.DialogFont);
        // Clearing the handle makes a second call harmless.
        host->Sheet.DialogFont = nullptr;
    }
}

void StoreDialogSettings(DialogHost* host) {
    auto* dm = reinterpret_cast<DEVMODEW*>(host->Record.data());
    std::memcpy(host->Record.data() + dm->dmSize + 4,
                reinterpret_cast<const BYTE*>(&host->Settings.Settings) + 4, kCopied);
    dm->dmOrientation = host->Settings.Settings.UiOrientation;
    // Runs last, since it has to see the private fields just copied in.
    KeepResinChoiceConsistent(dm);
}

} // namespace zephra::tools
