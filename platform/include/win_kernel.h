// User-mode kernel services of the platform as this system declares them:
// last error, local and global memory blocks, critical sections, code page
// conversion, profile (initialisation) files, plain files, and loading
// modules by name. Module code of the interface module sees only these.
#pragma once

#include "win_types.h"

typedef LONG_PTR LPARAM;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LRESULT;
typedef INT_PTR(APIENTRY* FARPROC)();

// ---------------------------------------------------------------- last error
// The user-mode slot, one per thread; distinct from the engine's.
extern "C" void WINAPI SetLastError(DWORD dwErrCode);
extern "C" DWORD WINAPI GetLastError();

// ---------------------------------------------------------------- memory
#define LMEM_FIXED 0x0000
#define LMEM_MOVEABLE 0x0002
#define LMEM_ZEROINIT 0x0040
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)

// A fixed block's handle is its address; a moveable block is reached
// through Lock/Unlock. Freeing returns NULL on success, the handle when it
// is not a live block.
extern "C" HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes);
extern "C" HLOCAL WINAPI LocalFree(HLOCAL hMem);
extern "C" SIZE_T WINAPI LocalSize(HLOCAL hMem);
extern "C" LPVOID WINAPI LocalLock(HLOCAL hMem);
extern "C" BOOL WINAPI LocalUnlock(HLOCAL hMem);
extern "C" HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
extern "C" HGLOBAL WINAPI GlobalFree(HGLOBAL hMem);
extern "C" SIZE_T WINAPI GlobalSize(HGLOBAL hMem);
extern "C" LPVOID WINAPI GlobalLock(HGLOBAL hMem);
extern "C" BOOL WINAPI GlobalUnlock(HGLOBAL hMem);
extern "C" HGLOBAL WINAPI GlobalHandle(LPCVOID pMem);
extern "C" HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);

// ---------------------------------------------------------------- critical sections
// Our own layout with the platform's field names and size; the fields are
// the platform's business, module code only passes the record's address.
typedef struct _RTL_CRITICAL_SECTION {
    PVOID DebugInfo; // the lock behind the record
    LONG LockCount;
    LONG RecursionCount;
    HANDLE OwningThread;
    HANDLE LockSemaphore;
    ULONG_PTR SpinCount;
} CRITICAL_SECTION, *LPCRITICAL_SECTION;
static_assert(sizeof(CRITICAL_SECTION) == 40);

extern "C" void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
extern "C" void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
extern "C" void WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
extern "C" BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
extern "C" void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

// ---------------------------------------------------------------- code pages
#define CP_ACP 0
#define CP_UTF8 65001
#define MB_PRECOMPOSED 0x00000001

// Counts are in characters (bytes for the multi-byte side); a count of -1
// takes the source up to and including its terminator. A destination size
// of 0 asks for the size needed. CP_ACP is Windows-1252.
extern "C" int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr,
                                          int cbMultiByte, LPWSTR lpWideCharStr, int cchWideChar);
extern "C" int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr,
                                          int cchWideChar, LPSTR lpMultiByteStr, int cbMultiByte,
                                          LPCSTR lpDefaultChar, BOOL* lpUsedDefaultChar);

// ---------------------------------------------------------------- profile files
// Reads one key of a section of an initialisation file named by a Windows
// path. Returns the characters copied, without the terminator; a missing
// file, section or key gives the default.
extern "C" DWORD WINAPI GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName,
                                                 LPCWSTR lpDefault, LPWSTR lpReturnedString,
                                                 DWORD nSize, LPCWSTR lpFileName);

// ---------------------------------------------------------------- files
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)
#define GENERIC_READ 0x80000000UL
#define GENERIC_WRITE 0x40000000UL
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_ATTRIBUTE_NORMAL 0x00000080

typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

extern "C" HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                     LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                                     DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                                     HANDLE hTemplateFile);
extern "C" BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                                LPDWORD lpNumberOfBytesRead, LPVOID lpOverlapped);
extern "C" BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                                 LPDWORD lpNumberOfBytesWritten, LPVOID lpOverlapped);
extern "C" DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
extern "C" BOOL WINAPI CloseHandle(HANDLE hObject);

// The older file calls: a file opened by an 8-bit Windows path (the ANSI
// code page) as a small number, read and positioned byte-wise.
typedef int HFILE;
#define HFILE_ERROR ((HFILE)-1)
#define OFS_MAXPATHNAME 128
typedef struct _OFSTRUCT {
    BYTE cBytes;
    BYTE fFixedDisk;
    WORD nErrCode;
    WORD Reserved1;
    WORD Reserved2;
    CHAR szPathName[OFS_MAXPATHNAME];
} OFSTRUCT, *LPOFSTRUCT, *POFSTRUCT;
static_assert(sizeof(OFSTRUCT) == 136);

#define OF_READ 0x00000000
#define OF_WRITE 0x00000001
#define OF_READWRITE 0x00000002
#define OF_SHARE_DENY_NONE 0x00000040
#define OF_EXIST 0x00004000

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

// HFILE_ERROR when the file cannot be opened, with the reason in
// nErrCode and the last error. Only reading is offered.
extern "C" HFILE WINAPI OpenFile(LPCSTR lpFileName, LPOFSTRUCT lpReOpenBuff, UINT uStyle);
// The bytes read (fewer at the end of the file), or HFILE_ERROR as a UINT.
extern "C" UINT WINAPI _lread(HFILE hFile, LPVOID lpBuffer, UINT uBytes);
// The new position from the file's start, or HFILE_ERROR.
extern "C" LONG WINAPI _llseek(HFILE hFile, LONG lOffset, int iOrigin);
extern "C" HFILE WINAPI _lclose(HFILE hFile);

// ---------------------------------------------------------------- modules
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

// A module's entry, called by the loader with DLL_PROCESS_ATTACH after the
// module is mapped and with DLL_PROCESS_DETACH before it is unmapped.
typedef BOOL(WINAPI* PFN_DLLMAIN)(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved);

// A library by a Windows path, or by a bare name found in the folder of the
// loading host's modules and then in the system folder
// (C:\Windows\System32). Returns NULL with the reason in the last error.
extern "C" HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName);
extern "C" HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName);
extern "C" BOOL WINAPI FreeLibrary(HMODULE hLibModule);
extern "C" FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
extern "C" BOOL WINAPI DisableThreadLibraryCalls(HMODULE hLibModule);
// The Windows path of a module's file (NULL: the host program); returns
// the characters copied without the terminator, nSize when the path was cut
// (ERROR_INSUFFICIENT_BUFFER), 0 on failure.
extern "C" DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);

// ---------------------------------------------------------------- system
#define MAX_PATH 260
// The Windows directory, "C:\Windows" of the installation root; returns the
// characters copied, or the size needed with its terminator when uSize is
// too small.
extern "C" UINT WINAPI GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize);
extern "C" DWORD WINAPI GetCurrentThreadId();
extern "C" DWORD WINAPI GetCurrentProcessId();
extern "C" void WINAPI Sleep(DWORD dwMilliseconds);
