// What happened to the jobs of each printer, for the status monitor: a job
// is recorded as waiting when it starts and as delivered, kept or failed
// (with what went wrong) when it ends. Kept in the store, so that every
// process of the root sees the same history.
#pragma once

#include "platform/spooler/store.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zephra::spooler {

struct JobRecord {
    uint64_t Id = 0;
    std::string Printer;
    std::string Document;
    std::string State; // "waiting", "delivered", "kept" or "failed"
    std::string Message;
    uint64_t Bytes = 0;
    int64_t Time = 0; // seconds since the epoch of the last change
};

// Records the job (a later record of the same job replaces it). False when
// the store cannot be written; the job itself goes on.
bool RecordJob(Store& store, const JobRecord& job);
// The printer's most recent jobs, the newest first.
std::vector<JobRecord> RecentJobs(Store& store, const std::string& printer, int count);

} // namespace zephra::spooler
