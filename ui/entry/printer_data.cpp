// Printer data values and the printer's records as the interface module
// reads them, and the "FPP" check.
#include "ui/entry/printer_data.h"

#include "win_error.h"
#include "win_kernel.h"
#include "win_reg.h"
#include "win_spool.h"

#include <cstring>

namespace {

// "System\CurrentControlSet\control\Print\Printers\" + name +
// "\PrinterDriverData"; FALSE when the name does not fit or is not a
// single key name.
constexpr WCHAR kPrintersKey[] = u"System\\CurrentControlSet\\control\\Print\\Printers\\";
constexpr WCHAR kDriverDataKey[] = u"\\PrinterDriverData";
constexpr size_t kKeyRoom = 512;

size_t Length(const WCHAR* s) {
    size_t n = 0;
    while (s[n] != 0) {
        ++n;
    }
    return n;
}

BOOL BuildDriverDataKey(const WCHAR* printerName, WCHAR* key) {
    const size_t prefix = Length(kPrintersKey);
    const size_t name = Length(printerName);
    const size_t suffix = Length(kDriverDataKey);
    if (name == 0 || prefix + name + suffix + 1 > kKeyRoom) {
        return FALSE;
    }
    for (size_t i = 0; i < name; ++i) {
        // A name that could climb into another key is not a printer's.
        if (printerName[i] == u'\\' || printerName[i] == u'/') {
            return FALSE;
        }
    }
    std::memcpy(key, kPrintersKey, prefix * sizeof(WCHAR));
    std::memcpy(key + prefix, printerName, name * sizeof(WCHAR));
    std::memcpy(key + prefix + name, kDriverDataKey, (suffix + 1) * sizeof(WCHAR));
    return TRUE;
}

// The caller's name names the printer behind the handle: equal to it, or
// its first 31 characters (the device mode's cut of a longer name).
BOOL NamesPrinter(const WCHAR* callerName, const WCHAR* printerName) {
    if (callerName == nullptr) {
        return FALSE;
    }
    const size_t caller = Length(callerName);
    const size_t full = Length(printerName);
    if (caller == full) {
        return std::memcmp(callerName, printerName, caller * sizeof(WCHAR)) == 0;
    }
    return caller == CCHDEVICENAME - 1 && full > caller &&
           std::memcmp(callerName, printerName, caller * sizeof(WCHAR)) == 0;
}

} // namespace

DWORD ReadStoredDeviceSettings(HANDLE printer, BYTE* buffer) {
    DWORD type = 0;
    DWORD needed = 0;
    WCHAR name[sizeof kValuePrivateDevmode / sizeof(WCHAR)];
    std::memcpy(name, kValuePrivateDevmode, sizeof name);
    if (GetPrinterDataW(printer, name, &type, buffer, kPrivateDevmodeSize, &needed) !=
        ERROR_SUCCESS) {
        return 0;
    }
    return needed <= kPrivateDevmodeSize ? needed : 0;
}

void ApplyPrinterDeviceSettings(HANDLE printer, DEVMODEW* record) {
    BYTE stored[kPrivateDevmodeSize];
    const DWORD size = ReadStoredDeviceSettings(printer, stored);
    ApplyStoredDeviceSettings(record, size ? stored : nullptr, size);
}

PRINTER_INFO_2W* ReadPrinterInfo(HANDLE printer) {
    DWORD needed = 0;
    if (GetPrinterW(printer, 2, nullptr, 0, &needed) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0) {
        return nullptr;
    }
    auto* info = static_cast<PRINTER_INFO_2W*>(LocalAlloc(LPTR, needed));
    if (info == nullptr) {
        return nullptr;
    }
    if (!GetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(info), needed, &needed)) {
        LocalFree(info);
        return nullptr;
    }
    return info;
}

DRIVER_INFO_2W* ReadDriverInfo(HANDLE printer) {
    DWORD needed = 0;
    if (GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0) {
        return nullptr;
    }
    auto* info = static_cast<DRIVER_INFO_2W*>(LocalAlloc(LPTR, needed));
    if (info == nullptr) {
        return nullptr;
    }
    if (!GetPrinterDriverW(printer, nullptr, 2, reinterpret_cast<LPBYTE>(info), needed, &needed)) {
        LocalFree(info);
        return nullptr;
    }
    return info;
}

void CheckFppValue(HANDLE printer, const WCHAR* printerName) {
    // The key is built from the printer's own full name: the name in a
    // device mode is cut to 31 characters and could be the start of another
    // printer's name, whose value this check must never delete.
    PRINTER_INFO_2W* info = ReadPrinterInfo(printer);
    if (info == nullptr) {
        return;
    }
    WCHAR key[kKeyRoom];
    const BOOL haveKey = info->pPrinterName != nullptr &&
                         NamesPrinter(printerName, info->pPrinterName) &&
                         BuildDriverDataKey(info->pPrinterName, key);
    LocalFree(info);
    if (!haveKey) {
        return;
    }
    WCHAR fppName[sizeof kValueFpp / sizeof(WCHAR)];
    std::memcpy(fppName, kValueFpp, sizeof fppName);

    HKEY hkey = nullptr;
    const BOOL keyOpen =
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_ALL_ACCESS, &hkey) == ERROR_SUCCESS;
    DWORD type = 0;
    DWORD registryValue = 0;
    DWORD size = sizeof registryValue;
    const BOOL registryDword =
        keyOpen &&
        RegQueryValueExW(hkey, fppName, nullptr, &type, reinterpret_cast<LPBYTE>(&registryValue),
                         &size) == ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof registryValue;
    if (registryDword && static_cast<LONG>(registryValue) >= 0) {
        RegCloseKey(hkey);
        return;
    }
    if (keyOpen) {
        RegDeleteValueW(hkey, fppName);
        RegCloseKey(hkey);
    }
    DWORD spoolerValue = 0;
    DWORD needed = 0;
    const BOOL spoolerRead =
        GetPrinterDataW(printer, fppName, &type, reinterpret_cast<LPBYTE>(&spoolerValue),
                        sizeof spoolerValue, &needed) == ERROR_SUCCESS;
    if (!spoolerRead && !registryDword) {
        return;
    }
    DWORD value = spoolerRead ? spoolerValue : registryValue;
    SetPrinterDataW(printer, fppName, REG_DWORD, reinterpret_cast<LPBYTE>(&value), sizeof value);
}
