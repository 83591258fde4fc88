// Plain files named by Windows paths, mapped onto the installation root.
// Handles are registered records; CloseHandle or a read on anything else
// fails with ERROR_INVALID_HANDLE.
#include "platform/base/root.h"
#include "platform/base/text.h"
#include "win_error.h"
#include "win_kernel.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace {

// Two separate handle families sit over POSIX descriptors. CreateFileW hands out the address of a
// FileObject, which ReadFile, WriteFile and GetFileSize look up again through Find, and which
// CloseHandle unregisters, closes and frees. OpenFile hands out small numbers that _lread, _llseek
// and _lclose turn into descriptors through the OldFiles table. Each family has its own table and
// mutex. The descriptor keeps the file position, so consecutive reads and writes carry on from
// where the last one ended.
struct FileObject {
    int fd;
};

std::mutex g_mutex;
// Built on first use, so a call made during another file's static initialisation still finds a
// constructed set. Callers hold g_mutex around each access.
std::unordered_set<FileObject*>& Files() {
    static std::unordered_set<FileObject*> files;
    return files;
}

// The handle value is only compared with registered addresses, not dereferenced before a match, so
// a null or made-up handle yields nullptr instead of a bad access.
FileObject* Find(HANDLE handle) {
    std::lock_guard lock(g_mutex);
    auto* f = static_cast<FileObject*>(handle);
    return Files().count(f) ? f : nullptr;
}

DWORD ErrorOf(int err) {
    switch (err) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    default:
        return ERROR_OPEN_FAILED;
    }
}

} // namespace

