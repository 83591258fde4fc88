/*
 * Stores registry values of printers in an SQLite table and answers the Reg* calls from it.
 * RegOpenKeyExW turns a path into a heap RegistryKey that names a printer and a subkey; the query,
 * set and delete calls find that key through FindKey and pass its names to the value functions,
 * until RegCloseKey frees it. Those functions hold the store's mutex and create the table on
 * demand, while g_keysMutex guards only the set of open keys. SetPrinterDataBothLayers writes one
 * value to printer_data and to the registry table in a single transaction.
 */
#include "platform/spooler/registry.h"

#include "platform/base/text.h"
#include "platform/spooler/printer.h"
#include "win_error.h"
#include "win_reg.h"

#include "platform/spooler/statement.h"
#include <atomic>
#include <cstring>
#include <mutex>

#include <sqlite3.h>
#include <unordered_set>
#include <vector>

namespace zephra::spooler {

namespace {

// The primary key is what lets INSERT OR REPLACE overwrite a value instead of adding a second row.
// The trigger needs the printers table to exist, so this runs only on a store whose own schema is
// in place. It fires inside the deleting statement, so a rollback of the removal brings the values
// back too.
constexpr const char* kRegistrySchema = R"sql(
CREATE TABLE IF NOT EXISTS registry_values(
    printer TEXT NOT NULL,
    subkey TEXT NOT NULL,
    name TEXT NOT NULL,
    type INTEGER NOT NULL,
    value BLOB NOT NULL,
    PRIMARY KEY(printer, subkey, name));
CREATE TRIGGER IF NOT EXISTS registry_values_of_removed_printer AFTER DELETE ON printers
BEGIN
    DELETE FROM registry_values WHERE printer = old.name;
END;
)sql";

bool Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// A table name cannot be a bound parameter, so it is joined into the SQL text and must come from a
// literal in the code. A null subkey selects the four-column form that printer_data has.
bool InsertValue(sqlite3* db, const char* table, const std::string& printer,
                 const std::string* subkey, const std::string& name, const DataValue& value) {
    const std::string sql = std::string("INSERT OR REPLACE INTO ") + table +
                            (subkey ? "(printer, subkey, name, type, value) VALUES(?, ?, ?, ?, ?)"
                                    : "(printer, name, type, value) VALUES(?, ?, ?, ?)");
    Statement s(db, sql.c_str());
    int i = 1;
    s.Bind(i++, printer);
    if (subkey) {
        s.Bind(i++, *subkey);
    }
    // With a subkey i is 3 here and name, type and value take places 3, 4 and 5; without one they
    // take 2, 3 and 4.
    s.Bind(i, name);
    s.Bind(i + 1, static_cast<int64_t>(value.Type));
    s.Bind(i + 2, value.Data);
    return s.Step() == SQLITE_DONE;
}

} // namespace

// Called before each access to the table; IF NOT EXISTS makes the repeats harmless.
bool EnsureRegistryTables(Store& store) {
    std::lock_guard lock(store.Mutex());
    return Exec(store.Database(), kRegistrySchema);
}

std::optional<DataValue> GetRegistryValue(Store& store, const std::string& printer,
                                          const std::string& subkey, const std::string& name) {
    // EnsureRegistryTables takes the same mutex again on this thread, so the store's mutex has to
    // be a recursive one.
    std::lock_guard lock(store.Mutex());
    if (!EnsureRegistryTables(store)) {
        return std::nullopt;
    }
    Statement s(store.Database(), "SELECT type, value FROM registry_values "
                                  "WHERE printer = ? AND subkey = ? AND name = ?");
    s.Bind(1, printer).Bind(2, subkey).Bind(3, name);
    if (s.Step() != SQLITE_ROW) {
        return std::nullopt;
    }
    return DataValue{static_cast<DWORD>(s.Int(0)), s.Blob(1)};
}

bool SetRegistryValue(Store& store, const std::string& printer, const std::string& subkey,
                      const std::string& name, const DataValue& value) {
    std::lock_guard lock(store.Mutex());
    return EnsureRegistryTables(store) &&
           InsertValue(store.Database(), "registry_values", printer, &subkey, name, value);
}

bool DeleteRegistryValue(Store& store, const std::string& printer, const std::string& subkey,
                         const std::string& name) {
    std::lock_guard lock(store.Mutex());
    if (!EnsureRegistryTables(store)) {
        return false;
    }
    Statement s(store.Database(), "DELETE FROM registry_values "
                                  "WHERE printer = ? AND subkey = ? AND name = ?");
    s.Bind(1, printer).Bind(2, subkey).Bind(3, name);
    // A DELETE that matches no row still ends in SQLITE_DONE, so the change count tells whether
    // the value existed. The count belongs to the connection and must be read before the lock is
    // released.
    return s.Step() == SQLITE_DONE && sqlite3_changes(store.Database()) > 0;
}

