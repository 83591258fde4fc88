// The installation root and the mapping of the Windows paths that module
// code builds onto it. Drive C: is the folder "drive_c" under the root; the
// spooler's store lives next to it. Paths are looked up case-insensitively,
// as the platform's file system would, and never leave the drive's folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zephra::base {

// The root every later call uses: the one set here, else $ZEPHRA_ROOT, else
// ~/.local/share/zephra.
void SetInstallRoot(const std::filesystem::path& root);
std::filesystem::path InstallRoot();

// "C:\Windows\x.dll" -> <root>/drive_c/Windows/x.dll. Fails for relative
// paths, UNC names and anything that would climb out of the drive.
std::optional<std::filesystem::path> MapWindowsPath(std::u16string_view windowsPath);

// The Windows path of a file below the root's drive folder; empty when the
// file lies elsewhere.
std::u16string ToWindowsPath(const std::filesystem::path& hostPath);

// Folders the spooler reports.
inline constexpr std::u16string_view kDriverDirectory =
    u"C:\\Windows\\System32\\spool\\drivers\\x64";
inline constexpr std::u16string_view kDriverVersionDirectory =
    u"C:\\Windows\\System32\\spool\\drivers\\x64\\3";

} // namespace zephra::base
