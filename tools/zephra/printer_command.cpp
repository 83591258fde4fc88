// zephra printer ...: the printers of the installation root and their
// printer data values. Adding a printer installs the driver's files (with
// the data file replaced when one is given) and creates the printer as the
// platform does, so the interface module's creation event fills in its
// installation values. Values are written through the spooler's calls, so
// they reach both the spooler's view and the printer's registry key.
#include "tools/zephra/commands.h"
#include "tools/zephra/printer_hardware.h"
#include "tools/zephra/session.h"
#include "tools/zephra/ui_module.h"

#include "platform/base/root.h"
#include "platform/base/text.h"
#include "platform/spooler/install.h"
#include "win_error.h"
#include "win_reg.h"
#include "win_spool.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace zephra::tools {

namespace {

const char* TypeName(DWORD type) {
    switch (type) {
    case REG_SZ:
        return "sz";
    case REG_DWORD:
        return "dword";
    case REG_BINARY:
        return "binary";
    default:
        return "other";
    }
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string out;
    char b[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(b, sizeof b, "%02x", bytes[i]);
        out += b;
        if (i + 1 < bytes.size()) {
            out += (i % 16 == 15) ? "\n" : " ";
        }
    }
    return out;
}

std::string FormatValue(const spooler::DataValue& v) {
    if (v.Type == REG_DWORD && v.Data.size() == 4) {
        uint32_t d;
        std::memcpy(&d, v.Data.data(), 4);
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", d);
        return std::to_string(d) + " (" + hex + ")";
    }
    if (v.Type == REG_SZ && v.Data.size() % 2 == 0) {
        std::u16string s(v.Data.size() / 2, u'\0');
        std::memcpy(s.data(), v.Data.data(), v.Data.size());
        while (!s.empty() && s.back() == 0) {
            s.pop_back();
        }
        return "\"" + base::ToUtf8(s) + "\"";
    }
    return std::to_string(v.Data.size()) + " bytes: " + Hex(v.Data);
}

// The store of the root, with the named printer in it.
spooler::Store* StoreWithPrinter(const Options& options, const std::string& name) {
    spooler::Store* store = OpenRoot(options);
    if (store == nullptr) {
        return nullptr;
    }
    if (!store->GetPrinter(name)) {
        Fail("no printer named \"" + name + "\"");
        return nullptr;
    }
    return store;
}

int ListPrinters(const Options& options) {
    spooler::Store* store = OpenRoot(options);
    if (store == nullptr) {
        return 1;
    }
    for (const auto& p : store->ListPrinters()) {
        std::printf("%s%s\t%s\n", p.IsDefault ? "* " : "  ", p.Name.c_str(), p.Port.c_str());
    }
    return 0;
}

// Hardware switches as given: +1 on, -1 off, 0 left as it is.
struct HardwareFlags {
    int Duplex = 0;
    int Encoder = 0;
    int WideHead = 0;
    Hardware Chosen() const {
        auto pick = [](int v) { return v == 0 ? std::optional<bool>() : std::optional(v > 0); };
        return {pick(Duplex), pick(Encoder), pick(WideHead)};
    }
};

void AddHardwareFlags(CLI::App* cmd, HardwareFlags& flags) {
    cmd->add_flag("--duplex,!--no-duplex", flags.Duplex,
                  "the printer has a duplex unit: cards print on both sides by default");
    cmd->add_flag("--encoder,!--no-encoder", flags.Encoder, "the printer has a magnetic encoder");
    cmd->add_flag("--wide-head,!--narrow-head", flags.WideHead,
                  "the printer has the wide print head (1026 dots)");
}

int AddPrinter(const Options& options, const std::string& name, const std::string& port,
               const std::string& dataFile, const Hardware& hardware) {
    if (!spooler::IsValidPrinterName(name)) {
        return Fail("\"" + name +
                    "\" cannot be a printer name: 1 to 220 characters without \\, / "
                    "or , or control characters");
    }
    spooler::Store* store = OpenRoot(options);
    if (store == nullptr) {
        return 1;
    }
    if (store->GetPrinter(name)) {
        return Fail("printer \"" + name + "\" exists already");
    }
    std::string error;
    if (!dataFile.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(dataFile, ec)) {
            return Fail("data file " + dataFile + " cannot be read");
        }
        if (!spooler::InstallDriver(*store, spooler::DefaultDriverSource(), dataFile, &error)) {
            return Fail(error);
        }
    }
    const std::string to =
        port.empty() ? (store->Root() / "output" / (name + ".prn")).string() : port;
    if (!spooler::AddPrinter(*store, name, to, &error)) {
        return Fail(error);
    }
    if (hardware.Any() && !StoreHardware(options, name, hardware, &error)) {
        store->RemovePrinter(name);
        return Fail("cannot store the hardware of printer \"" + name + "\": " + error);
    }
    std::printf("added printer \"%s\" printing to %s\n", name.c_str(), to.c_str());
    return 0;
}

