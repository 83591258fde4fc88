// The printer creation event as the platform sends it: the printer's
// interface module is loaded by its Windows path and its DrvPrinterEvent
// called with PRINTER_EVENT_INITIALIZE. A host that wants printers to get
// their installation values installs this with SetPrinterCreatedHook.
#pragma once

#include <string>

namespace zephra::spooler {

// TRUE when the event was delivered and accepted, or when the printer's
// driver has no interface module installed; FALSE with a message when the
// module cannot be loaded or refuses the printer.
bool SendPrinterInitialize(const std::string& printer, std::string* error);

} // namespace zephra::spooler
