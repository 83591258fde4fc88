// Jobs on a printer handle: the spool file written as the driver writes
// (and a raw TCP printer fed at the same time), and the delivery to the
// port at the end of the job. The spool file is removed only after the
// port has taken all of it.
#include "platform/spooler/job.h"

#include "platform/base/fault.h"

#include "platform/base/text.h"
#include "platform/spooler/job_history.h"
#include "platform/spooler/port.h"
#include "platform/spooler/printer.h"
#include "win_error.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace zephra::spooler {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSpoolSuffix = ".spl";
constexpr const char* kCounterFile = "last-job-id";

// Writes are gathered up to this much before they go to the spool file
// and the printer's connection: a driver writes a side in pieces of a few
// bytes to 32 KB, and one system call a megabyte costs far less than one a
// piece.
constexpr size_t kGatherBytes = size_t{1} << 20;
constexpr size_t kCachedPiece = 32 * 1024;

std::mutex g_spoolFolderMutex;
std::mutex g_limitsMutex;
DeliveryLimits g_limits;

DeliveryLimits Limits() {
    std::lock_guard lock(g_limitsMutex);
    return g_limits;
}
fs::path g_spoolFolder; // empty: the root's own
// Spool files kept from before a lost counter are stepped over; this many
// is far more than a root ever holds.
constexpr int kIdAttempts = 100000;

// The next job id of the root, from the counter file beside the spool
// files, under a file lock so that processes sharing the root never get
// the same id. Ids are not reused once given, even after delivery.
DWORD TakeJobId(const fs::path& folder, std::string* error) {
    const fs::path counter = folder / kCounterFile;
    const int fd = ::open(counter.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = "cannot open " + counter.string() + ": " + std::strerror(errno);
        return 0;
    }
    DWORD id = 0;
    if (::flock(fd, LOCK_EX) == 0) {
        char text[16] = {};
        const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
        unsigned long last = n > 0 ? std::strtoul(text, nullptr, 10) : 0;
        id = static_cast<DWORD>(last >= 0xFFFFFFFEul ? 1 : last + 1);
        const std::string next = std::to_string(id) + "\n";
        // Overwrite, then cut: a crash in between leaves a number, never an
        // empty counter.
        if (::pwrite(fd, next.data(), next.size(), 0) != static_cast<ssize_t>(next.size()) ||
            ::ftruncate(fd, static_cast<off_t>(next.size())) != 0) {
            *error = "cannot write " + counter.string() + ": " + std::strerror(errno);
            id = 0;
        }
        ::flock(fd, LOCK_UN);
    } else {
        *error = "cannot lock " + counter.string() + ": " + std::strerror(errno);
    }
    ::close(fd);
    return id;
}

// Creates <folder>/<id>.spl for a fresh id; the descriptor, or -1.
int CreateSpoolFile(const fs::path& folder, DWORD* id, fs::path* path, std::string* error) {
    // A spool file left from an older counter is never overwritten: take
    // the next id instead.
    for (int attempt = 0; attempt < kIdAttempts; ++attempt) {
        const DWORD next = TakeJobId(folder, error);
        if (next == 0) {
            return -1;
        }
        const fs::path candidate = folder / (std::to_string(next) + kSpoolSuffix);
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            *id = next;
            *path = candidate;
            return fd;
        }
        if (errno != EEXIST) {
            *error =
                "cannot create the spool file " + candidate.string() + ": " + std::strerror(errno);
            return -1;
        }
    }
    *error = "no free job id in " + folder.string();
    return -1;
}

// The job's bytes go to a raw TCP printer as they are written when its
// port is one and the printer answers now; otherwise it is delivered whole
// at the end.
void OpenStream(PrinterHandle* h, Job* job) {
    std::string port;
    if (job->Port) {
        port = *job->Port;
    } else if (const auto printer = h->Owner->GetPrinter(h->Printer)) {
        port = printer->Port;
    }
    std::string why;
    const auto address = ParseSocketPort(port, &why);
    if (!address) {
        return;
    }
    job->Stream = PrinterStream::Open(*address, Limits(), &why);
    if (job->Stream) {
        job->StreamPort = port;
    }
}

