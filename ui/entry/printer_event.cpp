// DrvPrinterEvent: when a printer is created, its installation values come
// from the "Config" section of the driver's data file. Every other event
// is refused and changes nothing.
#include "common/devmode.h"
#include "ui/entry/printer_data.h"
#include "win_ddiui.h"
#include "win_kernel.h"
#include "win_reg.h"
#include "win_spool.h"

#include <cstring>

namespace {

constexpr DWORD kLanguageRoom = 4; // three characters and the terminator
constexpr DWORD kAboutRoom = 260;  // 259 characters and the terminator

// value: one of the short value names; copied because the call takes a
// writable name.
void StoreText(HANDLE printer, const WCHAR* value, const WCHAR* text, DWORD length) {
    WCHAR name[16] = {};
    for (size_t i = 0; i + 1 < sizeof name / sizeof(WCHAR) && value[i] != 0; ++i) {
        name[i] = value[i];
    }
    SetPrinterDataW(printer, name, REG_SZ, reinterpret_cast<LPBYTE>(const_cast<WCHAR*>(text)),
                    (length + 1) * sizeof(WCHAR));
}

void StoreInstallationValues(HANDLE printer) {
    WCHAR passesName[sizeof kValuePasses / sizeof(WCHAR)];
    std::memcpy(passesName, kValuePasses, sizeof passesName);
    DWORD passes = 0;
    SetPrinterDataW(printer, passesName, REG_DWORD, reinterpret_cast<LPBYTE>(&passes),
                    sizeof passes);

    DRIVER_INFO_2W* driver = ReadDriverInfo(printer);
    if (driver == nullptr) {
        return;
    }
    WCHAR language[kLanguageRoom];
    const DWORD languageLength = GetPrivateProfileStringW(u"Config", u"Language", u"ENG", language,
                                                          kLanguageRoom, driver->pDataFile);
    if (languageLength != 0) {
        StoreText(printer, kValueLanguage, language, languageLength);
    }
    WCHAR about[kAboutRoom];
    const DWORD aboutLength =
        GetPrivateProfileStringW(u"Config", u"About", u"", about, kAboutRoom, driver->pDataFile);
    if (aboutLength != 0) {
        StoreText(printer, kValueAbout, about, aboutLength);
    }
    LocalFree(driver);
}

} // namespace

ZEPHRA_EXPORT BOOL APIENTRY DrvPrinterEvent(LPWSTR pPrinterName, INT DriverEvent, DWORD, LPARAM) {
    if (DriverEvent != PRINTER_EVENT_INITIALIZE) {
        return FALSE;
    }
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    if (!OpenPrinterW(pPrinterName, &printer, &defaults)) {
        return FALSE;
    }
    StoreInstallationValues(printer);
    ClosePrinter(printer);
    return TRUE;
}
