/*
 * Delivers the creation event to a printer's interface module. The printer's name leads to its
 * record, the record to its driver, and the driver to a module path that is checked on the host,
 * loaded, called once and unloaded. No state is kept between calls, and the message is written
 * only when the result is false.
 */
#include "platform/spooler/ui_event.h"

#include "platform/base/root.h"
#include "platform/base/text.h"
#include "platform/spooler/store.h"
#include "win_ddiui.h"
#include "win_kernel.h"

#include <filesystem>

namespace zephra::spooler {

bool SendPrinterInitialize(const std::string& printer, std::string* error) {
    Store* store = Store::Shared();
    const auto record = store ? store->GetPrinter(printer) : std::nullopt;
    const auto driver = record ? store->GetDriver(record->Driver) : std::nullopt;
    if (!driver) {
        *error = "printer \"" + printer + "\" has no installed driver";
        return false;
    }
    const std::u16string uiPath = base::ToUtf16(driver->UiPath);
    const auto host = base::MapWindowsPath(uiPath);
    std::error_code ec;
    // With the error_code argument a failed lookup counts as a missing file instead of throwing.
    if (!host || !std::filesystem::exists(*host, ec)) {
        return true;
    }
    HMODULE module = LoadLibraryW(uiPath.c_str());
    if (module == nullptr) {
        *error = "cannot load the interface module " + driver->UiPath + " (error " +
                 std::to_string(GetLastError()) + ")";
        return false;
    }
    auto event = reinterpret_cast<PFN_DrvPrinterEvent>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "DrvPrinterEvent")));
    std::u16string name = base::ToUtf16(printer);
    // The event takes a writable string, hence the local copy of the name.
    const bool ok = event != nullptr && event(name.data(), PRINTER_EVENT_INITIALIZE, 0, 0);
    FreeLibrary(module);
    if (!ok) {
        *error = event ? "the interface module refused printer \"" + printer + "\""
                       : "the interface module has no DrvPrinterEvent";
    }
    return ok;
}

} // namespace zephra::spooler