// Appends to the spool file; a failure is kept, since the file then lacks
// bytes the writer was told were taken.
bool WriteSpoolFile(Job& job, const uint8_t* data, size_t count) {
    if (!job.WriteError.empty()) {
        return false;
    }
    while (count > 0) {
        // Whole pages a piece, from a page boundary (the block is a
        // megabyte, so the file's end stays on one): the page cache then
        // never works on a part page. One write of the whole megabyte
        // costs the kernel several times more (measured on ext4).
        const ssize_t n = ::write(job.Fd, data, std::min(count, kCachedPiece));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            job.WriteError = std::strerror(errno);
            return false;
        }
        data += n;
        count -= static_cast<size_t>(n);
        job.FileBytes += static_cast<uint64_t>(n);
    }
    return true;
}

// Hands bytes the spool file has to the printer's connection; a broken
// stream keeps why and takes nothing more.
void SendToStream(Job& job, const uint8_t* data, size_t count) {
    if (job.Stream && job.StreamError.empty() && count > 0 &&
        !job.Stream->Send(data, count, &job.StreamError) && job.StreamError.empty()) {
        job.StreamError = "the connection to the printer broke";
    }
}

// The gathered bytes into the spool file only (the stream gets them later).
bool FileGathered(Job& job) {
    const bool ok =
        WriteSpoolFile(job, job.Gathered.get() + job.Filed, job.GatheredBytes - job.Filed);
    job.Filed = job.GatheredBytes;
    return ok;
}

// The gathered bytes to the spool file and then to the stream; the block
// is empty again.
bool Drain(Job& job) {
    const bool ok = FileGathered(job);
    if (ok) {
        SendToStream(job, job.Gathered.get() + job.Streamed, job.GatheredBytes - job.Streamed);
    }
    job.GatheredBytes = 0;
    job.Filed = 0;
    job.Streamed = 0;
    return ok;
}

Job* OpenJob(PrinterHandle* h, const std::u16string& document, const std::string* port,
             std::string* error) {
    const fs::path folder = SpoolFolder(h->Owner->Root());
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        *error = "cannot make the spool folder " + folder.string() + ": " + ec.message();
        return nullptr;
    }
    auto job = std::make_unique<Job>();
    job->Document = document;
    job->Fd = CreateSpoolFile(folder, &job->Id, &job->SpoolFile, error);
    if (job->Fd < 0) {
        return nullptr;
    }
    if (port) {
        job->Port = *port;
    }
    job->Gathered.reset(static_cast<uint8_t*>(std::malloc(kGatherBytes)));
    if (!job->Gathered) {
        ::close(job->Fd);
        fs::remove(job->SpoolFile, ec);
        *error = "out of memory for the job " + std::to_string(job->Id);
        return nullptr;
    }
    OpenStream(h, job.get());
    RecordJob(*h->Owner,
              JobRecord{job->Id, h->Printer, base::ToUtf8(job->Document), "waiting", "", 0, 0});
    h->CurrentJob = job.release();
    return h->CurrentJob;
}

// Writes out what was gathered, closes the job's file and forgets the job;
// the spool file stays. What is still to stream stays gathered.
std::unique_ptr<Job> DetachJob(PrinterHandle* h, std::string* closeError) {
    std::unique_ptr<Job> job(h->CurrentJob);
    h->CurrentJob = nullptr;
    if (job && job->Fd >= 0) {
        FileGathered(*job);
        if (::close(job->Fd) != 0 && closeError) {
            *closeError = std::strerror(errno);
        }
        job->Fd = -1;
        if (!job->WriteError.empty() && closeError) {
            *closeError = job->WriteError;
        }
    }
    return job;
}