extern "C" HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD,
                                     LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition, DWORD,
                                     HANDLE) {
    if (lpFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const auto path = zephra::base::MapWindowsPath(zephra::base::WideView(lpFileName));
    if (!path) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    const bool read = (dwDesiredAccess & GENERIC_READ) != 0;
    const bool write = (dwDesiredAccess & GENERIC_WRITE) != 0;
    // The POSIX access modes are not bits to be combined, hence the explicit choice. With neither
    // generic right requested the file is opened read-only.
    int flags = (read && write) ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    switch (dwCreationDisposition) {
    case CREATE_NEW:
        flags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        flags |= O_CREAT | O_TRUNC;
        break;
    case OPEN_EXISTING:
        break;
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case TRUNCATE_EXISTING:
        flags |= O_TRUNC;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const int fd = ::open(path->c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) {
        SetLastError(ErrorOf(errno));
        return INVALID_HANDLE_VALUE;
    }
    struct stat st;
    // open succeeds on a directory when only reading is asked for, so the type is checked on the
    // descriptor before a handle is registered.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    auto* f = new FileObject{fd};
    std::lock_guard lock(g_mutex);
    Files().insert(f);
    SetLastError(ERROR_SUCCESS);
    return f;
}

extern "C" BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                                LPDWORD lpNumberOfBytesRead, LPVOID) {
    FileObject* f = Find(hFile);
    if (lpNumberOfBytesRead) {
        *lpNumberOfBytesRead = 0;
    }
    if (f == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (lpBuffer == nullptr && nNumberOfBytesToRead != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD done = 0;
    // One read may return less than asked, so the loop goes on until the count is met or the file
    // ends: with 60 bytes left and 100 wanted, it gets 60, then 0, and succeeds with 60. At the
    // end of the file the call returns TRUE with a count of 0.
    while (done < nNumberOfBytesToRead) {
        const ssize_t n =
            ::read(f->fd, static_cast<char*>(lpBuffer) + done, nNumberOfBytesToRead - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            SetLastError(ERROR_READ_FAULT);
            return FALSE;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<DWORD>(n);
    }
    if (lpNumberOfBytesRead) {
        *lpNumberOfBytesRead = done;
    }
    return TRUE;
}

extern "C" BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                                 LPDWORD lpNumberOfBytesWritten, LPVOID) {
    FileObject* f = Find(hFile);
    if (lpNumberOfBytesWritten) {
        *lpNumberOfBytesWritten = 0;
    }
    if (f == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (lpBuffer == nullptr && nNumberOfBytesToWrite != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD done = 0;
    while (done < nNumberOfBytesToWrite) {
        const ssize_t n =
            ::write(f->fd, static_cast<const char*>(lpBuffer) + done, nNumberOfBytesToWrite - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // Unlike ReadFile, which leaves the count at 0 on a fault, a failed write reports the
            // bytes that earlier passes got out.
            if (lpNumberOfBytesWritten) {
                *lpNumberOfBytesWritten = done;
            }
            SetLastError(ERROR_WRITE_FAULT);
            return FALSE;
        }
        done += static_cast<DWORD>(n);
    }
    if (lpNumberOfBytesWritten) {
        *lpNumberOfBytesWritten = done;
    }
    return TRUE;
}

extern "C" DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
    FileObject* f = Find(hFile);
    struct stat st;
    if (f == nullptr || ::fstat(f->fd, &st) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    const auto size = static_cast<uint64_t>(st.st_size);
    if (lpFileSizeHigh) {
        *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
    }
    // INVALID_FILE_SIZE can also be the true low half of a large size, so the error is cleared to
    // let callers tell the two apart. A 5 GiB file, 5,368,709,120 bytes, gives high 1 and low
    // 1,073,741,824.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size & 0xFFFFFFFFu);
}

extern "C" BOOL WINAPI CloseHandle(HANDLE hObject) {
    FileObject* f;
    {
        std::lock_guard lock(g_mutex);
        f = static_cast<FileObject*>(hObject);
        // Unregistering under the lock decides who owns the record: erase returns 0 when the
        // handle is no longer registered, so only the caller that removed it goes on to close and
        // free.
        if (!Files().erase(f)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    ::close(f->fd);
    delete f;
    return TRUE;
}

// ---------------------------------------------------------------- the older file calls

namespace {

std::mutex g_oldMutex;
std::unordered_map<HFILE, int>& OldFiles() {
    static std::unordered_map<HFILE, int> files;
    return files;
}
// Changed under g_oldMutex. It counts up and a number is not handed out again after _lclose;
// starting at 3 keeps real handles apart from the 1 that OpenFile returns for OF_EXIST.
HFILE g_nextOld = 3;

int OldFd(HFILE h) {
    std::lock_guard lock(g_oldMutex);
    auto it = OldFiles().find(h);
    return it == OldFiles().end() ? -1 : it->second;
}

} // namespace

extern "C" HFILE WINAPI OpenFile(LPCSTR lpFileName, LPOFSTRUCT lpReOpenBuff, UINT uStyle) {
    auto fail = [&](DWORD err) {
        if (lpReOpenBuff) {
            lpReOpenBuff->nErrCode = static_cast<WORD>(err);
        }
        SetLastError(err);
        return HFILE_ERROR;
    };
    // The low two bits of uStyle hold the access mode, and only reading is accepted here; flags
    // such as OF_EXIST lie above them.
    if (lpFileName == nullptr || (uStyle & 3) != OF_READ) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    std::u16string wide;
    for (const char* p = lpFileName; *p; ++p) {
        wide.push_back(zephra::base::AnsiToWide(static_cast<uint8_t>(*p)));
    }
    const auto path = zephra::base::MapWindowsPath(wide);
    if (!path) {
        return fail(ERROR_PATH_NOT_FOUND);
    }
    const int fd = open(path->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return fail(ErrorOf(errno));
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return fail(ERROR_ACCESS_DENIED);
    }
    if (lpReOpenBuff) {
        *lpReOpenBuff = OFSTRUCT{};
        lpReOpenBuff->cBytes = sizeof(OFSTRUCT);
        lpReOpenBuff->fFixedDisk = 1;
        // The structure was zeroed just above and at most OFS_MAXPATHNAME - 1 characters are
        // copied, so a long name is cut short but still ends in a null.
        std::strncpy(lpReOpenBuff->szPathName, lpFileName, OFS_MAXPATHNAME - 1);
    }
    // An existence test opens the file only to prove it can be read, so nothing enters the table
    // and the caller has nothing to close.
    if (uStyle & OF_EXIST) {
        close(fd);
        return 1;
    }
    std::lock_guard lock(g_oldMutex);
    const HFILE h = g_nextOld++;
    OldFiles()[h] = fd;
    return h;
}

extern "C" UINT WINAPI _lread(HFILE hFile, LPVOID lpBuffer, UINT uBytes) {
    const int fd = OldFd(hFile);
    if (fd < 0 || (lpBuffer == nullptr && uBytes > 0)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<UINT>(HFILE_ERROR);
    }
    UINT got = 0;
    while (got < uBytes) {
        const ssize_t n = read(fd, static_cast<char*>(lpBuffer) + got, uBytes - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            SetLastError(ERROR_READ_FAULT);
            return static_cast<UINT>(HFILE_ERROR);
        }
        if (n == 0) {
            break;
        }
        got += static_cast<UINT>(n);
    }
    return got;
}

extern "C" LONG WINAPI _llseek(HFILE hFile, LONG lOffset, int iOrigin) {
    const int fd = OldFd(hFile);
    const int whence = iOrigin == FILE_BEGIN     ? SEEK_SET
                       : iOrigin == FILE_CURRENT ? SEEK_CUR
                       : iOrigin == FILE_END     ? SEEK_END
                                                 : -1;
    if (fd < 0 || whence < 0) {
        SetLastError(fd < 0 ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return HFILE_ERROR;
    }
    const off_t at = lseek(fd, lOffset, whence);
    // A LONG ends at 2,147,483,647, so a larger position cannot be returned and counts as failure,
    // as does a seek before the start.
    if (at < 0 || at > 0x7FFFFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return HFILE_ERROR;
    }
    return static_cast<LONG>(at);
}

extern "C" HFILE WINAPI _lclose(HFILE hFile) {
    int fd;
    {
        std::lock_guard lock(g_oldMutex);
        auto it = OldFiles().find(hFile);
        if (it == OldFiles().end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return HFILE_ERROR;
        }
        fd = it->second;
        OldFiles().erase(it);
    }
    close(fd);
    return 0;
}
