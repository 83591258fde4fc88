/*
 * Keeps printers, drivers and printer data in one SQLite file, spooler.db, and shares one open
 * store across the process. Open creates the folder, file and schema, while OpenReadOnly needs a
 * file that is already there; Shared calls one of them on first use and keeps the result until
 * ResetShared or ShareReadOnly drops it. The record methods lock mutex_, bind their values to a
 * Statement and step it. Some of them call each other with the lock held, so mutex_ has to be
 * recursive.
 */
#include "platform/spooler/store.h"

#include "platform/base/fault.h"
#include "platform/base/root.h"
#include "platform/base/text.h"

#include "platform/spooler/statement.h"
#include <atomic>

#include <sqlite3.h>

namespace zephra::spooler {

namespace fs = std::filesystem;

namespace {

// Run at each writable open, and IF NOT EXISTS leaves existing tables as they are, so a column
// added here would not reach a store made earlier. printer_data has no foreign key to printers,
// which is why RemovePrinter deletes its rows itself.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS printers(
    name TEXT PRIMARY KEY NOT NULL,
    port TEXT NOT NULL DEFAULT '',
    driver TEXT NOT NULL,
    devmode BLOB,
    is_default INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS drivers(
    name TEXT PRIMARY KEY NOT NULL,
    driver_path TEXT NOT NULL,
    ui_path TEXT NOT NULL,
    data_file TEXT NOT NULL,
    config_file TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS printer_data(
    printer TEXT NOT NULL,
    name TEXT NOT NULL,
    type INTEGER NOT NULL,
    value BLOB NOT NULL,
    PRIMARY KEY(printer, name));
)sql";

base::FaultCountdown g_dataReadFault;
// Guards the three variables of the shared store below it; each store's own mutex_ guards its
// database.
std::mutex g_sharedMutex;
std::unique_ptr<Store> g_shared;
std::string g_sharedError;
bool g_sharedReadOnly = false;

// A file: URI of a path, for the open flags that only URIs carry.
std::string FileUri(const fs::path& file, const char* query) {
    std::string uri = "file:";
    for (const char c : file.string()) {
        // In a URI '?' starts the query, '#' the fragment and '%' an escape, so in a path these
        // must be escaped: "a#1" becomes "a%231".
        if (c == '%' || c == '?' || c == '#') {
            static const char kHex[] = "0123456789ABCDEF";
            uri += '%';
            uri += kHex[static_cast<unsigned char>(c) >> 4];
            uri += kHex[static_cast<unsigned char>(c) & 15];
        } else {
            uri += c;
        }
    }
    return uri + "?" + query;
}

// Reads columns by position, so the SELECT in GetPrinter and the one in ListPrinters must both
// keep this order. A NULL devmode comes back as an empty vector.
PrinterRecord ReadPrinter(Statement& s) {
    PrinterRecord p;
    p.Name = s.Text(0);
    p.Port = s.Text(1);
    p.Driver = s.Text(2);
    p.Devmode = s.Blob(3);
    p.IsDefault = s.Int(4) != 0;
    return p;
}

} // namespace

bool IsValidPrinterName(std::string_view name) {
    // The limit is in the platform's characters (UTF-16), as the messages
    // say, not in the bytes of the UTF-8 text.
    if (name.empty() || name.size() > 4 * 220 || base::ToUtf16(name).size() > 220) {
        return false;
    }
    for (char c : name) {
        // Where char is signed, the bytes of a letter such as "é" are negative and would count as
        // control characters without this cast. The backslash is refused below because it
        // separates the parts of a registry path, so RegOpenKeyExW could not reach such a printer.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '\\' || c == ',' || c == '/') {
            return false;
        }
    }
    return true;
}

Store::~Store() {
    // Kept statements go first, because sqlite3_close refuses to close a connection that still has
    // some.
    for (const auto& [sql, statement] : prepared_) {
        sqlite3_finalize(statement);
    }
    sqlite3_close(db_);
}

// The store owns the result, so callers wrap it in the Statement constructor that resets instead
// of finalising. They hold mutex_ until that wrapper is gone, because uses of the same SQL share
// one statement. A failed prepare gives null and is not kept, so the next call tries again; Step
// on a null statement returns SQLITE_ERROR.
sqlite3_stmt* Store::Prepared(const char* sql) {
    std::lock_guard lock(mutex_);
    const auto found = prepared_.find(sql);
    if (found != prepared_.end()) {
        return found->second;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    prepared_.emplace(sql, statement);
    return statement;
}

std::unique_ptr<Store> Store::Open(const fs::path& root, std::string* error) {
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) {
        if (error) {
            *error = "cannot create the root " + root.string() + ": " + ec.message();
        }
        return nullptr;
    }
    sqlite3* db = nullptr;
    const std::string file = (root / "spooler.db").string();
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        if (error) {
            *error = "cannot open the printer store " + file + ": " +
                     (db ? sqlite3_errmsg(db) : "out of memory");
        }
        // SQLite usually hands back a connection even when opening fails. It carries the error
        // text, so it is closed only after that has been read.
        sqlite3_close(db);
        return nullptr;
    }
    // Several processes share the store: wait for each other's writes
    // rather than fail, and let readers run beside a writer.
    sqlite3_busy_timeout(db, 10000);
    // The result is not checked: if the switch is refused, the store opens with the journal mode
    // the file has.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr,
                 nullptr);
    char* message = nullptr;
    if (sqlite3_exec(db, kSchema, nullptr, nullptr, &message) != SQLITE_OK) {
        if (error) {
            *error = std::string("cannot prepare the printer store: ") +
                     (message ? message : "unknown error");
        }
        sqlite3_free(message);
        sqlite3_close(db);
        return nullptr;
    }
    return std::unique_ptr<Store>(new Store(db, root));
}

