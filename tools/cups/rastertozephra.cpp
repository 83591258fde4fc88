// rastertozephra: the CUPS filter of a zephra queue. CUPS runs it as
//   rastertozephra JOB USER TITLE COPIES OPTIONS [FILE]
// with the job's CUPS raster on FILE or standard input and the queue's PPD
// in $PPD; it writes the printer's byte stream to standard output, where the
// queue's backend (socket://, usb://, file:) takes it.
//
// The card is printed by the driver itself, as zephra print prints it: the
// printer named in the PPD, in the installation root named there, opened
// read-only (the filter runs as CUPS's own user, which may read the root but
// never write it); the application's device mode is the printer's record as
// its interface module hands it out, with the job's options (PPD choices,
// the queue's defaults, the job's -o options) applied through the option
// table, and never stored. Each raster page goes to the driver through the
// one entry point for pages as pixels.
//
// The job goes out whole or not at all: it is spooled into a folder of the
// job's own and copied to standard output only once the driver has ended
// the document. A job that fails says why on an ERROR: line and exits 1, so
// CUPS stops the job and the queue prints the next one; a job with no pages
// prints nothing and succeeds.
#include "common/devmode.h"
#include "platform/base/root.h"
#include "platform/base/text.h"
#include "platform/engine/pages/document.h"
#include "platform/spooler/job.h"
#include "platform/spooler/printer.h"
#include "platform/spooler/store.h"
#include "tools/cups/option_table.h"
#include "tools/cups/raster_pages.h"
#include "tools/zephra/devmode_fields.h"
#include "tools/zephra/job_file.h"
#include "tools/zephra/ui_module.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cups/cups.h>
#include <fcntl.h>
#include <map>
#include <optional>
#include <unistd.h>

namespace zephra::cups {

namespace {

void Message(const char* prefix, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", prefix, text.c_str());
    std::fflush(stderr);
}

int Fail(const std::string& text) {
    Message("ERROR", text);
    return 1;
}

// The job's options: the PPD's defaults (which lpadmin -o rewrites for the
// queue) under the job's own.
struct JobOptions {
    std::map<std::string, std::string> Values;
    std::string Root;
    std::string Printer;
    unsigned Resolution = 0; // the PPD's, the driver's own
    int Copies = 1;
};

// The PPD is the one zephra cups add wrote, with the defaults lpadmin -o
// rewrote in it: its main keywords are read as they stand.
bool ReadPpd(const char* path, JobOptions* job, std::string* error) {
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr) {
        *error = std::string("cannot read the queue's PPD ") + path + ": " + std::strerror(errno);
        return false;
    }
    char line[1024];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        const size_t colon = text.find(": ");
        if (text.size() < 2 || text[0] != '*' || colon == std::string::npos) {
            continue;
        }
        const std::string key = text.substr(1, colon - 1);
        std::string value = text.substr(colon + 2);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        if (key == "ZephraRoot") {
            job->Root = value;
        } else if (key == "ZephraPrinter") {
            job->Printer = value;
        } else if (key.rfind("Default", 0) == 0 && key.find(' ') == std::string::npos) {
            job->Values[key.substr(7)] = value;
        }
    }
    std::fclose(file);
    job->Resolution = static_cast<unsigned>(std::atoi(job->Values["Resolution"].c_str()));
    if (job->Root.empty() || job->Printer.empty() || job->Resolution == 0) {
        *error = std::string("the PPD ") + path +
                 " names no zephra printer: add the queue with zephra cups add";
        return false;
    }
    return true;
}

