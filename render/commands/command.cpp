// The two ways a command reaches the spooler: a fixed text, or a format
// with its numbers. Each is one checked write.
#include "render/commands/command.h"

#include "render/device/spool.h"
#include "win_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

BOOL WriteText(CardPdev* pdev, const char* text) {
    if (text == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return WriteSpool(pdev, text, static_cast<DWORD>(std::strlen(text)));
}

BOOL WriteCommand(CardPdev* pdev, const char* format, ...) {
    char command[kCommandRoom];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(command, sizeof command, format, args);
    va_end(args);
    if (n < 0 || static_cast<DWORD>(n) >= sizeof command) {
        EngSetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    return WriteSpool(pdev, command, static_cast<DWORD>(n));
}

BOOL HasHeaderInputs(CardPdev* pdev) {
    if (pdev == nullptr || pdev->Devmode == nullptr || pdev->Side > 1) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}
