// The printer's interface module as a host reaches it: loaded through the
// platform's loader by the Windows path in the driver record (so its
// DllMain runs), with its entry points found by name. Also the windowless
// document-properties call as an application makes it, and the device
// mode files the commands read and write.
#pragma once

#include "platform/spooler/store.h"
#include "tools/zephra/session.h"
#include "win_kernel.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephra::tools {

class UiModule {
  public:
    // NULL and a message when the module is not installed or will not load.
    static std::unique_ptr<UiModule> Load(const spooler::DriverRecord& driver, std::string* error);
    ~UiModule();
    UiModule(const UiModule&) = delete;
    UiModule& operator=(const UiModule&) = delete;

    HMODULE Handle() const { return handle_; }
    // The export, or NULL.
    template <typename F> F Get(const char* name) const {
        return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(handle_, name)));
    }

  private:
    explicit UiModule(HMODULE handle) : handle_(handle) {}
    HMODULE handle_;
};

// A printer opened through the spooler's calls with its interface module.
struct UiSession {
    spooler::PrinterRecord Printer;
    spooler::DriverRecord Driver;
    HANDLE Handle = nullptr;
    std::u16string Name;
    std::unique_ptr<UiModule> Ui;
    ~UiSession();
};
std::unique_ptr<UiSession> OpenUiSession(const Options& options);

// DrvDocumentPropertySheets without a sheet: the size query, then DM_COPY
// (with DM_IN_BUFFER when an input record is given). The record, or a
// message.
std::optional<std::vector<BYTE>> DocumentProperties(const UiModule& ui, HANDLE printer,
                                                    std::u16string name,
                                                    const std::vector<BYTE>* input,
                                                    std::string* error);

// The device mode an application printing on the session's printer gets:
// the printer's current record, with base merged in when given.
std::optional<std::vector<BYTE>> ApplicationDevmode(const PrinterSession& session,
                                                    const std::vector<BYTE>* base,
                                                    std::string* error);

// A name as DrvDeviceCapabilities writes one into its slot of chars UTF-16
// characters (ended by a 0 unless it fills the slot), as UTF-8.
std::string CapabilitySlotText(const BYTE* slot, size_t chars);

// A device mode file: at least the public fields up to dmFields, and every
// byte its sizes declare (extra bytes behind them are dropped).
std::optional<std::vector<BYTE>> ReadDevmodeFile(const std::string& path, std::string* error);
// ReadDevmodeFile for an input the user may leave out: an empty path is no
// input (and no error).
bool ReadInputDevmode(const std::string& path, std::optional<std::vector<BYTE>>* input,
                      std::string* error);
// Reads a whole input file of at most maxBytes; false and *error ("PATH: is
// a folder, not a file", "PATH: no such file", the system's reason) when it
// cannot.
bool ReadInputFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error,
                   uint64_t maxBytes = UINT64_MAX);
// Writes through a temporary file and a rename: never a half-written file.
bool WriteFileAtomically(const std::string& path, const std::vector<BYTE>& bytes,
                         std::string* error);

} // namespace zephra::tools
