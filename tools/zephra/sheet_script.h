// The script runner of the sheet sessions: the window system's runner with
// its built-in actions (click, check, slide, ...) and the property sheet's
// own (tab, ok, cancel, apply, choose, push, extpush, about).
#pragma once

#include "tools/script/script.h"

#include <string>

namespace zephra::tools {

// The runner with the sheet actions added.
const script::Runner& SheetRunner();

// One line of a script through that runner, for a sheet session; false
// with what is wrong (without the line's place).
bool RunSheetLine(const std::string& line, std::string* error);

} // namespace zephra::tools
