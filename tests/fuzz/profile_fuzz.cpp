// Profile files of the fuzzer's bytes read through the platform's profile
// calls: one value, a whole section's keys, the section names, and a
// value into a buffer too small for it.
#include "platform/base/root.h"
#include "win_kernel.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// One root for the process; the profile is rewritten for every input.
const std::filesystem::path& ProfilePath() {
    static const std::filesystem::path path = [] {
        const auto root = std::filesystem::temp_directory_path() /
                          ("zephra-fuzz-profile-" + std::to_string(::getpid()));
        zephra::base::SetInstallRoot(root);
        const auto host = zephra::base::MapWindowsPath(u"C:\\Windows\\fuzz.ini");
        std::filesystem::create_directories(host->parent_path());
        return *host;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& path = ProfilePath();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    WCHAR out[512];
    const WCHAR* file = u"fuzz.ini";
    GetPrivateProfileStringW(u"Curve3", u"Name", u"none", out, 512, file);
    GetPrivateProfileStringW(u"Curve3", nullptr, u"", out, 512, file);
    GetPrivateProfileStringW(nullptr, nullptr, u"", out, 512, file);
    GetPrivateProfileStringW(u"a", u"b", u"default", out, 3, file);
    return 0;
}
