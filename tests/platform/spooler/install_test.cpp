// Installing the driver: a failed copy says why, and copies running at the
// same time in one root each use a name of their own and leave nothing
// behind.
#include "platform/base/root.h"
#include "platform/spooler/install.h"
#include "tests/support/root_fixture.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace zephra::test {
namespace {

namespace fs = std::filesystem;

// Drivers are installed into a temporary root, once from a source that cannot be copied and once
// from six threads together. The first case looks at the error text; the second waits for every
// thread and then inspects the driver folder for leftovers and short files.
TEST(InstallTest, AFailedCopySaysTheRealReason) {
    TempRoot root;
    const fs::path folder = root.Path() / "not-a-data-file";
    fs::create_directories(folder);
    std::string error;
    EXPECT_FALSE(spooler::InstallDriver(root.Store(), BuiltDrivers(), folder, &error));
    EXPECT_NE(error.find(folder.string()), std::string::npos) << error;
    // "Success" is the text of an error code of zero, so finding it would mean the real cause was
    // lost.
    EXPECT_EQ(error.find("Success"), std::string::npos) << error;
}

TEST(InstallTest, ConcurrentInstallsLeaveWholeFilesAndNoTemporaries) {
    TempRoot root;
    std::vector<std::thread> threads;
    // Sized before any thread starts and never resized, so each thread can write its own slot
    // without a lock.
    std::vector<std::string> errors(6);
    for (size_t i = 0; i < errors.size(); ++i) {
        // i is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([&, i] {
            std::string error;
            if (!spooler::InstallDriver(root.Store(), BuiltDrivers(), {}, &error)) {
                // An empty slot means success, so a failure without text still needs a word.
                errors[i] = error.empty() ? "failed" : error;
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (const auto& e : errors) {
        EXPECT_EQ(e, "");
    }
    const auto folder = base::MapWindowsPath(base::kDriverVersionDirectory);
    ASSERT_TRUE(folder);
    for (const auto& e : fs::directory_iterator(*folder)) {
        const std::string name = e.path().filename().string();
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
        const fs::path built = BuiltDrivers() / name;
        // Only files that also exist among the built drivers have a size to compare with.
        if (fs::exists(built)) {
            EXPECT_EQ(fs::file_size(e.path()), fs::file_size(built)) << name;
        }
    }
}

} // namespace
} // namespace zephra::test
