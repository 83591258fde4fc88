// Conversions between wide strings and the ANSI code page (Windows-1252) or
// UTF-8, with the platform's counting rules: -1 takes the terminator along,
// a destination size of 0 asks for the size, a destination too small fails
// with ERROR_INSUFFICIENT_BUFFER and writes nothing.
#include "platform/base/text.h"
#include "win_error.h"
#include "win_kernel.h"

#include <cstring>
#include <string>

namespace {

// Both directions follow one path: check the arguments, settle the source length, convert into a
// local string, then compare its length with the destination. Because the result is complete
// before the caller's buffer is touched, a size query returns exactly the count that the same call
// with a buffer would write. Failures go through Fail, which sets the error and yields the 0
// result.
bool IsAnsi(UINT codePage) {
    return codePage == CP_ACP || codePage == 1252;
}

int Fail(DWORD error) {
    SetLastError(error);
    return 0;
}

} // namespace

extern "C" int WINAPI MultiByteToWideChar(UINT CodePage, DWORD, LPCSTR lpMultiByteStr,
                                          int cbMultiByte, LPWSTR lpWideCharStr, int cchWideChar) {
    if (lpMultiByteStr == nullptr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (lpWideCharStr == nullptr && cchWideChar != 0)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    // A length of -1 means a terminated string, so "abc" counts 3 + 1 = 4; an explicit 3 converts
    // only the letters and the result carries no terminator.
    const size_t count =
        cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
    std::u16string wide;
    if (IsAnsi(CodePage)) {
        wide.resize(count);
        for (size_t i = 0; i < count; ++i) {
            wide[i] = zephra::base::AnsiToWide(static_cast<uint8_t>(lpMultiByteStr[i]));
        }
    } else if (CodePage == CP_UTF8) {
        // The unit count comes from the converted string, since UTF-8 bytes and UTF-16 units
        // differ: the two bytes C3 A9 become one unit.
        wide = zephra::base::ToUtf16(std::string_view(lpMultiByteStr, count));
    } else {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if (cchWideChar == 0) {
        return static_cast<int>(wide.size());
    }
    if (wide.size() > static_cast<size_t>(cchWideChar)) {
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(lpWideCharStr, wide.data(), wide.size() * sizeof(WCHAR));
    return static_cast<int>(wide.size());
}

extern "C" int WINAPI WideCharToMultiByte(UINT CodePage, DWORD, LPCWSTR lpWideCharStr,
                                          int cchWideChar, LPSTR lpMultiByteStr, int cbMultiByte,
                                          LPCSTR lpDefaultChar, BOOL* lpUsedDefaultChar) {
    if (lpWideCharStr == nullptr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (lpMultiByteStr == nullptr && cbMultiByte != 0)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    const size_t count = cchWideChar == -1 ? zephra::base::WideLength(lpWideCharStr) + 1
                                           : static_cast<size_t>(cchWideChar);
    std::string narrow;
    bool usedDefault = false;
    if (IsAnsi(CodePage)) {
        const char fallback = lpDefaultChar ? *lpDefaultChar : '?';
        narrow.resize(count);
        for (size_t i = 0; i < count; ++i) {
            bool lossy = false;
            const uint8_t c = zephra::base::WideToAnsi(lpWideCharStr[i], &lossy);
            // Loss is judged per character: one that fails to map takes the first byte of the
            // caller's default, or '?' without one, and a single such character sets usedDefault
            // for the whole call.
            narrow[i] = lossy ? fallback : static_cast<char>(c);
            usedDefault = usedDefault || lossy;
        }
    } else if (CodePage == CP_UTF8) {
        // UTF-8 holds every character; the platform refuses a default for it.
        if (lpDefaultChar != nullptr || lpUsedDefaultChar != nullptr) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
        narrow = zephra::base::ToUtf8(std::u16string_view(lpWideCharStr, count));
    } else {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    // Reported before the size is looked at, so a size query also tells the caller whether
    // characters would be lost. In the UTF-8 branch this pointer is already known to be null.
    if (lpUsedDefaultChar) {
        *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
    }
    if (cbMultiByte == 0) {
        return static_cast<int>(narrow.size());
    }
    if (narrow.size() > static_cast<size_t>(cbMultiByte)) {
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(lpMultiByteStr, narrow.data(), narrow.size());
    return static_cast<int>(narrow.size());
}