bool SetPrinterDataBothLayers(Store& store, const std::string& printer, const std::string& name,
                              const DataValue& value) {
    // Held until the transaction ends, because threads share the connection: a statement from
    // another one would otherwise land inside this transaction and be rolled back with it.
    std::lock_guard lock(store.Mutex());
    sqlite3* db = store.Database();
    // The tables are made before BEGIN, so a rollback undoes only the two inserts.
    if (!EnsureRegistryTables(store)) {
        return false;
    }
    // IMMEDIATE takes the write lock up front, so two processes writing at
    // once queue on the busy timeout instead of one failing its upgrade.
    if (!Exec(db, "BEGIN IMMEDIATE")) {
        return false;
    }
    const std::string subkey = kPrinterDriverDataKey;
    const bool ok = InsertValue(db, "printer_data", printer, nullptr, name, value) &&
                    InsertValue(db, "registry_values", printer, &subkey, name, value);
    // A COMMIT that fails can leave the transaction open, and the next BEGIN on this connection
    // would then be refused, so that case is rolled back as well.
    if (!ok || !Exec(db, "COMMIT")) {
        Exec(db, "ROLLBACK");
        return false;
    }
    return true;
}

} // namespace zephra::spooler

// ---------------------------------------------------------------- the Reg* calls

using namespace zephra;
using namespace zephra::spooler;

namespace {

constexpr uint32_t kKeyMagic = 0x5A524B59; // "ZRKY"

// What an HKEY from NewKey points to. It holds names and no database row, so the key stays open
// when its printer is removed; each call looks the values up afresh.
struct RegistryKey {
    uint32_t Magic;
    std::string Printer;
    std::string Subkey; // "" for the printer's own key
};

std::mutex g_keysMutex;
// A local static is built on first use, so the set is ready even for a call made during static
// initialisation. Callers hold g_keysMutex for as long as they use the reference.
std::unordered_set<RegistryKey*>& Keys() {
    static std::unordered_set<RegistryKey*> keys;
    return keys;
}

RegistryKey* FindKey(HKEY key) {
    std::lock_guard lock(g_keysMutex);
    auto* k = reinterpret_cast<RegistryKey*>(key);
    // Membership is tested first, so Magic is read only through a pointer that is in the set.
    return Keys().count(k) && k->Magic == kKeyMagic ? k : nullptr;
}

// Ignores case for ASCII letters only: 'a' (0x61) less 32 is 'A' (0x41), while other letters must
// match exactly. It compares the fixed words of a path; printer names keep their case.
bool SameText(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        x = (x >= u'a' && x <= u'z') ? static_cast<char16_t>(x - 32) : x;
        y = (y >= u'a' && y <= u'z') ? static_cast<char16_t>(y - 32) : y;
        if (x != y) {
            return false;
        }
    }
    return true;
}

// Empty parts are dropped, so leading, doubled and trailing backslashes do not matter:
// "\Control\\Print\" gives "Control" and "Print". The parts are views into path, whose text must
// outlive them.
std::vector<std::u16string_view> SplitPath(std::u16string_view path) {
    std::vector<std::u16string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos) {
            end = path.size();
        }
        if (end > start) {
            parts.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

// A name that survives the trip to UTF-8 and back unchanged; anything else
// (an unpaired surrogate) could make two names one.
std::optional<std::string> ExactUtf8(std::u16string_view text) {
    std::string utf8 = base::ToUtf8(text);
    if (base::ToUtf16(utf8) != text) {
        return std::nullopt;
    }
    return utf8;
}

// Each call makes a new key, so opening the same path twice gives two handles, and each needs its
// own RegCloseKey.
HKEY NewKey(const std::string& printer, const std::string& subkey) {
    auto* k = new RegistryKey{kKeyMagic, printer, subkey};
    std::lock_guard lock(g_keysMutex);
    Keys().insert(k);
    return reinterpret_cast<HKEY>(k);
}

} // namespace

