// What the interface module's entry points cost over the platform: a
// capability query and a windowless document-properties call, each against
// the baseline of building the same record in memory alone (defaults and a
// merge), and a printer data write through the spooler. The printer lives
// in a temporary installation root with stored device settings.
#include "common/devmode.h"
#include "platform/base/root.h"
#include "platform/kernel/kernel.h"
#include "platform/spooler/install.h"
#include "ui/entry/capabilities.h"
#include "ui/entry/document.h"
#include "ui/entry/module.h"
#include "win_ddiui.h"
#include "win_reg.h"
#include "win_spool.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Sets up a throwaway printer once and times calls on it. The constructor points the install root
// at a fresh temporary directory before it asks for the shared store, then installs the driver,
// adds the printer, attaches the module and opens the handle that the timed calls pass in. The
// benchmarks that need a printer reach this one object through Shared(), so a value one of them
// writes stays there for those that run later.
struct Installation {
    Installation() {
        std::string pattern = (fs::temp_directory_path() / "zephra-bench-XXXXXX").string();
        // mkdtemp writes the final name over the X's in pattern's own buffer, so the string can't
        // be const; root keeps its own copy.
        root = mkdtemp(pattern.data());
        zephra::base::SetInstallRoot(root);
        auto* store = zephra::spooler::Store::Shared();
        std::string error;
        zephra::spooler::InstallDriver(*store, ZEPHRA_DRIVER_DIR, {}, &error);
        zephra::spooler::AddPrinter(*store, "Zephra", (root / "out.prn").string(), &error);
        module = zephra::kernel::RegisterLinkedModule(&ZephraResources);
        DllMain(module, DLL_PROCESS_ATTACH, nullptr);
        OpenPrinterW(const_cast<LPWSTR>(u"Zephra"), &printer, nullptr);
        std::vector<BYTE> record(kFullDevmodeSize);
        SetDevmodeDefaults(reinterpret_cast<DEVMODEW*>(record.data()), u"Zephra");
        // Stores only the private part: the bytes start kPublicDevmodeSize into the record, past
        // the public fields.
        SetPrinterDataW(printer, const_cast<LPWSTR>(u"Private devmode"), REG_BINARY,
                        record.data() + kPublicDevmodeSize, kPrivateDevmodeSize);
    }
    // Undoes the setup from the handle back to the directory, which goes last. The error_code
    // overload keeps a failed removal from throwing out of the destructor.
    ~Installation() {
        ClosePrinter(printer);
        DllMain(module, DLL_PROCESS_DETACH, nullptr);
        zephra::kernel::ReleaseLinkedModule(module);
        zephra::spooler::Store::ResetShared();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root;
    HMODULE module = nullptr;
    HANDLE printer = nullptr;
};

// Built on the first call, which callers make ahead of their loop so that setup isn't timed;
// destroyed at normal exit.
Installation& Shared() {
    static Installation installation;
    return installation;
}

void BM_RecordInMemory(benchmark::State& state) {
    std::vector<BYTE> caller(kFullDevmodeSize), record(kFullDevmodeSize);
    SetDevmodeDefaults(reinterpret_cast<DEVMODEW*>(caller.data()), u"App");
    for (auto _ : state) {
        // Refilled every pass so that each merge starts from the same defaults; the time covers
        // both steps.
        SetDevmodeDefaults(reinterpret_cast<DEVMODEW*>(record.data()), u"Zephra");
        benchmark::DoNotOptimize(MergeDevmode(reinterpret_cast<DEVMODEW*>(record.data()),
                                              reinterpret_cast<DEVMODEW*>(caller.data())));
    }
}
BENCHMARK(BM_RecordInMemory);

void BM_DeviceCapabilitiesPaperNames(benchmark::State& state) {
    Installation& in = Shared();
    std::vector<BYTE> caller(kFullDevmodeSize);
    SetDevmodeDefaults(reinterpret_cast<DEVMODEW*>(caller.data()), u"App");
    // DC_PAPERNAMES fills 64 characters a name, so these 128 hold two names.
    WCHAR names[2 * CCHPAPERNAME];
    for (auto _ : state) {
        benchmark::DoNotOptimize(DrvDeviceCapabilities(in.printer, const_cast<PWSTR>(u"Zephra"),
                                                       DC_PAPERNAMES, names,
                                                       reinterpret_cast<DEVMODEW*>(caller.data())));
    }
}
BENCHMARK(BM_DeviceCapabilitiesPaperNames);

void BM_WindowlessDocumentProperties(benchmark::State& state) {
    Installation& in = Shared();
    std::vector<BYTE> out(kFullDevmodeSize);
    DOCUMENTPROPERTYHEADER header{};
    header.cbSize = sizeof header;
    header.hPrinter = in.printer;
    header.pdmOut = reinterpret_cast<DEVMODEW*>(out.data());
    // Asks for the result in pdmOut only; pdmIn stays null from the braces above.
    header.fMode = DM_COPY;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            DrvDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&header)));
    }
}
BENCHMARK(BM_WindowlessDocumentProperties);

void BM_SetPrinterData(benchmark::State& state) {
    Installation& in = Shared();
    DWORD value = 0;
    for (auto _ : state) {
        // Each pass writes a value different from the last: 1, 2, 3 and so on.
        ++value;
        benchmark::DoNotOptimize(SetPrinterDataW(in.printer, const_cast<LPWSTR>(u"FPP"), REG_DWORD,
                                                 reinterpret_cast<LPBYTE>(&value), 4));
    }
}
BENCHMARK(BM_SetPrinterData);

} // namespace

BENCHMARK_MAIN();
