// Binding and release of the file-access module beside the driver.
#include "platform/base/root.h"
#include "tests/render/core/entry/pdev_fixture.h"
#include "win_error.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using zephra::test::AsDevmode;
using zephra::test::DefaultDevmode;
using zephra::test::PdevTest;

// Binds the file-access module to an enabled device record, then checks calls made through the
// record's function pointers and the state that a failed bind leaves. A record has to exist first,
// because BindFileModule keeps the module handle and the functions in it. The failure tests remove
// or replace the module in the driver directory, or make an allocation fail, before they bind.
class FileModule : public PdevTest {
  protected:
    fs::path DriverDir() {
        return *zephra::base::MapWindowsPath(zephra::base::kDriverVersionDirectory);
    }
};

TEST_F(FileModule, BindsTheRealModuleAndReadsAFile) {
    auto bytes = DefaultDevmode();
    CardPdev* pdev = Enable(AsDevmode(bytes));
    ASSERT_NE(pdev, nullptr);
    ASSERT_TRUE(BindFileModule(pdev));
    ASSERT_NE(pdev->FileModule, nullptr);
    ASSERT_NE(pdev->OpenFile, nullptr);
    ASSERT_NE(pdev->CreateFile, nullptr);

    HANDLE file = nullptr;
    DWORD size = 0;
    // The module's functions return 0 for success, the reverse of a BOOL.
    ASSERT_EQ(pdev->OpenFile(pdev->DataFileName, &file, &size), 0u);
    EXPECT_GT(size, 0u);
    std::vector<char> buffer(size);
    DWORD read = 0;
    EXPECT_EQ(pdev->ReadFile(file, buffer.data(), size, &read), 0u);
    EXPECT_EQ(read, size);
    EXPECT_NE(std::string(buffer.begin(), buffer.end()).find("[Config]"), std::string::npos);
    pdev->CloseFile(file);
    const WCHAR missing[] = u"C:\\Windows\\nothing-here.ini";
    EXPECT_NE(pdev->OpenFile(missing, &file, &size), 0u);

    // A second document binds again without loading twice.
    ASSERT_TRUE(BindFileModule(pdev));
    EXPECT_EQ(zephra::engine::LoadedImageCount(), 1u);

    // Released while the record is still alive, so that the cleared fields can be read; Disable
    // would free them with the record.
    ReleaseFileModule(pdev);
    EXPECT_EQ(pdev->FileModule, nullptr);
    EXPECT_EQ(pdev->OpenFile, nullptr);
    EXPECT_EQ(pdev->ReadFile, nullptr);
    EXPECT_EQ(pdev->CloseFile, nullptr);
    EXPECT_EQ(pdev->WriteFile, nullptr);
    EXPECT_EQ(pdev->CreateFile, nullptr);
    EXPECT_EQ(zephra::engine::LoadedImageCount(), 0u);
    Disable(pdev);
}

TEST_F(FileModule, MissingModuleFailsWithOpenFailed) {
    fs::remove(DriverDir() / "zpfile.dll");
    auto bytes = DefaultDevmode();
    CardPdev* pdev = Enable(AsDevmode(bytes));
    ASSERT_NE(pdev, nullptr);
    EngSetLastError(0);
    EXPECT_FALSE(BindFileModule(pdev));
    EXPECT_EQ(EngGetLastError(), 110u);
    EXPECT_EQ(pdev->FileModule, nullptr);
    Disable(pdev);
}

TEST_F(FileModule, ModuleLackingANameFailsAndIsUnloaded) {
    fs::copy_file(fs::path(ZEPHRA_TEST_MODULE_DIR) / "zpfile_incomplete.dll",
                  DriverDir() / "zpfile.dll", fs::copy_options::overwrite_existing);
    auto bytes = DefaultDevmode();
    CardPdev* pdev = Enable(AsDevmode(bytes));
    ASSERT_NE(pdev, nullptr);
    EngSetLastError(0);
    EXPECT_FALSE(BindFileModule(pdev));
    EXPECT_EQ(EngGetLastError(), 110u);
    EXPECT_EQ(pdev->FileModule, nullptr);
    EXPECT_EQ(pdev->OpenFile, nullptr);
    EXPECT_EQ(zephra::engine::LoadedImageCount(), 0u);
    Disable(pdev);
}

TEST_F(FileModule, NoMemoryForThePathFailsWithNotEnoughMemory) {
    auto bytes = DefaultDevmode();
    CardPdev* pdev = Enable(AsDevmode(bytes));
    ASSERT_NE(pdev, nullptr);
    // Set after Enable has made its own allocations, so the first one inside BindFileModule fails.
    zephra::engine::FailNthAllocation(1);
    EngSetLastError(0);
    EXPECT_FALSE(BindFileModule(pdev));
    zephra::engine::FailNthAllocation(0);
    EXPECT_EQ(EngGetLastError(), 8u);
    EXPECT_EQ(pdev->FileModule, nullptr);
    Disable(pdev);
}

} // namespace
