// Jobs on a printer handle. The delivery to ports comes with the job layer;
// until then a job keeps its bytes in memory.
#include "platform/spooler/printer.h"

namespace zephra::spooler {

struct Job {
    std::vector<uint8_t> Bytes;
};

BOOL WriteToPrinter(HANDLE handle, const void* data, DWORD count, DWORD* written) {
    PrinterHandle* h = FromHandle(handle);
    if (written) {
        *written = 0;
    }
    if (h == nullptr) {
        return FALSE;
    }
    if (h->CurrentJob == nullptr) {
        h->CurrentJob = new Job;
    }
    const auto* p = static_cast<const uint8_t*>(data);
    h->CurrentJob->Bytes.insert(h->CurrentJob->Bytes.end(), p, p + count);
    if (written) {
        *written = count;
    }
    return TRUE;
}

} // namespace zephra::spooler
