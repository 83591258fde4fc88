// Settings the driver will replace, limit or not act on, found before
// printing by comparing the application's record with the record the
// driver built from it (working_record.h) and with the rules the driver
// applies while it prints. The tool only reports them: the device mode is
// printed as it is.
#pragma once

#include "win_types.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zephra::tools {

struct SettingContext {
    std::string Printer;                     // for the hint how to change its hardware
    std::optional<std::string> DataFileText; // the driver's data file, when it could be read
};

// One sentence per setting, in field order.
std::vector<std::string> CheckSettings(const std::vector<BYTE>& application,
                                       const std::vector<BYTE>& working,
                                       const SettingContext& context);

} // namespace zephra::tools