// What a printer that got part of a job was left with, for messages.
std::string StreamNote(const Job& job) {
    if (!job.Stream || job.Stream->Sent() == 0) {
        return "";
    }
    return " (" + std::to_string(job.Stream->Sent()) + " of its " + std::to_string(job.Bytes) +
           " bytes had gone to the printer; the connection was reset, so the printer has no "
           "whole job)";
}

std::string DescribeJob(const Job& job) {
    std::string text = "job " + std::to_string(job.Id);
    if (!job.Document.empty()) {
        text += " (\"" + base::ToUtf8(job.Document) + "\")";
    }
    return text;
}

DeliveryResult Deliver(PrinterHandle* h, const std::string* portOverride);
DeliveryResult Delivered(const Job& job, DeliveryResult result);

DeliveryResult Finish(HANDLE handle, const std::string* portOverride) {
    PrinterHandle* h = FromHandle(handle);
    const std::string document =
        h && h->CurrentJob ? base::ToUtf8(h->CurrentJob->Document) : std::string();
    DeliveryResult result = Deliver(h, portOverride);
    if (h != nullptr && result.JobId != 0) {
        const char* state = !result.Ok ? "failed" : result.SpoolFile.empty() ? "delivered" : "kept";
        RecordJob(*h->Owner, JobRecord{result.JobId, h->Printer, document, state, result.Message,
                                       result.Bytes, 0});
    }
    return result;
}

DeliveryResult Deliver(PrinterHandle* h, const std::string* portOverride) {
    DeliveryResult result;
    if (h == nullptr) {
        result.Message = "not a printer handle";
        return result;
    }
    if (h->CurrentJob == nullptr) {
        result.Message = "no job is open on printer \"" + h->Printer + "\"";
        return result;
    }
    std::string closeError;
    const std::unique_ptr<Job> job = DetachJob(h, &closeError);
    result.JobId = job->Id;
    result.Bytes = job->Bytes;
    result.SpoolFile = job->SpoolFile;
    const std::string kept = "; the job is kept in " + job->SpoolFile.string();
    if (!closeError.empty()) {
        result.Message = "writing the spool file failed: " + closeError + StreamNote(*job) + kept;
        job->Stream.reset();
        return result;
    }
    if (portOverride) {
        result.Port = *portOverride;
    } else if (job->Port) {
        result.Port = *job->Port;
    } else {
        const auto printer = h->Owner->GetPrinter(h->Printer);
        if (!printer) {
            result.Message =
                "printer \"" + h->Printer + "\" no longer exists" + StreamNote(*job) + kept;
            job->Stream.reset();
            return result;
        }
        result.Port = printer->Port;
    }
    if (job->Stream && result.Port == job->StreamPort) {
        SendToStream(*job, job->Gathered.get() + job->Streamed, job->GatheredBytes - job->Streamed);
        std::string error = job->StreamError;
        if (!error.empty() || !job->Stream->Finish(&error)) {
            result.Message =
                DescribeJob(*job) + " was not delivered: " + error + StreamNote(*job) + kept;
            job->Stream.reset();
            return result;
        }
        return Delivered(*job, std::move(result));
    }
    // Not the port it streamed to: that printer has no job.
    job->Stream.reset();
    if (result.Port.empty()) {
        result.Ok = true;
        result.Message = DescribeJob(*job) + ": the printer has no port; the job is kept in " +
                         job->SpoolFile.string();
        return result;
    }
    std::string error;
    if (!DeliverFile(job->SpoolFile, result.Port, &error, Limits())) {
        result.Message = DescribeJob(*job) + " was not delivered: " + error + kept;
        return result;
    }
    return Delivered(*job, std::move(result));
}

DeliveryResult Delivered(const Job& job, DeliveryResult result) {
    std::error_code ec;
    fs::remove(job.SpoolFile, ec);
    result.SpoolFile.clear();
    result.Ok = true;
    result.Message =
        DescribeJob(job) + ": " + std::to_string(job.Bytes) + " bytes sent to " + result.Port;
    return result;
}

} // namespace

namespace {
base::FaultCountdown g_spoolWriteFault;
} // namespace

void FailSpoolWrite(unsigned nth) {
    g_spoolWriteFault.Arm(nth);
}

