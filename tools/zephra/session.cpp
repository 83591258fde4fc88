#include "tools/zephra/session.h"

#include "platform/base/root.h"
#include "platform/base/text.h"
#include "platform/spooler/install.h"
#include "platform/spooler/printer.h"
#include "platform/spooler/ui_event.h"

#include <cstdio>

namespace zephra::tools {

int Fail(const std::string& message) {
    std::fprintf(stderr, "zephra: %s\n", message.c_str());
    return 1;
}

spooler::Store* OpenRoot(const Options& options) {
    if (!options.Root.empty()) {
        base::SetInstallRoot(options.Root);
    }
    spooler::Store* store = spooler::Store::Shared();
    if (store == nullptr) {
        Fail("cannot open the printer store under " + base::InstallRoot().string());
        return nullptr;
    }
    // Printers made from here on, the default one of a new root included,
    // get their creation event as the platform sends it.
    spooler::SetPrinterCreatedHook(spooler::SendPrinterInitialize);
    std::string error;
    if (!spooler::EnsureDefaultPrinter(*store, spooler::DefaultDriverSource(), &error)) {
        Fail("cannot set up the default printer: " + error);
        return nullptr;
    }
    return store;
}

std::optional<spooler::PrinterRecord> ChoosePrinter(spooler::Store& store, const Options& options) {
    std::string name = options.Printer;
    if (name.empty()) {
        name = store.DefaultPrinter().value_or("");
    }
    auto printer = store.GetPrinter(name);
    if (!printer) {
        Fail(name.empty() ? "there is no default printer" : "no printer named \"" + name + "\"");
    }
    return printer;
}

engine::DeviceOptions PrinterSession::DeviceOptions() const {
    engine::DeviceOptions o;
    o.DriverPath = base::ToUtf16(Driver.DriverPath);
    o.DataFile = base::ToUtf16(Driver.DataFile);
    o.Printer = Handle;
    o.DeviceName = base::ToUtf16(Printer.Name);
    return o;
}

PrinterSession::~PrinterSession() {
    Module.reset();
    spooler::ClosePrinterHandle(Handle);
}

std::unique_ptr<PrinterSession> OpenPrinterSession(const Options& options) {
    spooler::Store* store = OpenRoot(options);
    if (store == nullptr) {
        return nullptr;
    }
    auto printer = ChoosePrinter(*store, options);
    if (!printer) {
        return nullptr;
    }
    auto driver = store->GetDriver(printer->Driver);
    if (!driver) {
        Fail("the driver of printer \"" + printer->Name + "\" is not installed");
        return nullptr;
    }
    auto session = std::make_unique<PrinterSession>();
    session->Printer = *printer;
    session->Driver = *driver;
    session->Handle = spooler::OpenPrinterHandle(printer->Name, store);
    std::string error;
    session->Module = engine::DriverModule::Load(driver->DriverPath, &error);
    if (!session->Module) {
        Fail(error);
        return nullptr;
    }
    return session;
}

} // namespace zephra::tools
