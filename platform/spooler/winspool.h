// The host side of the spooler's user-mode calls (win_spool.h): what tests
// observe about them.
#pragma once

namespace zephra::spooler {

// SetPrinterW calls made in this process so far, whatever their result.
unsigned long SetPrinterCalls();

} // namespace zephra::spooler
