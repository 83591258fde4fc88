// A recording sink for tests: installed on a printer handle, it takes every
// EngWritePrinter call as its own record, so a test sees how the driver cut
// its stream into writes, and it can fail or shorten the Nth write to show
// that the driver stops at the first failure. With pass-through on, the bytes
// it accepts also go on to the handle's job.
#pragma once

#include "win_types.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace zephra::spooler {

class RecordingSink {
  public:
    struct Record {
        std::vector<uint8_t> Bytes; // what the sink accepted of the call
        DWORD Requested = 0;        // what the caller asked to write
        bool Succeeded = false;     // what the call returned
    };

    // Fail the nth write from now (1 = the next): it returns FALSE and
    // accepts nothing. 0 turns it off.
    void FailWrite(unsigned nth);
    // Shorten the nth write from now: it returns TRUE but accepts at most
    // keep bytes, and always fewer than asked. 0 turns it off.
    void ShortenWrite(unsigned nth, DWORD keep = 0);
    void SetPassThrough(bool on);

    std::vector<Record> Records() const;
    size_t Calls() const;
    // Every accepted byte, in order.
    std::vector<uint8_t> Bytes() const;
    // Forgets the records and the pending faults.
    void Clear();

    // The write as the spooler sees it; forward is the handle's job when
    // pass-through is on.
    BOOL Write(HANDLE handle, const uint8_t* data, DWORD count, DWORD* written);

  private:
    mutable std::mutex mutex_;
    std::vector<Record> records_;
    unsigned failAt_ = 0;
    unsigned shortenAt_ = 0;
    DWORD shortenKeep_ = 0;
    bool passThrough_ = false;
};

// Installs sink on a live handle (NULL removes it). The sink must outlive
// its installation. FALSE when the handle is not live.
bool InstallSink(HANDLE handle, RecordingSink* sink);

} // namespace zephra::spooler
