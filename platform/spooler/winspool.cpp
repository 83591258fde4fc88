// The spooler's user-mode calls over the store: printer handles, the
// printer record at level 2 with its default device mode, printer data
// values (the spooler's view, written through to the registry key), the
// driver record and the driver directory. Get calls follow the platform's
// sizing contract: the record first, then its strings and device mode, in
// the caller's buffer; too small a buffer fails with
// ERROR_INSUFFICIENT_BUFFER and the size needed.
#include "platform/spooler/winspool.h"

#include "platform/base/root.h"
#include "platform/base/text.h"
#include "platform/spooler/install.h"
#include "platform/spooler/printer.h"
#include "platform/spooler/registry.h"
#include "win_error.h"
#include "win_kernel.h"
#include "win_spool.h"

#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace zephra;
using namespace zephra::spooler;

namespace {

// Atomic because SetPrinterW may run on several threads at once. It is raised before the arguments
// are checked, so refused calls count too.
std::atomic<unsigned long> g_setPrinterCalls{0};

// A device mode is usable when it holds at least the public fields up to
// dmFields and the bytes it declares.
constexpr DWORD kMinimumDevmodeSize = offsetof(DEVMODEW, dmFields) + sizeof(DWORD);
constexpr const char16_t* kEnvironment = u"Windows x64";

// Converts to UTF-8 and back, and accepts only text that comes through unchanged. Text that UTF-8
// cannot represent, such as an unpaired surrogate, is refused here instead of turning into a
// different name that might match another record.
std::optional<std::string> ExactUtf8(std::u16string_view text) {
    std::string utf8 = base::ToUtf8(text);
    if (base::ToUtf16(utf8) != text) {
        return std::nullopt;
    }
    return utf8;
}

// The bytes of a stored default device mode that a caller may be shown:
// exactly what it declares, or nothing when it is inconsistent.
size_t UsableDevmodeBytes(const std::vector<uint8_t>& stored) {
    // Must come before the copy below, which reads kMinimumDevmodeSize bytes whatever the vector
    // holds.
    if (stored.size() < kMinimumDevmodeSize) {
        return 0;
    }
    DEVMODEW header;
    // Only the front of the header is filled. Both size fields lie before dmFields and are valid;
    // the members after dmFields stay uninitialized and must not be read here.
    std::memcpy(&header, stored.data(), kMinimumDevmodeSize);
    const size_t declared = size_t{header.dmSize} + header.dmDriverExtra;
    // With dmSize 220 and dmDriverExtra 100 the mode declares 320 bytes: a stored blob of 400
    // yields 320, one of 300 yields 0.
    if (header.dmSize < kMinimumDevmodeSize || declared > stored.size()) {
        return 0;
    }
    return declared;
}

// Lays out a record and its variable parts in the caller's buffer.
class Packer {
  public:
    // Starts behind the fixed record, so the first offset handed out already lies past it. The
    // class only does arithmetic and does not touch the buffer, which lets the needed size be
    // known before the buffer is checked.
    explicit Packer(size_t fixed) : size_(fixed) {}
    // Reserves room for a terminated string; returns its offset.
    size_t String(std::u16string_view s) { return Reserve((s.size() + 1) * sizeof(WCHAR), 2); }
    size_t Bytes(size_t n) { return Reserve(n, 8); }
    size_t Size() const { return size_; }

  private:
    // Rounds the running size up to the alignment, hands that out as the offset, then adds the
    // length. At size 21, a request for 10 bytes aligned to 8 returns 24 and leaves the size at
    // 34.
    size_t Reserve(size_t n, size_t align) {
        size_ = (size_ + align - 1) / align * align;
        const size_t at = size_;
        size_ += n;
        return at;
    }
    size_t size_;
};

// Writes the string and its terminator at an offset that Packer::String must have reserved for the
// same text; there is no bounds check of its own.
LPWSTR PutString(LPBYTE buffer, size_t at, std::u16string_view s) {
    auto* to = reinterpret_cast<LPWSTR>(buffer + at);
    std::memcpy(to, s.data(), s.size() * sizeof(WCHAR));
    to[s.size()] = 0;
    return to;
}

// For the calls that return BOOL and leave the reason in the last error. The printer data calls
// return their error code directly and do not use it.
BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

} // namespace

