/*
 * Keeps one row per printer and job id in an SQLite table and reads a printer's rows back newest
 * first. Both paths hold the store's mutex and create the table when it is missing before running
 * their statement, so callers need no setup call.
 */
#include "platform/spooler/job_history.h"

#include "platform/spooler/statement.h"

#include <ctime>
#include <mutex>

namespace zephra::spooler {

namespace {

// The key pairs printer with id: job 7 on two printers makes two rows.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS job_history(
    id INTEGER NOT NULL,
    printer TEXT NOT NULL,
    document TEXT NOT NULL,
    state TEXT NOT NULL,
    message TEXT NOT NULL,
    bytes INTEGER NOT NULL,
    at INTEGER NOT NULL,
    PRIMARY KEY(printer, id));
)sql";

bool Ensure(Store& store) {
    return sqlite3_exec(store.Database(), kSchema, nullptr, nullptr, nullptr) == SQLITE_OK;
}

} // namespace

bool RecordJob(Store& store, const JobRecord& job) {
    std::lock_guard lock(store.Mutex());
    if (!Ensure(store)) {
        return false;
    }
    // REPLACE drops the whole old row, so each call must carry every field, not just the changed
    // state.
    Statement s(store.Database(),
                "INSERT OR REPLACE INTO job_history(id, printer, document, state, message, bytes, "
                "at) VALUES(?, ?, ?, ?, ?, ?, ?)");
    // A Time of 0 is stored as the current time.
    s.Bind(1, static_cast<int64_t>(job.Id))
        .Bind(2, job.Printer)
        .Bind(3, job.Document)
        .Bind(4, job.State)
        .Bind(5, job.Message)
        .Bind(6, static_cast<int64_t>(job.Bytes))
        .Bind(7, job.Time ? job.Time : static_cast<int64_t>(std::time(nullptr)));
    return s.Step() == SQLITE_DONE;
}

std::vector<JobRecord> RecentJobs(Store& store, const std::string& printer, int count) {
    std::lock_guard lock(store.Mutex());
    std::vector<JobRecord> out;
    if (!Ensure(store)) {
        return out;
    }
    // Jobs of the same second are ordered by higher id first. A count of 0 gives no rows; a
    // negative one lifts SQLite's LIMIT.
    Statement s(store.Database(),
                "SELECT id, document, state, message, bytes, at FROM job_history WHERE printer = ? "
                "ORDER BY at DESC, id DESC LIMIT ?");
    s.Bind(1, printer).Bind(2, static_cast<int64_t>(count));
    while (s.Step() == SQLITE_ROW) {
        JobRecord r;
        r.Id = static_cast<uint64_t>(s.Int(0));
        r.Printer = printer;
        r.Document = s.Text(1);
        r.State = s.Text(2);
        r.Message = s.Text(3);
        r.Bytes = static_cast<uint64_t>(s.Int(4));
        r.Time = s.Int(5);
        out.push_back(r);
    }
    return out;
}

} // namespace zephra::spooler
