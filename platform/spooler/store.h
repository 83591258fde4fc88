// The spooler's store: printers with their ports and default device modes,
// driver records, and typed printer data values, kept in one SQLite database
// under the installation root. Every write is a transaction, so a crash
// never leaves a torn value, and several processes may share the store.
#pragma once

#include "win_types.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace zephra::spooler {

// Value types of printer data, as the platform numbers them.
constexpr DWORD kRegSz = 1;
constexpr DWORD kRegBinary = 3;
constexpr DWORD kRegDword = 4;

struct PrinterRecord {
    std::string Name;
    std::string Port;   // a file path, "socket://host:port", or empty: keep the spool file
    std::string Driver; // name of a driver record
    std::vector<uint8_t> Devmode; // the printer's default device mode, may be empty
    bool IsDefault = false;
};

struct DriverRecord {
    std::string Name;
    std::string DriverPath; // Windows path of the rendering module
    std::string UiPath;     // Windows path of the interface module
    std::string DataFile;   // Windows path of the data file
    std::string ConfigFile;
};

struct DataValue {
    DWORD Type = kRegBinary;
    std::vector<uint8_t> Data;
};

// A printer name is data, never a path: no backslash, comma or control
// character, at most 220 characters.
bool IsValidPrinterName(std::string_view name);

class Store {
  public:
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Opens (creating when needed) <root>/spooler.db.
    static std::unique_ptr<Store> Open(const std::filesystem::path& root, std::string* error);
    // Opens <root>/spooler.db for reading only, for a process that may read
    // the root but not write it (the CUPS filter runs as its own user):
    // nothing is created, and every write fails.
    static std::unique_ptr<Store> OpenReadOnly(const std::filesystem::path& root,
                                               std::string* error);
    // The store of the process's installation root, opened once; NULL and
    // SharedError() saying why when it cannot be opened.
    static Store* Shared();
    static std::string SharedError();
    // From now on Shared() opens the store read-only.
    static void ShareReadOnly();
    // Forget the shared store (the root changed).
    static void ResetShared();

    bool AddPrinter(const PrinterRecord& printer, std::string* error);
    bool RemovePrinter(const std::string& name);
    std::optional<PrinterRecord> GetPrinter(const std::string& name);
    std::vector<PrinterRecord> ListPrinters();
    bool SetPrinterDevmode(const std::string& name, const std::vector<uint8_t>& devmode);
    bool SetPrinterPort(const std::string& name, const std::string& port);
    bool SetDefaultPrinter(const std::string& name);
    std::optional<std::string> DefaultPrinter();

    bool PutDriver(const DriverRecord& driver);
    std::optional<DriverRecord> GetDriver(const std::string& name);

    bool SetData(const std::string& printer, const std::string& value, const DataValue& data);
    std::optional<DataValue> GetData(const std::string& printer, const std::string& value);
    bool DeleteData(const std::string& printer, const std::string& value);
    std::vector<std::string> ListData(const std::string& printer);

    // The raw handle, for the layers built on the store (registry, jobs).
    sqlite3* Database() { return db_; }
    std::recursive_mutex& Mutex() { return mutex_; }
    const std::filesystem::path& Root() const { return root_; }

    // The statement of this SQL text (a literal: its address is the key),
    // prepared once for the life of the store, for the look-ups a job makes
    // again and again (the driver reads printer data for every card). Use
    // under Mutex(), through Statement's borrowing form. NULL when it does
    // not prepare.
    sqlite3_stmt* Prepared(const char* sql);

  private:
    Store(sqlite3* db, std::filesystem::path root) : db_(db), root_(std::move(root)) {}
    sqlite3* db_;
    std::filesystem::path root_;
    std::recursive_mutex mutex_;
    std::map<const char*, sqlite3_stmt*> prepared_;
};

// Test switch: fail the Nth printer data read from now (1 = the next one);
// 0 turns it off.
void FailPrinterDataRead(unsigned nth);
bool ShouldFailPrinterDataRead();

} // namespace zephra::spooler
