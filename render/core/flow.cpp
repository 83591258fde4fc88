// Document and page flow. Not built yet: every entry refuses.
#include "render/core/driver.h"
#include "render/core/pdev.h"
#include "win_error.h"

namespace {
BOOL Refuse() {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}
} // namespace

extern "C" ULONG APIENTRY DrvEscape(SURFOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}
extern "C" BOOL APIENTRY DrvSendPage(SURFOBJ*) {
    return Refuse();
}
extern "C" BOOL APIENTRY DrvStartPage(SURFOBJ*) {
    return Refuse();
}
extern "C" BOOL APIENTRY DrvEndDoc(SURFOBJ*, FLONG) {
    return Refuse();
}
extern "C" BOOL APIENTRY DrvStartDoc(SURFOBJ*, LPWSTR, DWORD) {
    return Refuse();
}
extern "C" BOOL APIENTRY DrvQuerySpoolType(DHPDEV, LPWSTR) {
    return Refuse();
}