namespace zephra::spooler {
unsigned long SetPrinterCalls() {
    return g_setPrinterCalls;
}
} // namespace zephra::spooler

extern "C" BOOL WINAPI OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter,
                                    LPPRINTER_DEFAULTSW pDefault) {
    if (phPrinter == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    *phPrinter = nullptr;
    // The caller's handle is already null at this point, so each failure below leaves it null. A
    // missing name is treated like one that does not convert exactly.
    const auto name = pPrinterName ? ExactUtf8(base::WideView(pPrinterName)) : std::nullopt;
    if (!name || !IsValidPrinterName(*name)) {
        return Fail(ERROR_INVALID_PRINTER_NAME);
    }
    if (pDefault != nullptr && pDefault->pDatatype != nullptr) {
        const std::string type = base::ToUtf8(base::WideView(pDefault->pDatatype));
        // Only these two spellings pass; "Raw" is refused. Leaving out the defaults or the
        // datatype is accepted.
        if (type != "RAW" && type != "raw") {
            return Fail(ERROR_INVALID_DATATYPE);
        }
    }
    HANDLE h = OpenPrinterHandle(*name);
    if (h == nullptr) {
        return Fail(ERROR_INVALID_PRINTER_NAME);
    }
    *phPrinter = h;
    return TRUE;
}

extern "C" BOOL WINAPI ClosePrinter(HANDLE hPrinter) {
    if (FromHandle(hPrinter) == nullptr) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    ClosePrinterHandle(hPrinter);
    return TRUE;
}

extern "C" BOOL WINAPI GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf,
                                   LPDWORD pcbNeeded) {
    PrinterHandle* h = FromHandle(hPrinter);
    if (h == nullptr) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    if (Level != 2) {
        return Fail(ERROR_INVALID_LEVEL);
    }
    if (pcbNeeded == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    // The record is looked up again on each call by the name kept in the handle, so the caller
    // sees what the store holds now, and a printer removed since the handle was opened fails here.
    const auto record = h->Owner->GetPrinter(h->Printer);
    if (!record) {
        return Fail(ERROR_INVALID_PRINTER_NAME);
    }
    const std::u16string name = base::ToUtf16(record->Name);
    const std::u16string port = base::ToUtf16(record->Port);
    const std::u16string driver = base::ToUtf16(record->Driver);
    const size_t devmodeBytes = UsableDevmodeBytes(record->Devmode);

    // The reservations below fix the layout, and the writes further down must use the same strings
    // with the same offsets.
    Packer pack(sizeof(PRINTER_INFO_2W));
    const size_t atName = pack.String(name);
    const size_t atPort = pack.String(port);
    const size_t atDriver = pack.String(driver);
    // One empty string serves the comment, location, separator file and parameters, which all
    // point at it.
    const size_t atEmpty = pack.String(u"");
    const size_t atProcessor = pack.String(u"winprint");
    const size_t atDatatype = pack.String(u"RAW");
    // Offset 0 only fills the variable when there is no mode to show; a real mode cannot land
    // there because the record occupies the start. The later steps test devmodeBytes, not the
    // offset.
    const size_t atDevmode = devmodeBytes ? pack.Bytes(devmodeBytes) : 0;
    *pcbNeeded = static_cast<DWORD>(pack.Size());
    // The needed size has been stored by now, so a first call with a null buffer learns how much
    // to allocate.
    if (pPrinter == nullptr || cbBuf < pack.Size()) {
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    // Also clears the gaps that alignment leaves between the parts, which no later copy fills.
    std::memset(pPrinter, 0, pack.Size());
    // Built in a local and copied over at the end, since a byte buffer from the caller need not be
    // aligned for the record. The pointers in it refer to that same buffer, so the caller cannot
    // move the bytes elsewhere and keep using them.
    PRINTER_INFO_2W info{};
    info.pPrinterName = PutString(pPrinter, atName, name);
    info.pPortName = PutString(pPrinter, atPort, port);
    info.pDriverName = PutString(pPrinter, atDriver, driver);
    info.pComment = PutString(pPrinter, atEmpty, u"");
    info.pLocation = info.pComment;
    info.pSepFile = info.pComment;
    info.pParameters = info.pComment;
    info.pPrintProcessor = PutString(pPrinter, atProcessor, u"winprint");
    info.pDatatype = PutString(pPrinter, atDatatype, u"RAW");
    if (devmodeBytes) {
        std::memcpy(pPrinter + atDevmode, record->Devmode.data(), devmodeBytes);
        info.pDevMode = reinterpret_cast<LPDEVMODEW>(pPrinter + atDevmode);
    }
    constexpr DWORD kAttributeDefault = 0x00000004;
    constexpr DWORD kAttributeLocal = 0x00000040;
    // The default printer reports 0x44, any other 0x40.
    info.Attributes = kAttributeLocal | (record->IsDefault ? kAttributeDefault : 0);
    info.Priority = 1;
    info.DefaultPriority = 1;
    std::memcpy(pPrinter, &info, sizeof info);
    return TRUE;
}

// Only the default device mode can be changed through this call. A port must equal the stored one
// or be null, and the remaining members of the record are not looked at.
extern "C" BOOL WINAPI SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command) {
    ++g_setPrinterCalls;
    PrinterHandle* h = FromHandle(hPrinter);
    if (h == nullptr) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    if (Level != 2) {
        return Fail(ERROR_INVALID_LEVEL);
    }
    // A nonzero command asks for an action on the printer rather than a new record, and is
    // refused.
    if (pPrinter == nullptr || Command != 0) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    PRINTER_INFO_2W info;
    std::memcpy(&info, pPrinter, sizeof info);
    const auto record = h->Owner->GetPrinter(h->Printer);
    if (!record) {
        return Fail(ERROR_INVALID_PRINTER_NAME);
    }
    // Ports are set up by whoever installs the printer; a caller of this
    // call may hand back the port it read, but cannot point the printer's
    // output at another file.
    if (info.pPortName != nullptr && base::ToUtf8(base::WideView(info.pPortName)) != record->Port) {
        return Fail(1796); // ERROR_UNKNOWN_PORT
    }
    if (info.pDevMode != nullptr) {
        const DEVMODEW* dm = info.pDevMode;
        // The same minimum applies when the mode is read back, so a mode accepted here is
        // consistent when GetPrinterW shows it.
        if (dm->dmSize < kMinimumDevmodeSize) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(dm);
        // Copies the public part and the driver's private bytes that follow it, for example 220 +
        // 100 = 320 bytes. The caller's memory must really hold that many.
        const std::vector<uint8_t> devmode(bytes, bytes + dm->dmSize + dm->dmDriverExtra);
        if (!h->Owner->SetPrinterDevmode(h->Printer, devmode)) {
            return Fail(ERROR_WRITE_FAULT);
        }
    }
    // Reached without any write when the caller passed no device mode.
    return TRUE;
}

extern "C" DWORD WINAPI GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType,
                                        LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded) {
    if (pValueName == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    DWORD needed = 0;
    // The size goes to a local first, because the caller may pass a null pcbNeeded. The result is
    // returned as an error code.
    const DWORD result = GetPrinterDataValue(hPrinter, std::u16string(base::WideView(pValueName)),
                                             pType, pData, nSize, &needed);
    if (pcbNeeded) {
        *pcbNeeded = needed;
    }
    return result;
}

extern "C" DWORD WINAPI SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type,
                                        LPBYTE pData, DWORD cbData) {
    PrinterHandle* h = FromHandle(hPrinter);
    if (h == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    const auto name = pValueName ? ExactUtf8(base::WideView(pValueName)) : std::nullopt;
    // A null pointer is fine for an empty value: with cbData 0 the vector below is built from an
    // empty range.
    if (!name || name->empty() || (pData == nullptr && cbData != 0)) {
        return ERROR_INVALID_PARAMETER;
    }
    DataValue value{Type, std::vector<uint8_t>(pData, pData + cbData)};
    // The helper reports only success or failure, so any failed write becomes the same error code.
    return SetPrinterDataBothLayers(*h->Owner, h->Printer, *name, value) ? ERROR_SUCCESS
                                                                         : ERROR_WRITE_FAULT;
}

// The environment argument is ignored, as only one environment is reported. Level 1 gives the
// driver's name alone, level 2 adds the environment and the file paths.
extern "C" BOOL WINAPI GetPrinterDriverW(HANDLE hPrinter, LPWSTR, DWORD Level, LPBYTE pDriverInfo,
                                         DWORD cbBuf, LPDWORD pcbNeeded) {
    PrinterHandle* h = FromHandle(hPrinter);
    if (h == nullptr) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    if (Level != 1 && Level != 2) {
        return Fail(ERROR_INVALID_LEVEL);
    }
    if (pcbNeeded == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    const auto printer = h->Owner->GetPrinter(h->Printer);
    // A printer that is gone and a driver record that is missing end in the same error.
    const auto driver = printer ? h->Owner->GetDriver(printer->Driver) : std::nullopt;
    if (!driver) {
        return Fail(ERROR_UNKNOWN_PRINTER_DRIVER);
    }
    const std::u16string name = base::ToUtf16(driver->Name);
    if (Level == 1) {
        Packer pack(sizeof(DRIVER_INFO_1W));
        // With 8-byte pointers the record takes 8 bytes, and a three-letter name takes (3 + 1) * 2
        // = 8 more, so 16 are needed.
        const size_t atName = pack.String(name);
        *pcbNeeded = static_cast<DWORD>(pack.Size());
        if (pDriverInfo == nullptr || cbBuf < pack.Size()) {
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        }
        DRIVER_INFO_1W info{PutString(pDriverInfo, atName, name)};
        std::memcpy(pDriverInfo, &info, sizeof info);
        return TRUE;
    }
    const std::u16string path = base::ToUtf16(driver->DriverPath);
    const std::u16string data = base::ToUtf16(driver->DataFile);
    const std::u16string config = base::ToUtf16(driver->ConfigFile);
    Packer pack(sizeof(DRIVER_INFO_2W));
    const size_t atName = pack.String(name);
    const size_t atEnvironment = pack.String(kEnvironment);
    const size_t atPath = pack.String(path);
    const size_t atData = pack.String(data);
    const size_t atConfig = pack.String(config);
    *pcbNeeded = static_cast<DWORD>(pack.Size());
    if (pDriverInfo == nullptr || cbBuf < pack.Size()) {
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    DRIVER_INFO_2W info{};
    info.cVersion = 3;
    info.pName = PutString(pDriverInfo, atName, name);
    info.pEnvironment = PutString(pDriverInfo, atEnvironment, kEnvironment);
    info.pDriverPath = PutString(pDriverInfo, atPath, path);
    info.pDataFile = PutString(pDriverInfo, atData, data);
    info.pConfigFile = PutString(pDriverInfo, atConfig, config);
    // Copied last, once its pointers have been filled in, and by bytes for the same alignment
    // reason as in GetPrinterW.
    std::memcpy(pDriverInfo, &info, sizeof info);
    return TRUE;
}

extern "C" BOOL WINAPI GetPrinterDriverDirectoryW(LPWSTR pName, LPWSTR, DWORD Level,
                                                  LPBYTE pDriverDirectory, DWORD cbBuf,
                                                  LPDWORD pcbNeeded) {
    if (pName != nullptr && pName[0] != 0) {
        return Fail(ERROR_INVALID_PARAMETER); // only the local spooler exists
    }
    if (Level != 1) {
        return Fail(ERROR_INVALID_LEVEL);
    }
    if (pcbNeeded == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    const std::u16string_view dir = base::kDriverDirectory;
    // The size is in bytes and includes the terminator: a directory of 10 characters needs 22.
    const DWORD bytes = static_cast<DWORD>((dir.size() + 1) * sizeof(WCHAR));
    *pcbNeeded = bytes;
    if (pDriverDirectory == nullptr || cbBuf < bytes) {
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    // Offset 0, because this call returns a bare string with no record in front of it.
    PutString(pDriverDirectory, 0, dir);
    return TRUE;
}
