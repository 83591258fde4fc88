// The curve choices of the document settings, read from the printer
// driver's data file with the Win32 file calls: the interface module does
// not have the rendering module's file-access binding.
#include "ui/entry/curve_list.h"

#include "common/curve_file.h"
#include "ui/entry/module.h"
#include "ui/entry/printer_data.h"
#include "win_kernel.h"
#include "win_user.h"

#include <cstring>

namespace {

// Positions 0, 1 and 2 exist whatever the file holds.
constexpr DWORD kFixedChoices = 3;

WCHAR* CopyText(const WCHAR* text) {
    DWORD length = 0;
    while (text[length] != 0) {
        ++length;
    }
    auto* copy = static_cast<WCHAR*>(LocalAlloc(LPTR, (length + 1) * sizeof(WCHAR)));
    if (copy != nullptr) {
        std::memcpy(copy, text, length * sizeof(WCHAR));
    }
    return copy;
}

// The name of a built-in position: the file's own name for it when it has
// one, else the module's string.
WCHAR* FixedChoice(DWORD n, UINT fallback, const char* image, DWORD size) {
    WCHAR text[kCurveNameChars];
    if (n == 0 || !ReadCurveName(n, text, image, size)) {
        std::memset(text, 0, sizeof text);
        LoadStringW(ModuleInstance(), fallback, text, kCurveNameChars);
    }
    return CopyText(text);
}

// The file's image in a local block, or NULL (with *size 0) when it cannot
// be read.
char* ReadCurveImage(HANDLE printer, DWORD* size) {
    *size = 0;
    WCHAR* path = GetCurveFilePath(printer);
    if (path == nullptr) {
        return nullptr;
    }
    char* image = nullptr;
    DWORD fileSize = 0;
    if (path[0] != 0 && ReadCurveFileUi(path, nullptr, &fileSize) && fileSize != 0) {
        image = static_cast<char*>(LocalAlloc(LPTR, fileSize));
        DWORD read = fileSize;
        // A file that grew between the two calls was not read whole.
        if (image != nullptr &&
            (!ReadCurveFileUi(path, reinterpret_cast<BYTE*>(image), &read) || read != fileSize)) {
            LocalFree(image);
            image = nullptr;
        }
    }
    LocalFree(path);
    if (image != nullptr) {
        *size = fileSize;
    }
    return image;
}

} // namespace

WCHAR* GetCurveFilePath(HANDLE printer) {
    auto* path = static_cast<WCHAR*>(LocalAlloc(LPTR, kDataFilePathBytes));
    if (path == nullptr) {
        return nullptr;
    }
    DRIVER_INFO_2W* info = ReadDriverInfo(printer);
    if (info != nullptr && info->pDataFile != nullptr) {
        for (DWORD i = 0; i < kDataFilePathChars && info->pDataFile[i] != 0; ++i) {
            path[i] = info->pDataFile[i];
        }
    }
    LocalFree(info);
    return path;
}

BOOL ReadCurveFileUi(const WCHAR* path, BYTE* buffer, DWORD* size) {
    if (path == nullptr || size == nullptr) {
        return FALSE;
    }
    if (buffer != nullptr) {
        std::memset(buffer, 0, *size);
    }
    HANDLE file =
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return FALSE;
    }
    const DWORD fileSize = GetFileSize(file, nullptr);
    BOOL ok = FALSE;
    if (fileSize == INVALID_FILE_SIZE) {
        // Unreadable: nothing to report.
    } else if (buffer == nullptr || *size < fileSize) {
        *size = fileSize;
        ok = fileSize != 0;
    } else {
        DWORD read = 0;
        ok = ReadFile(file, buffer, fileSize, &read, nullptr) && read == fileSize;
        *size = fileSize;
    }
    CloseHandle(file);
    return ok;
}

BOOL ReadCurveName(DWORD n, WCHAR* text, const char* image, DWORD size) {
    if (text == nullptr) {
        return FALSE;
    }
    std::memset(text, 0, kCurveNameChars * sizeof(WCHAR));
    const char* name = nullptr;
    DWORD length = 0;
    if (!FindCurveName(n, image, size, &name, &length)) {
        return FALSE;
    }
    if (length == 0) {
        return TRUE;
    }
    // The ANSI code page gives one character per byte, so cutting the bytes
    // cuts a long name to the room of the text.
    const DWORD take = length < kCurveNameChars - 1 ? length : kCurveNameChars - 1;
    if (MultiByteToWideChar(CP_ACP, 0, name, static_cast<int>(take), text,
                            static_cast<int>(kCurveNameChars - 1)) <= 0) {
        std::memset(text, 0, kCurveNameChars * sizeof(WCHAR));
        return FALSE;
    }
    return TRUE;
}

WCHAR** BuildCurveNames(HANDLE printer, DWORD* count) {
    if (count == nullptr) {
        return nullptr;
    }
    *count = 0;
    DWORD size = 0;
    char* image = ReadCurveImage(printer, &size);
    const DWORD fileCurves = image != nullptr ? CountFileCurves(image, size) : 0;
    const DWORD total = kFixedChoices + fileCurves;
    auto* names = static_cast<WCHAR**>(LocalAlloc(LPTR, (total + 1) * sizeof(WCHAR*)));
    BOOL ok = names != nullptr;
    if (ok) {
        names[0] = FixedChoice(0, kStringCurveNone, image, size);
        names[1] = FixedChoice(1, kStringCurveGamma1, image, size);
        names[2] = FixedChoice(2, kStringCurveGamma2, image, size);
        ok = names[0] != nullptr && names[1] != nullptr && names[2] != nullptr;
    }
    for (DWORD i = 0; ok && i < fileCurves; ++i) {
        WCHAR text[kCurveNameChars];
        ReadCurveName(kFirstFileCurve + i, text, image, size);
        names[kFixedChoices + i] = CopyText(text);
        ok = names[kFixedChoices + i] != nullptr;
    }
    LocalFree(image);
    if (!ok) {
        // Entries after a failed one were never made; the array ends at the
        // first NULL only once it is whole.
        for (DWORD i = 0; names != nullptr && i < total; ++i) {
            LocalFree(names[i]);
        }
        LocalFree(names);
        return nullptr;
    }
    *count = total;
    return names;
}

void FreeCurveNames(WCHAR** names) {
    if (names == nullptr) {
        return;
    }
    for (WCHAR** entry = names; *entry != nullptr; ++entry) {
        LocalFree(*entry);
    }
    LocalFree(names);
}
