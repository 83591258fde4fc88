// Installing the driver and printers as the platform's spooler does: the
// driver's files are copied into the driver directory of the installation
// root, the driver record names them, and a printer is a row of the store.
#pragma once

#include "platform/spooler/store.h"

#include <filesystem>
#include <string>

namespace zephra::spooler {

inline constexpr const char* kDriverName = "Zephra Card Printer";
inline constexpr const char* kDefaultPrinterName = "Zephra";
inline constexpr const char* kRenderModuleFile = "zephraq7.dll";
inline constexpr const char* kUiModuleFile = "zephr7ui.dll";
inline constexpr const char* kFileModuleFile = "zpfile.dll";
inline constexpr const char* kDataFile = "zephraq7.ini";
// Libraries of the platform itself, installed into the system folder
// (C:\Windows\System32) beside the driver when the build has them; a
// module loads them by name.
inline constexpr const char* kSystemLibraries[] = {"COMDLG32.DLL"};
// Files of the interface module, each in its folder under the driver
// directory: the About box's configuration and picture, and the colour test
// image beside the module.
inline constexpr const char* kAboutConfigFile = "PRNSETQ7.CFG";
inline constexpr const char* kAboutPictureFile = "zephraq7.bmp";
inline constexpr const char* kColourTestFile = "ZPCLRTST.BMP";

// Where the built driver files are: $ZEPHRA_DRIVER_DIR, else the folder
// "drivers" beside the running program's folder.
std::filesystem::path DefaultDriverSource();

// Copies the driver's files from source into the driver directory, and the
// platform's libraries found in source into the system folder, and records
// the driver. dataFile replaces the shipped data file when given.
bool InstallDriver(Store& store, const std::filesystem::path& source,
                   const std::filesystem::path& dataFile, std::string* error);

// Adds a printer on the installed driver. When the interface module is
// installed, it gets the printer's creation event, as the platform sends it.
bool AddPrinter(Store& store, const std::string& name, const std::string& port, std::string* error);

// First use of a root: install the driver and a default printer unless the
// store has a printer already.
bool EnsureDefaultPrinter(Store& store, const std::filesystem::path& source, std::string* error);

// Hook the interface module's printer event in (set by the host that can
// load it); NULL leaves printers without their installation values.
using PrinterEventHook = bool (*)(const std::string& printer, std::string* error);
void SetPrinterCreatedHook(PrinterEventHook hook);

} // namespace zephra::spooler