std::unique_ptr<Store> Store::OpenReadOnly(const fs::path& root, std::string* error) {
    const fs::path file = root / "spooler.db";
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        if (error) {
            *error = "there is no printer store " + file.string();
        }
        return nullptr;
    }
    // A store in WAL mode is read through its shared-memory file, which a
    // reader that may not write the folder cannot make; then the file is
    // read as it stands, as an immutable one. The tools that write the
    // store leave no unmerged log behind when they close it.
    std::string why;
    for (const char* query : {"mode=ro", "mode=ro&immutable=1"}) {
        sqlite3* db = nullptr;
        const std::string uri = FileUri(file, query);
        // sqlite3_open_v2 can succeed without reading the file, so a query decides whether this
        // mode works. It also fails on a database with no printers table.
        if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) ==
                SQLITE_OK &&
            sqlite3_exec(db, "SELECT count(*) FROM printers", nullptr, nullptr, nullptr) ==
                SQLITE_OK) {
            sqlite3_busy_timeout(db, 10000);
            return std::unique_ptr<Store>(new Store(db, root));
        }
        // Copied before the close, which frees the message. A second failure overwrites the first,
        // so the caller is told about the immutable attempt.
        why = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
    }
    if (error) {
        *error = "cannot read the printer store " + file.string() + ": " + why;
    }
    return nullptr;
}

Store* Store::Shared() {
    std::lock_guard lock(g_sharedMutex);
    // A failed open leaves g_shared empty, so the next call tries again and replaces the old
    // error. The lock is held throughout, so two threads cannot both open the store.
    if (!g_shared) {
        g_sharedError.clear();
        g_shared = g_sharedReadOnly ? OpenReadOnly(base::InstallRoot(), &g_sharedError)
                                    : Open(base::InstallRoot(), &g_sharedError);
    }
    return g_shared.get();
}

std::string Store::SharedError() {
    std::lock_guard lock(g_sharedMutex);
    return g_sharedError;
}

// Takes effect at the next call to Shared and lasts, as ResetShared does not clear the flag. Store
// pointers obtained earlier, such as the Owner of an open printer handle, must not be used after
// this or after ResetShared.
void Store::ShareReadOnly() {
    std::lock_guard lock(g_sharedMutex);
    g_sharedReadOnly = true;
    g_shared.reset();
}

void Store::ResetShared() {
    std::lock_guard lock(g_sharedMutex);
    g_shared.reset();
}

bool Store::AddPrinter(const PrinterRecord& printer, std::string* error) {
    if (!IsValidPrinterName(printer.Name)) {
        if (error) {
            *error = "a printer name must be 1 to 220 characters without \\, / or ,";
        }
        return false;
    }
    std::lock_guard lock(mutex_);
    // The default flag is written as 0 whatever the record says; SetDefaultPrinter sets it. A
    // plain INSERT lets the primary key refuse a name already in use, where OR REPLACE would
    // overwrite that printer.
    Statement s(db_, "INSERT INTO printers(name, port, driver, devmode, is_default) "
                     "VALUES(?, ?, ?, ?, 0)");
    s.Bind(1, printer.Name).Bind(2, printer.Port).Bind(3, printer.Driver).Bind(4, printer.Devmode);
    if (s.Step() != SQLITE_DONE) {
        if (error) {
            *error = "printer \"" + printer.Name + "\" exists already";
        }
        return false;
    }
    return true;
}

bool Store::RemovePrinter(const std::string& name) {
    std::lock_guard lock(mutex_);
    // Both deletes stand or fall together, so other processes do not see a removed printer whose
    // data remains.
    sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    Statement a(db_, "DELETE FROM printers WHERE name = ?");
    a.Bind(1, name);
    // The change count is read before the second DELETE replaces it. For an unknown name ok is
    // false, and the rollback restores any data rows deleted under that name.
    const bool ok = a.Step() == SQLITE_DONE && sqlite3_changes(db_) > 0;
    Statement b(db_, "DELETE FROM printer_data WHERE printer = ?");
    b.Bind(1, name);
    b.Step();
    sqlite3_exec(db_, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
    return ok;
}

std::optional<PrinterRecord> Store::GetPrinter(const std::string& name) {
    std::lock_guard lock(mutex_);
    Statement s(
        Prepared("SELECT name, port, driver, devmode, is_default FROM printers WHERE name = ?"));
    s.Bind(1, name);
    if (s.Step() != SQLITE_ROW) {
        return std::nullopt;
    }
    return ReadPrinter(s);
}

std::vector<PrinterRecord> Store::ListPrinters() {
    std::lock_guard lock(mutex_);
    std::vector<PrinterRecord> out;
    Statement s(db_, "SELECT name, port, driver, devmode, is_default FROM printers ORDER BY name");
    while (s.Step() == SQLITE_ROW) {
        out.push_back(ReadPrinter(s));
    }
    return out;
}

bool Store::SetPrinterDevmode(const std::string& name, const std::vector<uint8_t>& devmode) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "UPDATE printers SET devmode = ? WHERE name = ?");
    s.Bind(1, devmode).Bind(2, name);
    // SQLite counts a matched row even when its new value equals the old one, so false means that
    // the name is unknown or the update failed.
    return s.Step() == SQLITE_DONE && sqlite3_changes(db_) > 0;
}

