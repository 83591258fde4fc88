// zephra jobs: the spool files kept after a failed delivery (or on a
// printer without a port): list them with when, which printer and why,
// send one again, or purge them.
#include "platform/base/root.h"
#include "platform/spooler/job.h"
#include "platform/spooler/port.h"
#include "tools/zephra/commands.h"
#include "tools/zephra/kept_jobs.h"
#include "tools/zephra/session.h"

#include <cstdio>

namespace zephra::tools {

namespace {

// Filled by the command line library during parsing and read by the callbacks of resend and purge.
struct JobsArgs {
    unsigned long Id = 0;
    bool All = false;
};

int ListJobs(const Options& options) {
    spooler::Store* store = OpenRoot(options);
    if (store == nullptr) {
        return 1;
    }
    const std::vector<KeptJob> jobs = ListKeptJobs(spooler::SpoolFolder(store->Root()));
    if (jobs.empty()) {
        std::printf("no kept jobs\n");
        return 0;
    }
    for (const KeptJob& j : jobs) {
        // The quoted name is a temporary string that lives until the end of this statement, so its
        // c_str() holds for the printf call and must not be kept beyond it.
        std::printf("job %lu  %s  %llu bytes  printer %s\n", j.Id, j.When.c_str(),
                    static_cast<unsigned long long>(j.Bytes),
                    j.Printer.empty() ? "(unknown)" : ("\"" + j.Printer + "\"").c_str());
        if (!j.Document.empty()) {
            std::printf("    document %s\n", j.Document.c_str());
        }
        std::printf("    %s\n", j.Why.c_str());
    }
    return 0;
}

// Checks the job, the printer and the port before anything is sent, so a refusal there leaves the
// spool file and its record as they were. Only after a successful delivery is the job removed;
// after a failed one it stays, with its record rewritten.
int ResendJob(const Options& options, unsigned long id) {
    spooler::Store* store = OpenRoot(options);
    if (store == nullptr) {
        return 1;
    }
    // Not const, because a failed delivery edits the entry found here before it is written back as
    // the record.
    std::vector<KeptJob> jobs = ListKeptJobs(spooler::SpoolFolder(store->Root()));
    auto job =
        std::find_if(jobs.begin(), jobs.end(), [id](const KeptJob& j) { return j.Id == id; });
    if (job == jobs.end()) {
        return Fail("there is no kept job " + std::to_string(id) + " (zephra jobs list)");
    }
    // The printer asked for, else the one the job was printed on, as its
    // port is now.
    const std::string name = !options.Printer.empty() ? options.Printer : job->Printer;
    if (name.empty()) {
        return Fail("job " + std::to_string(id) +
                    " has no delivery record: name the printer with --printer");
    }
    const auto printer = store->GetPrinter(name);
    if (!printer) {
        return Fail("no printer named \"" + name + "\"");
    }
    if (printer->Port.empty()) {
        return Fail("printer \"" + name + "\" has no port to send job " + std::to_string(id) +
                    " to");
    }
    std::string error;
    if (!spooler::DeliverFile(job->SpoolFile, printer->Port, &error)) {
        // The record is written whole from this entry, so Document keeps what the listing read. A
        // job that had no record gains one here: from then on it is listed with this reason, and a
        // purge without --all takes it too.
        job->Recorded = true;
        job->When = NowText();
        job->Printer = name;
        job->Port = printer->Port;
        job->Why = "sending it again to " + printer->Port + " failed: " + error;
        std::string why;
        RecordKeptJob(*job, &why);
        return Fail("job " + std::to_string(id) + " was not delivered: " + error +
                    "; it is still kept");
    }
    // The cards have gone to the port at this point, so the message says the job was sent although
    // the command fails. The spool file may still be there, and resending it would deliver the
    // same job a second time.
    if (!RemoveKeptJob(*job, &error)) {
        return Fail("job " + std::to_string(id) + " was sent, but " + error);
    }
    std::printf("sent job %lu, %llu bytes, to %s\n", id,
                static_cast<unsigned long long>(job->Bytes), printer->Port.c_str());
    return 0;
}

// Goes through the jobs in order of id and stops at the first that cannot be removed. Those before
// it stay removed, and the closing count is not printed.
int PurgeJobs(const Options& options, bool all) {
    spooler::Store* store = OpenRoot(options);
    if (store == nullptr) {
        return 1;
    }
    size_t removed = 0;
    size_t left = 0;
    for (const KeptJob& j : ListKeptJobs(spooler::SpoolFolder(store->Root()))) {
        // A spool file without a record may be a print still under way in
        // another process; only --all takes those.
        if (!j.Recorded && !all) {
            // Counted so that the closing line can tell the user what was passed over and how to
            // remove it.
            ++left;
            continue;
        }
        std::string error;
        if (!RemoveKeptJob(j, &error)) {
            return Fail(error);
        }
        ++removed;
    }
    std::printf("removed %zu kept job%s", removed, removed == 1 ? "" : "s");
    if (left > 0) {
        std::printf("; %zu spool file%s without a delivery record left (--all removes them)", left,
                    left == 1 ? "" : "s");
    }
    std::printf("\n");
    return 0;
}

} // namespace

void RegisterJobsCommand(CLI::App& app, Options& options) {
    // Static because add_option and add_flag keep references to its members and the callbacks run
    // during parsing, after this function has returned. The captured options must outlive the
    // parsing for the same reason.
    static JobsArgs args;
    auto* jobs = app.add_subcommand("jobs", "the jobs kept after a failed delivery");
    // One of list, resend or purge has to be given; a bare "zephra jobs" is a parse error.
    jobs->require_subcommand(1);
    jobs->add_subcommand("list", "list the kept jobs: when, which printer, why")
        ->callback([&options] { options.Result = ListJobs(options); });
    auto* resend = jobs->add_subcommand("resend", "send a kept job to its printer's port again");
    resend->add_option("ID", args.Id, "the job's number")->required();
    resend->callback([&options] { options.Result = ResendJob(options, args.Id); });
    auto* purge = jobs->add_subcommand("purge", "remove the kept jobs");
    purge->add_flag("--all", args.All, "also the spool files without a delivery record");
    purge->callback([&options] { options.Result = PurgeJobs(options, args.All); });
}

} // namespace zephra::tools
