// The registry layer behind the spooler's printer data. Each printer has a
// key "System\CurrentControlSet\Control\Print\Printers\<printer>" under
// HKEY_LOCAL_MACHINE with the subkey "PrinterDriverData". The spooler keeps
// its own view of a printer's data (the store's printer_data table); a
// SetPrinterDataW writes both the view and the key in one transaction,
// while the Reg* calls reach only the key. The two can therefore differ,
// as they can on the platform, and a caller that re-publishes a value
// through the spooler is seen doing so.
//
// Keys are rows tied to their printer: removing a printer removes them.
// A printer name is only ever a bound value, never part of a path or SQL.
#pragma once

#include "platform/spooler/store.h"

#include <optional>
#include <string>

namespace zephra::spooler {

inline constexpr const char* kPrinterDriverDataKey = "PrinterDriverData";

// Creates the layer's tables in the store when they are missing.
bool EnsureRegistryTables(Store& store);

std::optional<DataValue> GetRegistryValue(Store& store, const std::string& printer,
                                          const std::string& subkey, const std::string& name);
bool SetRegistryValue(Store& store, const std::string& printer, const std::string& subkey,
                      const std::string& name, const DataValue& value);
// FALSE when there was no such value.
bool DeleteRegistryValue(Store& store, const std::string& printer, const std::string& subkey,
                         const std::string& name);

// What SetPrinterDataW does: the spooler's view and the printer's
// PrinterDriverData key together, all or nothing.
bool SetPrinterDataBothLayers(Store& store, const std::string& printer, const std::string& name,
                              const DataValue& value);

} // namespace zephra::spooler