bool Store::SetPrinterPort(const std::string& name, const std::string& port) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "UPDATE printers SET port = ? WHERE name = ?");
    s.Bind(1, port).Bind(2, name);
    return s.Step() == SQLITE_DONE && sqlite3_changes(db_) > 0;
}

bool Store::SetDefaultPrinter(const std::string& name) {
    std::lock_guard lock(mutex_);
    // Without this check an unknown name would clear the flag on every printer.
    if (!GetPrinter(name)) {
        return false;
    }
    // The comparison gives 1 for the named printer and 0 for the rest, so one statement moves the
    // default: with A as default, choosing B sets A to 0 and B to 1.
    Statement s(db_, "UPDATE printers SET is_default = (name = ?)");
    s.Bind(1, name);
    return s.Step() == SQLITE_DONE;
}

std::optional<std::string> Store::DefaultPrinter() {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT name FROM printers WHERE is_default = 1 LIMIT 1");
    if (s.Step() != SQLITE_ROW) {
        return std::nullopt;
    }
    return s.Text(0);
}

bool Store::PutDriver(const DriverRecord& d) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "INSERT OR REPLACE INTO drivers(name, driver_path, ui_path, data_file, "
                     "config_file) VALUES(?, ?, ?, ?, ?)");
    s.Bind(1, d.Name)
        .Bind(2, d.DriverPath)
        .Bind(3, d.UiPath)
        .Bind(4, d.DataFile)
        .Bind(5, d.ConfigFile);
    return s.Step() == SQLITE_DONE;
}

std::optional<DriverRecord> Store::GetDriver(const std::string& name) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT name, driver_path, ui_path, data_file, config_file FROM drivers "
                     "WHERE name = ?");
    s.Bind(1, name);
    if (s.Step() != SQLITE_ROW) {
        return std::nullopt;
    }
    // Filled by position, so the SELECT has to follow the field order of DriverRecord.
    return DriverRecord{s.Text(0), s.Text(1), s.Text(2), s.Text(3), s.Text(4)};
}

// Writes only the spooler's own table; the registry key changes with it only through
// SetPrinterDataBothLayers. The printer is not checked, so a value can be stored under a name that
// has no record.
bool Store::SetData(const std::string& printer, const std::string& value, const DataValue& data) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "INSERT OR REPLACE INTO printer_data(printer, name, type, value) "
                     "VALUES(?, ?, ?, ?)");
    s.Bind(1, printer).Bind(2, value).Bind(3, static_cast<int64_t>(data.Type)).Bind(4, data.Data);
    return s.Step() == SQLITE_DONE;
}

std::optional<DataValue> Store::GetData(const std::string& printer, const std::string& value) {
    std::lock_guard lock(mutex_);
    Statement s(Prepared("SELECT type, value FROM printer_data WHERE printer = ? AND name = ?"));
    s.Bind(1, printer).Bind(2, value);
    if (s.Step() != SQLITE_ROW) {
        return std::nullopt;
    }
    // A value with no bytes is returned as an empty DataValue, distinct from the nullopt of a
    // missing one.
    return DataValue{static_cast<DWORD>(s.Int(0)), s.Blob(1)};
}

bool Store::DeleteData(const std::string& printer, const std::string& value) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "DELETE FROM printer_data WHERE printer = ? AND name = ?");
    s.Bind(1, printer).Bind(2, value);
    return s.Step() == SQLITE_DONE && sqlite3_changes(db_) > 0;
}

std::vector<std::string> Store::ListData(const std::string& printer) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    Statement s(db_, "SELECT name FROM printer_data WHERE printer = ? ORDER BY name");
    s.Bind(1, printer);
    while (s.Step() == SQLITE_ROW) {
        out.push_back(s.Text(0));
    }
    return out;
}

void FailPrinterDataRead(unsigned nth) {
    g_dataReadFault.Arm(nth);
}

// Calling this strikes the countdown, so it is asked once per read. GetPrinterDataValue asks after
// its handle check, so reads on a dead handle do not count.
bool ShouldFailPrinterDataRead() {
    return g_dataReadFault.Strike();
}

} // namespace zephra::spooler
