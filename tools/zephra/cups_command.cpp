// zephra cups add|remove|ppd: a CUPS queue that prints through this driver.
//
// add QUEUE makes the zephra printer of that name (when there is none),
// writes the queue's PPD from what the driver says of itself, installs the
// filter rastertozephra where CUPS runs filters from (owned by root, not
// writable by group or others, as CUPS demands of a filter it runs as
// root), lets the user CUPS runs filters as read the installation root but
// never write it, and adds the queue with lpadmin. remove QUEUE takes the
// queue and the printer away again; the filter stays for other queues.
#include "common/curve_file.h"
#include "common/devmode.h"
#include "platform/base/root.h"
#include "platform/base/text.h"
#include "platform/engine/pages/document.h"
#include "platform/spooler/install.h"
#include "platform/spooler/printer.h"
#include "tools/cups/ppd.h"
#include "tools/zephra/commands.h"
#include "tools/zephra/session.h"
#include "tools/zephra/ui_module.h"
#include "win_ddiui.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zephra::tools {

namespace {

namespace fs = std::filesystem;

struct CupsArgs {
    std::string Queue;
    std::string DeviceUri;
    std::string Server;
    std::string FilterDir;
    std::string Output;
};

// CUPS queue names: printable ASCII without space, '/', '#', '\' or quotes;
// ours are plainer still, as they also name the zephra printer.
bool IsQueueName(const std::string& name) {
    if (name.empty() || name.size() > 127) {
        return false;
    }
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

// Runs a program found on PATH, no shell, its output and errors collected.
int RunCollected(std::vector<std::string> args, std::string* output) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        *output = std::strerror(errno);
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        ::dup2(pipeFds[1], 2);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        std::fprintf(stderr, "cannot run %s: %s\n", argv[0], std::strerror(errno));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) {
            output->append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(pipeFds[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::vector<std::string> ServerArgs(const CupsArgs& args) {
    if (args.Server.empty()) {
        return {};
    }
    return {"-h", args.Server};
}

// The curve list as the settings show it: "None", the two built-in
// curves (or the data file's names for them), then the file's own curves.
std::vector<std::string> CurveNames(const spooler::DriverRecord& driver) {
    std::vector<std::string> names = {"None", "Gamma 1 (default)", "Gamma 2"};
    const auto path = base::MapWindowsPath(base::ToUtf16(driver.DataFile));
    if (!path) {
        return names;
    }
    std::ifstream in(*path, std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto size = static_cast<DWORD>(image.size());
    const auto name = [&](DWORD n) -> std::optional<std::string> {
        const char* text = nullptr;
        DWORD length = 0;
        if (!FindCurveName(n, image.data(), size, &text, &length)) {
            return std::nullopt;
        }
        return std::string(text, length);
    };
    for (DWORD n = 1; n <= 2; ++n) {
        if (auto given = name(n); given && !given->empty()) {
            names[n] = *given;
        }
    }
    const DWORD fileCurves = CountFileCurves(image.data(), size);
    for (DWORD i = 0; i < fileCurves; ++i) {
        names.push_back(name(kFirstFileCurve + i).value_or(""));
    }
    return names;
}

// What the PPD says, asked of the driver: the forms (DrvDeviceCapabilities:
// DC_PAPERS, DC_PAPERNAMES; each form's page in dots from the record the
// interface module makes for it, portrait), the resolution
// (DC_ENUMRESOLUTIONS), the duplex unit, the encoder and the defaults from
// the printer's working record.
bool DescribePrinter(const Options& options, cups::PpdDescription* d, std::string* error) {
    auto session = OpenUiSession(options);
    if (!session) {
        *error = "cannot open the printer's interface module";
        return false;
    }
    auto caps = session->Ui->Get<PFN_DrvDeviceCapabilities>("DrvDeviceCapabilities");
    if (caps == nullptr) {
        *error = "the interface module has no DrvDeviceCapabilities";
        return false;
    }
    WCHAR* name = session->Name.data();
    const DWORD papers = caps(session->Handle, name, DC_PAPERS, nullptr, nullptr);
    if (papers == GDI_ERROR || papers == 0 || papers > 64) {
        *error = "the driver lists no card forms";
        return false;
    }
    std::vector<BYTE> ids(papers * 2);
    std::vector<BYTE> names(papers * 128);
    caps(session->Handle, name, DC_PAPERS, ids.data(), nullptr);
    caps(session->Handle, name, DC_PAPERNAMES, names.data(), nullptr);
    std::vector<BYTE> resolutions(8);
    if (caps(session->Handle, name, DC_ENUMRESOLUTIONS, nullptr, nullptr) != 1 ||
        caps(session->Handle, name, DC_ENUMRESOLUTIONS, resolutions.data(), nullptr) != 1) {
        *error = "the driver does not give one resolution";
        return false;
    }
    int32_t dpi[2];
    std::memcpy(dpi, resolutions.data(), 8);
    if (dpi[0] != dpi[1] || dpi[0] <= 0) {
        *error = "the driver's resolution is not square";
        return false;
    }
    d->Resolution = dpi[0];

    auto current = DocumentProperties(*session->Ui, session->Handle, session->Name, nullptr, error);
    if (!current || current->size() < kFullDevmodeSize) {
        *error = "cannot get the printer's device mode: " + *error;
        return false;
    }
    const auto* dm = reinterpret_cast<const DEVMODEW*>(current->data());
    const std::vector<BYTE> working = pages::DriverWorkingRecord(*current, session->Handle);
    const auto* w = reinterpret_cast<const DEVMODEW*>(working.data());
    d->Encoder = (PrivatePart(w)->ModelFlags & kModelEncoder) != 0;
    // The driver reports no duplex through DC_DUPLEX whatever the model;
    // the model's duplex unit says it.
    d->Duplex = caps(session->Handle, name, DC_DUPLEX, nullptr, nullptr) == 1 ||
                (PrivatePart(w)->ModelFlags & kModelDuplexUnit) != 0;
    d->DefaultDuplex = (PrivatePart(w)->SideFlags & kSideBoth) != 0 ? "DuplexNoTumble" : "None";
    for (DWORD i = 0; i < papers; ++i) {
        cups::CardForm form;
        WORD id;
        std::memcpy(&id, ids.data() + i * 2, 2);
        form.FormId = id;
        form.Name = CapabilitySlotText(names.data() + i * 128, 64);
        std::vector<BYTE> asked = *current;
        auto* a = reinterpret_cast<DEVMODEW*>(asked.data());
        a->dmPaperSize = static_cast<SHORT>(id);
        a->dmOrientation = DMORIENT_PORTRAIT;
        a->dmFields |= DM_PAPERSIZE | DM_ORIENTATION;
        auto made = DocumentProperties(*session->Ui, session->Handle, session->Name, &asked, error);
        if (!made) {
            *error = "the driver would not make a record for form " + form.Name + ": " + *error;
            return false;
        }
        const auto* m = reinterpret_cast<const DEVMODEW*>(made->data());
        form.WidthDots = std::min<long>(m->dmPelsWidth, m->dmPelsHeight);
        form.HeightDots = std::max<long>(m->dmPelsWidth, m->dmPelsHeight);
        if (form.WidthDots <= 0) {
            *error = "the driver gives form " + form.Name + " no page";
            return false;
        }
        if (id == dm->dmPaperSize) {
            d->DefaultForm = d->Forms.size();
        }
        d->Forms.push_back(form);
    }
    d->CurveNames = CurveNames(session->Driver);
    d->Printer = session->Printer.Name;
    d->Root = base::InstallRoot().string();
    return cups::CheckPpdText("the installation root", d->Root, error);
}

bool WriteText(const fs::path& file, const std::string& text, std::string* error) {
    return WriteFileAtomically(file.string(), std::vector<BYTE>(text.begin(), text.end()), error);
}

// The user CUPS runs filters as must read the root (every folder up to it
// searchable, everything in it readable) and must never write it: nothing
// in it is writable by group or others. Folders above the root are not
// ours to change; one that shuts others out is an error.
// Whether others (CUPS's filter user) may pass every folder above path and,
// for a folder, read it; otherwise *error names the first that stops them.
bool ReachableByOthers(const fs::path& path, const std::string& what, const std::string& advice,
                       std::string* error) {
    for (fs::path p = path; !p.empty(); p = p.parent_path()) {
        struct stat st {};
        const mode_t needed = p == path ? S_IROTH | S_IXOTH : S_IXOTH;
        if (::stat(p.c_str(), &st) != 0 || (st.st_mode & needed) != needed) {
            *error = "CUPS's filter user cannot reach " + what + ": " + p.string() +
                     " is not open to others (chmod o+rx it, or " + advice + ")";
            return false;
        }
        if (p == p.root_path()) {
            break;
        }
    }
    return true;
}

bool OpenRootToFilters(const fs::path& root, std::string* error) {
    if (!ReachableByOthers(root.parent_path(), "the installation root",
                           "use a --root such as /var/lib/zephra", error)) {
        return false;
    }
    // A root that lp owns is one it can write, whatever the modes say.
    const struct passwd* lp = ::getpwnam("lp");
    const uid_t lpUid = lp != nullptr ? lp->pw_uid : static_cast<uid_t>(-1);
    std::error_code ec;
    auto fix = [&](const fs::path& p) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) {
            return true;
        }
        if (st.st_uid == lpUid && lpUid != ::geteuid()) {
            *error = p.string() + " belongs to lp, which must never be able to write the root";
            return false;
        }
        mode_t mode = st.st_mode & 07777 & ~static_cast<mode_t>(S_IWGRP | S_IWOTH);
        mode |= S_IROTH | (S_ISDIR(st.st_mode) || (st.st_mode & S_IXUSR) ? S_IXOTH : 0);
        if (mode != (st.st_mode & 07777) && ::chmod(p.c_str(), mode) != 0) {
            *error = "cannot set the modes of " + p.string() + ": " + std::strerror(errno);
            return false;
        }
        return true;
    };
    if (!fix(root)) {
        return false;
    }
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        if (!fix(it->path())) {
            return false;
        }
    }
    if (ec) {
        *error = "cannot walk " + root.string() + ": " + ec.message();
        return false;
    }
    return true;
}

fs::path DefaultFilterDir() {
    std::string out;
    if (RunCollected({"cups-config", "--serverbin"}, &out) == 0) {
        while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) {
            out.pop_back();
        }
        if (!out.empty()) {
            return fs::path(out) / "filter";
        }
    }
    return "/usr/lib/cups/filter";
}

// The filter beside this program, copied (never linked: CUPS checks the
// file itself) into the filter folder under a temporary name, given its
// owner and modes, and renamed into place.
bool InstallFilter(const fs::path& dir, std::string* error) {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    const fs::path built = self.parent_path() / "rastertozephra";
    if (ec || !fs::is_regular_file(built, ec)) {
        *error = "the filter rastertozephra is not beside " + self.string() + " (build it)";
        return false;
    }
    if (!fs::is_directory(dir, ec)) {
        *error = "no CUPS filter folder " + dir.string();
        return false;
    }
    // The filter loads the engine's libraries from the build beside it.
    const fs::path libraries = self.parent_path().parent_path() / "lib";
    if (fs::is_directory(libraries, ec) &&
        !ReachableByOthers(libraries, "the filter's libraries",
                           "build the driver outside your home folder", error)) {
        return false;
    }
    const fs::path target = dir / "rastertozephra";
    const fs::path temporary = dir / (".rastertozephra." + std::to_string(::getpid()));
    if (!fs::copy_file(built, temporary, fs::copy_options::overwrite_existing, ec)) {
        *error = "cannot install the filter into " + dir.string() + ": " + ec.message() +
                 (::geteuid() != 0 ? " (run zephra cups add as root, or give --filter-dir)" : "");
        return false;
    }
    // As root the filter belongs to root; otherwise CUPS runs as this user
    // too and checks nothing of the kind.
    if ((::geteuid() == 0 && ::chown(temporary.c_str(), 0, 0) != 0) ||
        ::chmod(temporary.c_str(), 0755) != 0) {
        *error = "cannot set the filter's owner and modes: " + std::string(std::strerror(errno));
        fs::remove(temporary, ec);
        return false;
    }
    fs::rename(temporary, target, ec);
    if (ec) {
        *error = "cannot install the filter: " + ec.message();
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

// The zephra printer's port for a device URI, so that zephra print reaches
// the same printer: a raw TCP printer as it is, a file as its path, other
// devices (usb://) only through CUPS.
std::string PortOf(const std::string& uri) {
    if (uri.rfind("socket://", 0) == 0) {
        return uri;
    }
    if (uri.rfind("file://", 0) == 0) {
        return uri.substr(7);
    }
    if (uri.rfind("file:", 0) == 0) {
        return uri.substr(5);
    }
    return "";
}

int RunAdd(Options options, const CupsArgs& args) {
    if (!IsQueueName(args.Queue)) {
        return Fail("\"" + args.Queue +
                    "\" cannot be a queue name: letters, digits, '_', '-' and '.' only");
    }
    spooler::Store* store = OpenRoot(options);
    if (store == nullptr) {
        return 1;
    }
    std::string error;
    auto existing = store->GetPrinter(args.Queue);
    std::string uri = args.DeviceUri;
    if (uri.empty() && existing && existing->Port.rfind("socket://", 0) == 0) {
        uri = existing->Port;
    }
    if (uri.empty()) {
        return Fail("--device-uri is needed (for example socket://192.0.2.10:9100, "
                    "usb://..., or file:///tmp/card.prn where CUPS allows files)");
    }
    if (!existing) {
        if (!spooler::AddPrinter(*store, args.Queue, PortOf(uri), &error)) {
            return Fail(error);
        }
        std::printf("added printer \"%s\"\n", args.Queue.c_str());
    }
    options.Printer = args.Queue;
    cups::PpdDescription description;
    if (!DescribePrinter(options, &description, &error)) {
        return Fail(error);
    }
    // Nothing of the root may stay unmerged in a log the filter cannot read.
    spooler::Store::ResetShared();
    const fs::path root = base::InstallRoot();
    const fs::path ppd = root / "cups" / (args.Queue + ".ppd");
    std::error_code ec;
    fs::create_directories(ppd.parent_path(), ec);
    if (!WriteText(ppd, cups::WritePpd(description), &error)) {
        return Fail(error);
    }
    if (!OpenRootToFilters(root, &error)) {
        return Fail(error);
    }
    const fs::path filterDir =
        args.FilterDir.empty() ? DefaultFilterDir() : fs::path(args.FilterDir);
    if (!InstallFilter(filterDir, &error)) {
        return Fail(error);
    }
    std::vector<std::string> lpadmin = {"lpadmin"};
    for (const std::string& a : ServerArgs(args)) {
        lpadmin.push_back(a);
    }
    // A job the filter refuses is given up, not left to stop the queue.
    lpadmin.insert(lpadmin.end(), {"-p", args.Queue, "-E", "-v", uri, "-P", ppd.string(), "-D",
                                   "Zephra card printer", "-o", "printer-error-policy=abort-job"});
    std::string output;
    const int status = RunCollected(lpadmin, &output);
    // lpadmin warns that printer drivers are deprecated; the README says
    // what that means here. Anything else it says is shown as it is.
    if (status != 0) {
        return Fail("lpadmin failed (status " + std::to_string(status) + "): " + output);
    }
    if (!output.empty()) {
        std::fprintf(stderr, "%s", output.c_str());
    }
    std::printf("added queue %s printing to %s (PPD %s, filter %s)\n", args.Queue.c_str(),
                uri.c_str(), ppd.string().c_str(), (filterDir / "rastertozephra").string().c_str());
    return 0;
}

int RunRemove(Options options, const CupsArgs& args) {
    std::vector<std::string> lpadmin = {"lpadmin"};
    for (const std::string& a : ServerArgs(args)) {
        lpadmin.push_back(a);
    }
    lpadmin.insert(lpadmin.end(), {"-x", args.Queue});
    std::string output;
    const int status = RunCollected(lpadmin, &output);
    if (status != 0) {
        return Fail("lpadmin -x " + args.Queue + " failed: " + output);
    }
    spooler::Store* store = OpenRoot(options);
    if (store == nullptr) {
        return 1;
    }
    if (store->GetPrinter(args.Queue) && !store->RemovePrinter(args.Queue)) {
        return Fail("cannot remove printer \"" + args.Queue + "\"");
    }
    std::error_code ec;
    fs::remove(base::InstallRoot() / "cups" / (args.Queue + ".ppd"), ec);
    std::printf("removed queue %s and its printer\n", args.Queue.c_str());
    return 0;
}

int RunPpd(Options options, const CupsArgs& args) {
    cups::PpdDescription description;
    std::string error;
    if (!DescribePrinter(options, &description, &error)) {
        return Fail(error);
    }
    const std::string text = cups::WritePpd(description);
    if (args.Output.empty()) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    return WriteText(args.Output, text, &error) ? 0 : Fail(error);
}

} // namespace

void RegisterCupsCommand(CLI::App& app, Options& options) {
    static CupsArgs args;
    auto* cmd = app.add_subcommand("cups", "CUPS queues that print through this driver");
    cmd->require_subcommand(1);
    auto* add = cmd->add_subcommand("add", "add a CUPS queue and the zephra printer behind it");
    add->add_option("QUEUE", args.Queue, "the queue's name, also the zephra printer's")->required();
    add->add_option("--device-uri", args.DeviceUri,
                    "where CUPS sends the card: socket://HOST:PORT, usb://..., file:///PATH");
    add->add_option("--server", args.Server, "the CUPS server, HOST:PORT (default: the local one)");
    add->add_option("--filter-dir", args.FilterDir,
                    "where CUPS runs filters from (default: cups-config --serverbin/filter)");
    add->callback([&options] { options.Result = RunAdd(options, args); });
    auto* remove = cmd->add_subcommand("remove", "remove a queue and its zephra printer");
    remove->add_option("QUEUE", args.Queue, "the queue's name")->required();
    remove->add_option("--server", args.Server, "the CUPS server, HOST:PORT");
    remove->callback([&options] { options.Result = RunRemove(options, args); });
    auto* ppd = cmd->add_subcommand("ppd", "write the PPD of the printer (--printer)");
    ppd->add_option("--output", args.Output, "write it to this file");
    ppd->callback([&options] { options.Result = RunPpd(options, args); });
}

} // namespace zephra::tools