bool ReadJobOptions(int argc, char** argv, JobOptions* job, std::string* error) {
    const char* ppdPath = std::getenv("PPD");
    if (ppdPath == nullptr) {
        *error = "no PPD: the filter runs for a zephra queue (zephra cups add)";
        return false;
    }
    if (!ReadPpd(ppdPath, job, error)) {
        return false;
    }
    cups_option_t* options = nullptr;
    const int count = cupsParseOptions(argc > 5 ? argv[5] : "", 0, &options);
    for (int i = 0; i < count; ++i) {
        job->Values[options[i].name] = options[i].value;
    }
    // "sides" is what IPP clients send; the PPD's Duplex says the same.
    const char* sides = cupsGetOption("sides", count, options);
    if (sides != nullptr && cupsGetOption("Duplex", count, options) == nullptr) {
        const std::string s = sides;
        job->Values["Duplex"] = s == "two-sided-long-edge"    ? "DuplexNoTumble"
                                : s == "two-sided-short-edge" ? "DuplexTumble"
                                                              : "None";
    }
    cupsFreeOptions(count, options);
    job->Copies = argc > 4 ? std::atoi(argv[4]) : 1;
    if (job->Copies < 1) {
        job->Copies = 1;
    }
    return true;
}

// The zephra printer, opened read-only on its root.
std::unique_ptr<tools::PrinterSession> OpenPrinter(const JobOptions& job, std::string* error) {
    base::SetInstallRoot(job.Root);
    spooler::Store::ShareReadOnly();
    spooler::Store* store = spooler::Store::Shared();
    if (store == nullptr) {
        std::string why;
        spooler::Store::OpenReadOnly(job.Root, &why);
        *error = why + " (the root must be readable by the user CUPS runs filters as)";
        return nullptr;
    }
    auto session = std::make_unique<tools::PrinterSession>();
    auto printer = store->GetPrinter(job.Printer);
    if (!printer) {
        *error = "no zephra printer \"" + job.Printer + "\" in " + job.Root;
        return nullptr;
    }
    auto driver = store->GetDriver(printer->Driver);
    if (!driver) {
        *error = "the driver of printer \"" + job.Printer + "\" is not installed";
        return nullptr;
    }
    session->Printer = *printer;
    session->Driver = *driver;
    session->Handle = spooler::OpenPrinterHandle(printer->Name, store);
    session->Module = engine::DriverModule::Load(driver->DriverPath, error);
    if (!session->Module) {
        return nullptr;
    }
    return session;
}

// The record the job prints with: the printer's, the job's choices on it.
bool JobDevmode(const tools::PrinterSession& session, const JobOptions& job, int formId,
                std::vector<BYTE>* record, std::string* error) {
    auto current = tools::ApplicationDevmode(session, nullptr, error);
    if (!current) {
        *error = "cannot get the printer's device mode: " + *error;
        return false;
    }
    *record = std::move(*current);
    if (record->size() < kFullDevmodeSize) {
        *error = "the printer's device mode is not a record of this driver";
        return false;
    }
    std::vector<std::string> sets = {"dmPaperSize=" + std::to_string(formId),
                                     "dmCopies=" + std::to_string(job.Copies)};
    for (const TableOption& option : OptionTable({})) {
        auto value = job.Values.find(option.Keyword);
        if (value == job.Values.end()) {
            continue;
        }
        const OptionChoice* choice = FindChoice(option, value->second);
        if (choice == nullptr && option.Keyword == "ZephraGamma" &&
            value->second.rfind("Curve", 0) == 0) {
            // The curves are the data file's; any number it may hold.
            const std::string n = value->second.substr(5);
            if (!n.empty() && n.size() < 4 && n.find_first_not_of("0123456789") == n.npos) {
                sets.push_back("GammaCurve=" + n);
                continue;
            }
        }
        if (choice == nullptr) {
            *error = option.Keyword + "=" + value->second + ": not a choice of this printer";
            return false;
        }
        sets.insert(sets.end(), choice->Sets.begin(), choice->Sets.end());
    }
    std::string shown;
    for (const std::string& set : sets) {
        shown += " " + set;
    }
    Message("DEBUG", "the job's device mode fields:" + shown);
    for (const std::string& set : sets) {
        std::string why;
        if (!tools::SetDevmodeField(*record, set, &why)) {
            *error = set + ": " + why;
            return false;
        }
    }
    KeepResinChoiceConsistent(reinterpret_cast<DEVMODEW*>(record->data()));
    return true;
}

