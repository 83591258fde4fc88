/*
 * Gives the tool a printer's interface module and the device mode records that pass through it.
 * UiModule owns the loaded library, and UiSession pairs it with an open printer handle.
 * DocumentProperties makes the windowless call on a module that is already loaded, while
 * ApplicationDevmode loads one just for that call. The file helpers check records on the way in
 * and replace files whole on the way out. Most failures return an empty result with the reason in
 * *error; OpenUiSession reports through Fail instead.
 */
#include "tools/zephra/ui_module.h"

#include "platform/base/files.h"
#include "platform/base/root.h"
#include "platform/base/text.h"
#include "win_ddiui.h"
#include "win_error.h"
#include "win_gdi.h"
#include "win_spool.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace zephra::tools {

namespace fs = std::filesystem;

std::unique_ptr<UiModule> UiModule::Load(const spooler::DriverRecord& driver, std::string* error) {
    const std::u16string path = base::ToUtf16(driver.UiPath);
    const auto host = base::MapWindowsPath(path);
    std::error_code ec;
    // Tested before loading so that a missing file gets its own message, apart from a load that
    // fails. The loader itself is still given the Windows path, not the mapped one.
    if (!host || !fs::exists(*host, ec)) {
        *error = "the interface module " + driver.UiPath + " is not installed";
        return nullptr;
    }
    HMODULE handle = LoadLibraryW(path.c_str());
    if (handle == nullptr) {
        *error = "cannot load the interface module " + driver.UiPath + " (error " +
                 std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<UiModule>(new UiModule(handle));
}

// Load never builds an object around a null handle. Entry points obtained through Get must not be
// called after this.
UiModule::~UiModule() {
    FreeLibrary(handle_);
}

UiSession::~UiSession() {
    // Members are destroyed only after this body, so without the explicit reset the module would
    // be unloaded after its printer handle had been closed.
    Ui.reset();
    if (Handle) {
        ClosePrinter(Handle);
    }
}

std::unique_ptr<UiSession> OpenUiSession(const Options& options) {
    // Every early return below destroys the session, which closes the printer if it was already
    // opened.
    auto session = std::make_unique<UiSession>();
    spooler::Store* store = nullptr;
    if (!FindPrinterAndDriver(options, &store, &session->Printer, &session->Driver)) {
        return nullptr;
    }
    const spooler::PrinterRecord* printer = &session->Printer;
    const spooler::DriverRecord* driver = &session->Driver;
    session->Name = base::ToUtf16(printer->Name);
    if (!OpenPrinterW(session->Name.data(), &session->Handle, nullptr)) {
        Fail("cannot open printer \"" + printer->Name + "\" (error " +
             std::to_string(GetLastError()) + ")");
        return nullptr;
    }
    std::string error;
    session->Ui = UiModule::Load(*driver, &error);
    if (!session->Ui) {
        Fail(error);
        return nullptr;
    }
    return session;
}

// The name is taken by value because the header needs a pointer to writable text that lasts
// through both calls.
std::optional<std::vector<BYTE>> DocumentProperties(const UiModule& ui, HANDLE printer,
                                                    std::u16string name,
                                                    const std::vector<BYTE>* input,
                                                    std::string* error) {
    auto call = ui.Get<PFN_DrvDocumentPropertySheets>("DrvDocumentPropertySheets");
    if (call == nullptr) {
        *error = "the interface module has no DrvDocumentPropertySheets";
        return std::nullopt;
    }
    DOCUMENTPROPERTYHEADER header{};
    header.cbSize = sizeof header;
    header.hPrinter = printer;
    header.pszPrinterName = name.data();
    // With no mode flags and no output record, the call returns the number of bytes the output
    // needs.
    const LONG size = call(nullptr, reinterpret_cast<LPARAM>(&header));
    if (size <= 0) {
        *error = "the size query failed (result " + std::to_string(size) + ")";
        return std::nullopt;
    }
    // The input is the caller's own copy: the call may write the output
    // over it when both are one buffer, and they are not here.
    std::vector<BYTE> in = input ? *input : std::vector<BYTE>();
    std::vector<BYTE> out(static_cast<size_t>(size));
    header.pdmIn = input ? reinterpret_cast<DEVMODEW*>(in.data()) : nullptr;
    header.pdmOut = reinterpret_cast<DEVMODEW*>(out.data());
    // DM_IN_BUFFER must go together with a non-null pdmIn, so both depend on input.
    header.fMode = DM_COPY | (input ? DM_IN_BUFFER : 0);
    const LONG result = call(nullptr, reinterpret_cast<LPARAM>(&header));
    if (result != 1) {
        *error = "the document-properties call failed (result " + std::to_string(result) +
                 ", error " + std::to_string(GetLastError()) + ")";
        return std::nullopt;
    }
    const auto* dm = reinterpret_cast<const DEVMODEW*>(out.data());
    // The size query may ask for more than the record uses. With dmSize 220 and dmDriverExtra 456,
    // a larger buffer is cut to 676 bytes.
    const size_t used = size_t{dm->dmSize} + dm->dmDriverExtra;
    if (used < out.size()) {
        out.resize(used);
    }
    return out;
}

std::optional<std::vector<BYTE>> ApplicationDevmode(const PrinterSession& session,
                                                    const std::vector<BYTE>* base,
                                                    std::string* error) {
    // The module stays loaded only until this function returns; the result is a separate buffer
    // and does not depend on it.
    auto ui = UiModule::Load(session.Driver, error);
    if (!ui) {
        return std::nullopt;
    }
    return DocumentProperties(*ui, session.Handle, base::ToUtf16(session.Printer.Name), base,
                              error);
}

std::string CapabilitySlotText(const BYTE* slot, size_t chars) {
    std::u16string s;
    for (size_t i = 0; i < chars; ++i) {
        char16_t c;
        // Copied as bytes because the slot may lie at an odd address.
        std::memcpy(&c, slot + i * 2, 2);
        if (c == 0) {
            break;
        }
        s += c;
    }
    return base::ToUtf8(s);
}

std::optional<std::vector<BYTE>> ReadDevmodeFile(const std::string& path, std::string* error) {
    std::vector<BYTE> bytes;
    // Far more than any device mode: dmSize and dmDriverExtra are 16 bits.
    if (!ReadInputFile(path, &bytes, error, 2 * 65536)) {
        return std::nullopt;
    }
    // The public fields through dmFields: offset 72 plus 4 bytes, so 76.
    constexpr size_t kMinimum = offsetof(DEVMODEW, dmFields) + sizeof(DWORD);
    if (bytes.size() < kMinimum) {
        *error = path + ": " + std::to_string(bytes.size()) +
                 " bytes is too short for a device mode (at least " + std::to_string(kMinimum) +
                 ")";
        return std::nullopt;
    }
    DEVMODEW header;
    // Only the first kMinimum bytes are filled in; fields of header behind dmFields must not be
    // read.
    std::memcpy(&header, bytes.data(), kMinimum);
    const size_t declared = size_t{header.dmSize} + header.dmDriverExtra;
    // A dmSize under the minimum would leave dmFields outside the declared public part. Sizes of
    // 220 and 456 need a file of at least 676 bytes; one of 700 passes and is cut to 676 below.
    if (header.dmSize < kMinimum || declared > bytes.size()) {
        *error = path + ": the record declares " + std::to_string(header.dmSize) + " + " +
                 std::to_string(header.dmDriverExtra) + " bytes but the file holds " +
                 std::to_string(bytes.size());
        return std::nullopt;
    }
    bytes.resize(declared);
    return bytes;
}

bool ReadInputDevmode(const std::string& path, std::optional<std::vector<BYTE>>* input,
                      std::string* error) {
    // Cleared first so that an empty path cannot leave an earlier record behind. Callers must look
    // at *input as well as the result, since true may also mean no input.
    input->reset();
    if (path.empty()) {
        return true;
    }
    *input = ReadDevmodeFile(path, error);
    return input->has_value();
}

bool ReadInputFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error,
                   uint64_t maxBytes) {
    return base::ReadWholeFile(path, bytes, error, maxBytes);
}

