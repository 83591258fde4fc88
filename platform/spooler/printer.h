// Printer handles: what OpenPrinter gives a caller and the engine hands a
// driver. A handle names one printer of the shared store and carries the
// job being written on it. Handles are checked on every use.
#pragma once

#include "platform/spooler/job.h"
#include "platform/spooler/sink.h"
#include "platform/spooler/store.h"
#include "win_types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zephra::spooler {

struct Job; // defined by the job layer

struct PrinterHandle {
    uint32_t Magic;
    std::string Printer;
    Store* Owner;
    Job* CurrentJob = nullptr;
    // Tests: every write goes to this sink instead (platform/spooler/sink.h).
    RecordingSink* Sink = nullptr;
};

constexpr uint32_t kPrinterHandleMagic = 0x5A50484E; // "ZPHN"

// NULL when the printer does not exist or the store cannot be opened.
HANDLE OpenPrinterHandle(const std::string& printer, Store* store = nullptr);
void ClosePrinterHandle(HANDLE handle);
// The handle's record, or NULL when it is not a live printer handle.
PrinterHandle* FromHandle(HANDLE handle);

// Reads a printer data value with the platform's sizing contract: 0 and the
// value when it fits, ERROR_MORE_DATA and the size needed when it does not,
// ERROR_FILE_NOT_FOUND when there is none.
DWORD GetPrinterDataValue(HANDLE handle, const std::u16string& name, DWORD* type, uint8_t* data,
                          DWORD size, DWORD* needed);

// Appends to the handle's current job, opening one without a document name
// when none is open (a driver may write before its host starts a job);
// FALSE when the handle is not live or the write fails. With a sink
// installed the sink takes the write.
BOOL WriteToPrinter(HANDLE handle, const void* data, DWORD count, DWORD* written);

} // namespace zephra::spooler