// The card form whose page the raster page fits, either way round.
std::optional<int> FormOfPage(const cups_page_header2_t& h) {
    for (const CardFormat& f : kCardFormats) {
        if (PlaceRaster(h.cupsWidth, h.cupsHeight, f.ShortDots, f.LongDots) != Placement::Unfit) {
            return f.FormId;
        }
    }
    return std::nullopt;
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool CopyToOutput(const std::filesystem::path& file, std::string* error) {
    const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        *error = "cannot read the spooled job: " + std::string(std::strerror(errno));
        return false;
    }
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            *error = "cannot read the spooled job: " + std::string(std::strerror(errno));
            ok = false;
            break;
        }
        if (n == 0) {
            break;
        }
        if (!WriteAll(1, buffer.data(), static_cast<size_t>(n))) {
            *error = "cannot write to the backend: " + std::string(std::strerror(errno));
            ok = false;
            break;
        }
    }
    ::close(in);
    return ok;
}

// A folder of the job's own under CUPS's temporary folder, removed at exit.
class JobFolder {
  public:
    bool Make(std::string* error) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/rastertozephra.XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            *error = "cannot make a spool folder in " + std::string(tmp ? tmp : "/tmp") + ": " +
                     std::strerror(errno);
            return false;
        }
        path_ = pattern;
        return true;
    }
    ~JobFolder() {
        if (!path_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(path_, ec);
        }
    }
    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_;
};

void OnCancel(int) {
    RasterStream::Stop();
}

