// Print jobs on a printer handle. A job's bytes go to its spool file,
// <root>/spool/<job id>.spl, as they are written: gathered a megabyte at a
// time and written in whole pages (a driver writes pieces of a few bytes
// to 32766, which straddle pages, and each costs the page cache a part
// page), so no more than a megabyte lives only in memory; when the job ends the file is
// delivered to the job's port and removed only once the port has all of
// it. A job that cannot be delivered keeps its spool file and the result
// names it.
//
// Ports (platform/spooler/port.h): a file path, a raw TCP printer
// ("socket://host:port", port 9100 when left out), or empty to keep the
// spool file where it is. A job for a raw TCP printer is streamed: the
// connection opens when the job starts and the printer gets the bytes as
// they are written, beside the spool file; the job counts as delivered
// only once the printer has acknowledged every byte at the end. A job that
// fails part-way (the printer stops taking data or goes, the host gives
// the job up) is reported failed and its connection is reset, never
// closed as a finished job would be; the spool file stays for a resend.
// Where the printer cannot be reached when the job starts, the finished
// spool file is sent at the end instead, as to any port.
#pragma once

#include "platform/spooler/port.h"
#include "win_types.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephra::spooler {

struct Job {
    Job();
    ~Job();
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    DWORD Id = 0;
    std::u16string Document;
    std::filesystem::path SpoolFile;
    int Fd = -1;
    uint64_t Bytes = 0; // accepted from the writer
    // The port given when the job started; none: the printer's.
    std::optional<std::string> Port;
    // Accepted bytes not yet both in the spool file and streamed; the first
    // Filed of them are in the file, the first Streamed sent.
    struct FreeBlock {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, FreeBlock> Gathered;
    size_t GatheredBytes = 0;
    size_t Filed = 0;
    size_t Streamed = 0;
    uint64_t FileBytes = 0; // in the spool file
    std::string WriteError; // the spool file lost bytes: the job cannot be whole
    // The raw TCP printer the job streams to, and its port.
    std::unique_ptr<PrinterStream> Stream;
    std::string StreamPort;
    std::string StreamError; // the stream broke part-way
};

// Opens a job on the handle with its spool file. Returns the job id (never
// 0), or 0 with *error when the handle is not live, a job is already open on
// it, or the spool file cannot be created. port, when given, is where the
// job goes (instead of the printer's port); a raw TCP port is connected now
// and streamed to.
DWORD StartJob(HANDLE handle, const std::u16string& documentName, std::string* error = nullptr,
               const std::string* port = nullptr);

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

// Ends the handle's job and delivers it to its port: the one given when it
// started, or the printer's port as the store has it now. The handle has
// no job afterwards, whatever the outcome.
DeliveryResult EndJob(HANDLE handle);
// The same, to the given port. A job streamed to another port is reset
// there and its spool file delivered here.
DeliveryResult EndJob(HANDLE handle, const std::string& port);

// The open job's id, or 0.
DWORD CurrentJobId(HANDLE handle);
// The open job's spool file, or empty. The file holds every byte written
// so far (what was gathered is written out first).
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

// The limits of this process's raw TCP deliveries, streamed or not (tests
// shorten them).
void UseDeliveryLimits(const DeliveryLimits& limits);

// Fault injection on the real spool file: the nth write to any spool file
// from now (1 = the next) fails as a full disk would, writing nothing. 0
// turns it off. Counted per process.
void FailSpoolWrite(unsigned nth);

// Called when a handle closes, and by a host that gives its job up: a job
// still open is closed without delivery (recorded as failed; a stream is
// reset) and its spool file stays, so nothing written is lost.
void AbandonJob(HANDLE handle);

} // namespace zephra::spooler
