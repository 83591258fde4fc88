/*
 * Gives out printer handles as pointers to heap records and reads printer data through them.
 * OpenPrinterHandle adds each record to g_handles, and the close and read calls find it again
 * through FromHandle, so a handle already closed is refused there. The record holds a plain Store
 * pointer that it does not own, so the store has to outlive the handle.
 */
#include "platform/spooler/printer.h"

#include "platform/base/text.h"
#include "win_error.h"

#include <cstring>
#include <mutex>
#include <unordered_set>

namespace zephra::spooler {

namespace {
// Handles given out and not yet closed: a stale or made-up pointer is
// refused before anything behind it is read.
std::mutex g_handlesMutex;
std::unordered_set<const void*> g_handles;
} // namespace

HANDLE OpenPrinterHandle(const std::string& printer, Store* store) {
    if (store == nullptr) {
        store = Store::Shared();
    }
    if (store == nullptr || !store->GetPrinter(printer)) {
        return nullptr;
    }
    auto* h = new PrinterHandle{kPrinterHandleMagic, printer, store};
    std::lock_guard lock(g_handlesMutex);
    g_handles.insert(h);
    return h;
}

PrinterHandle* FromHandle(HANDLE handle) {
    {
        std::lock_guard lock(g_handlesMutex);
        if (g_handles.count(handle) == 0) {
            return nullptr;
        }
    }
    auto* h = static_cast<PrinterHandle*>(handle);
    if (h->Magic != kPrinterHandleMagic) {
        return nullptr;
    }
    return h;
}

void ClosePrinterHandle(HANDLE handle) {
    PrinterHandle* h = FromHandle(handle);
    if (h == nullptr) {
        return;
    }
    // Runs while the handle is still registered, because the call is given the handle and not the
    // record. The erase then comes before the delete, so no lookup can match a freed record.
    AbandonJob(handle);
    {
        std::lock_guard lock(g_handlesMutex);
        g_handles.erase(handle);
    }
    h->Magic = 0;
    delete h;
}

DWORD GetPrinterDataValue(HANDLE handle, const std::u16string& name, DWORD* type, uint8_t* data,
                          DWORD size, DWORD* needed) {
    PrinterHandle* h = FromHandle(handle);
    if (h == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    if (ShouldFailPrinterDataRead()) {
        return ERROR_READ_FAULT;
    }
    const auto value = h->Owner->GetData(h->Printer, base::ToUtf8(name));
    if (!value) {
        return ERROR_FILE_NOT_FOUND;
    }
    const auto n = static_cast<DWORD>(value->Data.size());
    if (needed) {
        *needed = n;
    }
    if (type) {
        *type = value->Type;
    }
    // Type and size are already set, so a size query gets both. A 4-byte value with size 2 sets
    // needed to 4 and copies nothing.
    if (data == nullptr || size < n) {
        return ERROR_MORE_DATA;
    }
    if (n) {
        std::memcpy(data, value->Data.data(), n);
    }
    return ERROR_SUCCESS;
}

} // namespace zephra::spooler
