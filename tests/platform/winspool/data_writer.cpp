// Writes COUNT printer data values "<PREFIX><n>" = n to PRINTER of the
// installation ROOT through SetPrinterDataW, one call each, as a separate
// process would. Exits non-zero at the first failed write.
#include "platform/base/root.h"
#include "platform/base/text.h"
#include "win_reg.h"
#include "win_spool.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s ROOT PRINTER PREFIX COUNT\n", argv[0]);
        return 2;
    }
    zephra::base::SetInstallRoot(argv[1]);
    std::u16string printer = zephra::base::ToUtf16(argv[2]);
    const int count = std::atoi(argv[4]);
    HANDLE h = nullptr;
    if (!OpenPrinterW(printer.data(), &h, nullptr)) {
        std::fprintf(stderr, "cannot open %s\n", argv[2]);
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        std::u16string name = zephra::base::ToUtf16(argv[3] + std::to_string(i));
        DWORD value = static_cast<DWORD>(i);
        const DWORD result = SetPrinterDataW(h, name.data(), REG_DWORD,
                                             reinterpret_cast<LPBYTE>(&value), sizeof value);
        if (result != 0) {
            std::fprintf(stderr, "write %d failed with %u\n", i, result);
            return 1;
        }
    }
    ClosePrinter(h);
    return 0;
}