int SetPrinter(const Options& options, const std::string& name, const Hardware& hardware) {
    if (StoreWithPrinter(options, name) == nullptr) {
        return 1;
    }
    if (!hardware.Any()) {
        return Fail("give what to change: --duplex, --encoder, --wide-head or their --no- forms");
    }
    std::string error;
    if (!StoreHardware(options, name, hardware, &error)) {
        return Fail("cannot store the hardware of printer \"" + name + "\": " + error);
    }
    return 0;
}

int RemovePrinter(const Options& options, const std::string& name) {
    spooler::Store* store = StoreWithPrinter(options, name);
    if (store == nullptr) {
        return 1;
    }
    const bool wasDefault = store->DefaultPrinter() == name;
    if (!store->RemovePrinter(name)) {
        return Fail("cannot remove printer \"" + name + "\"");
    }
    if (wasDefault) {
        const auto rest = store->ListPrinters();
        if (!rest.empty()) {
            store->SetDefaultPrinter(rest.front().Name);
        }
    }
    return 0;
}

// Where a driver file is on this machine; the Windows path when it maps to
// none.
std::string HostPath(const std::string& windowsPath) {
    const auto host = base::MapWindowsPath(base::ToUtf16(windowsPath));
    return host ? host->string() : windowsPath;
}

int ShowPrinter(const Options& options, const std::string& name) {
    spooler::Store* store = StoreWithPrinter(options, name);
    if (store == nullptr) {
        return 1;
    }
    const auto p = store->GetPrinter(name);
    std::printf("name           %s%s\n", p->Name.c_str(), p->IsDefault ? " (default)" : "");
    std::printf("port           %s\n", p->Port.c_str());
    std::printf("driver         %s\n", p->Driver.c_str());
    if (const auto d = store->GetDriver(p->Driver)) {
        std::printf("rendering      %s\n", HostPath(d->DriverPath).c_str());
        std::printf("interface      %s\n", HostPath(d->UiPath).c_str());
        std::printf("data file      %s\n", HostPath(d->DataFile).c_str());
    }
    Options forPrinter = options;
    forPrinter.Printer = name;
    if (auto ui = OpenUiSession(forPrinter)) {
        std::string error;
        if (auto record = DocumentProperties(*ui->Ui, ui->Handle, ui->Name, nullptr, &error)) {
            std::printf("hardware       %s\n", DescribeHardware(*record).c_str());
        }
    }
    std::printf("device mode    %zu bytes\n", p->Devmode.size());
    for (const std::string& value : store->ListData(name)) {
        const auto v = store->GetData(name, value);
        if (v) {
            std::printf("data %-14s %s %s\n", ("\"" + value + "\"").c_str(), TypeName(v->Type),
                        FormatValue(*v).c_str());
        }
    }
    return 0;
}

struct DataArgs {
    std::string Printer;
    std::string Value;
    std::string Dword;
    std::string Text;
    std::string BinaryFile;
    bool TextSet = false;
    std::string Out;
};

// The printer's handle for its data values, or NULL once the failure is
// said.
HANDLE OpenDataPrinter(const Options& options, const std::string& name) {
    if (StoreWithPrinter(options, name) == nullptr) {
        return nullptr;
    }
    std::u16string printer = base::ToUtf16(name);
    HANDLE h = nullptr;
    if (!OpenPrinterW(printer.data(), &h, nullptr)) {
        Fail("cannot open printer \"" + name + "\"");
        return nullptr;
    }
    return h;
}

int SetData(const Options& options, const DataArgs& args) {
    const int kinds = !args.Dword.empty() + args.TextSet + !args.BinaryFile.empty();
    if (kinds != 1) {
        return Fail("give exactly one of --dword, --sz and --binary");
    }
    spooler::DataValue value;
    if (!args.Dword.empty()) {
        errno = 0;
        char* end = nullptr;
        const long long v = std::strtoll(args.Dword.c_str(), &end, 0);
        if (*end != 0 || errno != 0 || v < INT32_MIN || v > UINT32_MAX) {
            return Fail("--dword takes a 32-bit number, not \"" + args.Dword + "\"");
        }
        const auto d = static_cast<uint32_t>(v);
        value = {REG_DWORD, std::vector<uint8_t>(4)};
        std::memcpy(value.Data.data(), &d, 4);
    } else if (args.TextSet) {
        std::u16string text = base::ToUtf16(args.Text);
        text.push_back(0);
        value = {REG_SZ, std::vector<uint8_t>(text.size() * 2)};
        std::memcpy(value.Data.data(), text.data(), value.Data.size());
    } else {
        value.Type = REG_BINARY;
        std::string error;
        // A printer data value is at most what a DWORD size can say; far
        // less is sane to keep in the store.
        if (!ReadInputFile(args.BinaryFile, &value.Data, &error, 16u << 20)) {
            return Fail(error);
        }
    }
    HANDLE h = OpenDataPrinter(options, args.Printer);
    if (h == nullptr) {
        return 1;
    }
    std::u16string name = base::ToUtf16(args.Value);
    const DWORD result = SetPrinterDataW(h, name.data(), value.Type, value.Data.data(),
                                         static_cast<DWORD>(value.Data.size()));
    ClosePrinter(h);
    if (result != ERROR_SUCCESS) {
        return Fail("cannot store \"" + args.Value + "\" (error " + std::to_string(result) + ")");
    }
    return 0;
}

