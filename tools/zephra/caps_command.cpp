// zephra caps CAPABILITY: one capability query through the interface
// module's DrvDeviceCapabilities, by name (DC_PAPERS) or number. The first
// line is the function's result as a signed decimal number; the entries it
// wrote follow, one a line.
#include "tools/zephra/commands.h"
#include "tools/zephra/session.h"
#include "tools/zephra/ui_module.h"

#include "platform/base/text.h"
#include "win_ddiui.h"

#include <cstdio>
#include <cstring>

namespace zephra::tools {

namespace {

// The layout of one entry in the buffer the driver fills. None means that only the function's
// result is printed and no buffer is requested.
enum class Entry { None, Word, Point, Long2, Name24, Name64 };

struct CapabilityName {
    const char* Name;
    WORD Index;
    Entry Output; // what one entry of the output looks like
};

// Output decides both the buffer size and the way entries are printed, so a wrong kind here would
// make the second call's buffer too small or its text garbled.
const CapabilityName kNames[] = {
    {"DC_FIELDS", DC_FIELDS, Entry::None},
    {"DC_PAPERS", DC_PAPERS, Entry::Word},
    {"DC_PAPERSIZE", DC_PAPERSIZE, Entry::Point},
    {"DC_MINEXTENT", DC_MINEXTENT, Entry::None},
    {"DC_MAXEXTENT", DC_MAXEXTENT, Entry::None},
    {"DC_BINS", DC_BINS, Entry::Word},
    {"DC_DUPLEX", DC_DUPLEX, Entry::None},
    {"DC_SIZE", DC_SIZE, Entry::None},
    {"DC_EXTRA", DC_EXTRA, Entry::None},
    {"DC_VERSION", DC_VERSION, Entry::None},
    {"DC_DRIVER", DC_DRIVER, Entry::None},
    {"DC_BINNAMES", DC_BINNAMES, Entry::Name24},
    {"DC_ENUMRESOLUTIONS", DC_ENUMRESOLUTIONS, Entry::Long2},
    {"DC_FILEDEPENDENCIES", DC_FILEDEPENDENCIES, Entry::Name64},
    {"DC_TRUETYPE", DC_TRUETYPE, Entry::None},
    {"DC_PAPERNAMES", DC_PAPERNAMES, Entry::Name64},
    {"DC_ORIENTATION", DC_ORIENTATION, Entry::None},
    {"DC_COPIES", DC_COPIES, Entry::None},
    {"DC_BINADJUST", DC_BINADJUST, Entry::None},
    {"DC_EMF_COMPLIANT", DC_EMF_COMPLIANT, Entry::None},
    {"DC_DATATYPE_PRODUCED", DC_DATATYPE_PRODUCED, Entry::None},
    {"DC_COLLATE", DC_COLLATE, Entry::None},
    {"DC_MANUFACTURER", DC_MANUFACTURER, Entry::None},
    {"DC_MODEL", DC_MODEL, Entry::None},
    {"DC_PERSONALITY", DC_PERSONALITY, Entry::None},
    {"DC_PRINTRATE", DC_PRINTRATE, Entry::None},
    {"DC_PRINTRATEUNIT", DC_PRINTRATEUNIT, Entry::None},
    {"DC_PRINTERMEM", DC_PRINTERMEM, Entry::None},
    {"DC_MEDIAREADY", DC_MEDIAREADY, Entry::Name64},
    {"DC_STAPLE", DC_STAPLE, Entry::None},
    {"DC_PRINTRATEPPM", DC_PRINTRATEPPM, Entry::None},
    {"DC_COLORDEVICE", DC_COLORDEVICE, Entry::None},
    {"DC_NUP", DC_NUP, Entry::None},
    {"DC_MEDIATYPENAMES", DC_MEDIATYPENAMES, Entry::None},
    {"DC_MEDIATYPES", DC_MEDIATYPES, Entry::None},
};

// Bytes per entry. The name slots hold 16-bit characters, hence 24 * 2 = 48 and 64 * 2 = 128; 0
// tells RunCaps to stop after the result.
size_t EntrySize(Entry e) {
    switch (e) {
    case Entry::Word:
        return 2;
    case Entry::Point:
    case Entry::Long2:
        return 8;
    case Entry::Name24:
        return 48;
    case Entry::Name64:
        return 128;
    case Entry::None:
        break;
    }
    return 0;
}

// Values are copied out with memcpy because p points into a plain byte buffer, which carries no
// promise of alignment or type.
void PrintEntry(Entry e, const BYTE* p) {
    int32_t a = 0, b = 0;
    uint16_t w = 0;
    switch (e) {
    case Entry::Word:
        std::memcpy(&w, p, 2);
        std::printf("%u\n", w);
        break;
    case Entry::Point:
    case Entry::Long2:
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + 4, 4);
        std::printf("%d %d\n", a, b);
        break;
    case Entry::Name24:
        std::printf("%s\n", CapabilitySlotText(p, 24).c_str());
        break;
    case Entry::Name64:
        std::printf("%s\n", CapabilitySlotText(p, 64).c_str());
        break;
    case Entry::None:
        break;
    }
}

// The name must match exactly, case included, and a number must be in plain decimal without
// leading zeros. A number that is not in kNames is refused too, since its entry layout would be
// unknown.
const CapabilityName* Lookup(const std::string& text) {
    for (const CapabilityName& n : kNames) {
        if (text == n.Name || text == std::to_string(n.Index)) {
            return &n;
        }
    }
    return nullptr;
}

// Makes up to two calls: the first without a buffer to learn the count, the second to fetch the
// entries. The device mode file is read before the session opens, so a bad file fails without
// loading the driver.
int RunCaps(const Options& options, const std::string& capability, const std::string& in) {
    const CapabilityName* cap = Lookup(capability);
    if (cap == nullptr) {
        return Fail("no capability named \"" + capability + "\" (DC_FIELDS ... DC_MEDIATYPES)");
    }
    std::string error;
    std::optional<std::vector<BYTE>> record;
    if (!in.empty()) {
        record = ReadDevmodeFile(in, &error);
        if (!record) {
            return Fail(error);
        }
    }
    auto session = OpenUiSession(options);
    if (!session) {
        return 1;
    }
    auto query = session->Ui->Get<PFN_DrvDeviceCapabilities>("DrvDeviceCapabilities");
    if (query == nullptr) {
        return Fail("the interface module has no DrvDeviceCapabilities");
    }
    // Points into record's own storage, so record must stay alive and unchanged until the last
    // query.
    auto* dm = record ? reinterpret_cast<DEVMODEW*>(record->data()) : nullptr;
    const DWORD result = query(session->Handle, session->Name.data(), cap->Index, nullptr, dm);
    // Printed as signed, so GDI_ERROR shows as -1. That still counts as a completed query, and the
    // command returns 0.
    std::printf("%d\n", static_cast<int32_t>(result));
    const size_t size = EntrySize(cap->Output);
    // A count beyond any list this driver has is not worth a buffer.
    if (result == GDI_ERROR || size == 0 || result == 0 || result > 4096) {
        return 0;
    }
    // Sized from the first call's count: 3 entries of kind Word take 6 bytes, and entry i starts
    // at i * size. With the limit of 4096 entries the buffer stays at or below 4096 * 128 = 524288
    // bytes.
    std::vector<BYTE> output(size * result);
    query(session->Handle, session->Name.data(), cap->Index, output.data(), dm);
    for (DWORD i = 0; i < result; ++i) {
        PrintEntry(cap->Output, output.data() + i * size);
    }
    return 0;
}

} // namespace

void RegisterCapsCommand(CLI::App& app, Options& options) {
    auto* cmd = app.add_subcommand("caps", "ask the driver one capability (DC_PAPERS, ...)");
    // Static because the option parser keeps references to these strings and fills them after this
    // function has returned; the callback reads them later still. For the same reason options,
    // captured by reference, must outlive the parsing.
    static std::string capability;
    static std::string in;
    cmd->add_option("capability", capability, "DC_ name or index")->required();
    cmd->add_option("--devmode-in", in, "the caller's device mode file");
    cmd->callback([&options] { options.Result = RunCaps(options, capability, in); });
}

} // namespace zephra::tools
