// What every subcommand starts from: the installation root (made with a
// default printer on first use), the chosen printer and its driver.
#pragma once

#include "platform/engine/loader.h"
#include "platform/spooler/store.h"
#include "tools/zephra/options.h"

#include <memory>
#include <optional>
#include <string>

namespace zephra::tools {

// Opens the root and the store; on failure prints why and returns NULL.
spooler::Store* OpenRoot(const Options& options);
// The printer named by --printer, else the default printer.
std::optional<spooler::PrinterRecord> ChoosePrinter(spooler::Store& store, const Options& options);

// The chosen printer and the record of its driver; prints why and returns
// false when there is none.
bool FindPrinterAndDriver(const Options& options, spooler::Store** store,
                          spooler::PrinterRecord* printer, spooler::DriverRecord* driver);

// A printer opened for the engine: its handle, its loaded driver.
struct PrinterSession {
    HANDLE Handle = nullptr;
    spooler::PrinterRecord Printer;
    spooler::DriverRecord Driver;
    std::unique_ptr<engine::DriverModule> Module;
    engine::DeviceOptions DeviceOptions() const;
    ~PrinterSession();
};
std::unique_ptr<PrinterSession> OpenPrinterSession(const Options& options);

int Fail(const std::string& message);

} // namespace zephra::tools
