// The inspection report as text, one item per line, and as JSON with the
// same structure, for people and for tests that check a printed stream.
#pragma once

#include "tools/readback/stream.h"

#include <nlohmann/json_fwd.hpp>
#include <string>

namespace zephra::inspect {

std::string FormatText(const StreamReport& report);
nlohmann::json ToJson(const StreamReport& report);

} // namespace zephra::inspect
