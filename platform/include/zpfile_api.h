// The calling contract of the outside file-access module "zpfile.dll": five
// exported names, results 0 for success. The handle type is the module's
// own; callers only pass it back.
#pragma once

#include "win_types.h"

typedef DWORD(APIENTRY* PFN_ZpOpenFile)(const WCHAR* path, HANDLE* file, DWORD* size);
typedef DWORD(APIENTRY* PFN_ZpReadFile)(HANDLE file, PVOID buffer, DWORD count, DWORD* read);
typedef DWORD(APIENTRY* PFN_ZpCloseFile)(HANDLE file);
typedef DWORD(APIENTRY* PFN_ZpWriteFile)(HANDLE file, const void* buffer, DWORD count,
                                         DWORD* written);
typedef DWORD(APIENTRY* PFN_ZpCreateFile)(const WCHAR* path, HANDLE* file);
