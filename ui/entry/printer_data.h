// The printer data values of the driver and the operations on them that
// the interface module's entry points share: reading the stored device
// settings, and the "FPP" check run when a property sheet opens.
#pragma once

#include "common/devmode.h"
#include "win_kernel.h"
#include "win_spool.h"
#include "win_types.h"

inline constexpr WCHAR kValuePrivateDevmode[] = u"Private devmode";
inline constexpr WCHAR kValueFpp[] = u"FPP";
inline constexpr WCHAR kValueLanguage[] = u"Language";
inline constexpr WCHAR kValueAbout[] = u"About";
inline constexpr WCHAR kValuePasses[] = u"Passes";

// The printer creation event fills in "Passes", "Language" and "About" from
// the driver's data file; every other event is refused.
ZEPHRA_EXPORT BOOL APIENTRY DrvPrinterEvent(LPWSTR pPrinterName, INT DriverEvent, DWORD Flags,
                                            LPARAM lParam);

// Reads "Private devmode" into the 456-byte buffer; the bytes read, or 0
// when the value cannot be read (missing, larger than a private part).
DWORD ReadStoredDeviceSettings(HANDLE printer, BYTE* buffer);

// Overlays the stored device settings, when there are any, on the record.
void ApplyPrinterDeviceSettings(HANDLE printer, DEVMODEW* record);

// Re-publishes a printer's "FPP" through the spooler when its registry key
// holds a negative value or none while the spooler knows one. The key is
// the one of the printer behind the handle; printerName is what the caller
// believes that printer is called and is checked against it.
void CheckFppValue(HANDLE printer, const WCHAR* printerName);

// The printer's PRINTER_INFO_2W (GetPrinterW level 2, sized by a first call
// that must fail with ERROR_INSUFFICIENT_BUFFER), in a local block the
// caller frees with LocalFree; NULL when it cannot be read.
PRINTER_INFO_2W* ReadPrinterInfo(HANDLE printer);
// The printer driver's DRIVER_INFO_2W, likewise.
DRIVER_INFO_2W* ReadDriverInfo(HANDLE printer);