fs::path SpoolFolder(const fs::path& root) {
    std::lock_guard lock(g_spoolFolderMutex);
    return g_spoolFolder.empty() ? root / "spool" : g_spoolFolder;
}

void SpoolInto(const fs::path& folder) {
    std::lock_guard lock(g_spoolFolderMutex);
    g_spoolFolder = folder;
}

Job::Job() = default;
Job::~Job() = default;

void UseDeliveryLimits(const DeliveryLimits& limits) {
    std::lock_guard lock(g_limitsMutex);
    g_limits = limits;
}

DWORD StartJob(HANDLE handle, const std::u16string& documentName, std::string* error,
               const std::string* port) {
    std::string scratch;
    std::string& why = error ? *error : scratch;
    PrinterHandle* h = FromHandle(handle);
    if (h == nullptr) {
        why = "not a printer handle";
        return 0;
    }
    if (h->CurrentJob != nullptr) {
        why = "a job is already open on printer \"" + h->Printer + "\"";
        return 0;
    }
    Job* job = OpenJob(h, documentName, port, &why);
    return job ? job->Id : 0;
}

DeliveryResult EndJob(HANDLE handle) {
    return Finish(handle, nullptr);
}

DeliveryResult EndJob(HANDLE handle, const std::string& port) {
    return Finish(handle, &port);
}

DWORD CurrentJobId(HANDLE handle) {
    PrinterHandle* h = FromHandle(handle);
    return h && h->CurrentJob ? h->CurrentJob->Id : 0;
}

fs::path CurrentSpoolFile(HANDLE handle) {
    PrinterHandle* h = FromHandle(handle);
    if (h == nullptr || h->CurrentJob == nullptr) {
        return fs::path();
    }
    FileGathered(*h->CurrentJob);
    return h->CurrentJob->SpoolFile;
}

void AbandonJob(HANDLE handle) {
    PrinterHandle* h = FromHandle(handle);
    if (h == nullptr || h->CurrentJob == nullptr) {
        return;
    }
    const std::unique_ptr<Job> job = DetachJob(h, nullptr);
    RecordJob(*h->Owner,
              JobRecord{job->Id, h->Printer, base::ToUtf8(job->Document), "failed",
                        DescribeJob(*job) + " was given up before its end" + StreamNote(*job),
                        job->Bytes, 0});
}

BOOL AppendToJob(HANDLE handle, const void* data, DWORD count, DWORD* written) {
    if (written) {
        *written = 0;
    }
    PrinterHandle* h = FromHandle(handle);
    if (h == nullptr || (data == nullptr && count != 0)) {
        return FALSE;
    }
    std::string error;
    Job* job = h->CurrentJob ? h->CurrentJob : OpenJob(h, u"", nullptr, &error);
    if (job == nullptr) {
        return FALSE;
    }
    const auto* p = static_cast<const uint8_t*>(data);
    if (count != 0 && g_spoolWriteFault.Strike()) {
        errno = ENOSPC;
        return FALSE;
    }
    if (!job->WriteError.empty()) {
        errno = EIO;
        return FALSE;
    }
    for (size_t at = 0; at < count;) {
        if (job->GatheredBytes == kGatherBytes && !Drain(*job)) {
            return FALSE;
        }
        const size_t n = std::min<size_t>(count - at, kGatherBytes - job->GatheredBytes);
        std::memcpy(job->Gathered.get() + job->GatheredBytes, p + at, n);
        job->GatheredBytes += n;
        at += n;
    }
    job->Bytes += count;
    if (written) {
        *written = count;
    }
    return TRUE;
}

BOOL WriteToPrinter(HANDLE handle, const void* data, DWORD count, DWORD* written) {
    PrinterHandle* h = FromHandle(handle);
    if (h != nullptr && h->Sink != nullptr) {
        return h->Sink->Write(handle, static_cast<const uint8_t*>(data), count, written);
    }
    return AppendToJob(handle, data, count, written);
}

} // namespace zephra::spooler
