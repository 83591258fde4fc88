#include "platform/spooler/printer.h"

#include "platform/base/text.h"
#include "win_error.h"

#include <cstring>

namespace zephra::spooler {

HANDLE OpenPrinterHandle(const std::string& printer, Store* store) {
    if (store == nullptr) {
        store = Store::Shared();
    }
    if (store == nullptr || !store->GetPrinter(printer)) {
        return nullptr;
    }
    auto* h = new PrinterHandle{kPrinterHandleMagic, printer, store};
    return h;
}

PrinterHandle* FromHandle(HANDLE handle) {
    auto* h = static_cast<PrinterHandle*>(handle);
    if (h == nullptr || h->Magic != kPrinterHandleMagic) {
        return nullptr;
    }
    return h;
}

void ClosePrinterHandle(HANDLE handle) {
    PrinterHandle* h = FromHandle(handle);
    if (h == nullptr) {
        return;
    }
    AbandonJob(handle);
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
    if (data == nullptr || size < n) {
        return ERROR_MORE_DATA;
    }
    if (n) {
        std::memcpy(data, value->Data.data(), n);
    }
    return ERROR_SUCCESS;
}

} // namespace zephra::spooler
