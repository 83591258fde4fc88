/*
 * Keeps the delivery records of a spool folder: each regular file named by a number with the
 * extension .spl is a job, and the .job file of the same stem is its record. RecordKeptJob and
 * ListKeptJobs share the JSON keys, so a key renamed in one must be renamed in the other. When
 * listing, the id, path and size come from the spool file itself and the rest from the record.
 */
#include "tools/zephra/kept_jobs.h"

#include "tools/zephra/ui_module.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace zephra::tools {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

fs::path RecordOf(const fs::path& spoolFile) {
    fs::path record = spoolFile;
    return record.replace_extension(".job");
}

std::string TimeText(std::time_t t) {
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return text;
}

// A missing key or a value of another type reads as empty, so a record that is incomplete still
// lists its job.
std::string Text(const json& record, const char* key) {
    return record.contains(key) && record[key].is_string() ? record[key].get<std::string>() : "";
}

} // namespace

std::string NowText() {
    return TimeText(std::time(nullptr));
}

bool RecordKeptJob(const KeptJob& job, std::string* error) {
    const json record = {{"id", job.Id},           {"when", job.When},
                         {"printer", job.Printer}, {"document", job.Document},
                         {"port", job.Port},       {"why", job.Why}};
    const std::string text = record.dump(2) + "\n";
    return WriteFileAtomically(RecordOf(job.SpoolFile).string(),
                               std::vector<BYTE>(text.begin(), text.end()), error);
}

std::vector<KeptJob> ListKeptJobs(const fs::path& spoolFolder) {
    std::vector<KeptJob> jobs;
    std::error_code ec;
    // With ec, a folder that cannot be opened gives an iterator already at its end, and so an
    // empty list instead of an exception.
    for (const fs::directory_entry& e : fs::directory_iterator(spoolFolder, ec)) {
        const fs::path& path = e.path();
        const std::string stem = path.stem().string();
        // "12.spl" is a job; "12.job" and "page.spl" are not. The digit test also has to come
        // before stoul, which throws on a name without a leading number.
        if (path.extension() != ".spl" || stem.empty() ||
            !std::all_of(stem.begin(), stem.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            !e.is_regular_file(ec)) {
            continue;
        }
        KeptJob job;
        job.Id = std::stoul(stem);
        job.SpoolFile = path;
        job.Bytes = e.file_size(ec);
        std::ifstream in(RecordOf(path));
        // The last argument turns off exceptions: broken JSON gives a discarded value and an
        // absent file gives null. Neither is an object, so both take the branch for a job without
        // a record.
        const json record = in ? json::parse(in, nullptr, false) : json();
        if (record.is_object()) {
            job.Recorded = true;
            job.When = Text(record, "when");
            job.Printer = Text(record, "printer");
            job.Document = Text(record, "document");
            job.Port = Text(record, "port");
            job.Why = Text(record, "why");
        } else {
            struct stat st {};
            // Without a record, the spool file's last modification stands in for the time.
            job.When = stat(path.c_str(), &st) == 0 ? TimeText(st.st_mtime) : "";
            job.Why = "no delivery record (left by a print that did not finish)";
        }
        jobs.push_back(std::move(job));
    }
    // Directory order is unspecified. Comparing numbers puts 9 before 10, which the names as text
    // would not.
    std::sort(jobs.begin(), jobs.end(),
              [](const KeptJob& a, const KeptJob& b) { return a.Id < b.Id; });
    return jobs;
}

bool RemoveKeptJob(const KeptJob& job, std::string* error) {
    std::error_code ec;
    fs::remove(RecordOf(job.SpoolFile), ec);
    // remove returns false without an error when the file does not exist, so a job that is already
    // gone counts as removed. The call also resets ec, so a failure to remove the record is not
    // reported here.
    if (!fs::remove(job.SpoolFile, ec) && ec) {
        *error = "cannot remove " + job.SpoolFile.string() + ": " + ec.message();
        return false;
    }
    return true;
}

} // namespace zephra::tools