int RunFilter(int argc, char** argv) {
    if (argc < 6 || argc > 7) {
        std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", argv[0]);
        return 1;
    }
    // CUPS cancels a job with SIGTERM: the reader stops, the job is
    // abandoned and nothing half-made is sent.
    struct sigaction cancel {};
    cancel.sa_handler = OnCancel;
    sigaction(SIGTERM, &cancel, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::string error;
    JobOptions job;
    if (!ReadJobOptions(argc, argv, &job, &error)) {
        return Fail(error);
    }
    int fd = 0;
    if (argc == 7) {
        fd = ::open(argv[6], O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return Fail(std::string("cannot open ") + argv[6] + ": " + std::strerror(errno));
        }
    }
    auto raster = RasterStream::Open(fd, &error);
    if (!raster) {
        if (!error.empty()) {
            return Fail(error);
        }
        Message("INFO", "the job has no pages; nothing to print");
        return 0;
    }
    RasterStream::Next next = raster->NextPage(&error);
    if (next == RasterStream::Next::Broken) {
        return Fail(error);
    }
    if (next == RasterStream::Next::End) {
        Message("INFO", "the job has no pages; nothing to print");
        return 0;
    }
    // The one resolution the PPD offers, the driver's.
    const unsigned resolution = job.Resolution;
    if (!CheckHeader(raster->Header(), resolution, &error)) {
        return Fail("page 1: " + error);
    }
    const std::optional<int> form = FormOfPage(raster->Header());
    if (!form) {
        return Fail(
            "page 1 is " + std::to_string(raster->Header().cupsWidth) + " x " +
            std::to_string(raster->Header().cupsHeight) +
            " dots, which is no card of this printer; choose one of the queue's card sizes");
    }

    JobFolder folder;
    if (!folder.Make(&error)) {
        return Fail(error);
    }
    spooler::SpoolInto(folder.Path());
    auto session = OpenPrinter(job, &error);
    if (!session) {
        return Fail(error);
    }
    std::vector<BYTE> record;
    if (!JobDevmode(*session, job, *form, &record, &error)) {
        return Fail(error);
    }
    auto document = pages::PageDocument::Open(*session->Module, session->DeviceOptions(),
                                              std::move(record), &error);
    if (!document) {
        return Fail(error);
    }
    std::vector<std::pair<int, std::string>> tracks;
    for (int t = 1; t <= kTrackCount; ++t) {
        auto value = job.Values.find(TrackKeyword(t));
        if (value == job.Values.end()) {
            continue;
        }
        auto data = TrackData(value->second);
        if (!data) {
            continue;
        }
        // Any client of the queue sends these: what would end the card's
        // header, or more than the stripe holds, is refused, as the PPD
        // and zephra print --track refuse it.
        const std::string fault = tools::TrackDataFault(*data);
        if (!fault.empty()) {
            return Fail(TrackKeyword(t) + ": the track data " + fault);
        }
        if (data->size() > static_cast<size_t>(TrackCapacity(t))) {
            return Fail(TrackKeyword(t) + ": " + std::to_string(data->size()) +
                        " characters, more than track " + std::to_string(t) + " holds (" +
                        std::to_string(TrackCapacity(t)) + ")");
        }
        const std::string comma = tools::TrackCommaWarning(t, *data);
        if (!comma.empty()) {
            Message("WARNING", comma);
        }
        tracks.push_back({t, *data});
    }
    const std::string title = argv[3];
    // The job goes to CUPS on standard output, never to the printer's own
    // port (which a job streams to as it is drawn).
    const std::string noPort;
    if (!document->Start(base::ToUtf16(title.empty() ? "CUPS job " + std::string(argv[1]) : title),
                         &error, &noPort)) {
        return Fail(error);
    }
    // Asked for two sides where the driver prints one (no duplex unit, or
    // the printer's own settings say one-sided): every page is a card.
    const auto duplex = job.Values.find("Duplex");
    if (duplex != job.Values.end() && duplex->second.rfind("Duplex", 0) == 0 &&
        !document->BothSides()) {
        Message("WARNING", "the job asks for two-sided cards (" + duplex->second +
                               ") but the printer prints one side: every page is a card");
    }
    const long pageW = document->PageWidth();
    const long pageH = document->PageHeight();
    front::Image page =
        front::Image::Make(static_cast<LONG>(pageW), static_cast<LONG>(pageH), BMF_24BPP);
    std::vector<unsigned char> rgb;
    size_t index = 0;
    for (; next == RasterStream::Next::Page; next = raster->NextPage(&error), ++index) {
        const cups_page_header2_t& h = raster->Header();
        const std::string name = "page " + std::to_string(index + 1);
        if (!CheckHeader(h, resolution, &error)) {
            return Fail(name + ": " + error);
        }
        const Placement placement = PlaceRaster(h.cupsWidth, h.cupsHeight, pageW, pageH);
        if (placement == Placement::Unfit) {
            return Fail(name + " is " + std::to_string(h.cupsWidth) + " x " +
                        std::to_string(h.cupsHeight) + " dots; the card's page is " +
                        std::to_string(pageW) + " x " + std::to_string(pageH));
        }
        if (!raster->ReadRows(&rgb, &error)) {
            return Fail(name + ": " + error + "; the job is not printed");
        }
        PlaceRows(rgb.data(), h.cupsWidth, h.cupsHeight, placement, &page);
        if (!document->StartPage(&error)) {
            return Fail(name + ": " + error);
        }
        if (document->FirstSideOfCard(index)) {
            for (const auto& [track, data] : tracks) {
                if (!document->DrawTrack(track, data, &error)) {
                    return Fail(name + ": " + error);
                }
            }
        }
        if (!document->DrawPage(page, &error) || !document->SendPage(&error)) {
            return Fail(name + ": " + error);
        }
        Message("INFO", "printed " + name);
    }
    if (next == RasterStream::Next::Broken) {
        return Fail(error + "; the job is not printed");
    }
    if (!document->End(&error)) {
        return Fail(error);
    }
    const std::filesystem::path spool = document->SpoolFile();
    const spooler::DeliveryResult kept = document->Deliver(&noPort);
    if (!kept.Ok || !CopyToOutput(spool, &error)) {
        return Fail(kept.Ok ? error : kept.Message);
    }
    // Accounting: a card side is a page, the driver makes the copies.
    const size_t cards = document->BothSides() ? (index + 1) / 2 : index;
    for (size_t i = 0; i < cards; ++i) {
        std::fprintf(stderr, "PAGE: %zu %d\n", i + 1, job.Copies);
    }
    Message("INFO", "sent " + std::to_string(cards) + (cards == 1 ? " card, " : " cards, ") +
                        std::to_string(kept.Bytes) + " bytes");
    return 0;
}

} // namespace

} // namespace zephra::cups

int main(int argc, char** argv) {
    return zephra::cups::RunFilter(argc, argv);
}
