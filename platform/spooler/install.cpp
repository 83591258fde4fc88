#include "platform/spooler/install.h"

#include "platform/base/root.h"
#include "platform/base/text.h"
#include "platform/spooler/port.h"

#include <atomic>
#include <unistd.h>

namespace zephra::spooler {

namespace fs = std::filesystem;

namespace {
std::atomic<PrinterEventHook> g_hook{nullptr};

std::string DriverFilePath(const char* file) {
    return base::ToUtf8(base::kDriverVersionDirectory) + "\\" + file;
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
        // Copy to a temporary name and rename, so a running job never sees
        // half a module.
        const fs::path to = *target / file;
        const fs::path tmp = to.string() + ".tmp";
        fs::copy_file(from, tmp, fs::copy_options::overwrite_existing, ec);
        if (!ec) {
            fs::rename(tmp, to, ec);
        }
        if (ec) {
            fs::remove(tmp, ec);
            *error = "cannot install " + from.string() + ": " + ec.message();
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
