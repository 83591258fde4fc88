// Jobs the spooler kept: a spool file stays in <root>/spool when its
// delivery failed or the printer has no port. The tool writes a delivery
// record beside each one it leaves there (<id>.job, JSON: when, which
// printer, the port, why), so that `zephra jobs` can say what each kept
// job is and send it again. A spool file without a record (left by a
// process that ended before its job did) is listed as such.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zephra::tools {

struct KeptJob {
    unsigned long Id = 0;
    std::filesystem::path SpoolFile;
    uint64_t Bytes = 0;
    bool Recorded = false; // a delivery record was found
    std::string When;      // "2026-12-24 21:05:00 UTC"
    std::string Printer;
    std::string Document;
    std::string Port;
    std::string Why;
};

// Writes the record of a job left in the spool folder; false and *error.
bool RecordKeptJob(const KeptJob& job, std::string* error);

// The kept jobs of a spool folder, by id.
std::vector<KeptJob> ListKeptJobs(const std::filesystem::path& spoolFolder);

// Removes a kept job's spool file and its record.
bool RemoveKeptJob(const KeptJob& job, std::string* error);

// "2026-12-24 21:05:00 UTC" for now.
std::string NowText();

} // namespace zephra::tools