extern "C" LSTATUS WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM,
                                        PHKEY phkResult) {
    if (phkResult == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    *phkResult = nullptr;
    const auto parts = SplitPath(base::WideView(lpSubKey));
    std::string printer;
    size_t next = 0;
    if (hKey == HKEY_LOCAL_MACHINE) {
        static constexpr std::u16string_view kPrinters[] = {u"System", u"CurrentControlSet",
                                                            u"Control", u"Print", u"Printers"};
        // Five fixed words and a printer name make six parts, so parts[5] exists below. The
        // shorter path to "Printers" itself cannot be opened.
        if (parts.size() < 6) {
            return ERROR_FILE_NOT_FOUND;
        }
        for (size_t i = 0; i < 5; ++i) {
            if (!SameText(parts[i], kPrinters[i])) {
                return ERROR_FILE_NOT_FOUND;
            }
        }
        const auto name = ExactUtf8(parts[5]);
        if (!name || !IsValidPrinterName(*name)) {
            return ERROR_FILE_NOT_FOUND;
        }
        printer = *name;
        next = 6;
    } else if (RegistryKey* parent = FindKey(hKey)) {
        // PrinterDriverData has no subkeys; opening it again by an empty
        // path gives a second handle, as the platform does.
        if (!parent->Subkey.empty()) {
            if (!parts.empty()) {
                return ERROR_FILE_NOT_FOUND;
            }
            *phkResult = NewKey(parent->Printer, parent->Subkey);
            return ERROR_SUCCESS;
        }
        printer = parent->Printer;
    } else {
        return ERROR_INVALID_HANDLE;
    }
    std::string subkey;
    // next is the number of parts already used: 6 for a full path, 0 below an open printer key. A
    // full path of 6 parts opens the printer's own key and a seventh part may name the subkey. The
    // constant's spelling is stored instead of the caller's, because the SQL comparison of subkeys
    // is case-sensitive.
    if (parts.size() == next + 1 && SameText(parts[next], u"PrinterDriverData")) {
        subkey = kPrinterDriverDataKey;
    } else if (parts.size() != next) {
        return ERROR_FILE_NOT_FOUND;
    }
    Store* store = Store::Shared();
    if (store == nullptr || !store->GetPrinter(printer)) {
        return ERROR_FILE_NOT_FOUND;
    }
    *phkResult = NewKey(printer, subkey);
    return ERROR_SUCCESS;
}

extern "C" LSTATUS WINAPI RegCloseKey(HKEY hKey) {
    // Predefined keys are not in the set, so FindKey would refuse them; closing one does nothing
    // and succeeds.
    if (hKey == HKEY_LOCAL_MACHINE || hKey == HKEY_CURRENT_USER || hKey == HKEY_CLASSES_ROOT) {
        return ERROR_SUCCESS;
    }
    RegistryKey* k = FindKey(hKey);
    if (k == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    {
        std::lock_guard lock(g_keysMutex);
        // Taken out of the set before it is freed, so that FindKey cannot match a dead key.
        Keys().erase(k);
    }
    k->Magic = 0;
    delete k;
    return ERROR_SUCCESS;
}

extern "C" LSTATUS WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType,
                                           LPBYTE lpData, LPDWORD lpcbData) {
    RegistryKey* k = FindKey(hKey);
    if (k == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    if (lpData != nullptr && lpcbData == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    const auto name = ExactUtf8(base::WideView(lpValueName));
    Store* store = Store::Shared();
    if (!name || store == nullptr) {
        return ERROR_FILE_NOT_FOUND;
    }
    auto value = GetRegistryValue(*store, k->Printer, k->Subkey, *name);
    // A stored "Port" value wins over the printer record. The fallback serves only the printer's
    // own key, and the name must match in case.
    if (!value && k->Subkey.empty() && base::ToUtf16(*name) == u"Port") {
        // The printer key's "Port" is the port the printer record names.
        if (const auto printer = store->GetPrinter(k->Printer)) {
            const std::u16string port = base::ToUtf16(printer->Port);
            DataValue v{REG_SZ, {}};
            // The size counts bytes and includes the closing zero that c_str supplies: a port of 5
            // characters gives (5 + 1) * 2 = 12 bytes.
            v.Data.resize((port.size() + 1) * sizeof(char16_t));
            std::memcpy(v.Data.data(), port.c_str(), v.Data.size());
            value = v;
        }
    }
    if (!value) {
        return ERROR_FILE_NOT_FOUND;
    }
    const auto size = static_cast<DWORD>(value->Data.size());
    if (lpType) {
        *lpType = value->Type;
    }
    // Asking for the size alone succeeds here, while GetPrinterDataValue answers a null buffer
    // with ERROR_MORE_DATA.
    if (lpData == nullptr) {
        if (lpcbData) {
            *lpcbData = size;
        }
        return ERROR_SUCCESS;
    }
    // The caller learns the size to retry with and nothing is copied: 12 bytes into a buffer of 8
    // sets the count to 12.
    if (*lpcbData < size) {
        *lpcbData = size;
        return ERROR_MORE_DATA;
    }
    if (size) {
        std::memcpy(lpData, value->Data.data(), size);
    }
    *lpcbData = size;
    return ERROR_SUCCESS;
}

extern "C" LSTATUS WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType,
                                         const BYTE* lpData, DWORD cbData) {
    RegistryKey* k = FindKey(hKey);
    if (k == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    // Null data with a count of zero is accepted and stores an empty value, since the range built
    // from it below is empty.
    if (lpData == nullptr && cbData != 0) {
        return ERROR_INVALID_PARAMETER;
    }
    const auto name = ExactUtf8(base::WideView(lpValueName));
    Store* store = Store::Shared();
    if (!name || store == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    DataValue value{dwType, std::vector<uint8_t>(lpData, lpData + cbData)};
    return SetRegistryValue(*store, k->Printer, k->Subkey, *name, value) ? ERROR_SUCCESS
                                                                         : ERROR_WRITE_FAULT;
}

extern "C" LSTATUS WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
    RegistryKey* k = FindKey(hKey);
    if (k == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    const auto name = ExactUtf8(base::WideView(lpValueName));
    Store* store = Store::Shared();
    if (!name || store == nullptr) {
        return ERROR_FILE_NOT_FOUND;
    }
    // A failed delete and a missing value give the same answer, as DeleteRegistryValue returns
    // false for both.
    return DeleteRegistryValue(*store, k->Printer, k->Subkey, *name) ? ERROR_SUCCESS
                                                                     : ERROR_FILE_NOT_FOUND;
}
