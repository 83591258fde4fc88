// Reading initialisation files ("[Section]" lines and "key=value" lines) as
// the platform does: section and key names match without regard to case,
// names and values are trimmed, a value in matching quotes loses them, and
// anything missing gives the caller's default. The file is named by a
// Windows path; a bare file name is looked for in the Windows directory.
// Text is Windows-1252 unless the file begins with a UTF-8 or UTF-16 mark.
#include "platform/base/root.h"
#include "platform/base/text.h"
#include "win_error.h"
#include "win_kernel.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

std::u16string Decode(const std::string& bytes) {
    if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF &&
        static_cast<uint8_t>(bytes[1]) == 0xFE) {
        std::u16string out;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            out += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                         (static_cast<uint8_t>(bytes[i + 1]) << 8));
        }
        return out;
    }
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        return zephra::base::ToUtf16(std::string_view(bytes).substr(3));
    }
    std::u16string out(bytes.size(), u'\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        out[i] = zephra::base::AnsiToWide(static_cast<uint8_t>(bytes[i]));
    }
    return out;
}

std::u16string Trim(std::u16string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == u' ' || s[a] == u'\t' || s[a] == u'\r')) {
        ++a;
    }
    while (b > a && (s[b - 1] == u' ' || s[b - 1] == u'\t' || s[b - 1] == u'\r')) {
        --b;
    }
    return std::u16string(s.substr(a, b - a));
}

char16_t Fold(char16_t c) {
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool SameName(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (Fold(a[i]) != Fold(b[i])) {
            return false;
        }
    }
    return true;
}

struct Entry {
    std::u16string Section;
    std::u16string Key; // empty for a section line
    std::u16string Value;
};

std::optional<std::vector<Entry>> ReadProfile(LPCWSTR fileName) {
    std::u16string path(zephra::base::WideView(fileName));
    if (path.find_first_of(u"\\/") == std::u16string::npos) {
        path = u"C:\\Windows\\" + path;
    }
    const auto host = zephra::base::MapWindowsPath(path);
    if (!host) {
        return std::nullopt;
    }
    // Only a regular file is a profile; reading is done without streams so
    // that nothing can throw into the module that called.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*host, ec)) {
        return std::nullopt;
    }
    std::FILE* in = std::fopen(host->c_str(), "rb");
    if (in == nullptr) {
        return std::nullopt;
    }
    std::string bytes;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
        bytes.append(chunk, n);
    }
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) {
        return std::nullopt;
    }
    const std::u16string text = Decode(bytes);
    std::vector<Entry> entries;
    std::u16string section;
    bool inSection = false;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos) {
            end = text.size();
        }
        const std::u16string line = Trim(std::u16string_view(text).substr(start, end - start));
        start = end + 1;
        if (line.empty()) {
            continue;
        }
        if (line[0] == u'[') {
            const size_t close = line.find(u']');
            section = Trim(std::u16string_view(line).substr(
                1, close == std::u16string::npos ? std::u16string::npos : close - 1));
            inSection = true;
            entries.push_back({section, {}, {}});
            continue;
        }
        if (!inSection) {
            continue;
        }
        const size_t eq = line.find(u'=');
        Entry e{section, Trim(std::u16string_view(line).substr(0, eq)), {}};
        if (eq != std::u16string::npos) {
            e.Value = Trim(std::u16string_view(line).substr(eq + 1));
            if (e.Value.size() >= 2 && (e.Value.front() == u'"' || e.Value.front() == u'\'') &&
                e.Value.back() == e.Value.front()) {
                e.Value = e.Value.substr(1, e.Value.size() - 2);
            }
        }
        if (!e.Key.empty()) {
            entries.push_back(std::move(e));
        }
    }
    return entries;
}

// Copies text, cut to the room, and terminates it.
DWORD CopyOut(const std::u16string& text, LPWSTR out, DWORD size) {
    const DWORD n = static_cast<DWORD>(text.size() < size - 1 ? text.size() : size - 1);
    for (DWORD i = 0; i < n; ++i) {
        out[i] = text[i];
    }
    out[n] = 0;
    return n;
}

// A list of names, each terminated, the list ended by a second terminator;
// when it does not fit it is cut and the result is size - 2.
DWORD CopyList(const std::vector<std::u16string>& names, LPWSTR out, DWORD size) {
    std::u16string all;
    for (const auto& name : names) {
        all += name;
        all += u'\0';
    }
    all += u'\0';
    if (all.size() <= size) {
        std::copy(all.begin(), all.end(), out);
        return static_cast<DWORD>(all.size() - 1);
    }
    if (size < 2) {
        out[0] = 0;
        return 0;
    }
    std::copy(all.begin(), all.begin() + (size - 2), out);
    out[size - 2] = 0;
    out[size - 1] = 0;
    return size - 2;
}

} // namespace

extern "C" DWORD WINAPI GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName,
                                                 LPCWSTR lpDefault, LPWSTR lpReturnedString,
                                                 DWORD nSize, LPCWSTR lpFileName) {
    if (lpReturnedString == nullptr || nSize == 0) {
        return 0;
    }
    // The platform drops trailing blanks of the default.
    std::u16string fallback = lpDefault ? std::u16string(zephra::base::WideView(lpDefault)) : u"";
    while (!fallback.empty() && fallback.back() == u' ') {
        fallback.pop_back();
    }
    const auto entries = lpFileName ? ReadProfile(lpFileName) : std::nullopt;
    if (!entries) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return (lpAppName && lpKeyName) ? CopyOut(fallback, lpReturnedString, nSize)
                                        : CopyList({}, lpReturnedString, nSize);
    }
    if (lpAppName == nullptr) {
        std::vector<std::u16string> sections;
        for (const Entry& e : *entries) {
            if (e.Key.empty()) {
                sections.push_back(e.Section);
            }
        }
        return CopyList(sections, lpReturnedString, nSize);
    }
    const std::u16string_view app = zephra::base::WideView(lpAppName);
    if (lpKeyName == nullptr) {
        std::vector<std::u16string> keys;
        for (const Entry& e : *entries) {
            if (!e.Key.empty() && SameName(e.Section, app)) {
                keys.push_back(e.Key);
            }
        }
        return CopyList(keys, lpReturnedString, nSize);
    }
    const std::u16string_view key = zephra::base::WideView(lpKeyName);
    for (const Entry& e : *entries) {
        if (!e.Key.empty() && SameName(e.Section, app) && SameName(e.Key, key)) {
            SetLastError(ERROR_SUCCESS);
            return CopyOut(e.Value, lpReturnedString, nSize);
        }
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return CopyOut(fallback, lpReturnedString, nSize);
}
