#include "platform/spooler/install.h"

#include "platform/base/root.h"
#include "platform/base/text.h"
#include "platform/spooler/port.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace zephra::spooler {

namespace fs = std::filesystem;

namespace {
std::atomic<PrinterEventHook> g_hook{nullptr};
std::atomic<unsigned> g_copies{0};

// Set-up of a root by several processes at once: the driver files and the
// default printer are made under an exclusive lock on a file of the root,
// so the second process finds the first one's work done. Taken once per
// process (a thread-local depth), so nested steps do not wait on
// themselves.
class SetupLock {
  public:
    explicit SetupLock(const fs::path& root) {
        if (depth_++ > 0) {
            return;
        }
        std::error_code ec;
        fs::create_directories(root, ec);
        fd_ = ::open((root / ".setup.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~SetupLock() {
        if (--depth_ == 0 && fd_ >= 0) {
            ::close(fd_); // releases the lock
        }
    }
    SetupLock(const SetupLock&) = delete;
    SetupLock& operator=(const SetupLock&) = delete;

  private:
    static thread_local int depth_;
    int fd_ = -1;
};
thread_local int SetupLock::depth_ = 0;

// A name beside target that no other copy, in this process or another,
// uses at the same time.
fs::path TemporaryBeside(const fs::path& target) {
    return target.parent_path() /
           ("." + target.filename().string() + ".tmp." + std::to_string(::getpid()) + "." +
            std::to_string(g_copies.fetch_add(1)));
}

std::string DriverFilePath(const char* file) {
    return base::ToUtf8(base::kDriverVersionDirectory) + "\\" + file;
}

// Copy to a temporary name of this copy's own and rename, so a running job
// never sees half a module.
bool CopyInstalled(const fs::path& from, const fs::path& to, std::string* error) {
    std::error_code ec;
    const fs::path tmp = TemporaryBeside(to);
    fs::copy_file(from, tmp, fs::copy_options::overwrite_existing, ec);
    if (!ec) {
        fs::rename(tmp, to, ec);
    }
    if (ec) {
        // The reason first: the clean-up sets ec again.
        *error = "cannot install " + from.string() + ": " + ec.message();
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}

// A build without one of them installs without it: what loads it by name
// then finds nothing, as on a system that lacks the library.
bool InstallSystemLibraries(const fs::path& source, std::string* error) {
    const auto target = base::MapWindowsPath(u"C:\\Windows\\System32");
    std::error_code ec;
    fs::create_directories(*target, ec);
    if (ec) {
        *error = "cannot create the system folder " + target->string() + ": " + ec.message();
        return false;
    }
    for (const char* file : kSystemLibraries) {
        if (fs::exists(source / file, ec) && !CopyInstalled(source / file, *target / file, error)) {
            return false;
        }
    }
    return true;
}
} // namespace

void SetPrinterCreatedHook(PrinterEventHook hook) {
    g_hook = hook;
}

fs::path DefaultDriverSource() {
    if (const char* env = std::getenv("ZEPHRA_DRIVER_DIR"); env && *env) {
        return fs::path(env);
    }
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return exe.parent_path().parent_path() / "drivers";
}

bool InstallDriver(Store& store, const fs::path& source, const fs::path& dataFile,
                   std::string* error) {
    SetupLock lock(store.Root());
    const auto target = base::MapWindowsPath(base::kDriverVersionDirectory);
    std::error_code ec;
    fs::create_directories(*target, ec);
    if (ec) {
        *error = "cannot create the driver directory " + target->string() + ": " + ec.message();
        return false;
    }
    for (const char* file : {kRenderModuleFile, kUiModuleFile, kFileModuleFile, kDataFile}) {
        fs::path from = source / file;
        if (file == std::string(kDataFile) && !dataFile.empty()) {
            from = dataFile;
        }
        if (!fs::exists(from)) {
            // The interface module comes later than the others; the rest
            // must be there.
            if (file == std::string(kUiModuleFile)) {
                continue;
            }
            *error = "driver file " + from.string() + " is missing";
            return false;
        }
        if (!CopyInstalled(from, *target / file, error)) {
            return false;
        }
    }
    if (!InstallSystemLibraries(source, error)) {
        return false;
    }
    // The interface module's own files, where it looks for them: the
    // configuration file in the driver directory, the picture in its "2"
    // folder, the colour test beside the module. Missing ones are left out.
    const auto driverDir = base::MapWindowsPath(base::kDriverDirectory);
    const struct {
        const char* File;
        fs::path To;
    } extras[] = {{kAboutConfigFile, *driverDir},
                  {kAboutPictureFile, *driverDir / "2"},
                  {kColourTestFile, *target}};
    for (const auto& e : extras) {
        const fs::path from = source / e.File;
        if (!fs::exists(from)) {
            continue;
        }
        fs::create_directories(e.To, ec);
        if (!CopyInstalled(from, e.To / e.File, error)) {
            return false;
        }
    }
    DriverRecord d{kDriverName, DriverFilePath(kRenderModuleFile), DriverFilePath(kUiModuleFile),
                   DriverFilePath(kDataFile), DriverFilePath(kUiModuleFile)};
    if (!store.PutDriver(d)) {
        *error = "cannot record the driver in the store";
        return false;
    }
    return true;
}

bool AddPrinter(Store& store, const std::string& name, const std::string& port,
                std::string* error) {
    if (!store.GetDriver(kDriverName)) {
        *error = "the driver is not installed";
        return false;
    }
    if (!ValidatePort(port, error)) {
        return false;
    }
    PrinterRecord p{name, port, kDriverName, {}, false};
    if (!store.AddPrinter(p, error)) {
        return false;
    }
    if (!store.DefaultPrinter()) {
        store.SetDefaultPrinter(name);
    }
    if (PrinterEventHook hook = g_hook.load()) {
        if (!hook(name, error)) {
            store.RemovePrinter(name);
            return false;
        }
    }
    return true;
}

bool EnsureDefaultPrinter(Store& store, const fs::path& source, std::string* error) {
    if (!store.ListPrinters().empty()) {
        return true;
    }
    SetupLock lock(store.Root());
    // Another process may have set the root up while this one waited.
    if (!store.ListPrinters().empty()) {
        return true;
    }
    if (!InstallDriver(store, source, {}, error)) {
        return false;
    }
    // The default printer's folder is made with it: a port's folder is
    // never made when a job is delivered.
    const fs::path output = store.Root() / "output";
    std::error_code ec;
    fs::create_directories(output, ec);
    if (ec) {
        *error = "cannot create " + output.string() + ": " + ec.message();
        return false;
    }
    return AddPrinter(store, kDefaultPrinterName, (output / "Zephra.prn").string(), error);
}

} // namespace zephra::spooler
