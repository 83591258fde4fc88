// A printer's hardware as the driver knows it: the duplex unit, the
// magnetic encoder and the wide print head are bits of ModelFlags in the
// printer-wide block of the device mode. They are stored the way the device
// sheet stores its settings on Apply: the whole private part as the printer
// data value "Private devmode", and with dmDuplex into the printer's default
// record, so that both modules lay them over every record they build.
#pragma once

#include "tools/zephra/options.h"
#include "win_types.h"

#include <optional>
#include <string>
#include <vector>

namespace zephra::tools {

struct Hardware {
    std::optional<bool> Duplex;   // the duplex unit; with it cards are two-sided by default
    std::optional<bool> Encoder;  // the magnetic encoder
    std::optional<bool> WideHead; // the wide print head
    bool Any() const { return Duplex || Encoder || WideHead; }
};

// Changes the named printer's hardware and stores it; false and *error.
bool StoreHardware(const Options& options, const std::string& printer, const Hardware& hardware,
                   std::string* error);

// "duplex unit yes, magnetic encoder yes, wide head no" from a record.
std::string DescribeHardware(const std::vector<BYTE>& record);

} // namespace zephra::tools
