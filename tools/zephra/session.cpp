/*
 * Turns the command's options into a printer the engine can use, one step resting on the last: the
 * store is opened under the root, the printer's record is looked up in it, the driver's record is
 * found through the printer's, and then a handle is opened and the driver is loaded. The first
 * step that fails ends the chain. The reason has then already gone to stderr, so a caller that
 * gets null or false only has to stop.
 */
#include "tools/zephra/session.h"

#include "platform/base/root.h"
#include "platform/base/text.h"
#include "platform/spooler/install.h"
#include "platform/spooler/printer.h"
#include "platform/spooler/ui_event.h"

#include <cstdio>

namespace zephra::tools {

// Returns 1 so that a command can print its message and end with a failing status in one
// statement.
int Fail(const std::string& message) {
    std::fprintf(stderr, "zephra: %s\n", message.c_str());
    return 1;
}

spooler::Store* OpenRoot(const Options& options) {
    if (!options.Root.empty()) {
        // Set before the shared store is first asked for here; the failure message below names the
        // same root.
        base::SetInstallRoot(options.Root);
    }
    spooler::Store* store = spooler::Store::Shared();
    if (store == nullptr) {
        const std::string why = spooler::Store::SharedError();
        Fail(why.empty() ? "cannot open the printer store under " + base::InstallRoot().string()
                         : why);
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
        // With no default printer the name stays empty, which also selects the message below.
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

// Members are destroyed only after this body has run, so without the explicit reset the driver
// module would outlive the printer handle.
PrinterSession::~PrinterSession() {
    Module.reset();
    spooler::ClosePrinterHandle(Handle);
}

bool FindPrinterAndDriver(const Options& options, spooler::Store** store,
                          spooler::PrinterRecord* printer, spooler::DriverRecord* driver) {
    *store = OpenRoot(options);
    if (*store == nullptr) {
        return false;
    }
    auto chosen = ChoosePrinter(**store, options);
    if (!chosen) {
        return false;
    }
    auto record = (*store)->GetDriver(chosen->Driver);
    if (!record) {
        Fail("the driver of printer \"" + chosen->Name + "\" is not installed");
        return false;
    }
    *printer = *chosen;
    *driver = *record;
    return true;
}

std::unique_ptr<PrinterSession> OpenPrinterSession(const Options& options) {
    auto session = std::make_unique<PrinterSession>();
    spooler::Store* store = nullptr;
    if (!FindPrinterAndDriver(options, &store, &session->Printer, &session->Driver)) {
        return nullptr;
    }
    session->Handle = spooler::OpenPrinterHandle(session->Printer.Name, store);
    std::string error;
    // When loading fails, returning null destroys the session, and its destructor closes the
    // handle opened above.
    session->Module = engine::DriverModule::Load(session->Driver.DriverPath, &error);
    if (!session->Module) {
        Fail(error);
        return nullptr;
    }
    return session;
}

} // namespace zephra::tools
