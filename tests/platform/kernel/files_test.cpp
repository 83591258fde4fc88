// Files by Windows path: a round trip, sizes, errors, and paths that would
// leave the installation root.
#include "platform/kernel/kernel.h"
#include "tests/support/root_fixture.h"
#include "win_error.h"

#include <gtest/gtest.h>

namespace {

// The tests exercise file calls on Windows paths, each inside a temporary root of its own that
// must be set up before the first open. One test writes a file, closes it and reopens it under
// another casing, so the bytes pass through the file itself. The other runs a table of paths that
// must not open, then reads from a null handle.
TEST(Files, WriteReadAndSizeThroughWindowsPaths) {
    zephra::test::TempRoot root;
    std::filesystem::create_directories(root.Host(u"C:\\"));
    HANDLE out = CreateFileW(u"C:\\curves.ini", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    // Eight characters and the newline make 9 bytes; the literal's terminator is not written.
    EXPECT_TRUE(WriteFile(out, "[Curve3]\n", 9, &written, nullptr));
    EXPECT_EQ(written, 9u);
    EXPECT_TRUE(CloseHandle(out));

    // Names are matched without regard to case, as the platform's files are.
    HANDLE in = CreateFileW(u"C:\\CURVES.INI", GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(in, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSize(in, nullptr), 9u);
    char buffer[32] = {};
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(in, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), "[Curve3]\n");
    EXPECT_TRUE(CloseHandle(in));
    // Cleared first, so that an error left by an earlier call cannot satisfy the check below.
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(in)) << "a closed handle is not a handle";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Files, FailuresSayWhy) {
    zephra::test::TempRoot root;
    struct Case {
        const char* Name;
        const char16_t* Path;
        DWORD Error;
    } cases[] = {
        {"missing", u"C:\\nothing.ini", ERROR_FILE_NOT_FOUND},
        {"climbs-out", u"C:\\..\\..\\etc\\passwd", ERROR_INVALID_NAME},
        {"relative", u"curves.ini", ERROR_INVALID_NAME},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        HANDLE h = CreateFileW(c.Path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_EQ(h, INVALID_HANDLE_VALUE) << c.Name;
        EXPECT_EQ(GetLastError(), c.Error) << c.Name;
    }
    char b;
    // Starts at 5 so that the 0 below can only come from the failing call.
    DWORD n = 5;
    EXPECT_FALSE(ReadFile(nullptr, &b, 1, &n, nullptr));
    EXPECT_EQ(n, 0u);
}

} // namespace
