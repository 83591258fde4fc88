// The file-access module the rendering module loads from its own folder.
// It opens files named by Windows paths through the installation root's
// mapping and reads or writes them whole; results are 0 for success. Its
// file handle is a small record of its own, checked on every call.
#include "platform/base/root.h"
#include "platform/base/text.h"
#include "win_error.h"
#include "zpfile_api.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Open and create share one path that maps the name, opens a descriptor, vets it and wraps it in a
// heap record returned as the handle. Reads and writes recover the record from the handle and loop
// until the full count is moved. The caller owns the handle until CloseFile frees it.
constexpr uint32_t kFileMagic = 0x5A46494C; // "ZFIL"

struct File {
    uint32_t Magic;
    int Fd;
};

File* FromHandle(HANDLE h) {
    auto* f = static_cast<File*>(h);
    return (f && f->Magic == kFileMagic) ? f : nullptr;
}

// Must run straight after the failed open, before another call can change errno.
DWORD ErrnoResult() {
    switch (errno) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
        return ERROR_ACCESS_DENIED;
    default:
        return ERROR_OPEN_FAILED;
    }
}

DWORD OpenWith(const WCHAR* path, int flags, HANDLE* file, DWORD* size) {
    if (path == nullptr || file == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    *file = nullptr;
    const auto host = zephra::base::MapWindowsPath(zephra::base::WideView(path));
    if (!host) {
        return ERROR_PATH_NOT_FOUND;
    }
    const int fd = ::open(host->c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) {
        return ErrnoResult();
    }
    struct stat st {};
    // Only regular files of at most 2147483647 bytes pass, so the size fits a DWORD.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 0x7FFFFFFF) {
        ::close(fd);
        return ERROR_OPEN_FAILED;
    }
    if (size) {
        *size = static_cast<DWORD>(st.st_size);
    }
    *file = new File{kFileMagic, fd};
    return ERROR_SUCCESS;
}

} // namespace

ZEPHRA_EXPORT DWORD OpenFile(const WCHAR* path, HANDLE* file, DWORD* size) {
    return OpenWith(path, O_RDONLY, file, size);
}

// An existing file is emptied at once; read-write access lets the same handle read back what it
// wrote.
ZEPHRA_EXPORT DWORD CreateFile(const WCHAR* path, HANDLE* file) {
    return OpenWith(path, O_RDWR | O_CREAT | O_TRUNC, file, nullptr);
}

// Reads the file's first count bytes, from its start, whole or not at all.
ZEPHRA_EXPORT DWORD ReadFile(HANDLE handle, PVOID buffer, DWORD count, DWORD* read) {
    File* f = FromHandle(handle);
    if (read) {
        *read = 0;
    }
    if (f == nullptr || (buffer == nullptr && count != 0)) {
        return ERROR_INVALID_PARAMETER;
    }
    DWORD done = 0;
    while (done < count) {
        // Reading at an explicit offset leaves the descriptor's position alone. With count 10 and
        // a first read of 6, the next asks for 4 at offset 6.
        const ssize_t n = ::pread(f->Fd, static_cast<char*>(buffer) + done, count - done, done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the file ended before count bytes; the buffer may be partly filled, yet *read
        // stays 0.
        if (n <= 0) {
            return ERROR_READ_FAULT;
        }
        done += static_cast<DWORD>(n);
    }
    if (read) {
        *read = done;
    }
    return ERROR_SUCCESS;
}

ZEPHRA_EXPORT DWORD WriteFile(HANDLE handle, const void* buffer, DWORD count, DWORD* written) {
    File* f = FromHandle(handle);
    if (written) {
        *written = 0;
    }
    if (f == nullptr || (buffer == nullptr && count != 0)) {
        return ERROR_INVALID_PARAMETER;
    }
    DWORD done = 0;
    while (done < count) {
        // Unlike ReadFile, this advances the descriptor's position, so successive calls write one
        // after another.
        const ssize_t n = ::write(f->Fd, static_cast<const char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // Bytes from earlier rounds stay in the file although *written reports 0.
            return ERROR_WRITE_FAULT;
        }
        done += static_cast<DWORD>(n);
    }
    if (written) {
        *written = done;
    }
    return ERROR_SUCCESS;
}

ZEPHRA_EXPORT DWORD CloseFile(HANDLE handle) {
    File* f = FromHandle(handle);
    if (f == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    ::close(f->Fd);
    f->Magic = 0;
    delete f;
    return ERROR_SUCCESS;
}