bool WriteFileAtomically(const std::string& path, const std::vector<BYTE>& bytes,
                         std::string* error) {
    std::error_code ec;
    // Caught before a temporary file is made. A path that does not exist yet is simply not a
    // folder, so ec is not looked at.
    if (fs::is_directory(path, ec)) {
        *error = "cannot write " + path + ": it is a folder";
        return false;
    }
    // Placed beside the target so the rename stays within one file system; the process id keeps
    // two running tools apart.
    const std::string tmp = path + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) {
            *error = "cannot write " + path + ": " + std::strerror(errno);
            return false;
        }
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Pushes buffered bytes out now, so that a full disk shows in the stream's state before
        // the old file is replaced.
        out.flush();
        if (!out) {
            // Saved first, because removing the file may change errno.
            const std::string why = std::strerror(errno);
            fs::remove(tmp, ec);
            *error = "cannot write " + path + ": " + why;
            return false;
        }
    }
    // The inner block has closed the stream by now. The rename replaces an existing file in one
    // step, so until then the old contents stay in place.
    fs::rename(tmp, path, ec);
    if (ec) {
        // The reason is kept before the clean-up can replace it.
        const std::string why = ec.message();
        fs::remove(tmp, ec);
        *error = "cannot write " + path + ": " + why;
        return false;
    }
    return true;
}

} // namespace zephra::tools
