/*
 * Gives a test its own folder as the installation root and points the process-wide root and shared
 * store at it. The destructor undoes both and deletes the folder, so the root can belong to one
 * live instance at a time.
 */
#include "tests/support/root_fixture.h"

#include "platform/base/root.h"
#include "platform/spooler/install.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace zephra::test {

namespace fs = std::filesystem;

fs::path BuiltDrivers() {
    return fs::path(ZEPHRA_TEST_DRIVER_DIR);
}

TempRoot::TempRoot() {
    std::string pattern = (fs::temp_directory_path() / "zephra-test-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    path_ = made ? fs::path(made) : fs::temp_directory_path() / "zephra-test";
    spooler::Store::ResetShared();
    base::SetInstallRoot(path_);
}

TempRoot::~TempRoot() {
    spooler::Store::ResetShared();
    base::SetInstallRoot({});
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ec);
}

spooler::Store& TempRoot::Store() {
    return *spooler::Store::Shared();
}

void TempRoot::InstallPrinter(const std::string& name) {
    std::string error;
    // A second printer on the same root finds the driver already stored.
    if (!Store().GetDriver(spooler::kDriverName)) {
        ASSERT_TRUE(spooler::InstallDriver(Store(), BuiltDrivers(), {}, &error)) << error;
    }
    ASSERT_TRUE(spooler::AddPrinter(Store(), name, (path_ / (name + ".prn")).string(), &error))
        << error;
}

fs::path TempRoot::Host(const std::u16string& windowsPath) const {
    return base::MapWindowsPath(windowsPath).value_or(fs::path());
}

} // namespace zephra::test
