// Jobs on a printer handle: the spool file written as the driver writes,
// and its delivery to the printer's port at the end of the job. The spool
// file is removed only after the port has taken all of it.
#include "platform/spooler/job.h"

#include "platform/base/fault.h"

#include "platform/base/text.h"
#include "platform/spooler/job_history.h"
#include "platform/spooler/port.h"
#include "platform/spooler/printer.h"
#include "win_error.h"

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

std::mutex g_spoolFolderMutex;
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

Job* OpenJob(PrinterHandle* h, const std::u16string& document, std::string* error) {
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
    RecordJob(*h->Owner,
              JobRecord{job->Id, h->Printer, base::ToUtf8(job->Document), "waiting", "", 0, 0});
    h->CurrentJob = job.release();
    return h->CurrentJob;
}

// Closes the job's file and forgets the job; the spool file stays.
std::unique_ptr<Job> DetachJob(PrinterHandle* h, std::string* closeError) {
    std::unique_ptr<Job> job(h->CurrentJob);
    h->CurrentJob = nullptr;
    if (job && job->Fd >= 0) {
        if (::close(job->Fd) != 0 && closeError) {
            *closeError = std::strerror(errno);
        }
        job->Fd = -1;
    }
    return job;
}

std::string DescribeJob(const Job& job) {
    std::string text = "job " + std::to_string(job.Id);
    if (!job.Document.empty()) {
        text += " (\"" + base::ToUtf8(job.Document) + "\")";
    }
    return text;
}

DeliveryResult Deliver(PrinterHandle* h, const std::string* portOverride);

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
        result.Message = "writing the spool file failed: " + closeError + kept;
        return result;
    }
    if (portOverride) {
        result.Port = *portOverride;
    } else {
        const auto printer = h->Owner->GetPrinter(h->Printer);
        if (!printer) {
            result.Message = "printer \"" + h->Printer + "\" no longer exists" + kept;
            return result;
        }
        result.Port = printer->Port;
    }
    if (result.Port.empty()) {
        result.Ok = true;
        result.Message = DescribeJob(*job) + ": the printer has no port; the job is kept in " +
                         job->SpoolFile.string();
        return result;
    }
    std::string error;
    if (!DeliverFile(job->SpoolFile, result.Port, &error)) {
        result.Message = DescribeJob(*job) + " was not delivered: " + error + kept;
        return result;
    }
    std::error_code ec;
    fs::remove(job->SpoolFile, ec);
    result.SpoolFile.clear();
    result.Ok = true;
    result.Message =
        DescribeJob(*job) + ": " + std::to_string(job->Bytes) + " bytes sent to " + result.Port;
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

DWORD StartJob(HANDLE handle, const std::u16string& documentName, std::string* error) {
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
    Job* job = OpenJob(h, documentName, &why);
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
    return h && h->CurrentJob ? h->CurrentJob->SpoolFile : fs::path();
}

void AbandonJob(HANDLE handle) {
    if (PrinterHandle* h = FromHandle(handle)) {
        DetachJob(h, nullptr);
    }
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
    Job* job = h->CurrentJob ? h->CurrentJob : OpenJob(h, u"", &error);
    if (job == nullptr) {
        return FALSE;
    }
    const auto* p = static_cast<const uint8_t*>(data);
    DWORD done = 0;
    if (count != 0 && g_spoolWriteFault.Strike()) {
        errno = ENOSPC;
        return FALSE;
    }
    while (done < count) {
        const ssize_t n = ::write(job->Fd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        done += static_cast<DWORD>(n);
    }
    job->Bytes += done;
    if (written) {
        *written = done;
    }
    return done == count ? TRUE : FALSE;
}

BOOL WriteToPrinter(HANDLE handle, const void* data, DWORD count, DWORD* written) {
    PrinterHandle* h = FromHandle(handle);
    if (h != nullptr && h->Sink != nullptr) {
        return h->Sink->Write(handle, static_cast<const uint8_t*>(data), count, written);
    }
    return AppendToJob(handle, data, count, written);
}

} // namespace zephra::spooler
