// The options every subcommand shares, apart from the command line library
// that fills them in, so that code below the commands does not compile it.
#pragma once

#include <string>

namespace zephra::tools {

struct Options {
    std::string Root;
    std::string Printer;
    int Result = 0;
};

} // namespace zephra::tools
