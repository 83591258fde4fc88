// The recording sink: one record per write, with the Nth write failed or
// shortened on request.
#include "platform/spooler/sink.h"

#include "platform/spooler/printer.h"

namespace zephra::spooler {

void RecordingSink::FailWrite(unsigned nth) {
    std::lock_guard lock(mutex_);
    failAt_ = nth;
}

void RecordingSink::ShortenWrite(unsigned nth, DWORD keep) {
    std::lock_guard lock(mutex_);
    shortenAt_ = nth;
    shortenKeep_ = keep;
}

void RecordingSink::SetPassThrough(bool on) {
    std::lock_guard lock(mutex_);
    passThrough_ = on;
}

std::vector<RecordingSink::Record> RecordingSink::Records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

size_t RecordingSink::Calls() const {
    std::lock_guard lock(mutex_);
    return records_.size();
}

std::vector<uint8_t> RecordingSink::Bytes() const {
    std::lock_guard lock(mutex_);
    std::vector<uint8_t> all;
    for (const Record& r : records_) {
        all.insert(all.end(), r.Bytes.begin(), r.Bytes.end());
    }
    return all;
}

// Pass-through is left as it was set; only the records and the two countdowns go.
void RecordingSink::Clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
    failAt_ = 0;
    shortenAt_ = 0;
    shortenKeep_ = 0;
}

BOOL RecordingSink::Write(HANDLE handle, const uint8_t* data, DWORD count, DWORD* written) {
    std::lock_guard lock(mutex_);
    if (written) {
        *written = 0;
    }
    Record record;
    record.Requested = count;
    // The countdowns run on every call, so "the Nth write" means the Nth
    // call whatever happened to the calls before it.
    const bool fail = failAt_ != 0 && --failAt_ == 0;
    // Each countdown runs apart from the other. With both at 1 the write fails and the shortening
    // is spent too; once at 0, a countdown stays off.
    const bool shorten = shortenAt_ != 0 && --shortenAt_ == 0;
    if (fail || (data == nullptr && count != 0)) {
        // A failed call is recorded as well, with no bytes, so Calls counts it.
        records_.push_back(std::move(record));
        return FALSE;
    }
    DWORD accept = count;
    if (shorten) {
        // At least one byte is held back: a count of 10 accepts 4 when keep is 4, but 9 when keep
        // is 20. The zero case keeps count - 1 from wrapping round.
        const DWORD most = count == 0 ? 0 : count - 1;
        accept = shortenKeep_ < most ? shortenKeep_ : most;
    }
    DWORD taken = accept;
    BOOL ok = TRUE;
    if (passThrough_ && accept != 0) {
        // taken starts as accept, which stands when nothing is passed on. Otherwise the job may
        // change it, and the record and the caller then both see the job's figure.
        ok = AppendToJob(handle, data, accept, &taken);
    }
    record.Bytes.assign(data, data + taken);
    record.Succeeded = ok != FALSE;
    records_.push_back(std::move(record));
    if (written) {
        *written = taken;
    }
    return ok;
}

bool InstallSink(HANDLE handle, RecordingSink* sink) {
    PrinterHandle* h = FromHandle(handle);
    if (h == nullptr) {
        return false;
    }
    h->Sink = sink;
    return true;
}

} // namespace zephra::spooler
