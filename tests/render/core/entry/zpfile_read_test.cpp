// The file-access module's read contract as the curve reader relies on it:
// success only when the buffer holds the file's first count bytes.
#include "tests/render/core/entry/pdev_fixture.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using zephra::test::AsDevmode;
using zephra::test::DefaultDevmode;
using zephra::test::PdevTest;

// Reads the driver's data file through the bound module and compares the result with the same file
// read by the host's own stream. The table tries the whole file, a part, nothing and one byte too
// many, and a last step tries to open a folder.
TEST_F(PdevTest, ZpfileReadsTheFirstCountBytesOrFails) {
    auto bytes = DefaultDevmode();
    CardPdev* pdev = Enable(AsDevmode(bytes));
    ASSERT_NE(pdev, nullptr);
    ASSERT_TRUE(BindFileModule(pdev));
    ASSERT_NE(pdev->DataFileName, nullptr);

    const auto host = zephra::base::MapWindowsPath(zephra::base::WideView(pdev->DataFileName));
    ASSERT_TRUE(host);
    std::ifstream in(*host, std::ios::binary);
    const std::vector<char> file((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
    // More than 8 bytes are needed for the 8-byte row to be a partial read.
    ASSERT_GT(file.size(), 8u);
    const auto size = static_cast<DWORD>(file.size());

    struct Row {
        const char* Name;
        DWORD Count;
        bool Succeeds;
    };
    const Row rows[] = {
        {"whole-file", size, true},
        {"first-bytes", 8, true},
        {"nothing", 0, true},
        {"one-past-the-end", size + 1, false},
    };
    // Each row opens the file anew, so no read position carries over from the row before.
    for (const Row& r : rows) {
        HANDLE handle = nullptr;
        DWORD reported = 0;
        ASSERT_EQ(pdev->OpenFile(pdev->DataFileName, &handle, &reported), 0u) << r.Name;
        EXPECT_EQ(reported, size) << r.Name << ": field size";
        // The extra byte keeps the buffer non-empty when Count is 0.
        std::vector<char> buffer(static_cast<size_t>(r.Count) + 1, '\x7f');
        // Starts non-zero, so the row that reads nothing passes only if the module writes 0.
        DWORD read = 0xdeadbeef;
        const DWORD result = pdev->ReadFile(handle, buffer.data(), r.Count, &read);
        EXPECT_EQ(result == 0, r.Succeeds) << r.Name << ": result " << result;
        if (r.Succeeds) {
            EXPECT_EQ(read, r.Count) << r.Name << ": field read";
            EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + r.Count, file.begin()))
                << r.Name << ": the bytes read are not the file's first bytes";
        }
        EXPECT_EQ(pdev->CloseFile(handle), 0u) << r.Name;
    }

    // Starts non-null, so the check below shows that a failed open clears the handle.
    HANDLE handle = reinterpret_cast<HANDLE>(0x1);
    DWORD reported = 0;
    const WCHAR folder[] = u"C:\\Windows";
    EXPECT_NE(pdev->OpenFile(folder, &handle, &reported), 0u) << "a folder is not a file";
    EXPECT_EQ(handle, nullptr);
    Disable(pdev);
}

} // namespace
