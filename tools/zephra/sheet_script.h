// Script lines of a sheet session that act on a page's own controls.
#pragma once

#include <string>
#include <vector>

namespace zephra::tools {

bool RunPageAction(const std::vector<std::string>& words, std::string* error);

} // namespace zephra::tools
