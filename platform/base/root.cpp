/*
 * Maps drive-letter paths to folders below an installation root and back again. Both directions
 * ask InstallRoot for the root on each call, so a changed root takes effect on the next mapping.
 * Going in, the path is first reduced to clean components as text, and only then matched against
 * the names on disk.
 */
#include "platform/base/root.h"

#include "platform/base/text.h"

#include <cstdlib>
#include <mutex>
#include <system_error>
#include <vector>

namespace zephra::base {

namespace fs = std::filesystem;

namespace {
// Guards g_root; InstallRoot hands out a copy, so callers hold no reference to it.
std::mutex g_mutex;
fs::path g_root;

// Folds only A to Z; other characters, including non-ASCII letters, must match byte for byte.
bool EqualsIgnoreCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') {
            x = static_cast<char>(x - 'A' + 'a');
        }
        if (y >= 'A' && y <= 'Z') {
            y = static_cast<char>(y - 'A' + 'a');
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

// The existing entry of dir whose name matches, or the name itself.
std::string ResolveComponent(const fs::path& dir, const std::string& name) {
    std::error_code ec;
    if (fs::exists(dir / name, ec)) {
        return name;
    }
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        std::string candidate = entry.path().filename().string();
        if (EqualsIgnoreCase(candidate, name)) {
            return candidate;
        }
    }
    // Nothing matches, or the folder cannot be listed: the name is kept as given, so a path to a
    // file yet to be created still maps.
    return name;
}
} // namespace

void SetInstallRoot(const fs::path& root) {
    std::lock_guard lock(g_mutex);
    g_root = root;
}

// An empty g_root counts as unset, so SetInstallRoot({}) brings back the environment's choice.
// Empty variables are passed over too.
fs::path InstallRoot() {
    std::lock_guard lock(g_mutex);
    if (!g_root.empty()) {
        return g_root;
    }
    if (const char* env = std::getenv("ZEPHRA_ROOT"); env && *env) {
        return fs::path(env);
    }
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/tmp") / ".local/share/zephra";
}

std::optional<fs::path> MapWindowsPath(std::u16string_view windowsPath) {
    if (windowsPath.size() < 3 || windowsPath[1] != u':' ||
        (windowsPath[2] != u'\\' && windowsPath[2] != u'/')) {
        return std::nullopt;
    }
    char16_t drive = windowsPath[0];
    if (drive >= u'A' && drive <= u'Z') {
        drive = static_cast<char16_t>(drive - u'A' + u'a');
    }
    if (drive < u'a' || drive > u'z') {
        return std::nullopt;
    }
    fs::path result = InstallRoot() / (std::string("drive_") + static_cast<char>(drive));
    std::vector<std::string> parts;
    std::u16string_view rest = windowsPath.substr(3);
    size_t start = 0;
    // The last part ends at rest.size(), which puts start one past it and ends the loop. For "C:\"
    // the only part is empty, and the result is the drive folder itself.
    while (start <= rest.size()) {
        size_t end = rest.find_first_of(u"\\/", start);
        if (end == std::u16string_view::npos) {
            end = rest.size();
        }
        const std::u16string_view part = rest.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == u".") {
            continue;
        }
        // Resolved on the list before the disk is consulted: "C:\a\..\b" leaves just "b", while
        // "C:\.." has nothing to pop and is refused.
        if (part == u"..") {
            if (parts.empty()) {
                return std::nullopt;
            }
            parts.pop_back();
            continue;
        }
        for (char16_t c : part) {
            if (c < 0x20 || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' ||
                c == u'>' || c == u'|') {
                return std::nullopt;
            }
        }
        parts.push_back(ToUtf8(part));
    }
    // Each component is looked up inside the folder already resolved, so the spelling found on
    // disk for one level is used to search the next.
    for (const std::string& part : parts) {
        result /= ResolveComponent(result, part);
    }
    return result;
}

std::u16string ToWindowsPath(const fs::path& hostPath) {
    const fs::path root = InstallRoot();
    std::error_code ec;
    // Both sides are made canonical, so links and dots do not hide that the file lies under a
    // drive folder. The file itself need not exist.
    const fs::path absolute = fs::weakly_canonical(hostPath, ec);
    for (char d = 'a'; d <= 'z'; ++d) {
        const fs::path driveDir = fs::weakly_canonical(root / (std::string("drive_") + d), ec);
        const fs::path rel = absolute.lexically_relative(driveDir);
        if (rel.empty() || *rel.begin() == "..") {
            continue;
        }
        std::u16string out;
        out += static_cast<char16_t>(d - 'a' + 'A');
        out += u":";
        for (const auto& part : rel) {
            if (part == ".") {
                continue;
            }
            out += u"\\";
            out += ToUtf16(part.string());
        }
        // Only "C:" so far means the path is the drive folder itself, whose root needs the
        // backslash.
        if (out.size() == 2) {
            out += u"\\";
        }
        return out;
    }
    return {};
}

} // namespace zephra::base
