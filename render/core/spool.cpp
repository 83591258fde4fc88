// Spool writing. Not built yet.
#include "render/core/spool.h"

// Every write reports failure and sends nothing; only the byte comparison does work.
BOOL WriteSpool(CardPdev*, const void*, DWORD) {
    return FALSE;
}
BOOL WriteChunked(CardPdev*, const BYTE*, DWORD) {
    return FALSE;
}
BOOL WritePanels(CardPdev*) {
    return FALSE;
}
// With n 0 the result is TRUE and bytes is not read.
BOOL AllBytesEqual(const BYTE* bytes, BYTE value, DWORD n) {
    for (DWORD i = 0; i < n; ++i) {
        if (bytes[i] != value) {
            return FALSE;
        }
    }
    return TRUE;
}
