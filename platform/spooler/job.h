// Print jobs on a printer handle. A job's bytes go to its spool file,
// <root>/spool/<job id>.spl, as they are written, so nothing lives only in
// memory; when the job ends the file is delivered to the printer's port and
// removed only once the port has all of it. A job that cannot be delivered
// keeps its spool file and the result names it.
//
// Ports (platform/spooler/port.h): a file path, a raw TCP printer
// ("socket://host:port", port 9100 when left out), or empty to keep the
// spool file where it is.
#pragma once

#include "win_types.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace zephra::spooler {

struct Job {
    DWORD Id = 0;
    std::u16string Document;
    std::filesystem::path SpoolFile;
    int Fd = -1;
    uint64_t Bytes = 0;
};

// Opens a job on the handle with its spool file. Returns the job id (never
// 0), or 0 with *error when the handle is not live, a job is already open on
// it, or the spool file cannot be created.
DWORD StartJob(HANDLE handle, const std::u16string& documentName, std::string* error = nullptr);

struct DeliveryResult {
    bool Ok = false;     // delivered, or kept as asked by an empty port
    std::string Message; // what happened, naming the port or the spool file
    std::string Port;    // where the job was sent
    // The job's spool file while it still exists: for an empty port and
    // after a failed delivery. Empty once the port has the job.
    std::filesystem::path SpoolFile;
    uint64_t Bytes = 0;
    DWORD JobId = 0;
};

// Ends the handle's job and delivers it to the printer's port as the store
// has it now. The handle has no job afterwards, whatever the outcome.
DeliveryResult EndJob(HANDLE handle);
// The same, to the given port instead of the printer's.
DeliveryResult EndJob(HANDLE handle, const std::string& port);

// The open job's id, or 0.
DWORD CurrentJobId(HANDLE handle);
// The open job's spool file, or empty.
std::filesystem::path CurrentSpoolFile(HANDLE handle);

// The folder of the spool files of a root: <root>/spool, unless the process
// spools elsewhere (below).
std::filesystem::path SpoolFolder(const std::filesystem::path& root);
// Spools this process's jobs into folder instead, for a process that may
// not write the root (the CUPS filter spools into its job's own folder).
void SpoolInto(const std::filesystem::path& folder);

// Appends to the handle's job (opening one when none is open), bypassing
// any sink: the path a sink passes its accepted bytes on.
BOOL AppendToJob(HANDLE handle, const void* data, DWORD count, DWORD* written);

// Fault injection on the real spool file: the nth write to any spool file
// from now (1 = the next) fails as a full disk would, writing nothing. 0
// turns it off. Counted per process.
void FailSpoolWrite(unsigned nth);

// Called when a handle closes: a job still open is closed without delivery
// and its spool file stays, so nothing written is lost.
void AbandonJob(HANDLE handle);

} // namespace zephra::spooler
