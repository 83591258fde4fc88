// The engine's basic services: last error, palettes, image loading, text
// conversion and the Windows path mapping under the installation root.
#include "platform/base/root.h"
#include "platform/base/text.h"
#include "platform/engine/device.h"
#include "tests/support/root_fixture.h"
#include "win_ddi.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace zephra;

// Starting seen at 1 proves that the 0 was read in the new thread. The join comes before the
// checks, so the 110 set there has already had its chance to disturb this thread's 87.
TEST(LastError, IsKeptPerThread) {
    EngSetLastError(87);
    ULONG seen = 1;
    std::thread([&] {
        seen = EngGetLastError();
        EngSetLastError(110);
    }).join();
    EXPECT_EQ(seen, 0u);
    EXPECT_EQ(EngGetLastError(), 87u);
}

TEST(Palette, CreateAndDelete) {
    const size_t before = engine::LivePaletteCount();
    HPALETTE bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    ULONG colours[2] = {0, 0xFFFFFF};
    HPALETTE indexed = EngCreatePalette(PAL_INDEXED, 2, colours, 0, 0, 0);
    ASSERT_NE(bgr, nullptr);
    ASSERT_NE(indexed, nullptr);
    // An indexed palette that claims two colours but passes none is refused, and the count below
    // shows that it leaves nothing behind.
    EXPECT_EQ(EngCreatePalette(PAL_INDEXED, 2, nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(engine::LivePaletteCount(), before + 2);
    EXPECT_TRUE(EngDeletePalette(bgr));
    EXPECT_TRUE(EngDeletePalette(indexed));
    EXPECT_EQ(engine::LivePaletteCount(), before);
}

TEST(Text, UnicodeToAnsiCodePage) {
    WCHAR text[] = u"A\u00e9\u20ac\u4e00z";
    char out[8] = {};
    ULONG n = 0;
    // Lengths are in bytes, so 5 * 2 covers five UTF-16 units. The output limit of 4 drops the z.
    // The euro sign becomes 0x80 as in code page 1252, and the character without a code there
    // becomes a question mark.
    EngUnicodeToMultiByteN(out, 4, &n, text, 5 * 2);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(std::string(out, 4), std::string("A\xE9\x80?"));
    WCHAR back[4] = {};
    char ansi[] = "\x80\xE9";
    // Two ANSI bytes become two UTF-16 units, so n is 4 bytes.
    EngMultiByteToUnicodeN(back, sizeof back, &n, ansi, 2);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(back[0], u'\u20ac');
    EXPECT_EQ(back[1], u'\u00e9');
}

TEST(PathMapping, DrivesMapUnderTheRootAndNeverLeaveIt) {
    test::TempRoot root;
    fs::create_directories(root.Path() / "drive_c" / "Windows" / "System32");
    std::ofstream(root.Path() / "drive_c" / "Windows" / "System32" / "Zpfile.DLL") << "x";

    // The case differs from the names on disk in every part. The mapping must find the existing
    // entries and return their spelling.
    const auto mapped = base::MapWindowsPath(u"c:\\WINDOWS\\system32\\zpfile.dll");
    ASSERT_TRUE(mapped);
    EXPECT_EQ(*mapped, root.Path() / "drive_c" / "Windows" / "System32" / "Zpfile.DLL");
    EXPECT_EQ(base::ToWindowsPath(*mapped), u"C:\\Windows\\System32\\Zpfile.DLL");
    // Neither a nor b exists: the ".." is resolved in the text, and a path to a missing file still
    // maps.
    EXPECT_EQ(*base::MapWindowsPath(u"C:\\a\\..\\b"), root.Path() / "drive_c" / "b");

    // Refused are climbing above the drive, directly or after a folder, a server share, a relative
    // path, a colon inside a name, a drive that is not a letter, and an empty path.
    for (const char16_t* bad : {u"C:\\..\\etc\\passwd", u"\\\\server\\share\\x", u"relative\\x",
                                u"C:\\a\\..\\..\\x", u"C:\\a:stream", u"1:\\x", u""}) {
        EXPECT_FALSE(base::MapWindowsPath(bad)) << base::ToUtf8(bad);
    }
}

TEST(Images, LoadFindAndUnloadAModuleByWindowsPath) {
    test::TempRoot root;
    const fs::path dir = root.Path() / "drive_c" / "drivers";
    fs::create_directories(dir);
    // The module is loaded by a Windows path, so it has to lie under the temporary root first.
    fs::copy_file(fs::path(ZEPHRA_DRIVER_DIR) / "zpfile.dll", dir / "zpfile.dll");
    WCHAR path[] = u"C:\\drivers\\zpfile.dll";
    HANDLE image = EngLoadImage(path);
    ASSERT_NE(image, nullptr);
    char open[] = "OpenFile", none[] = "NoSuchName";
    EXPECT_NE(EngFindImageProcAddress(image, open), nullptr);
    EXPECT_EQ(EngFindImageProcAddress(image, none), nullptr);
    // This count is absolute, so an image left loaded earlier in the same process would break it.
    EXPECT_EQ(engine::LoadedImageCount(), 1u);
    EngUnloadImage(image);
    EXPECT_EQ(engine::LoadedImageCount(), 0u);
    WCHAR missing[] = u"C:\\drivers\\missing.dll";
    EXPECT_EQ(EngLoadImage(missing), nullptr);
}

} // namespace
