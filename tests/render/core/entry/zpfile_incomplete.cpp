// A file-access module without "CreateFile": binding must refuse it.
#include "win_types.h"

ZEPHRA_EXPORT DWORD OpenFile(const WCHAR*, HANDLE*, DWORD*) {
    return 1;
}
ZEPHRA_EXPORT DWORD ReadFile(HANDLE, PVOID, DWORD, DWORD*) {
    return 1;
}
ZEPHRA_EXPORT DWORD CloseFile(HANDLE) {
    return 0;
}
ZEPHRA_EXPORT DWORD WriteFile(HANDLE, const void*, DWORD, DWORD*) {
    return 1;
}