int GetData(const Options& options, const DataArgs& args) {
    HANDLE h = OpenDataPrinter(options, args.Printer);
    if (h == nullptr) {
        return 1;
    }
    std::u16string name = base::ToUtf16(args.Value);
    DWORD type = 0, needed = 0;
    DWORD result = GetPrinterDataW(h, name.data(), &type, nullptr, 0, &needed);
    spooler::DataValue value{type, std::vector<uint8_t>(needed)};
    if (result == ERROR_MORE_DATA || result == ERROR_SUCCESS) {
        result = GetPrinterDataW(h, name.data(), &type, value.Data.data(), needed, &needed);
        value.Type = type;
    }
    ClosePrinter(h);
    if (result == ERROR_FILE_NOT_FOUND) {
        return Fail("printer \"" + args.Printer + "\" has no value \"" + args.Value + "\"");
    }
    if (result != ERROR_SUCCESS) {
        return Fail("cannot read \"" + args.Value + "\" (error " + std::to_string(result) + ")");
    }
    if (!args.Out.empty()) {
        std::string error;
        return WriteFileAtomically(args.Out, value.Data, &error) ? 0 : Fail(error);
    }
    std::printf("%s %s\n", TypeName(value.Type), FormatValue(value).c_str());
    return 0;
}

int SetDefault(const Options& options, const std::string& name) {
    spooler::Store* store = StoreWithPrinter(options, name);
    if (store == nullptr) {
        return 1;
    }
    return store->SetDefaultPrinter(name) ? 0 : Fail("cannot make \"" + name + "\" the default");
}

} // namespace

void RegisterPrinterCommands(CLI::App& app, Options& options) {
    auto* printer = app.add_subcommand("printer", "manage printers and their printer data");
    printer->require_subcommand(1);

    printer->add_subcommand("list", "list the printers")->callback([&options] {
        options.Result = ListPrinters(options);
    });

    static std::string name, port, dataFile;
    auto* add = printer->add_subcommand("add", "install a printer on the driver");
    add->add_option("name", name, "printer name")->required();
    add->add_option("--port", port, "output file or socket://host:port");
    add->add_option("--data-file", dataFile, "replace the driver's data file with this one");
    static HardwareFlags addHardware;
    AddHardwareFlags(add, addHardware);
    add->callback([&options] {
        options.Result = AddPrinter(options, name, port, dataFile, addHardware.Chosen());
    });

    static HardwareFlags setHardware;
    auto* change = printer->add_subcommand("set", "change a printer's hardware");
    change->add_option("name", name, "printer name")->required();
    AddHardwareFlags(change, setHardware);
    change->callback(
        [&options] { options.Result = SetPrinter(options, name, setHardware.Chosen()); });

    auto* remove = printer->add_subcommand("remove", "remove a printer and its data");
    remove->add_option("name", name, "printer name")->required();
    remove->callback([&options] { options.Result = RemovePrinter(options, name); });

    auto* show = printer->add_subcommand("show", "show a printer, its driver and its data");
    show->add_option("name", name, "printer name")->required();
    show->callback([&options] { options.Result = ShowPrinter(options, name); });

    auto* setDefault = printer->add_subcommand("set-default", "make a printer the default");
    setDefault->add_option("name", name, "printer name")->required();
    setDefault->callback([&options] { options.Result = SetDefault(options, name); });

    static DataArgs data;
    auto* set = printer->add_subcommand("set-data", "store a printer data value");
    set->add_option("name", data.Printer, "printer name")->required();
    set->add_option("value", data.Value, "value name, e.g. FPP")->required();
    set->add_option("--dword", data.Dword, "a REG_DWORD");
    set->add_option("--sz", data.Text, "a REG_SZ")->each([](const std::string&) {
        data.TextSet = true;
    });
    set->add_option("--binary", data.BinaryFile, "a REG_BINARY: the bytes of this file");
    set->callback([&options] { options.Result = SetData(options, data); });

    auto* get = printer->add_subcommand("get-data", "show a printer data value");
    get->add_option("name", data.Printer, "printer name")->required();
    get->add_option("value", data.Value, "value name")->required();
    get->add_option("--out", data.Out, "write the value's bytes to this file");
    get->callback([&options] { options.Result = GetData(options, data); });
}

} // namespace zephra::tools
