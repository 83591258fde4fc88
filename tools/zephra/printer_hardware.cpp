#include "tools/zephra/printer_hardware.h"

#include "common/devmode.h"
#include "platform/base/text.h"
#include "tools/zephra/ui_module.h"
#include "win_error.h"
#include "win_reg.h"
#include "win_spool.h"

#include <cstring>

namespace zephra::tools {

namespace {

void SetBit(BYTE* flags, BYTE bit, std::optional<bool> on) {
    if (on) {
        *flags = static_cast<BYTE>(*on ? (*flags | bit) : (*flags & ~bit));
    }
}

// The device sheet keeps the dye level bits within what the wide head
// takes whenever it stores a change.
void LimitKkkLevel(PrivateDevmode* p) {
    if ((p->ModelFlags & kModelWideHead) != 0 && p->KkkLevel > 6) {
        p->KkkLevel = 6;
    }
}

// The printer's default record as the spooler holds it (empty when it has
// none) and its level 2 record, for writing back.
std::vector<BYTE> ReadPrinterInfo(HANDLE printer) {
    DWORD needed = 0;
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    if (needed == 0 || !GetPrinterW(printer, 2, buffer.data(), needed, &needed)) {
        return {};
    }
    return buffer;
}

// What the device sheet's Apply does with its record: the printer's default
// record takes dmDuplex and the whole private part, when it is a record of
// this driver; the private part is stored as "Private devmode" in any case.
void SaveDeviceSettings(HANDLE printer, std::vector<BYTE>& sheet) {
    auto* dm = reinterpret_cast<DEVMODEW*>(sheet.data());
    std::vector<BYTE> info = ReadPrinterInfo(printer);
    if (!info.empty()) {
        auto* p2 = reinterpret_cast<PRINTER_INFO_2W*>(info.data());
        DEVMODEW* current = p2->pDevMode;
        if (current != nullptr && current->dmDriverExtra >= kPrivateDevmodeSize &&
            HasPrivateSignature(PrivatePart(current))) {
            if ((dm->dmFields & DM_DUPLEX) != 0) {
                current->dmFields |= DM_DUPLEX;
                current->dmDuplex = dm->dmDuplex;
            }
            std::memcpy(PrivatePart(current), PrivatePart(dm), kPrivateDevmodeSize);
            SetPrinterW(printer, 2, info.data(), 0);
        }
    }
    std::u16string value = u"Private devmode";
    SetPrinterDataW(printer, value.data(), REG_BINARY, reinterpret_cast<BYTE*>(PrivatePart(dm)),
                    kPrivateDevmodeSize);
}

// A printer made by the tool has no default record yet; the spooler gives
// it the driver's, as the current record the interface module builds.
bool EnsureDefaultRecord(HANDLE printer, const std::vector<BYTE>& record, std::string* error) {
    std::vector<BYTE> info = ReadPrinterInfo(printer);
    if (info.empty()) {
        *error = "cannot read the printer's record (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    auto* p2 = reinterpret_cast<PRINTER_INFO_2W*>(info.data());
    if (p2->pDevMode != nullptr) {
        return true;
    }
    std::vector<BYTE> copy = record;
    p2->pDevMode = reinterpret_cast<DEVMODEW*>(copy.data());
    if (!SetPrinterW(printer, 2, info.data(), 0)) {
        *error = "cannot store the printer's default device mode (error " +
                 std::to_string(GetLastError()) + ")";
        return false;
    }
    return true;
}

} // namespace

bool StoreHardware(const Options& options, const std::string& printer, const Hardware& hardware,
                   std::string* error) {
    Options forPrinter = options;
    forPrinter.Printer = printer;
    auto session = OpenUiSession(forPrinter);
    if (!session) {
        *error = "cannot open the printer's interface module";
        return false;
    }
    auto record = DocumentProperties(*session->Ui, session->Handle, session->Name, nullptr, error);
    if (!record) {
        return false;
    }
    if (!EnsureDefaultRecord(session->Handle, *record, error)) {
        return false;
    }
    auto* dm = reinterpret_cast<DEVMODEW*>(record->data());
    PrivateDevmode* p = PrivatePart(dm);
    SetBit(&p->ModelFlags, kModelDuplexUnit, hardware.Duplex);
    SetBit(&p->ModelFlags, kModelEncoder, hardware.Encoder);
    SetBit(&p->ModelFlags, kModelWideHead, hardware.WideHead);
    if (hardware.Duplex) {
        // A printer that has the unit prints both sides unless a document
        // asks for one; one without it never does.
        dm->dmFields |= DM_DUPLEX;
        dm->dmDuplex = *hardware.Duplex ? DMDUP_HORIZONTAL : DMDUP_SIMPLEX;
        p->SideFlags = *hardware.Duplex ? kSideBoth : 0;
    }
    SyncDuplex(dm);
    LimitKkkLevel(p);
    KeepResinChoiceConsistent(dm);
    SaveDeviceSettings(session->Handle, *record);
    return true;
}

std::string DescribeHardware(const std::vector<BYTE>& record) {
    const auto* dm = reinterpret_cast<const DEVMODEW*>(record.data());
    const BYTE flags = PrivatePart(dm)->ModelFlags;
    auto yes = [flags](BYTE bit) { return (flags & bit) != 0 ? "yes" : "no"; };
    return std::string("duplex unit ") + yes(kModelDuplexUnit) + ", magnetic encoder " +
           yes(kModelEncoder) + ", wide head " + yes(kModelWideHead);
}

} // namespace zephra::tools
